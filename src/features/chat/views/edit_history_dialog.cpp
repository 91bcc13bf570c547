/*
 * A modal dialog listing a message's earlier versions. open() wraps the constructor in a
 * ModalRoute, and the constructor builds a fixed header and footer around an empty body slot. The
 * body follows the edit-history provider through state::watch: on each update, showBody replaces
 * it with a loading view, an error text, an empty-state box or a scrollable list, and records the
 * state name that bodyState() returns. shownTexts() reads the old texts back by finding the labels
 * named oldContent in the current body.
 */
#include "src/features/chat/views/edit_history_dialog.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/theme/app_icons.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/state_views.h"
#include "src/core/widgets/themed_label.h"
#include "src/features/chat/providers/message_queries.h"
#include "src/features/chat/views/message_action_rules.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tl {

ModalRoute* EditHistoryDialog::open(QWidget* context, state::ProviderContainer& container, const QString& messageId)
{
    ModalRoute::Options options;
    options.maxWidth = 440;
    options.maxHeight = 480;
    options.inset = QSizeF(24, 32);
    options.expandWidth = true;
    options.accessibleName = QStringLiteral("Lịch sử chỉnh sửa");
    // The builder runs inside ModalRoute, so the container is held through QPointer. If the
    // container is gone by then, a plain QWidget is returned instead of the dialog.
    QPointer<state::ProviderContainer> c(&container);
    return ModalRoute::open(
        context,
        [c, messageId](
            ModalRoute* route) -> QWidget* { return c ? new EditHistoryDialog(*c, messageId, route) : new QWidget; },
        options);
}

EditHistoryDialog::EditHistoryDialog(state::ProviderContainer& container, QString messageId, ModalRoute* route)
    : messageId_(std::move(messageId))
{
    setObjectName(QStringLiteral("editHistoryDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("editHistoryHeader"));
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kBrandGreen));
    header->setPalette(pal);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 16, 20, 16);
    auto* icon = new QLabel(header);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    // A translucent white circle behind the clock icon: alpha 46 of 255, with a radius of half the
    // 40-pixel size.
    icon->setStyleSheet(QStringLiteral("background: rgba(255,255,255,46); border-radius: 20px;"));
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("clock"), 22, Qt::white, devicePixelRatioF()));
    headerRow->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new ThemedLabel(QStringLiteral("Lịch sử chỉnh sửa"), TextSlot::TitleMedium, header);
    title->setColor(Qt::white);
    title->setWeightOverride(600);
    auto* subtitle = new ThemedLabel(QStringLiteral("Các phiên bản trước của tin nhắn"), TextSlot::BodySmall, header);
    subtitle->setColor(QColor(255, 255, 255, 210));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    headerRow->addLayout(titles, 1);
    column->addWidget(header);

    // Every body goes into this slot. Stretch 1 lets the body take the height left between the
    // header and the footer.
    bodyHolder_ = new QVBoxLayout;
    bodyHolder_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(bodyHolder_, 1);

    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 8, 16, 16);
    QPushButton* close = outlinedButton(QStringLiteral("Đóng"), footer);
    close->setObjectName(QStringLiteral("editHistoryClose"));
    footerRow->addWidget(close);
    column->addWidget(footer);
    // Guarded so that a click after the route is destroyed does nothing.
    QPointer<ModalRoute> r(route);
    connect(close, &QPushButton::clicked, this, [r] {
        if (r)
            r->pop();
    });

    // Checks run in order: error first, then no value yet (loading), then an empty list, and each
    // branch builds a fresh body for showBody.
    state::watch(this, container, editHistoryProvider(messageId_),
        [this](const state::AsyncValue<QList<EditHistoryEntry>>& value) {
            if (value.hasError()) {
                auto* text = new ThemedLabel(QStringLiteral("Không tải được"), TextSlot::BodyMedium);
                text->setAlignment(Qt::AlignCenter);
                text->setMinimumHeight(120);
                showBody(QStringLiteral("error"), text);
                return;
            }
            if (!value.hasValue()) {
                auto* loading = new LoadingView;
                loading->setMinimumHeight(120);
                showBody(QStringLiteral("loading"), loading);
                return;
            }
            const QList<EditHistoryEntry>& entries = value.value();
            if (entries.isEmpty()) {
                auto* box = new QWidget;
                auto* v = new QVBoxLayout(box);
                v->setContentsMargins(24, 28, 24, 28);
                auto* clock = new QLabel(box);
                clock->setAlignment(Qt::AlignCenter);
                // The muted text colour at 40% opacity, read once when this body is built and
                // baked into the pixmap.
                QColor faded = AppTheme::of(this).mutedText;
                faded.setAlphaF(0.4);
                clock->setPixmap(AppIcons::pixmap(QStringLiteral("clock"), 56, faded, devicePixelRatioF()));
                auto* text = new ThemedLabel(QStringLiteral("Chưa có lịch sử chỉnh sửa"), TextSlot::BodyMedium, box);
                text->setAlignment(Qt::AlignCenter);
                v->addWidget(clock);
                v->addWidget(text);
                showBody(QStringLiteral("empty"), box);
                return;
            }
            auto* list = new QWidget;
            auto* v = new QVBoxLayout(list);
            v->setContentsMargins(0, 4, 0, 4);
            v->setSpacing(0);
            for (int i = 0; i < entries.size(); ++i) {
                // Dividers go only between entries, never above the first one.
                if (i > 0)
                    v->addWidget(new Divider(list, 16));
                auto* item = new QWidget(list);
                auto* iv = new QVBoxLayout(item);
                iv->setContentsMargins(16, 10, 16, 10);
                iv->setSpacing(4);
                auto* when = new ThemedLabel(
                    Formatters::messageTimestamp(entries[i].editedAt.toLocalTime()), TextSlot::LabelSmall, item);
                when->setColorFn([](const AppTheme& t) { return t.mutedText; });
                // Old versions are shown as they were typed: never as markup.
                auto* text = new ThemedLabel(entries[i].oldContent, TextSlot::BodyMedium, item);
                text->setObjectName(QStringLiteral("oldContent"));
                text->setWordWrap(true);
                // The old text can be selected with the mouse, but it is not editable and has no
                // clickable links.
                text->setTextInteractionFlags(Qt::TextSelectableByMouse);
                iv->addWidget(when);
                iv->addWidget(text);
                v->addWidget(item);
            }
            auto* scroll = new QScrollArea;
            // Resizable, so the list stretches to the scroll area's width and its word-wrapped
            // labels wrap at that width.
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidget(list);
            showBody(QStringLiteral("list"), scroll);
        });
}

void EditHistoryDialog::showBody(const QString& state, QWidget* body)
{
    state_ = state;
    // The previous body is deleted on a later event-loop turn, not at once, because this runs
    // inside the watch callback. body_ is a QPointer, so it is null if that widget is already
    // gone.
    if (body_)
        body_->deleteLater();
    body_ = body;
    // Bodies are built without a parent, so the dialog takes ownership here before the layout
    // places them.
    body->setParent(this);
    bodyHolder_->addWidget(body, 1);
}

QStringList EditHistoryDialog::shownTexts() const
{
    QStringList out;
    // Only list entries carry labels named oldContent, so the result is empty in the loading,
    // error and empty states.
    if (body_)
        for (const QLabel* l : body_->findChildren<QLabel*>(QStringLiteral("oldContent")))
            out.append(l->text());
    return out;
}

} // namespace tl
