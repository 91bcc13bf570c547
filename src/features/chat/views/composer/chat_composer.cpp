/*
 * Implements the message composer used by a room page and by topic threads: a column of mention
 * suggestions, edit and reply preview bars, an upload banner, and a bar holding pasted-image
 * thumbnails, file chips, toolbars, the text input and a recording bar. Handlers change member
 * flags and then call refresh(), which recomputes from those flags what is shown, enabled and
 * animated. Sends run as QCoro tasks that take a Flow snapshot (poster, services, room, thread
 * kind) and a QPointer to the composer, so an upload can finish and post after the composer is
 * gone while composer state is touched only through a live pointer. A composer built with a thread
 * root posts through threadPoster and keeps no draft; a room composer restores and saves its text
 * and attachment drafts.
 */
#include "src/features/chat/views/composer/chat_composer.h"

#include "src/features/chat/views/topic_thread_rules.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/file_types.h"
#include "src/core/utils/formatters.h"
#include "src/core/utils/image_compression.h"
#include "src/core/utils/text_format_utils.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/modal_route.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/chat_drafts_controller.h"
#include "src/features/chat/views/composer/composer_input.h"
#include "src/features/chat/views/composer/mention_suggestions.h"
#include "src/features/chat/views/composer/send_button.h"
#include "src/features/chat/views/topic_thread_rules.h"
#include "src/widgets/paste_image_input.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <algorithm>

namespace tl {

namespace {

// Length in milliseconds of the narrow row's fold and unfold animations.
constexpr int kFoldMs = 200;

// What a flow needs after the page may have closed.
struct FlowState {
    // Shared ownership keeps the poster alive for a send that outlives the composer.
    std::shared_ptr<RoomPoster> poster;
    ComposerServices services;
    QString groupId;
    // Copied from threaded() when the flow is taken; replyForPiece uses it to decide whether later
    // pieces keep the reply.
    bool threaded = false;
    // True in a topic room, where uploadAndSend posts a batch of images as one message.
    bool topic = false;
};

// Reads on the QtConcurrent pool so the GUI thread is not blocked; a file that cannot be opened
// throws runtime_error, which comes out of the co_await for the caller to catch.
QCoro::Task<QByteArray> readWholeFile(QString path)
{
    // The path is captured by value because the lambda runs on a pool thread after this frame may
    // have moved on.
    QFuture<QByteArray> reading = QtConcurrent::run([path]() -> QByteArray {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("Không đọc được tệp %1").arg(fileNameOf(path)).toStdString());
        return f.readAll();
    });
    co_return co_await reading;
}

// Reads only the image header for its size and returns nullopt for data that Qt cannot recognise;
// used to fill width and height after compression.
std::optional<QSize> imageDimensions(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    const QSize size = reader.size(); // the header only
    return size.isValid() ? std::optional<QSize>(size) : std::nullopt;
}

// Text with markers goes as HTML (raw tags kept; only the bubbles read it, through their allow-list).
QCoro::Task<bool> postText(std::shared_ptr<RoomPoster> poster, QString text, std::optional<QString> replyTo)
{
    // Example: "hi" goes unchanged as text; "**hi**" passes hasMarkdown and is sent as
    // markdownToHtml's output with content type html.
    const bool markdown = TextFormatUtils::hasMarkdown(text);
    const QString content = markdown ? TextFormatUtils::markdownToHtml(text) : text;
    const QString contentType = markdown ? QStringLiteral("html") : QStringLiteral("text");
    // Exceptions are logged and folded into false, so callers only see success or failure.
    try {
        const bool ok = co_await poster->sendText(content, contentType, std::nullopt, replyTo);
        co_return ok;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[chat] send:" << e.what();
    }
    co_return false;
}

// Any failure of the cancel is swallowed, since the callers (destructor, cancel button, a start
// that finished after the composer closed) have nowhere to report it.
QCoro::Task<> discardRecording(std::shared_ptr<VoiceRecorder> recorder)
{
    try {
        co_await recorder->cancel();
    } catch (...) {
    }
}

// An invalid default colour leaves the button's own icon colour in place.
IconButton* toolbarButton(const QString& icon, const QString& tip, QWidget* parent, const QColor& colour = {})
{
    auto* b = new IconButton(icon, tip, parent);
    b->setIconSize(18);
    b->setMinimumSize(40, 40);
    if (colour.isValid())
        b->setIconColor(colour);
    return b;
}

// Returns the bar and hands back its title, body and close button through the reference
// parameters; the 3 px accent strip is the bar's first QFrame child, which the constructor finds
// with findChild to hide or recolour it.
QFrame* previewBar(QWidget* parent, const QColor& accent, QLabel*& title, QLabel*& body, QToolButton*& close)
{
    auto* bar = new QFrame(parent);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 6, 6);
    auto* accentBar = new QFrame(bar);
    accentBar->setFixedWidth(3);
    accentBar->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px;").arg(accent.name()));
    row->addWidget(accentBar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title = new QLabel(bar);
    title->setTextFormat(Qt::PlainText);
    QFont tf = title->font();
    tf.setPixelSize(12);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, accent);
    title->setPalette(pal);
    body = new QLabel(bar);
    body->setTextFormat(Qt::PlainText);
    body->setMinimumWidth(40);
    // The Ignored horizontal policy lets the body shrink below its text width, so a long preview
    // cannot widen the composer.
    body->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    texts->addWidget(body);
    row->addLayout(texts, 1);
    close = new QToolButton(bar);
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Đóng"));
    row->addWidget(close);
    return bar;
}

// Newlines become spaces, then the text is elided at the right to the width, with a floor of 40
// px: a width of 20 still elides to 40.
QString oneLine(const QString& text, const QFontMetrics& fm, int width)
{
    QString flat = text;
    flat.replace(u'\n', u' ');
    return fm.elidedText(flat, Qt::ElideRight, std::max(40, width));
}

} // namespace

// Flow derives from the anonymous-namespace FlowState so the class can name the type in its static
// upload members.
struct ChatComposer::Flow : FlowState { };

// A by-value snapshot, taken before any await, so later steps use the room and poster as they were
// when the send began.
ChatComposer::Flow ChatComposer::flow() const
{
    Flow f;
    f.poster = poster_;
    f.services = services_;
    f.groupId = groupId_;
    f.threaded = threaded();
    f.topic = roomType_ == GroupType::Topic;
    return f;
}

ChatComposer::ChatComposer(
    state::ProviderContainer& container, QString groupId, std::optional<QString> threadRootId, QWidget* parent)
    : QWidget(parent)
    , container_(&container)
    , groupId_(std::move(groupId))
    , threadRootId_(std::move(threadRootId))
    , services_(container.read(composerServicesProvider))
{
    setObjectName(QStringLiteral("chatComposer"));
    setAcceptDrops(true);
    // The room's poster; with a thread root it is wrapped by threadPoster so every post goes into
    // that thread.
    poster_ = services_.poster(container, groupId_, this);
    if (threadRootId_)
        poster_ = threadPoster(poster_, *threadRootId_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    mentions_ = new MentionSuggestions(container, groupId_, this);
    column->addWidget(mentions_);
    connect(mentions_, &MentionSuggestions::picked, this, &ChatComposer::insertMention);
    // Candidates are cached for the arrow and Tab keys in handleKeyEvent, and refresh hides the
    // list when there are none.
    connect(mentions_, &MentionSuggestions::candidatesChanged, this, [this](const QList<Profile>& c) {
        mentionCandidates_ = c;
        refresh();
    });

    QToolButton* close = nullptr;
    QLabel* editTitle = nullptr;
    // Edit preview with the brand colour; a thread composer restyles it below into a tinted row
    // with a pencil.
    editPreview_ = previewBar(this, AppColors::brandColor, editTitle, editBody_, close);
    editPreview_->setObjectName(QStringLiteral("composerEditPreview"));
    editTitle->setText(QStringLiteral("Chỉnh sửa tin nhắn"));
    connect(close, &QToolButton::clicked, this, &ChatComposer::cancelEdit);
    if (threadRootId_) {
        // A thread's editing banner: a tinted row with a pencil, no accent bar.
        editTitle->setText(QStringLiteral("Đang sửa bình luận"));
        QFont tf = editTitle->font();
        tf.setWeight(QFont::Bold);
        editTitle->setFont(tf);
        close->setToolTip(QStringLiteral("Huỷ sửa"));
        close->setObjectName(QStringLiteral("composerEditClose"));
        // findChild returns the accent strip, the bar's first QFrame child, which the thread
        // variant hides.
        if (auto* bar = editPreview_->findChild<QFrame*>())
            bar->hide();
        auto* pencil = new QLabel(editPreview_);
        pencil->setPixmap(AppIcons::icon(QStringLiteral("note-pencil"), AppColors::brandColor).pixmap(16, 16));
        static_cast<QHBoxLayout*>(editPreview_->layout())->insertWidget(0, pencil);
        editPreview_->layout()->setSpacing(10);
    }
    column->addWidget(editPreview_);
    replyPreview_ = previewBar(this, AppTheme::of(this).scheme.primary, replyTitle_, replyBody_, close);
    // Kept so applyTheme can recolour the reply accent when the theme changes.
    replyAccent_ = replyPreview_->findChild<QFrame*>();
    replyPreview_->setObjectName(QStringLiteral("composerReplyPreview"));
    connect(close, &QToolButton::clicked, this, &ChatComposer::cancelReply);
    if (threadRootId_) {
        close->setToolTip(QStringLiteral("Bỏ trả lời"));
        close->setObjectName(QStringLiteral("composerReplyClose"));
    }
    column->addWidget(replyPreview_);

    // Upload and zip banner: an icon, a status line and a 3 px progress bar that refresh fills.
    banner_ = new QFrame(this);
    banner_->setObjectName(QStringLiteral("composerUploadBanner"));
    {
        auto* b = new QVBoxLayout(banner_);
        b->setContentsMargins(12, 6, 12, 6);
        auto* row = new QHBoxLayout;
        bannerIcon_ = new QLabel(banner_);
        bannerLabel_ = new QLabel(banner_);
        bannerLabel_->setTextFormat(Qt::PlainText);
        row->addWidget(bannerIcon_);
        row->addWidget(bannerLabel_, 1);
        b->addLayout(row);
        bannerBar_ = new QProgressBar(banner_);
        bannerBar_->setTextVisible(false);
        bannerBar_->setFixedHeight(3);
        b->addWidget(bannerBar_);
    }
    column->addWidget(banner_);

    // The bar itself: thumbnails, chips and the content row keep their identity.
    auto* bar = new QFrame(this);
    // Kept for applyTheme, which styles the bar and its divider through their object names.
    bar_ = bar;
    bar->setObjectName(QStringLiteral("composerBar"));
    auto* barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(8, 4, 8, 4);
    barColumn->setSpacing(4);
    column->addWidget(bar);

    // The thumbnail strip is fixed at 96 px high for 84 px cells and scrolls sideways only.
    thumbs_ = new QScrollArea(bar);
    thumbs_->setObjectName(QStringLiteral("composer-thumbs"));
    thumbs_->setFrameShape(QFrame::NoFrame);
    thumbs_->setWidgetResizable(true);
    thumbs_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    thumbs_->setFixedHeight(96);
    // Made without a parent; setWidget makes the scroll area its owner.
    thumbsRow_ = new QWidget;
    new QHBoxLayout(thumbsRow_);
    thumbs_->setWidget(thumbsRow_);
    barColumn->addWidget(thumbs_);

    chips_ = new QWidget(bar);
    chips_->setObjectName(QStringLiteral("composer-files"));
    new QVBoxLayout(chips_);
    chips_->layout()->setContentsMargins(0, 0, 0, 0);
    barColumn->addWidget(chips_);

    content_ = new QWidget(bar);
    content_->setObjectName(QStringLiteral("composer-content"));
    auto* contentColumn = new QVBoxLayout(content_);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(2);
    barColumn->addWidget(content_);

    // The wide toolbar with five actions, shown only in the wide layout and hidden while
    // recording.
    wideToolbar_ = new QWidget(content_);
    {
        auto* row = new QHBoxLayout(wideToolbar_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        galleryWide_ = toolbarButton(QStringLiteral("image"), QStringLiteral("Gửi hình ảnh"), wideToolbar_);
        pollWide_ = toolbarButton(QStringLiteral("chart-bar"), QStringLiteral("Tạo bình chọn"), wideToolbar_);
        voiceWide_ = toolbarButton(QStringLiteral("microphone"), QStringLiteral("Tin nhắn thoại"), wideToolbar_);
        attachWide_
            = toolbarButton(QStringLiteral("paperclip"), QStringLiteral("Đính kèm tệp hoặc thư mục"), wideToolbar_);
        buzzWide_ = toolbarButton(
            QStringLiteral("alarm"), QStringLiteral("Gửi báo khẩn cấp"), wideToolbar_, AppColors::dangerColor);
        for (QWidget* w : {galleryWide_, pollWide_, voiceWide_, attachWide_, buzzWide_})
            row->addWidget(w);
        row->addStretch(1);
    }
    contentColumn->addWidget(wideToolbar_);
    wideDivider_ = new QFrame(content_);
    wideDivider_->setFrameShape(QFrame::HLine);
    wideDivider_->setFixedHeight(1);
    wideDivider_->setObjectName(QStringLiteral("composerDivider"));
    contentColumn->addWidget(wideDivider_);

    mainRow_ = new QWidget(content_);
    auto* row = new QHBoxLayout(mainRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // In the narrow layout this button replaces the narrow toolbar while the input is active;
    // pressing it clears inputActive_ so refresh folds the toolbar back in.
    expandButton_ = new IconButton(QStringLiteral("caret-right"), QStringLiteral("Mở toolbar"), mainRow_);
    expandButton_->setObjectName(QStringLiteral("composerExpand"));
    expandButton_->setIconSize(22);
    expandButton_->setMinimumSize(42, 42);
    row->addWidget(expandButton_);
    narrowToolbar_ = new QWidget(mainRow_);
    narrowToolbar_->setObjectName(QStringLiteral("composerNarrowToolbar"));
    {
        auto* nrow = new QHBoxLayout(narrowToolbar_);
        nrow->setContentsMargins(0, 0, 0, 0);
        nrow->setSpacing(0);
        galleryNarrow_ = toolbarButton(QStringLiteral("image"), QStringLiteral("Gửi hình ảnh"), narrowToolbar_);
        moreNarrow_ = toolbarButton(QStringLiteral("dots-three"), QStringLiteral("Thêm lựa chọn"), narrowToolbar_);
        nrow->addWidget(galleryNarrow_);
        nrow->addWidget(moreNarrow_);
    }
    row->addWidget(narrowToolbar_);

    input_ = new ComposerInput;
    // Every key reaches handleKeyEvent first; a true result means the composer consumed it.
    input_->keyHandler = [this](QKeyEvent* e) { return handleKeyEvent(e); };
    // Both filters feed eventFilter, where a mouse press on the input marks it active.
    input_->viewport()->installEventFilter(this);
    input_->installEventFilter(this);
    // Images pasted into the input go to pasteImages and file paths dropped on it go to
    // handleBarDrop, the same path as drops on the bar.
    pasteInput_ = new PasteImageInput(
        input_, [this](const QList<PastedImage>& images) { pasteImages(images); },
        [this](const QStringList& paths) { handleBarDrop(paths); }, mainRow_);
    row->addWidget(pasteInput_, 1);
    installPasteContextMenu(input_, [this] { pasteImageFromMenu(); });
    emojiButton_ = new IconButton(QStringLiteral("smiley"), QStringLiteral("Biểu tượng cảm xúc"), mainRow_);
    emojiButton_->setIconSize(22);
    emojiButton_->setMinimumSize(42, 42);
    row->addWidget(emojiButton_);
    // Send and sticker share the row's end: refresh shows send when there is content and the
    // sticker button otherwise.
    sendButton_ = new SendButton(mainRow_);
    row->addWidget(sendButton_);
    stickerButton_ = new IconButton(QStringLiteral("chat-circle"), QStringLiteral("Gửi nhãn dán trạng thái"), mainRow_);
    stickerButton_->setIconSize(22);
    stickerButton_->setMinimumSize(42, 42);
    row->addWidget(stickerButton_);
    contentColumn->addWidget(mainRow_);

    // The recording bar replaces the main row while a clip records.
    recordingBar_ = new QWidget(content_);
    recordingBar_->setObjectName(QStringLiteral("composerRecordingBar"));
    {
        auto* rrow = new QHBoxLayout(recordingBar_);
        rrow->setContentsMargins(8, 4, 8, 4);
        rrow->addWidget(new RecordingDot(recordingBar_));
        auto* texts = new QVBoxLayout;
        auto* label = new QLabel(QStringLiteral("Đang ghi âm"), recordingBar_);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, AppTheme::of(this).scheme.error);
        label->setPalette(pal);
        recordingClock_ = new QLabel(recordingBar_);
        recordingClock_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)); // even digits
        texts->addWidget(label);
        texts->addWidget(recordingClock_);
        rrow->addLayout(texts, 1);
        auto* bin = new IconButton(QStringLiteral("trash"), QStringLiteral("Huỷ ghi âm"), recordingBar_);
        bin->setIconColor(AppTheme::of(this).scheme.error);
        auto* sendRec = new IconButton(QStringLiteral("paper-plane-right"), QStringLiteral("Gửi"), recordingBar_);
        sendRec->setIconColor(AppColors::brandColor);
        rrow->addWidget(bin);
        rrow->addWidget(sendRec);
        connect(bin, &QAbstractButton::clicked, this, [this] { cancelRecording(); });
        connect(sendRec, &QAbstractButton::clicked, this, [this] { stopAndSendRecording(); });
    }
    contentColumn->addWidget(recordingBar_);

    connect(galleryWide_, &QAbstractButton::clicked, this, [this] { pickFromGallery(); });
    connect(galleryNarrow_, &QAbstractButton::clicked, this, [this] { pickFromGallery(); });
    connect(pollWide_, &QAbstractButton::clicked, this, [this] { showCreatePollDialog(); });
    connect(voiceWide_, &QAbstractButton::clicked, this, [this] { startRecording(); });
    connect(buzzWide_, &QAbstractButton::clicked, this, [this] { sendBuzz(); });
    connect(moreNarrow_, &QAbstractButton::clicked, this, [this] { showMoreActionsSheet(); });
    // The menu deletes itself when closed, so each press builds a fresh one.
    connect(attachWide_, &QAbstractButton::clicked, this, [this] {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        connect(menu->addAction(
                    AppIcons::icon(QStringLiteral("file"), palette().color(QPalette::Text)), QStringLiteral("Tệp")),
            &QAction::triggered, this, [this] { pickFile(); });
        connect(menu->addAction(AppIcons::icon(QStringLiteral("folder"), palette().color(QPalette::Text)),
                    QStringLiteral("Cả thư mục (tự nén .zip)")),
            &QAction::triggered, this, [this] { pickFolder(); });
        menu->popup(attachWide_->mapToGlobal(QPoint(0, attachWide_->height())));
    });
    connect(expandButton_, &QAbstractButton::clicked, this, [this] {
        inputActive_ = false;
        refresh();
    });
    // Each narrow-row piece animates its maximumWidth; when an animation ends a fold to 0 hides
    // the piece, and an unfold lifts the maximum and restores the minimum width stored in
    // restMinWidth.
    for (QWidget* w : {static_cast<QWidget*>(expandButton_), narrowToolbar_}) {
        auto* anim = new QPropertyAnimation(w, "maximumWidth", this);
        (w == expandButton_ ? expandAnim_ : toolbarAnim_) = anim;
        anim->setDuration(kFoldMs);
        anim->setEasingCurve(QEasingCurve::InOutCubic);
        connect(anim, &QAbstractAnimation::finished, w, [w, anim] {
            if (anim->endValue().toInt() == 0) {
                w->hide();
            } else {
                w->setMaximumWidth(QWIDGETSIZE_MAX);
                w->setMinimumWidth(w->property("restMinWidth").toInt());
            }
        });
        // The resting minimum width is recorded before any animation zeroes it, for fold and the
        // finished handler to restore.
        w->setProperty("restMinWidth", w->minimumWidth());
    }
    connect(emojiButton_, &QAbstractButton::clicked, this, &ChatComposer::showEmojiPicker);
    connect(stickerButton_, &QAbstractButton::clicked, this, &ChatComposer::showStickerPicker);
    // While a send is in flight the button does nothing, so a double press sends once.
    connect(sendButton_, &QAbstractButton::clicked, this, [this] {
        if (!sending_)
            send();
    });

    // Ticks once a second; recordTick counts seconds and stops the clip at the limit.
    recordTimer_ = new QTimer(this);
    recordTimer_->setInterval(1000);
    connect(recordTimer_, &QTimer::timeout, this, &ChatComposer::recordTick);

    state::watch(this, container, groupByIdProvider(groupId_), [this](const std::optional<GroupWithPreview>& g) {
        // A missing group is ignored and the last known type stays; a DM closes any open mention
        // query, since DMs get no mentions.
        if (!g)
            return;
        roomType_ = g->group.type.value();
        dmPeerName_ = g->dmPeerDisplayName.value_or(QString());
        if (isDm())
            closeMentions(false);
        refresh();
    });

    // A thread's composer keeps no draft: the room's draft belongs to the room's composer.
    if (threadRootId_) {
        input_->setPlaceholderText(QStringLiteral("Phản hồi chủ đề này..."));
    } else {
        restoreDraft();
        restoreAttachments();
    }
    // Connected after the synchronous restore, so the draft filled in here does not pass through
    // onInputChanged.
    connect(input_, &ComposerInput::valueChanged, this, &ChatComposer::onInputChanged);
    // Applied at construction too; showEvent and palette changes apply it again once the composer
    // has its real window.
    applyTheme();
    refresh();
}

ChatComposer::~ChatComposer()
{
    // A recording left running is discarded; nothing is sent.
    if (recording_ && recorder_)
        discardRecording(recorder_);
}

QString ChatComposer::text() const
{
    return input_->text();
}

void ChatComposer::focusInput()
{
    input_->setFocus(Qt::OtherFocusReason);
}

// ---- state and layout ------------------------------------------------------------------------

void ChatComposer::refresh()
{
    // sending_ counts as content, so the send button and its spinner stay while a send runs even
    // though the input was cleared.
    const bool hasContent
        = !input_->text().trimmed().isEmpty() || !pastedImages_.isEmpty() || !pendingFiles_.isEmpty() || sending_;
    sendButton_->setVisible(hasContent);
    sendButton_->setSending(sending_);
    // The saving look is used only for an edit inside a thread.
    sendButton_->setSaving(threadRootId_ && editing_);
    stickerButton_->setVisible(!hasContent);

    // The mention list shows only with an open query, outside DMs, and with at least one
    // candidate.
    mentions_->setVisible(mentionQuery_.has_value() && !isDm() && !mentions_->candidates().isEmpty());

    editPreview_->setVisible(editing_.has_value());
    if (editing_) {
        const QString line = threadRootId_ ? editLine_ : editing_->content;
        // width() - 80 leaves room for the accent strip and close button; oneLine keeps at least
        // 40 px.
        editBody_->setText(oneLine(line, editBody_->fontMetrics(), width() - 80));
        editBody_->setVisible(!line.isEmpty());
    }
    // Editing wins over replying: one banner at a time.
    replyPreview_->setVisible(replyTo_.has_value() && !(threadRootId_ && editing_));
    if (replyTo_) {
        const QString name = replyTo_->sender.displayName;
        // The title depends on where the reply goes: a thread, a topic room's post, or any other
        // room.
        replyTitle_->setText(threadRootId_      ? QStringLiteral("Đang trả lời ") + name
                : roomType_ == GroupType::Topic ? QStringLiteral("Bình luận về chủ đề của ") + name
                                                : QStringLiteral("Trả lời ") + name);
        const QString preview = threadRootId_
            ? topicQuotePreview(*replyTo_)
            : Formatters::messagePreview(replyTo_->content, replyTo_->contentType.value());
        replyBody_->setText(oneLine(preview, replyBody_->fontMetrics(), width() - 80));
    }
    if (threadRootId_)
        input_->setPlaceholderText(
            editing_ ? QStringLiteral("Sửa bình luận…") : QStringLiteral("Phản hồi chủ đề này..."));

    // Zipping wins over uploading for the banner's icon, text and progress value.
    banner_->setVisible(uploading_ || zipping_);
    if (uploading_ || zipping_) {
        const QString icon = zipping_ ? QStringLiteral("folder")
            : uploadingImages_        ? QStringLiteral("image")
                                      : QStringLiteral("paperclip");
        bannerIcon_->setPixmap(AppIcons::icon(icon, palette().color(QPalette::Text)).pixmap(18, 18));
        bannerLabel_->setText(bannerText());
        const double value = zipping_ ? zipProgress_ : uploadProgress_;
        // A value of 0 or less shows a busy bar (range 0 to 0); otherwise 0..1 maps to 0..1000, so
        // 0.37 shows as 370.
        if (value <= 0) {
            bannerBar_->setRange(0, 0);
        } else {
            bannerBar_->setRange(0, 1000);
            bannerBar_->setValue(int(value * 1000));
        }
    }

    thumbs_->setVisible(!pastedImages_.isEmpty());
    chips_->setVisible(!pendingFiles_.isEmpty());

    const bool bot = roomType_ == GroupType::Bot;
    recordingBar_->setVisible(recording_);
    if (recording_)
        recordingClock_->setText(recordingClock(recordSeconds_));
    wideToolbar_->setVisible(!recording_ && wide_);
    wideDivider_->setVisible(!recording_ && wide_);
    mainRow_->setVisible(!recording_);
    // In the narrow row the two pieces grow and shrink; a layout switch shows the end state.
    const bool animate = !wide_ && narrowBefore_ && isVisible();
    narrowBefore_ = !wide_;
    // The expand button and the narrow toolbar swap: the button shows while the input is active,
    // the toolbar while it is not, both only when narrow.
    fold(expandButton_, expandAnim_, expandShown_, !wide_ && inputActive_, animate);
    fold(narrowToolbar_, toolbarAnim_, toolbarShown_, !wide_ && !inputActive_, animate);

    // Attachment buttons are disabled while an upload or zip runs, since those sends return at
    // once in that state.
    galleryWide_->setEnabled(!uploading_ && !zipping_);
    // A thread's edit changes text only: nothing to attach meanwhile.
    galleryWide_->setVisible(!(threadRootId_ && editing_));
    attachWide_->setVisible(!(threadRootId_ && editing_));
    voiceWide_->setVisible(!(threadRootId_ && editing_));
    // Polls are offered outside bot rooms and never in a thread's composer.
    pollWide_->setVisible(!bot && !threadRootId_);
    voiceWide_->setEnabled(!uploading_);
    attachWide_->setEnabled(!uploading_ && !zipping_);
    // The buzz button appears only in a DM's room composer.
    buzzWide_->setVisible(isDm() && !threadRootId_);
    buzzWide_->setEnabled(!uploading_);
    galleryNarrow_->setEnabled(!uploading_);
    moreNarrow_->setEnabled(!uploading_);
}

QString ChatComposer::bannerText() const
{
    // Example: images 2 of 5 done read "(2/5)" from uploadDone_, while the first of 3 files reads
    // "(1/3)" because fileBatchDone_ + 1 names the file in progress; a single item shows no count.
    if (zipping_)
        return QStringLiteral("Đang nén thư mục \"%1\"…").arg(zippingName_);
    if (uploadingImages_)
        return uploadTotal_ <= 1 ? QStringLiteral("Đang gửi ảnh…")
                                 : QStringLiteral("Đang gửi ảnh (%1/%2)…").arg(uploadDone_).arg(uploadTotal_);
    return fileBatchTotal_ <= 1 ? QStringLiteral("Đang gửi file…")
                                : QStringLiteral("Đang gửi file (%1/%2)…").arg(fileBatchDone_ + 1).arg(fileBatchTotal_);
}

// The bar's own colours follow the window's theme: read again whenever the composer lands in a
// window or the window switches between light and dark (at construction it has no window yet).
void ChatComposer::applyTheme()
{
    const AppTheme& theme = AppTheme::of(this);
    // Two colours for the bar fill and its border, each picked by the theme from a pair.
    const QColor fill = theme.pick(0xFFF6F7F9, 0xFF0B141A);
    const QColor line = theme.pick(0xFFE5E7EB, 0xFF1F2C34);
    const QString key = fill.name() + line.name() + theme.scheme.primary.name();
    // The key joins the three colour names; an unchanged key skips restyling, so repeated palette
    // changes do not reset style sheets.
    if (key == themeKey_)
        return;
    themeKey_ = key;
    bar_->setStyleSheet(QStringLiteral("QFrame#composerBar { background: %1; border-top: 1px solid %2; }"
                                       "QFrame#composerDivider { background: %2; border: none; }")
                            .arg(fill.name(), line.name()));
    // A thread's banners take the thread's green; its edit banner is a tinted row.
    const QColor accent = threadRootId_ ? AppColors::brandColor : theme.scheme.primary;
    if (threadRootId_) {
        // The tint is stronger on a dark theme, 0.12 opacity against 0.06.
        const QColor tint = AppColors::withOpacity(AppColors::brandColor, theme.isDark() ? 0.12 : 0.06);
        editPreview_->setStyleSheet(QStringLiteral("QFrame#composerEditPreview { background: rgba(%1, %2, %3, %4); }")
                                        .arg(tint.red())
                                        .arg(tint.green())
                                        .arg(tint.blue())
                                        .arg(tint.alphaF()));
        // The lines under the titles: muted, 13 px under "Đang trả lời", 12 px under the edit's.
        for (QLabel* body : {replyBody_, editBody_}) {
            QPalette pal = body->palette();
            pal.setColor(QPalette::WindowText, theme.mutedText);
            body->setPalette(pal);
            QFont f = body->font();
            f.setPixelSize(body == replyBody_ ? 13 : 12);
            body->setFont(f);
        }
        replyPreview_->setStyleSheet(QStringLiteral("QFrame#composerReplyPreview { background: %1; }")
                                         .arg(theme.pick(0xFFEEF0F3, 0xFF1F2C34).name()));
    }
    // The accent strip may be absent if findChild found no frame; then only the title colour
    // changes.
    if (replyAccent_)
        replyAccent_->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px;").arg(accent.name()));
    QPalette pal = replyTitle_->palette();
    pal.setColor(QPalette::WindowText, accent);
    replyTitle_->setPalette(pal);
}

void ChatComposer::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // bar_ is null until the constructor builds the bar, so a palette change that arrives earlier
    // is skipped; showEvent applies the theme later.
    if (event->type() == QEvent::PaletteChange && bar_)
        applyTheme();
}

void ChatComposer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyTheme();
}

// state starts empty, so the first call always applies. Without animation it restores the resting
// size limits and just shows or hides. Example with animation: a visible toolbar 80 px wide
// folding runs 80 → 0 and the finished handler hides it.
void ChatComposer::fold(QWidget* piece, QPropertyAnimation* anim, std::optional<bool>& state, bool shown, bool animate)
{
    if (state == shown)
        return;
    state = shown;
    // A stopped animation emits no finished signal, so the old target's hide or restore does not
    // run after the new one starts.
    anim->stop();
    const int rest = piece->property("restMinWidth").toInt();
    if (!animate) {
        piece->setMaximumWidth(QWIDGETSIZE_MAX);
        piece->setMinimumWidth(rest);
        piece->setVisible(shown);
        return;
    }
    const int full = std::max(piece->sizeHint().width(), rest);
    // A piece caught mid-animation starts from its current width, capped at its full width, so a
    // reversal carries on from where it is; a hidden piece starts from 0.
    const int from = piece->isVisible() ? std::min(piece->width(), full) : 0;
    piece->setMinimumWidth(0);
    piece->setMaximumWidth(from);
    piece->show();
    anim->setStartValue(from);
    anim->setEndValue(shown ? full : 0);
    anim->start();
}

void ChatComposer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // refresh runs only when the width crosses kWideWidth, not on every resize.
    const bool wide = width() >= kWideWidth;
    if (wide != wide_) {
        wide_ = wide;
        refresh();
    }
}

void ChatComposer::rebuildThumbnails()
{
    QLayout* layout = thumbsRow_->layout();
    // Every item is taken out, including the trailing stretch (its widget is null, and deleting
    // null does nothing), before the cells are built again.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < pastedImages_.size(); ++i) {
        auto* cell = new QWidget(thumbsRow_);
        cell->setFixedSize(84, 84);
        auto* picture = new QToolButton(cell);
        picture->setObjectName(QStringLiteral("composerThumb"));
        picture->setGeometry(0, 0, 84, 84);
        picture->setAutoRaise(true);
        QImage image;
        image.loadFromData(pastedImages_[i].bytes);
        // Bytes Qt cannot decode get a placeholder icon instead of a picture.
        if (image.isNull())
            picture->setIcon(AppIcons::icon(QStringLiteral("image"), palette().color(QPalette::PlaceholderText)));
        else
            picture->setIcon(QPixmap::fromImage(
                image.scaled(84, 84, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation).copy(0, 0, 84, 84)));
        picture->setIconSize({84, 84});
        const QByteArray bytes = pastedImages_[i].bytes;
        // A press opens the image in a modal, scaled to fit 800×600 on black.
        connect(picture, &QToolButton::clicked, this, [this, bytes] {
            ModalRoute::open(
                this,
                [bytes](ModalRoute* route) -> QWidget* {
                    auto* label = new QLabel;
                    label->setAlignment(Qt::AlignCenter);
                    QImage img;
                    img.loadFromData(bytes);
                    label->setPixmap(
                        QPixmap::fromImage(img.scaled(800, 600, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
                    label->installEventFilter(route);
                    return label;
                },
                ModalRoute::Options {.backgroundColor = QColor(Qt::black), .maxWidth = 840});
        });
        auto* remove = new QToolButton(cell);
        remove->setText(QStringLiteral("×"));
        remove->setToolTip(QStringLiteral("Bỏ ảnh"));
        remove->setGeometry(60, 2, 22, 22);
        // The index is captured by value; each removal rebuilds all cells, so the indexes match
        // the list again.
        connect(remove, &QToolButton::clicked, this, [this, i] { removePastedImage(i); });
        layout->addWidget(cell);
    }
    // The trailing stretch keeps the cells packed to the left.
    static_cast<QHBoxLayout*>(layout)->addStretch(1);
}

void ChatComposer::rebuildChips()
{
    QLayout* layout = chips_->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < pendingFiles_.size(); ++i) {
        auto* chip = new QFrame(chips_);
        chip->setObjectName(QStringLiteral("composerFileChip"));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(8, 2, 2, 2);
        auto* icon = new QLabel(chip);
        icon->setPixmap(
            AppIcons::icon(fileIconName(pendingFiles_[i].mimeType), palette().color(QPalette::Text)).pixmap(16, 16));
        auto* name = new QLabel(chip);
        name->setTextFormat(Qt::PlainText);
        // Long names are elided to 260 px.
        name->setText(name->fontMetrics().elidedText(pendingFiles_[i].name, Qt::ElideRight, 260));
        auto* remove = new QToolButton(chip);
        remove->setText(QStringLiteral("×"));
        remove->setAutoRaise(true);
        connect(remove, &QToolButton::clicked, this, [this, i] { removePendingFile(i); });
        row->addWidget(icon);
        row->addWidget(name, 1);
        row->addWidget(remove);
        layout->addWidget(chip);
    }
}

void ChatComposer::removePastedImage(int index)
{
    // An index outside the list is ignored.
    if (index < 0 || index >= pastedImages_.size())
        return;
    QList<PastedImage> next = pastedImages_;
    next.removeAt(index);
    pastedImages_ = next;
    rebuildThumbnails();
    // The attachment draft is saved after each removal so it matches what the bar shows.
    saveAttachmentsDraft();
    refresh();
}

void ChatComposer::removePendingFile(int index)
{
    if (index < 0 || index >= pendingFiles_.size())
        return;
    QList<ChatDraftFile> next = pendingFiles_;
    next.removeAt(index);
    pendingFiles_ = next;
    rebuildChips();
    saveAttachmentsDraft();
    refresh();
}

void ChatComposer::toast(const QString& text, ToastKind kind)
{
    // Without a toast service the message is dropped.
    if (services_.toast)
        services_.toast(this, text, kind);
}

// ---- reply, edit, drafts --------------------------------------------------------------------

void ChatComposer::setReplyTo(std::optional<Message> message)
{
    replyTo_ = std::move(message);
    // Setting a reply target focuses the input; clearing it does not.
    if (replyTo_)
        focusInput();
    refresh();
}

void ChatComposer::startEdit(const Message& message)
{
    // An edit replaces any reply, so one banner shows at a time.
    replyTo_.reset();
    editing_ = message;
    if (threadRootId_) {
        editLine_ = topicEditPreview(message); // once, not on every keystroke
        // A thread edits rich text in its markdown markers; what waited to be sent is dropped.
        closeMentions(false);
        pastedImages_ = {};
        pendingFiles_ = {};
        rebuildThumbnails();
        rebuildChips();
        input_->setText(TextFormatUtils::htmlToMarkdown(message.content));
        QTextCursor end = input_->textCursor();
        end.movePosition(QTextCursor::End);
        input_->setTextCursor(end);
    } else {
        input_->setText(message.content);
    }
    focusInput();
    refresh();
}

void ChatComposer::cancelEdit()
{
    // Does nothing and emits nothing when no edit is open.
    if (!editing_)
        return;
    editing_.reset();
    input_->setText(QString());
    emit editCancelled();
    refresh();
}

void ChatComposer::cancelReply()
{
    replyTo_.reset();
    // Cancelling a reply also ends a topic being composed, which lets the page hide the composer
    // again.
    endComposingTopic();
    emit replyCancelled();
    refresh();
}

void ChatComposer::setComposingTopic(bool on)
{
    composingTopic_ = on;
    refresh();
}

void ChatComposer::endComposingTopic()
{
    // Emits composingTopicEnded only when the topic was on, so repeated cancels signal once.
    if (!composingTopic_)
        return;
    composingTopic_ = false;
    emit composingTopicEnded();
}

void ChatComposer::restoreDraft()
{
    if (!container_)
        return;
    auto fill = [this](const QString& draft) {
        if (!draft.isEmpty())
            input_->setText(draft);
    };
    ChatDraftsController* drafts = container_->notifier(chatDraftsProvider);
    // The draft known now is shown at once; the one loaded later fills only an input that is still
    // empty.
    lastDraft_ = drafts->draftOf(groupId_);
    fill(lastDraft_);
    // Everything is passed as parameters, not captures, so it is copied into the coroutine frame
    // and outlives the temporary lambda; the QPointers turn null if the composer or the drafts go
    // away during the load.
    [](QPointer<ChatComposer> self, QPointer<ChatDraftsController> drafts, auto fill) -> QCoro::Task<> {
        co_await drafts->ensureLoaded();
        if (!self || !drafts || !self->input_->text().isEmpty())
            co_return;
        // The fill skips an empty draft, so a loaded empty draft clears nothing.
        fill(drafts->draftOf(self->groupId_));
    }(QPointer<ChatComposer>(this), QPointer<ChatDraftsController>(drafts), fill);
}

void ChatComposer::restoreAttachments()
{
    if (!container_)
        return;
    const ChatDraftAttachments a = container_->notifier(chatDraftAttachmentsProvider)->of(groupId_);
    // With no saved attachments the empty lists are left untouched.
    if (a.isEmpty())
        return;
    pastedImages_ = a.images;
    pendingFiles_ = a.files;
    rebuildThumbnails();
    rebuildChips();
}

void ChatComposer::saveAttachmentsDraft()
{
    // A thread composer never writes the room's attachment draft.
    if (container_ && !threadRootId_)
        container_->notifier(chatDraftAttachmentsProvider)->setAttachments(groupId_, pastedImages_, pendingFiles_);
}

void ChatComposer::onInputChanged()
{
    // The first change made while the input has focus marks it active, which swaps the narrow
    // toolbar for the expand button.
    if (!inputActive_ && input_->hasFocus())
        inputActive_ = true;
    const QString now = input_->text();
    // The draft is written only outside an edit and outside a thread, so edit text never becomes
    // the room's draft; lastDraft_ keeps the same text from being written again.
    if (!editing_ && now != lastDraft_ && container_ && !threadRootId_) {
        lastDraft_ = now;
        container_->notifier(chatDraftsProvider)->setDraft(groupId_, now);
    }
    detectMention();
    refresh();
}

// ---- mentions --------------------------------------------------------------------------------

void ChatComposer::closeMentions(bool resetIndex)
{
    mentionQuery_.reset();
    mentionStart_ = -1;
    // resetIndex is true only for Escape; other closes keep mentionIndex_ until the next new query
    // resets it.
    if (resetIndex)
        mentionIndex_ = 0;
}

void ChatComposer::detectMention()
{
    if (isDm()) {
        closeMentions(false);
        return;
    }
    // The cursor's anchor is taken as the caret.
    const std::optional<MentionQuery> q = detectMentionQuery(input_->text(), input_->textCursor().anchor());
    if (!q) {
        closeMentions(false);
        return;
    }
    // A new query text resets the highlight to the first candidate and asks the list for matches;
    // the same text at a new start only moves mentionStart_.
    if (q->query != mentionQuery_) {
        mentionQuery_ = q->query;
        mentionStart_ = q->start;
        mentionIndex_ = 0;
        mentions_->setQuery(q->query);
    } else if (q->start != mentionStart_) {
        mentionStart_ = q->start;
    }
}

void ChatComposer::insertMention(const Profile& profile)
{
    // The all-members entry inserts "@all"; any other profile inserts "@" and its display name.
    const QString label = profile.id == u"__all__" ? QStringLiteral("@all") : u'@' + profile.displayName;
    const int len = int(input_->text().size());
    // Both ends are clamped to the text length, and the replaced range runs from the query's start
    // to the caret.
    const int before = std::clamp(mentionStart_, 0, len);
    const int caret = std::clamp(input_->textCursor().anchor(), 0, len);
    QTextCursor c(input_->document());
    c.setPosition(before);
    c.setPosition(std::max(before, caret), QTextCursor::KeepAnchor);
    // Example: "hi @an" with start 3 and caret 6, picking Anna, gives "hi @Anna", a zero-width
    // space and a space; the mention range is 3..8 and the caret lands at 10 (3 + 5 + 2).
    c.insertText(label + QChar(0x200B) + u' ');
    input_->addMentionRange(before, before + int(label.size()));
    QTextCursor after = input_->textCursor();
    after.setPosition(before + int(label.size()) + 2);
    input_->setTextCursor(after);
    closeMentions(false);
    focusInput();
    refresh();
}

// ---- keys ------------------------------------------------------------------------------------

bool ChatComposer::handleKeyEvent(QKeyEvent* e)
{
    // Only key presses are handled; auto-repeats fall through to the input.
    if (e->type() != QEvent::KeyPress || e->isAutoRepeat())
        return false;
    const int key = e->key();
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const int count = int(mentionCandidates_.size());
    // Mention keys apply only while a query is open and there are candidates; otherwise the keys
    // below apply.
    if (mentionQuery_ && count > 0) {
        switch (key) {
        case Qt::Key_Down:
            // Up and Down stop at the ends instead of wrapping.
            mentionIndex_ = std::clamp(mentionIndex_ + 1, 0, count - 1);
            mentions_->setHighlighted(mentionIndex_);
            return true;
        case Qt::Key_Up:
            mentionIndex_ = std::clamp(mentionIndex_ - 1, 0, count - 1);
            mentions_->setHighlighted(mentionIndex_);
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: // Tab with Shift held
        case Qt::Key_Return:
            // Tab and Return pick the highlighted candidate instead of moving focus or sending.
            insertMention(mentionCandidates_.at(std::clamp(mentionIndex_, 0, count - 1)));
            return true;
        case Qt::Key_Escape:
            closeMentions(true);
            refresh();
            return true;
        default:
            break;
        }
    }
    // In a thread Escape leaves the edit, else the answer (the mention list and the selection
    // above and below take it first).
    if (threadRootId_ && key == Qt::Key_Escape && !(selection_.hasSelection && selection_.hasSelection())) {
        if (editing_) {
            cancelEdit();
            return true;
        }
        if (replyTo_) {
            cancelReply();
            return true;
        }
    }
    if (selection_.hasSelection && selection_.hasSelection()) {
        if (key == Qt::Key_Escape) {
            if (selection_.clear)
                selection_.clear();
            return true;
        }
        if (ctrl && key == Qt::Key_C) {
            if (selection_.copy)
                selection_.copy();
            return true;
        }
    }
    if (ctrl && key == Qt::Key_B) {
        wrapSelection(QStringLiteral("**"), QStringLiteral("**"));
        return true;
    }
    if (ctrl && key == Qt::Key_I) {
        wrapSelection(QStringLiteral("*"), QStringLiteral("*"));
        return true;
    }
    if (ctrl && key == Qt::Key_U) {
        wrapSelection(QStringLiteral("__"), QStringLiteral("__"));
        return true;
    }
    // Return sends and Shift+Return inserts a line break; both are consumed here.
    if (key == Qt::Key_Return) {
        if (shift)
            insertLineBreak();
        else
            send();
        return true;
    }
    return false;
}

void ChatComposer::insertLineBreak()
{
    const int len = int(input_->text().size());
    // The break is inserted at the anchor clamped to the text length, and the caret is moved just
    // past it.
    const int at = std::clamp(input_->textCursor().anchor(), 0, len);
    QTextCursor c(input_->document());
    c.setPosition(at);
    c.insertText(QStringLiteral("\n"));
    QTextCursor caret = input_->textCursor();
    caret.setPosition(at + 1);
    input_->setTextCursor(caret);
}

void ChatComposer::wrapSelection(const QString& open, const QString& close)
{
    QTextCursor c = input_->textCursor();
    const int start = c.selectionStart();
    const int end = c.selectionEnd();
    if (start < 0 || end < 0)
        return;
    // Example: selecting "word" and pressing Ctrl+B gives "**word**" with the whole result
    // selected; with nothing selected "****" is inserted and the caret sits between the pairs.
    const QString selected = input_->text().mid(start, end - start);
    const QString wrapped = open + selected + close;
    c.insertText(wrapped);
    QTextCursor next = input_->textCursor();
    if (!selected.isEmpty()) {
        next.setPosition(start);
        next.setPosition(start + int(wrapped.size()), QTextCursor::KeepAnchor);
    } else {
        next.setPosition(start + int(open.size()));
    }
    input_->setTextCursor(next);
    focusInput();
}

void ChatComposer::insertEmoji(const QString& emoji)
{
    QTextCursor c = input_->textCursor();
    if (c.isNull())
        c.movePosition(QTextCursor::End);
    c.insertText(emoji);
    input_->setTextCursor(c);
}

void ChatComposer::showEmojiPicker()
{
    if (!services_.openEmojiPicker)
        return;
    // In the narrow layout the input gives up focus before the picker opens.
    if (!wide_)
        input_->clearFocus();
    QPointer<ChatComposer> self(this);
    // The picker may outlive the composer, so the chosen emoji is inserted only through a live
    // pointer.
    services_.openEmojiPicker(this, wide_, [self](const QString& e) {
        if (self)
            self->insertEmoji(e);
    });
}

void ChatComposer::showStickerPicker()
{
    if (!services_.openStickerPicker)
        return;
    if (!wide_)
        input_->clearFocus();
    QPointer<ChatComposer> self(this);
    services_.openStickerPicker(this, wide_, [self](const StatusSticker& s) {
        if (self)
            self->sendSticker(s);
    });
}

// ---- swipe down and drops --------------------------------------------------------------------

bool ChatComposer::eventFilter(QObject* watched, QEvent* event)
{
    // Any mouse press on the input or its viewport marks it active; the event is passed on, not
    // consumed.
    if (event->type() == QEvent::MouseButtonPress && !inputActive_) {
        inputActive_ = true;
        refresh();
    }
    return QWidget::eventFilter(watched, event);
}

void ChatComposer::mousePressEvent(QMouseEvent* event)
{
    dismissDragDy_ = 0;
    // A press on the composer's own area starts a possible swipe, measured in global coordinates.
    dragStart_ = event->globalPosition();
    dragStartMs_ = QDateTime::currentMSecsSinceEpoch();
}

void ChatComposer::mouseMoveEvent(QMouseEvent* event)
{
    if (dragStart_)
        dismissDragDy_ = event->globalPosition().y() - dragStart_->y();
}

void ChatComposer::mouseReleaseEvent(QMouseEvent*)
{
    if (!dragStart_)
        return;
    // The elapsed time is floored at 1 ms, so the velocity never divides by zero.
    const qint64 ms = std::max<qint64>(1, QDateTime::currentMSecsSinceEpoch() - dragStartMs_);
    const double velocity = dismissDragDy_ * 1000.0 / double(ms);
    dragStart_.reset();
    // A swipe dismisses focus beyond 22 px down or above 300 px/s: 15 px in 40 ms is 375 px/s and
    // dismisses.
    if (dismissDragDy_ > 22 || velocity > 300) {
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
    }
}

void ChatComposer::dragEnterEvent(QDragEnterEvent* event)
{
    // Any URL drag is accepted here; non-local URLs are filtered out on drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void ChatComposer::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    event->acceptProposedAction();
    handleBarDrop(paths);
}

// ---- text, sticker, edit ---------------------------------------------------------------------

QCoro::Task<> ChatComposer::send()
{
    QPointer<ChatComposer> self(this);
    // An edit is sent on its own; reply and attachments play no part in it.
    if (editing_) {
        const QString text = input_->text().trimmed();
        // A blank edit writes nothing; in a thread it also closes the edit.
        if (text.isEmpty()) {
            // A blank edit writes nothing; in a thread it leaves the edit.
            if (threadRootId_)
                cancelEdit();
            co_return;
        }
        // The message, poster and services are copied before the await because the composer may be
        // destroyed during it.
        const Message edited = *editing_;
        const QString id = edited.id;
        std::shared_ptr<RoomPoster> poster = poster_;
        const ComposerServices services = services_;
        const bool thread = threadRootId_.has_value();
        // The edit bar and input clear before the request, so the user can type on while the edit
        // is saved.
        editing_.reset();
        input_->setText(QString());
        refresh();
        try {
            co_await poster->edit(id, text);
        } catch (const std::exception& e) {
            qDebug().noquote() << "[chat] edit:" << e.what(); // the data layer restored the old text
            // A thread keeps the edit for another try, unless the user has moved on meanwhile.
            if (self && thread) {
                // The edit is restored only if the user has not begun another edit or typed
                // meanwhile.
                if (!self->editing_ && self->input_->text().isEmpty()) {
                    self->editing_ = edited;
                    self->editLine_ = topicEditPreview(edited);
                    self->input_->setText(text);
                    self->refresh();
                }
                if (services.toast)
                    services.toast(self, QStringLiteral("Sửa bình luận thất bại"), ToastKind::Error);
            }
        }
        co_return;
    }
    const std::optional<QString> replyId = replyTo_ ? std::optional<QString>(replyTo_->id) : std::nullopt;
    const bool isThreaded = threaded();
    const QString text = input_->text().trimmed();
    // With no attachments the text goes straight to sendText, which clears the input itself.
    if (pastedImages_.isEmpty() && pendingFiles_.isEmpty()) {
        co_await sendText(text, replyId, true);
        co_return;
    }
    // Attachments are taken and the bar, the saved draft and the input are cleared before any
    // upload starts.
    const QList<PastedImage> images = pastedImages_;
    const QList<ChatDraftFile> files = pendingFiles_;
    pastedImages_ = {};
    pendingFiles_ = {};
    rebuildThumbnails();
    rebuildChips();
    saveAttachmentsDraft();
    input_->setText(QString());
    refresh();
    // A topic room sending only images carries the text as the images' caption instead of a
    // separate message.
    const bool captionMode = roomType_ == GroupType::Topic && !images.isEmpty() && files.isEmpty();
    if (!images.isEmpty()) {
        QList<ImageUpload> items;
        for (const PastedImage& image : images)
            items.append({image.bytes, QString(), image.extension, image.mimeType});
        const QString caption = captionMode ? text : QString();
        co_await uploadAndSend(items, caption, replyId);
        if (!self)
            co_return;
    }
    if (!files.isEmpty()) {
        // Example in a non-threaded room replying to r with images, files and text: the images
        // reply to r, the files and the trailing text reply to nothing; in a threaded room each
        // keeps r.
        const std::optional<QString> reply = !images.isEmpty() && !isThreaded ? std::nullopt : replyId;
        co_await sendDropFilesList(files, reply);
        if (!self)
            co_return;
    }
    if (!text.isEmpty() && !captionMode) {
        const std::optional<QString> reply = isThreaded ? replyId : std::nullopt;
        co_await sendText(text, reply, false);
    }
}

QCoro::Task<> ChatComposer::sendText(QString text, std::optional<QString> replyTo, bool fromInput)
{
    // Empty text or a send already running does nothing.
    if (text.isEmpty() || sending_)
        co_return;
    QPointer<ChatComposer> self(this);
    if (fromInput)
        input_->setText(QString());
    sending_ = true;
    refresh();
    std::shared_ptr<RoomPoster> poster = poster_;
    // A failed post returns false here, since postText catches and logs the exception.
    const bool ok = co_await postText(poster, text, replyTo);
    if (!self)
        co_return;
    sending_ = false;
    // On success the reply and any topic being composed end and the room is marked read through
    // the poster.
    if (ok) {
        replyTo_.reset();
        endComposingTopic();
        refresh();
        poster->markRead();
        co_return;
    }
    // A failed send puts the text back only if the user has not typed something else meanwhile.
    if (fromInput && input_->text().isEmpty())
        input_->setText(text);
    refresh();
    toast(QStringLiteral("Gửi tin nhắn thất bại"), ToastKind::Error);
}

QCoro::Task<> ChatComposer::sendSticker(StatusSticker sticker)
{
    if (sending_)
        co_return;
    QPointer<ChatComposer> self(this);
    sending_ = true;
    refresh();
    const std::optional<QString> replyId = replyTo_ ? std::optional<QString>(replyTo_->id) : std::nullopt;
    std::shared_ptr<RoomPoster> poster = poster_;
    // The sticker rides in metadata as kind "sticker" with its key; previewText becomes the
    // message text.
    QJsonObject metadata;
    metadata.insert(QStringLiteral("kind"), QStringLiteral("sticker"));
    metadata.insert(QStringLiteral("sticker"), sticker.key);
    bool ok = false;
    try {
        ok = co_await poster->sendText(sticker.previewText(), QStringLiteral("text"), metadata, replyId);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[chat] sticker:" << e.what();
    }
    if (!self)
        co_return;
    sending_ = false;
    if (ok) {
        replyTo_.reset();
        refresh();
        poster->markRead();
        co_return;
    }
    refresh();
    toast(QStringLiteral("Gửi nhãn dán thất bại"), ToastKind::Error);
}

// ---- attachments -----------------------------------------------------------------------------

void ChatComposer::pasteImages(const QList<PastedImage>& images)
{
    // Pastes are ignored while an upload runs; otherwise they are appended to the queued images.
    if (uploading_ || images.isEmpty())
        return;
    pastedImages_ = pastedImages_ + images;
    rebuildThumbnails();
    saveAttachmentsDraft();
    refresh();
}

QCoro::Task<> ChatComposer::pasteImageFromMenu()
{
    QPointer<ChatComposer> self(this);
    const QList<PastedImage> images = co_await readClipboardImages();
    if (!self)
        co_return;
    if (images.isEmpty())
        toast(QStringLiteral("Clipboard không có ảnh để dán"), ToastKind::Info);
    else
        pasteImages(images);
}

QCoro::Task<> ChatComposer::handleBarDrop(QStringList paths)
{
    // A drop during an upload or zip, or an empty drop, is ignored.
    if (uploading_ || zipping_ || paths.isEmpty())
        co_return;
    QPointer<ChatComposer> self(this);
    QStringList folders;
    QList<PastedImage> images;
    QList<ChatDraftFile> files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Folders are collected and zipped after the other items have been queued.
        if (info.isDir()) {
            folders.append(path);
            continue;
        }
        const QString name = fileNameOf(path);
        const QString mime = mimeFromExt(attachmentExtension(name));
        // The size comes from the file system, so an oversized image is rejected without being
        // read.
        const qint64 size = info.size(); // from the file system, before any read
        if (mime.startsWith(QLatin1String("image/"))) {
            // A zero-byte image is skipped without a message.
            if (size == 0)
                continue;
            if (size > kMaxFileBytes) {
                toast(tooLargeToast(name));
                continue;
            }
            QByteArray bytes;
            try {
                // A read failure leaves the bytes empty and the image is skipped.
                bytes = co_await readWholeFile(path);
            } catch (...) {
            }
            if (!self)
                co_return;
            if (bytes.isEmpty())
                continue;
            // The stored type comes from the bytes, not from the file's extension.
            const ImageType type = imageTypeFromBytes(bytes);
            images.append({bytes, type.extension, type.mimeType});
        } else if (size <= kMaxFileBytes) {
            files.append({path, name, size, mime});
        } else {
            toast(tooLargeToast(name));
        }
    }
    // Dropped images and files are only queued in the bar and saved as draft; they go out on the
    // next send.
    if (!images.isEmpty() || !files.isEmpty()) {
        pastedImages_ = pastedImages_ + images;
        pendingFiles_ = pendingFiles_ + files;
        rebuildThumbnails();
        rebuildChips();
        saveAttachmentsDraft();
        refresh();
    }
    const std::optional<QString> replyId = replyTo_ ? std::optional<QString>(replyTo_->id) : std::nullopt;
    const bool isThreaded = threaded();
    for (int i = 0; i < folders.size(); ++i) {
        if (!self)
            co_return;
        try {
            const std::optional<QString> reply = replyForPiece(replyId, i > 0, isThreaded);
            co_await zipAndSendFolder(folders[i], reply);
        } catch (const std::exception& e) {
            // The first folder that fails to scan or zip ends the drop; later folders are not
            // tried.
            qDebug().noquote() << "[chat] folder:" << e.what(); // a failed scan ends the drop
            co_return;
        }
    }
}

QCoro::Task<> ChatComposer::pickFile()
{
    if (uploading_ || zipping_)
        co_return;
    QPointer<ChatComposer> self(this);
    const ComposerServices services = services_;
    const QStringList paths = co_await services.pickFiles(this);
    if (!self || paths.isEmpty())
        co_return;
    QList<ChatDraftFile> files;
    QStringList tooLarge;
    for (const QString& path : paths) {
        // Empty paths from the picker are skipped.
        if (path.isEmpty())
            continue;
        const QString name = fileNameOf(path);
        const qint64 size = QFileInfo(path).size();
        if (size <= kMaxFileBytes)
            files.append({path, name, size, mimeFromExt(attachmentExtension(name))});
        else
            tooLarge.append(name);
    }
    // One oversized file is named in its toast; several give a count instead.
    if (tooLarge.size() == 1)
        toast(tooLargeToast(tooLarge.first()));
    else if (tooLarge.size() > 1)
        toast(skippedTooLargeToast(int(tooLarge.size())));
    if (files.isEmpty())
        co_return;
    qint64 total = 0;
    QStringList names;
    for (const ChatDraftFile& f : files) {
        total += f.size;
        names.append(f.name);
    }
    FileConfirmRequest request;
    request.totalBytes = total;
    // Example: three files totalling 1.2 MB show their names joined by commas, a generic binary
    // type and the subtitle "3 tệp · " with the formatted total.
    if (files.size() == 1) {
        request.title = files.first().name;
        request.mimeType = files.first().mimeType;
    } else {
        request.title = names.join(QStringLiteral(", "));
        request.mimeType = QStringLiteral("application/octet-stream");
        request.subtitle = QStringLiteral("%1 tệp · %2").arg(files.size()).arg(Formatters::fileSize(total));
    }
    const bool confirmed = co_await services.confirmFile(this, request);
    if (!self || !confirmed)
        co_return;
    // The reply target is read after the dialog closes, so one set while it was open is used.
    const std::optional<QString> reply = replyTo_ ? std::optional<QString>(replyTo_->id) : std::nullopt;
    co_await sendDropFilesList(files, reply);
}

QCoro::Task<> ChatComposer::sendDropFilesList(QList<ChatDraftFile> files, std::optional<QString> replyTo)
{
    if (files.isEmpty())
        co_return;
    QPointer<ChatComposer> self(this);
    const Flow f = flow();
    // The batch counters feed bannerText, which shows the file in progress out of the total.
    fileBatchTotal_ = int(files.size());
    fileBatchDone_ = 0;
    refresh();
    // The file being uploaded when the page closes still posts; no further one starts.
    for (int i = 0; i < files.size() && self; ++i) {
        // Files go one at a time; each awaits its upload and send before the next starts.
        co_await uploadAndSendFile(
            self, f, files[i].name, files[i].mimeType, files[i].path, replyForPiece(replyTo, i > 0, f.threaded));
        if (self)
            ++self->fileBatchDone_;
    }
    // Counters reset only on a live composer; a closed one keeps nothing.
    if (self) {
        self->fileBatchTotal_ = 0;
        self->fileBatchDone_ = 0;
        self->refresh();
    }
}

void ChatComposer::beginUpload(bool images, int total)
{
    uploading_ = true;
    uploadingImages_ = images;
    uploadTotal_ = total;
    uploadDone_ = 0;
    uploadProgress_ = 0;
    // Starting an upload closes the reply bar; callers have already captured the reply id.
    replyTo_.reset();
    refresh();
}

void ChatComposer::endUpload(int done)
{
    uploading_ = false;
    // done is 1 after a sent file and 0 after a failure, feeding the banner's counter.
    uploadDone_ = done;
    refresh();
}

// Static: the upload goes on and posts after the page closed; page state is touched only
// through `self`.
QCoro::Task<> ChatComposer::uploadAndSendFile(QPointer<ChatComposer> self, Flow f, QString name, QString mime,
    QString path, std::optional<QString> replyTo, bool isFolder, std::optional<qint64> folderFileCount)
{
    // A live composer already uploading returns without sending this file; with the composer gone
    // the upload still runs.
    if (self) {
        if (self->uploading_)
            co_return;
        self->beginUpload(false, 1);
    }
    // Keeps the room's message state while this upload runs, so it posts after the page closed.
    const std::shared_ptr<void> keep = f.poster->hold();
    // Progress reaches the banner only while the composer lives.
    auto progress = [self](double v) {
        if (self) {
            self->uploadProgress_ = v;
            self->refresh();
        }
    };
    try {
        // The file may have grown since it was chosen: its size is checked again before reading.
        if (QFileInfo(path).size() > kMaxFileBytes) {
            if (self) {
                self->endUpload(0);
                self->toast(tooLargeToast(name));
            }
            co_return;
        }
        const QByteArray bytes = co_await readWholeFile(path);
        FileMetadata meta = co_await f.poster->upload(bytes, name, f.groupId, mime, progress);
        // A zipped folder is marked as such with its file count.
        if (isFolder) {
            meta.isFolder = true;
            meta.folderFileCount = folderFileCount;
        }
        // A video/ type such as video/mp4 is sent as video; any other type as file.
        const QString contentType
            = mime.startsWith(QLatin1String("video/")) ? QStringLiteral("video") : QStringLiteral("file");
        const bool ok = co_await f.poster->sendFile(contentType, meta, std::nullopt, replyTo, std::nullopt);
        if (!self)
            co_return;
        self->endUpload(1);
        f.poster->markRead();
        // A send reported as failed gets a toast; an exception gets a toast with its message.
        if (!ok)
            self->toast(QStringLiteral("Gửi file thất bại"));
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        self->endUpload(0);
        self->toast(QStringLiteral("Gửi file thất bại: ") + QString::fromUtf8(e.what()));
    }
}

namespace {

// Shared by every image task of one batch: the failure count, how many are decoding right now, and
// one result slot per image (nullopt where it failed).
struct BatchState {
    int failures = 0;
    int decoding = 0;
    QList<std::optional<FileMetadata>> results;
};

// One image of a batch: decoded and compressed while fewer than the worker pool's threads are
// busy with the batch, then uploaded (uploads overlap freely).
QCoro::Task<> uploadOneImage(ChatComposer::ImageUpload item, QString name, int slot, std::shared_ptr<BatchState> batch,
    std::shared_ptr<RoomPoster> poster, ComposerServices services, QString groupId,
    std::function<void(double)> progress, std::function<void()> finished)
{
    // The decode limit is services.decodeSlots when positive, else the global pool's thread count,
    // at least 1. Example: with a limit of 4 and 6 images, four decode at once and the others poll
    // every 10 ms.
    const int width = services.decodeSlots > 0 ? services.decodeSlots : QThreadPool::globalInstance()->maxThreadCount();
    const int limit = std::max(1, width);
    while (batch->decoding >= limit)
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    ++batch->decoding;
    bool decodingHeld = true;
    try {
        // (GCC 12 mishandles co_await inside ?: and &&: plain statements only.)
        QByteArray bytes = item.bytes;
        // Items from the picker carry only a path and are read here.
        if (bytes.isEmpty())
            bytes = co_await readWholeFile(item.path);
        const QString mime = imageMime(item.mimeType, name);
        CompressedImage compressed;
        if (services.compressImage)
            compressed = co_await services.compressImage(bytes, name, mime);
        else
            compressed = co_await compressChatImage(bytes, name, mime);
        // The decode slot is released before the upload, so the next images decode while this one
        // uploads.
        --batch->decoding;
        decodingHeld = false;
        // Width and height are taken from the compressed bytes, the ones actually uploaded.
        const std::optional<QSize> size = imageDimensions(compressed.bytes);
        FileMetadata meta
            = co_await poster->upload(compressed.bytes, compressed.fileName, groupId, compressed.mimeType, progress);
        if (size) {
            meta.width = size->width();
            meta.height = size->height();
        }
        poster->cacheImage(meta.url, compressed.bytes);
        // Each result lands in its own slot, so the posted order follows the input order whatever
        // order the uploads finish in.
        batch->results[slot] = meta;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[chat] image upload:" << e.what();
        ++batch->failures;
    }
    // A failure before the release frees the slot here; decodingHeld keeps it from being released
    // twice.
    if (decodingHeld)
        --batch->decoding;
    // finished runs after success and failure alike, so uploadDone_ counts both.
    finished();
}

} // namespace

QCoro::Task<> ChatComposer::uploadAndSend(QList<ImageUpload> images, QString caption, std::optional<QString> replyTo)
{
    if (uploading_ || images.isEmpty())
        co_return;
    QPointer<ChatComposer> self(this);
    // One banner for the whole batch, counting images.
    beginUpload(true, int(images.size()));
    const Flow f = flow();
    // The hold keeps the room's message state while the batch runs, even after the composer
    // closes.
    const std::shared_ptr<void> keep = f.poster->hold();
    auto batch = std::make_shared<BatchState>();
    batch->results.resize(images.size());
    // Example name: the third pasted image with extension png becomes pasted_<stamp>_2.png.
    const qint64 stamp = f.services.nowMs ? f.services.nowMs() : QDateTime::currentMSecsSinceEpoch();
    std::vector<QCoro::Task<>> tasks;
    for (int i = 0; i < images.size(); ++i) {
        const QString name = !images[i].name.isEmpty() ? images[i].name
            : images[i].path.isEmpty() ? QStringLiteral("pasted_%1_%2.%3").arg(stamp).arg(i).arg(images[i].extension)
                                       : fileNameOf(images[i].path);
        // QCoro tasks start when created, so all images start here and the loop below only waits
        // for all of them.
        tasks.push_back(uploadOneImage(
            images[i], name, i, batch, f.poster, f.services, f.groupId,
            [self](double v) {
                if (self) {
                    self->uploadProgress_ = v;
                    self->refresh();
                }
            },
            [self] {
                if (self) {
                    ++self->uploadDone_;
                    self->refresh();
                }
            }));
    }
    for (auto& t : tasks)
        co_await t;
    QList<FileMetadata> uploaded;
    for (const auto& s : batch->results)
        if (s)
            uploaded.append(*s);
    int failures = batch->failures;
    if (!uploaded.isEmpty()) {
        // A topic room posts the batch as one message: a single image with sendFile, several with
        // sendFiles; a failed send counts every uploaded image as failed.
        if (f.topic) {
            if (!caption.isEmpty())
                uploaded.first().caption = caption;
            const std::optional<QString> cap = caption.isEmpty() ? std::nullopt : std::optional<QString>(caption);
            bool ok = false;
            try {
                if (uploaded.size() == 1)
                    ok = co_await f.poster->sendFile(
                        QStringLiteral("image"), uploaded.first(), cap, replyTo, std::nullopt);
                else
                    ok = co_await f.poster->sendFiles(cap, uploaded, replyTo, std::nullopt);
            } catch (...) {
            }
            if (!ok)
                failures += int(uploaded.size());
        } else {
            // Other rooms send the caption as its own text first (its failure is not counted),
            // then each image as its own message, with replyForPiece told whether a piece went
            // before.
            int piece = 0;
            if (!caption.isEmpty()) {
                try {
                    co_await f.poster->sendText(caption, QStringLiteral("text"), std::nullopt, replyTo);
                } catch (...) {
                }
                piece = 1;
            }
            for (const FileMetadata& file : std::as_const(uploaded)) {
                bool ok = false;
                try {
                    const std::optional<QString> reply = replyForPiece(replyTo, piece > 0, f.threaded);
                    ok = co_await f.poster->sendFile(QStringLiteral("image"), file, std::nullopt, reply, std::nullopt);
                } catch (...) {
                }
                ++piece;
                if (!ok)
                    ++failures;
            }
        }
    }
    if (!self)
        co_return;
    // The banner clears only on a live composer; the room is marked read afterwards.
    uploading_ = false;
    refresh();
    f.poster->markRead();
    if (failures > 0) {
        // All failed gives the generic message; otherwise the count, e.g. 2 of 5 failed names 2.
        if (failures >= images.size())
            toast(QStringLiteral("Gửi ảnh thất bại"));
        else
            toast(QStringLiteral("Có %1 ảnh gửi không thành công").arg(failures), ToastKind::Error);
    }
}

QCoro::Task<> ChatComposer::pickFromGallery()
{
    if (uploading_ || zipping_)
        co_return;
    QPointer<ChatComposer> self(this);
    const ComposerServices services = services_;
    QStringList paths = co_await services.pickMedia(this);
    // Empty paths from the picker are removed before the check.
    paths.removeAll(QString());
    if (!self || paths.isEmpty())
        co_return;
    co_await previewThenSend(paths);
}

QCoro::Task<> ChatComposer::previewThenSend(QStringList paths)
{
    QPointer<ChatComposer> self(this);
    const std::optional<QString> replyId = replyTo_ ? std::optional<QString>(replyTo_->id) : std::nullopt;
    const bool isThreaded = threaded();
    const ComposerServices services = services_;
    QStringList videos;
    QStringList images;
    for (const QString& p : paths)
        (isVideoFile(fileNameOf(p), mimeFromExt(attachmentExtension(p))) ? videos : images).append(p);
    bool sentBefore = false;
    for (const QString& video : std::as_const(videos)) {
        if (!self)
            co_return;
        const QString name = fileNameOf(video);
        // A video over kMaxFileBytes is skipped with a toast; the rest still go.
        if (QFileInfo(video).size() > kMaxFileBytes) {
            toast(name + QStringLiteral(": video quá lớn (tối đa 100 MB)"));
            continue;
        }
        const Flow f = flow();
        // The first sent video keeps the reply; sentBefore tells replyForPiece about the later
        // ones.
        const std::optional<QString> reply = replyForPiece(replyId, sentBefore, isThreaded);
        co_await uploadAndSendFile(self, f, name, mimeFromExt(attachmentExtension(name)), video, reply);
        sentBefore = true;
    }
    if (!self || images.isEmpty())
        co_return;
    const QString startCaption = input_->text().trimmed();
    // The images open in a preview that starts from the input's text as caption.
    const std::optional<ImagePreviewResult> result = co_await services.previewImages(this, images, startCaption);
    if (!self || !result || result->images.isEmpty())
        co_return;
    // The input is cleared only if it still holds the caption it started with, since that text
    // moved into the caption.
    if (!startCaption.isEmpty() && input_->text().trimmed() == startCaption)
        input_->setText(QString());
    // Images from the picker are read when uploaded; edited ones come as bytes with their own name.
    QList<ImageUpload> items;
    for (const PreviewImage& image : result->images) {
        const QString ext = attachmentExtension(image.name).toLower();
        // Picker images keep their path and an empty name, so uploadAndSend derives the name from
        // the path; edited images arrive as bytes with their own name.
        items.append({image.bytes, image.path, ext, image.mimeType.isEmpty() ? mimeFromExt(ext) : image.mimeType,
            image.path.isEmpty() ? image.name : QString()});
    }
    // After a video, a non-threaded room sends the images without the reply.
    const std::optional<QString> reply = sentBefore && !isThreaded ? std::nullopt : replyId;
    co_await uploadAndSend(items, result->caption, reply);
}

// ---- voice -----------------------------------------------------------------------------------

QCoro::Task<> ChatComposer::startRecording()
{
    if (recording_ || uploading_)
        co_return;
    // A missing voiceSupported check counts as supported.
    if (services_.voiceSupported && !services_.voiceSupported()) {
        if (services_.showVoiceUnsupported)
            services_.showVoiceUnsupported(this);
        co_return;
    }
    QPointer<ChatComposer> self(this);
    // The recorder is made once and kept for later clips.
    if (!recorder_ && container_)
        recorder_ = services_.makeRecorder(*container_);
    std::shared_ptr<VoiceRecorder> recorder = recorder_;
    bool started = false;
    try {
        if (recorder)
            started = co_await recorder->start();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[chat] recorder:" << e.what();
    }
    // If the composer closed while the recorder started, the started recording is discarded.
    if (!self) {
        if (started)
            discardRecording(recorder);
        co_return;
    }
    if (!started) {
        toast(QStringLiteral("Không ghi âm được — hãy cấp quyền micro cho ứng dụng"));
        co_return;
    }
    // The clock starts at 0 and the recording bar replaces the main row.
    recording_ = true;
    recordSeconds_ = 0;
    recordTimer_->start();
    refresh();
}

void ChatComposer::recordTick()
{
    if (!recording_)
        return;
    ++recordSeconds_;
    refresh();
    // At kMaxVoiceSeconds the clip stops and is sent.
    if (recordSeconds_ >= kMaxVoiceSeconds)
        stopAndSendRecording();
}

QCoro::Task<> ChatComposer::stopAndSendRecording()
{
    if (!recording_)
        co_return;
    QPointer<ChatComposer> self(this);
    recordTimer_->stop();
    // Seconds come from the timer ticks, so a clip under one second counts as 0.
    const int seconds = recordSeconds_;
    std::shared_ptr<VoiceRecorder> recorder = recorder_;
    const Flow f = flow();
    // The hold keeps the room's message state while the clip stops and uploads.
    const std::shared_ptr<void> keep = f.poster->hold();
    recording_ = false; // a second press while the recorder stops does nothing
    std::optional<QString> path;
    try {
        path = co_await recorder->stop();
    } catch (...) {
    }
    if (self) {
        self->recordSeconds_ = 0;
        self->refresh();
    }
    // A failed stop gives no path and sends nothing.
    if (!path)
        co_return;
    if (seconds > 0) {
        co_await uploadAndSendAudio(self, f, qint64(seconds) * 1000, *path);
    } else {
        if (self)
            self->toast(QStringLiteral("Ghi âm quá ngắn"));
        // A zero-second clip is deleted without sending.
        QFile::remove(*path);
    }
}

QCoro::Task<> ChatComposer::cancelRecording()
{
    QPointer<ChatComposer> self(this);
    recordTimer_->stop();
    std::shared_ptr<VoiceRecorder> recorder = recorder_;
    // The recorder is cancelled before the flags clear; with no recorder only the state resets.
    if (recorder)
        co_await discardRecording(recorder);
    if (!self)
        co_return;
    recording_ = false;
    recordSeconds_ = 0;
    refresh();
}

QCoro::Task<> ChatComposer::uploadAndSendAudio(QPointer<ChatComposer> self, Flow f, qint64 durationMs, QString path)
{
    const std::shared_ptr<void> keep = f.poster->hold();
    std::optional<QString> replyId;
    // The reply target is read when the upload begins, not when recording started.
    if (self && self->replyTo_)
        replyId = self->replyTo_->id;
    // A clip that finds an upload running waits for it instead of being dropped.
    while (self && self->uploading_)
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    if (self)
        self->beginUpload(false, 1);
    auto progress = [self](double v) {
        if (self) {
            self->uploadProgress_ = v;
            self->refresh();
        }
    };
    try {
        const QByteArray bytes = co_await readWholeFile(path);
        const qint64 stamp = f.services.nowMs ? f.services.nowMs() : QDateTime::currentMSecsSinceEpoch();
        FileMetadata meta = co_await f.poster->upload(
            bytes, QStringLiteral("voice_%1.m4a").arg(stamp), f.groupId, QStringLiteral("audio/m4a"), progress);
        // Duration in milliseconds: a 12-second clip gives 12000.
        meta.durationMs = durationMs;
        const bool ok = co_await f.poster->sendFile(QStringLiteral("audio"), meta, std::nullopt, replyId, std::nullopt);
        if (self) {
            self->endUpload(1);
            f.poster->markRead();
            if (!ok)
                self->toast(QStringLiteral("Gửi tin nhắn thoại thất bại"));
        }
    } catch (const std::exception& e) {
        if (self) {
            self->endUpload(0);
            self->toast(QStringLiteral("Gửi tin nhắn thoại thất bại: ") + QString::fromUtf8(e.what()));
        }
    }
    // The recorded file is removed after success and failure alike.
    QFile::remove(path);
}

// ---- folders ---------------------------------------------------------------------------------

QCoro::Task<> ChatComposer::pickFolder()
{
    if (uploading_ || zipping_)
        co_return;
    QPointer<ChatComposer> self(this);
    const ComposerServices services = services_;
    const std::optional<QString> folder = co_await services.pickFolder(this);
    if (!self || !folder)
        co_return;
    // The reply target is read after the folder picker closes.
    const std::optional<QString> reply = replyTo_ ? std::optional<QString>(replyTo_->id) : std::nullopt;
    co_await zipAndSendFolder(*folder, reply);
}

QCoro::Task<> ChatComposer::zipAndSendFolder(QString path, std::optional<QString> replyTo)
{
    if (uploading_ || zipping_ || !container_)
        co_return;
    QPointer<ChatComposer> self(this);
    // Trailing separators are stripped so the name is the folder's own: "a/b//" becomes "a/b"
    // named b, while "/" stays as it is.
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\')))
        path.chop(1);
    const QString name = fileNameOf(path);
    const Flow f = flow();
    const std::shared_ptr<void> keep = f.poster->hold();
    const FolderZipper zipper = f.services.zipper(*container_);
    const std::pair<qint64, qint64> scanned = co_await zipper.scan(path); // a failure ends the operation
    const qint64 count = scanned.first;
    const qint64 bytes = scanned.second;
    if (!self)
        co_return;
    // An empty folder gets an info toast and nothing is sent.
    if (count == 0) {
        toast(QStringLiteral("Thư mục \"%1\" không có tệp nào để gửi").arg(name), ToastKind::Info);
        co_return;
    }
    // The folder's total before compression is checked against kMaxFolderBytes.
    if (bytes > kMaxFolderBytes) {
        toast(QStringLiteral("Thư mục quá lớn (%1) — tối đa 2 GB trước khi nén").arg(Formatters::fileSize(bytes)));
        co_return;
    }
    FileConfirmRequest request;
    request.title = name + QStringLiteral(".zip");
    request.totalBytes = bytes;
    request.mimeType = QStringLiteral("application/zip");
    request.subtitle
        = QStringLiteral("%1 tệp · %2 — nén thành .zip rồi gửi").arg(count).arg(Formatters::fileSize(bytes));
    const bool confirmed = co_await f.services.confirmFile(this, request);
    if (!self || !confirmed)
        co_return;
    // The banner switches to zipping with its own progress.
    zipping_ = true;
    zipProgress_ = 0;
    zippingName_ = name;
    refresh();
    QString zip;
    try {
        std::function<void(double)> progress = [self](double v) {
            if (self) {
                self->zipProgress_ = v;
                self->refresh();
            }
        };
        zip = co_await zipper.zip(path, progress);
    } catch (const std::exception& e) {
        if (self) {
            zipping_ = false;
            refresh();
            toast(QStringLiteral("Nén thư mục thất bại: ") + QString::fromUtf8(e.what()));
        }
        co_return;
    }
    if (!self) { // closed while zipping: abandoned
        co_await zipper.deleteTemp(zip);
        co_return;
    }
    zipping_ = false;
    refresh();
    const qint64 zipSize = QFileInfo(zip).size();
    // A zip still over kMaxFileBytes is deleted with a toast naming its size.
    if (zipSize > kMaxFileBytes) {
        co_await zipper.deleteTemp(zip);
        if (self)
            self->toast(QStringLiteral("Nén xong vẫn %1 — vượt giới hạn 100 MB").arg(Formatters::fileSize(zipSize)));
        co_return;
    }
    // co_await is not allowed inside a catch block, so the exception is stored, the temporary zip
    // is deleted, and the exception is thrown again.
    std::exception_ptr failure;
    try {
        co_await uploadAndSendFile(
            self, f, name + QStringLiteral(".zip"), QStringLiteral("application/zip"), zip, replyTo, true, count);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await zipper.deleteTemp(zip); // the temporary zip goes in every case
    if (failure)
        std::rethrow_exception(failure);
}

// ---- buzz, poll, more actions ----------------------------------------------------------------

QCoro::Task<> ChatComposer::sendBuzz()
{
    if (sending_)
        co_return;
    QPointer<ChatComposer> self(this);
    const Flow f = flow();
    const qint64 now = f.services.nowMs();
    // A second buzz within kBuzzCooldownSeconds gets a toast with the elapsed time.
    if (lastBuzzAt_ && now - *lastBuzzAt_ < qint64(kBuzzCooldownSeconds) * 1000) {
        toast(buzzCooldownToast(now - *lastBuzzAt_), ToastKind::Error);
        co_return;
    }
    // Without a DM peer name a generic wording is used.
    const QString peer = dmPeerName_.isEmpty() ? QStringLiteral("người này") : dmPeerName_;
    const QString buzzMessage = QStringLiteral("Sẽ rung chuông báo động cho ") + peer
        + QStringLiteral(", kể cả khi họ đang tắt thông báo. Chỉ dùng khi thực sự cần trả lời gấp.");
    const bool confirmed = co_await f.services.confirmBuzz(this, QStringLiteral("Gửi báo khẩn cấp?"), buzzMessage);
    if (!self || !confirmed)
        co_return;
    // The cooldown starts before the send, so a second press during it is refused; a failed send
    // clears it for a retry.
    lastBuzzAt_ = f.services.nowMs();
    QJsonObject metadata;
    // The buzz is marked in metadata with kind "buzz".
    metadata.insert(QStringLiteral("kind"), QStringLiteral("buzz"));
    bool ok = false;
    try {
        ok = co_await f.poster->sendText(
            QStringLiteral("🔔 Thông báo khẩn cấp"), QStringLiteral("text"), metadata, std::nullopt);
    } catch (...) {
    }
    if (!self)
        co_return;
    if (ok) {
        f.poster->markRead();
    } else {
        lastBuzzAt_.reset();
        toast(QStringLiteral("Gửi báo khẩn cấp thất bại"), ToastKind::Error);
    }
}

QCoro::Task<> ChatComposer::showCreatePollDialog()
{
    QPointer<ChatComposer> self(this);
    const Flow f = flow();
    // No poll is sent when the dialog returns none or the composer closed.
    const std::optional<PollDraft> poll = co_await f.services.createPoll(this);
    if (!self || !poll)
        co_return;
    bool ok = false;
    try {
        ok = co_await f.poster->sendPoll(*poll);
    } catch (...) {
    }
    if (self && !ok)
        toast(QStringLiteral("Tạo bình chọn thất bại"), ToastKind::Error);
}

QCoro::Task<> ChatComposer::showMoreActionsSheet()
{
    QPointer<ChatComposer> self(this);
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    const ComposerServices services = services_;
    // Polls are offered outside bot rooms; the DM flag lets the sheet offer DM-only choices.
    const std::optional<QString> choice
        = co_await services.moreActions(this, roomType_ != GroupType::Bot, roomType_ == GroupType::Dm);
    if (!self || !choice)
        co_return;
    // The chosen key runs the same action as its toolbar button; an unknown key does nothing.
    if (*choice == u"poll")
        co_await showCreatePollDialog();
    else if (*choice == u"file")
        co_await pickFile();
    else if (*choice == u"folder")
        co_await pickFolder();
    else if (*choice == u"voice")
        co_await startRecording();
    else if (*choice == u"buzz")
        co_await sendBuzz();
}

} // namespace tl
