#pragma once

#include "src/features/chat/widgets/bubble_content.h"

#include <QList>
#include <QString>

#include <functional>

namespace tl {

// What a voice clip shows now; the player and its reports live with the room's history.
struct VoiceClipView {
    enum class Face { Play, Pause, Busy };
    static constexpr int kFaceMs = 150; // the button's change
    static constexpr int kBarMs = 80; // a bar lighting up or going out
    static constexpr qint64 kSettled = 1'000'000;

    bool playing = false;
    bool loading = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    // What the button and the bars showed before their last change, and how long ago that was.
    Face previousFace = Face::Play;
    qint64 sinceFaceMs = kSettled;
    int previousLit = 0;
    qint64 sinceLitMs = kSettled;

    Face face() const { return loading ? Face::Busy : playing ? Face::Pause : Face::Play; }
    bool isAnimating() const { return sinceFaceMs < kFaceMs || sinceLitMs < kBarMs; }
};

// The voice clip of a bubble: the round play/pause button, 30 bars lit with the progress, and
// the time under them. A press on the waveform seeks.
class VoiceClipContent : public BubbleContent {
public:
    // Seek actions carry the fraction in thousandths above kSeek.
    enum Action { Toggle = 1, kSeek = 0x100 };
    using ViewOf = std::function<VoiceClipView()>;
    // `knownDurationMs`: the file entry's duration, shown until the player reports one.
    VoiceClipContent(const QString& messageId, qint64 knownDurationMs, bool own, const AppTheme& theme, ViewOf view);

    static int seekAction(double fraction) { return kSeek + int(fraction * 1000 + 0.5); }
    static double seekFractionOf(int action) { return (action - kSeek) / 1000.0; }

    QSizeF size(qreal maxWidth) const override;
    void paint(QPainter& p, const QRectF& box, const QColor& foreground, qreal devicePixelRatio) const override;
    int actionAt(QPointF at, const QSizeF& box) const override;

private:
    void paintFace(QPainter& p, const QRectF& button, VoiceClipView::Face face, qreal shown) const;

    QList<int> heights_;
    qint64 knownDurationMs_ = 0;
    QColor base_, accent_;
    qreal buttonAlpha_ = 0.18;
    ViewOf view_;
};

} // namespace tl
