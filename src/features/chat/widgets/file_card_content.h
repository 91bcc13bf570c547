#pragma once

#include "src/core/models/file_metadata.h"
#include "src/features/chat/widgets/bubble_content.h"

#include <QString>

#include <functional>
#include <optional>

namespace tl {

// The per-message state of a file card, kept by the room's history.
struct FileCardState {
    bool busy = false;
    bool downloaded = false;
    std::optional<QString> localPath;
    std::optional<QString> savedDir;
};

// The file and folder card of a bubble: icon, name, size line with its saved mark, and the button
// (or a spinner while busy).
class FileCardContent : public BubbleContent {
public:
    enum Action { Body = 1, Button = 2 };
    using StateOf = std::function<FileCardState()>;
    FileCardContent(FileMetadata file, StateOf state);

    static bool isFolderZip(const FileMetadata& file) { return file.isFolder; }
    static bool isDone(const FileMetadata& file, const FileCardState& s);
    // The button's tooltip (a line with the folder when known).
    static QString buttonTooltip(const FileMetadata& file, const FileCardState& s);
    static QString sizeLine(const FileMetadata& file);

    QSizeF size(qreal maxWidth) const override;
    void paint(QPainter& p, const QRectF& box, const QColor& foreground, qreal devicePixelRatio) const override;
    int actionAt(QPointF at, const QSizeF& box) const override;

private:
    static QRectF buttonRect(const QSizeF& box);
    FileMetadata file_;
    StateOf state_;
};

} // namespace tl
