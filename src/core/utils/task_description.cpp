#include "src/core/utils/task_description.h"

#include <QRegularExpression>

namespace tl {
namespace {

const QRegularExpression& imageMark()
{
    static const QRegularExpression re(
        QStringLiteral(R"(!\[[^\]\n]*\]\(\s*([^\s()]+)\s*\))"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

QString tidy(const QString& text)
{
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        qsizetype end = line.size();
        while (end > 0 && line[end - 1].isSpace())
            --end;
        line.truncate(end);
    }
    static const QRegularExpression blankRuns(QStringLiteral("\n{3,}"));
    return lines.join(u'\n').replace(blankRuns, QStringLiteral("\n\n")).trimmed();
}

} // namespace

TaskDescriptionParts parseTaskDescription(const std::optional<QString>& description)
{
    static const TaskDescriptionParts kEmpty;
    if (!description || description->isEmpty())
        return kEmpty;
    TaskDescriptionParts parts;
    QString rest;
    qsizetype copied = 0;
    auto it = imageMark().globalMatch(*description);
    while (it.hasNext()) {
        const auto m = it.next();
        rest += QStringView(*description).mid(copied, m.capturedStart() - copied);
        copied = m.capturedEnd();
        const QString url = m.captured(1);
        if (!parts.images.contains(url))
            parts.images << url;
    }
    rest += QStringView(*description).mid(copied);
    parts.text = tidy(rest);
    return parts;
}

std::optional<QString> composeTaskDescription(const QString& text, const QStringList& imageUrls)
{
    const QString trimmed = text.trimmed();
    if (imageUrls.isEmpty()) {
        if (trimmed.isEmpty())
            return std::nullopt;
        return trimmed;
    }
    QStringList lines;
    for (const QString& url : imageUrls)
        lines << QStringLiteral("![](") + url + u')';
    const QString images = lines.join(u'\n');
    return trimmed.isEmpty() ? images : trimmed + QStringLiteral("\n\n") + images;
}

QString taskDescriptionPreview(const std::optional<QString>& description)
{
    const TaskDescriptionParts parts = parseTaskDescription(description);
    if (!parts.text.isEmpty())
        return parts.text;
    if (parts.images.isEmpty())
        return {};
    return QStringLiteral("🖼 ") + QString::number(parts.images.size()) + QStringLiteral(" hình ảnh");
}

} // namespace tl
