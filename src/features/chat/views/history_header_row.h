#pragma once

#include "src/core/widgets/list/list_row.h"

#include <QFont>
#include <QString>

namespace tl {

// A day or time-gap header of the history: a centred pill with white text on a translucent dark
// background.
class HistoryHeaderRow : public list::ListRow {
public:
    HistoryHeaderRow(QString text, QFont font);

    const QString& text() const { return text_; }
    void paint(QPainter& painter, const list::RowPaintContext& context) const override;

protected:
    QSize computeNaturalSize() const override;
    int computeHeight(int width) const override;

private:
    QString text_;
    QFont font_;
    int textWidth_ = 0;
    int textHeight_ = 0;
};

} // namespace tl
