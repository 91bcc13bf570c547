#include "src/core/models/mini_profile.h"

#include "src/core/models/json_reader.h"

#include <QRegularExpression>

namespace tl {

MiniProfile MiniProfile::fromJson(const QJsonObject& object)
{
    const JsonReader r(object, "MiniProfile");
    MiniProfile p;
    p.id = r.optionalText("id");
    p.displayName = r.text("display_name", placeholder().displayName);
    p.avatarUrl = r.optionalText("avatar_url");
    p.role = r.optionalClosed<ProfileRole>("role");
    return p;
}

MiniProfile MiniProfile::fromJson(const std::optional<QJsonObject>& object)
{
    return object ? fromJson(*object) : placeholder();
}

const MiniProfile& MiniProfile::placeholder()
{
    static const MiniProfile instance;
    return instance;
}

namespace {

// The first user-perceived character of a piece, upper-cased with the full Unicode mapping.
QString firstUpper(const QString& piece)
{
    const int length = piece.at(0).isHighSurrogate() && piece.size() > 1 ? 2 : 1;
    return piece.left(length).toUpper();
}

} // namespace

QString MiniProfile::initials() const
{
    // Unicode white space, as trimmed() uses: names pasted from elsewhere carry no-break spaces.
    static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QStringList pieces = displayName.trimmed().split(whitespace);
    if (pieces.isEmpty() || pieces.first().isEmpty())
        return QStringLiteral("?");
    if (pieces.size() == 1)
        return firstUpper(pieces.first());
    return firstUpper(pieces.first()) + firstUpper(pieces.last());
}

} // namespace tl
