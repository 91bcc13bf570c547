#pragma once

#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace tl {

struct MediaCard {
    QString icon;
    QString title;
    QString subtitle;
    QString url;
};

// The media page's files or links: one card per row (a green-tinted icon tile, title over a muted
// subtitle of one line, elided, or of `subtitleLines` wrapped lines, a chevron).
class MediaCardList : public list::ListView, private list::ListSource {
    Q_OBJECT
public:
    explicit MediaCardList(int subtitleLines, QWidget* parent = nullptr);
    ~MediaCardList() override;

    void setCards(QList<MediaCard> cards);
    int cardCount() const { return int(cards_.size()); }
    const MediaCard& card(int index) const { return cards_.at(index); }

signals:
    void cardClicked(int index);

private:
    class CardRow;
    int rowCount() const override { return int(rows_.size()); }
    const list::ListRow& rowAt(int index) const override { return *rows_[size_t(index)]; }

    int lines_;
    QList<MediaCard> cards_;
    std::vector<std::unique_ptr<list::ListRow>> rows_;
};

} // namespace tl
