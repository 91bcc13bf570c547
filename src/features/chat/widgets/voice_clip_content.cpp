#include "src/features/chat/widgets/voice_clip_content.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/features/chat/widgets/media_card_rules.h"

#include <QFontMetricsF>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace tl {

namespace {
// Measured from the body's left edge, as the seek rule counts: 10 inset, 44 button, 10 gap.
constexpr qreal kInset = 10, kButton = 44, kWaveLeft = 64, kWaveWidth = 160, kWaveHeight = 36;
constexpr qreal kHeight = 54;
} // namespace

VoiceClipContent::VoiceClipContent(
    const QString& messageId, qint64 knownDurationMs, bool own, const AppTheme& theme, ViewOf view)
    : heights_(media::waveHeights(messageId))
    , knownDurationMs_(std::max<qint64>(0, knownDurationMs))
    , view_(std::move(view))
{
    const bool dark = theme.isDark();
    base_ = own ? (dark ? QColor(Qt::white) : AppColors::withOpacity(QColor(Qt::black), 0.87)) : theme.scheme.onSurface;
    accent_ = own && dark ? QColor(Qt::white) : theme.scheme.primary;
    buttonAlpha_ = !dark && own ? 0.12 : 0.18;
}

QSizeF VoiceClipContent::size(qreal maxWidth) const
{
    return {std::min(kWaveLeft + kWaveWidth + 6, maxWidth), kHeight};
}

void VoiceClipContent::paint(QPainter& p, const QRectF& box, const QColor&, qreal) const
{
    VoiceClipView v = view_ ? view_() : VoiceClipView {};
    if (v.durationMs <= 0)
        v.durationMs = knownDurationMs_;
    p.save();
    p.translate(box.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF button(kInset, (kHeight - kButton) / 2, kButton, kButton);
    p.setPen(QPen(AppColors::withOpacity(accent_, 0.5), 1.5));
    p.setBrush(AppColors::withOpacity(accent_, buttonAlpha_));
    p.drawEllipse(button.adjusted(0.75, 0.75, -0.75, -0.75));
    if (v.loading) {
        paintBusyRing(p, button.adjusted(11, 11, -11, -11), accent_);
    } else {
        AppIcons::paint(&p, QRectF(button.center() - QPointF(13, 13), QSizeF(26, 26)),
            v.playing ? u"pause"_s : u"play"_s, accent_, AppIcons::Style::Solid);
    }
    const double prog = media::progress(v.positionMs, v.durationMs);
    const int lit = media::litBars(prog);
    const qreal slot = kWaveWidth / media::kWaveBars;
    const qreal top = 2;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < heights_.size(); ++i) {
        const qreal h = heights_[i];
        const QRectF bar(kWaveLeft + i * slot + 1.2, top + (kWaveHeight - h) / 2, slot - 2.4, h);
        p.setBrush(i < lit ? AppColors::withOpacity(accent_, 0.9) : AppColors::withOpacity(base_, 0.22));
        p.drawRoundedRect(bar, 3, 3);
    }
    QFont f = appFont(11, 500);
    p.setFont(f);
    p.setPen(AppColors::withOpacity(base_, 0.65));
    const QFontMetricsF fm(f);
    p.drawText(QPointF(kWaveLeft, top + kWaveHeight + 2 + fm.ascent()),
        media::clipTime(media::shownTimeMs(v.playing, v.positionMs, v.durationMs)));
    p.restore();
}

int VoiceClipContent::actionAt(QPointF at, const QSizeF&) const
{
    const QRectF button(kInset, (kHeight - kButton) / 2, kButton, kButton);
    if (button.contains(at))
        return Toggle;
    if (QRectF(kWaveLeft, 2, kWaveWidth, kWaveHeight).contains(at))
        return seekAction(media::seekFraction(at.x()));
    return 0;
}

} // namespace tl
