/*
 * Holds small shared widgets: a text field painted around a QLineEdit in two looks, a search pill,
 * a section heading, count badges, an overlay scroll bar and a plain wrapper. StyledField keeps
 * its line edit inside a painted box. Focus events from the edit drive a 0-to-1 animation, and its
 * progress_ blends fill, border, glow and icon in the painting methods. relayout places the edit,
 * and any trailing buttons, whenever the size or the text scale changes. AppScrollbar hides an
 * area's own vertical bar and shows a synced bar of its own for a short while after each scroll.
 */
#include "src/core/widgets/small_inputs.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include "platform/state/widget_watch.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/theme/app_tokens.h"
#include "src/core/theme/soft_shadow.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/themed_label.h"

namespace tl {

namespace {

constexpr int kGlow = 6; // room around the field's box for its focus glow
// The field's box from top to bottom: padding, the floated label's line, the text's line,
// padding; the two lines grow with the text scale.
constexpr qreal kFieldPad = 8;
constexpr qreal kLabelLine = 16;
constexpr qreal kTextLine = 26;
// A field with a hint: a box of fixed height with less room for its glow.
constexpr int kHintGlow = 4;
// A hint field's height does not follow the text scale: sizeHint gives 320 by 50 + 2 × 4 = 58.
constexpr qreal kHintHeight = 50;
constexpr qreal kHintRadius = 12;

// Linear blend of every channel, alpha included: t = 0 gives a, t = 1 gives b and t = 0.25 a
// quarter of the way. The callers pass progress_ as t.
QColor mix(const QColor& a, const QColor& b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
        a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

} // namespace

// ---- StyledField --------------------------------------------------------------------------

StyledField::StyledField(const Fields& fields, QWidget* parent)
    : QWidget(parent)
    , fields_(fields)
{
    // Starts from the obscure flag; the eye button and setObscured flip it later.
    obscured_ = fields.obscure;
    const QString name = hasHint() ? fields.hint : fields.label;
    setAccessibleName(name);
    // The wrapper takes no focus itself. Hint fields forward focus to the edit through the proxy
    // below, so focusing the field focuses the text.
    setFocusPolicy(Qt::NoFocus);
    edit_ = new QLineEdit(this);
    edit_->setFrame(false);
    edit_->setAccessibleName(name);
    if (hasHint()) {
        edit_->setPlaceholderText(fields.hint);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::IBeamCursor);
        setFocusProxy(edit_);
    }
    edit_->setInputMethodHints(fields.keyboardType);
    edit_->setReadOnly(fields.readOnly);
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; }"));
    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::textChanged, this, [this] { update(); });
    connect(edit_, &QLineEdit::returnPressed, this, &StyledField::submitted);
    // The eye button exists only on editable, obscured fields without a hint.
    if (fields.obscure && !fields.readOnly && !hasHint()) {
        eye_ = new IconButton(QStringLiteral("eye-slash"), QStringLiteral("Hiện mật khẩu"), this);
        eye_->setIconSize(20);
        connect(eye_, &IconButton::clicked, this, [this] {
            obscured_ = !obscured_;
            applyObscured();
        });
    }
    if (fields.readOnly && fields.obscure) {
        // Read-only hidden text offers no selection.
        edit_->setFocusPolicy(Qt::NoFocus);
        // Mouse events fall through to the field, whose mousePressEvent then leaves the edit
        // unfocused because its policy is NoFocus.
        edit_->setAttribute(Qt::WA_TransparentForMouseEvents);
        edit_->setContextMenuPolicy(Qt::NoContextMenu);
    }
    // progress_ runs from 0 (unfocused) to 1 (focused) over 160 ms, and each step repaints.
    anim_ = new QVariantAnimation(this);
    anim_->setDuration(160);
    anim_->setEasingCurve(QEasingCurve::OutCubic);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toReal();
        update();
    });
    // Both calls need the edit to exist, since they set its echo mode, font and geometry.
    applyObscured();
    applyTextScale();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

qreal StyledField::textScale() const
{
    return AppTheme::of(this).textScale;
}

// Sets the edit's font at 14.5 px times the theme's text scale (18.125 at 1.25), and for hint
// fields also its text, placeholder and selection colours. It then refreshes the size hint and
// layout, since the plain field's line heights depend on the scale.
void StyledField::applyTextScale()
{
    if (hasHint()) {
        const AppTheme& t = AppTheme::of(this);
        const AppTokens::HintFieldColors c = AppTokens::hintField(t.isDark());
        edit_->setFont(appFont(14.5 * t.textScale, 500));
        QPalette pal = edit_->palette();
        pal.setColor(QPalette::Text, c.text);
        pal.setColor(QPalette::PlaceholderText, c.placeholder);
        pal.setColor(QPalette::Highlight, AppColors::withOpacity(AppColors::brand, 0.35));
        pal.setColor(QPalette::HighlightedText, c.text);
        edit_->setPalette(pal);
    } else {
        edit_->setFont(appFont(14.5 * textScale()));
    }
    updateGeometry();
    relayout();
    update();
}

void StyledField::changeEvent(QEvent* event)
{
    // The base handler runs first. ParentChange is handled alongside the others, so a reparented
    // field re-reads AppTheme::of.
    QWidget::changeEvent(event);
    // A theme switch (text scale included) reaches the field as a font, palette or style change.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange)
        applyTextScale();
}

QString StyledField::text() const
{
    return edit_->text();
}
void StyledField::setText(const QString& text)
{
    edit_->setText(text);
}

// A plain field's height is two paddings, the two lines scaled, and the glow on both sides: at
// scale 1 that is 16 + 42 + 12 = 70, and at 1.25 it is ceil(68.5) + 12 = 81.
QSize StyledField::sizeHint() const
{
    if (hasHint())
        return {320, int(kHintHeight + 2 * kHintGlow)};
    const qreal k = textScale();
    return {280, qCeil(2 * kFieldPad + (kLabelLine + kTextLine) * k) + 2 * kGlow};
}

// The margin between the widget's edge and its painted box, left free for the glow.
int StyledField::boxInset() const
{
    return hasHint() ? kHintGlow : kGlow;
}

QSize StyledField::minimumSizeHint() const
{
    // The height never goes below the preferred one; hint fields may narrow to 160 px.
    return {hasHint() ? 160 : QWidget::minimumSizeHint().width(), sizeHint().height()};
}

void StyledField::setObscured(bool obscured)
{
    obscured_ = obscured;
    applyObscured();
}

// The widget is reparented and shown. relayout positions trailing widgets only in hint fields, and
// the last one added ends up rightmost.
void StyledField::addTrailing(QWidget* button)
{
    button->setParent(this);
    trailing_.append(button);
    button->show();
    relayout();
}

// Hint fields mask by obscured_ alone and reset the style sheet with the mask character on each
// call. Other fields mask only when both fields_.obscure and obscured_ are set, and keep the eye's
// icon, name and tooltip in step.
void StyledField::applyObscured()
{
    if (hasHint()) {
        edit_->setEchoMode(obscured_ ? QLineEdit::Password : QLineEdit::Normal);
        // The bullet as the mask character, whatever the style would pick.
        edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; "
                                            "lineedit-password-character: 8226; }"));
        return;
    }
    edit_->setEchoMode(fields_.obscure && obscured_ ? QLineEdit::Password : QLineEdit::Normal);
    if (eye_) {
        eye_->setIconName(obscured_ ? QStringLiteral("eye-slash") : QStringLiteral("eye"));
        eye_->setAccessibleName(obscured_ ? QStringLiteral("Hiện mật khẩu") : QStringLiteral("Ẩn mật khẩu"));
        eye_->setToolTip(eye_->accessibleName());
    }
}

// A repeated call with the same state is ignored. Otherwise the animation restarts from the
// current progress_, so a focus change mid-animation reverses smoothly instead of jumping.
void StyledField::setFocusedLook(bool focused)
{
    if (focused == focused_)
        return;
    focused_ = focused;
    anim_->stop();
    anim_->setStartValue(progress_);
    anim_->setEndValue(focused ? 1.0 : 0.0);
    anim_->start();
}

// Read-only fields never take the focused look, but FocusOut always clears it. The event is not
// consumed.
bool StyledField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_) {
        if (event->type() == QEvent::FocusIn && !fields_.readOnly)
            setFocusedLook(true);
        else if (event->type() == QEvent::FocusOut)
            setFocusedLook(false);
    }
    return QWidget::eventFilter(watched, event);
}

// A click on the box outside the edit still focuses the edit, unless the edit was made
// unfocusable.
void StyledField::mousePressEvent(QMouseEvent* event)
{
    if (edit_->focusPolicy() != Qt::NoFocus)
        edit_->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void StyledField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// In hint fields, trailing widgets run right to left from 6 px inside the box's right edge, with 2
// px gaps, each vertically centred. The edit fills from 46 px in to 4 px short of them, at least
// 10 px wide. At width 320 the box runs from 4 to 316, so a 32 px button lands at 278 and the edit
// spans from 50 with width 276 − 50 − 4 = 222.
void StyledField::relayout()
{
    if (hasHint()) {
        const QRectF box = QRectF(rect()).adjusted(kHintGlow, kHintGlow, -kHintGlow, -kHintGlow);
        qreal right = box.right() - 6;
        for (auto it = trailing_.rbegin(); it != trailing_.rend(); ++it) {
            QWidget* b = *it;
            const QSize s = b->sizeHint();
            right -= s.width();
            b->setGeometry(int(right), int(box.center().y() - s.height() / 2.0), s.width(), s.height());
            right -= 2;
        }
        const qreal left = box.left() + 46;
        edit_->setGeometry(int(left), int(box.top()), int(qMax<qreal>(10, right - left - 4)), int(box.height()));
        return;
    }
    const QRect box = rect().adjusted(kGlow, kGlow, -kGlow, -kGlow);
    // 14 px padding, a 20 px icon and a 12 px gap put the text 46 px into the box, where
    // paintEvent draws the label.
    const int left = box.left() + 14 + 20 + 12;
    // Leaves 44 px for the eye button, or else 14 px of padding.
    const int right = eye_ ? box.right() - 44 : box.right() - 14;
    // QLineEdit keeps 2 px before its text; line the text up with the label.
    const qreal k = textScale();
    // The edit sits under the label line: at scale 1 its top is 8 + 16 = 24 px into the box and
    // its height is 26.
    edit_->setGeometry(
        left - 2, box.top() + qRound(kFieldPad + kLabelLine * k), qMax(10, right - left + 2), qCeil(kTextLine * k));
    if (eye_) {
        const QSize s = eye_->sizeHint();
        eye_->setGeometry(box.right() - 6 - s.width(), box.center().y() - s.height() / 2 + 1, s.width(), s.height());
    }
}

// The edit draws the text; this method paints only the box, the border and the icon.
void StyledField::paintHintField(QPainter& p)
{
    const AppTheme& t = AppTheme::of(this);
    const AppTokens::HintFieldColors c = AppTokens::hintField(t.isDark());
    const QRectF box = QRectF(rect()).adjusted(kHintGlow, kHintGlow, -kHintGlow, -kHintGlow);
    const QColor accent = QColor::fromRgba(AppColors::brand);
    // The glow is skipped while the field is essentially unfocused; its blur and opacity grow with
    // progress_.
    if (progress_ > 0.001)
        paintSoftShadow(&p, box, kHintRadius, 5 * progress_, AppColors::withOpacity(accent, 0.22 * progress_));
    // The border widens from 1 to 1.5 px. The stroke is inset by half its width, with the radius
    // reduced to match, so it stays inside the filled box.
    const qreal width = 1 + 0.5 * progress_;
    p.setPen(Qt::NoPen);
    p.setBrush(mix(c.fill, c.focusFill, progress_));
    p.drawRoundedRect(box, kHintRadius, kHintRadius);
    p.setPen(QPen(mix(c.border, accent, progress_), width));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(
        box.adjusted(width / 2, width / 2, -width / 2, -width / 2), kHintRadius - width / 2, kHintRadius - width / 2);
    // The icon grows from 20 to 21 px and moves left by half the growth to stay centred. It
    // switches to the solid style past halfway.
    const qreal iconSize = 20 + progress_;
    AppIcons::paint(&p, QRectF(box.left() + 15 - progress_ / 2, box.center().y() - iconSize / 2, iconSize, iconSize),
        fields_.icon, mix(c.icon, accent, progress_),
        progress_ > 0.5 ? AppIcons::Style::Solid : AppIcons::Style::Outline);
}

void StyledField::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hasHint()) {
        paintHintField(p);
        return;
    }
    const QRectF box = QRectF(rect()).adjusted(kGlow, kGlow, -kGlow, -kGlow);
    const QColor brand = QColor::fromRgba(AppColors::brand);
    const QColor muted = t.scheme.onSurfaceVariant;
    // Read-only fields get a flat fill, with no border or glow.
    if (fields_.readOnly) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.isDark() ? AppColors::withOpacity(0xFF1E293B, 0.4) : AppColors::withOpacity(0xFFF1F3F5, 0.6));
        p.drawRoundedRect(box, 12, 12);
    } else {
        if (progress_ > 0)
            paintSoftShadow(&p, box, 12, 4 * progress_ + 0.01, AppColors::withOpacity(brand, 0.14 * progress_));
        const QColor fill = t.pick(0xFFF1F3F5, 0xFF1F2C34);
        const QColor idle = t.pick(0xFFE4E7EC, 0xFF2A3942);
        // The border widens from 1 to 1.8 px, and its colour blends from idle to brand as focus
        // progresses.
        const qreal width = 1 + 0.8 * progress_;
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 12, 12);
        p.setPen(QPen(mix(idle, brand, progress_), width));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), 12 - width / 2, 12 - width / 2);
    }
    const QColor accent = mix(muted, brand, progress_);
    AppIcons::paint(&p, QRectF(box.left() + 14, box.center().y() - 10, 20, 20), fields_.icon, accent);
    // The label rests in the field while it is empty and unfocused, and floats above the text
    // otherwise.
    const bool floated = focused_ || !edit_->text().isEmpty();
    // A floated label is 11.5 px at weight 600 in the label line; a resting label is 13 px at
    // weight 500, centred in the whole box. The size switches at once, while the colour animates.
    const qreal labelPx = floated ? 11.5 : 13;
    QFont f = appFont(labelPx * t.textScale, floated ? 600 : 500);
    p.setFont(f);
    p.setPen(accent);
    const qreal left = box.left() + 46;
    const QRectF labelRect = floated ? QRectF(left, box.top() + kFieldPad, box.width() - 60, kLabelLine * t.textScale)
                                     : QRectF(left, box.top(), box.width() - 60, box.height());
    p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, fields_.label);
}

// ---- SearchPill ---------------------------------------------------------------------------

namespace {

// A focusable, rounded search button painted from the theme. It only emits clicked, and SearchPill
// gives that click its action.
class Pill : public QAbstractButton {
public:
    Pill(const QString& label, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override { return {200, 40}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A radius of half the height makes the ends fully round.
        const qreal k = r.height() / 2;
        if (t.isDark()) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.scheme.surfaceContainerHighest);
        } else {
            p.setPen(QPen(QColor::fromRgba(0xFFE4E7EC), 1));
            p.setBrush(QColor::fromRgba(0xFFF1F3F5));
        }
        p.drawRoundedRect(r, k, k);
        // A light overlay in the scheme's text colour: 4% on hover and 8% while pressed.
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::withOpacity(t.scheme.onSurface, isDown() ? 0.08 : 0.04));
            p.drawRoundedRect(r, k, k);
        }
        // The focus ring is 2 px wide and inset 1 px, so it stays inside the shape.
        if (hasFocus()) {
            p.setPen(QPen(QColor::fromRgba(AppColors::brand), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), k - 1, k - 1);
        }
        const QColor c = t.scheme.onSurfaceVariant;
        AppIcons::paint(&p, QRectF(14, height() / 2.0 - 10, 20, 20), QStringLiteral("magnifying-glass"), c);
        p.setFont(appFont(14 * t.textScale));
        p.setPen(c);
        p.drawText(QRectF(44, 0, width() - 56, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    // Return and Enter click as well, in addition to the Space key that QAbstractButton handles.
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }
};

} // namespace

// The pill stretches across the row, with an optional trailing widget beside it that is reparented
// into this row.
SearchPill::SearchPill(const QString& label, QWidget* trailing, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    pill_ = new Pill(label, this);
    row->addWidget(pill_, 1);
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    // The signal goes out first. Then, if this widget sits in a state container whose
    // openSearchProvider gives a non-empty callback, that callback is called with this widget.
    connect(pill_, &QAbstractButton::clicked, this, [this] {
        emit searchRequested();
        auto* container = state::containerOf(this);
        if (const OpenSearch open = container ? container->read(openSearchProvider) : OpenSearch {})
            open(this);
    });
}

// ---- SectionLabel -------------------------------------------------------------------------

namespace {

// Paints an accent dot followed by the label in upper case, elided to the width.
class SectionText : public QWidget {
public:
    SectionText(const QString& label, QWidget* parent)
        : QWidget(parent)
        , label_(label.toUpper())
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QString label_;
    QSize sizeHint() const override
    {
        const TextStyle s = AppTheme::of(this).text.labelSmall;
        const QFontMetricsF fm(s.font());
        // 10 px for the 4 px dot and its gap, the text's advance rounded up, and 1 px spare.
        return {10 + qCeil(fm.horizontalAdvance(label_)) + 1, qCeil(fm.height())};
    }
    // May shrink to 16 px wide, because paintEvent elides the text to fit.
    QSize minimumSizeHint() const override { return {16, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(AppColors::brand));
        // A round 4 px dot, vertically centred at the left edge.
        p.drawRoundedRect(QRectF(0, height() / 2.0 - 2, 4, 4), 2, 2);
        const TextStyle s = t.text.labelSmall;
        p.setFont(s.font());
        p.setPen(t.scheme.onSurfaceVariant);
        const QFontMetricsF fm(s.font());
        p.drawText(QRectF(10, 0, width() - 10, height()), Qt::AlignLeft | Qt::AlignVCenter,
            fm.elidedText(label_, Qt::ElideRight, width() - 10));
    }
};

} // namespace

SectionLabel::SectionLabel(const QString& label, const QMargins& padding, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding);
    text_ = new SectionText(label, this);
    row->addWidget(text_);
    row->addStretch(1);
    setAccessibleName(label);
}

QString SectionLabel::shownText() const
{
    // text_ is always the SectionText made in the constructor, so the static cast holds. It
    // returns the upper-case form as shown.
    return static_cast<SectionText*>(text_)->label_;
}

// ---- CountBadge ---------------------------------------------------------------------------

std::optional<QString> countBadgeText(qint64 count, qint64 max)
{
    // Counts below 1 give no badge. Counts above max show max followed by '+', so 150 with max 99
    // gives "99+".
    if (count < 1)
        return std::nullopt;
    if (count > max)
        return QString::number(max) + u'+';
    return QString::number(count);
}

namespace {

// At least 18 px wide, so a single digit sits in a circle; wider text gets 5 px on each side. The
// radius of 9 in paintCountBadge rounds the ends of this 18 px height.
QSizeF badgeSize(const QString& text)
{
    const QFontMetricsF fm(appFont(11, 700));
    return {qMax<qreal>(18, fm.horizontalAdvance(text) + 10), 18};
}

} // namespace

// 0 when there is no badge, so callers can add it to their widths unconditionally.
qreal countBadgeWidth(qint64 count, qint64 max)
{
    const std::optional<QString> text = countBadgeText(count, max);
    return text ? badgeSize(*text).width() : 0;
}

// leftCentre is the badge's left edge at its vertical middle. The return value is the width drawn,
// or 0, for callers placing things after it.
qreal paintCountBadge(QPainter* painter, const QPointF& leftCentre, qint64 count, qint64 max)
{
    const std::optional<QString> text = countBadgeText(count, max);
    if (!text)
        return 0;
    const QSizeF size = badgeSize(*text);
    const QRectF r(leftCentre.x(), leftCentre.y() - size.height() / 2, size.width(), size.height());
    // Saving and restoring keeps the caller's pen, brush, font and render hints unchanged.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgba(AppColors::counter));
    painter->drawRoundedRect(r, 9, 9);
    painter->setFont(appFont(11, 700));
    painter->setPen(Qt::white);
    painter->drawText(r, Qt::AlignCenter, *text);
    painter->restore();
    return size.width();
}

CountBadge::CountBadge(qint64 count, qint64 max, QWidget* parent)
    : QWidget(parent)
    , count_(count)
    , max_(max)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCount(count);
}

void CountBadge::setCount(qint64 count)
{
    count_ = count;
    const std::optional<QString> t = text();
    setAccessibleName(t ? *t + QStringLiteral(" chưa đọc") : QString());
    // The fixed size follows the text and is 0 by 0 with no badge, so the widget then takes no
    // space.
    setFixedSize(sizeHint());
    update();
}

QSize CountBadge::sizeHint() const
{
    const std::optional<QString> t = text();
    if (!t)
        return {0, 0};
    const QSizeF s = badgeSize(*t);
    return {qCeil(s.width()), qCeil(s.height())};
}

void CountBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintCountBadge(&p, QPointF(0, height() / 2.0), count_, max_);
}

// ---- AppScrollbar -------------------------------------------------------------------------

AppScrollbar::AppScrollbar(QAbstractScrollArea* area)
    : QObject(area)
    , area_(area)
{
    // The area's own bar is switched off. bar_ is a child of the area laid over its viewport, and
    // it starts hidden. Having the area as QObject parent deletes this helper with it.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bar_ = new QScrollBar(Qt::Vertical, area);
    bar_->setAccessibleName(QStringLiteral("Thanh cuộn"));
    bar_->setFocusPolicy(Qt::NoFocus);
    bar_->hide();
    // After 900 ms the bar hides, unless it is being dragged or hovered; in that case the timer is
    // restarted.
    hide_ = new QTimer(this);
    hide_->setSingleShot(true);
    hide_->setInterval(900);
    connect(hide_, &QTimer::timeout, this, [this] {
        if (bar_->isSliderDown() || bar_->underMouse()) {
            hide_->start();
            return;
        }
        bar_->hide();
    });
    QScrollBar* inner = area->verticalScrollBar();
    // Range changes only sync. Value changes also reveal the bar, so it shows whenever the content
    // scrolls, whether by wheel, keys or code.
    connect(inner, &QScrollBar::rangeChanged, this, &AppScrollbar::sync);
    connect(inner, &QScrollBar::valueChanged, this, [this] {
        sync();
        reveal();
    });
    // Dragging bar_ scrolls the area. sync blocks bar_'s signals, so copying the value back does
    // not loop.
    connect(bar_, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    // The filter catches the area's resizes, so the bar stays on the viewport's right edge.
    area->installEventFilter(this);
    sync();
}

bool AppScrollbar::isThumbShown() const
{
    return bar_->isVisible();
}

// Copies the range, steps and value from the area's own bar. With nothing to scroll (maximum not
// above minimum), the bar is hidden.
void AppScrollbar::sync()
{
    if (!area_)
        return;
    QScrollBar* inner = area_->verticalScrollBar();
    const QSignalBlocker block(bar_);
    bar_->setRange(inner->minimum(), inner->maximum());
    bar_->setPageStep(inner->pageStep());
    bar_->setSingleStep(inner->singleStep());
    bar_->setValue(inner->value());
    if (inner->maximum() <= inner->minimum())
        bar_->hide();
}

// Does nothing when there is nothing to scroll. Otherwise it places the bar, raises it above the
// viewport and restarts the hide timer.
void AppScrollbar::reveal()
{
    if (!area_ || area_->verticalScrollBar()->maximum() <= area_->verticalScrollBar()->minimum())
        return;
    place();
    bar_->show();
    bar_->raise();
    hide_->start();
}

void AppScrollbar::place()
{
    const QRect vp = area_->viewport()->geometry();
    const int w = bar_->sizeHint().width();
    // QRect's right edge is inclusive, hence right + 1 − w: a viewport from 0 to 399 and a 12 px
    // bar give x = 388.
    bar_->setGeometry(vp.right() + 1 - w, vp.top(), w, vp.height());
}

// Only observes events; it never consumes them.
bool AppScrollbar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == area_ && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

// ---- InactivityGuard ----------------------------------------------------------------------

InactivityGuard::InactivityGuard(QWidget* child, QWidget* parent)
    : QWidget(parent)
{
    // Zero margins and spacing make the wrapper exactly the child's size; a null child leaves it
    // empty.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}

} // namespace tl
