// Server functions ("/functions/v1") and the product web API ("/api/").
#include "backend/gateway/api.h"
#include "backend/gateway/gateway.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

namespace tl::backend {

namespace {

// The signed-in user behind a bearer token whose session still stands.
std::optional<Caller> signedIn(Gateway& g, const HttpRequest& req, HttpResponse* failure, bool webApi)
{
    // Only tokens with role "authenticated" pass, and actAs runs inside a transaction opened for
    // this check. A missing or bad token, a wrong role and an actAs refusal all end in 401. A
    // transaction that cannot begin, or an actAs that reports the database unavailable, gives 503.
    // webApi selects the {ok, error} body shape used under "/api/" instead of the {code, message}
    // shape.
    const QByteArray auth = req.header("authorization");
    QString err;
    std::optional<Caller> c;
    if (auth.startsWith("Bearer ") || auth.startsWith("bearer "))
        c = g.callerFromToken(auth.mid(7).trimmed(), &err);
    if (c && c->role == QLatin1String("authenticated")) {
        PgTransaction tx(g.db());
        bool unavailable = !tx.begun();
        if (!unavailable && g.actAs(*c, &err, &unavailable))
            return c;
        if (unavailable) {
            *failure = HttpResponse::json(
                503, toJson(QJsonObject {{"ok", false}, {"error", "Máy chủ tạm thời không sẵn sàng"}}));
            return std::nullopt;
        }
    }
    *failure = webApi
        ? HttpResponse::json(401, toJson(QJsonObject {{"ok", false}, {"error", "Phiên đăng nhập hết hạn"}}))
        : HttpResponse::json(401, R"({"code":401,"message":"Invalid JWT"})");
    return std::nullopt;
}

// True only for a profile whose role is admin and whose status is not disabled. A missing profile
// or a failed query gives false, because the scalar is then not "t".
bool isAdmin(Gateway& g, const Caller& c)
{
    const PgResult r = g.db().exec(
        "SELECT role = 'admin' AND status <> 'disabled' FROM public.profiles WHERE id = $1::uuid", {c.userId.toUtf8()});
    return r.scalar() == QByteArray("t");
}

HttpResponse apiError(int status, const QString& message)
{
    return HttpResponse::json(status, toJson(QJsonObject {{"ok", false}, {"error", message}}));
}

} // namespace

// The function name is the path after "/functions/v1/". A body that does not parse yields an empty
// object, so a missing channel gets 400.
HttpResponse handleFunctions(Gateway& g, const HttpRequest& req)
{
    HttpResponse failure;
    auto c = signedIn(g, req, &failure, false);
    if (!c)
        return failure;
    const QString name = req.path().mid(int(qstrlen("/functions/v1/")));
    const QJsonObject body = QJsonDocument::fromJson(req.body).object();
    if (name == QLatin1String("agora-token")) {
        const QString channel = body.value("channel").toString();
        const QString device = body.value("device_id").toString();
        if (channel.isEmpty())
            return HttpResponse::json(400, R"({"error":"channel required"})");
        // Repeats the actAs step in a transaction of this request's own before the channel check
        // runs.
        PgTransaction tx(g.db());
        QString err;
        bool unavailable = !tx.begun();
        if (unavailable || !g.actAs(*c, &err, &unavailable))
            return unavailable ? HttpResponse::json(503, R"({"error":"database unavailable"})")
                               : HttpResponse::json(401, R"({"code":401,"message":"Invalid JWT"})");
        const PgResult r = g.db().exec("SELECT private.can_join_call_channel($1)", {channel.toUtf8()});
        if (r.scalar() != QByteArray("t"))
            return HttpResponse::json(403, R"({"error":"not a participant of this call"})");
        // A stable uid per user and device; the token is only meaningful to the local RTC stand-in.
        const QByteArray seed = (c->userId + QLatin1Char('/') + device).toUtf8();
        const QByteArray digest = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
        // Bytes 0 to 3 of the digest fill a 31-bit number: byte 0 takes the top eight bits and
        // byte 3 loses its lowest bit. Taking it modulo 2000000000 and adding 1 keeps uid between
        // 1 and 2000000000, never 0. The same user and device always get the same uid.
        const qint64 uid = 1
            + ((quint32(uchar(digest[0])) << 23) | (quint32(uchar(digest[1])) << 15) | (quint32(uchar(digest[2])) << 7)
                  | (quint32(uchar(digest[3])) >> 1))
                % 2000000000;
        // HMAC-SHA256 over "channel/uid" keyed with the JWT secret, encoded as base64url without
        // padding. Holding the secret is enough to recompute the token for the same channel and
        // uid.
        const QByteArray token = QMessageAuthenticationCode::hash(
            channel.toUtf8() + '/' + QByteArray::number(uid), g.config().jwtSecret, QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        return HttpResponse::json(
            200, toJson(QJsonObject {{"token", QString::fromLatin1("local." + token)}, {"uid", uid}}));
    }
    // Always answers 200, with an error body.
    if (name == QLatin1String("provision-agent-tunnel"))
        return HttpResponse::json(200,
            toJson(QJsonObject {{"error", "unavailable"}, {"message", "Máy chủ cục bộ không cấp đường hầm cố định."}}));
    return HttpResponse::json(404, R"({"code":"NOT_FOUND","message":"Requested function was not found"})");
}

// Routes match only on the exact rawPath and method, and every route requires a signed-in caller.
HttpResponse handleWebApi(Gateway& g, const HttpRequest& req)
{
    HttpResponse failure;
    auto c = signedIn(g, req, &failure, true);
    if (!c)
        return failure;
    const QByteArray path = req.rawPath;
    PgConnection& db = g.db();
    if (path == "/api/account/delete" && req.method == "POST") {
        // Deletes only the caller's own account, by the user id taken from the token.
        const PgResult r = db.exec("SELECT private.delete_account($1::uuid)", {c->userId.toUtf8()});
        if (!r.ok)
            return apiError(500, r.message);
        return HttpResponse::json(200, R"({"ok":true})");
    }
    if (path == "/api/admin/create-user" && req.method == "POST") {
        if (!isAdmin(g, *c))
            return apiError(403, QStringLiteral("Chỉ quản trị viên được tạo tài khoản"));
        QJsonParseError pe;
        const QJsonObject body = QJsonDocument::fromJson(req.body, &pe).object();
        if (pe.error != QJsonParseError::NoError)
            return apiError(400, QStringLiteral("Dữ liệu không hợp lệ"));
        // The email is trimmed and lower-cased before the pattern check, which also requires a dot
        // after the '@'. Role defaults to "member", and only "member" and "admin" are accepted.
        const QString email = body.value("email").toString().trimmed().toLower();
        const QString password = body.value("password").toString();
        const QString displayName = body.value("display_name").toString().trimmed();
        const QString role = body.value("role").toString(QStringLiteral("member"));
        static const QRegularExpression emailRe(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
        if (!emailRe.match(email).hasMatch())
            return apiError(400, QStringLiteral("Email không hợp lệ"));
        if (password.size() < 6)
            return apiError(400, QStringLiteral("Mật khẩu tối thiểu 6 ký tự"));
        if (displayName.isEmpty())
            return apiError(400, QStringLiteral("Thiếu tên hiển thị"));
        if (role != QLatin1String("member") && role != QLatin1String("admin"))
            return apiError(400, QStringLiteral("Vai trò không hợp lệ"));
        const PgResult r = db.exec("SELECT private.create_user($1, $2, $3, $4, NULL)",
            {email.toUtf8(), password.toUtf8(), displayName.toUtf8(), role.toUtf8()});
        // 23505 is Postgres's unique-violation state, reported as 409. Every other failure passes
        // the database message through with 400.
        if (!r.ok)
            return r.sqlState == "23505" ? apiError(409, QStringLiteral("Email đã được sử dụng"))
                                         : apiError(400, r.message);
        return HttpResponse::json(200, toJson(QJsonObject {{"ok", true}, {"user_id", QString::fromUtf8(*r.scalar())}}));
    }
    if (path == "/api/admin/get-user-email" && req.method == "GET") {
        if (!isAdmin(g, *c))
            return apiError(403, QStringLiteral("Không có quyền"));
        const QString id = req.queryValue(QStringLiteral("userId"));
        // A loose shape check of 36 hex digits or hyphens. The ::uuid cast in the query does the
        // strict parsing.
        static const QRegularExpression uuidRe(QStringLiteral("^[0-9a-fA-F-]{36}$"));
        if (!uuidRe.match(id).hasMatch())
            return apiError(400, QStringLiteral("userId không hợp lệ"));
        const PgResult r = db.exec("SELECT email FROM auth.users WHERE id = $1::uuid", {id.toUtf8()});
        QJsonObject o;
        // An unknown id still answers 200, with an empty object.
        if (r.scalar())
            o.insert("email", QString::fromUtf8(*r.scalar()));
        return HttpResponse::json(200, toJson(o));
    }
    return apiError(404, QStringLiteral("Not found"));
}

} // namespace tl::backend
