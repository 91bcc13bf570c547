#pragma once

// A task's description: free text plus image marks "![alt](url)". This system writes the text,
// a blank line and one "![](url)" line per image; readers accept marks anywhere.

#include <QString>
#include <QStringList>

#include <optional>

namespace tl {

struct TaskDescriptionParts {
    QString text; // the description without image marks, tidied
    QStringList images; // distinct image URLs in order of first appearance

    bool isEmpty() const { return text.isEmpty() && images.isEmpty(); }
    bool operator==(const TaskDescriptionParts&) const = default;
};

TaskDescriptionParts parseTaskDescription(const std::optional<QString>& description);
// Nothing when both the trimmed text and the list are empty.
std::optional<QString> composeTaskDescription(const QString& text, const QStringList& imageUrls);
// The text part, else "🖼 N hình ảnh", else "".
QString taskDescriptionPreview(const std::optional<QString>& description);

} // namespace tl
