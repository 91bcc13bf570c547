#pragma once

#include "src/core/widgets/pickers/calendar_math.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QPushButton;

namespace tl::list {
class ListView;
} // namespace tl::list

namespace tl {

// A drop-down field of whole numbers: the current value in bold with a chevron; a tap opens a
// menu of 40-pixel items under it (at most 260 high, the current value centred and highlighted),
// or closes it when it is open.
class SpinnerField : public QWidget {
    Q_OBJECT
public:
    using ItemText = std::function<QString(int)>;

    SpinnerField(int value, QList<int> items, ItemText text, QWidget* parent = nullptr);
    ~SpinnerField() override;

    void setItems(QList<int> items, int value);
    int value() const { return value_; }
    const QList<int>& items() const { return items_; }
    QString text() const { return text_(value_); }
    QString itemText(int item) const { return text_(item); }

    void toggleMenu();
    void closeMenu();
    bool isMenuOpen() const;
    // The open menu's list, or null; its rows are the items in order.
    list::ListView* menu() const;
    // The open menu's keyboard row (the arrow keys move it, Enter chooses it), or -1.
    int menuRow() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void changed(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openMenu();
    void choose(int item);
    void moveMenuRow(int row);

    class MenuRow;
    class MenuRows;

    int value_;
    QList<int> items_;
    ItemText text_;
    QPointer<QWidget> popup_;
    list::ListView* list_ = nullptr;
    std::unique_ptr<MenuRows> rows_; // outlives list_: deleted after the popup
};

// What the date, month and time spinner sheets share: the title, a row of captioned fields, the
// line under them, a divider and the buttons, laid out alike and kept in the colours of the window
// that shows the sheet (also when it is placed there after it was built).
class SpinnerSheet : public QWidget {
    Q_OBJECT
public:
    // The field captioned `label`, or null.
    SpinnerField* field(const QString& label) const;
    // The line under the fields.
    QString lineText() const;
    QPushButton* button(const QString& text) const;

protected:
    struct Parts {
        QLabel* title = nullptr;
        QList<QLabel*> captions;
        QLabel* line = nullptr;
        QWidget* divider = nullptr;
        QPushButton* extra = nullptr; // a text button in the accent colour on the left, when asked for
        QPushButton* cancel = nullptr; // "Huỷ"
        QPushButton* done = nullptr; // "Xong"
    };

    explicit SpinnerSheet(QWidget* parent);
    // Lays the parts out around `fields` (each gets its caption as accessible name), styles them and
    // calls `refresh`.
    void buildParts(
        const QString& title, const QList<std::pair<QString, SpinnerField*>>& fields, const QString& extraButton = {});
    const Parts& parts() const { return parts_; }
    // Shows the current value; called again after every restyle.
    virtual void refresh() = 0;
    // The line under the fields: the error in the danger colour, else the preview.
    void setLine(const QString& text, bool error);

    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyStyle();

    bool styledDark_ = false;
    Parts parts_;
};

struct DateSpinnerOptions {
    QDate initial;
    std::optional<QDate> firstDate; // the earliest allowed day
    QString title;
    bool monthOnly = false; // pick a month: no day field
    bool showToday = false; // "Về hôm nay"
};

// The content of the date and month spinner sheet: fields for the day (unless a month is
// picked), the month and the year, the resulting date or the bound's error under them, and the
// buttons. It reports through its signals; `showAppDateSpinner` and `showAppMonthSpinner` present it.
class DateSpinnerSheet : public SpinnerSheet {
    Q_OBJECT
public:
    explicit DateSpinnerSheet(DateSpinnerOptions options, QWidget* parent = nullptr);

    const pickers::DateSpinnerModel& model() const { return model_; }
    // The fields are captioned "Ngày", "Tháng" and "Năm"; the line shows the error when there is
    // one, else the preview.
    bool hasError() const { return model_.error().has_value(); }

signals:
    void submitted(const QDate& value); // "Xong", or "Về hôm nay" with the 1st of this month
    void cancelPressed();

protected:
    void refresh() override;

private:
    DateSpinnerOptions options_;
    pickers::DateSpinnerModel model_;
    int currentYear_;
    SpinnerField* day_ = nullptr;
    SpinnerField* month_ = nullptr;
    SpinnerField* year_ = nullptr;
};

} // namespace tl
