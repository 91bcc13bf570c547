/*
 * Shows a task's comments as a painted list and routes taps on them. TaskCommentList watches the
 * comments provider, keeps every comment in all_, and rebuildRows turns the newest visible_ of
 * them into CommentRow objects held by its Source, which the ListView paints and hit-tests. Each
 * row computes a Geometry once per width, and painting and every hit test read it; actionAt packs
 * a hit into an int that the view hands back to activate. TaskCommentTargets holds a reply target
 * or an edit target, never both. Likes and deletes go through TaskCommentsNotifier, and file cards
 * through a shared FileDownloadStates.
 */
#include "src/features/tasks/task_detail_comments.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/list/list_row.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/list/text_block.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/tasks/providers/task_comments_notifier.h"
#include "src/features/tasks/task_comment_dialogs.h"
#include "src/features/tasks/task_detail_comment_files.h"
#include "src/features/tasks/task_detail_pills.h"
#include "src/features/tasks/task_detail_rules.h"
#include "src/features/tasks/task_media_viewer.h"

namespace tl {

void TaskCommentTargets::setReplyingTo(std::optional<TaskComment> comment)
{
    // Setting a reply target clears any edit target first, and setEditing does the reverse. The
    // nested call passes nullopt, which skips this branch, so the two setters cannot recurse
    // forever; switching from edit to reply emits editingChanged and then replyingChanged.
    if (comment && editing_)
        setEditing(std::nullopt);
    replyingTo_ = std::move(comment);
    emit replyingChanged();
}

void TaskCommentTargets::setEditing(std::optional<TaskComment> comment)
{
    if (comment && replyingTo_)
        setReplyingTo(std::nullopt);
    editing_ = std::move(comment);
    emit editingChanged();
}

namespace {

constexpr int kBubblePad = 10;
constexpr int kQuoteHeight = 38;
constexpr int kActionLine = 22;

// Each mention span becomes a link over the same characters, whose target is "mention:" plus the
// span without its first character. A span from 5 to 8 gives start 5, length 3, and the text of
// positions 6 and 7 after the prefix.
QList<list::TextBlock::Link> mentionLinks(const QString& text)
{
    QList<list::TextBlock::Link> links;
    for (const TextSpan& s : taskMentionSpans(text))
        links.append(
            {s.start, s.end - s.start, QStringLiteral("mention:") + text.mid(s.start + 1, s.end - s.start - 1)});
    return links;
}

QString quoteText(const std::optional<TaskComment>& parent)
{
    // A parent that is absent from the list gets the fixed deleted-comment text; a system parent
    // is credited to the system label, and empty content gets the photo marker.
    if (!parent)
        return QStringLiteral("Bình luận gốc đã bị xoá");
    const QString who = isSystemComment(parent->content) ? QStringLiteral("Hệ thống") : parent->author.displayName;
    const QString text = parent->content.isEmpty() ? QStringLiteral("📷 Ảnh") : parent->content;
    // Newlines become spaces so the quote stays on one elided line.
    return who + QStringLiteral(": ") + QString(text).replace(u'\n', u' ');
}

// One comment: avatar, bubble (quote, author and time, text with mentions, files), then the
// like count and the actions under the bubble. Laid out once per width.
class CommentRow : public list::ListRow {
public:
    CommentRow(const TaskComment& c, std::optional<TaskComment> parent, const std::optional<QString>& me,
        const CommentRowStyle& s, ImageLoader* images, const CommentTilePaint* tiles)
        : c_(c)
        , parent_(std::move(parent))
        , s_(s)
        , images_(images)
        , tiles_(tiles)
        , system_(isSystemComment(c.content))
        , mine_(me && *me == c.userId && !system_)
        , liked_(me && c.likes.contains(*me))
        , files_(parseAttachments(c.imageUrl))
        , text_(c.content, s.text.font(), s.text.lineHeight(), mentionLinks(c.content))
    {
    }

    const TaskComment& comment() const { return c_; }
    const QList<CommentAttachment>& files() const { return files_; }
    // Decides whether rebuildRows may keep this row and its cached layout. The content, likes,
    // edited flag, attachments, parent id, author name and avatar must all match, and so must the
    // quote built from the parent's author and content; a missing parent matches only a missing
    // parent.
    bool sameAs(const TaskComment& c, const std::optional<TaskComment>& parent) const
    {
        const auto quoteOf = [](const std::optional<TaskComment>& p) {
            return p ? std::optional<QString>(p->author.displayName + u'\n' + p->content) : std::nullopt;
        };
        return c.content == c_.content && c.likes == c_.likes && c.edited == c_.edited && c.imageUrl == c_.imageUrl
            && c.parentId == c_.parentId && c.author.displayName == c_.author.displayName
            && c.author.avatarUrl == c_.author.avatarUrl && quoteOf(parent) == quoteOf(parent_);
    }

    void paint(QPainter& p, const list::RowPaintContext& ctx) const override
    {
        // Drawing follows the order Geometry used: quote, author line, text, tiles, actions. The y
        // here has to move in the same steps as h in geometry, or the drawing drifts away from the
        // hit rectangles.
        const Geometry& g = geometry(ctx.width);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF avatar(s_.padding.left(), s_.padding.top(), s_.avatarSize, s_.avatarSize);
        if (system_) {
            p.setPen(Qt::NoPen);
            p.setBrush(s_.boxBackground.darker(110));
            p.drawEllipse(avatar);
            p.setPen(s_.meta.color);
            p.drawText(avatar, Qt::AlignCenter, QStringLiteral("⚙"));
        } else {
            avatar::paintFromLoader(&p, avatar, images_, ctx.devicePixelRatio, c_.author.avatarUrl.value_or(QString()),
                c_.author.displayName);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(ctx.highlighted ? s_.highlight : s_.boxBackground);
        p.drawRoundedRect(g.bubble, s_.boxRadius, s_.boxRadius);
        int y = int(g.bubble.top()) + kBubblePad;
        const int x = int(g.bubble.left()) + kBubblePad;
        const int w = int(g.bubble.width()) - 2 * kBubblePad;
        if (c_.parentId) {
            // The quote box is 6 px shorter than the band kept for it, leaving a gap below, and
            // has a 3 px strip in the link colour on its left.
            const QRect q(x, y, w, kQuoteHeight - 6);
            p.setBrush(s_.boxBackground.darker(106));
            p.drawRoundedRect(q, 6, 6);
            p.fillRect(QRect(q.left(), q.top(), 3, q.height()), s_.link);
            p.setFont(s_.meta.font());
            p.setPen(s_.meta.color);
            const QFontMetrics fm(s_.meta.font());
            p.drawText(q.adjusted(10, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                fm.elidedText(quoteText(parent_), Qt::ElideRight, q.width() - 16));
            y += kQuoteHeight;
        }
        p.setFont(s_.author.font());
        p.setPen(s_.author.color);
        const QString author = system_ ? QStringLiteral("Hệ thống") : c_.author.displayName;
        const QFontMetrics am(s_.author.font());
        p.drawText(QPoint(x, y + am.ascent()), author);
        p.setFont(s_.meta.font());
        p.setPen(s_.meta.color);
        const QString meta = QStringLiteral(" · ") + Formatters::messageTimestamp(c_.createdAt);
        // The separator and timestamp are drawn on the author's baseline, right after the name.
        p.drawText(QPoint(x + am.horizontalAdvance(author), y + am.ascent()), meta);
        if (c_.edited) {
            QFont f = s_.meta.font();
            f.setItalic(true);
            f.setUnderline(true);
            p.setFont(f);
            p.setPen(s_.link);
            // The pencil sits at the start of g.edited and the label 13 px in, matching the 13 px
            // that geometry adds to the mark's width.
            AppIcons::paint(&p, QRectF(g.edited.left(), g.edited.center().y() - 5, 10, 10),
                QStringLiteral("pencil-simple"), s_.link);
            p.drawText(g.edited.adjusted(13, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, editedLabel());
        }
        y += am.height() + 4;
        if (!text_.isEmpty()) {
            text_.draw(p, QPointF(x, y), w, s_.text.color, QColor::fromRgb(0x0E9F5D));
            y += text_.heightForWidth(w);
        }
        if (tiles_ && !files_.isEmpty()) {
            // A copy of the shared settings takes this paint's pixel ratio, so image tiles request
            // the right resolution.
            CommentTilePaint env = *tiles_;
            env.devicePixelRatio = ctx.devicePixelRatio;
            p.setFont(s_.meta.font());
            for (int i = 0; i < files_.size(); ++i)
                paintCommentTile(p, g.tiles.at(i), files_.at(i), env);
        }
        p.setFont(s_.action.font());
        for (const auto& [action, rect] : g.actions) {
            // Delete uses the danger colour and Like turns red once the current user has liked the
            // comment; every other action uses the action colour.
            p.setPen(action == CommentAction::Delete          ? s_.danger
                    : action == CommentAction::Like && liked_ ? QColor::fromRgb(0xDC2626)
                                                              : s_.actionColor);
            p.drawText(rect, Qt::AlignVCenter | Qt::AlignLeft, actionLabel(action));
        }
    }

    // The order of the checks sets priority: avatar (only for a non-system comment with an author
    // id), quote band, tiles, edited mark, then actions; 0 means nothing. A tile hit carries its
    // index from bit 8 up, so tile 2 gives File | 512, which the list splits with & 0xff and >> 8.
    int actionAt(QPoint at, int width) const override
    {
        const Geometry& g = geometry(width);
        if (QRectF(s_.padding.left(), s_.padding.top(), s_.avatarSize, s_.avatarSize).contains(at) && !system_
            && c_.author.id)
            return int(CommentAction::Author);
        if (c_.parentId
            && QRect(int(g.bubble.left()), int(g.bubble.top()), int(g.bubble.width()), kQuoteHeight).contains(at))
            return int(CommentAction::Quote);
        for (int i = 0; i < g.tiles.size(); ++i)
            if (g.tiles.at(i).contains(at))
                return int(CommentAction::File) | (i << 8);
        if (c_.edited && g.edited.contains(at))
            return int(CommentAction::History);
        for (const auto& [action, rect] : g.actions)
            if (rect.contains(at))
                return int(action);
        return 0;
    }

    QString linkAt(QPoint at, int width) const override
    {
        const Geometry& g = geometry(width);
        // The point is made relative to the text's top-left and tested at the inner width the text
        // was laid out at.
        return text_.linkAt(QPointF(at) - QPointF(g.textTop), int(g.bubble.width()) - 2 * kBubblePad);
    }

protected:
    QSize computeNaturalSize() const override { return {int(s_.padding.left() + s_.avatarSize) + 200, 80}; }

    int computeHeight(int width) const override
    {
        const Geometry& g = geometry(width);
        // The actions sit 4 px below the bubble, so the row ends after that gap, the action line
        // and the bottom padding.
        return int(g.bubble.bottom()) + 4 + kActionLine + int(s_.padding.bottom());
    }

private:
    struct Geometry {
        QRectF bubble;
        QPointF textTop;
        QRect edited;
        QList<QRect> tiles;
        QList<std::pair<CommentAction, QRect>> actions;
    };

    static QString editedLabel() { return QStringLiteral("đã chỉnh sửa"); }

    QString actionLabel(CommentAction a) const
    {
        switch (a) {
        case CommentAction::Like:
            // A filled or empty heart, then the count when there are likes: three likes give the
            // heart followed by " 3".
            return (liked_ ? QStringLiteral("\u2764\uFE0F") : QStringLiteral("🤍"))
                + (c_.likes.isEmpty() ? QString() : u' ' + QString::number(c_.likes.size()));
        case CommentAction::Reply:
            return QStringLiteral("Trả lời");
        case CommentAction::Edit:
            return QStringLiteral("Sửa");
        case CommentAction::Delete:
            return QStringLiteral("Xoá");
        default:
            return {};
        }
    }

public:
    // Geometry in row coordinates; TaskCommentList shifts the results to the row's position in the
    // view.
    QRect tileAt(int width, int i) const
    {
        const Geometry& g = geometry(width);
        return i >= 0 && i < g.tiles.size() ? g.tiles.at(i) : QRect();
    }
    QRect editedAt(int width) const { return geometry(width).edited; }
    QRect actionRectAt(int width, CommentAction action) const
    {
        for (const auto& [a, rect] : geometry(width).actions)
            if (a == action)
                return rect;
        return {};
    }
    QList<CommentAction> actions(int width) const
    {
        QList<CommentAction> out;
        for (const auto& [action, rect] : geometry(width).actions)
            out.append(action);
        return out;
    }

private:
    // Painting and every hit test need it; it is computed once per width.
    const Geometry& geometry(int width) const
    {
        // The cache is keyed by width alone. A changed comment gets a new row from rebuildRows
        // instead of an update, so nothing else has to clear it.
        if (geometryWidth_ == width)
            return geometry_;
        geometryWidth_ = width;
        Geometry& g = geometry_;
        g = Geometry {};
        const qreal left = s_.padding.left() + s_.avatarSize + s_.avatarGap;
        // The bubble is never narrower than 120 px, even when that pushes it past the row's right
        // edge. With 56 px to its left and 12 px padding on the right in a 400 px row, it is 332
        // wide with 312 inside.
        const qreal bubbleW = std::max<qreal>(120, width - left - s_.padding.right());
        const int inner = int(bubbleW) - 2 * kBubblePad;
        int h = kBubblePad;
        if (c_.parentId)
            h += kQuoteHeight;
        const QFontMetrics am(s_.author.font());
        // The edited mark goes 8 px after the author name and timestamp, measured with the fonts
        // that paint uses; it is 13 px of icon, the italic label's width and 2 px wide. A comment
        // that was never edited keeps a null rectangle.
        if (c_.edited) {
            const QString author = system_ ? QStringLiteral("Hệ thống") : c_.author.displayName;
            const QString meta = QStringLiteral(" · ") + Formatters::messageTimestamp(c_.createdAt);
            QFont f = s_.meta.font();
            f.setItalic(true);
            const int x = int(left) + kBubblePad + am.horizontalAdvance(author)
                + QFontMetrics(s_.meta.font()).horizontalAdvance(meta) + 8;
            g.edited = QRect(
                x, int(s_.padding.top()) + h, 13 + QFontMetrics(f).horizontalAdvance(editedLabel()) + 2, am.height());
        }
        h += am.height() + 4;
        // Saved so linkAt can make a point relative to the text.
        g.textTop = QPointF(left + kBubblePad, s_.padding.top() + h);
        if (!text_.isEmpty())
            h += text_.heightForWidth(inner);
        if (!files_.isEmpty()) {
            // The 6 px gap between text and tiles is added only when there is text.
            const int top = int(s_.padding.top()) + h + (text_.isEmpty() ? 0 : 6);
            g.tiles = layoutCommentTiles(files_, int(left) + kBubblePad, top, inner);
            int bottom = top;
            for (const QRect& r : g.tiles)
                bottom = std::max(bottom, r.bottom() + 1);
            // The lowest tile bottom becomes the content height, measured from the top padding.
            h = bottom - int(s_.padding.top());
        }
        h += kBubblePad;
        g.bubble = QRectF(left, s_.padding.top(), bubbleW, h);
        const QFontMetrics fm(s_.action.font());
        int x = int(left) + 4;
        const int y = int(g.bubble.bottom()) + 4;
        // Like and Reply always appear, Edit and Delete only on the current user's own non-system
        // comments; each label is 4 px wider than its text, with actionGap between labels.
        QList<CommentAction> shown {CommentAction::Like, CommentAction::Reply};
        if (mine_)
            shown << CommentAction::Edit << CommentAction::Delete;
        for (CommentAction a : shown) {
            const int aw = fm.horizontalAdvance(actionLabel(a)) + 4;
            g.actions.append({a, QRect(x, y, aw, kActionLine)});
            x += aw + int(s_.actionGap);
        }
        return g;
    }

    mutable int geometryWidth_ = -1;
    mutable Geometry geometry_;

    TaskComment c_;
    std::optional<TaskComment> parent_;
    CommentRowStyle s_;
    ImageLoader* images_ = nullptr;
    const CommentTilePaint* tiles_ = nullptr;
    bool system_ = false;
    bool mine_ = false;
    bool liked_ = false;
    QList<CommentAttachment> files_;
    list::TextBlock text_;
};

// Deletes only after a destructive confirmation, and stops if the user declines or the widget was
// destroyed while the dialog was open; runReported reports a failure under the given prefix.
QCoro::Task<> deleteCommentFlow(QPointer<QWidget> self, state::ProviderContainer* c, QString taskId, QString commentId)
{
    ConfirmOptions options;
    options.destructive = true;
    const bool ok = co_await showAppConfirm(self, QStringLiteral("Xoá bình luận"),
        QStringLiteral("Bạn có chắc muốn xoá bình luận này không?"), QStringLiteral("Xoá"), options);
    if (!ok || !self)
        co_return;
    TaskCommentsNotifier* notifier = c->notifier(taskCommentsProvider(taskId));
    co_await runReported(self, notifier->deleteComment(commentId), QStringLiteral("Không xoá được bình luận: "));
}

} // namespace

// Owns the row objects the view paints. The highlighted id marks the row whose comment has that
// id, which paints with the highlight background.
class TaskCommentList::Source : public list::ListSource {
public:
    std::vector<std::unique_ptr<CommentRow>> rows;
    std::optional<QString> highlighted;
    int rowCount() const override { return int(rows.size()); }
    const list::ListRow& rowAt(int index) const override { return *rows.at(size_t(index)); }
    list::RowFlags rowFlags(int index) const override
    {
        list::RowFlags f;
        f.highlighted = highlighted && rows.at(size_t(index))->comment().id == *highlighted;
        return f;
    }
};

TaskCommentList::TaskCommentList(state::ProviderContainer& container, const QString& taskId, bool withHeader,
    TaskCommentTargets* targets, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , taskId_(taskId)
    , withHeader_(withHeader)
    , targets_(targets)
    , source_(std::make_unique<Source>())
    , tilePaint_(std::make_unique<CommentTilePaint>())
{
    setObjectName(QStringLiteral("taskComments"));
    fileStates_ = new FileDownloadStates(this);
    const AppTheme& t = AppTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (withHeader_) {
        header_ = new QLabel(QStringLiteral("Bình luận"), this);
        header_->setObjectName(QStringLiteral("commentsHeader"));
        QFont f = t.text.titleSmall.font();
        f.setBold(true);
        header_->setFont(f);
        column->addWidget(header_);
    }
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("commentsStatus"));
    status_->setStyleSheet(QStringLiteral("color: %1;").arg(t.mutedText.name()));
    column->addWidget(status_);
    more_ = textButton(QString(), this);
    more_->setObjectName(QStringLiteral("commentsMore"));
    more_->setIcon(AppIcons::icon(QStringLiteral("caret-up"), t.scheme.primary));
    more_->hide();
    connect(more_, &QPushButton::clicked, this, &TaskCommentList::showMore);
    column->addWidget(more_, 0, Qt::AlignLeft);
    view_ = new list::ListView(this);
    view_->setObjectName(QStringLiteral("commentsView"));
    view_->setStickyEdge(list::Edge::Top);
    // No own scroll bar: fitHeight makes the view tall enough for every row, so the surrounding
    // scroll area does the scrolling.
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setSource(source_.get());
    column->addWidget(view_);
    connect(view_, &list::ListView::actionActivated, this,
        [this](int row, int action) { activate(row, CommentAction(action & 0xff), action >> 8); });
    // Tiles read the download states and the loaded images while painting, so a change in either
    // only needs a repaint.
    connect(fileStates_, &FileDownloadStates::changed, view_->viewport(), qOverload<>(&QWidget::update));
    connect(ImageLoader::of(this), &ImageLoader::finished, view_->viewport(), qOverload<>(&QWidget::update));
    connect(view_, &list::ListView::linkActivated, this, [](int, const QString&) {
        // Mentions are marks, not links: a tap does nothing.
    });
    state::watch(
        this, container_, taskCommentsProvider(taskId_), [this](const state::AsyncValue<QList<TaskComment>>& v) {
            // A value shows the comments. An error clears everything and reports an unknown count.
            // While loading, the loading text appears only when nothing is shown yet, so a refresh
            // keeps the old comments on screen.
            if (v.hasValue()) {
                show(v.value());
                return;
            }
            if (v.hasError()) {
                all_.clear();
                rebuildRows();
                status_->setText(QStringLiteral("Không tải được bình luận"));
                status_->show();
                if (header_)
                    header_->setText(QStringLiteral("Bình luận"));
                loaded_.reset();
                emit countChanged(std::nullopt);
            } else if (all_.isEmpty()) {
                status_->setText(QStringLiteral("Đang tải…"));
                status_->show();
            }
        });
    // A new user makes rowsUser_ differ in rebuildRows, so every row is rebuilt with fresh mine_
    // and liked_.
    state::listen(this, container_, currentUserIdProvider, [this](const auto&, const auto&) { rebuildRows(); });
}

TaskCommentList::~TaskCommentList()
{
    // source_ is destroyed before the QWidget base deletes its child view, so the view is detached
    // first and never reads a freed source.
    view_->setSource(nullptr);
}

void TaskCommentList::setScrollArea(QScrollArea* area)
{
    scrollArea_ = area;
}

int TaskCommentList::shownCount() const
{
    return source_->rowCount();
}

int TaskCommentList::rowOf(const QString& commentId) const
{
    for (int i = 0; i < source_->rowCount(); ++i)
        if (source_->rows.at(size_t(i))->comment().id == commentId)
            return i;
    return -1;
}

void TaskCommentList::show(const QList<TaskComment>& comments)
{
    // Comments are shown with the newest last; the status label appears only for an empty list,
    // with the no-comments text.
    all_ = comments;
    const int n = int(all_.size());
    if (header_)
        header_->setText(n > 0 ? QStringLiteral("Bình luận (%1)").arg(n) : QStringLiteral("Bình luận"));
    loaded_ = n;
    emit countChanged(n);
    status_->setVisible(n == 0);
    status_->setText(QStringLiteral("Chưa có bình luận"));
    rebuildRows();
}

void TaskCommentList::rebuildRows()
{
    const int n = int(all_.size());
    // The first `hidden` comments, the oldest ones, are left out, and the more button offers them.
    const int hidden = hiddenCommentCount(n, visible_);
    more_->setVisible(hidden > 0);
    more_->setText(QStringLiteral("Xem thêm (%1 bình luận cũ hơn)").arg(hidden));
    QHash<QString, const TaskComment*> byId;
    // byId points into all_, which stays unchanged for the rest of this call.
    for (const TaskComment& c : all_)
        byId.insert(c.id, &c);
    const std::optional<QString> me = container_.read(currentUserIdProvider);
    const AppTheme& theme = AppTheme::of(this);
    const CommentRowStyle& style = theme.lists.comment;
    ImageLoader* images = ImageLoader::of(this);
    *tilePaint_ = CommentTilePaint {images, fileStates_, 1, theme.scheme.surfaceContainerHighest,
        theme.scheme.outlineVariant, theme.strongText, theme.mutedText};
    // Rows whose comment and parent are unchanged keep their layout.
    std::vector<std::unique_ptr<CommentRow>> old = std::move(source_->rows);
    QHash<QString, size_t> reusable;
    for (size_t i = 0; i < old.size(); ++i)
        reusable.insert(old[i]->comment().id, i);
    std::vector<std::unique_ptr<CommentRow>> rows;
    // A different user changes mine_ and liked_, so no old row may be reused.
    const bool sameUser = me == rowsUser_;
    for (int i = hidden; i < n; ++i) {
        const TaskComment& c = all_.at(i);
        std::optional<TaskComment> parent;
        if (c.parentId)
            if (const TaskComment* p = byId.value(*c.parentId))
                parent = *p;
        // A row whose comment and quote did not change keeps its layout; a like or an edit
        // lays out that row alone.
        const auto at = reusable.find(c.id);
        // reusable keeps the last index for an id and the moved slot becomes null, so a second
        // comment with the same id gets a new row instead of a moved-from one.
        if (sameUser && at != reusable.end() && old[*at] && old[*at]->sameAs(c, parent)) {
            rows.push_back(std::move(old[*at]));
            continue;
        }
        rows.push_back(std::make_unique<CommentRow>(c, parent, me, style, images, tilePaint_.get()));
        // Only new rows trigger the earlier-copy check, and check runs at most once per address
        // anyway.
        for (const CommentAttachment& f : rows.back()->files())
            if (commentTileKind(f) == CommentTileKind::File)
                fileStates_->check(container_, f.url, commentFileName(f)); // an earlier copy: "open folder"
    }
    rowsUser_ = me;
    source_->rows = std::move(rows);
    source_->highlighted = highlighted_;
    // The view is reset onto the new rows before the old ones are freed.
    view_->reset();
    old.clear();
    fitHeight();
}

void TaskCommentList::fitHeight()
{
    // Uses the viewport width, or the widget's own width before the viewport has one, and never
    // less than 200.
    const int w = std::max(200, view_->viewport()->width() > 0 ? view_->viewport()->width() : width());
    int h = 0;
    for (const auto& r : source_->rows)
        h += r->heightForWidth(w);
    // The view is as tall as all its rows plus 2 px: rows of 90, 120 and 80 px give 292. With no
    // rows the view is hidden.
    view_->setFixedHeight(std::max(0, h) + 2);
    view_->setVisible(!source_->rows.empty());
    lastWidth_ = w;
}

void TaskCommentList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A refit is needed only when the viewport width, and with it every row height, has changed
    // since the last fit.
    if (view_->viewport()->width() != lastWidth_)
        fitHeight();
}

void TaskCommentList::showMore()
{
    visible_ += kCommentPage;
    rebuildRows();
}

void TaskCommentList::jumpTo(const QString& commentId)
{
    qsizetype at = -1;
    for (qsizetype i = 0; i < all_.size(); ++i)
        if (all_.at(i).id == commentId)
            at = i;
    if (at < 0)
        return;
    // The last comment with the id wins. Index 7 in a list of 10 is 3 from the newest, so at least
    // 3 comments must be shown.
    const int fromNewest = int(all_.size() - at);
    if (visible_ < fromNewest) {
        visible_ = fromNewest;
        rebuildRows();
        QPointer<TaskCommentList> self(this);
        // Scrolling waits one turn of the event loop so the rebuilt, taller view is laid out
        // before rowRect is read.
        QTimer::singleShot(0, this, [self, commentId] {
            if (self)
                self->scrollAndHighlight(commentId);
        });
        return;
    }
    scrollAndHighlight(commentId);
}

void TaskCommentList::scrollAndHighlight(const QString& commentId)
{
    const int row = rowOf(commentId);
    if (row >= 0 && scrollArea_) {
        const QRect r = view_->rowRect(row);
        const QPoint top = view_->viewport()->mapTo(scrollArea_->widget(), r.topLeft());
        QScrollBar* bar = scrollArea_->verticalScrollBar();
        // Puts the row's top a quarter of the way down the visible area, clamped to the scroll
        // range.
        bar->setValue(std::clamp(top.y() - scrollArea_->viewport()->height() / 4, bar->minimum(), bar->maximum()));
    }
    highlighted_ = commentId;
    source_->highlighted = highlighted_;
    view_->viewport()->update();
    QPointer<TaskCommentList> self(this);
    // Clears the highlight after 1.6 s, but only if the same comment is still highlighted, so a
    // later jump keeps its own full highlight.
    QTimer::singleShot(1600, this, [self, commentId] {
        if (!self || self->highlighted_ != commentId)
            return;
        self->highlighted_.reset();
        self->source_->highlighted.reset();
        self->view_->viewport()->update();
    });
}

QRect TaskCommentList::tileRect(int row, int fileIndex) const
{
    if (row < 0 || row >= source_->rowCount())
        return {};
    // Row geometry is taken at the row's current width and moved into view coordinates.
    const QRect r = view_->rowRect(row);
    return source_->rows.at(size_t(row))->tileAt(r.width(), fileIndex).translated(r.topLeft());
}

QList<CommentAction> TaskCommentList::rowActions(int row) const
{
    if (row < 0 || row >= source_->rowCount())
        return {};
    return source_->rows.at(size_t(row))->actions(view_->rowRect(row).width());
}

QRect TaskCommentList::editedMarkRect(int row) const
{
    if (row < 0 || row >= source_->rowCount())
        return {};
    const QRect r = view_->rowRect(row);
    return source_->rows.at(size_t(row))->editedAt(r.width()).translated(r.topLeft());
}

QRect TaskCommentList::actionRect(int row, CommentAction action) const
{
    if (row < 0 || row >= source_->rowCount())
        return {};
    const QRect r = view_->rowRect(row);
    const QRect a = source_->rows.at(size_t(row))->actionRectAt(r.width(), action);
    return a.isNull() ? QRect() : a.translated(r.topLeft());
}

std::optional<TaskComment> TaskCommentList::commentAt(int row) const
{
    if (row < 0 || row >= source_->rowCount())
        return std::nullopt;
    return source_->rows.at(size_t(row))->comment();
}

void TaskCommentList::activate(int row, CommentAction action, int fileIndex)
{
    if (row < 0 || row >= source_->rowCount())
        return;
    const CommentRow& r = *source_->rows.at(size_t(row));
    const TaskComment c = r.comment();
    switch (action) {
    case CommentAction::Quote:
        if (c.parentId)
            jumpTo(*c.parentId);
        break;
    case CommentAction::Reply:
        // Clears the other target explicitly, so the composer ends up with only the reply or only
        // the edit.
        if (targets_) {
            targets_->setEditing(std::nullopt);
            targets_->setReplyingTo(c);
        }
        break;
    case CommentAction::Edit:
        if (targets_) {
            targets_->setReplyingTo(std::nullopt);
            targets_->setEditing(c);
        }
        break;
    case CommentAction::Like: {
        const std::optional<QString> me = container_.read(currentUserIdProvider);
        if (!me)
            break;
        TaskCommentsNotifier* notifier = container_.notifier(taskCommentsProvider(taskId_));
        // The toggle is started and not awaited; runReported handles a failure.
        runReported(this, notifier->toggleLike(c.id, *me), QStringLiteral("Không cập nhật được lượt thích: "));
        break;
    }
    case CommentAction::Delete:
        deleteCommentFlow(this, &container_, taskId_, c.id);
        break;
    case CommentAction::File: {
        if (fileIndex < 0 || fileIndex >= r.files().size())
            break;
        const CommentAttachment& f = r.files().at(fileIndex);
        if (commentTileKind(f) == CommentTileKind::File) {
            fileStates_->tap(this, container_, f.url, commentFileName(f));
            break;
        }
        // Pictures and videos that are not web addresses do nothing when tapped.
        if (!isWebAddress(f.url))
            break;
        QList<TaskMediaItem> items;
        int index = 0;
        // The viewer gets only the picture and video tiles, and index is the tapped one among
        // them: for [image, card, video], tapping the video (file 2) gives two items and index 1.
        // A missing or non-numeric size becomes 0.
        for (int i = 0; i < r.files().size(); ++i) {
            const CommentAttachment& o = r.files().at(i);
            if (commentTileKind(o) == CommentTileKind::File)
                continue;
            if (i == fileIndex)
                index = int(items.size());
            items.append(TaskMediaItem {c.createdAt, commentTileKind(o) == CommentTileKind::Video, o.mime, o.name,
                c.author.avatarUrl.value_or(QString()), c.author.displayName, o.size.value_or(QString()).toLongLong(),
                o.url});
        }
        openTaskMedia(this, index, items, taskId_);
        break;
    }
    case CommentAction::History:
        // History opens only for an edited comment, the same condition that gives it a mark to
        // tap.
        if (c.edited)
            CommentEditHistoryDialog::open(this, container_, c.id);
        break;
    case CommentAction::Author:
        // System comments and authors with no id open no profile.
        if (!isSystemComment(c.content) && c.author.id)
            CommentUserDialog::open(this, container_, {*c.author.id, c.author.displayName, c.author.avatarUrl});
        break;
    case CommentAction::None:
        break;
    }
}

} // namespace tl
