#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QStackedWidget;
class QWidget;

namespace tl {

// A page's list or, in its place, one view for a state (loading, error, empty …), made when the
// state begins and kept while it lasts, so a refresh in the same state rebuilds nothing.
class ListBodySwitch {
public:
    ListBodySwitch(QStackedWidget* stack, QWidget* list);
    // An empty key shows the list; another key shows the view `make` builds for it.
    void show(const QString& key, const std::function<QWidget*()>& make);
    const QString& key() const { return key_; }

private:
    QStackedWidget* stack_;
    QWidget* list_;
    QPointer<QWidget> other_;
    QString key_;
};

} // namespace tl
