/*
 * Shows a room's pinned messages in a modal dialog. The constructor builds a header, a stacked
 * body (list, text-and-icon state, spinner) and a close footer, then watches the pinned-messages
 * provider, which fills loaded_ and calls render(). render() drops ids unpinned locally, picks the
 * body page and rebuilds the rows. A row click pops the route before it runs the jump callback.
 * The close action queues unpin(), which hides the row at once, writes through the room's messages
 * notifier and brings the row back if the write throws.
 */
#include "src/features/chat/sheets/pinned_messages_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "platform/state/widget_watch.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/brand_header.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/state_views.h"
#include "src/core/widgets/themed_label.h"
#include "src/features/chat/providers/message_queries.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/sheets/sheet_list.h"
#include "src/features/chat/sheets/sheet_person_row.h"
#include "src/features/chat/sheets/sheet_rules.h"

using namespace Qt::StringLiterals;

namespace tl {

namespace {
// Also the route's maxHeight in openPinnedMessagesDialog, so the list's height of 560 − 148 = 412
// fits inside the dialog.
constexpr int kMaxHeight = 560;
// Header band and footer around the list.
constexpr int kChrome = 84 + 64;
} // namespace

PinnedMessagesDialog::PinnedMessagesDialog(ModalRoute* route, state::ProviderContainer& container, QString groupId,
    bool canUnpin, PinnedJump onJump, QWidget* parent)
    : QWidget(parent)
    , route_(route)
    , container_(container)
    , groupId_(std::move(groupId))
    , canUnpin_(canUnpin)
    , onJump_(std::move(onJump))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    BrandHeader::Look look;
    look.titleSize = 17;
    look.subtitleSize = 12;
    // Starts with the title for a count of zero; render() sets the real count once data arrives.
    header_ = new BrandHeader(u"push-pin"_s, sheets::pinnedTitle(0), u"Bấm để cuộn đến tin nhắn"_s, look, this);
    column->addWidget(header_);

    auto* bodyBox = new QWidget(this);
    // The page order is fixed by the addWidget calls below: render() uses 0 for the list, 1 for
    // the icon-and-text state and 2 for the spinner.
    body_ = new QStackedLayout(bodyBox);
    // The list may grow to the dialog's maximum less the header and footer, 560 − 148 = 412 px.
    list_ = new SheetList(kMaxHeight - kChrome, bodyBox);
    body_->addWidget(list_);
    auto* state = new QWidget(bodyBox);
    auto* stateColumn = new QVBoxLayout(state);
    stateColumn->setContentsMargins(24, 32, 24, 32);
    auto* icon = new QLabel(state);
    icon->setAlignment(Qt::AlignCenter);
    QColor faint = AppTheme::of(this).scheme.onSurfaceVariant;
    // The state icon is drawn at 35 % opacity of the variant text colour.
    faint.setAlphaF(0.35);
    icon->setPixmap(AppIcons::icon(u"push-pin"_s, faint).pixmap(56, 56));
    // render() finds the icon again by this name, to hide it on error and show it when the list is
    // empty.
    icon->setObjectName(u"pinnedEmptyIcon"_s);
    stateColumn->addWidget(icon);
    message_ = new ThemedLabel(QString(), TextSlot::BodyMedium, state);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    stateColumn->addWidget(message_);
    body_->addWidget(state);
    body_->addWidget(new LoadingView(bodyBox));
    column->addWidget(bodyBox, 1);

    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(16, 10, 16, 14);
    auto* close = outlinedButton(u"Đóng"_s, this);
    close->setMinimumHeight(40);
    connect(close, &QPushButton::clicked, this, [this] {
        // With no route, the button does nothing.
        if (route_)
            route_->pop();
    });
    footer->addWidget(close);
    column->addLayout(footer);

    connect(list_, &SheetList::rowClicked, this, [this](int row) {
        // Guards against an index that no longer fits shown_.
        if (row < 0 || row >= shown_.size())
            return;
        const Message message = shown_.at(row);
        // The callback is copied before pop(), so it still exists if popping the route deletes
        // this dialog.
        const PinnedJump jump = onJump_;
        // Close first, so that the room under the dialog is the one that scrolls.
        if (route_)
            route_->pop();
        if (jump)
            jump(message);
    });
    connect(list_, &SheetList::actionActivated, this, [this](int row, int action) {
        // Only the close action unpins, only when canUnpin_ is set, and only for a row inside
        // shown_.
        if (action != kSheetRowCloseAction || !canUnpin_ || row < 0 || row >= shown_.size())
            return;
        // After the list has finished with the click that removes the row.
        QMetaObject::invokeMethod(
            this, [this, id = shown_.at(row).id] { unpin(id); }, Qt::QueuedConnection);
    });

    // Loading and failure count only while there is no value, so a reload or a refresh error keeps
    // the current list on screen.
    state::watch(
        this, container_, pinnedMessagesProvider(groupId_), [this](const state::AsyncValue<QList<Message>>& v) {
            loading_ = v.isLoading() && !v.hasValue();
            failed_ = v.hasError() && !v.hasValue();
            // A new value replaces loaded_; without one, the previous list stays.
            if (const auto* messages = v.valueOrNull())
                loaded_ = *messages;
            render();
        });
}

// Read back from the header, so it reflects the last render().
QString PinnedMessagesDialog::title() const
{
    return header_->title();
}

void PinnedMessagesDialog::render()
{
    // shown_ is rebuilt from loaded_ in the provider's order, minus the ids in unpinned_; for
    // example 3 loaded messages with 1 unpinned give 2 rows and a title count of 2.
    shown_.clear();
    for (const Message& m : std::as_const(loaded_)) {
        if (!unpinned_.contains(m.id))
            shown_.append(m);
    }
    const bool hasList = !loading_ && !failed_;
    // The title counts 0 while loading or failed, and the visible messages otherwise.
    header_->setTitle(sheets::pinnedTitle(hasList ? int(shown_.size()) : 0));
    auto* emptyIcon = findChild<QLabel*>(u"pinnedEmptyIcon"_s);
    // Loading takes priority over failure, and failure over empty.
    if (loading_) {
        bodyState_ = u"loading"_s;
        body_->setCurrentIndex(2);
    } else if (failed_) {
        bodyState_ = u"error"_s;
        message_->setText(u"Không tải được"_s);
        emptyIcon->hide();
        body_->setCurrentIndex(1);
    } else if (shown_.isEmpty()) {
        bodyState_ = u"empty"_s;
        message_->setText(u"Chưa có tin nhắn nào được ghim"_s);
        emptyIcon->show();
        body_->setCurrentIndex(1);
    } else {
        bodyState_ = u"list"_s;
        body_->setCurrentIndex(0);
    }
    // Rows are rebuilt even when a state page shows, so the list always matches shown_.
    const QPointer<ImageLoader> images = ImageLoader::of(this);
    std::vector<std::unique_ptr<list::ListRow>> rows;
    rows.reserve(size_t(shown_.size()));
    for (const Message& m : std::as_const(shown_)) {
        // The X button appears on a row only when canUnpin_ is set.
        rows.push_back(
            std::make_unique<SheetPersonRow>(SheetPersonRowData {.avatarUrl = m.sender.avatarUrl.value_or(QString()),
                                                 .name = m.sender.displayName,
                                                 .avatarRadius = 22,
                                                 .nameWeight = 700,
                                                 .trailingText = Formatters::clock(m.createdAt),
                                                 .subtitle = sheets::pinnedPreview(m),
                                                 .subtitleLines = 2,
                                                 .closeButton = canUnpin_},
                images));
    }
    list_->setRows(std::move(rows));
}

// Hides the message and redraws before the write starts.
QCoro::Task<> PinnedMessagesDialog::unpin(QString messageId)
{
    unpinned_.insert(messageId);
    render();
    // After the await, the dialog or the container may be gone, so guarded pointers and a copy of
    // the group id are taken first.
    QPointer<PinnedMessagesDialog> self(this);
    QPointer<state::ProviderContainer> container(&container_);
    const QString groupId = groupId_;
    // The room's notifier writes the row and updates its own list; kept alive for the call
    // when no room shows it.
    auto keep = container->listen(messagesProvider(groupId), [](const auto&, const auto&) {});
    bool ok = true;
    try {
        // Unpins through the room's messages notifier; an exception marks the write as failed.
        co_await container->notifier(messagesProvider(groupId))->setPinned(messageId, false);
    } catch (const std::exception&) {
        ok = false;
    }
    // On success the pinned list is refetched; until the new value arrives, unpinned_ keeps the
    // message hidden.
    if (ok && container)
        container->invalidate(pinnedMessagesProvider(groupId));
    // If the dialog closed during the write, there is nothing local left to update.
    if (!self)
        co_return;
    // A failed write takes the id out of unpinned_ and redraws, which brings the row back.
    if (!ok) {
        unpinned_.remove(messageId);
        render();
    }
}

// Returns null when the context has no provider container; otherwise opens a dialog of at most 480
// × 560 that expands to the width.
ModalRoute* openPinnedMessagesDialog(QWidget* context, const QString& groupId, bool canUnpin, PinnedJump onJump)
{
    auto* container = state::containerOf(context);
    if (!container)
        return nullptr;
    // The factory holds the container through a QPointer and dereferences it when the route builds
    // the widget.
    QPointer<state::ProviderContainer> owner(container);
    ModalRoute::Options options;
    options.form = ModalRoute::Form::Dialog;
    options.maxWidth = 480;
    options.maxHeight = kMaxHeight;
    options.expandWidth = true;
    options.accessibleName = u"Tin nhắn đã ghim"_s;
    return ModalRoute::open(
        context,
        [owner, groupId, canUnpin, onJump](ModalRoute* route) -> QWidget* {
            return new PinnedMessagesDialog(route, *owner, groupId, canUnpin, onJump);
        },
        options);
}

// Awaits the route only when one opened, so it completes at once when there is no container.
QCoro::Task<> showPinnedMessagesDialog(QWidget* context, QString groupId, bool canUnpin, PinnedJump onJump)
{
    if (auto* route = openPinnedMessagesDialog(context, groupId, canUnpin, std::move(onJump)))
        co_await routeResult(route);
}

} // namespace tl
