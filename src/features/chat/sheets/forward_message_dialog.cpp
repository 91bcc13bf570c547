/*
 * Builds the dialog that forwards one message to several chats. ForwardTargetModel turns the group
 * list, the disabled user ids and the source group id into candidates. It keeps one painted row
 * per candidate and filters them by the search text into a list of candidate indices. It also
 * records chosen group ids in the order they were tapped. ForwardPreviewBox paints a card for the
 * message being forwarded. The dialog watches the profile and group providers, rebuilds the model
 * when they change, and switches its body between list, spinner and message. forward() sends the
 * copies, closes the route and shows a summary toast. openForwardDialog and showForwardDialog open
 * the dialog as a modal route.
 */
#include "src/features/chat/sheets/forward_message_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/emoji_text.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/list/list_row.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/small_inputs.h"
#include "src/core/widgets/state_views.h"
#include "src/core/widgets/themed_label.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/sheets/forward_sender.h"
#include "src/features/chat/views/member_tile.h"

using namespace Qt::StringLiterals;

namespace tl {

namespace {
// Used both as each row's fixed height and as the list's estimate, so the estimates are exact.
constexpr int kRowHeight = 60;
constexpr qreal kAvatar = 40;
} // namespace

// ---- target rows ----

// A target: avatar, name, raw preview, and the check mark of a chosen chat (the list's selected
// state, tinted by the list).
class ForwardTargetModel::Row : public list::ListRow {
public:
    Row(const sheets::ForwardTarget& target, ImageLoader* images)
        : name_(target.name)
        , avatarUrl_(target.group.displayAvatar().value_or(QString()))
        , type_(target.group.group.type.value())
        , images_(images)
    {
        // Newlines become spaces so the preview stays one elided line.
        QString preview = target.group.previewSource().content.value_or(QString());
        preview.replace(u'\n', u' ');
        preview_ = std::move(preview);
    }

    void paint(QPainter& p, const list::RowPaintContext& c) const override
    {
        // The list's row state is drawn first, under the avatar and text.
        list::paintRowState(p, c);
        const ColorScheme& s = c.theme.scheme;
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(0, 0, c.width, c.height);
        const QRectF face(16, (r.height() - kAvatar) / 2, kAvatar, kAvatar);
        // Direct messages pass no fallback icon; other group types get their type's icon.
        paintListAvatar(p, face, images_, c.devicePixelRatio, avatarUrl_, name_,
            type_ == GroupType::Dm ? QString() : groupAvatarIcon(type_));

        // A 22-pixel mark 16 pixels from the right edge: a solid brand check when chosen, and
        // otherwise an outlined ring inset by 2.
        const QRectF mark(r.right() - 16 - 22, (r.height() - 22) / 2, 22, 22);
        if (c.selected) {
            AppIcons::paint(&p, mark, u"check-circle"_s, AppColors::brandColor, AppIcons::Style::Solid);
        } else {
            p.setPen(QPen(s.outline, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(mark.adjusted(2, 2, -2, -2));
        }
        const qreal left = face.right() + 12;
        // The text runs between 12 pixels after the avatar and 10 before the mark, clamped to 0 on
        // very narrow rows.
        const qreal width = std::max<qreal>(0, mark.left() - 10 - left);
        const QFont nameFont = appFont(14, 500);
        const QFontMetricsF nfm(nameFont);
        const QFont small = appFont(12);
        const QFontMetricsF sfm(small);
        // The name and optional preview are centred as one block; with no preview the name alone
        // is centred.
        const qreal block = nfm.height() + (preview_.isEmpty() ? 0 : 2 + sfm.height());
        const qreal top = (r.height() - block) / 2;
        p.setFont(nameFont);
        p.setPen(s.onSurface);
        p.drawText(QRectF(left, top, width, nfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
            nfm.elidedText(name_, Qt::ElideRight, width));
        if (!preview_.isEmpty()) {
            p.setFont(small);
            p.setPen(s.onSurfaceVariant);
            p.drawText(QRectF(left, top + nfm.height() + 2, width, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                sfm.elidedText(preview_, Qt::ElideRight, width));
        }
    }

protected:
    QSize computeNaturalSize() const override { return {300, kRowHeight}; }
    // The height does not depend on the width.
    int computeHeight(int) const override { return kRowHeight; }

private:
    QString name_;
    QString preview_;
    QString avatarUrl_;
    GroupType type_;
    ImageLoader* images_;
};

// ---- model ----

ForwardTargetModel::ForwardTargetModel(QObject* parent)
    : QObject(parent)
{
}

// Defaulted in this file, where Row is a complete type, so the owned rows can be destroyed.
ForwardTargetModel::~ForwardTargetModel() = default;

// Chosen groups are keyed by id and survive this rebuild, even when a chosen chat is no longer a
// candidate.
void ForwardTargetModel::setGroups(const QList<GroupWithPreview>& groups, const QSet<QString>& disabledUserIds,
    const QString& source, ImageLoader* images)
{
    candidates_ = sheets::forwardCandidates(groups, disabledUserIds, source);
    // shown_ is emptied before the rows are freed, so rowAt cannot reach a freed row while the
    // list resets.
    shown_.clear();
    emit rowsReplaced(); // the list lets go of the old rows before they are freed
    rows_.clear();
    rows_.reserve(size_t(candidates_.size()));
    for (const sheets::ForwardTarget& t : std::as_const(candidates_))
        rows_.push_back(std::make_unique<Row>(t, images));
    refilter();
}

void ForwardTargetModel::setQuery(const QString& query)
{
    query_ = query;
    refilter();
}

void ForwardTargetModel::refilter()
{
    // An empty shown_ after a query sends updateBody to its empty state.
    shown_ = sheets::filterTargets(candidates_, query_);
    emit rowsReplaced();
}

void ForwardTargetModel::toggle(int row)
{
    if (row < 0 || row >= shown_.size())
        return;
    const GroupWithPreview& g = candidates_.at(shown_.at(row)).group;
    // QHash::remove returns true when the id was present, so one lookup decides between unchoosing
    // and choosing. chosen_ keeps the order of tapping, and chosenGroups_ keeps a copy of each
    // group so the selection outlives filtering.
    if (chosenGroups_.remove(g.group.id)) {
        chosen_.removeOne(g.group.id);
    } else {
        chosen_.append(g.group.id);
        chosenGroups_.insert(g.group.id, g);
    }
    // rowToggled repaints only that row; selectionChanged refreshes the send button's count.
    emit rowToggled(row);
    emit selectionChanged();
}

const list::ListRow& ForwardTargetModel::rowAt(int index) const
{
    // Maps a shown position to its candidate's row.
    return *rows_.at(size_t(shown_.at(index)));
}

list::RowFlags ForwardTargetModel::rowFlags(int index) const
{
    list::RowFlags flags;
    // Selection is looked up by group id, so a check mark comes back when the row is filtered out
    // and in again.
    flags.selected = chosenGroups_.contains(groupIdAt(index));
    return flags;
}

QString ForwardTargetModel::groupIdAt(int row) const
{
    if (row < 0 || row >= shown_.size())
        return {};
    return candidates_.at(shown_.at(row)).group.group.id;
}

QList<GroupWithPreview> ForwardTargetModel::selection() const
{
    QList<GroupWithPreview> out;
    out.reserve(chosen_.size());
    for (const QString& id : chosen_)
        out.append(chosenGroups_.value(id));
    return out;
}

// ---- preview box ----

ForwardPreviewBox::ForwardPreviewBox(const Message& message, QWidget* parent)
    : QWidget(parent)
    , sender_(message.sender.displayName)
    , caption_(sheets::forwardCaption(message))
    , icon_(sheets::forwardIcon(message))
    , thumbnail_(sheets::forwardThumbnail(message))
{
    // A blank or whitespace-only caption shows a placeholder instead.
    if (caption_.trimmed().isEmpty())
        caption_ = u"(Tin nhắn trống)"_s;
    setMinimumHeight(66);
    // Paint only peeks at the loader, so any finished load triggers a repaint until the thumbnail
    // appears.
    if (thumbnail_ && !thumbnail_->isEmpty()) {
        if (auto* images = ImageLoader::of(this))
            connect(images, &ImageLoader::finished, this, [this] { update(); });
    }
}

QSize ForwardPreviewBox::sizeHint() const
{
    return {380, 66};
}

void ForwardPreviewBox::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppTheme::of(this);
    const ColorScheme& s = t.scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card is inset 16 pixels at the sides and 4 at the top and bottom. The 3-pixel brand bar
    // is clipped to the card so its corners follow the rounding.
    const QRectF box = QRectF(rect()).adjusted(16, 4, -16, -4);
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    p.fillPath(shape, s.surfaceContainerHigh);
    p.save();
    p.setClipPath(shape);
    p.fillRect(QRectF(box.left(), box.top(), 3, box.height()), AppColors::brandColor);
    p.restore();

    const QRectF square(box.left() + 12, box.top() + (box.height() - 42) / 2, 42, 42);
    QPainterPath rounded;
    rounded.addRoundedRect(square, 8, 8);
    p.fillPath(rounded, s.surfaceContainerHighest);
    bool drewImage = false;
    // Four outcomes: a cached image is drawn; a failed load shows an image icon; a pending load
    // leaves the plain square; no thumbnail shows the message kind's icon.
    if (thumbnail_ && !thumbnail_->isEmpty()) {
        auto* images = ImageLoader::of(this);
        // At a pixel ratio of 2 this asks for an 84-pixel-wide image.
        const int w = qRound(42 * devicePixelRatioF());
        const QImage img = images ? images->peek(*thumbnail_, w) : QImage();
        if (!img.isNull()) {
            p.save();
            p.setClipPath(rounded);
            // Cover-fits the square: a 200×100 image becomes 84×42, centred, and the clip trims 21
            // pixels from each side.
            const QSizeF sz = img.size().scaled(square.size().toSize(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(square.center().x() - sz.width() / 2, square.center().y() - sz.height() / 2, sz.width(),
                            sz.height()),
                img);
            p.restore();
            drewImage = true;
        } else if (images && images->request(*thumbnail_, w) == ImageLoader::State::Failed) {
            AppIcons::paint(&p, square.adjusted(11, 11, -11, -11), u"image"_s, s.onSurfaceVariant);
            drewImage = true;
        } else {
            drewImage = true; // the plain square while it loads
        }
    }
    if (!drewImage)
        AppIcons::paint(&p, square.adjusted(11, 11, -11, -11), icon_, s.onSurfaceVariant);

    const qreal left = square.right() + 10;
    const qreal width = std::max<qreal>(0, box.right() - 10 - left);
    const QFont head = appFont(12, 700);
    const QFontMetricsF hfm(head);
    EmojiTextLayout caption(caption_, appFont(13), 13, 2);
    const QSizeF capSize = caption.layout(width);
    // Centres the heading, a 2-pixel gap and the laid-out caption as one block inside the card.
    const qreal top = box.top() + (box.height() - hfm.height() - 2 - capSize.height()) / 2;
    p.setFont(head);
    p.setPen(AppColors::brandColor);
    p.drawText(QRectF(left, top, width, hfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
        hfm.elidedText(u"Chuyển tiếp tin của %1"_s.arg(sender_), Qt::ElideRight, width));
    caption.draw(&p, QPointF(left, top + hfm.height() + 2), s.onSurface);
}

// ---- dialog ----

ForwardMessageDialog::ForwardMessageDialog(
    ModalRoute* route, state::ProviderContainer& container, Message message, QString sourceGroupId, QWidget* parent)
    : QWidget(parent)
    , route_(route)
    , container_(container)
    , message_(std::move(message))
    , source_(std::move(sourceGroupId))
{
    setMinimumHeight(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 14);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 10, 0);
    auto* title = new ThemedLabel(u"Chuyển tiếp tin nhắn"_s, TextSlot::TitleMedium, this);
    title->setWeightOverride(700);
    header->addWidget(title, 1);
    auto* close = new IconButton(u"x"_s, u"Đóng"_s, this);
    // Closing pops the route only when there is one.
    connect(close, &IconButton::clicked, this, [this] {
        if (route_)
            route_->pop();
    });
    header->addWidget(close);
    column->addLayout(header);

    preview_ = new ForwardPreviewBox(message_, this);
    column->addWidget(preview_);

    search_ = new StyledField(
        StyledField::Fields {.icon = u"magnifying-glass"_s, .hint = u"Tìm nhóm hoặc người..."_s}, this);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);

    model_ = new ForwardTargetModel(this);
    auto* bodyBox = new QWidget(this);
    body_ = new QStackedLayout(bodyBox);
    view_ = new list::ListView(bodyBox);
    view_->setObjectName(u"forwardTargets"_s);
    view_->setStickyEdge(list::Edge::Top);
    view_->setEstimatedRowHeight(kRowHeight);
    view_->setFrameShape(QFrame::NoFrame);
    // The dialog's own surface, not the list's, under the rows.
    view_->setBackgroundPainter(
        [this](QPainter& p, const QRect& clip) { p.fillRect(clip, AppTheme::of(this).components.dialogBackground); });
    // The model supplies the rows; the destructor detaches it again.
    view_->setSource(model_);
    body_->addWidget(view_);
    bodySpinner_ = new LoadingView(bodyBox);
    // The body stacks three views: the list, a spinner and a message text. updateBody picks one.
    body_->addWidget(bodySpinner_);
    bodyText_ = new ThemedLabel(QString(), TextSlot::BodyMedium, bodyBox);
    bodyText_->setAlignment(Qt::AlignCenter);
    bodyText_->setWordWrap(true);
    body_->addWidget(bodyText_);
    column->addWidget(bodyBox, 1);

    send_ = filledButton(u"Chuyển tiếp"_s, this);
    send_->setMinimumHeight(44);
    send_->setIcon(AppIcons::icon(u"paper-plane-tilt"_s, Qt::white));
    // The spinner is a child of the button; updateButton centres it there while sending.
    sendSpinner_ = new LoadingView(send_);
    sendSpinner_->setFixedSize(20, 20);
    sendSpinner_->hide();
    auto* sendRow = new QHBoxLayout;
    sendRow->setContentsMargins(16, 4, 16, 0);
    sendRow->addWidget(send_);
    column->addLayout(sendRow);

    // Refilters, then rechecks the body so an empty result shows its message.
    connect(search_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        model_->setQuery(text);
        updateBody();
    });
    connect(view_, &list::ListView::rowClicked, this, [this](int row, Qt::KeyboardModifiers) { model_->toggle(row); });
    connect(model_, &ForwardTargetModel::rowsReplaced, view_, &list::ListView::reset);
    connect(model_, &ForwardTargetModel::rowToggled, view_, &list::ListView::updateRow);
    connect(model_, &ForwardTargetModel::selectionChanged, this, &ForwardMessageDialog::updateButton);
    connect(send_, &QPushButton::clicked, this, [this] { forward(); });

    state::watch(this, container_, allProfilesProvider, [this](const state::AsyncValue<QList<Profile>>& v) {
        // While profiles load or fail, the set stays empty and no user is treated as disabled.
        QSet<QString> disabled;
        if (const auto* profiles = v.valueOrNull()) {
            for (const Profile& p : *profiles) {
                if (p.isDisabled())
                    disabled.insert(p.id);
            }
        }
        // An unchanged set skips the rebuild, so a profile refresh does not recreate every row.
        if (disabled == disabled_)
            return;
        disabled_ = disabled;
        model_->setGroups(groups_, disabled_, source_, images());
        updateBody();
    });
    state::watch(this, container_, allGroupsProvider, [this](const state::AsyncValue<GroupList>& v) {
        // Loading and failure count only when there is no list yet, so a refresh over existing
        // data keeps the list on screen. groups_ keeps its last value when none comes.
        groupsLoading_ = v.isLoading() && !v.hasValue();
        groupsFailed_ = v.hasError() && !v.hasValue();
        if (const auto* list = v.valueOrNull())
            groups_ = list->entries();
        model_->setGroups(groups_, disabled_, source_, images());
        updateBody();
    });
    updateButton();
}

ForwardMessageDialog::~ForwardMessageDialog()
{
    // Detaches the list from the model before the child widgets and the model are torn down.
    view_->setSource(nullptr);
}

ImageLoader* ForwardMessageDialog::images()
{
    // Looked up lazily and connected once, so finished image loads repaint the list's viewport.
    // When no loader is found, the lookup is retried on the next call.
    if (!images_) {
        images_ = ImageLoader::of(this);
        if (images_)
            connect(images_, &ImageLoader::finished, view_, [this] { view_->viewport()->update(); });
    }
    return images_;
}

void ForwardMessageDialog::updateBody()
{
    // Priority: loading, then error, then no rows, then the list.
    if (groupsLoading_) {
        bodyState_ = u"loading"_s;
        body_->setCurrentWidget(bodySpinner_);
    } else if (groupsFailed_) {
        bodyState_ = u"error"_s;
        bodyText_->setText(u"Không tải được danh sách"_s);
        body_->setCurrentWidget(bodyText_);
    } else if (model_->rowCount() == 0) {
        bodyState_ = u"empty"_s;
        bodyText_->setText(u"Không có nhóm hoặc người nhắn nào"_s);
        body_->setCurrentWidget(bodyText_);
    } else {
        bodyState_ = u"list"_s;
        body_->setCurrentWidget(view_);
    }
}

void ForwardMessageDialog::updateButton()
{
    const int n = model_->selectedCount();
    // While sending, the label and icon are cleared and the spinner is centred (a 44-pixel-high
    // button puts it 12 pixels from the top). Otherwise the label shows the count, such as "(3)".
    if (sending_) {
        send_->setText(QString());
        send_->setIcon(QIcon());
        sendSpinner_->move((send_->width() - 20) / 2, (send_->height() - 20) / 2);
        sendSpinner_->show();
    } else {
        send_->setText(n == 0 ? u"Chuyển tiếp"_s : u"Chuyển tiếp (%1)"_s.arg(n));
        sendSpinner_->hide();
    }
    send_->setEnabled(n > 0 && !sending_);
}

bool ForwardMessageDialog::isRecalledNow() const
{
    // The message's own flag is checked first. The room's message list is read only when one
    // already exists in the container.
    if (message_.recalled)
        return true;
    // The room may have heard of a recall since the dialog opened.
    if (!container_.exists(messagesProvider(message_.groupId)))
        return false;
    const auto value = container_.read(messagesProvider(message_.groupId));
    if (const auto* list = value.valueOrNull()) {
        const qsizetype i = list->indexOf(message_.id);
        return i >= 0 && list->at(i).recalled;
    }
    return false;
}

QCoro::Task<> ForwardMessageDialog::forward()
{
    const QList<GroupWithPreview> targets = model_->selection();
    // Guards against an empty selection and a second tap while a send is running.
    if (targets.isEmpty() || sending_)
        co_return;
    sending_ = true; // never cleared: a send always ends by closing
    updateButton();
    // A recalled message closes the dialog with nothing sent and no toast.
    if (isRecalledNow()) {
        if (route_)
            route_->pop();
        co_return;
    }
    // Guarded pointers, because the dialog, route, window and container may all be gone when the
    // await resumes.
    QPointer<ForwardMessageDialog> self(this);
    QPointer<ModalRoute> route(route_);
    QPointer<QWidget> window(this->window());
    QPointer<state::ProviderContainer> container(&container_);
    supabase::SupabaseClient* client = nullptr;
    // If the client lookup throws, client stays null and is still passed to forwardCopies.
    try {
        client = &backendClient(container_);
    } catch (const std::exception&) {
    }
    // A local copy, so the send never reads message_ from a dialog that may be destroyed.
    const Message message = message_;
    const int succeeded = co_await forwardCopies(client, container, message, targets);
    // No toast is shown when the dialog or route has gone or the route is already closing.
    if (!self || !route || route->isClosing())
        co_return;
    route->pop();
    // The summary gets the target count, the success count, and the target's name only when there
    // is exactly one target.
    const sheets::ForwardSummary summary = sheets::forwardSummary(
        int(targets.size()), succeeded, targets.size() == 1 ? targets.first().displayName() : QString());
    // The toast goes on the window, which outlives the popped route.
    if (window)
        showAppToast(window, summary.text, summary.type);
}

ModalRoute* openForwardDialog(QWidget* context, const Message& message, const QString& sourceGroupId)
{
    auto* container = state::containerOf(context);
    // Without a container in context no dialog opens and nullptr is returned.
    if (!container)
        return nullptr;
    QPointer<state::ProviderContainer> owner(container);
    ModalRoute::Options options;
    options.form = ModalRoute::Form::Dialog;
    options.maxWidth = 420;
    options.maxHeight = 560;
    options.expandWidth = true;
    options.radius = 20;
    options.accessibleName = u"Chuyển tiếp tin nhắn"_s;
    return ModalRoute::open(
        context,
        [owner, message, sourceGroupId](
            ModalRoute* route) -> QWidget* { return new ForwardMessageDialog(route, *owner, message, sourceGroupId); },
        options);
}

QCoro::Task<> showForwardDialog(QWidget* context, Message message, QString sourceGroupId)
{
    // Waits for the route's result; returns at once when the dialog could not be opened.
    if (auto* route = openForwardDialog(context, message, sourceGroupId))
        co_await routeResult(route);
}

} // namespace tl
