/*
 * Builds the headers for a signed PUT to the object store, and the keys that files are stored
 * under. buildSigV4Headers derives a signing key by chaining hmac over the date stamp, region,
 * "s3" and "aws4_request". It then signs stringToSign, which embeds a hash of canonicalRequest.
 * All three read the same SigningInput and format in.now the same way, so the date in the headers,
 * the scope and the signed text agree. toAsciiFilename transliterates through a lookup table that
 * is built once, and objectKey puts a millisecond stamp before the result.
 */
#include "src/core/utils/object_store_signing.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QUrl>

namespace tl::s3 {
namespace {

// Lists exactly the headers that canonicalRequest writes, lower-case and in the same order, and is
// used in both the canonical request and the Authorization header. Adding a header to one place
// and not the other makes the signed text and the declared header list disagree.
const QByteArray kSignedHeaders = "content-type;host;x-amz-content-sha256;x-amz-date";

// Built once, as a function-local static, on first use. It holds only precomposed lower-case
// letters, so toAsciiFilename looks up the lower case of each character and restores upper case
// itself.
const QHash<char16_t, char16_t>& letterTable()
{
    static const QHash<char16_t, char16_t> table = [] {
        QHash<char16_t, char16_t> t;
        const QList<QPair<char16_t, QString>> rows {
            {u'a', QStringLiteral(u"àáảãạăằắẳẵặâầấẩẫậ")},
            {u'e', QStringLiteral(u"èéẻẽẹêềếểễệ")},
            {u'i', QStringLiteral(u"ìíỉĩị")},
            {u'o', QStringLiteral(u"òóỏõọôồốổỗộơờớởỡợ")},
            {u'u', QStringLiteral(u"ùúủũụưừứửữự")},
            {u'y', QStringLiteral(u"ỳýỷỹỵ")},
            {u'd', QStringLiteral(u"đ")},
        };
        for (const auto& [base, letters] : rows)
            for (const QChar c : letters)
                t.insert(c.unicode(), base);
        return t;
    }();
    return table;
}

bool plainAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_'
        || c == u'-';
}

// Percent-encodes each segment but keeps the '/' separators. QUrl::toPercentEncoding leaves only
// letters, digits, '-', '.', '_' and '~' unchanged. The leading '/' produces an empty first piece,
// so the join restores it: "/bucket/a b.png" becomes "/bucket/a%20b.png".
QByteArray canonicalUri(const QString& path)
{
    QList<QByteArray> pieces;
    for (const QString& piece : path.split(QLatin1Char('/')))
        pieces << QUrl::toPercentEncoding(piece);
    return pieces.join('/');
}

QString dateStamp(const SigningInput& in)
{
    // The first eight characters of the compact stamp, which are its yyyyMMdd part.
    return fmtDateTime(in.now).left(8);
}

QByteArray credentialScope(const SigningInput& in)
{
    return (dateStamp(in) + QLatin1Char('/') + in.region + QStringLiteral("/s3/aws4_request")).toUtf8();
}

} // namespace

QByteArray hmac(const QByteArray& key, const QString& text)
{
    return QMessageAuthenticationCode::hash(text.toUtf8(), key, QCryptographicHash::Sha256);
}

QString fmtDateTime(const QDateTime& utc)
{
    // Converts with toUTC first, so a local-time value still gives the UTC stamp; the literal T
    // and Z are quoted in the format.
    return utc.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

QString toAsciiFilename(const QString& name)
{
    const auto& table = letterTable();
    QString out;
    out.reserve(name.size());
    bool onlyUnderscores = true;
    for (const QChar c : name) {
        const char16_t lower = c.toLower().unicode();
        char16_t written;
        // Example "Ảnh đẹp.png": 'Ả' is found through 'ả' and gives 'A', the space becomes '_',
        // and 'đ' and 'ẹ' give 'd' and 'e', so the result is "Anh_dep.png". A letter written with
        // a separate combining mark is not in the table, so its mark becomes '_'.
        if (const auto it = table.constFind(lower); it != table.cend())
            written = c == c.toUpper() ? QChar(*it).toUpper().unicode() : *it;
        else
            written = plainAscii(c.unicode()) ? c.unicode() : u'_';
        out.append(QChar(written));
        if (written != u'_')
            onlyUnderscores = false;
    }
    return onlyUnderscores ? QStringLiteral("file") : out;
}

QString objectKey(const QString& prefix, qint64 stampMs, const QString& fileName)
{
    // For example objectKey("uploads", 1234, "Ảnh đẹp.png") gives "uploads/1234_Anh_dep.png".
    return prefix + QLatin1Char('/') + QString::number(stampMs) + QLatin1Char('_') + toAsciiFilename(fileName);
}

QByteArray canonicalRequest(const SigningInput& in)
{
    const QByteArray amzDate = fmtDateTime(in.now).toLatin1();
    const QByteArray headers = "content-type:" + in.mimeType.toUtf8() + '\n' + "host:" + in.host.toUtf8() + '\n'
        + "x-amz-content-sha256:" + in.payloadHash + '\n' + "x-amz-date:" + amzDate + '\n';
    // The empty entry is the query string. headers already ends with '\n', so the join leaves a
    // blank line before the signed-header list.
    return QByteArrayList {"PUT", canonicalUri(in.requestPath), QByteArray(), headers, kSignedHeaders, in.payloadHash}
        .join('\n');
}

QByteArray stringToSign(const SigningInput& in)
{
    return QByteArrayList {"AWS4-HMAC-SHA256", fmtDateTime(in.now).toLatin1(), credentialScope(in),
        QCryptographicHash::hash(canonicalRequest(in), QCryptographicHash::Sha256).toHex()}
        .join('\n');
}

QList<QPair<QByteArray, QByteArray>> buildSigV4Headers(const SigningInput& in)
{
    QByteArray key = in.signingSecret;
    // Each HMAC result becomes the key for the next step, starting from signingSecret exactly as
    // the caller supplied it.
    for (const QString& step : {dateStamp(in), in.region, QStringLiteral("s3"), QStringLiteral("aws4_request")})
        key = hmac(key, step);
    // hmac takes a QString, so the signed bytes go through fromUtf8 and back to UTF-8; the
    // signature is sent in lower-case hex.
    const QByteArray signature = hmac(key, QString::fromUtf8(stringToSign(in))).toHex();
    const QByteArray authorization = "AWS4-HMAC-SHA256 Credential=" + in.accessKeyId.toUtf8() + '/'
        + credentialScope(in) + ", SignedHeaders=" + kSignedHeaders + ", Signature=" + signature;
    return {{"Content-Type", in.mimeType.toUtf8()}, {"x-amz-date", fmtDateTime(in.now).toLatin1()},
        {"x-amz-content-sha256", in.payloadHash}, {"Authorization", authorization}};
}

} // namespace tl::s3
