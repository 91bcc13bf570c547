#pragma once

#include "src/core/theme/app_theme.h"
#include "src/core/widgets/list/list_row.h"

#include <QFont>

namespace tl {

// The header of one section of the notification channel list: a chevron (down while expanded,
// right while collapsed), the title in capitals and the channel count, a "…" button for a real
// tag, and the unread total as a badge (at most "99+").
class TagSectionHeader : public list::ListRow {
public:
    static constexpr int kOptionsAction = 1;
    TagSectionHeader(QString title, int count, qint64 unread, bool collapsed, bool realTag, const AppTheme& theme);

    QString shownTitle() const { return title_; }
    bool collapsed() const { return collapsed_; }
    QRectF optionsRect(int width) const;
    void paint(QPainter& painter, const list::RowPaintContext& context) const override;
    int actionAt(QPoint point, int width) const override;

protected:
    QSize computeNaturalSize() const override { return {200, 40}; }
    int computeHeight(int) const override { return 40; }

private:
    QString title_;
    int count_ = 0;
    qint64 unread_ = 0;
    bool collapsed_ = false;
    bool realTag_ = false;
    QFont titleFont_, countFont_;
    QColor text_, muted_;
};

// A line of small muted text inside a section (the hint under an empty tag), indented 40.
class ChannelHintRow : public list::ListRow {
public:
    ChannelHintRow(QString text, const AppTheme& theme);
    void paint(QPainter& painter, const list::RowPaintContext& context) const override;

protected:
    QSize computeNaturalSize() const override { return {200, 28}; }
    int computeHeight(int) const override { return 28; }

private:
    QString text_;
    QFont font_;
    QColor color_;
};

} // namespace tl
