/*
 * Measures, paints and hit-tests a poll message bubble. The constructor fixes the tally, the
 * closed state and the wrapped question once. layoutFor turns them into a Layout of rects, shaped
 * labels and paths for one width and keeps the last one, so size, paint and actionAt, which each
 * call it with the width they get, agree on the same geometry, and a repaint at an unchanged width
 * only draws. Without a poll row the card is a plain rounded box with an icon and the message's
 * text, and it reports no actions.
 */
#include "src/features/chat/widgets/poll_card_content.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/list/text_block.h"
#include "src/core/widgets/user_avatar.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>

using namespace Qt::StringLiterals;

namespace tl {

namespace {
// Card metrics in pixels: at most 340 wide with 12 of padding; each option bar 38 high with 6
// between bars, the vote button 36, the footer row 28 and a badge 22.
constexpr qreal kMaxWidth = 340, kPad = 12, kBar = 38, kBarGap = 6, kButton = 36, kFooter = 28, kBadge = 22;

const QFont& questionFont(bool placeholder)
{
    // Built once on first use; the question TextBlock is built with the same font that textRect
    // uses for its line spacing, so the two must stay in step.
    static const QFont poll = appFont(15, 700), box = appFont(14, 600);
    return placeholder ? box : poll;
}

// A label shaped once, with the layout: a repaint draws its glyphs without laying the text out.
QStaticText shaped(const QString& text, const QFont& font)
{
    QStaticText t(text);
    t.setTextFormat(Qt::PlainText);
    // Shaping happens here once; callers pass the same font to drawShaped, which sets it on the
    // painter before drawing the prepared glyphs.
    t.prepare(QTransform(), font);
    return t;
}

// `text` (shaped in `font`) centred vertically in `box`, at its left, centre or right.
void drawShaped(QPainter& p, const QStaticText& text, const QFont& font, const QRectF& box, Qt::Alignment align)
{
    p.setFont(font);
    const QSizeF size = text.size();
    // Right alignment wins over centre, and anything else starts at the left edge. Example: a
    // 40-wide label right-aligned in a box ending at 300 starts at 260.
    const qreal x = (align & Qt::AlignRight) ? box.right() - size.width()
        : (align & Qt::AlignHCenter)         ? box.center().x() - size.width() / 2
                                             : box.left();
    p.drawStaticText(QPointF(x, box.top() + (box.height() - size.height()) / 2), text);
}

// The rounded rectangle `box` (corner radius r) with only its top corners, or only its bottom
// ones, rounded; built directly, as a boolean operation on paths costs far more.
QPainterPath roundedEnd(const QRectF& box, qreal r, bool top)
{
    QPainterPath path;
    // The top variant starts at the bottom-left, climbs the left side, curves over both top
    // corners and comes back down the right side, leaving the bottom edge square.
    if (top) {
        path.moveTo(box.left(), box.bottom());
        path.lineTo(box.left(), box.top() + r);
        path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
        path.lineTo(box.right() - r, box.top());
        path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
        path.lineTo(box.right(), box.bottom());
    } else {
        // The bottom variant keeps the top edge square and curves through the bottom-right and
        // then the bottom-left corner.
        path.moveTo(box.left(), box.top());
        path.lineTo(box.right(), box.top());
        path.lineTo(box.right(), box.bottom() - r);
        path.arcTo(QRectF(box.right() - 2 * r, box.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
        path.lineTo(box.left() + r, box.bottom());
        path.arcTo(QRectF(box.left(), box.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
    }
    path.closeSubpath();
    return path;
}

// `top` laid over the opaque `under`, as one opaque colour: the pieces of a bar overlap, and a
// translucent colour would show the overlaps as lines.
QColor over(const QColor& under, const QColor& top)
{
    // Blending needs an opaque base; over a translucent one the colour is returned unchanged.
    if (under.alpha() < 255)
        return top;
    // Plain alpha blending per channel. Example: red 1.0 at alpha 0.3 over red 0 gives an opaque
    // red of 0.3.
    const float a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a), top.greenF() * a + under.greenF() * (1 - a),
        top.blueF() * a + under.blueF() * (1 - a));
}

// The box of `block` wrapped at `width`, at most `maxLines` lines high.
QRectF textRect(const list::TextBlock& block, const QFont& font, qreal width, int maxLines)
{
    // The width is cut to whole pixels, at least 1, and the height is the wrapped height or
    // maxLines lines, whichever is less. Example: 10 wrapped lines at 20 spacing with maxLines 4
    // give a height of 80.
    const int w = std::max(1, int(width));
    return QRectF(0, 0, w, std::min<qreal>(block.heightForWidth(w), QFontMetricsF(font).lineSpacing() * maxLines));
}
} // namespace

// Everything paint and actionAt need for one width, in card coordinates with the origin at the
// card's top-left. Rects left default stay empty and mark parts that are absent: menu, ended pill,
// vote button and details link.
struct PollCardContent::Layout {
    qreal width = -1;
    qreal height = 0;
    QRectF header, question, creator, menu, endedPill, badges, button, footer, details;
    QStaticText creatorText; // cut to its box
    QList<QRectF> bars;
    QStringList badgeTexts;
    QList<QStaticText> badgeLabels;
    QList<QRectF> badgeRects;
    // Per option: its text cut to the room left, the share's text and box, the voters' faces.
    struct Option {
        QStaticText text;
        QRectF textBox;
        QString percent;
        QStaticText percentLabel;
        QRectF percentBox;
        qreal facesLeft = 0;
        int faces = 0;
        // The track and the share's part of it, each as its rounded top, straight middle and rounded
        // foot: a fill of a whole bar has enough antialiased rows for the raster engine to hand it
        // to its thread pool, which costs far more than the fill.
        QList<QPainterPath> bar, share;
    };
    QPainterPath shape, headerShape;
    QList<Option> options;
    QString buttonText;
    QStaticText buttonLabel, footerLabel, detailsLabel;
    QRectF buttonTextBox, buttonIcon;
};

PollCardContent::PollCardContent(const Message& message, PollSnapshot snapshot, const QString& currentUserId,
    const AppTheme& theme, QDateTime now, QPointer<ImageLoader> images)
    : question_(message.content)
    , snapshot_(std::move(snapshot))
    , userId_(currentUserId)
    , theme_(theme)
    , images_(std::move(images))
{
    // The tally and the closed state are computed only here and never recomputed, which keeps a
    // cached layout valid for its width.
    if (snapshot_.poll) {
        tally_ = poll::tally(*snapshot_.poll, snapshot_.votes, userId_);
        // An invalid `now`, the default, means the current clock time.
        closed_ = snapshot_.poll->isExpired(now.isValid() ? now : QDateTime::currentDateTime());
    }
    const bool placeholder = !snapshot_.poll;
    // The placeholder wraps the message's own content in the lighter box font, and a loaded poll
    // wraps its question in the bolder header font.
    questionText_ = std::make_unique<list::TextBlock>(
        placeholder ? question_ : snapshot_.poll->question, questionFont(placeholder));
}

PollCardContent::~PollCardContent() = default;

bool PollCardContent::ownerMenu() const
{
    // An empty user id never counts as the creator, even against an empty createdBy.
    return snapshot_.poll && !userId_.isEmpty() && snapshot_.poll->createdBy == userId_;
}

QStringList PollCardContent::badges() const
{
    // The expiry badge is always appended last, and layout and paint rely on that: when the poll
    // has an expiry they give the last badge the clock.
    QStringList out;
    if (!snapshot_.poll)
        return out;
    const Poll& p = *snapshot_.poll;
    if (p.multipleChoice)
        out.append(u"Chọn nhiều"_s);
    if (p.anonymous)
        out.append(u"Ẩn danh"_s);
    if (p.expiresAt)
        out.append(closed_ ? u"Đã đóng"_s : u"Hạn: "_s + poll::badgeExpiry(*p.expiresAt));
    return out;
}

QString PollCardContent::percentText(int option) const
{
    // Empty both without votes and for an index outside the counts, so the bar then shows no
    // percentage and keeps no room for it. Example: 1 of 3 votes gives 33%.
    if (tally_.total == 0 || option < 0 || option >= tally_.counts.size())
        return {};
    return QString::number(poll::sharePercent(tally_.counts[option], tally_.total)) + u"%"_s;
}

QString PollCardContent::buttonText() const
{
    return tally_.own.isEmpty() ? u"Bình chọn"_s : u"Thay đổi bình chọn"_s;
}

QString PollCardContent::footerText() const
{
    return QString::number(tally_.total) + u" phiếu"_s;
}

const PollCardContent::Layout& PollCardContent::layoutFor(qreal maxWidth) const
{
    // The cache key is the clamped width, so any maxWidth of 340 or more reuses one layout.
    const qreal width = std::min(kMaxWidth, maxWidth);
    if (layout_ && layout_->width == width)
        return *layout_;
    auto l = std::make_unique<Layout>();
    l->width = width;
    const qreal inner = width - 2 * kPad;
    if (!snapshot_.poll) {
        // Placeholder: the text sits 26 right of the padding, beside the 20-wide icon, and shows
        // up to 6 lines; the card is at least tall enough for the icon.
        l->question = textRect(*questionText_, questionFont(true), inner - 26, 6).translated(kPad + 26, kPad);
        l->height = std::max<qreal>(l->question.bottom(), kPad + 20) + kPad;
        layout_ = std::move(l);
        return *layout_;
    }
    // Room kept at the header's right: 30 for the menu button and 90 for the ended pill, taken off
    // the question's and creator line's width.
    const qreal right = (ownerMenu() ? 30 : 0) + (closed_ ? 90 : 0);
    // The question starts 28 right of the padding, past the header icon, and shows at most 4
    // lines.
    l->question = textRect(*questionText_, questionFont(false), inner - 28 - right, 4).translated(kPad + 28, 10);
    qreal y = l->question.bottom();
    if (!snapshot_.creatorLine.isEmpty()) {
        const QFontMetricsF fm(appFont(12));
        l->creator = QRectF(kPad + 28, y + 2, inner - 28 - right, fm.height());
        // Cut to the box here, once, so a repaint draws the elided text as it is.
        l->creatorText = shaped(fm.elidedText(snapshot_.creatorLine, Qt::ElideRight, l->creator.width()), appFont(12));
        y = l->creator.bottom();
    }
    if (ownerMenu())
        l->menu = QRectF(width - kPad - 26, 8, 26, 26);
    // The pill takes the left part of the reserved room, so when the menu is there too the pill
    // ends just before the menu button.
    if (closed_)
        l->endedPill = QRectF(width - kPad - right, 10, 86, 20);
    // The green header ends 10 below the question or creator line, and the badges start 10 below
    // the header.
    l->header = QRectF(0, 0, width, y + 10);
    y = l->header.bottom() + 10;
    const QStringList b = badges();
    l->badgeTexts = b;
    for (const QString& text : b)
        l->badgeLabels.append(shaped(text, appFont(11, 600)));
    if (!b.isEmpty()) {
        qreal x = kPad;
        const QFontMetricsF fm(appFont(11, 600));
        for (int i = 0; i < b.size(); ++i) {
            // The expiry badge, last when present, gets 14 more width for its clock icon.
            const bool clock = i == b.size() - 1 && snapshot_.poll->expiresAt;
            const qreal w = fm.horizontalAdvance(b[i]) + 16 + (clock ? 14 : 0);
            // Starts a new row when the badge would pass the right padding, unless it is already
            // first in its row, so a badge wider than the card still gets a row of its own.
            // Example: at x 250 a 90-wide badge on a 340 card, limit 328, wraps to x 12 one row
            // lower.
            if (x + w > width - kPad && x > kPad) {
                x = kPad;
                y += kBadge + 4;
            }
            l->badgeRects.append(QRectF(x, y, w, kBadge));
            x += w + 6;
        }
        y += kBadge + 10;
    }
    const QFontMetricsF percentFm(appFont(12, 600));
    QList<QPainterPath> trackCaps; // the track's pieces at the origin: every bar has the same
    const QFontMetricsF plainFm(appFont(13, 400)), ownFm(appFont(13, 600));
    for (int i = 0; i < snapshot_.poll->options.size(); ++i) {
        const QRectF bar(kPad, y, inner, kBar);
        l->bars.append(bar);
        Layout::Option o;
        QPainterPath whole;
        whole.addRoundedRect(bar, 10, 10);
        // Three horizontal bands of the bar: the 10-high top with its rounded corners, the
        // straight middle and the 10-high foot.
        const QList<QRectF> bands {QRectF(bar.left(), bar.top(), bar.width(), 10),
            QRectF(bar.left(), bar.top() + 9.5, bar.width(), kBar - 19), // into the caps: no seam
            QRectF(bar.left(), bar.bottom() - 10, bar.width(), 10)};
        // Cuts a band out of the rounded bar; the straight middle skips the intersection, which
        // avoids the costly path operation there.
        const auto piece = [&whole](const QRectF& band, bool straight) {
            QPainterPath rect;
            rect.addRect(band);
            return straight ? rect : whole.intersected(rect);
        };
        // Built once from the first bar placed at the origin, then translated to each bar: every
        // bar has the same size, so its three track pieces differ only in position.
        if (trackCaps.isEmpty()) {
            const QRectF at(QPointF(0, 0), bar.size());
            QPainterPath middle;
            middle.addRect(QRectF(0, 9.5, at.width(), kBar - 19));
            trackCaps = {roundedEnd(QRectF(0, 0, at.width(), 10), 10, true), middle,
                roundedEnd(QRectF(0, kBar - 10, at.width(), 10), 10, false)};
        }
        for (const QPainterPath& part : std::as_const(trackCaps))
            o.bar.append(part.translated(bar.topLeft()));
        const double share
            = tally_.total > 0 ? std::clamp(double(tally_.counts.value(i)) / tally_.total, 0.0, 1.0) : 0.0;
        if (share > 0) {
            // Example: an inner width of 316 with 2 of 4 votes gives sw 158.
            const qreal sw = bar.width() * share;
            const QRectF part(bar.left(), bar.top(), sw, bar.height());
            // A share between 10 and the bar width minus 10 has a rounded left end and a square
            // right end, so its cap and foot are built by hand. A sliver narrower than a corner,
            // or a share reaching into the right corners, is cut from the rounded bar band by band
            // instead.
            if (sw >= 10 && sw <= bar.width() - 10) {
                // Rounded at the left only: each cap is the left corner's arc and a straight cut.
                const qreal left = bar.left(), top = bar.top(), bottom = bar.bottom();
                QPainterPath cap;
                cap.moveTo(left, top + 10);
                cap.arcTo(QRectF(left, top, 20, 20), 180, -90);
                cap.lineTo(left + sw, top);
                cap.lineTo(left + sw, top + 10);
                cap.closeSubpath();
                QPainterPath foot;
                foot.moveTo(left, bottom - 10);
                foot.lineTo(left + sw, bottom - 10);
                foot.lineTo(left + sw, bottom);
                foot.lineTo(left + 10, bottom);
                foot.arcTo(QRectF(left, bottom - 20, 20, 20), 270, -90);
                foot.closeSubpath();
                o.share.append(cap);
                o.share.append(piece(bands[1].intersected(part), true));
                o.share.append(foot);
            } else {
                for (int k = 0; k < 3; ++k)
                    o.share.append(piece(bands[k].intersected(part), k == 1));
            }
        }
        o.percent = percentText(i);
        // The percentage keeps 10 of room beside its text, and takes none when there is no
        // percentage.
        const qreal pw = o.percent.isEmpty() ? 0 : percentFm.horizontalAdvance(o.percent) + 10;
        o.percentBox = QRectF(bar.right() - 10 - pw, bar.top(), pw, bar.height());
        const qsizetype voters = tally_.voters.value(i).size();
        // Up to three faces, plus one "+N" circle for the rest. Example: 5 voters give 4 circles.
        o.faces = voters == 0 ? 0 : int(std::min<qsizetype>(voters, 3)) + (voters > 3);
        // Circles are 22 wide and step by 15, so they overlap, with 12 of gap added; for 4 circles
        // that is 3×15+22+12 = 79.
        const qreal aw = o.faces ? (o.faces - 1) * 15 + 22 + 12 : 0;
        // Adding 6 back splits the 12 of gap evenly, 6 before the first face and 6 after the last
        // one.
        o.facesLeft = bar.right() - 10 - pw - aw + 6;
        const bool own = tally_.own.contains(i);
        // An option the user voted for moves its text 22 right for the check icon.
        const qreal x = bar.left() + 10 + (own ? 22 : 0);
        // The text keeps at least 10 of width even when faces and percentage leave less, and is
        // elided in the weight it is drawn in.
        const qreal tw = std::max<qreal>(10, bar.right() - 10 - pw - aw - x);
        o.textBox = QRectF(x, bar.top(), tw, bar.height());
        o.text = shaped((own ? ownFm : plainFm).elidedText(snapshot_.poll->options[i].text, Qt::ElideRight, tw),
            appFont(13, own ? 600 : 400));
        o.percentLabel = shaped(o.percent, appFont(12, 600));
        l->options.append(o);
        y += kBar + kBarGap;
    }
    // A closed poll has no vote button; its rect stays empty, so actionAt never reports Vote for
    // it.
    if (!closed_) {
        y += 4;
        l->button = QRectF(kPad, y, inner, kButton);
        l->buttonText = buttonText();
        l->buttonLabel = shaped(l->buttonText, appFont(13, 600));
        // The 16-wide icon, a 6 gap and the label form one group, w wide, centred in the button.
        const qreal w = QFontMetricsF(appFont(13, 600)).horizontalAdvance(l->buttonText) + 22;
        const qreal x = l->button.center().x() - w / 2;
        l->buttonIcon = QRectF(x, l->button.center().y() - 8, 16, 16);
        l->buttonTextBox = QRectF(x + 22, l->button.top(), w, l->button.height());
        y += kButton + 4;
    }
    l->footer = QRectF(kPad, y, inner, kFooter);
    l->footerLabel = shaped(footerText(), appFont(12, 500));
    l->detailsLabel = shaped(u"Xem chi tiết"_s, appFont(12, 600));
    // The details link appears only when there is at least one vote, at the footer's right.
    if (tally_.total > 0) {
        const qreal w = QFontMetricsF(appFont(12, 600)).horizontalAdvance(u"Xem chi tiết"_s) + 16;
        l->details = QRectF(width - kPad - w, y, w, kFooter);
    }
    // The card ends 6 below the footer; size() rounds this height up to whole pixels.
    l->height = l->footer.bottom() + 6;
    // The card's outline and a header shape with only its top corners rounded, both built once per
    // width.
    l->shape.addRoundedRect(QRectF(0, 0, l->width, l->height), 16, 16);
    l->headerShape = roundedEnd(l->header, 16, true);
    layout_ = std::move(l);
    return *layout_;
}

QSizeF PollCardContent::size(qreal maxWidth) const
{
    const Layout& l = layoutFor(maxWidth);
    return {l.width, std::ceil(l.height)};
}

void PollCardContent::paint(QPainter& p, const QRectF& box, const QColor& fg, qreal dpr) const
{
    // Uses the layout for the box's width, the same one size and actionAt get for that width.
    const Layout& l = layoutFor(box.width());
    const bool dark = theme_.isDark();
    p.save();
    p.translate(box.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    // Falls back to the plain surface colour when the scheme has no valid low container colour.
    const QColor surface
        = theme_.scheme.surfaceContainerLow.isValid() ? theme_.scheme.surfaceContainerLow : theme_.scheme.surface;
    if (!snapshot_.poll) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, l.width, l.height), 16, 16);
        p.fillPath(shape, surface);
    }
    if (!snapshot_.poll) {
        AppIcons::paint(&p, QRectF(kPad, kPad, 20, 20), u"chart-bar"_s, kAccent);
        drawQuestion(p, l.question, fg);
        p.restore();
        return;
    }
    const Poll& poll = *snapshot_.poll;
    p.fillPath(l.shape, surface);
    p.fillPath(l.headerShape, kAccent);
    // The header's contents are white on the accent fill.
    AppIcons::paint(&p, QRectF(kPad, 12, 20, 20), u"chart-bar"_s, Qt::white, AppIcons::Style::Solid);
    drawQuestion(p, l.question, Qt::white);
    if (!l.creator.isEmpty()) {
        p.setPen(AppColors::withOpacity(QColor(Qt::white), 0.85));
        drawShaped(p, l.creatorText, appFont(12), l.creator, Qt::AlignLeft);
    }
    if (!l.menu.isEmpty())
        AppIcons::paint(&p, l.menu.adjusted(4, 4, -4, -4), u"dots-three-vertical"_s, Qt::white);
    if (!l.endedPill.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(QColor(Qt::white), 0.22));
        p.drawRoundedRect(l.endedPill, 10, 10);
        p.setPen(Qt::white);
        p.setFont(appFont(11, 700));
        p.drawText(l.endedPill, Qt::AlignCenter, u"Đã kết thúc"_s);
    }
    const QStringList& b = l.badgeTexts;
    for (int i = 0; i < l.badgeRects.size(); ++i) {
        const QRectF r = l.badgeRects[i];
        // Same rule as in layoutFor: the last badge of a poll with an expiry carries the clock, in
        // grey once the poll is closed.
        const bool clock = i == b.size() - 1 && poll.expiresAt.has_value();
        const QColor tint = clock && closed_ ? QColor(0x80, 0x80, 0x80) : kAccent;
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(tint, 0.14));
        p.drawRoundedRect(r, kBadge / 2, kBadge / 2);
        qreal x = r.left() + 8;
        if (clock) {
            AppIcons::paint(&p, QRectF(x, r.top() + 5, 12, 12), u"clock"_s, tint);
            x += 14;
        }
        p.setPen(tint);
        drawShaped(p, l.badgeLabels[i], appFont(11, 600), QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft);
    }
    // The track is blended over the surface and the share over the track, so every bar piece gets
    // a solid colour where the pieces overlap.
    const QColor track
        = over(surface, dark ? AppColors::withOpacity(QColor(Qt::white), 0.08) : QColor(0xE6, 0xF7, 0xEE));
    const QColor check = dark ? QColor(0x6E, 0xB4, 0xF7) : QColor(0x25, 0x63, 0xEB);
    for (int i = 0; i < l.bars.size(); ++i) {
        const QRectF bar = l.bars[i];
        const bool own = tally_.own.contains(i);
        const Layout::Option& o = l.options[i];
        // A share the user voted for is tinted stronger, 0.55 against 0.30.
        const QColor shareColour = over(track, AppColors::withOpacity(QColor(0x6F, 0xD1, 0xA0), own ? 0.55 : 0.30));
        for (const QPainterPath& part : o.bar)
            p.fillPath(part, track);
        for (const QPainterPath& part : o.share)
            p.fillPath(part, shareColour);
        if (own) {
            AppIcons::paint(&p, QRectF(bar.left() + 10, bar.center().y() - 8, 16, 16), u"check-circle"_s, check,
                AppIcons::Style::Solid);
        }
        const QString& pct = o.percent;
        const QFont pf = appFont(12, 600);
        const QList<PollVote>& voters = tally_.voters.value(i);
        const int circles = o.faces;
        p.setPen(fg);
        drawShaped(p, o.text, appFont(13, own ? 600 : 400), o.textBox, Qt::AlignLeft);
        if (circles) {
            const qreal ax = o.facesLeft;
            // Each face sits on a slightly larger disc in the card's colour, which leaves a ring
            // between overlapping faces.
            const QColor ring = theme_.scheme.surfaceContainerLow.isValid() ? theme_.scheme.surfaceContainerLow
                                                                            : theme_.scheme.surface;
            for (int k = 0; k < circles; ++k) {
                const QRectF a(ax + 15 * k, bar.center().y() - 11, 22, 22);
                p.setPen(Qt::NoPen);
                p.setBrush(ring);
                p.drawEllipse(a.adjusted(-1.5, -1.5, 1.5, 1.5));
                // Circles 0 to 2 are the first three voters, and a fourth shows how many remain.
                // Example: 5 voters draw three faces and "+2".
                if (k < 3) {
                    avatar::paintFromLoader(&p, a, images_, dpr, voters[k].avatarUrl.value_or(QString()),
                        voters[k].displayName.value_or(u"Người dùng"_s));
                } else {
                    p.setBrush(QColor(0xE5, 0xE7, 0xEB));
                    p.drawEllipse(a);
                    p.setPen(QColor(0x37, 0x41, 0x51));
                    QFont f = appFont(9, 700);
                    f.setPointSizeF(9);
                    p.setFont(f);
                    p.drawText(a, Qt::AlignCenter, u"+"_s + QString::number(voters.size() - 3));
                }
            }
        }
        if (!pct.isEmpty()) {
            p.setFont(pf);
            p.setPen(fg);
            drawShaped(p, o.percentLabel, pf, o.percentBox, Qt::AlignRight);
        }
    }
    if (!l.button.isEmpty()) {
        p.setPen(QPen(kAccent, 1.2));
        p.setBrush(Qt::NoBrush);
        // The outline is inset by half the 1.2 pen width so the stroke stays inside the button
        // rect.
        p.drawRoundedRect(l.button.adjusted(0.6, 0.6, -0.6, -0.6), 10, 10);
        AppIcons::paint(&p, l.buttonIcon, u"pencil-simple"_s, kAccent);
        p.setPen(kAccent);
        drawShaped(p, l.buttonLabel, appFont(13, 600), l.buttonTextBox, Qt::AlignLeft);
    }
    p.setPen(AppColors::withOpacity(fg, 0.7));
    drawShaped(p, l.footerLabel, appFont(12, 500), l.footer, Qt::AlignLeft);
    if (!l.details.isEmpty()) {
        p.setPen(kAccent);
        // The label stops 14 short of the right edge, which leaves room for the 12-wide caret
        // drawn there.
        drawShaped(p, l.detailsLabel, appFont(12, 600), l.details.adjusted(0, 0, -14, 0), Qt::AlignRight);
        AppIcons::paint(
            &p, QRectF(l.details.right() - 12, l.details.center().y() - 6, 12, 12), u"caret-right"_s, kAccent);
    }
    p.restore();
}

void PollCardContent::drawQuestion(QPainter& p, const QRectF& box, const QColor& color) const
{
    // Longer questions are cut at the box's last line.
    const int w = int(box.width());
    // The 0.5 tolerance stops rounding in the measured height from clipping a question that fits.
    const bool cut = questionText_->heightForWidth(w) > box.height() + 0.5;
    if (cut) {
        p.save();
        p.setClipRect(box, Qt::IntersectClip);
    }
    // Draws at the same whole-pixel width that textRect measured with.
    questionText_->draw(p, box.topLeft(), w, color, color);
    if (cut)
        p.restore();
}

int PollCardContent::actionAt(QPointF at, const QSizeF& box) const
{
    // A placeholder card has no actions; 0 means nothing was hit.
    if (!snapshot_.poll)
        return 0;
    const Layout& l = layoutFor(box.width());
    // Rects of absent parts stay default and zero-sized, so they contain no point.
    if (l.menu.contains(at))
        return Menu;
    if (l.button.contains(at))
        return Vote;
    if (l.details.contains(at))
        return Details;
    return 0;
}

} // namespace tl
