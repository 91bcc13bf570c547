/*
 * Shows a card at the top of a banner layer widget while the desktop update state is not hidden,
 * and hides the layer otherwise. The constructor builds the card (icon, title, subtitle, progress
 * bar, action buttons) and subscribes apply() to desktopUpdateProvider. apply() fills the texts
 * and progress, rebuilds the buttons only when the phase changes, and starts a fade and slide-in
 * when the card appears. place() stretches this widget over the layer, centres the card near its
 * top and masks the layer to the card; it runs on every layer resize and on every animation frame.
 */
#include "src/features/updates/views/desktop_update_banner.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "platform/state/widget_watch.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/state_views.h"
#include "src/core/widgets/themed_label.h"
#include "src/features/updates/providers/desktop_update_notifier.h"

namespace tl {
namespace {

// The card is never wider than this; on narrower layers it keeps kSideMargin free on each side.
constexpr int kMaxWidth = 520;
constexpr int kSideMargin = 16;
// Resting distance of the card from the layer's top; during the entrance slide_ is added to it.
constexpr int kTop = 12;

// The card's rounded surface with the accent border.
class BannerCard : public QWidget {
public:
    using QWidget::QWidget;
    // Colour of the border; apply() swaps it for the theme's error colour when the update has
    // failed.
    QColor accent = QColor::fromRgba(AppColors::brand);

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& theme = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Insetting by half a pixel puts the 1 px border on pixel centres, so antialiasing does
        // not clip it at the widget's edges.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.fillPath(path, theme.scheme.surfaceContainerLowest);
        QColor border = accent;
        // The border is the accent at 55% opacity.
        border.setAlphaF(0.55);
        p.setPen(QPen(border, 1));
        p.drawPath(path);
    }
};

// The icon in its tinted square: a warning triangle when failed, else the upward arrow.
QPixmap accentSquare(const QColor& accent, bool failed, qreal ratio)
{
    QColor tint = accent;
    tint.setAlphaF(0.14);
    // The pixmap is allocated in device pixels and painted in 36×36 logical units, so it stays
    // sharp on scaled screens; at ratio 2 it holds 72×72 pixels.
    QPixmap square(QSize(36, 36) * ratio);
    square.setDevicePixelRatio(ratio);
    square.fill(Qt::transparent);
    QPainter p(&square);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(0, 0, 36, 36), 10, 10);
    AppIcons::paint(&p, QRectF(8, 8, 20, 20), failed ? QStringLiteral("warning") : QStringLiteral("arrow-line-up"),
        accent, AppIcons::Style::Solid);
    return square;
}

} // namespace

DesktopUpdateBanner::DesktopUpdateBanner(state::ProviderContainer& container, QWidget* layer)
    : QWidget(layer)
    , container_(container)
    , layer_(layer)
{
    setObjectName(QStringLiteral("desktopUpdateBanner"));
    auto* card = new BannerCard(this);
    card_ = card;
    card_->setObjectName(QStringLiteral("updateBannerCard"));
    auto* row = new QHBoxLayout(card_);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(12);
    icon_ = new QLabel(card_);
    icon_->setFixedSize(36, 36);
    row->addWidget(icon_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    title_ = new ThemedLabel(QString(), TextSlot::TitleSmall, card_);
    title_->setWeightOverride(700);
    subtitle_ = new ThemedLabel(QString(), TextSlot::BodySmall, card_);
    subtitle_->setWordWrap(true);
    subtitle_->setColorFn([](const AppTheme& t) { return t.mutedText; });
    progress_ = new QProgressBar(card_);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(4);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    texts->addWidget(progress_);
    row->addLayout(texts, 1);
    actions_ = new QWidget(card_);
    actionsLayout_ = new QHBoxLayout(actions_);
    actionsLayout_->setContentsMargins(0, 0, 0, 0);
    actionsLayout_->setSpacing(6);
    row->addWidget(actions_, 0, Qt::AlignVCenter);

    fade_ = new QGraphicsOpacityEffect(card_);
    card_->setGraphicsEffect(fade_);
    // Drives the entrance from 0 to 1 over 240 ms; each frame sets both the opacity and the
    // vertical offset, then re-places the card.
    entrance_ = new QVariantAnimation(this);
    entrance_->setDuration(240);
    entrance_->setEasingCurve(QEasingCurve::OutCubic);
    entrance_->setStartValue(0.0);
    entrance_->setEndValue(1.0);
    connect(entrance_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const qreal t = v.toReal();
        fade_->setOpacity(t);
        // The offset goes from -12 px up to 0; at t = 0.5 it is -6, so the card moves 6 px above
        // its resting place.
        slide_ = (1.0 - t) * -12.0;
        place();
    });

    // The banner follows the layer's size through eventFilter(), so a window resize re-centres the
    // card.
    layer->installEventFilter(this);
    hide();
    // The banner stays hidden until the first state arrives; apply() then decides whether to show
    // it.
    state::watch(this, container_, desktopUpdateProvider, [this](const DesktopUpdateState& s) { apply(s); });
}

QString DesktopUpdateBanner::titleText() const
{
    return title_->text();
}
QString DesktopUpdateBanner::subtitleText() const
{
    return subtitle_->text();
}

bool DesktopUpdateBanner::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == layer_ && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void DesktopUpdateBanner::apply(const DesktopUpdateState& state)
{
    // The layer is held by a QPointer, so once it has been destroyed the states that still arrive
    // are ignored.
    if (!layer_)
        return;
    // A hidden phase removes the mask and hides the whole layer, so the layer no longer covers the
    // page.
    if (state.phase == DesktopUpdatePhase::Hidden) {
        phase_ = int(state.phase);
        entrance_->stop();
        hide();
        layer_->clearMask();
        layer_->hide();
        return;
    }
    // phase_ is -1 before the first state, so the first visible state, and every return from
    // Hidden, plays the entrance again.
    const bool entering = !isVisible() || phase_ == int(DesktopUpdatePhase::Hidden) || phase_ < 0;
    const bool failed = state.phase == DesktopUpdatePhase::Failed;
    const AppTheme& theme = AppTheme::of(layer_);
    // A failed update switches both the icon tint and the border to the theme's error colour;
    // every other phase uses the brand colour.
    const QColor accent = failed ? theme.scheme.error : QColor::fromRgba(AppColors::brand);
    // Progress reports arrive many times a second during a download: the icon and the border are
    // painted again only when the accent changes.
    if (accent.rgba() != iconAccent_ || devicePixelRatioF() != iconRatio_) {
        iconAccent_ = accent.rgba();
        iconRatio_ = devicePixelRatioF();
        // iconRatio_ starts at 0, which never equals a real device pixel ratio, so the first state
        // always paints the icon and the border.
        static_cast<BannerCard*>(card_)->accent = accent;
        icon_->setPixmap(accentSquare(accent, failed, iconRatio_));
        card_->update();
    }
    title_->setText(updateBannerTitle(state));
    subtitle_->setText(updateBannerSubtitle(state));
    const bool downloading = state.phase == DesktopUpdatePhase::Downloading;
    // The bar appears only while downloading; its range is set on every report because a report
    // can change from a known fraction to an unknown one.
    progress_->setVisible(downloading);
    if (downloading) {
        if (state.progress) {
            progress_->setRange(0, 1000);
            // The fraction is scaled to a range of 0 to 1000, so 0.4237 becomes 424 and the bar
            // moves in steps of a tenth of a percent.
            progress_->setValue(int(qRound(*state.progress * 1000)));
        } else {
            progress_->setRange(0, 0); // moving without a value
        }
    }
    // Compared before phase_ is overwritten: buttons are recreated only on a phase change, not on
    // each progress report.
    if (phase_ != int(state.phase))
        rebuildActions(state);
    phase_ = int(state.phase);

    // The layer takes clicks only on the card.
    layer_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // The layer and the banner are shown each time, because a Hidden state may have hidden the
    // layer since.
    layer_->show();
    show();
    if (entering) {
        fade_->setOpacity(0);
        slide_ = -12;
        entrance_->start();
    }
    // Runs after the texts change, because a wrapped subtitle can change the card's height.
    place();
}

// Replaces the action buttons with the set for the phase: dismiss while downloading; dismiss and
// install when ready; only a spinner while installing; manual download, retry and close when
// failed; nothing when hidden.
void DesktopUpdateBanner::rebuildActions(const DesktopUpdateState& state)
{
    // The old buttons are deleted together with their layout items, so nothing from the previous
    // phase remains in the row.
    while (QLayoutItem* item = actionsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The container is watched through a QPointer, and the notifier is looked up at click time, so
    // a click after the container is gone does nothing.
    QPointer<state::ProviderContainer> container(&container_);
    auto notifier = [container]() -> DesktopUpdateNotifier* {
        return container ? container->notifier(desktopUpdateProvider) : nullptr;
    };
    // All text buttons share a height of 40 px.
    auto compact = [](QPushButton* b) {
        b->setFixedHeight(40);
        return b;
    };
    auto filledGreen = [&](const QString& label) {
        QPushButton* b = compact(filledButton(label, actions_));
        b->setStyleSheet(QStringLiteral("QPushButton { background: #0E9F5D; color: white; border: none; "
                                        "border-radius: 8px; padding: 0 14px; }"));
        return b;
    };
    // Adds the button that dismisses the update through the notifier; it is shared by the
    // downloading and ready phases.
    auto later = [&] {
        QPushButton* b = compact(textButton(QStringLiteral("Để sau"), actions_));
        connect(b, &QPushButton::clicked, this, [notifier] {
            if (auto* n = notifier())
                n->dismiss();
        });
        actionsLayout_->addWidget(b);
    };
    switch (state.phase) {
    case DesktopUpdatePhase::Downloading:
        later();
        break;
    case DesktopUpdatePhase::Ready: {
        later();
        QPushButton* install = filledGreen(QStringLiteral("Cài ngay"));
        connect(install, &QPushButton::clicked, this, [notifier] {
            if (auto* n = notifier())
                n->installNow();
        });
        actionsLayout_->addWidget(install);
        break;
    }
    case DesktopUpdatePhase::Installing: {
        auto* spinner = new LoadingView(actions_);
        spinner->setFixedSize(22, 22);
        actionsLayout_->addWidget(spinner);
        break;
    }
    case DesktopUpdatePhase::Failed: {
        QPushButton* manual = compact(textButton(QStringLiteral("Tải thủ công"), actions_));
        connect(manual, &QPushButton::clicked, this, [notifier] {
            if (auto* n = notifier())
                n->openManualDownload();
        });
        actionsLayout_->addWidget(manual);
        QPushButton* again = filledGreen(QStringLiteral("Thử lại"));
        connect(again, &QPushButton::clicked, this, [notifier] {
            if (auto* n = notifier())
                n->retry();
        });
        actionsLayout_->addWidget(again);
        auto* close = new IconButton(QStringLiteral("x"), QStringLiteral("Đóng"), actions_);
        connect(close, &QAbstractButton::clicked, this, [notifier] {
            if (auto* n = notifier())
                n->dismiss();
        });
        actionsLayout_->addWidget(close);
        break;
    }
    // Listed so the switch covers every phase; apply() never calls this for Hidden.
    case DesktopUpdatePhase::Hidden:
        break;
    }
}

// Computes the card rectangle from the layer's width and the current slide offset, and keeps the
// layer's mask equal to that rectangle.
void DesktopUpdateBanner::place()
{
    if (!layer_)
        return;
    // The banner covers the whole layer; the mask then limits clicks to the card.
    setGeometry(layer_->rect());
    // Example: on a 400 px layer the width is min(520, 400 − 32) = 368 and the card starts at x =
    // 16; on a 1200 px layer it is 520 wide and starts at x = 340.
    const int width = std::min(kMaxWidth, std::max(0, layer_->width() - 2 * kSideMargin));
    const int height = card_->sizeHint().height();
    // The height is the larger of the size hint and the height needed at this width, so a wrapped
    // subtitle is not cut off.
    const QRect cardRect((layer_->width() - width) / 2, kTop + int(std::round(slide_)), width,
        std::max(height, card_->heightForWidth(width)));
    // Geometry is set only when it changes, so the layout is not run again on every progress
    // report.
    if (card_->geometry() != cardRect)
        card_->setGeometry(cardRect);
    // A new mask repaints the whole layer; a progress report seldom moves the card.
    const QRegion mask(cardRect.adjusted(0, 0, 0, 12));
    // The mask reaches 12 px below the card.
    if (layer_->mask() != mask)
        layer_->setMask(mask);
}

} // namespace tl
