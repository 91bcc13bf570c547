/*
 * Builds the pieces that detail pages share: plain-text labels at a pixel size, icon-and-value
 * rows, a scroll area holding a centred column, and a title line with a coloured bar. Callers take
 * the content and column from detailScroll and hand them to addDetailTitle and the row builders.
 * It also carries the ChipFlow wrapping layout, whose place() pass both measures the height for a
 * width and, on add or resize, moves each chip.
 */
#include "src/features/calendar/widgets/detail_parts.h"

#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tl {

QLabel* detailLabel(const QString& text, int px, bool bold, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    // With PlainText, angle brackets or entities in the text show literally instead of being read
    // as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

QWidget* detailRow(
    const QString& icon, const QString& name, const QString& value, const AppTheme& theme, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    auto* ic = new QLabel(w);
    // The pixmap is rendered at the row's device pixel ratio so the 20 px icon stays sharp on
    // high-density screens.
    ic->setPixmap(AppIcons::pixmap(icon, 20, theme.mutedText, w->devicePixelRatioF()));
    // AlignTop keeps the icon beside the name when the value wraps onto several lines.
    row->addWidget(ic, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* n = detailLabel(name, 12, false, w);
    // The PlaceholderText role gives the name the palette's muted colour without a fixed colour
    // value.
    n->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(n);
    auto* v = detailLabel(value, 15, false, w);
    QFont vf = v->font();
    vf.setWeight(QFont::DemiBold);
    v->setFont(vf);
    texts->addWidget(v);
    row->addLayout(texts, 1);
    return w;
}

QScrollArea* detailScroll(QWidget* parent, bool wide, QWidget** content, QVBoxLayout** column)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget follows the viewport width, which gives the centring layout room to
    // centre a content capped at 720.
    scroll->setWidgetResizable(true);
    auto* outer = new QWidget(scroll);
    auto* centre = new QHBoxLayout(outer);
    *content = new QWidget(outer);
    if (wide)
        (*content)->setMaximumWidth(720);
    centre->addWidget(*content);
    *column = new QVBoxLayout(*content);
    (*column)->setContentsMargins(16, 8, 16, 24);
    (*column)->setSpacing(12);
    scroll->setWidget(outer);
    return scroll;
}

QLabel* addDetailTitle(QVBoxLayout* column, QWidget* content, const QString& title, const QColor& bar)
{
    auto* row = new QHBoxLayout;
    auto* mark = new QWidget(content);
    mark->setFixedSize(4, 28);
    // QColor::name() gives the #RRGGBB form, so any alpha in the bar colour is dropped.
    mark->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(bar.name()));
    row->addWidget(mark, 0, Qt::AlignTop);
    auto* text = detailLabel(title, 22, true, content);
    QFont f = text->font();
    f.setWeight(QFont::ExtraBold);
    text->setFont(f);
    row->addWidget(text, 1);
    column->addLayout(row);
    return text;
}

void ChipFlow::add(QWidget* chip)
{
    chip->setParent(this);
    chip->show(); // also when the flow is already on screen
    chips_.append(chip);
    place(width(), true);
    updateGeometry();
}

void ChipFlow::clear()
{
    qDeleteAll(chips_);
    chips_.clear();
    updateGeometry();
}

QSize ChipFlow::sizeHint() const
{
    return {300, place(width() > 0 ? width() : 300, false)};
}

int ChipFlow::place(int w, bool move) const
{
    int x = 0, y = 0, line = 0;
    for (QWidget* c : chips_) {
        const QSize s = c->sizeHint();
        // As in the layout pass above, x > 0 stops a chip wider than w from wrapping before itself
        // at every step.
        if (x > 0 && x + s.width() > w) {
            x = 0;
            y += line + 6;
            line = 0;
        }
        if (move)
            c->setGeometry(x, y, s.width(), s.height());
        x += s.width() + 6;
        line = std::max(line, s.height());
    }
    return y + line;
}

} // namespace tl
