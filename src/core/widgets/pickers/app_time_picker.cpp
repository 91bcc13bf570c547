/*
 * Builds the time picker content from two spinner fields, hours 0..23 and minutes 0..59, each
 * shown as two digits, and presents it in an adaptive sheet. Each field change calls refresh,
 * which writes the chosen time as HH:mm on the sheet's line. "Done" emits the fields' current time
 * and "Cancel" emits cancelPressed. showAppTimePicker maps those signals onto popping the route,
 * then turns the awaited route result back into an optional time.
 */
#include "src/core/widgets/pickers/app_time_picker.h"

#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/pickers/picker_palette.h"

#include <QPushButton>

namespace tl {

using namespace pickers;
using namespace Qt::StringLiterals;

namespace {
constexpr qreal kPickerMaxWidth = 380;

// Gives 0..count-1 in order, so upTo(24) is the hour list 0..23 and upTo(60) the minutes 0..59.
QList<int> upTo(int count)
{
    QList<int> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items << i;
    return items;
}

QString twoDigits(int v)
{
    // Pads to width 2 with '0' in base 10: 7 gives "07", while 12 stays "12".
    return u"%1"_s.arg(v, 2, 10, QLatin1Char('0'));
}
} // namespace

AppTimePickerSheet::AppTimePickerSheet(QTime initial, QString title, QWidget* parent)
    : SpinnerSheet(parent)
{
    const QTime start = initial.isValid() ? initial : QTime(0, 0);
    hour_ = new SpinnerField(start.hour(), upTo(24), twoDigits, this);
    minute_ = new SpinnerField(start.minute(), upTo(60), twoDigits, this);
    buildParts(title, {{u"Giờ"_s, hour_}, {u"Phút"_s, minute_}});
    // Either field's change rewrites the HH:mm line through refresh, so the line follows the
    // current hour and minute pair.
    connect(hour_, &SpinnerField::changed, this, [this] { refresh(); });
    connect(minute_, &SpinnerField::changed, this, [this] { refresh(); });
    connect(parts().cancel, &QPushButton::clicked, this, [this] { emit cancelPressed(); });
    // value() reads both fields at click time, so the submitted time is whatever the fields show
    // then.
    connect(parts().done, &QPushButton::clicked, this, [this] { emit submitted(value()); });
}

QTime AppTimePickerSheet::value() const
{
    return QTime(hour_->value(), minute_->value());
}

void AppTimePickerSheet::refresh()
{
    setLine(value().toString(u"HH:mm"_s), false);
}

QCoro::Task<std::optional<QTime>> showAppTimePicker(QWidget* context, QTime initial, std::optional<QString> title)
{
    const QString shownTitle = title.value_or(u"Chọn giờ"_s);
    AdaptiveSheetOptions sheet;
    sheet.backgroundColor = Pal::of(context).sheet;
    // As a dialog the sheet is at most 380 wide, and it takes its background from the context's
    // palette.
    sheet.dialogMaxWidth = kPickerMaxWidth;
    sheet.accessibleName = shownTitle;
    ModalRoute* route = openAdaptiveSheet(
        context,
        [initial, shownTitle](ModalRoute* route) -> QWidget* {
            auto* content = new AppTimePickerSheet(initial, shownTitle);
            QObject::connect(
                content, &AppTimePickerSheet::submitted, route, [route](const QTime& value) { route->pop(value); });
            QObject::connect(content, &AppTimePickerSheet::cancelPressed, route, [route] { route->pop(); });
            return content;
        },
        sheet);
    const QVariant value = co_await routeResult(route);
    // Any route result other than a QTime, including the argument-less pop on cancel, ends as
    // nullopt.
    if (value.typeId() != QMetaType::QTime)
        co_return std::nullopt;
    co_return value.toTime();
}

} // namespace tl
