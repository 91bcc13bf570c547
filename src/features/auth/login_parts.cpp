/*
 * Implements the login screen's custom widgets: a gradient submit button with a press-shrink
 * animation and a loading spinner, a decorative backdrop painted once per size into a cached
 * pixmap, a row for one saved account, and a popup listing those rows. SavedAccountsMenu builds
 * one SavedAccountRow per account and turns each row's picked or forgetRequested signal into
 * closing itself and emitting the matching account. Mouse hover and the menu's keyboard highlight
 * both drive the same row flag through setHighlighted. The popup sizes and places itself from the
 * anchor field's geometry when it is constructed.
 */
#include "src/features/auth/login_parts.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

#include <cmath>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/theme/app_tokens.h"
#include "src/core/theme/soft_shadow.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/small_inputs.h"
#include "src/core/widgets/themed_label.h"
#include "src/core/widgets/user_avatar.h"

namespace tl::login {
// ---- GradientButton ----

GradientButton::GradientButton(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The press tween writes scale_ on every step, and paintEvent reads scale_ to scale the
    // button.
    pressAnim_ = new QVariantAnimation(this);
    pressAnim_->setDuration(120);
    pressAnim_->setEasingCurve(QEasingCurve::OutCubic);
    connect(pressAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        scale_ = v.toReal();
        update();
    });
    // Pressing shrinks the button to 98.5% and releasing restores it; animateTo starts from the
    // current scale_, so a quick release reverses smoothly from wherever the shrink had reached.
    connect(this, &QAbstractButton::pressed, this, [this] { animateTo(0.985); });
    connect(this, &QAbstractButton::released, this, [this] { animateTo(1.0); });
    // About 60 ticks a second at 7.5° each gives one turn every 48 ticks (≈0.77 s); fmod keeps
    // spin_ within [0, 360).
    spinner_ = new QTimer(this);
    spinner_->setInterval(16);
    connect(spinner_, &QTimer::timeout, this, [this] {
        spin_ = std::fmod(spin_ + 7.5, 360.0);
        update();
    });
}

void GradientButton::animateTo(qreal scale)
{
    // Stopping first lets the new tween start from the scale now on screen instead of finishing
    // the old one.
    pressAnim_->stop();
    pressAnim_->setStartValue(scale_);
    pressAnim_->setEndValue(scale);
    pressAnim_->start();
}

void GradientButton::setLoading(bool loading)
{
    // A repeated call returns early, so the spinner timer is not restarted.
    if (loading_ == loading)
        return;
    loading_ = loading;
    // The button is disabled while loading, so it cannot be clicked again until loading ends.
    setEnabled(!loading);
    if (loading)
        spinner_->start();
    else
        spinner_->stop();
    update();
}

QSize GradientButton::sizeHint() const
{
    // Height 66 = 4 px top margin + 48 px box + 14 px below for the shadow.
    return QSize(200, 4 + 48 + 14);
}

void GradientButton::changeEvent(QEvent* event)
{
    // Enabled state picks between the gradient and the flat fill, so it needs a repaint.
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

void GradientButton::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppTheme::of(this);
    const AppTokens::LoginColors& colors = AppTokens::login(t.isDark());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Lined up with the fields' boxes; the room below is for the shadow.
    QRectF box(4, 4, width() - 8, 48);
    // The scale is applied around the box centre (translate to it, scale, translate back), so the
    // press shrink stays centred.
    const QPointF c = box.center();
    p.translate(c);
    p.scale(scale_, scale_);
    p.translate(-c);
    const bool pressed = isDown();
    const qreal radius = 14;
    // A shadow narrower than the button, so that its blur stays inside the widget.
    if (!loading_ && !pressed && isEnabled())
        paintSoftShadow(&p, box.adjusted(12, 10, -12, -2), radius, 6, AppColors::withOpacity(AppColors::brand, 0.55));
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    // Loading or disabled gets a flat translucent brand fill; otherwise a diagonal gradient plus a
    // sheen that fades to transparent halfway down.
    if (loading_ || !isEnabled()) {
        p.fillPath(path, AppColors::withOpacity(AppColors::brand, 0.45));
    } else {
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, colors.brandLight);
        g.setColorAt(1, colors.brandDeep);
        p.fillPath(path, g);
        // A faint sheen on the upper half.
        QLinearGradient sheen(box.topLeft(), box.bottomLeft());
        sheen.setColorAt(0, colors.onBrandSheen);
        sheen.setColorAt(0.5, AppColors::withOpacity(colors.onBrandSheen, 0));
        p.fillPath(path, sheen);
    }
    // The focus ring is inset 2 px with its radius reduced by 2, keeping its corners concentric
    // with the box.
    if (hasFocus() && !loading_) {
        p.setPen(QPen(colors.onBrandFocus, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(2, 2, -2, -2), radius - 2, radius - 2);
    }
    // A 20 px track circle with a 100° arc; drawArc takes sixteenths of a degree, and the negative
    // start makes the arc move clockwise as spin_ grows. The early return leaves out the label.
    if (loading_) {
        const qreal s = 20;
        const QRectF arc(c.x() - s / 2, c.y() - s / 2, s, s);
        p.setPen(QPen(colors.onBrandTrack, 2.2));
        p.drawEllipse(arc);
        p.setPen(QPen(colors.onBrand, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(arc, int(-spin_ * 16), 100 * 16);
        return;
    }
    p.setPen(colors.onBrand);
    p.setFont(appFont(15.5 * t.textScale, 700));
    p.drawText(box, Qt::AlignCenter, text());
}

// ---- LoginBackground ----

LoginBackground::LoginBackground(QWidget* parent)
    : QWidget(parent)
{
    // The cached pixmap covers the whole widget, so Qt need not clear it before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage LoginBackground::render(const QSize& size, qreal dpr)
{
    // Allocated in device pixels with the ratio set, so all painting below uses logical
    // coordinates.
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // The light palette is used whatever the current theme.
    const AppTokens::LoginColors& c = AppTokens::login(false);
    image.fill(c.backdrop);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();
    struct Anchor {
        qreal opacity, diameter;
        std::optional<qreal> top, left, right, bottom;
    };
    // A shape uses left/top when given, otherwise right/bottom measured from the far edge.
    // Example: diameter 320, top −40, right −60 gives x = w + 60 − 320 = w − 260, y = −40, partly
    // off screen.
    auto place = [&](const Anchor& a) {
        const qreal x = a.left ? *a.left : w - *a.right - a.diameter;
        const qreal y = a.top ? *a.top : h - *a.bottom - a.diameter;
        return QRectF(x, y, a.diameter, a.diameter);
    };
    const Anchor circles[] = {
        {0.08, 480, -140, -140, {}, {}},
        {0.10, 320, -40, {}, -60, {}},
        {0.07, 200, 120, {}, 60, {}},
        {0.12, 140, 260, 80, {}, {}},
        {0.09, 260, {}, -80, {}, 80},
        {0.11, 180, {}, {}, 40, -40},
        {0.13, 100, {}, {}, 140, 200},
        {0.09, 80, 340, 200, {}, {}},
    };
    // Rings filled as the area between two ellipses: far cheaper than stroking large circles.
    p.setPen(Qt::NoPen);
    // Odd-even filling of an ellipse and one inset by 1.5 px leaves only a 1.5 px band.
    for (const Anchor& a : circles) {
        const QRectF r = place(a);
        QPainterPath ring;
        ring.setFillRule(Qt::OddEvenFill);
        ring.addEllipse(r);
        ring.addEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
        p.fillPath(ring, AppColors::withOpacity(c.backdropInk, a.opacity));
    }
    const Anchor discs[] = {
        {0.12, 500, -180, {}, -180, {}},
        {0.10, 380, {}, -100, {}, -120},
        {0.08, 240, 160, -60, {}, {}},
    };
    p.setPen(Qt::NoPen);
    for (const Anchor& a : discs) {
        p.setBrush(AppColors::withOpacity(AppColors::brand, a.opacity));
        p.drawEllipse(place(a));
    }
    // The dot grid as one tiled picture: thousands of antialiased dots cost far more one by one.
    {
        // A 28 px tile with one dot at its centre.
        QImage tile(QSize(28, 28) * dpr, QImage::Format_ARGB32_Premultiplied);
        tile.setDevicePixelRatio(dpr);
        tile.fill(Qt::transparent);
        QPainter t(&tile);
        t.setRenderHint(QPainter::Antialiasing);
        t.setPen(Qt::NoPen);
        t.setBrush(AppColors::withOpacity(c.backdropInk, 0.06));
        t.drawEllipse(QPointF(14, 14), 1.2, 1.2);
        t.end();
        QBrush dots(tile);
        // Tile centres on multiples of 28, starting at 28.
        dots.setTransform(QTransform::fromTranslate(14, 14));
        // qMax keeps the rectangle from going negative when the widget is under 14 px on a side.
        p.fillRect(QRectF(14, 14, qMax<qreal>(0, w - 14), qMax<qreal>(0, h - 14)), dots);
    }
    // The diagonal lines repeat every 60 px along both axes, so they too are one tiled picture
    // of a single 45° line, shifted so that a line still starts at minus the diagonal.
    {
        // A 60 px tile holding one 45° line.
        QImage tile(QSize(60, 60) * dpr, QImage::Format_ARGB32_Premultiplied);
        tile.setDevicePixelRatio(dpr);
        tile.fill(Qt::transparent);
        QPainter t(&tile);
        t.setRenderHint(QPainter::Antialiasing);
        t.setPen(QPen(AppColors::withOpacity(c.backdropInk, 0.03), 1, Qt::SolidLine, Qt::FlatCap));
        // The copies shifted by ±60 and the 1 px overshoot past each corner keep tiles joining
        // without gaps at their seams.
        for (qreal shift : {-60.0, 0.0, 60.0})
            t.drawLine(QPointF(shift - 1, -1), QPointF(shift + 61, 61));
        t.end();
        const qreal diagonal = std::sqrt(w * w + h * h);
        QBrush lines(tile);
        // fmod keeps the sign, so the offset lies in (−60, 0]. Example: 800×600 gives a diagonal
        // of 1000, and fmod(−1000, 60) = −40.
        lines.setTransform(QTransform::fromTranslate(std::fmod(-diagonal, 60.0), 0));
        p.fillRect(QRectF(0, 0, w, h), lines);
    }
    return image;
}

void LoginBackground::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const qreal dpr = paintDevicePixelRatio(&p);
    const QSize device = size() * dpr;
    // The cache is rebuilt only when the device-pixel size changes (resize or a new pixel ratio);
    // renders_ counts the rebuilds.
    if (cache_.isNull() || cache_.size() != device) {
        cache_ = QPixmap::fromImage(render(size(), dpr));
        ++renders_;
    }
    p.drawPixmap(0, 0, cache_);
}

// ---- SavedAccountRow ----

SavedAccountRow::SavedAccountRow(const SavedAccount& account, QWidget* parent)
    : QWidget(parent)
    , account_(account)
{
    // Needed for the enter/leave events that drive the hover highlight.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(58);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(12);
    // Radius 15 makes the avatar 30 px wide, which the text offset 12 + 30 + 12 in paintEvent
    // assumes.
    auto* avatar = new UserAvatar({.avatarUrl = account.avatarUrl.value_or(QString()),
                                      .displayName = account.displayName,
                                      .radius = 15,
                                      .onTap = [this] { emit picked(); }},
        this);
    // Clicks pass through the avatar to the row, whose mouseReleaseEvent emits picked.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(avatar);
    row->addStretch(1);
    forget_ = new IconButton(QStringLiteral("x"), QStringLiteral("Quên tài khoản này"), this);
    forget_->setIconSize(14);
    forget_->setFixedSize(28, 28);
    connect(forget_, &QAbstractButton::clicked, this, &SavedAccountRow::forgetRequested);
    row->addWidget(forget_);
    setAccessibleName(title());
}

QString SavedAccountRow::title() const
{
    // Falls back to the identifier when the display name is empty.
    return account_.displayName.isEmpty() ? account_.identifier : account_.displayName;
}

QString SavedAccountRow::subtitle() const
{
    // Adds a note that the password must be typed again when none is stored.
    return account_.hasPassword() ? account_.identifier
                                  : account_.identifier + QStringLiteral(" · cần nhập lại mật khẩu");
}

void SavedAccountRow::paintEvent(QPaintEvent*)
{
    // Rows belong to the menu, and the menu to the anchor field, so the theme comes from the
    // field.
    const AppTheme& t = AppTheme::of(parentWidget() ? parentWidget()->parentWidget() : this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered_) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppTokens::login(t.isDark()).rowHover);
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 10, 10);
    }
    // Name and identifier, cut short with an ellipsis when the menu is narrow.
    const qreal left = 12 + 30 + 12;
    const qreal right = forget_->geometry().left() - 8;
    // Clamped at zero so a very narrow menu elides everything rather than taking a negative width.
    const qreal w = qMax<qreal>(0, right - left);
    const QFont nameFont = appFont(14 * t.textScale, 700);
    const QFont subFont = appFont(12 * t.textScale, 400);
    const QFontMetricsF nm(nameFont), sm(subFont);
    const qreal total = nm.height() + 1 + sm.height();
    // The two lines plus a 1 px gap are centred vertically in the 58 px row.
    const qreal top = (height() - total) / 2;
    p.setFont(nameFont);
    p.setPen(AppTokens::login(t.isDark()).strongText);
    p.drawText(
        QRectF(left, top, w, nm.height()), Qt::AlignLeft | Qt::AlignVCenter, nm.elidedText(title(), Qt::ElideRight, w));
    p.setFont(subFont);
    p.setPen(AppTokens::login(t.isDark()).mutedText);
    p.drawText(QRectF(left, top + nm.height() + 1, w, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
        sm.elidedText(subtitle(), Qt::ElideRight, w));
}

void SavedAccountRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Fires only if released inside the row, so a press dragged out of the row does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit picked();
}

void SavedAccountRow::setHighlighted(bool on)
{
    // Shares hovered_ with mouse hover, so the keyboard highlight and the pointer draw the same
    // way.
    hovered_ = on;
    update();
}

void SavedAccountRow::enterEvent(QEnterEvent*)
{
    hovered_ = true;
    update();
}

void SavedAccountRow::leaveEvent(QEvent*)
{
    hovered_ = false;
    update();
}

// ---- SavedAccountsMenu ----

SavedAccountsMenu::SavedAccountsMenu(const QList<SavedAccount>& accounts, QWidget* anchorField)
    : QWidget(anchorField, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    // Translucent so the shadow margin around the card shows the window behind; deleted once
    // closed.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Tài khoản đã lưu"));
    auto* column = new QVBoxLayout(this);
    // Margins reserve room for the shadow: kShadow on the sides and bottom, half of it at the top,
    // plus 6 px of padding above and below.
    column->setContentsMargins(kShadow, kShadow / 2 + 6, kShadow, kShadow + 6);
    column->setSpacing(0);
    for (const SavedAccount& account : accounts) {
        auto* row = new SavedAccountRow(account, this);
        rows_.append(row);
        column->addWidget(row);
        // The account is captured by value, and the menu closes before emitting, so it is gone
        // when the handlers run.
        connect(row, &SavedAccountRow::picked, this, [this, account] {
            close();
            emit accountPicked(account);
        });
        connect(row, &SavedAccountRow::forgetRequested, this, [this, account] {
            close();
            emit forgetRequested(account);
        });
    }
    // Left edge on the field's box, 4 px below it, as wide as the field.
    const auto* field = qobject_cast<StyledField*>(anchorField);
    // Non-StyledField anchors use an inset of 0.
    const int boxInset = field ? field->boxInset() : 0;
    const int fieldWidth = anchorField->width() - 2 * boxInset;
    const QPoint below = anchorField->mapToGlobal(QPoint(boxInset, anchorField->height() - boxInset + 4));
    // Each row is 58 px. Example: 3 accounts give 174 px plus the top and bottom margins.
    const int height = int(accounts.size()) * 58 + column->contentsMargins().top() + column->contentsMargins().bottom();
    // Shifted out by the shadow margins so the painted box's edge lands on the point below the
    // field.
    setGeometry(below.x() - kShadow, below.y() - kShadow / 2, fieldWidth + 2 * kShadow, height);
}

void SavedAccountsMenu::setCurrent(int row)
{
    // With no rows, the modulo below would divide by zero.
    if (rows_.isEmpty())
        return;
    // Wraps both ways. With 3 rows, setCurrent(3) gives 0 and setCurrent(−1) gives 2.
    current_ = (row + int(rows_.size())) % int(rows_.size());
    for (int i = 0; i < rows_.size(); ++i)
        rows_[i]->setHighlighted(i == current_);
}

void SavedAccountsMenu::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Down:
        setCurrent(current_ + 1);
        return;
    case Qt::Key_Up:
        // Up with nothing highlighted (−1) lands on the last row; Down from −1 lands on the first.
        setCurrent(current_ < 0 ? -1 : current_ - 1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter and Delete act only on a highlighted row and reuse the row's signals, so they go
        // through the same close-and-emit handlers as the mouse.
        if (current_ >= 0)
            emit rows_[current_]->picked();
        return;
    case Qt::Key_Delete:
        if (current_ >= 0)
            emit rows_[current_]->forgetRequested();
        return;
    case Qt::Key_Escape:
        close();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SavedAccountsMenu::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppTheme::of(parentWidget());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box mirrors the layout margins, so the card sits exactly around the rows.
    const QRectF box = QRectF(rect()).adjusted(kShadow, kShadow / 2, -kShadow, -kShadow);
    paintSoftShadow(&p, box, 16, 8, QColor::fromRgba(AppColors::shadow));
    const AppTokens::LoginColors& c = AppTokens::login(t.isDark());
    p.setPen(QPen(c.menuBorder, 1));
    p.setBrush(c.menuFill);
    // Inset by half a pixel so the 1 px border lands on whole pixels.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

} // namespace tl::login
