#pragma once

// The 24-hour time picker: an hour and a minute field like the date spinner's, the chosen time
// under them and "Huỷ" / "Xong". A dialog on wide windows, a bottom sheet on narrow ones.

#include "src/core/widgets/pickers/date_spinner_sheet.h"

#include <QTime>

#include <optional>

#include <QCoro/QCoroTask>

namespace tl {

// The content of the time picker, fields captioned "Giờ" and "Phút"; `showAppTimePicker` presents it.
class AppTimePickerSheet : public SpinnerSheet {
    Q_OBJECT
public:
    // An invalid `initial` starts at 00:00; seconds are dropped.
    AppTimePickerSheet(QTime initial, QString title, QWidget* parent = nullptr);

    QTime value() const;

signals:
    void submitted(const QTime& value);
    void cancelPressed();

protected:
    void refresh() override;

private:
    SpinnerField* hour_ = nullptr;
    SpinnerField* minute_ = nullptr;
};

// A time of day, opening at `initial`: the chosen time (seconds zero) on "Xong", nothing on
// "Huỷ", Escape, a tap outside or the window going away. The title defaults to "Chọn giờ".
QCoro::Task<std::optional<QTime>> showAppTimePicker(
    QWidget* context, QTime initial, std::optional<QString> title = std::nullopt);

} // namespace tl
