/*
 * Cleans a bot post's HTML and sizes its media. sanitizeHtml first deletes whole style elements.
 * It then walks the opening tags one by one, copying the text between them unchanged and
 * rebuilding each tag with its style value filtered by keepDeclarations. The other functions are
 * pure arithmetic on the screen, the pixel ratio and the number of images shown.
 */
#include "src/features/chat/widgets/bot_post_rules.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tl::botpost {

namespace {
// Each ';'-separated declaration is judged on its own, and empty parts are kept, so "color:red;"
// comes back as "color:red;". dropBoxLook matches on the property name, which is the lowercased,
// trimmed text before the first ':'.
QString keepDeclarations(const QString& value, bool dropBoxLook)
{
    QStringList kept;
    for (const QString& part : value.split(u';')) {
        const QString lower = part.toLower();
        // This matches the words anywhere in the declaration, in its name or its value.
        if (lower.contains(u"gradient"_s) || lower.contains(u"background-image"_s))
            continue;
        if (dropBoxLook) {
            const QString name = lower.section(u':', 0, 0).trimmed();
            if (name == u"background"_s || name == u"background-color"_s || name == u"height"_s
                || name == u"min-height"_s)
                continue;
        }
        kept.append(part);
    }
    return kept.join(u';');
}
} // namespace

QString sanitizeHtml(const QString& html)
{
    // The lazy .*? stops at the first closing tag, and DotMatchesEverything lets one element span
    // several lines.
    static const QRegularExpression styleElement(u"<style\\b[^>]*>.*?</style>"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString out = html;
    out.remove(styleElement);
    // One opening tag at a time: its name, its attributes.
    static const QRegularExpression tag(u"<([A-Za-z][A-Za-z0-9]*)(\\s[^<>]*)?>"_s);
    static const QRegularExpression styleAttr(
        u"(\\sstyle\\s*=\\s*)\"([^\"]*)\""_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression classAttr(
        u"\\sclass\\s*=\\s*(\"[^\"]+\"|'[^']+'|[^\\s>\"']+)"_s, QRegularExpression::CaseInsensitiveOption);
    QString result;
    result.reserve(out.size());
    qsizetype at = 0;
    auto it = tag.globalMatch(out);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        result += QStringView(out).mid(at, m.capturedStart() - at);
        const QString name = m.captured(1).toLower();
        QString attrs = m.captured(2);
        const bool box = name == u"div"_s || name == u"span"_s;
        const QRegularExpressionMatch sm = styleAttr.match(attrs);
        // A class attribute alone is enough to make a div or span box-like, even when its style
        // sets no height or background.
        const bool boxLook = box
            && ((sm.hasMatch()
                    && (sm.captured(2).contains(u"height"_s, Qt::CaseInsensitive)
                        || sm.captured(2).contains(u"background"_s, Qt::CaseInsensitive)))
                || classAttr.match(attrs).hasMatch());
        if (sm.hasMatch()) {
            attrs.replace(sm.capturedStart(), sm.capturedLength(),
                sm.captured(1) + u'"' + keepDeclarations(sm.captured(2), boxLook) + u'"');
        }
        // The tag keeps its original name case, and a trailing "/" stays inside attrs, so "<br />"
        // is rebuilt as "<br />".
        result += u'<' + m.captured(1) + attrs + u'>';
        at = m.capturedEnd();
    }
    result += QStringView(out).mid(at);
    return result;
}

int mediaMaxHeight(bool wide, int screenHeight)
{
    if (wide)
        return 320;
    // For example, a 800-px screen gives 272, a 500-px screen gives 170 raised to 200, and a
    // 1200-px screen gives 408 capped at 320.
    return std::clamp(int(screenHeight * 0.34), 200, 320);
}

int decodeWidth(int screenWidth, qreal fraction, qreal devicePixelRatio)
{
    // For example, 400 × 0.5 × 2.5 gives 500; the result always falls between 1 and 1080.
    return std::clamp(int(std::round(screenWidth * fraction * devicePixelRatio)), 1, 1080);
}

qreal gridAspect(int shown)
{
    switch (shown) {
    case 2:
        return 2.0;
    case 3:
        return 1.5;
    default:
        return 1.4;
    }
}

// For w=201 and h=101, half is 99.5 and halfH is 49.5, and the second column starts at 101.5. Any
// shown value other than 1 to 3 gets the four-cell layout, which is why callers pass it through
// gridShown.
QList<QRectF> gridCells(int shown, qreal w, qreal h)
{
    constexpr qreal gap = 2;
    const qreal half = (w - gap) / 2, halfH = (h - gap) / 2;
    switch (shown) {
    case 1:
        return {QRectF(0, 0, w, h)};
    case 2:
        return {QRectF(0, 0, half, h), QRectF(half + gap, 0, half, h)};
    case 3:
        return {
            QRectF(0, 0, half, h), QRectF(half + gap, 0, half, halfH), QRectF(half + gap, halfH + gap, half, halfH)};
    default:
        return {QRectF(0, 0, half, halfH), QRectF(half + gap, 0, half, halfH), QRectF(0, halfH + gap, half, halfH),
            QRectF(half + gap, halfH + gap, half, halfH)};
    }
}

} // namespace tl::botpost
