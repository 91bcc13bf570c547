/*
 * Implements the composer's text field on top of QTextEdit. Every document change reaches
 * onContentsChanged, which moves the mention ranges onto the new text, recomputes the styled
 * stretches with findStyleRanges, cuts them into non-overlapping segments and writes each block's
 * layout formats; the field then resizes to its content. The flags replacing_ and restyling_ make
 * the change handlers ignore the changes that setText and restyle make themselves. Pasted or
 * dropped content is inserted as plain text only, and drops carrying URLs are refused.
 */
#include "src/features/chat/views/composer/composer_input.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVarLengthArray>

#include <algorithm>

namespace tl {

namespace {

// Maps one stretch to the format it adds. FontSize is floored at 1 pixel, so a "0px" span still
// gets a valid size.
QTextCharFormat formatOf(const StyleRange& r)
{
    QTextCharFormat f;
    switch (r.kind) {
    case StyleKind::Mention:
        f.setForeground(QColor(0xFF0E9F5D));
        f.setFontWeight(600);
        break;
    case StyleKind::Marker:
        f.setForeground(QColor(0x9E, 0x9E, 0x9E, 140)); // 55 %
        f.setProperty(QTextFormat::FontPixelSize, ComposerInput::kMarkerPx);
        break;
    case StyleKind::Bold:
        f.setFontWeight(700);
        break;
    case StyleKind::Underline:
        f.setFontUnderline(true);
        break;
    case StyleKind::Italic:
        f.setFontItalic(true);
        break;
    case StyleKind::Strike:
        f.setFontStrikeOut(true);
        break;
    case StyleKind::FontSize:
        f.setProperty(QTextFormat::FontPixelSize, std::max(1, r.fontPx));
        break;
    }
    return f;
}

// A half-open [start, end) stretch with one merged format; segmentsOf emits them in text order and
// never overlapping.
struct Segment {
    int start;
    int end;
    QTextCharFormat format;
};

// The text cut at every stretch boundary; each piece carries the merge, in list order, of the
// stretches covering it. One sweep over the sorted boundaries.
QList<Segment> segmentsOf(const QList<StyleRange>& styles)
{
    struct Edge {
        int pos;
        int index;
        bool open;
    };
    // Each stretch gives an open edge at its start and a close edge at its end. Sorting by
    // position alone is enough because all edges at one position are applied before the next
    // segment is emitted.
    QList<Edge> edges;
    edges.reserve(styles.size() * 2);
    for (int i = 0; i < styles.size(); ++i) {
        edges.append({styles[i].start, i, true});
        edges.append({styles[i].end, i, false});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.pos < b.pos; });
    QList<Segment> out;
    // Kept sorted so merging follows list order, where a later stretch's property overrides an
    // earlier one's: a Bold marker inside a font-size span gets the span's pixel size, not
    // kMarkerPx, because the FontSize stretch comes later in the list.
    QVarLengthArray<int, 8> active; // sorted stretch indices
    for (qsizetype e = 0; e < edges.size();) {
        const int pos = edges[e].pos;
        for (; e < edges.size() && edges[e].pos == pos; ++e) {
            const Edge& edge = edges[e];
            // A close edge only erases an index that is actually active.
            auto it = std::lower_bound(active.begin(), active.end(), edge.index);
            if (edge.open)
                active.insert(it, edge.index);
            else if (it != active.end() && *it == edge.index)
                active.erase(it);
        }
        // Uncovered text and the last edge group emit nothing. Example: stretches [2,4) and [3,6)
        // give edges at 2, 3, 4 and 6 and the segments [2,3), [3,4) and [4,6).
        if (active.isEmpty() || e >= edges.size())
            continue;
        QTextCharFormat merged;
        for (int index : active)
            merged.merge(formatOf(styles[index]));
        out.append({pos, edges[e].pos, merged});
    }
    return out;
}

} // namespace

ComposerInput::ComposerInput(QWidget* parent)
    : QTextEdit(parent)
{
    setObjectName(QStringLiteral("composerInput"));
    setAcceptRichText(false);
    setPlaceholderText(QStringLiteral("Nhắn tin"));
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    QFont f = font();
    f.setPixelSize(kFontPx);
    setFont(f);
    document()->setDefaultFont(f);
    document()->setDocumentMargin(4);
    connect(document(), &QTextDocument::contentsChanged, this, &ComposerInput::onContentsChanged);
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (!restyling_ && !replacing_)
            emit valueChanged();
    });
    // Sets lastHeight_ once, so the size hints are meaningful before the first edit.
    updateHeight();
}

void ComposerInput::setText(const QString& text, int caret)
{
    // Without the flag, onContentsChanged would try to shift the old mention ranges onto an
    // unrelated text; here they are simply dropped instead.
    replacing_ = true;
    setPlainText(text);
    replacing_ = false;
    ranges_.clear();
    text_ = toPlainText();
    restyle();
    updateHeight();
    QTextCursor c = textCursor();
    // A negative caret means the end, and a caret past the end is clamped: setText("abc", 10)
    // leaves the caret at 3.
    c.setPosition(caret < 0 ? int(text_.size()) : std::min(caret, int(text_.size())));
    setTextCursor(c);
    emit valueChanged();
}

// Records the range, kept sorted by start, and restyles at once; the text itself is not changed
// here.
void ComposerInput::addMentionRange(int start, int end)
{
    ranges_.append({start, end});
    std::sort(ranges_.begin(), ranges_.end(), [](const TextRange& a, const TextRange& b) { return a.start < b.start; });
    restyle();
}

void ComposerInput::onContentsChanged()
{
    // Both flags mark changes this class makes itself. A plain text equal to text_ means only
    // formatting changed, so nothing is emitted.
    if (restyling_ || replacing_)
        return;
    const QString now = toPlainText();
    if (now == text_)
        return;
    // The ranges are moved using the old and new texts before text_ is overwritten, because the
    // old text is needed to locate the edit.
    ranges_ = updateMentionRanges(text_, now, ranges_);
    text_ = now;
    restyle();
    updateHeight();
    emit valueChanged();
}

// Walks the blocks and the sorted segments together in one forward pass. It sets a block's formats
// only when they differ from the block's current ones, and counts such blocks in restyledBlocks_.
void ComposerInput::restyle()
{
    restyling_ = true;
    restyledBlocks_ = 0;
    styles_ = findStyleRanges(text_, ranges_);
    const QList<Segment> segments = segmentsOf(styles_);
    qsizetype s = 0;
    QTextDocument* doc = document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const int bStart = block.position();
        // block.length() includes the paragraph separator: a block "hi" at position 0 has length
        // 3, so bEnd is 2.
        const int bEnd = bStart + block.length() - 1; // without the separator
        // A segment spanning several blocks is not skipped until its end is reached, so it is
        // clipped into each block it covers.
        while (s < segments.size() && segments[s].end <= bStart)
            ++s;
        QList<QTextLayout::FormatRange> wanted;
        for (qsizetype k = s; k < segments.size() && segments[k].start < bEnd; ++k) {
            const int a = std::max(segments[k].start, bStart);
            const int b = std::min(segments[k].end, bEnd);
            if (a < b)
                wanted.append({a - bStart, b - a, segments[k].format});
        }
        QTextLayout* layout = block.layout();
        // Comparing first avoids relaying out untouched blocks while typing in one line of a long
        // text.
        if (layout && layout->formats() != wanted) {
            layout->setFormats(wanted);
            doc->markContentsDirty(bStart, block.length());
            ++restyledBlocks_;
        }
    }
    restyling_ = false;
}

// With lineSpacing 20, document margin 4 and frame width 0, the height is clamped to between 28
// and 108 pixels; from the sixth line on it stays at 108 and the scroll bar appears.
void ComposerInput::updateHeight()
{
    const int line = fontMetrics().lineSpacing();
    const int margins = int(2 * document()->documentMargin()) + 2 * frameWidth();
    const int content = int(document()->size().height()) + 2 * frameWidth();
    const int h = std::clamp(content, line + margins, kMaxLines * line + margins);
    // setFixedHeight is called only on a real change, because each call makes the parent relayout.
    if (h != lastHeight_) {
        lastHeight_ = h;
        setFixedHeight(h);
    }
    setVerticalScrollBarPolicy(content > h ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

QSize ComposerInput::sizeHint() const
{
    return {200, lastHeight_};
}

QSize ComposerInput::minimumSizeHint() const
{
    return {40, lastHeight_};
}

void ComposerInput::keyPressEvent(QKeyEvent* event)
{
    // A handler that returns true consumes the key (for example one that sends), and QTextEdit
    // never sees it.
    if (keyHandler && keyHandler(event)) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void ComposerInput::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    updateHeight();
}

bool ComposerInput::canInsertFromMimeData(const QMimeData* source) const
{
    // Dropped files belong to the composer's drop path, not the text.
    return !source->hasUrls() && QTextEdit::canInsertFromMimeData(source);
}

// Only the text of the data is inserted, whatever other formats it also carries; data without text
// inserts nothing.
void ComposerInput::insertFromMimeData(const QMimeData* source)
{
    if (source->hasText())
        textCursor().insertText(source->text());
}

} // namespace tl
