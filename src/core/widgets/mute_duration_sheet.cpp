/*
 * Builds the mute-duration chooser on top of an adaptive sheet. openMuteDurationSheet asks
 * openAdaptiveSheet for a route, and once the route's form is known the builder makes one of two
 * contents: list tiles for the sheet form, or a branded header with a Cancel bar for the dialog
 * form. Every option row pops the route with its MuteOption wrapped in a QVariant, and Cancel pops
 * it with nothing. showMuteDurationSheet awaits the route's result and turns it back into an
 * optional MuteOption. muteOptions holds the fixed list that both contents iterate.
 */
#include "src/core/widgets/mute_duration_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/brand_header.h"
#include "src/core/widgets/choice_row.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/themed_label.h"

namespace tl {

namespace {

// An option with a duration gets a clock; the one without a duration (until notifications are
// turned back on) gets a crossed bell.
QString iconOf(const MuteOption& o)
{
    return o.durationSeconds ? QStringLiteral("clock") : QStringLiteral("bell-slash");
}

// Sheet-form content: a bold 18 px title over one list tile per option, with 16 px of room under
// the last row.
QWidget* narrowContent(ModalRoute* route)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(2);
    auto* title = new ThemedLabel(QStringLiteral("Tắt thông báo"), TextSlot::TitleLarge, box);
    title->setSizeOverride(18);
    title->setWeightOverride(700);
    auto* titleRow = new QVBoxLayout;
    titleRow->setContentsMargins(22, 0, 22, 8);
    titleRow->addWidget(title);
    column->addLayout(titleRow);
    for (const MuteOption& o : muteOptions()) {
        auto* row = new ChoiceRow(iconOf(o), muteOptionDisplayLabel(o.label), ChoiceRow::Look::ListTile, box);
        // The route is the connection's context, so the connection ends with the route. The option
        // is captured by value, so each row pops with its own choice.
        QObject::connect(row, &ChoiceRow::clicked, route, [route, o] { route->pop(QVariant::fromValue(o)); });
        column->addWidget(row);
    }
    return box;
}

// Dialog-form content: a branded header, the option rows, a divider, and a right-aligned Cancel
// button that pops with nothing.
QWidget* wideContent(ModalRoute* route)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    BrandHeader::Look look;
    look.titleSize = 17;
    look.subtitleSize = 12;
    look.subtitleOpacity = 0.7;
    column->addWidget(new BrandHeader(QStringLiteral("bell-slash"), QStringLiteral("Tắt thông báo"),
        QStringLiteral("Chọn thời gian tắt thông báo cho đoạn chat này"), look, box));
    auto* list = new QVBoxLayout;
    list->setContentsMargins(0, 10, 0, 10);
    list->setSpacing(2);
    for (const MuteOption& o : muteOptions()) {
        auto* row = new ChoiceRow(iconOf(o), muteOptionDisplayLabel(o.label), ChoiceRow::Look::BrandCircle, box);
        QObject::connect(row, &ChoiceRow::clicked, route, [route, o] { route->pop(QVariant::fromValue(o)); });
        list->addWidget(row);
    }
    column->addLayout(list);
    column->addWidget(new Divider(box));
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 10);
    // The stretch pushes the Cancel button to the right end of the bar.
    bar->addStretch(1);
    auto* cancel = textButton(QStringLiteral("Huỷ"), box);
    QObject::connect(cancel, &QPushButton::clicked, route, [route] { route->pop(); });
    bar->addWidget(cancel);
    column->addLayout(bar);
    return box;
}

} // namespace

const QList<MuteOption>& muteOptions()
{
    // A function-local static is built on the first call and then shared, so the reference handed
    // to every caller stays valid.
    static const QList<MuteOption> options = {
        {QStringLiteral("trong 15 phút"), 900},
        {QStringLiteral("trong 1 giờ"), 3600},
        {QStringLiteral("trong 8 giờ"), 28800},
        {QStringLiteral("trong 24 giờ"), 86400},
        {QStringLiteral("đến khi tôi bật lại"), std::nullopt},
    };
    return options;
}

QString muteOptionDisplayLabel(const QString& label)
{
    if (label.isEmpty())
        return label;
    // Upper-case the first character; one whose capital is longer (a ligature) keeps it whole.
    const qsizetype first = label.at(0).isHighSurrogate() && label.size() > 1 ? 2 : 1;
    return label.left(first).toUpper() + label.mid(first);
}

ModalRoute* openMuteDurationSheet(QWidget* context)
{
    // Only the drag handle and the accessible name are set here; every other AdaptiveSheetOptions
    // field keeps its default.
    AdaptiveSheetOptions options;
    options.showDragHandle = true;
    options.accessibleName = QStringLiteral("Tắt thông báo");
    return openAdaptiveSheet(
        context,
        [](ModalRoute* route) {
            // The builder runs once the route exists, so the route's form picks the content.
            // Dialog gets the wide layout, and every other form gets the narrow one.
            return route->form() == ModalRoute::Form::Dialog ? wideContent(route) : narrowContent(route);
        },
        options);
}

QCoro::Task<std::optional<MuteOption>> showMuteDurationSheet(QWidget* context)
{
    const QVariant value = co_await routeResult(openMuteDurationSheet(context));
    // A dismissal without a value (Escape, scrim, drag, Cancel) yields an invalid QVariant. That,
    // or any value that is not a MuteOption, becomes nullopt here.
    if (!value.canConvert<MuteOption>() || !value.isValid())
        co_return std::nullopt;
    co_return value.value<MuteOption>();
}

} // namespace tl
