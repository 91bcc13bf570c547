/*
 * Paints a voice clip inside a message bubble and maps points in it to actions. The constructor
 * picks colours from the theme and whether the clip is one's own, and fixes the bar heights from
 * the message id. Each paint asks view_ for the player's current VoiceClipView, falling back to
 * the known duration, then cross-fades the button face and each changed bar using the elapsed
 * times it reports. actionAt uses the same button and waveform rects as paint, so the two must
 * change together.
 */
#include "src/features/chat/widgets/voice_clip_content.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/features/chat/widgets/media_card_rules.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tl {

namespace {
// Measured from the body's left edge, as the seek rule counts: 10 inset, 44 button, 10 gap.
constexpr qreal kInset = 10, kButton = 44, kWaveLeft = 64, kWaveWidth = 160, kWaveHeight = 36;
constexpr qreal kHeight = 54;
} // namespace

// A negative known duration is stored as 0, which paint treats the same as an unreported one.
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
    // The waveform's right edge plus 6 px is 230 wide, unless maxWidth is narrower: maxWidth 200
    // gives 200×54.
    return {std::min(kWaveLeft + kWaveWidth + 6, maxWidth), kHeight};
}

void VoiceClipContent::paint(QPainter& p, const QRectF& box, const QColor&, qreal) const
{
    // With no view_ a default VoiceClipView is painted: not playing, position 0, no animation
    // under way.
    VoiceClipView v = view_ ? view_() : VoiceClipView {};
    if (v.durationMs <= 0)
        v.durationMs = knownDurationMs_;
    p.save();
    p.translate(box.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    // (54 − 44) / 2 puts the button's top at 5, centring it vertically.
    const QRectF button(kInset, (kHeight - kButton) / 2, kButton, kButton);
    p.setPen(QPen(AppColors::withOpacity(accent_, 0.5), 1.5));
    p.setBrush(AppColors::withOpacity(accent_, buttonAlpha_));
    // Inset by half the 1.5 px pen so the stroke stays inside the 44 px square.
    p.drawEllipse(button.adjusted(0.75, 0.75, -0.75, -0.75));
    // The old face fades out and shrinks a little as the new one fades and grows in.
    const qreal faceT = std::clamp(qreal(v.sinceFaceMs) / VoiceClipView::kFaceMs, 0.0, 1.0);
    // sinceFaceMs 75 gives faceT 0.5: the old face at half opacity and 0.9 scale, and the new one
    // the same.
    if (faceT < 1 && v.previousFace != v.face())
        paintFace(p, button, v.previousFace, 1 - faceT);
    // When the face has not changed it is drawn fully, whatever sinceFaceMs says.
    paintFace(p, button, v.face(), v.previousFace != v.face() ? faceT : 1.0);
    const double prog = media::progress(v.positionMs, v.durationMs);
    const int lit = media::litBars(prog);
    const qreal barT = std::clamp(qreal(v.sinceLitMs) / VoiceClipView::kBarMs, 0.0, 1.0);
    const QColor on = AppColors::withOpacity(accent_, 0.9), off = AppColors::withOpacity(base_, 0.22);
    const qreal slot = kWaveWidth / media::kWaveBars;
    const qreal top = 2;
    p.setPen(Qt::NoPen);
    // The loop follows the count of heights_, while the slot width is divided by media::kWaveBars.
    for (int i = 0; i < heights_.size(); ++i) {
        const qreal h = heights_[i];
        // Each bar is inset 1.2 px on both sides of its slot and centred in the 36 px band that
        // starts 2 px down.
        const QRectF bar(kWaveLeft + i * slot + 1.2, top + (kWaveHeight - h) / 2, slot - 2.4, h);
        const bool now = i < lit, before = i < v.previousLit;
        // A bar that changed since the last report eases to its new colour.
        p.setBrush(
            now == before || barT >= 1 ? (now ? on : off) : AppColors::mix(before ? on : off, now ? on : off, barT));
        p.drawRoundedRect(bar, 3, 3);
    }
    QFont f = appFont(11, 500);
    p.setFont(f);
    p.setPen(AppColors::withOpacity(base_, 0.65));
    const QFontMetricsF fm(f);
    // The baseline sits 2 px below the waveform band plus the font's ascent, so the time text
    // starts just under the bars.
    p.drawText(QPointF(kWaveLeft, top + kWaveHeight + 2 + fm.ascent()),
        media::clipTime(media::shownTimeMs(v.playing, v.positionMs, v.durationMs)));
    p.restore();
}

void VoiceClipContent::paintFace(QPainter& p, const QRectF& button, VoiceClipView::Face face, qreal shown) const
{
    // A face at zero or less is skipped, so a finished fade costs nothing.
    if (shown <= 0)
        return;
    p.save();
    p.setOpacity(p.opacity() * shown);
    // Scale goes from 0.8 at invisible to 1 at fully shown, about the button's centre.
    const qreal scale = 0.8 + 0.2 * shown;
    p.translate(button.center());
    p.scale(scale, scale);
    p.translate(-button.center());
    if (face == VoiceClipView::Face::Busy)
        paintBusyRing(p, button.adjusted(12, 12, -12, -12), accent_);
    else
        AppIcons::paint(&p, QRectF(button.center() - QPointF(13, 13), QSizeF(26, 26)),
            face == VoiceClipView::Face::Pause ? u"pause"_s : u"play"_s, accent_, AppIcons::Style::Solid);
    p.restore();
}

int VoiceClipContent::actionAt(QPointF at, const QSizeF&) const
{
    const QRectF button(kInset, (kHeight - kButton) / 2, kButton, kButton);
    if (button.contains(at))
        return Toggle;
    if (QRectF(kWaveLeft, 2, kWaveWidth, kWaveHeight).contains(at))
        return seekAction(media::seekFraction(at.x()));
    // 0 means the point carries no action.
    return 0;
}

} // namespace tl
