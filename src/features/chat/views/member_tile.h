#pragma once

#include <QFont>
#include <QPointer>
#include <QString>

#include "src/core/theme/app_theme.h"
#include "src/core/widgets/list/list_row.h"

namespace tl {

class ImageLoader;

// A colleague found by the chat list's search, offered for a direct chat.
struct MemberTileData {
    QString userId;
    QString name;
    QString avatarUrl;
    bool opening = false; // the direct chat is being opened
    bool operator==(const MemberTileData&) const = default;
};

class MemberTile : public list::ListRow {
public:
    MemberTile(MemberTileData data, const ChatRowStyle& style, QPointer<ImageLoader> images);
    const MemberTileData& data() const { return data_; }
    void paint(QPainter& painter, const list::RowPaintContext& context) const override;

protected:
    QSize computeNaturalSize() const override;
    int computeHeight(int width) const override;

private:
    MemberTileData data_;
    ChatRowStyle s_;
    QPointer<ImageLoader> images_;
    QFont nameFont_, subtitleFont_;
};

// A section heading of the chat list ("Thành viên", "Cuộc trò chuyện"), drawn in upper case.
class ChatSectionLabel : public list::ListRow {
public:
    ChatSectionLabel(const QString& text, const ChatRowStyle& style);
    void paint(QPainter& painter, const list::RowPaintContext& context) const override;

protected:
    QSize computeNaturalSize() const override;
    int computeHeight(int width) const override;

private:
    QString text_;
    QFont font_;
    QColor color_;
};

// Paints a conversation's or person's round picture: the decoded image once the loader has it
// (asking for it otherwise), else the name's colour with an icon or, without one, the initials.
void paintListAvatar(QPainter& painter, const QRectF& square, ImageLoader* images, qreal dpr, const QString& url,
    const QString& name, const QString& icon);

} // namespace tl
