/*
 * Builds dialog bodies and their buttons, and opens them through ModalRoute. AppDialog stacks an
 * optional title, the content widget or else the message, and a right-aligned row of the given
 * actions. AppDialogAction makes the two button kinds. openAppDialog and openAppConfirm fill in
 * ModalRoute::Options before opening. The show* coroutines await routeResult on the opened route,
 * and showAppConfirm reduces its value to true only when the route was popped with the Bool true
 * that the confirm button passes.
 */
#include "src/core/widgets/app_dialog.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/brand_header.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/themed_label.h"

namespace tl {

AppDialog::AppDialog(const Fields& fields, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(16);
    if (fields.title) {
        auto* title = new ThemedLabel(*fields.title, TextSlot::TitleLarge, this);
        title->setWordWrap(true);
        column->addWidget(title);
        // The title doubles as the dialog's accessible name; with no title, none is set.
        setAccessibleName(*fields.title);
    }
    // When content is given, the message is ignored entirely.
    if (fields.content) {
        // Reparented so the dialog owns the caller's widget; it gets stretch 1 and takes any spare
        // height.
        fields.content->setParent(this);
        column->addWidget(fields.content, 1);
    } else if (fields.message) {
        auto* message = new ThemedLabel(*fields.message, TextSlot::BodyMedium, this);
        message->setWordWrap(true);
        message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(message);
    }
    if (!fields.actions.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // The leading stretch pushes the buttons to the right edge, and they keep the order of
        // fields.actions.
        row->addStretch(1);
        for (QWidget* a : fields.actions) {
            a->setParent(this);
            row->addWidget(a);
        }
        column->addSpacing(4);
        column->addLayout(row);
    }
}

QSize AppDialog::sizeHint() const
{
    // expandedTo takes the larger value in each dimension, so width is at least 320 and height is
    // unchanged.
    return QWidget::sizeHint().expandedTo(QSize(320, 0));
}

namespace AppDialogAction {

QPushButton* primary(const QString& label, std::function<void()> onPressed, QWidget* child, bool destructive)
{
    // With a child the button text stays empty so only the child shows, while the label still
    // names the button for accessibility.
    auto* b = filledButton(child ? QString() : label);
    b->setProperty("dialog", true);
    b->setProperty("destructive", destructive);
    b->setAccessibleName(label);
    if (child) {
        auto* layout = new QHBoxLayout(b);
        layout->setContentsMargins(16, 0, 16, 0);
        child->setParent(b);
        // Mouse events pass through the child, so presses anywhere on the button reach the button.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(child, 0, Qt::AlignCenter);
        // 32 covers the 16-pixel margins on each side. Example: a child 40 wide gives 88, and a
        // child 70 wide gives 102.
        b->setMinimumWidth(qMax(88, child->sizeHint().width() + 32));
    }
    if (onPressed)
        QObject::connect(b, &QPushButton::clicked, b, [fn = std::move(onPressed)] { fn(); });
    else
        b->setEnabled(false);
    return b;
}

QPushButton* cancel(QWidget* context, const QString& label, std::function<void()> onPressed)
{
    auto* b = outlinedButton(label);
    b->setProperty("dialog", true);
    // Guarded so that, if the context widget is gone by the time of the click, the lookup falls
    // back to the button itself.
    QPointer<QWidget> ctx(context);
    QObject::connect(b, &QPushButton::clicked, b, [b, ctx, fn = std::move(onPressed)] {
        // A given handler replaces the default closing behaviour completely; it must close the
        // dialog itself if needed.
        if (fn) {
            fn();
            return;
        }
        ModalRoute* route = ModalRoute::topmost(ctx ? ctx.data() : b);
        if (!route)
            route = ModalRoute::of(b);
        if (route)
            route->pop(false);
    });
    return b;
}

} // namespace AppDialogAction

ModalRoute* openAppDialog(QWidget* context, const ModalBuilder& builder)
{
    ModalRoute::Options o;
    o.form = ModalRoute::Form::Dialog;
    o.maxWidth = 560;
    // 85 % of the window height when the dialog opens, for example 680 for an 800-pixel window; it
    // is not recomputed later.
    o.maxHeight = context->window()->height() * 0.85;
    return ModalRoute::open(context, builder, o);
}

QCoro::Task<QVariant> showAppDialog(QWidget* context, ModalBuilder builder)
{
    co_return co_await routeResult(openAppDialog(context, builder));
}

ModalRoute* openAppConfirm(QWidget* context, const QString& title, const QString& message, const QString& confirmLabel,
    const ConfirmOptions& options)
{
    ModalRoute::Options o;
    o.form = ModalRoute::Form::Dialog;
    o.maxWidth = 400;
    o.expandWidth = true;
    o.accessibleName = title;
    const AppTheme& theme = AppTheme::of(context);
    // In a dark theme the dialog uses the higher container tone instead of the plain surface.
    o.backgroundColor = theme.isDark() ? theme.scheme.surfaceContainerHigh : theme.scheme.surface;
    return ModalRoute::open(
        context,
        [=](ModalRoute* route) {
            auto* body = new QWidget;
            auto* column = new QVBoxLayout(body);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            column->addWidget(new BrandHeader(options.icon, title, QString(), BrandHeader::Look {}, body));
            auto* text = new ThemedLabel(message, TextSlot::BodyMedium, body);
            text->setSizeOverride(14);
            text->setColorFn([](const AppTheme& t) { return t.scheme.onSurface; });
            text->setWordWrap(true);
            auto* message = new QVBoxLayout;
            message->setContentsMargins(20, 18, 20, 18);
            message->addWidget(text);
            column->addLayout(message);
            auto* divider = new QFrame(body);
            divider->setProperty("divider", true);
            column->addWidget(divider);
            auto* footer = new QHBoxLayout;
            footer->setContentsMargins(16, 14, 16, 16);
            footer->setSpacing(12);
            auto* confirm = filledButton(confirmLabel, body);
            confirm->setProperty("dialog", true);
            confirm->setProperty("bold", true);
            confirm->setProperty("destructive", options.destructive);
            auto* cancel = outlinedButton(options.cancelLabel, body);
            cancel->setProperty("dialog", true);
            cancel->setProperty("tone", QStringLiteral("brand"));
            // These values become the route's result; showAppConfirm treats only true as
            // confirmation.
            QObject::connect(confirm, &QPushButton::clicked, route, [route] { route->pop(true); });
            QObject::connect(cancel, &QPushButton::clicked, route, [route] { route->pop(false); });
            // The Ignored horizontal policy makes width follow the 2:1 stretch factors rather than
            // the label lengths. For example, 300 shared pixels give 200 to confirm and 100 to
            // cancel.
            confirm->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            cancel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            footer->addWidget(confirm, 2);
            footer->addWidget(cancel, 1);
            column->addLayout(footer);
            return body;
        },
        o);
}

QCoro::Task<bool> showAppConfirm(
    QWidget* context, QString title, QString message, QString confirmLabel, ConfirmOptions options)
{
    const QVariant value = co_await routeResult(openAppConfirm(context, title, message, confirmLabel, options));
    // Any value other than a Bool true gives false, including an invalid QVariant.
    co_return value.typeId() == QMetaType::Bool&& value.toBool();
}

} // namespace tl
