/*
 * Small widgets shared by the task detail, plus one helper for writes. TaskSection is either a
 * bordered card or a collapsible header with a chevron, count badge and trailing action slot.
 * statusActionLabelButton picks its icon and colour from the label text. CopyDescriptionButton
 * copies text and shows a check for two seconds. runReported awaits a write and turns a thrown
 * exception into an error toast.
 */
#include "src/features/tasks/task_detail_pills.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/kit_buttons.h"

namespace tl {

namespace {
}

// collapsible chooses between two modes. A collapsible section is flat, has a chevron, toggles on
// header clicks and starts folded. Otherwise it is a rounded card drawn in paintEvent that is
// always expanded.
TaskSection::TaskSection(const QString& icon, const QString& title, bool collapsible, QWidget* parent)
    : QWidget(parent)
    , collapsible_(collapsible)
    , expanded_(!collapsible)
{
    const AppTheme& t = AppTheme::of(this);
    auto* column = new QVBoxLayout(this);
    // A 1 px inset in card mode keeps child widgets from covering the painted border.
    column->setContentsMargins(collapsible ? 0 : 1, collapsible ? 0 : 1, collapsible ? 0 : 1, collapsible ? 0 : 1);
    column->setSpacing(0);
    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("taskSectionHeader"));
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(collapsible ? 4 : 14, 10, collapsible ? 4 : 10, 10);
    row->setSpacing(8);
    if (collapsible) {
        chevron_ = new QLabel(header_);
        chevron_->setPixmap(AppIcons::pixmap(QStringLiteral("caret-right"), 16, t.mutedText, devicePixelRatioF()));
        row->addWidget(chevron_);
        // Only collapsible headers are filtered, so only they respond to clicks.
        header_->installEventFilter(this);
        header_->setCursor(Qt::PointingHandCursor);
    }
    auto* iconLabel = new QLabel(header_);
    iconLabel->setPixmap(AppIcons::pixmap(icon, 18, AppColors::brandColor, devicePixelRatioF()));
    row->addWidget(iconLabel);
    auto* titleLabel = new QLabel(title, header_);
    titleLabel->setObjectName(QStringLiteral("taskSectionTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    QFont f = t.text.titleSmall.font();
    f.setBold(true);
    titleLabel->setFont(f);
    row->addWidget(titleLabel);
    count_ = new QLabel(header_);
    count_->setObjectName(QStringLiteral("taskSectionCount"));
    count_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 0 7px; }")
                              .arg(t.scheme.surfaceContainerHigh.name(), t.mutedText.name()));
    count_->hide();
    row->addWidget(count_);
    row->addStretch(1);
    trailingSlot_ = new QWidget(header_);
    auto* slot = new QHBoxLayout(trailingSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    row->addWidget(trailingSlot_);
    column->addWidget(header_);
    auto* bodyHost = new QWidget(this);
    bodyBox_ = new QVBoxLayout(bodyHost);
    bodyBox_->setContentsMargins(
        collapsible ? 0 : 14, collapsible ? 6 : 12, collapsible ? 0 : 14, collapsible ? 4 : 14);
    column->addWidget(bodyHost);
    // Because expanded_ is !collapsible, the body starts hidden exactly when the section can fold.
    bodyHost->setVisible(expanded_);
    body_ = bodyHost;
}

void TaskSection::setBody(QWidget* body)
{
    bodyBox_->addWidget(body);
}

void TaskSection::setTrailing(QWidget* action)
{
    // Each call appends to the trailing slot, so several actions line up side by side.
    trailingSlot_->layout()->addWidget(action);
}

void TaskSection::setCount(std::optional<int> count)
{
    // std::nullopt hides the badge. A value shows it with that number, including 0.
    count_->setVisible(count.has_value());
    if (count)
        count_->setText(QString::number(*count));
}

void TaskSection::setExpanded(bool expanded)
{
    // The collapsible_ guard also protects chevron_, which exists only for collapsible sections.
    if (!collapsible_ || expanded_ == expanded)
        return;
    expanded_ = expanded;
    body_->setVisible(expanded);
    const AppTheme& t = AppTheme::of(this);
    chevron_->setPixmap(AppIcons::pixmap(
        expanded ? QStringLiteral("caret-down") : QStringLiteral("caret-right"), 16, t.mutedText, devicePixelRatioF()));
}

bool TaskSection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == header_ && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The trailing action sits outside the tappable area.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // at and trailingSlot_'s geometry are both in header_ coordinates, since the slot is a
        // child of header_. Clicks on the trailing action therefore do not toggle the section.
        if (!trailingSlot_->geometry().contains(at))
            setExpanded(!expanded_);
    }
    return QWidget::eventFilter(watched, event);
}

void TaskSection::paintEvent(QPaintEvent*)
{
    // A collapsible section draws no frame of its own.
    if (collapsible_)
        return;
    const AppTheme& t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The rectangle is inset by half a pixel so the 1 px pen lands on whole pixels inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(t.line, 1));
    p.setBrush(t.isDark() ? t.scheme.surfaceContainer : t.scheme.surfaceContainerLowest);
    p.drawRoundedRect(box, 12, 12);
    // The separator line runs just under the header across the card's inner width.
    const qreal y = header_->geometry().bottom() + 0.5;
    p.drawLine(QPointF(1, y), QPointF(width() - 1, y));
}

QWidget* statusActionLabelButton(const QString& label, bool filled, bool enabled, QWidget* parent)
{
    const AppTheme& t = AppTheme::of(parent);
    // Styling is chosen by comparing label text. The reopen label gets muted colour and a circular
    // arrow, the four completion labels get a check, and any other label gets a right arrow.
    const bool reopen = label == QStringLiteral("Mở lại");
    const QColor colour = reopen ? t.mutedText : AppColors::brandColor;
    const bool check = label == QStringLiteral("Hoàn thành") || label == QStringLiteral("Xác nhận hoàn thành")
        || label == QStringLiteral("Báo đã xong") || label == QStringLiteral("Đã báo xong");
    const QString icon = check ? QStringLiteral("check")
        : reopen               ? QStringLiteral("arrow-clockwise")
                               : QStringLiteral("arrow-right");
    auto* b = new QPushButton(label, parent);
    b->setObjectName(QStringLiteral("statusButton"));
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(AppIcons::icon(icon, filled ? QColor(Qt::white) : colour, AppIcons::Style::Solid));
    b->setEnabled(enabled);
    // The outlined style uses 4 px by 13 px padding plus a 1 px border, which matches the filled
    // style's 5 px by 14 px padding, so both styles have the same size.
    b->setStyleSheet(filled
            ? QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 15px;"
                             " padding: 5px 14px; font-weight: 600; }")
                  .arg(colour.name())
            : QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1;"
                             " border-radius: 15px; padding: 4px 13px; font-weight: 600; }"
                             " QPushButton:disabled { color: %2; border-color: %2; }")
                  .arg(colour.name(), t.faintText.name()));
    return b;
}

CopyDescriptionButton::CopyDescriptionButton(const QString& text, QWidget* parent)
    : QWidget(parent)
    , text_(text)
{
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    button_ = new IconButton(QStringLiteral("copy"), QStringLiteral("Sao chép mô tả"), this);
    button_->setIconSize(16);
    box->addWidget(button_);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(2000);
    connect(timer_, &QTimer::timeout, this, [this] { setCopied(false); });
    connect(button_, &QAbstractButton::clicked, this, &CopyDescriptionButton::copy);
}

void CopyDescriptionButton::copy()
{
    QApplication::clipboard()->setText(text_);
    setCopied(true);
    showAppSuccess(this, QStringLiteral("Đã sao chép mô tả"));
    // Restarting the single-shot timer on each copy keeps the check visible for 2000 ms after the
    // latest click.
    timer_->start();
}

void CopyDescriptionButton::setCopied(bool copied)
{
    copied_ = copied;
    button_->setIconName(copied ? QStringLiteral("check") : QStringLiteral("copy"));
    // An invalid QColor is passed when not copied, reverting the icon colour.
    button_->setIconColor(copied ? AppColors::brandColor : QColor());
}

// Returns true when the write completes. On any exception it shows failurePrefix plus the message,
// or the prefix alone for non-std exceptions, and returns false without rethrowing.
QCoro::Task<bool> runReported(QWidget* widget, QCoro::Task<> write, QString failurePrefix)
{
    // The widget may be destroyed during the await, so the QPointer decides afterwards whether a
    // toast can still be shown.
    QPointer<QWidget> context(widget); // taken before the first wait
    try {
        co_await std::move(write);
        co_return true;
    } catch (const std::exception& e) {
        if (context)
            showAppError(context, failurePrefix + QString::fromUtf8(e.what()));
    } catch (...) {
        if (context)
            showAppError(context, failurePrefix);
    }
    co_return false;
}

} // namespace tl
