/*
 * Shows one toast per window at its top centre: it slides and fades in, then closes on its timer,
 * a tap, an upward swipe or its action. showAppToast deletes any banner already in the window and
 * creates an AppToastBanner. One QVariantAnimation runs both directions, entry from 0 to 1 and
 * exit from the current progress to 0. setProgress applies that progress to opacity and, through
 * relayout, to vertical position. The opacity effect exists only during entry and exit. The window
 * is filtered for resizes and new children, and current() finds the live banner by an object name
 * that close() clears.
 */
#include "src/core/widgets/app_toast.h"

#include <QAccessible>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/theme/app_tokens.h"
#include "src/core/theme/soft_shadow.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/themed_label.h"
#include "src/core/widgets/wide_layout.h"

namespace tl {

namespace {

constexpr int kAnimMs = 220;
constexpr int kPad = 12; // room for the shadow around the box
// The name marks the window's current banner. close() clears it, so current() never returns a
// banner that is closing.
constexpr const char* kToastName = "tl_app_toast";

AppTokens::ToastTone toneOf(AppToastType type)
{
    switch (type) {
    case AppToastType::Success:
        return AppTokens::ToastTone::Success;
    case AppToastType::Error:
        return AppTokens::ToastTone::Error;
    case AppToastType::Info:
        break;
    }
    return AppTokens::ToastTone::Info;
}

QString iconOf(AppToastType type)
{
    switch (type) {
    case AppToastType::Success:
        return QStringLiteral("check-circle");
    case AppToastType::Error:
        return QStringLiteral("warning-circle");
    case AppToastType::Info:
        break;
    }
    return QStringLiteral("info");
}

class ToastIcon : public QWidget {
public:
    ToastIcon(QString icon, QColor color, int side, QWidget* parent)
        : QWidget(parent)
        , icon_(std::move(icon))
        , color_(color)
    {
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        AppIcons::paint(&p, QRectF(rect()), icon_, color_, AppIcons::Style::Solid);
    }

private:
    QString icon_;
    QColor color_;
};

} // namespace

namespace toast {

// The message is lowered and then searched for each word as a plain substring, so a word inside a
// longer word also counts. Any single hit classifies the message as an error.
bool looksLikeError(const QString& message)
{
    static const QStringList words
        = {QStringLiteral("lỗi"), QStringLiteral("thất bại"), QStringLiteral("không thể"), QStringLiteral("không tìm"),
            QStringLiteral("không được"), QStringLiteral("không ghi"), QStringLiteral("quá lớn"),
            QStringLiteral("quá ngắn"), QStringLiteral("quá dài"), QStringLiteral("tối đa"), QStringLiteral("từ chối"),
            QStringLiteral("hết hạn"), QStringLiteral("vượt"), QStringLiteral("failed"), QStringLiteral("error")};
    const QString lower = message.toLower();
    for (const QString& w : words) {
        if (lower.contains(w, Qt::CaseSensitive))
            return true;
    }
    return false;
}

// Errors get 2600 ms whether or not they have an action; others get 4000 ms with an action and
// 1600 ms without.
int visibleDurationMs(AppToastType type, bool hasAction)
{
    if (type == AppToastType::Error)
        return 2600;
    return hasAction ? 4000 : 1600;
}

} // namespace toast

void showAppToast(QWidget* context, const QString& message, AppToastType type, const QString& actionLabel,
    std::function<void()> onAction)
{
    // An empty or whitespace-only message shows nothing.
    if (!context || message.trimmed().isEmpty())
        return;
    QWidget* window = context->window();
    if (!window)
        return;
    // This tests for null, not empty, so an empty but non-null label still counts as an action and
    // gets the longer duration.
    const bool hasActionLabel = !actionLabel.isNull();
    // Without a label the handler is dropped, so the banner adds no button.
    if (!hasActionLabel)
        onAction = nullptr;
    const int duration = toast::visibleDurationMs(type, hasActionLabel);
    // A newer toast replaces the one on screen at once, without its exit animation, also one
    // that is already running its exit.
    for (AppToastBanner* old : window->findChildren<AppToastBanner*>(Qt::FindDirectChildrenOnly))
        delete old;
    auto* banner = new AppToastBanner(window, message, type, duration, actionLabel, std::move(onAction));
    banner->show();
    banner->raise();
}

void showAppError(QWidget* context, const QString& message)
{
    showAppToast(context, message, AppToastType::Error);
}

void showAppSuccess(
    QWidget* context, const QString& message, const QString& actionLabel, std::function<void()> onAction)
{
    showAppToast(context, message, AppToastType::Success, actionLabel, std::move(onAction));
}

void showAppInfo(QWidget* context, const QString& message)
{
    showAppToast(context, message, AppToastType::Info);
}

void showAppAuto(QWidget* context, const QString& message)
{
    showAppToast(context, message, toast::looksLikeError(message) ? AppToastType::Error : AppToastType::Success);
}

AppToastBanner::AppToastBanner(QWidget* window, const QString& message, AppToastType type, int durationMs,
    const QString& actionLabel, std::function<void()> onAction)
    : QWidget(window)
    , window_(window)
    , message_(message)
    , type_(type)
    , durationMs_(durationMs)
{
    setObjectName(QLatin1String(kToastName));
    setAccessibleName(message);
    setCursor(Qt::PointingHandCursor);
    // Read once here; later resizes do not change the icon size, font size, radius or width limit.
    wide_ = kit::isWide(window);

    auto* row = new QHBoxLayout(this);
    // kPad is added to every margin because the outer band is reserved for the shadow.
    row->setContentsMargins(kPad + 16, kPad + 12, kPad + 12, kPad + 12);
    row->setSpacing(12);
    icon_ = new ToastIcon(iconOf(type), accent(), wide_ ? 28 : 20, this);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    auto* text = new ThemedLabel(message, TextSlot::BodyMedium, this);
    text->setSizeOverride(wide_ ? 16.5 : 14);
    text->setWeightOverride(500);
    text->setColorFn([type](const AppTheme& t) { return AppTokens::toast(toneOf(type), t.isDark()).text; });
    text->setWordWrap(true);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    text_ = text;
    row->addWidget(text, 1);
    if (!actionLabel.isNull() && onAction) {
        auto* action = new QPushButton(actionLabel, this);
        action->setCursor(Qt::PointingHandCursor);
        action->setFocusPolicy(Qt::TabFocus); // reachable by Tab, never taking the focus by itself
        action->setAccessibleName(actionLabel);
        // Half a pixel under the message, which follows the text scale.
        QFont f = appFont(((wide_ ? 16.5 : 14) - 0.5) * AppTheme::of(window).textScale, 700);
        action->setFont(f);
        const QColor accent = this->accent();
        action->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                             " border-radius: 16px; padding: 6px 12px; min-height: 20px; }"
                                             "QPushButton:hover { background: %2; }"
                                             "QPushButton:focus { border: 2px solid %1; }")
                                  .arg(accent.name(), AppColors::withOpacity(accent, 0.12).name(QColor::HexArgb)));
        connect(action, &QPushButton::clicked, this, [this, fn = std::move(onAction)] {
            // Close first, then run the handler at once, without waiting for the exit animation.
            close();
            fn();
        });
        action_ = action;
        row->addWidget(action, 0, Qt::AlignVCenter);
    }

    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer); // a coarse timer may end the toast 5 % early
    // Timeout starts the exit animation through close(); the banner is deleted only when that
    // animation finishes.
    connect(timer_, &QTimer::timeout, this, &AppToastBanner::close);
    timer_->start(durationMs);

    anim_ = new QVariantAnimation(this);
    anim_->setDuration(kAnimMs);
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    anim_->setEasingCurve(QEasingCurve::OutCubic);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toReal()); });
    auto* fade = new QGraphicsOpacityEffect(this);
    // Starts at opacity 0 so the banner does not flash fully opaque before the first animation
    // value arrives.
    fade->setOpacity(0);
    setGraphicsEffect(fade);
    // The same finished signal ends both entry and exit, and closing_ tells which one just ended.
    connect(anim_, &QVariantAnimation::finished, this, [this] {
        if (closing_) {
            emit dismissed();
            deleteLater();
        } else {
            setGraphicsEffect(nullptr); // crisp text once in place
        }
    });
    window->installEventFilter(this);
    relayout();
    anim_->start();

    // Announces the toast to assistive technology as an alert.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

AppToastBanner::~AppToastBanner()
{
    // window_ is guarded, so the filter is removed only while the window still exists.
    if (window_)
        window_->removeEventFilter(this);
}

AppToastBanner* AppToastBanner::current(const QWidget* context)
{
    const QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    return window->findChild<AppToastBanner*>(QLatin1String(kToastName), Qt::FindDirectChildrenOnly);
}

QColor AppToastBanner::accent() const
{
    // The same in both themes.
    return AppTokens::toast(toneOf(type_), false).accent;
}

void AppToastBanner::close()
{
    // Repeated calls, for example a tap after the timer has already fired, start the exit only
    // once.
    if (closing_)
        return;
    closing_ = true;
    timer_->stop();
    setObjectName(QString()); // no longer the current toast of the window
    // The effect was removed once entry finished, so a new one is installed at the current
    // progress to fade out from there.
    if (!graphicsEffect()) {
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(progress_);
        setGraphicsEffect(fade);
    }
    anim_->stop();
    anim_->setStartValue(progress_);
    anim_->setEndValue(0.0);
    anim_->setEasingCurve(QEasingCurve::InCubic);
    // The exit takes time in proportion to how far the banner entered. Example: fully shown gives
    // 220 ms, half entered gives 110 ms, and not entered at all gives the 1 ms floor.
    anim_->setDuration(qMax(1, int(kAnimMs * progress_)));
    anim_->start();
}

void AppToastBanner::setProgress(qreal value)
{
    progress_ = value;
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect()))
        fade->setOpacity(value);
    relayout();
}

void AppToastBanner::relayout()
{
    if (!window_)
        return;
    const int maxBox = wide_ ? 560 : 420;
    const int avail = window_->width() - 24;
    const int hint = layout()->sizeHint().width() - 2 * kPad;
    // The box follows the layout's width, capped by the width limit and the window width minus 24,
    // with a floor of 120. Example: a 360-pixel window and a 500-pixel hint in narrow mode give
    // 336, and the banner is 360 wide including padding. The floor wins over the window width in
    // very small windows.
    const int boxW = qMax(120, qMin(qMin(maxBox, avail), hint));
    const int w = boxW + 2 * kPad;
    // The height is taken for the chosen width, so wrapped text makes the banner taller.
    const int h = layout()->hasHeightForWidth() ? layout()->heightForWidth(w) : layout()->sizeHint().height();
    const int boxH = h - 2 * kPad;
    // Slides down as progress rises. Example: with boxH 60, y is 12 - 21 = -9 at progress 0 and 12
    // at progress 1.
    const int y = 12 - qRound((1.0 - progress_) * 0.35 * boxH);
    // The widget extends kPad beyond the box on every side, so the box's top edge lands at y.
    setGeometry((window_->width() - w) / 2, y - kPad, w, h);
}

void AppToastBanner::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kPad, kPad, -kPad, -kPad);
    const qreal radius = wide_ ? 16 : 12;
    const AppTokens::ToastColors c = AppTokens::toast(toneOf(type_), t.isDark());
    paintSoftShadow(&p, box, radius, 6, c.shadow);
    p.setBrush(c.surface);
    // The half-pixel inset keeps the 1-pixel border inside the box and sharp.
    if (c.border.alpha() > 0) {
        p.setPen(QPen(c.border, 1));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    } else {
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(box, radius, radius);
    }
}

void AppToastBanner::mousePressEvent(QMouseEvent* e)
{
    // Global positions are used so that the banner's own movement while sliding does not distort
    // the drag.
    pressY_ = lastY_ = e->globalPosition().y();
    pressTime_ = lastTime_ = qint64(e->timestamp());
    velocity_ = 0;
    dragged_ = false;
}

void AppToastBanner::mouseMoveEvent(QMouseEvent* e)
{
    const qreal y = e->globalPosition().y();
    const qint64 now = qint64(e->timestamp()); // events can arrive in bursts
    if (qAbs(y - pressY_) > 6)
        dragged_ = true;
    // Pixels per second from the last move, with the interval floored at 1 ms. Example: 10 pixels
    // in 5 ms gives 2000; negative values mean upward movement.
    velocity_ = (y - lastY_) / qMax<qint64>(1, now - lastTime_) * 1000.0;
    lastY_ = y;
    lastTime_ = now;
}

void AppToastBanner::mouseReleaseEvent(QMouseEvent*)
{
    // A tap closes; a drag closes only when it ends moving up.
    if (!dragged_ || velocity_ < 0)
        close();
}

bool AppToastBanner::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_) {
        if (event->type() == QEvent::Resize)
            relayout();
        // Stay above dialogs and sheets opened while the toast is shown.
        if (event->type() == QEvent::ChildAdded)
            QTimer::singleShot(0, this, [this] { raise(); });
    }
    return QWidget::eventFilter(watched, event);
}

void AppToastBanner::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // paintEvent reads its colours from the theme, so a palette change needs a repaint.
    if (event->type() == QEvent::PaletteChange)
        update();
}

} // namespace tl
