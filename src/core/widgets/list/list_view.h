#pragma once

#include <functional>

#include "src/core/widgets/list/list_row.h"
#include "src/core/widgets/list/row_heights.h"

#include <QAbstractScrollArea>

class QVariantAnimation;

namespace tl::list {

class ListSource;

enum class Edge { Top, Bottom };

// A long list painted in one widget: only rows that meet the repainted area are painted, and only
// rows on screen are laid out. The position is kept as a row and the offset of the viewport's top
// inside it, so rows inserted or resized elsewhere never move what the user reads. The sticky
// edge is where new rows arrive (the bottom for a chat history, the top for comments or tasks):
// the list starts there and, while the user stays there, keeps showing it as rows arrive.
class ListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);
    ~ListView() override;

    // The source must outlive the view or be replaced first; setting one resets the list.
    void setSource(ListSource* source);
    ListSource* source() const { return source_; }
    void setStickyEdge(Edge edge);
    Edge stickyEdge() const { return stickyEdge_; }
    void setContentPadding(int top, int bottom);
    // The height assumed for a row never measured, until it comes near the screen.
    void setEstimatedRowHeight(int height) { estimatedHeight_ = height; }
    // Paints the viewport's background (a chat's wallpaper) instead of the list's colour; it
    // stays in place while the rows scroll.
    void setBackgroundPainter(std::function<void(QPainter&, const QRect& clip)> painter)
    {
        backgroundPainter_ = std::move(painter);
    }

    // The owner's changes, told after they are made.
    void rowsInserted(int first, int count);
    void rowsRemoved(int first, int count);
    void rowsChanged(int first, int count);
    void reset();

    // Positions, in viewport coordinates. rowAt gives -1 outside every row.
    int rowAt(QPoint viewportPoint) const;
    QRect rowRect(int index) const;
    int anchorRow() const { return anchorRow_; }
    int anchorOffset() const { return anchorOffset_; }
    qint64 distanceToEdge(Edge edge) const;
    // The rows that meet the viewport (-1 when none): what to mark read, what pictures to keep.
    int firstShownRow() const;
    int lastShownRow() const;
    bool isFollowingEdge() const { return followEdge_; }

    // Brings a row into view directly: alignment 0 puts its top at the viewport's top, 1 its
    // bottom at the viewport's bottom. An animated jump from far away starts a screen before it;
    // durationMs 0 is the list's own scroll time.
    void scrollToRow(int index, qreal alignment = 0, bool animated = false, int durationMs = 0);
    void scrollToEdge(Edge edge, bool animated = false);
    void scrollBy(int dy);
    // Asks for more at `edge` again (moreWanted is sent once until rows arrive at that edge).
    void rearmMore(Edge edge);
    void updateRow(int index);
    int hoveredRow() const { return hovered_; }

    const RowHeights& heights() const { return heights_; }

signals:
    // Fewer than three screens of content remain beyond the viewport at `edge`.
    void moreWanted(tl::list::Edge edge);
    void scrolled();
    void rowHovered(int index);
    void rowPressed(int index, const tl::list::RowHit& hit, Qt::MouseButton button);
    // A click on a row that hit neither a link nor an action.
    void rowClicked(int index, Qt::KeyboardModifiers modifiers);
    void rowDoubleClicked(int index);
    void linkActivated(int index, const QString& link);
    void actionActivated(int index, int action);
    void rowContextMenu(int index, const tl::list::RowHit& hit, QPoint globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    int count() const;
    int viewportHeight() const;
    qint64 contentTop(int row) const { return padTop_ + heights_.top(row); }
    qint64 contentHeight() const { return padTop_ + heights_.total() + padBottom_; }
    qint64 maxScroll() const;
    qint64 scrollY() const;
    int slack() const; // room above the rows of a short list kept at the bottom
    void measure(int row);
    void measureViewport();
    void measureEnd();
    void setAnchorFromY(qint64 y);
    void setScrollY(qint64 y);
    void relayout();
    void syncScrollBar();
    void checkMore();
    void setHovered(int row);
    void stopAnimation();
    void animateTo(int row, int offset, int durationMs = 0);
    int edgeAnchorOffset(Edge edge) const;
    RowHit hitAt(QPoint viewportPoint, int* row) const;

    ListSource* source_ = nullptr;
    RowHeights heights_;
    Edge stickyEdge_ = Edge::Bottom;
    int padTop_ = 0;
    int padBottom_ = 0;
    int estimatedHeight_ = 48;
    std::function<void(QPainter&, const QRect&)> backgroundPainter_;
    int width_ = 0;
    int anchorRow_ = -1;
    int anchorOffset_ = 0;
    bool followEdge_ = true;
    bool armed_[2] = {true, true};
    bool syncing_ = false;
    qint64 lastScrollY_ = -1;
    int hovered_ = -1;
    int pressed_ = -1;
    QVariantAnimation* animation_ = nullptr;
    int animFromRow_ = 0, animFromOffset_ = 0, animToRow_ = 0, animToOffset_ = 0;
};

} // namespace tl::list

Q_DECLARE_METATYPE(tl::list::Edge)
Q_DECLARE_METATYPE(tl::list::RowHit)
