// "/storage/v1" (public buckets, uploads, owner-only removal) and the S3-compatible object store
// for the bucket "teamlume-files", which checks AWS Signature Version 4.
#include "backend/gateway/api.h"
#include "backend/gateway/gateway.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimeZone>
#include <QUrl>

namespace tl::backend {

namespace {

// The only bucket handled by the S3-compatible path. Its length sets how much path prefix
// handleObjectStore strips.
const QString objectBucket = QStringLiteral("teamlume-files");

// The only bucket signed-in users upload to. The update folder feeds every client's installer
// and the object store has its own signed PUT: neither takes uploads through this API.
bool userWritable(const QString& bucket)
{
    return bucket == QLatin1String("chat-files");
}

HttpResponse storageError(int status, const QString& error, const QString& message)
{
    // statusCode is written as a string, for example "404".
    return HttpResponse::json(
        status, toJson(QJsonObject {{"statusCode", QString::number(status)}, {"error", error}, {"message", message}}));
}

// A bucket-relative object name: no empty, "." or ".." segments, no backslashes or control characters.
bool validObjectName(const QString& name)
{
    // Names are limited to 1024 characters with no leading slash. Splitting on '/' also rejects
    // "a//b" and a trailing "a/", because the empty segments fail. This keeps filePath inside the
    // bucket's directory.
    if (name.isEmpty() || name.size() > 1024 || name.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar ch : name)
        if (ch.unicode() < 0x20 || ch == QLatin1Char('\\') || ch.unicode() == 0x7f)
            return false;
    for (const QString& seg : name.split(QLatin1Char('/')))
        if (seg.isEmpty() || seg == QLatin1String(".") || seg == QLatin1String(".."))
            return false;
    return true;
}

bool validBucket(const QString& b)
{
    // A bucket name starts with a lowercase letter or digit and runs to at most 63 characters. Any
    // ".." is refused as well.
    static const QRegularExpression re(QStringLiteral("^[a-z0-9][a-z0-9._-]{0,62}$"));
    return re.match(b).hasMatch() && !b.contains(QLatin1String(".."));
}

QString filePath(Gateway& g, const QString& bucket, const QString& name)
{
    // The path is a plain concatenation under the storage directory. The bucket and name checks
    // above are what bound it.
    return g.config().storageDir() + QLatin1Char('/') + bucket + QLatin1Char('/') + name;
}

HttpResponse serveFile(Gateway& g, const QString& bucket, const QString& name, bool s3)
{
    QFile f(filePath(g, bucket, name));
    // The name is checked before the file is opened, and an invalid name gets the same 404 as a
    // missing file. The s3 flag picks the XML NoSuchKey body or the JSON one.
    if (!validObjectName(name) || !f.open(QIODevice::ReadOnly)) {
        if (s3)
            return HttpResponse::json(404,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>NoSuchKey</Code>"
                "<Message>The specified key does not exist.</Message></Error>")
                .withHeader("Content-Type", "application/xml");
        return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
    }
    const PgResult meta = g.db().exec("SELECT content_type FROM storage.objects WHERE bucket_id = $1 AND name = $2",
        {bucket.toUtf8(), name.toUtf8()});
    QByteArray type = meta.scalar().value_or(QByteArray());
    // The content type comes from the stored metadata row. With no row or an empty type, it is
    // guessed from the file extension.
    if (type.isEmpty())
        type = QMimeDatabase().mimeTypeForFile(f.fileName(), QMimeDatabase::MatchExtension).name().toLatin1();
    HttpResponse r;
    r.body = f.readAll();
    r.withHeader("Content-Type", type).withHeader("Cache-Control", "no-cache");
    return r;
}

bool storeFile(Gateway& g, const QString& bucket, const QString& name, const QByteArray& body,
    const QByteArray& contentType, const QString& owner)
{
    const QString path = filePath(g, bucket, name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and commit swaps it in, so readers never see a partial
    // object. The metadata row is upserted only afterwards, and an empty owner is stored as NULL.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(body);
    if (!f.commit())
        return false;
    return g.db()
        .exec(
            "INSERT INTO storage.objects (bucket_id, name, owner, content_type, size) VALUES ($1, $2, $3::uuid, $4, "
            "$5) "
            "ON CONFLICT (bucket_id, name) DO UPDATE SET owner = EXCLUDED.owner, content_type = EXCLUDED.content_type, "
            "size = EXCLUDED.size, updated_at = now()",
            {bucket.toUtf8(), name.toUtf8(), owner.isEmpty() ? PgValue {} : PgValue(owner.toUtf8()), contentType,
                QByteArray::number(body.size())})
        .ok;
}

QByteArray hmac(const QByteArray& key, const QByteArray& data)
{
    // HMAC-SHA256 taking the key first and the message second.
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

HttpResponse s3Error(int status, const QByteArray& code, const QByteArray& message)
{
    HttpResponse r;
    r.status = status;
    r.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>" + code + "</Code><Message>" + message
        + "</Message></Error>";
    r.withHeader("Content-Type", "application/xml");
    return r;
}

} // namespace

// Exposed for tests of the signature check.
QByteArray sigV4Signature(
    const QByteArray& secret, const QByteArray& date, const QByteArray& region, const QByteArray& stringToSign)
{
    // This is the SigV4 key chain: "AWS4"+secret keyed on the scope date, then the region, "s3"
    // and "aws4_request". The final HMAC over stringToSign is returned as hex.
    const QByteArray kDate = hmac("AWS4" + secret, date);
    const QByteArray kRegion = hmac(kDate, region);
    const QByteArray kService = hmac(kRegion, "s3");
    const QByteArray kSigning = hmac(kService, "aws4_request");
    return hmac(kSigning, stringToSign).toHex();
}

HttpResponse handleObjectStore(Gateway& g, const HttpRequest& req)
{
    // Path style "/teamlume-files/<key>", or virtual-hosted style with the bucket as the first host label.
    QByteArray rawKey;
    // With a virtual-hosted host, the key is the path without its leading slash. Otherwise
    // "/<bucket>/" (size + 2 characters) is stripped, and "/<bucket>/a%20b" becomes "a b" after
    // decoding.
    if (req.header("host").startsWith(objectBucket.toLatin1() + '.'))
        rawKey = req.rawPath.mid(1);
    else
        rawKey = req.rawPath.mid(objectBucket.size() + 2);
    const QString key = QUrl::fromPercentEncoding(rawKey);
    if (!validObjectName(key))
        return s3Error(400, "InvalidObjectName", "The object key is not allowed.");
    // Reads are served without a signature check. Only PUT is signed.
    if (req.method == "GET" || req.method == "HEAD")
        return serveFile(g, objectBucket, key, true);
    if (req.method != "PUT")
        return s3Error(405, "MethodNotAllowed", "The specified method is not allowed against this resource.");
    if (auto refused = checkObjectStoreHead(g, req))
        return *refused;
    // The signature covers the declared hash, and this compares that hash with the body actually
    // received.
    const QByteArray bodyHash = QCryptographicHash::hash(req.body, QCryptographicHash::Sha256).toHex();
    if (req.header("x-amz-content-sha256") != bodyHash)
        return s3Error(400, "XAmzContentSHA256Mismatch",
            "The provided 'x-amz-content-sha256' header does not match what was computed.");
    // Objects written through the object store have no owner.
    if (!storeFile(g, objectBucket, key, req.body, req.header("content-type"), {}))
        return s3Error(500, "InternalError", "We encountered an internal error. Please try again.");
    HttpResponse r = HttpResponse::empty(200);
    // The ETag is the quoted MD5 hex of the body.
    r.withHeader("ETag", '"' + QCryptographicHash::hash(req.body, QCryptographicHash::Md5).toHex() + '"');
    return r;
}

// The signature covers the declared body hash, so it is checked before the body arrives; the
// body is compared with that hash once read.
std::optional<HttpResponse> checkObjectStoreHead(const Gateway& g, const HttpRequest& req)
{
    const QByteArray auth = req.header("authorization");
    if (!auth.startsWith("AWS4-HMAC-SHA256 "))
        return s3Error(403, "AccessDenied", "Access Denied");
    QHash<QByteArray, QByteArray> parts;
    // Parses "Credential=…, SignedHeaders=…, Signature=…" after the 17-character algorithm prefix.
    // Pieces without '=' are ignored.
    for (const QByteArray& p : auth.mid(17).split(',')) {
        const QByteArray t = p.trimmed();
        const qsizetype eq = t.indexOf('=');
        if (eq > 0)
            parts.insert(t.left(eq), t.mid(eq + 1));
    }
    const QList<QByteArray> cred = parts.value("Credential").split('/');
    const QByteArray amzDate = req.header("x-amz-date");
    // The Credential has five parts: access key/date/region/service/terminator. x-amz-date must
    // have the 16-character yyyyMMddTHHmmssZ form.
    if (cred.size() != 5 || cred[3] != "s3" || cred[4] != "aws4_request" || amzDate.size() != 16)
        return s3Error(400, "AuthorizationHeaderMalformed", "The authorization header is malformed.");
    if (cred[0] != g.config().s3AccessKey.toLatin1())
        return s3Error(403, "InvalidAccessKeyId", "The access key Id you provided does not exist in our records.");
    // The scope date must be a prefix of x-amz-date, and the region must match the configured one.
    if (cred[2] != g.config().s3Region.toLatin1() || !amzDate.startsWith(cred[1]))
        return s3Error(400, "AuthorizationHeaderMalformed", "The credential scope does not match.");
    // The time is parsed without a zone, then tagged as UTC. More than 15 minutes of skew in
    // either direction is refused.
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(amzDate), QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QDateTime whenUtc = when;
    whenUtc.setTimeSpec(Qt::UTC);
    if (!when.isValid() || qAbs(whenUtc.secsTo(QDateTime::currentDateTimeUtc())) > 15 * 60)
        return s3Error(
            403, "RequestTimeTooSkewed", "The difference between the request time and the current time is too large.");
    const QByteArray bodyHash = req.header("x-amz-content-sha256");
    // Only 64 lowercase hex digits are accepted, so a placeholder value cannot stand in for the
    // body hash.
    static const QRegularExpression sha256Hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (!sha256Hex.match(QString::fromLatin1(bodyHash)).hasMatch())
        return s3Error(400, "XAmzContentSHA256Mismatch",
            "The provided 'x-amz-content-sha256' header does not match what was computed.");
    const QList<QByteArray> signedHeaders = parts.value("SignedHeaders").split(';');
    // Host, date and body hash must be signed, so none of them can change without breaking the
    // signature.
    if (!signedHeaders.contains("host") || !signedHeaders.contains("x-amz-date")
        || !signedHeaders.contains("x-amz-content-sha256"))
        return s3Error(403, "AccessDenied", "Required headers are not signed.");
    QByteArray canonicalHeaders;
    // Headers follow the client's SignedHeaders order, with their values whitespace-collapsed.
    for (const QByteArray& h : signedHeaders) {
        QByteArray v = req.header(h).simplified();
        canonicalHeaders += h + ':' + v + '\n';
    }
    // Canonical query: sorted, already encoded name=value pairs.
    QList<QByteArray> queryPairs = req.rawQuery.isEmpty() ? QList<QByteArray>() : req.rawQuery.split('&');
    for (QByteArray& q : queryPairs)
        if (!q.contains('='))
            q += '=';
    std::sort(queryPairs.begin(), queryPairs.end());
    const QByteArray canonical = req.method + '\n' + req.rawPath + '\n' + queryPairs.join('&') + '\n' + canonicalHeaders
        + '\n' + parts.value("SignedHeaders") + '\n' + bodyHash;
    const QByteArray scope = cred[1] + '/' + cred[2] + "/s3/aws4_request";
    const QByteArray stringToSign = "AWS4-HMAC-SHA256\n" + amzDate + '\n' + scope + '\n'
        + QCryptographicHash::hash(canonical, QCryptographicHash::Sha256).toHex();
    const QByteArray expected = sigV4Signature(g.config().s3SecretKey, cred[1], cred[2], stringToSign);
    const QByteArray given = parts.value("Signature");
    // Every byte is compared and the differences are ORed together, so timing does not show where
    // a mismatch starts. A length difference alone also fails.
    unsigned char diff = expected.size() == given.size() ? 0 : 1;
    for (qsizetype i = 0; i < qMin(expected.size(), given.size()); ++i)
        diff |= static_cast<unsigned char>(expected[i] ^ given[i]);
    if (diff)
        return s3Error(403, "SignatureDoesNotMatch",
            "The request signature we calculated does not match the signature you provided.");
    return std::nullopt;
}

HttpResponse handleStorage(Gateway& g, const HttpRequest& req)
{
    const QString path = req.path().mid(int(qstrlen("/storage/v1/")));
    // Public reads need no API key or caller, only a bucket whose public flag reads "t".
    if (path.startsWith(QLatin1String("object/public/")) && (req.method == "GET" || req.method == "HEAD")) {
        const QString rest = path.mid(int(qstrlen("object/public/")));
        const QString bucket = rest.section(QLatin1Char('/'), 0, 0);
        const QString name = rest.section(QLatin1Char('/'), 1);
        if (!validBucket(bucket))
            return storageError(400, QStringLiteral("invalid_bucket"), QStringLiteral("Invalid bucket name"));
        if (!validObjectName(name))
            return storageError(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key: %1").arg(name));
        const PgResult pub = g.db().exec("SELECT public FROM storage.buckets WHERE id = $1", {bucket.toUtf8()});
        if (pub.scalar() != QByteArray("t"))
            return storageError(400, QStringLiteral("not_found"), QStringLiteral("Bucket not found"));
        return serveFile(g, bucket, name, false);
    }
    // Every other route needs a valid API key and a caller whose role is authenticated or
    // service_role.
    if (auto bad = g.checkApiKey(req))
        return *bad;
    HttpResponse failure;
    auto caller = g.callerFrom(req, &failure);
    if (!caller)
        return failure;
    if (caller->role != QLatin1String("authenticated") && caller->role != QLatin1String("service_role"))
        return storageError(
            403, QStringLiteral("Unauthorized"), QStringLiteral("new row violates row-level security policy"));
    {
        // actAs validates the caller inside a transaction that lasts only for this block. An
        // unavailable database gives 503 and any other failure gives 401.
        PgTransaction tx(g.db());
        QString err;
        bool unavailable = !tx.begun();
        if (unavailable || !g.actAs(*caller, &err, &unavailable))
            return unavailable ? storageError(503, QStringLiteral("DatabaseError"), err)
                               : storageError(401, QStringLiteral("InvalidJWT"), err);
    }
    if (!path.startsWith(QLatin1String("object/")))
        return storageError(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
    QString rest = path.mid(int(qstrlen("object/")));
    // "object/authenticated/<bucket>/<name>" is treated the same as "object/<bucket>/<name>".
    if (rest.startsWith(QLatin1String("authenticated/")))
        rest = rest.mid(int(qstrlen("authenticated/")));
    const QString bucket = rest.section(QLatin1Char('/'), 0, 0);
    const QString name = rest.section(QLatin1Char('/'), 1);
    if (!validBucket(bucket))
        return storageError(400, QStringLiteral("invalid_bucket"), QStringLiteral("Invalid bucket name"));
    const PgResult exists = g.db().exec("SELECT 1 FROM storage.buckets WHERE id = $1", {bucket.toUtf8()});
    if (exists.rows.empty())
        return storageError(404, QStringLiteral("not_found"), QStringLiteral("Bucket not found"));
    const bool isService = caller->role == QLatin1String("service_role");
    if (!name.isEmpty() && !validObjectName(name))
        return storageError(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key: %1").arg(name));
    // Reads only need the checks above. An empty name reaches serveFile and gets a 404.
    if (req.method == "GET")
        return serveFile(g, bucket, name, false);
    if (req.method == "POST" || req.method == "PUT") {
        if (!validObjectName(name))
            return storageError(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key: %1").arg(name));
        // Only the service role may write outside the one user-writable bucket.
        if (!isService && !userWritable(bucket))
            return storageError(
                403, QStringLiteral("Unauthorized"), QStringLiteral("new row violates row-level security policy"));
        const PgResult prev = g.db().exec(
            "SELECT owner FROM storage.objects WHERE bucket_id = $1 AND name = $2", {bucket.toUtf8(), name.toUtf8()});
        // Replacing an existing object needs x-upsert: true or PUT, otherwise the answer is 409. A
        // non-service caller may replace only objects they own.
        const bool upsert = req.header("x-upsert") == "true" || req.method == "PUT";
        if (!prev.rows.empty()) {
            if (!upsert)
                return storageError(409, QStringLiteral("Duplicate"), QStringLiteral("The resource already exists"));
            if (!isService && prev.scalar().value_or(QByteArray()) != caller->userId.toUtf8())
                return storageError(
                    403, QStringLiteral("Unauthorized"), QStringLiteral("new row violates row-level security policy"));
        }
        if (!storeFile(g, bucket, name, req.body, req.header("content-type"), caller->userId))
            return storageError(500, QStringLiteral("internal"), QStringLiteral("Could not store the object"));
        return HttpResponse::json(200, toJson(QJsonObject {{"Key", bucket + QLatin1Char('/') + name}}));
    }
    if (req.method == "DELETE") {
        QStringList names;
        // Without a name in the path, names come from a JSON body {"prefixes": [...]}. Each entry
        // is matched as an exact name.
        if (name.isEmpty()) {
            const QJsonObject body = QJsonDocument::fromJson(req.body).object();
            for (const QJsonValue& v : body.value("prefixes").toArray())
                names << v.toString();
        } else {
            names << name;
        }
        QJsonArray removed;
        for (const QString& n : names) {
            if (!validObjectName(n))
                continue;
            // $3 lets the service role delete any object, and anyone else only their own. A caller
            // with no userId binds NULL and matches nothing.
            const PgResult del = g.db().exec("DELETE FROM storage.objects WHERE bucket_id = $1 AND name = $2 AND ($3 "
                                             "OR owner = $4::uuid) RETURNING name",
                {bucket.toUtf8(), n.toUtf8(), isService ? "true" : "false",
                    caller->userId.isEmpty() ? PgValue {} : PgValue(caller->userId.toUtf8())});
            // A file is removed only after its row is deleted, and only removed names are listed.
            // Invalid names are skipped silently.
            if (del.ok && !del.rows.empty()) {
                QFile::remove(filePath(g, bucket, n));
                removed.append(QJsonObject {{"name", n}, {"bucket_id", bucket}});
            }
        }
        return HttpResponse::json(200, QJsonDocument(removed).toJson(QJsonDocument::Compact));
    }
    // Any other method gets 405.
    return storageError(405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed"));
}

} // namespace tl::backend
