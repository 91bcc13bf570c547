/*
 * Holds the fixed list of status stickers and derives their colours. all() builds the list once as
 * a function-local static and returns it by reference, and stickerByKey scans it in order. Each
 * colour helper lays a translucent colour over another through alphaBlend, which does integer
 * source-over compositing on 0–255 channels.
 */
#include "src/core/models/status_sticker.h"

#include <algorithm>
#include <cmath>

namespace tl {

using namespace Qt::StringLiterals;

const QList<StatusSticker>& StatusSticker::all()
{
    // Emoji written as code points: "confirm" and "invalid" carry the variation selector U+FE0F.
    static const QList<StatusSticker> stickers{
        {u"got_it"_s, u"Đã hiểu"_s, u"\U0001F44C"_s, QColor::fromRgba(0xFF0E9F5D)},
        {u"ok"_s, u"OK"_s, u"\U00002705"_s, QColor::fromRgba(0xFF0E9F5D)},
        {u"confirm"_s, u"Xác nhận"_s, u"\U00002714\U0000FE0F"_s, QColor::fromRgba(0xFF2F80ED)},
        {u"agree"_s, u"Đồng ý"_s, u"\U0001F44D"_s, QColor::fromRgba(0xFF0E9F5D)},
        {u"done"_s, u"Đã xong"_s, u"\U0001F389"_s, QColor::fromRgba(0xFF13A8A8)},
        {u"noted"_s, u"Đã ghi nhận"_s, u"\U0001F4DD"_s, QColor::fromRgba(0xFF2F80ED)},
        {u"processing"_s, u"Đang xử lý"_s, u"\U000023F3"_s, QColor::fromRgba(0xFFE8732C)},
        {u"waiting"_s, u"Chờ chút"_s, u"\U0000270B"_s, QColor::fromRgba(0xFFC99A2B)},
        {u"thanks"_s, u"Cảm ơn"_s, u"\U0001F64F"_s, QColor::fromRgba(0xFF13A8A8)},
        {u"not_understand"_s, u"Chưa hiểu"_s, u"\U00002753"_s, QColor::fromRgba(0xFFE8732C)},
        {u"invalid"_s, u"Không hợp lệ"_s, u"\U000026A0\U0000FE0F"_s, QColor::fromRgba(0xFFE8732C)},
        {u"hurry"_s, u"Nhanh lên"_s, u"\U000026A1"_s, QColor::fromRgba(0xFFE8732C)},
        {u"asap"_s, u"Làm gấp"_s, u"\U0001F6A8"_s, QColor::fromRgba(0xFFE53935)},
        {u"reminder"_s, u"Nhắc nhé"_s, u"\U0001F514"_s, QColor::fromRgba(0xFFC99A2B)},
        {u"urgent"_s, u"Khẩn cấp"_s, u"\U0001F525"_s, QColor::fromRgba(0xFFE53935)},
        {u"disagree"_s, u"Không đồng ý"_s, u"\U0001F44E"_s, QColor::fromRgba(0xFFE53935)},
        {u"reject"_s, u"Từ chối"_s, u"\U0000274C"_s, QColor::fromRgba(0xFFE53935)},
        {u"dont_do"_s, u"Đừng làm thế"_s, u"\U0001F6AB"_s, QColor::fromRgba(0xFFE53935)},
    };
    return stickers;
}

std::optional<StatusSticker> stickerByKey(const std::optional<QString>& key)
{
    if (!key)
        return std::nullopt;
    for (const StatusSticker& sticker : StatusSticker::all()) {
        // Comparison is exact and case-sensitive; the first match wins, and no sticker has an
        // empty key.
        if (sticker.key == *key)
            return sticker;
    }
    return std::nullopt;
}

QColor alphaBlend(const QColor& foreground, const QColor& background)
{
    const int alpha = foreground.alpha();
    // A fully transparent foreground returns the background unchanged; past this point alpha is
    // positive, so outAlpha below is never zero.
    if (alpha == 0)
        return background;
    const int inverse = 255 - alpha;
    int backAlpha = background.alpha();
    // Over an opaque background each channel is a weighted average: alpha 51 black over red 255
    // gives (51*0 + 204*255)/255 = 204.
    if (backAlpha == 255) {
        return QColor((alpha * foreground.red() + inverse * background.red()) / 255,
            (alpha * foreground.green() + inverse * background.green()) / 255,
            (alpha * foreground.blue() + inverse * background.blue()) / 255, 255);
    }
    // The background alpha is first scaled by what the foreground lets through; their sum is the
    // result alpha and divides the channels.
    backAlpha = (backAlpha * inverse) / 255;
    const int outAlpha = alpha + backAlpha;
    return QColor((foreground.red() * alpha + background.red() * backAlpha) / outAlpha,
        (foreground.green() * alpha + background.green() * backAlpha) / outAlpha,
        (foreground.blue() * alpha + background.blue() * backAlpha) / outAlpha, outAlpha);
}

QColor StatusSticker::labelOnLight() const
{
    // Since color is opaque, alphaBlend takes its opaque branch and the result stays opaque.
    return alphaBlend(QColor(0, 0, 0, 0x33), color);
}

QColor StatusSticker::labelOnDark() const
{
    return alphaBlend(QColor(255, 255, 255, 0x57), color);
}

QColor StatusSticker::tintOn(const QColor& background, double opacity) const
{
    QColor tinted = color;
    // NaN would pass through std::clamp, so it becomes 0 first; opacity 0.5 gives alpha
    // lround(127.5) = 128.
    const double clamped = std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0, 1.0);
    tinted.setAlpha(int(std::lround(clamped * 255.0)));
    return alphaBlend(tinted, background);
}

} // namespace tl
