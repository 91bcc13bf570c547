#pragma once

// Small display pieces the duty screens share (no state of their own).

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QLayout;
class QStackedWidget;
class QVBoxLayout;
class QHBoxLayout;
class QLabel;

namespace tl {

struct DutyRosterLog;

namespace duty {

QLabel* label(const QString& text, int px, bool bold, QWidget* parent);
// A page's frame: the app bar above a stack whose first page (`messagePage`) shows messages.
QStackedWidget* pageFrame(QWidget* page, const QString& title, std::function<void()> back, QWidget** messagePage);
// A frameless scrolling column of rows, added to `into` with stretch; `rows` receives the column.
QWidget* scrollColumn(QBoxLayout* into, QWidget* parent, QVBoxLayout** rows);
// Empties a layout, deleting its widgets.
void clearLayout(QLayout* layout);
// Replaces the content of a message page: a spinner for an empty text, else the centred text.
void fillMessage(QWidget* page, const QString& text);
// The toast of an outcome: its look follows the code ("ok" success, anything else error).
void showResult(QWidget* context, const QString& code, const QString& success, const QString& failure);

QWidget* banner(const QString& icon, const QColor& colour, const QString& text, QWidget* parent);
QLabel* sectionLabel(const QString& text, QWidget* parent);
QWidget* rotationChip(
    const QString& text, bool assigned, const QString& avatarUrl, const QString& name, bool today, QWidget* parent);
QWidget* reviewRow(const DutyRosterLog& log, const QString& name, const QString& second, QWidget* parent,
    std::function<void(bool)> onReview);
QWidget* cancelledRow(QDate day, QWidget* parent, std::function<void()> onRestore);
// Changes the subtitle of a picker shell made with a non-empty one.
void setShellSubtitle(QWidget* shell, const QString& subtitle);
// A white card with a title and an optional subtitle; content goes into its layout.
QWidget* card(const QString& title, const QString& subtitle, QWidget* parent, QBoxLayout** body);

} // namespace duty
} // namespace tl
