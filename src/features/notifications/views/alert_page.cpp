/*
 * Draws the red full-window alert page and its buttons. The constructor builds a column: a
 * stretch, a fixed gap for the bell, the texts, another stretch and the buttons. The caption is
 * the first text, and paintEvent places the bell above that label's top. A QVariantAnimation runs
 * between 0.86 and 1.12 and reverses each time it finishes; its value goes into scale_, which
 * sizes the bell's circle.
 */
#include "src/features/notifications/views/alert_page.h"

#include "src/core/theme/app_icons.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tl {

namespace {

constexpr qreal kBellCircle = 132;

} // namespace

AlertButton::AlertButton(const QString& text, bool filled, QWidget* parent)
    : QAbstractButton(parent)
    , filled_(filled)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QFont f = font();
    // The filled button is the primary one, so it gets larger, heavier text: 17 px extra bold
    // against 15 px demibold.
    f.setPixelSize(filled ? 17 : 15);
    f.setWeight(filled ? QFont::ExtraBold : QFont::DemiBold);
    setFont(f);
}

QSize AlertButton::sizeHint() const
{
    return {240, filled_ ? 56 : 44};
}

void AlertButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge of the rounded rectangle inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (filled_) {
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? QColor(0xF3, 0xF4, 0xF6) : QColor(Qt::white));
        p.drawRoundedRect(r, 16, 16);
        // This pen is the one drawText uses below: red on the white fill, or translucent white for
        // the plain button.
        p.setPen(QColor::fromRgba(AlertPage::kRed));
    } else {
        p.setPen(QColor(255, 255, 255, isDown() ? 170 : 230));
    }
    if (hasFocus()) {
        QPen ring(QColor(255, 255, 255, 200), 2);
        // save and restore keep the ring's pen from replacing the text pen set above.
        p.save();
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(-1, -1, 1, 1), 17, 17);
        p.restore();
    }
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

AlertPage::AlertPage(const QString& caption, std::chrono::milliseconds pulseHalf, QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 40, 28, 32);
    layout->setSpacing(0);
    layout->addStretch(1);
    // Room for the bell: the circle at its largest pulse (132 × 1.12 ≈ 147, cut to int) plus a 28
    // px gap to the texts, 175 px in all.
    layout->addSpacing(int(kBellCircle * 1.12) + 28);
    texts_ = new QVBoxLayout();
    texts_->setSpacing(12);
    layout->addLayout(texts_);
    layout->addStretch(1);
    buttons_ = new QVBoxLayout();
    buttons_->setSpacing(8);
    layout->addLayout(buttons_);
    // Added before any other text, so it is texts_'s first item and anchors the bell in
    // paintEvent.
    QLabel* captionLabel = addText(caption, 22, true, 1);
    QFont f = captionLabel->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    captionLabel->setFont(f);

    pulse_ = new QVariantAnimation(this);
    pulse_->setStartValue(0.86);
    pulse_->setEndValue(1.12);
    // The duration covers one direction only. A full in-and-out cycle takes twice as long, e.g.
    // 1400 ms for 700.
    pulse_->setDuration(int(pulseHalf.count()));
    pulse_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        scale_ = v.toReal();
        // Only a strip from the top is repainted: 40 px of margin plus 1.2 circles (≈198 px) plus
        // half the height. The bell lies inside that strip.
        update(QRect(0, 0, width(), int(40 + kBellCircle * 1.2 + height() / 2)));
    });
    // Forward and back, for as long as the page lives.
    connect(pulse_, &QVariantAnimation::finished, this, [this] {
        pulse_->setDirection(pulse_->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                : QAbstractAnimation::Forward);
        pulse_->start();
    });
    pulse_->start();
}

QLabel* AlertPage::addText(const QString& text, int pixelSize, bool bold, int maxLines)
{
    auto* label = new QLabel(this);
    QFont f = font();
    f.setPixelSize(pixelSize);
    f.setWeight(bold ? QFont::ExtraBold : QFont::Normal);
    label->setFont(f);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    // The height is capped at maxLines line spacings plus 2 px. With word wrap on, longer text is
    // clipped rather than growing the column.
    label->setMaximumHeight(QFontMetrics(f).lineSpacing() * maxLines + 2);
    label->setText(text);
    texts_->addWidget(label);
    return label;
}

void AlertPage::addButton(AlertButton* button)
{
    // Reparenting gives the page ownership of buttons that were created without a parent.
    button->setParent(this);
    buttons_->addWidget(button);
}

void AlertPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(kRed));
    p.setRenderHint(QPainter::Antialiasing);
    // The bell sits above the texts, centred where the layout left room for it.
    const QWidget* first = texts_->count() ? texts_->itemAt(0)->widget() : nullptr;
    // The bell's bottom sits 28 px above the first label, matching the gap the constructor
    // reserved. With no texts it falls back to mid-height.
    const qreal bottom = first ? first->geometry().top() - 28 : height() / 2.0;
    // The centre lies half of the reserved 1.12-sized circle above that bottom, so the circle at
    // its largest pulse fills the gap exactly.
    const QPointF centre(width() / 2.0, bottom - kBellCircle * 1.12 / 2);
    const qreal side = kBellCircle * scale_;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 56));
    p.drawEllipse(centre, side / 2, side / 2);
    // The icon takes half the circle's side, so it pulses together with the circle.
    const qreal icon = side * 0.5;
    AppIcons::paint(&p, QRectF(centre.x() - icon / 2, centre.y() - icon / 2, icon, icon),
        QStringLiteral("bell-ringing"), Qt::white, AppIcons::Style::Solid);
}

} // namespace tl
