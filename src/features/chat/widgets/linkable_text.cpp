/*
 * Shows one piece of plain text as a widget, with its web links and mentions live. The constructor
 * and setConfig store Config, run linkable::parse into segments_, and turn those segments through
 * linkedText into a list::TextBlock that paints, measures and hit-tests the text. Mouse events ask
 * linkAt for the link under the pointer, which drops inert mention links. They then set the
 * cursor, open a web link, call the mention handler or show the copy/visit menu. block_ is built
 * in the constructor and rebuilt on every config, palette or font change, so the other methods use
 * it without a null check.
 */
#include "src/features/chat/widgets/linkable_text.h"

#include "src/core/theme/app_icons.h"
#include "src/core/widgets/app_toast.h"
#include "src/features/chat/widgets/bubble_openers.h"
#include "src/features/chat/widgets/message_bubble.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace tl {

using namespace Qt::StringLiterals;

LinkableText::LinkableText(Config config, QWidget* parent)
    : QWidget(parent)
    , config_(std::move(config))
{
    // Without tracking, move events arrive only while a button is held, and the pointer would not
    // turn into a hand over links.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Builds block_ before any size, paint or hit-test call needs it.
    parse();
}

LinkableText::~LinkableText() = default;

void LinkableText::setConfig(Config config)
{
    // Only these four fields change the segments or their links. A change of style, leading or
    // mention colour only rebuilds the block, and parseCount() stays put.
    const bool reparse = config.text != config_.text || config.pattern != config_.pattern
        || config.linkMenu != config_.linkMenu || bool(config.onMentionTap) != bool(config_.onMentionTap);
    config_ = std::move(config);
    if (reparse)
        parse();
    else
        rebuildBlock();
}

TextStyle LinkableText::style() const
{
    // Read on each call, so a widget without its own style follows theme changes.
    return config_.style.value_or(AppTheme::of(this).text.bodyLarge);
}

QColor LinkableText::mentionColor() const
{
    // Compared by value: a colour set explicitly to the default's RGBA also follows the theme.
    if (config_.mentionColor.rgba() == kDefaultMentionColor)
        return AppTheme::of(this).lists.message.link;
    return config_.mentionColor;
}

void LinkableText::parse()
{
    // Counted so callers can check that setConfig skipped parsing when nothing it depends on
    // changed.
    ++parses_;
    segments_ = linkable::parse(config_.text, config_.pattern);
    rebuildBlock();
}

void LinkableText::rebuildBlock()
{
    const TextStyle s = style();
    // Without a mention handler every mention gets the inert scheme, so linkAt ignores it and
    // clicks fall through.
    const LinkedText linked = linkedText(segments_, bool(config_.onMentionTap), config_.leading);
    block_ = std::make_unique<list::TextBlock>(linked.shown, s.font(), s.lineHeight(), linked.links);
    updateGeometry();
    update();
}

QString LinkableText::linkAt(QPoint point) const
{
    const QString link = block_->linkAt(point, width());
    // Inert mention links read as no link, which keeps the arrow cursor and the host's context
    // menu for them.
    return isLiveLink(link) ? link : QString();
}

QSize LinkableText::sizeHint() const
{
    // Natural width is capped at 480: text 900 px wide asks for 480 px and the height it wraps to
    // there. max(1, w) keeps an empty text from being measured at zero width.
    const int w = std::min(block_->naturalWidth(), 480);
    return {w, block_->heightForWidth(std::max(1, w))};
}

int LinkableText::heightForWidth(int width) const
{
    return block_->heightForWidth(std::max(1, width));
}

void LinkableText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const TextStyle s = style();
    const QColor color = s.color.isValid() ? s.color : palette().color(QPalette::WindowText);
    block_->draw(p, QPointF(0, 0), width(), color, mentionColor());
}

void LinkableText::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(linkAt(event->position().toPoint()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QWidget::mouseMoveEvent(event);
}

void LinkableText::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left-button release over a live link is consumed; anything else goes to QWidget.
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const QString link = linkAt(event->position().toPoint());
    if (link.isEmpty())
        return QWidget::mouseReleaseEvent(event);
    // A live mention is consumed here even when no handler is set, so it never reaches
    // openMessageLink.
    if (const auto name = mentionFromLink(link)) {
        // The handler of the moment of the tap.
        if (config_.onMentionTap && !linkable::isEveryone(*name))
            config_.onMentionTap(*name);
        return;
    }
    // Web links go to the shared opener.
    openMessageLink(this, link);
}

void LinkableText::contextMenuEvent(QContextMenuEvent* event)
{
    const QString link = linkAt(event->pos());
    // Ignored events propagate to the parent, so hosts keep their own menu on plain text and
    // mentions.
    if (!config_.linkMenu || link.isEmpty() || mentionFromLink(link)) {
        event->ignore(); // the host's
        return;
    }
    showMenu(link, event->globalPos());
}

void LinkableText::showMenu(const QString& url, QPoint globalPos)
{
    // menu.exec runs a nested event loop in which this widget may be deleted; the guard is checked
    // before anything touches members or this.
    QPointer<LinkableText> self(this);
    QMenu menu(this);
    const QColor icon = AppTheme::of(this).scheme.onSurfaceVariant;
    QAction* copy = menu.addAction(AppIcons::icon(u"link"_s, icon), u"Sao chép liên kết"_s);
    QAction* visit = menu.addAction(AppIcons::icon(u"arrow-square-out"_s, icon), u"Truy cập liên kết"_s);
    QAction* chosen = menu.exec(globalPos);
    if (!self)
        return;
    if (chosen == copy) {
        QGuiApplication::clipboard()->setText(url);
        showAppSuccess(this, u"Đã sao chép liên kết"_s);
    } else if (chosen == visit) {
        openMessageLink(this, url);
    }
}

void LinkableText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The base handler runs first, so palette() and the font are current before the block is
    // rebuilt with them; the segments are kept.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        rebuildBlock();
}

LinkedText linkedText(const QList<linkable::Segment>& segments, bool mentionsTappable, const QString& leading)
{
    LinkedText out {leading, {}};
    for (const linkable::Segment& seg : segments) {
        if (seg.kind == linkable::SegmentKind::Url)
            out.links.append({int(out.shown.size()), int(seg.text.size()), seg.text});
        else if (seg.kind == linkable::SegmentKind::Mention)
            out.links.append({int(out.shown.size()), int(seg.text.size()),
                mentionsTappable ? mentionLink(seg.name) : u"tl-mention-all:"_s + seg.name});
        out.shown += seg.text;
    }
    return out;
}

bool isLiveLink(const QString& link)
{
    return !link.startsWith(u"tl-mention-all:"_s);
}

LinkableText* mentionText(const QString& text, const TextStyle& style, QWidget* parent)
{
    // No onMentionTap is set, so every mention is built inert.
    return new LinkableText({.text = text, .style = style, .linkMenu = true}, parent);
}

} // namespace tl
