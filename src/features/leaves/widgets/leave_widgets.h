#pragma once

// Small pieces the leave screens share: the form's field button, the page header with its back
// button, the round type badge and the status chip.

#include "src/core/models/leave_request.h"

#include <QAbstractButton>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPainter;
class QScrollArea;
class QVBoxLayout;

namespace tl {

class IconButton;

// A bordered row: leading icon, one line of text (muted while a placeholder), a chevron at the
// end, or a small close button when `setClearable`; red with a thicker border in error.
class LeaveFieldButton : public QAbstractButton {
    Q_OBJECT
public:
    LeaveFieldButton(QString icon, QWidget* parent = nullptr);
    void setValue(const QString& text, bool placeholder);
    void setIconName(const QString& icon);
    void setError(bool error);
    bool isError() const { return error_; }
    bool isPlaceholder() const { return placeholder_; }
    // Shows the close button in place of the chevron; its tap runs `onClear`.
    void setClearable(bool clearable, std::function<void()> onClear = {});
    IconButton* clearButton() const { return clear_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString icon_;
    bool placeholder_ = true;
    bool error_ = false;
    IconButton* clear_ = nullptr;
    std::function<void()> onClear_;
};

// A scrolling page whose content column is at most 640 wide and centred; `body` is the column's
// widget, the returned layout its column.
QVBoxLayout* leaveScrollColumn(QWidget* parent, QScrollArea** scroll, QWidget** body);

// A font of `px` pixels and `weight` over `base`.
QFont leavePixelFont(const QFont& base, int px, QFont::Weight weight);

// A page's title bar: a back button when `onBack` is given, and the title.
QWidget* leavePageHeader(const QString& title, std::function<void()> onBack, QWidget* parent);

// The type's icon on a tinted circle of `radius`.
class LeaveTypeBadge : public QWidget {
public:
    LeaveTypeBadge(LeaveType type, int radius, QWidget* parent = nullptr);
    void setType(LeaveType type);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LeaveType type_;
    int radius_;
};

// The status label in its colour on a 12 % tint of it, drawn into `rect`'s right end; returns the
// chip's width. Also used by the painted rows.
int paintLeaveStatusChip(QPainter& p, const QRect& rect, const Closed<LeaveStatus>& status, bool dark);

// The chip as a widget (detail header).
class LeaveStatusChip : public QWidget {
public:
    LeaveStatusChip(Closed<LeaveStatus> status, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Closed<LeaveStatus> status_;
};

} // namespace tl
