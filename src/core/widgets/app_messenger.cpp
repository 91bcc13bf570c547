/*
 * Shows a short message bar at the bottom centre of a host widget, one at a time. install()
 * creates a messenger owned by the host and records it in a shared guarded pointer, so
 * showGlobalSnack can reach it without a widget. showSnack replaces any bar on screen, places it,
 * and restarts a 3-second single-shot timer that deletes it. Resize events on the host re-run
 * place().
 */
#include "src/core/widgets/app_messenger.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

#include "src/core/theme/app_theme.h"
#include "src/core/theme/soft_shadow.h"
#include "src/core/widgets/themed_label.h"

namespace tl {

namespace {

QPointer<AppMessenger>& currentMessenger()
{
    // The QPointer turns null when the messenger is destroyed with its host, so current() then
    // returns null.
    static QPointer<AppMessenger> messenger;
    return messenger;
}

class SnackBar : public QWidget {
public:
    SnackBar(const QString& text, QWidget* parent)
        : QWidget(parent)
    {
        setAccessibleName(text);
        auto* row = new QHBoxLayout(this);
        // The extra 8 pixels on every side leave room for the shadow, which paintEvent draws
        // outside the box inset by 8.
        row->setContentsMargins(16 + 8, 14 + 8, 16 + 8, 14 + 8);
        label_ = new ThemedLabel(text, TextSlot::BodyMedium, this);
        label_->setColorFn([](const AppTheme& t) { return t.scheme.onInverseSurface; });
        label_->setWordWrap(true);
        row->addWidget(label_);
    }
    QString text() const { return label_->text(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(8, 8, -8, -8);
        paintSoftShadow(&p, box, t.components.snackRadius, 6, QColor(0, 0, 0, 60));
        p.setPen(Qt::NoPen);
        p.setBrush(t.scheme.inverseSurface);
        p.drawRoundedRect(box, t.components.snackRadius, t.components.snackRadius);
    }

private:
    ThemedLabel* label_;
};

} // namespace

AppMessenger::AppMessenger(QWidget* host)
    : QObject(host)
    , host_(host)
{
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(3000);
    timer_->setTimerType(Qt::PreciseTimer);
    // The timer only deletes the bar; bar_ is a QPointer and becomes null after the deletion.
    connect(timer_, &QTimer::timeout, this, [this] {
        if (bar_)
            bar_->deleteLater();
    });
    host->installEventFilter(this);
}

AppMessenger* AppMessenger::install(QWidget* routedApp)
{
    auto* m = new AppMessenger(routedApp);
    // A later install replaces the recorded messenger; the earlier one stays alive with its own
    // host.
    currentMessenger() = m;
    return m;
}

AppMessenger* AppMessenger::current()
{
    return currentMessenger();
}

void AppMessenger::showSnack(const QString& text)
{
    if (!host_)
        return;
    // The old bar is deleted at once, and the timer restarts below, so the new message gets the
    // full 3 seconds.
    if (bar_)
        delete bar_.data();
    bar_ = new SnackBar(text, host_);
    place();
    bar_->show();
    bar_->raise();
    timer_->start();
}

QString AppMessenger::currentText() const
{
    return bar_ ? static_cast<SnackBar*>(bar_.data())->text() : QString();
}

void AppMessenger::place()
{
    if (!bar_ || !host_)
        return;
    // Example: a host 400 wide gives 384; a host 1200 wide gives 600, placed at x = 300.
    const int w = qMin(host_->width() - 16, 600);
    // heightForWidth returns -1 when height does not depend on width, and the size hint is used
    // then.
    const int h = bar_->heightForWidth(w) > 0 ? bar_->heightForWidth(w) : bar_->sizeHint().height();
    bar_->setGeometry((host_->width() - w) / 2, host_->height() - h - 8, w, h);
}

bool AppMessenger::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == host_ && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

void showGlobalSnack(const QString& text)
{
    if (AppMessenger* m = AppMessenger::current())
        m->showSnack(text);
}

} // namespace tl
