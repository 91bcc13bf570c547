/*
 * The comment composer at the foot of the task detail. It holds a growing text input with "@"
 * mention suggestions drawn from the task's people, pending attachments from picking, dropping or
 * pasting, and a preview bar for the reply or edit target kept in TaskCommentTargets. Each text or
 * cursor change runs detectMention and refreshSendState, and each key goes first to handleKey,
 * which steers the suggestion list or submits. submit locks the box through sending_ and hands a
 * snapshot to the submitFlow coroutine, whose callback clears only what was actually sent.
 * Suggestions owns the MentionRow objects the ListView paints, so it must outlive the view's use
 * of them.
 */
#include "src/features/tasks/task_detail_comment_box.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/models/task.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/web_services_provider.h"
#include "src/core/services/api_service.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/file_types.h"
#include "src/core/utils/vn_search.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/core/widgets/list/list_row.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/tasks/providers/task_actions.h"
#include "src/features/tasks/providers/task_comments_notifier.h"
#include "src/features/tasks/task_detail_attachments.h"
#include "src/features/tasks/task_detail_comment_files.h"
#include "src/features/tasks/task_detail_comments.h"
#include "src/features/tasks/widgets/full_image_view.h"
#include "src/widgets/paste_image_input.h"

namespace tl {

namespace {

// Zero-width space put right after each inserted mention name, ahead of the trailing space; the
// recorded mention range stops before it.
constexpr char16_t kZwsp = 0x200B;
constexpr int kSuggestionHeight = 48;
// Caps the suggestion list's height: with 48 px rows, four rows need 193 px and five would need
// 241, so from five rows on the list stays at 220 px and scrolls.
constexpr int kSuggestionsMaxHeight = 220;

// One person offered after "@": the avatar and the name; the highlighted row (the list's
// selected one) is tinted green with a green, semi-bold name.
class MentionRow : public list::ListRow {
public:
    MentionRow(MiniProfile person, QPointer<ImageLoader> images)
        : person_(std::move(person))
        , images_(std::move(images))
    {
    }
    const MiniProfile& person() const { return person_; }
    void paint(QPainter& p, const list::RowPaintContext& c) const override
    {
        list::paintRowState(p, c);
        p.setRenderHint(QPainter::Antialiasing);
        // A 32 px avatar, 12 px from the left and centred vertically; for the 48 px row its top is
        // at (48 - 32) / 2 = 8.
        const QRectF face(12, (c.height - 32) / 2.0, 32, 32);
        avatar::paintFromLoader(
            &p, face, images_, c.devicePixelRatio, person_.avatarUrl.value_or(QString()), person_.displayName);
        QFont name = c.theme.text.bodyMedium.font();
        name.setWeight(c.selected ? QFont::DemiBold : QFont::Normal);
        const QFontMetricsF fm(name);
        const qreal x = face.right() + 12;
        // The name gets what is left after the avatar, its 12 px gap and a 12 px right margin, and
        // is elided to fit that width.
        const qreal room = c.width - x - 12;
        p.setFont(name);
        p.setPen(c.selected ? AppColors::brandColor : c.theme.strongText);
        p.drawText(QRectF(x, 0, room, c.height), Qt::AlignLeft | Qt::AlignVCenter,
            fm.elidedText(person_.displayName, Qt::ElideRight, room));
    }

protected:
    QSize computeNaturalSize() const override { return {200, kSuggestionHeight}; }
    int computeHeight(int) const override { return kSuggestionHeight; }

private:
    MiniProfile person_;
    QPointer<ImageLoader> images_;
};

// Error toast text for a dropped or picked file whose size is over kMaxCommentFileBytes.
QString tooLarge(const QString& name)
{
    return name + QStringLiteral(" quá lớn — tối đa 100 MB");
}

// Snapshot of what one submit carried (trimmed text and file count), so the completion callback
// can remove exactly that from the box.
struct Sent {
    QString text;
    int files = 0;
};

// Runs one send or edit off the UI call stack. self and targets are QPointers because the box or
// targets may be destroyed while awaiting. done runs once per call, and only while the box still
// exists.
QCoro::Task<> submitFlow(QPointer<TaskCommentBox> self, state::ProviderContainer* c, QString taskId, QString userId,
    QString text, std::optional<TaskComment> editing, std::optional<TaskComment> replyTo, QList<CommentFile> files,
    QPointer<TaskCommentTargets> targets, std::function<void(bool ok, bool editing, Sent sent)> done)
{
    // Taken before any await so later edits to the input or file list cannot change what counts as
    // sent.
    const Sent sent {text, int(files.size())};
    // Editing changes only the text of an existing comment; the pending files are neither uploaded
    // nor removed on this path.
    if (editing) {
        try {
            TaskCommentsNotifier* notifier = c->notifier(taskCommentsProvider(taskId));
            const QString editedId = editing->id;
            QCoro::Task<> saving = notifier->editComment(editedId, text);
            co_await std::move(saving);
            // The edit target is cleared only after the save succeeds, so a failed save leaves the
            // box still in edit mode.
            if (targets)
                targets->setEditing(std::nullopt);
        } catch (...) {
            if (self)
                done(false, true, sent);
            co_return;
        }
        if (self)
            done(true, true, sent);
        co_return;
    }
    try {
        std::optional<QString> value;
        if (!files.isEmpty()) {
            const qint64 ts = QDateTime::currentMSecsSinceEpoch();
            auto api = c->read(apiServiceProvider);
            // All uploads start at once; then each is awaited, and the first failure wins once all settled.
            std::vector<QCoro::Task<FileMetadata>> uploads;
            for (int i = 0; i < files.size(); ++i) {
                const CommentFile& f = files.at(i);
                // Upload name "comment_<ms>_<index>_<name>"; the index keeps two files with the
                // same name in one send distinct, e.g. comment_1700_0_a.png and
                // comment_1700_1_a.png.
                const QString uploadName = QStringLiteral("comment_%1_%2_").arg(ts).arg(i) + f.name;
                const QString folder = QStringLiteral("task_comments");
                uploads.push_back(api->uploadChatFile(f.bytes, uploadName, folder, f.mime));
            }
            QList<CommentAttachment> stored;
            std::exception_ptr first;
            // Awaited in list order, so stored stays aligned with files; a failure is remembered
            // and the loop goes on awaiting the rest.
            for (size_t i = 0; i < uploads.size(); ++i) {
                try {
                    const FileMetadata m = co_await std::move(uploads[i]);
                    const CommentFile& f = files.at(int(i));
                    // The size is stored as the decimal byte count of the file's bytes.
                    stored.append({m.url, commentFileType(f.mime), f.name, f.mime, QString::number(f.bytes.size())});
                } catch (...) {
                    if (!first)
                        first = std::current_exception();
                }
            }
            // Any failed upload sends control to the outer catch, so no comment is added and done
            // reports failure.
            if (first)
                std::rethrow_exception(first);
            value = attachmentsValue(stored);
        }
        auto actions = c->read(taskActionsProvider);
        // A reply passes the target comment's id as parent; a plain comment passes none.
        const std::optional<QString> parentId = replyTo ? std::optional<QString>(replyTo->id) : std::nullopt;
        QCoro::Task<> adding = actions->addComment(taskId, userId, text, value, parentId);
        co_await std::move(adding);
        // The reply target is cleared only once the comment was added.
        if (targets)
            targets->setReplyingTo(std::nullopt);
    } catch (...) {
        if (self)
            done(false, false, sent);
        co_return;
    }
    if (self)
        done(true, false, sent);
}

// Reads dropped or picked paths into pending files and adds them together at the end.
QCoro::Task<> readDropped(QPointer<TaskCommentBox> self, QStringList paths)
{
    QList<CommentFile> accepted;
    for (const QString& path : paths) {
        const QString name = lastPathSegment(path);
        const QFileInfo info(path);
        // Oversized files are refused before reading. A path that does not exist skips this check
        // and goes to readLocalFile, where a failure ends the drop.
        if (info.exists() && info.size() > kMaxCommentFileBytes) {
            if (!self)
                co_return;
            showAppToast(self, tooLarge(name), AppToastType::Error);
            continue;
        }
        QByteArray bytes;
        try {
            bytes = co_await readLocalFile(path);
        } catch (...) {
            // The files already accepted from this drop are discarded too, since addFiles is never
            // reached.
            co_return; // an unreadable file ends the whole drop
        }
        // Empty files are skipped without a message.
        if (bytes.isEmpty())
            continue;
        accepted.append({bytes, name, commentMimeFromExt(fileExtension(name))});
    }
    // The box may have been closed during the reads, so it is checked before the files are added.
    if (self && !accepted.isEmpty())
        self->addFiles(accepted);
}

// Context-menu paste: reads clipboard images, adds them, or shows a note when there are none.
QCoro::Task<> pasteFromMenu(QPointer<TaskCommentBox> self)
{
    const QList<PastedImage> images = co_await readClipboardImages();
    if (!self)
        co_return;
    if (images.isEmpty())
        showAppInfo(self, QStringLiteral("Clipboard không có ảnh để dán"));
    else
        self->addPastedImages(images);
}

} // namespace

// The filtered candidates, in order, as the painted suggestion list's rows.
class TaskCommentBox::Suggestions : public list::ListSource {
public:
    // Rebuilt by refreshSuggestions. highlighted mirrors TaskCommentBox::highlighted_ so rowFlags
    // can mark the selected row.
    std::vector<std::unique_ptr<MentionRow>> rows;
    int highlighted = 0;
    int rowCount() const override { return int(rows.size()); }
    const list::ListRow& rowAt(int index) const override { return *rows[std::size_t(index)]; }
    list::RowFlags rowFlags(int index) const override
    {
        // The highlight is clamped into range, e.g. highlighted 5 with 3 rows marks row 2; with no
        // rows, no index is asked about.
        return {.selected = index == std::clamp(highlighted, 0, std::max(0, rowCount() - 1))};
    }
    const MiniProfile& person(int index) const { return rows[std::size_t(index)]->person(); }
};

CommentInput::CommentInput(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("commentInput"));
    // Keeps Tab inside the editor so handleKey can use it to accept a suggestion.
    setTabChangesFocus(false);
    connect(this, &QPlainTextEdit::textChanged, this, &CommentInput::onChanged);
}

// Ranges stay sorted by start, whatever order mentions are inserted in.
void CommentInput::addMentionRange(int start, int end)
{
    ranges_.append({start, end});
    std::sort(ranges_.begin(), ranges_.end(), [](const TextSpan& a, const TextSpan& b) { return a.start < b.start; });
    paintRanges();
}

void CommentInput::onChanged()
{
    const QString now = toPlainText();
    if (now != lastText_) {
        // Ranges are recomputed from the old and new text, and only when the text really changed,
        // so a textChanged without a content change keeps them as they are.
        ranges_ = updateMentionRanges(lastText_, now, ranges_);
        lastText_ = now;
        paintRanges();
    }
}

void CommentInput::paintRanges()
{
    QList<QTextEdit::ExtraSelection> marks;
    // Positions are clamped to the text length so a stale range cannot place the cursor past the
    // end.
    const int length = int(toPlainText().size());
    for (const TextSpan& r : ranges_) {
        QTextEdit::ExtraSelection s;
        s.cursor = QTextCursor(document());
        s.cursor.setPosition(std::clamp(r.start, 0, length));
        s.cursor.setPosition(std::clamp(r.end, 0, length), QTextCursor::KeepAnchor);
        s.format.setForeground(AppColors::brandColor);
        s.format.setFontWeight(QFont::DemiBold);
        marks.append(s);
    }
    setExtraSelections(marks);
}

void CommentInput::keyPressEvent(QKeyEvent* event)
{
    // A handler returning true consumes the key; otherwise the editor handles it as usual.
    if (keyHandler && keyHandler(event))
        return;
    QPlainTextEdit::keyPressEvent(event);
}

TaskCommentBox::TaskCommentBox(
    state::ProviderContainer& container, const QString& taskId, TaskCommentTargets* targets, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , taskId_(taskId)
    , targets_(targets)
    , suggestionRows_(std::make_unique<Suggestions>())
{
    setObjectName(QStringLiteral("commentBox"));
    const AppTheme& t = AppTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 10);
    column->setSpacing(6);

    // The suggestion list sits above the preview, files and input, and takes no focus, so typing
    // continues in the input while it is shown.
    suggestions_ = new list::ListView(this);
    suggestions_->setObjectName(QStringLiteral("mentionSuggestions"));
    suggestions_->setFocusPolicy(Qt::NoFocus);
    suggestions_->setStickyEdge(list::Edge::Top);
    suggestions_->setEstimatedRowHeight(kSuggestionHeight);
    suggestions_->setFrameShape(QFrame::NoFrame);
    suggestions_->setStyleSheet(QStringLiteral("#mentionSuggestions { border-top: 1px solid %1; }").arg(t.line.name()));
    suggestions_->setSource(suggestionRows_.get());
    suggestions_->hide();
    connect(suggestions_, &list::ListView::rowClicked, this, [this](int row, Qt::KeyboardModifiers) {
        if (row >= 0 && row < suggestionRows_->rowCount())
            insertMention(suggestionRows_->person(row));
    });
    // Repaints the rows when any image finishes loading, so avatars appear once fetched.
    connect(ImageLoader::of(this), &ImageLoader::finished, suggestions_->viewport(),
        [this] { suggestions_->viewport()->update(); });
    column->addWidget(suggestions_);

    preview_ = new QWidget(this);
    preview_->setObjectName(QStringLiteral("commentPreview"));
    auto* pv = new QHBoxLayout(preview_);
    pv->setContentsMargins(8, 4, 4, 4);
    auto* bar = new QWidget(preview_);
    bar->setFixedSize(3, 30);
    bar->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::brandColor.name()));
    pv->addWidget(bar);
    auto* texts = new QVBoxLayout;
    previewTitle_ = new QLabel(preview_);
    previewTitle_->setObjectName(QStringLiteral("commentPreviewTitle"));
    previewTitle_->setTextFormat(Qt::PlainText);
    previewTitle_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(AppColors::brandColor.name()));
    previewText_ = new QLabel(preview_);
    previewText_->setTextFormat(Qt::PlainText);
    previewText_->setStyleSheet(QStringLiteral("color: %1;").arg(t.mutedText.name()));
    texts->addWidget(previewTitle_);
    texts->addWidget(previewText_);
    pv->addLayout(texts, 1);
    auto* closePreview = new IconButton(QStringLiteral("x"), QStringLiteral("Đóng"), preview_);
    closePreview->setObjectName(QStringLiteral("commentPreviewClose"));
    // When both an edit and a reply are set, closing ends the edit first; the reply is cleared by
    // a second close.
    connect(closePreview, &QAbstractButton::clicked, this, [this] {
        if (!targets_)
            return;
        if (targets_->editing())
            targets_->setEditing(std::nullopt);
        else
            targets_->setReplyingTo(std::nullopt);
    });
    pv->addWidget(closePreview);
    preview_->hide();
    column->addWidget(preview_);

    filesRow_ = new QWidget(this);
    filesRow_->setObjectName(QStringLiteral("commentFiles"));
    filesBox_ = new QHBoxLayout(filesRow_);
    filesBox_->setContentsMargins(0, 0, 0, 0);
    filesRow_->hide();
    column->addWidget(filesRow_);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    attach_ = new IconButton(QStringLiteral("paperclip"), QStringLiteral("Đính kèm"), this);
    attach_->setObjectName(QStringLiteral("commentAttach"));
    attach_->setIconColor(AppColors::brandColor);
    connect(attach_, &QAbstractButton::clicked, this, &TaskCommentBox::pickFiles);
    row->addWidget(attach_, 0, Qt::AlignBottom);
    input_ = new CommentInput(this);
    input_->setPlaceholderText(QStringLiteral("Viết bình luận…"));
    // The input grows up to 160 px in the wide layout and 100 px otherwise, starting at 42 px.
    input_->setMaximumHeight(isWideLayout(this) ? 160 : 100);
    input_->setMinimumHeight(40);
    input_->setFixedHeight(42);
    input_->keyHandler = [this](QKeyEvent* e) { return handleKey(e); };
    connect(input_, &QPlainTextEdit::textChanged, this, [this] {
        detectMention();
        refreshSendState();
        // For a plain text edit the document height counts lines. E.g. 3 lines with 17 px spacing
        // give 3 * 17 + 18 = 69 px, kept between 42 and the layout's cap.
        const int lines = int(input_->document()->size().height());
        input_->setFixedHeight(
            std::clamp(lines * input_->fontMetrics().lineSpacing() + 18, 42, isWideLayout(this) ? 160 : 100));
    });
    connect(input_, &QPlainTextEdit::cursorPositionChanged, this, &TaskCommentBox::detectMention);
    // A paste of copied images adds them as pending files instead of text.
    const PasteImagesHandler pasted = [this](const QList<PastedImage>& images) { addPastedImages(images); };
    installPasteContextMenu(input_, [this] { pasteFromMenu(this); });
    // The input is wrapped by PasteImageInput; pasted images go to addPastedImages and become
    // pending files instead of text.
    row->addWidget(new PasteImageInput(input_, pasted, {}, this), 1);
    send_ = new QPushButton(this);
    send_->setObjectName(QStringLiteral("commentSend"));
    send_->setToolTip(QStringLiteral("Gửi"));
    send_->setIcon(AppIcons::icon(QStringLiteral("paper-plane-right"), Qt::white, AppIcons::Style::Solid));
    send_->setFixedSize(38, 38);
    send_->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 19px; }")
                             .arg(AppColors::brandColor.name()));
    send_->hide();
    connect(send_, &QPushButton::clicked, this, &TaskCommentBox::submit);
    row->addWidget(send_, 0, Qt::AlignBottom);
    column->addLayout(row);

    if (targets_) {
        // Starting a reply moves focus to the input; clearing it only refreshes the preview.
        connect(targets_, &TaskCommentTargets::replyingChanged, this, [this] {
            refreshPreview();
            if (targets_->replyingTo())
                input_->setFocus();
        });
        connect(targets_, &TaskCommentTargets::editingChanged, this, [this] {
            if (targets_->editing()) {
                // Edit mode loads the comment's text with the cursor at its end; leaving edit mode
                // empties the input, including anything typed meanwhile.
                input_->setPlainText(targets_->editing()->content);
                input_->moveCursor(QTextCursor::End);
                input_->setFocus();
            } else {
                input_->clear();
            }
            input_->setPlaceholderText(
                targets_->editing() ? QStringLiteral("Chỉnh sửa bình luận…") : QStringLiteral("Viết bình luận…"));
            refreshPreview();
            refreshSendState();
        });
    }
}

TaskCommentBox::~TaskCommentBox()
{
    suggestions_->setSource(nullptr); // the rows go before the child view
}

bool TaskCommentBox::canSend() const
{
    // Whitespace-only text counts as empty; any pending file alone is enough to send.
    return !input_->toPlainText().trimmed().isEmpty() || !files_.isEmpty();
}

void TaskCommentBox::refreshSendState()
{
    send_->setVisible(canSend());
    // While sending, the send button stays visible but disabled, and so does the attach button.
    send_->setEnabled(!sending_);
    attach_->setEnabled(!sending_);
}

void TaskCommentBox::refreshPreview()
{
    // Edit takes priority over reply when both are set; the preview shows only the first line of
    // the text.
    if (!targets_ || (!targets_->editing() && !targets_->replyingTo())) {
        preview_->hide();
        return;
    }
    if (targets_->editing()) {
        previewTitle_->setText(QStringLiteral("Chỉnh sửa bình luận"));
        previewText_->setText(targets_->editing()->content.section(u'\n', 0, 0));
    } else {
        const TaskComment& c = *targets_->replyingTo();
        previewTitle_->setText(QStringLiteral("Trả lời ")
            + (isSystemComment(c.content) ? QStringLiteral("Hệ thống") : c.author.displayName));
        // A reply to a comment with empty content shows a photo label in place of its text.
        previewText_->setText(c.content.isEmpty() ? QStringLiteral("📷 Ảnh") : c.content.section(u'\n', 0, 0));
    }
    preview_->show();
}

QList<MiniProfile> TaskCommentBox::candidates() const
{
    const auto task = container_.read(taskByIdProvider(taskId_));
    QList<MiniProfile> out;
    if (!task)
        return out;
    // Assignees, then owners, then the creator; duplicates are dropped by id, or by display name
    // for people without an id, keeping the first occurrence.
    QList<MiniProfile> all = task->assigneeList() + task->ownerList();
    if (task->creator)
        all.append(*task->creator);
    QSet<QString> seen;
    for (const MiniProfile& p : all) {
        const QString key = p.id ? QStringLiteral("id:") + *p.id : QStringLiteral("name:") + p.displayName;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out.append(p);
    }
    return out;
}

void TaskCommentBox::detectMention()
{
    const std::optional<MentionQuery> q = detectMentionQuery(input_->toPlainText(), input_->textCursor().position());
    if (!q) {
        if (query_) {
            query_.reset();
            refreshSuggestions();
        }
        return;
    }
    // A new query text resets the highlight to the top. The same query with a moved start (text
    // shifted before it) only updates start, keeping the highlight and list.
    if (!query_ || q->query != query_->query) {
        query_ = q;
        highlighted_ = 0;
        refreshSuggestions();
    } else {
        query_->start = q->start;
    }
}

void TaskCommentBox::refreshSuggestions()
{
    auto& rows = suggestionRows_->rows;
    // Rows are rebuilt from scratch; with no active query the list ends up empty and hidden.
    rows.clear();
    if (query_) {
        const QPointer<ImageLoader> images = ImageLoader::of(this);
        for (const MiniProfile& p : candidates())
            if (query_->query.isEmpty() || vnContains(p.displayName, query_->query))
                rows.push_back(std::make_unique<MentionRow>(p, images));
    }
    suggestionRows_->highlighted = highlighted_;
    suggestions_->reset();
    const int count = int(rows.size());
    suggestions_->setVisible(count > 0);
    if (count > 0) {
        // The extra 1 px is the list's top border, e.g. 2 rows give 97 px.
        suggestions_->setFixedHeight(std::min(count * kSuggestionHeight + 1, kSuggestionsMaxHeight));
        suggestions_->scrollToRow(std::clamp(highlighted_, 0, count - 1));
    }
}

void TaskCommentBox::highlightSuggestion(int index)
{
    highlighted_ = index;
    suggestionRows_->highlighted = index;
    suggestions_->viewport()->update();
    suggestions_->scrollToRow(index, 0, true, 120);
}

void TaskCommentBox::insertMention(MiniProfile person)
{
    const QString text = input_->toPlainText();
    const int len = int(text.size());
    const int c = std::clamp(input_->textCursor().position(), 0, len);
    // The text from the query's start to the cursor is replaced. E.g. "hi @an" with the cursor at
    // 6 and start 3 becomes "hi @" + name + ZWSP + space. Without a query, s equals c and the
    // mention is inserted at the cursor.
    const int s = std::clamp(query_ ? query_->start : c, 0, len);
    const QString inserted = u'@' + person.displayName + QChar(kZwsp) + u' ';
    QTextCursor cursor = input_->textCursor();
    cursor.setPosition(s);
    cursor.setPosition(c, QTextCursor::KeepAnchor);
    cursor.insertText(inserted);
    input_->setTextCursor(cursor);
    // The range covers "@" plus the name only, e.g. start 3 with a 4-letter name gives 3 to 8.
    input_->addMentionRange(s, s + 1 + int(person.displayName.size()));
    query_.reset();
    refreshSuggestions();
    input_->setFocus();
}

bool TaskCommentBox::handleKey(QKeyEvent* event)
{
    // Held keys repeat only for arrow navigation, so holding Enter cannot submit repeatedly.
    if (event->isAutoRepeat() && event->key() != Qt::Key_Down && event->key() != Qt::Key_Up)
        return false;
    const int count = suggestionRows_->rowCount();
    const bool open = query_ && count > 0;
    const int key = event->key();
    if (open) {
        if (key == Qt::Key_Down) {
            highlightSuggestion(std::min(highlighted_ + 1, count - 1));
            return true;
        }
        if (key == Qt::Key_Up) {
            highlightSuggestion(std::max(highlighted_ - 1, 0));
            return true;
        }
        // Tab or main-keyboard Return accepts the highlighted person; keypad Enter falls through
        // to submit.
        if (key == Qt::Key_Tab || (key == Qt::Key_Return && !(event->modifiers() & Qt::KeypadModifier))) {
            insertMention(suggestionRows_->person(std::clamp(highlighted_, 0, count - 1)));
            return true;
        }
        // Escape only closes the list; the next text or cursor change runs detectMention again and
        // can reopen it.
        if (key == Qt::Key_Escape) {
            query_.reset();
            highlighted_ = 0;
            refreshSuggestions();
            return true;
        }
    }
    // Shift or Alt with Enter falls through to the editor, which inserts a newline.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter)
        && !(event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))) {
        submit();
        return true;
    }
    return false;
}

void TaskCommentBox::addFiles(const QList<CommentFile>& files)
{
    if (files.isEmpty())
        return;
    files_ = files_ + files;
    refreshFiles();
    refreshSendState();
}

void TaskCommentBox::removeFile(int index)
{
    // Removal is blocked while sending because the callback drops the first sent.files entries,
    // and a removal would shift which files those are.
    if (sending_ || index < 0 || index >= files_.size())
        return;
    QList<CommentFile> next = files_;
    next.removeAt(index);
    files_ = next;
    refreshFiles();
    refreshSendState();
}

void TaskCommentBox::refreshFiles()
{
    // Old chips are scheduled for deletion rather than deleted, since this can run from a chip's
    // own remove click.
    while (QLayoutItem* it = filesBox_->takeAt(0)) {
        if (QWidget* w = it->widget())
            w->deleteLater();
        delete it;
    }
    for (int i = 0; i < files_.size(); ++i) {
        const CommentFile& f = files_.at(i);
        QPointer<TaskCommentBox> self(this);
        // Clicking a thumbnail opens its bytes in the full image view.
        auto* chip = new PendingFileThumbnail(f.bytes, f.name, f.mime, [self, bytes = f.bytes] {
            if (self)
                showFullImage(self, ImageLoader::decodeBytes(bytes));
        });
        chip->setParent(filesRow_);
        auto* rm = new IconButton(QStringLiteral("x"), QStringLiteral("Bỏ file"), chip);
        rm->setObjectName(QStringLiteral("pendingFileRemove"));
        rm->setEnabled(!sending_);
        rm->setFixedSize(22, 22);
        // The remove button sits in the chip's top-right corner.
        rm->move(chip->width() - 24, 2);
        // The captured index stays valid because chips are rebuilt after every change to files_.
        connect(rm, &QAbstractButton::clicked, this, [this, i] { removeFile(i); });
        filesBox_->addWidget(chip);
    }
    filesBox_->addStretch(1);
    filesRow_->setVisible(!files_.isEmpty());
}

void TaskCommentBox::addPastedImages(const QList<PastedImage>& images)
{
    QList<CommentFile> files;
    // Pasted images get the name "image.<extension>".
    for (const PastedImage& image : images)
        files.append({image.bytes, QStringLiteral("image.") + image.extension, image.mimeType});
    addFiles(files);
}

void TaskCommentBox::addDroppedFiles(const QStringList& paths)
{
    // The read is started and not awaited; files arrive later through addFiles.
    readDropped(this, paths);
}

void TaskCommentBox::pickFiles()
{
    if (sending_)
        return;
    const TaskFilePicker picker = container_.read(taskFilePickerProvider);
    // With no multi-file picker available nothing is picked.
    const QStringList paths = picker.pickMany ? picker.pickMany(this, false) : QStringList();
    if (!paths.isEmpty())
        addDroppedFiles(paths);
}

void TaskCommentBox::submit()
{
    const QString text = input_->toPlainText().trimmed();
    const std::optional<QString> user = container_.read(currentUserIdProvider);
    const std::optional<TaskComment> editing = targets_ ? targets_->editing() : std::nullopt;
    const std::optional<TaskComment> replyTo = targets_ ? targets_->replyingTo() : std::nullopt;
    // An edit may go ahead with empty text and no files. No user, or a send already running, ends
    // the call.
    if ((text.isEmpty() && files_.isEmpty() && !editing) || !user || sending_)
        return;
    sending_ = true;
    refreshSendState();
    // Rebuilds the chips so their remove buttons come up disabled during the send.
    refreshFiles();
    QPointer<TaskCommentBox> self(this);
    const auto done = [self](bool ok, bool wasEditing, Sent sent) {
        if (!self)
            return;
        self->sending_ = false;
        if (!ok) {
            showAppError(self,
                wasEditing ? QStringLiteral("Chỉnh sửa bình luận thất bại. Thử lại.")
                           : QStringLiteral("Gửi bình luận thất bại. Thử lại."));
        } else {
            // Only what was sent goes: text typed and files added meanwhile stay.
            const QString now = self->input_->toPlainText();
            // After success only the sent text is removed, e.g. sent "hello" with input "hello
            // more" leaves "more". Input that no longer starts with the sent text is kept as is.
            if (now.trimmed() == sent.text)
                self->input_->clear();
            else if (now.trimmed().startsWith(sent.text))
                self->input_->setPlainText(now.trimmed().mid(sent.text.size()).trimmed());
            // The first sent.files files were the ones sent; files added during the send stay
            // pending.
            if (!wasEditing)
                self->files_ = self->files_.mid(sent.files);
            self->input_->setFocus();
        }
        self->refreshFiles();
        self->refreshSendState();
    };
    // The coroutine gets its own copy of the file list and of both targets, taken at this moment.
    submitFlow(self, &container_, taskId_, *user, text, editing, replyTo, files_, targets_, done);
}

} // namespace tl
