// "/auth/v1": password and refresh-token grants, logout, get and update the user.
#include "backend/gateway/api.h"
#include "backend/gateway/gateway.h"
#include "backend/gateway/jwt.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace tl::backend {

namespace {

// Builds one body that carries both naming styles: "code"/"error_code"/"msg" and the OAuth-style
// "error"/"error_description". A client reading either set finds the same status and message.
HttpResponse authError(int status, const QByteArray& errorCode, const QString& message)
{
    QJsonObject o {{"code", status}, {"error_code", QString::fromLatin1(errorCode)}, {"msg", message},
        {"error", QString::fromLatin1(errorCode)}, {"error_description", message}};
    return HttpResponse::json(status, toJson(o));
}

// Draws 40 characters uniformly from the 36 lowercase letters and digits using the system random
// source. The plain token goes back to the client once; the database only ever receives its hash.
QByteArray newRefreshToken()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray t;
    auto* gen = QRandomGenerator::system();
    for (int i = 0; i < 40; ++i)
        t += alphabet[gen->bounded(36)];
    return t;
}

// auth.refresh_tokens stores and looks up tokens by this hex SHA-256. The same token always gives
// the same 64-character hash, which is how refreshGrant finds a row from the token a client
// presents.
QByteArray tokenHash(const QByteArray& token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex();
}

// Postgres text puts a space between the date and the time. Swapping it for 'T' lets Qt parse the
// value as ISO, and it is then written out in UTC with milliseconds. A NULL gives an empty string,
// and text Qt cannot parse is returned unchanged.
QString pgTimeToIso(const PgValue& v)
{
    if (!v)
        return {};
    QDateTime t
        = QDateTime::fromString(QString::fromLatin1(*v).replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODateWithMs);
    return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString::fromLatin1(*v);
}

// One user as the auth endpoints report it: an auth.users row joined with its public.profiles row.
// A missing profile reads as status "active" and role "member".
struct UserRow {
    QString id;
    QString email;
    QString status;
    QJsonObject metadata;
    QString createdAt;
    QString lastSignInAt;
    QString role;
};

// Returns nothing when the query fails or no user has this id. A NULL email becomes an empty
// string and NULL metadata an empty object. Status and role are never NULL because of the COALESCE
// defaults.
std::optional<UserRow> loadUser(PgConnection& db, const QString& id)
{
    const PgResult r = db.exec(
        "SELECT u.id, u.email, COALESCE(p.status, 'active'), u.raw_user_meta_data::text, u.created_at, "
        "u.last_sign_in_at, COALESCE(p.role, 'member') FROM auth.users u LEFT JOIN public.profiles p ON p.id = u.id "
        "WHERE u.id = $1::uuid",
        {id.toUtf8()});
    if (!r.ok || r.rows.empty())
        return std::nullopt;
    const auto& row = r.rows[0];
    UserRow u;
    u.id = QString::fromUtf8(*row[0]);
    u.email = row[1] ? QString::fromUtf8(*row[1]) : QString();
    u.status = QString::fromUtf8(*row[2]);
    u.metadata = row[3] ? QJsonDocument::fromJson(*row[3]).object() : QJsonObject();
    u.createdAt = pgTimeToIso(row[4]);
    u.lastSignInAt = pgTimeToIso(row[5]);
    u.role = QString::fromUtf8(*row[6]);
    return u;
}

// The confirmation and update times all reuse created_at, and app_metadata always names the email
// provider. An empty last sign-in time is sent as JSON null rather than "".
QJsonObject userJson(const UserRow& u)
{
    return QJsonObject {
        {"id", u.id},
        {"aud", "authenticated"},
        {"role", "authenticated"},
        {"email", u.email},
        {"email_confirmed_at", u.createdAt},
        {"confirmed_at", u.createdAt},
        {"phone", ""},
        {"last_sign_in_at", u.lastSignInAt.isEmpty() ? QJsonValue() : QJsonValue(u.lastSignInAt)},
        {"app_metadata", QJsonObject {{"provider", "email"}, {"providers", QJsonArray {"email"}}}},
        {"user_metadata", u.metadata},
        {"identities", QJsonArray {}},
        {"created_at", u.createdAt},
        {"updated_at", u.createdAt},
        {"is_anonymous", false},
    };
}

// Signs the claims with the configured secret and wraps the token in a session body. With the
// default 3600 seconds and now = 1000, "exp" and "expires_at" are both 4600 and "expires_in" is
// 3600. The caller must already have stored the session id and the refresh token passed in.
HttpResponse issueSession(Gateway& g, const UserRow& u, const QString& sessionId, const QByteArray& refreshToken)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const int ttl = g.config().jwtExpirySeconds;
    QJsonObject claims {
        {"aud", "authenticated"},
        {"iss", g.baseUrl() + QStringLiteral("/auth/v1")},
        {"sub", u.id},
        {"email", u.email},
        {"phone", ""},
        {"role", "authenticated"},
        {"aal", "aal1"},
        {"session_id", sessionId},
        {"iat", now},
        {"exp", now + ttl},
        {"app_metadata", QJsonObject {{"provider", "email"}, {"providers", QJsonArray {"email"}}}},
        {"user_metadata", u.metadata},
        {"is_anonymous", false},
    };
    QJsonObject session {
        {"access_token", QString::fromLatin1(Jwt::sign(claims, g.config().jwtSecret))},
        {"token_type", "bearer"},
        {"expires_in", ttl},
        {"expires_at", now + ttl},
        {"refresh_token", QString::fromLatin1(refreshToken)},
        {"user", userJson(u)},
    };
    return HttpResponse::json(200, toJson(session));
}

// *ok is true only when the body parses and its top level is an object. Otherwise an empty object
// comes back, so callers must test ok rather than the object.
QJsonObject bodyObject(const HttpRequest& req, bool* ok)
{
    QJsonParseError pe;
    const QJsonDocument d = QJsonDocument::fromJson(req.body, &pe);
    *ok = pe.error == QJsonParseError::NoError && d.isObject();
    return d.object();
}

// Validates the input, consults the sign-in throttle and checks the password inside the database.
// On a match it creates a session and its first refresh token in one transaction.
HttpResponse passwordGrant(Gateway& g, const HttpRequest& req)
{
    bool ok = false;
    const QJsonObject body = bodyObject(req, &ok);
    if (!ok)
        return authError(400, "bad_json", QStringLiteral("Could not parse request body as JSON"));
    const QString email = body.value("email").toString().trimmed();
    const QString password = body.value("password").toString();
    if (email.isEmpty() || password.isEmpty())
        return authError(400, "validation_failed", QStringLiteral("missing email or phone"));
    // No control character (NUL would cut the text short on its way to the database).
    static const QRegularExpression emailRe(
        QStringLiteral("^[^@\\s\\x{0}-\\x{1f}\\x{7f}]+@[^@\\s\\x{0}-\\x{1f}\\x{7f}]+$"));
    // Allows at most 254 characters. The pattern demands exactly one '@', text on both sides of
    // it, and no whitespace or control characters.
    if (email.size() > 254 || !emailRe.match(email).hasMatch())
        return authError(400, "validation_failed", QStringLiteral("Unable to validate email address: invalid format"));
    // Gets the same answer as a wrong password, and the NUL never reaches the query.
    if (password.contains(QChar(0)))
        return authError(400, "invalid_credentials", QStringLiteral("Invalid login credentials"));
    // The throttle is keyed on the lower-cased address, so case variants of one email count as the
    // same account. The peer address is passed alongside.
    const QString account = email.toLower();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // failed() and succeeded() below report the outcome of this attempt back to the same throttle.
    if (!g.signInThrottle().allowed(account, req.peer, now))
        return authError(429, "over_request_rate_limit", QStringLiteral("Request rate limit reached"));
    PgConnection& db = g.db();
    PgTransaction tx(db);
    // Calling crypt() with the stored hash as its salt recomputes the bcrypt hash, so a row comes
    // back only when the password matches. An unknown email and a wrong password both give no
    // rows.
    const PgResult r
        = db.exec("SELECT u.id, COALESCE(p.status, 'active') FROM auth.users u "
                  "LEFT JOIN public.profiles p ON p.id = u.id "
                  // A removed account's password is no bcrypt hash: it matches nothing and is never hashed against.
                  "WHERE lower(u.email) = lower($1) AND CASE WHEN u.encrypted_password LIKE '$2_$%' "
                  "THEN u.encrypted_password = crypt($2, u.encrypted_password) ELSE false END",
            {email.toUtf8(), password.toUtf8()});
    // A database error is not reported to the throttle as a failed attempt.
    if (!r.ok)
        return authError(500, "unexpected_failure", r.message);
    // Only a miss is counted against the throttle. The message is the same whether the email or
    // the password was wrong.
    if (r.rows.empty()) {
        g.signInThrottle().failed(account, req.peer, now);
        return authError(400, "invalid_credentials", QStringLiteral("Invalid login credentials"));
    }
    // Reported as a success even when the account turns out to be disabled on the next line.
    g.signInThrottle().succeeded(account);
    const QString id = QString::fromUtf8(*r.rows[0][0]);
    if (QString::fromUtf8(*r.rows[0][1]) == QLatin1String("disabled"))
        return authError(400, "user_banned", QStringLiteral("User is banned"));
    // The session row must be inserted first because the token row references its id. The session,
    // the refresh token and the new last_sign_in_at are all written inside tx.
    const PgResult s = db.exec("INSERT INTO auth.sessions (user_id) VALUES ($1::uuid) RETURNING id", {id.toUtf8()});
    const QByteArray refresh = newRefreshToken();
    const PgResult t
        = db.exec("INSERT INTO auth.refresh_tokens (token_hash, user_id, session_id) VALUES ($1, $2::uuid, $3::uuid)",
            {tokenHash(refresh), id.toUtf8(), s.scalar()});
    db.exec("UPDATE auth.users SET last_sign_in_at = now() WHERE id = $1::uuid", {id.toUtf8()});
    // The three writes are checked only after all of them have run. If any of them or the commit
    // fails, the client gets a 500 and no tokens.
    if (!s.ok || !t.ok || !tx.commit().ok)
        return authError(500, "unexpected_failure", QStringLiteral("could not create the session"));
    // Reloaded after the commit so the returned user shows the last_sign_in_at just written.
    auto user = loadUser(db, id);
    if (!user)
        return authError(500, "unexpected_failure", QStringLiteral("user vanished"));
    return issueSession(g, *user, QString::fromUtf8(*s.scalar()), refresh);
}

// Rotates refresh tokens: the presented token is marked revoked, and a new token is issued in the
// same session with the old token's hash recorded as its parent.
HttpResponse refreshGrant(Gateway& g, const HttpRequest& req)
{
    bool ok = false;
    const QJsonObject body = bodyObject(req, &ok);
    // A body that is not JSON and a body without a token both get the same "not found" answer.
    const QByteArray token = body.value("refresh_token").toString().toLatin1();
    if (!ok || token.isEmpty())
        return authError(400, "validation_failed", QStringLiteral("Refresh Token Not Found"));
    PgConnection& db = g.db();
    PgTransaction tx(db);
    // FOR UPDATE OF t locks the token row, so a second concurrent refresh with the same token
    // waits and then sees revoked = true. The inner join with auth.sessions means a token whose
    // session was deleted, for example by logout, is reported as not found.
    const PgResult r
        = db.exec("SELECT t.user_id, t.session_id, t.revoked, COALESCE(p.status, 'active') FROM auth.refresh_tokens t "
                  "JOIN auth.sessions s ON s.id = t.session_id "
                  "LEFT JOIN public.profiles p ON p.id = t.user_id WHERE t.token_hash = $1 FOR UPDATE OF t",
            {tokenHash(token)});
    if (!r.ok)
        return authError(500, "unexpected_failure", r.message);
    if (r.rows.empty())
        return authError(
            400, "refresh_token_not_found", QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    const QString userId = QString::fromUtf8(*r.rows[0][0]);
    const QString sessionId = QString::fromUtf8(*r.rows[0][1]);
    // Postgres sends booleans as the text "t" or "f".
    if (*r.rows[0][2] == "t") {
        // A spent token used again may have been stolen: every token issued from it is revoked too.
        db.exec("WITH RECURSIVE later AS (SELECT token_hash FROM auth.refresh_tokens WHERE parent = $1 "
                "UNION SELECT t.token_hash FROM auth.refresh_tokens t JOIN later l ON t.parent = l.token_hash) "
                "UPDATE auth.refresh_tokens SET revoked = true WHERE token_hash IN (SELECT token_hash FROM later)",
            {tokenHash(token)});
        // Committed so that the revocations persist even though this request is refused.
        tx.commit();
        return authError(400, "refresh_token_already_used", QStringLiteral("Invalid Refresh Token: Already Used"));
    }
    // Checked before rotation, so a disabled user's token is left as it was.
    if (QString::fromUtf8(*r.rows[0][3]) == QLatin1String("disabled"))
        return authError(400, "user_banned", QStringLiteral("User is banned"));
    const QByteArray next = newRefreshToken();
    const PgResult a
        = db.exec("UPDATE auth.refresh_tokens SET revoked = true WHERE token_hash = $1", {tokenHash(token)});
    const PgResult b = db.exec(
        "INSERT INTO auth.refresh_tokens (token_hash, user_id, session_id, parent) VALUES ($1, $2::uuid, $3::uuid, $4)",
        {tokenHash(next), userId.toUtf8(), sessionId.toUtf8(), tokenHash(token)});
    // Either both the revocation and the new token are committed, or the client gets a 500.
    if (!a.ok || !b.ok || !tx.commit().ok)
        return authError(500, "unexpected_failure", QStringLiteral("could not refresh the session"));
    // Runs after the commit, so when no user is found the 400 goes out although the new token is
    // already stored.
    auto user = loadUser(db, userId);
    if (!user)
        return authError(400, "user_not_found", QStringLiteral("User not found"));
    return issueSession(g, *user, sessionId, next);
}

// Requires an Authorization value starting with "Bearer " or "bearer " and hands the text after
// those 7 characters to callerFromToken. Tokens whose role is not "authenticated", such as the
// anon or service keys, get a 403. The database then decides whether the token's session still
// stands; an empty session_id is sent as NULL.
std::optional<Caller> userCaller(Gateway& g, const HttpRequest& req, HttpResponse* failure)
{
    const QByteArray auth = req.header("authorization");
    if (!auth.startsWith("Bearer ") && !auth.startsWith("bearer ")) {
        *failure = authError(401, "no_authorization", QStringLiteral("This endpoint requires a Bearer token"));
        return std::nullopt;
    }
    QString error;
    auto c = g.callerFromToken(auth.mid(7).trimmed(), &error);
    if (!c || c->role != QLatin1String("authenticated")) {
        *failure = authError(
            403, "bad_jwt", QStringLiteral("invalid JWT: unable to parse or verify signature, %1").arg(error));
        return std::nullopt;
    }
    const PgResult ok = g.db().exec("SELECT private.session_active($1::uuid, $2)",
        {c->userId.toUtf8(), c->sessionId.isEmpty() ? PgValue {} : PgValue(c->sessionId.toUtf8())});
    if (!ok.ok) {
        *failure = authError(503, "unexpected_failure", QStringLiteral("Database unavailable"));
        return std::nullopt;
    }
    if (ok.scalar() != QByteArray("t")) {
        *failure = authError(
            403, "session_not_found", QStringLiteral("Session from session_id claim in JWT does not exist"));
        return std::nullopt;
    }
    return c;
}

} // namespace

// The API key is checked before any route. The path is rawPath with "/auth/v1" removed, so
// "/auth/v1/token" becomes "/token". The grant is chosen by the grant_type query parameter, and
// any other value gets 400.
HttpResponse handleAuth(Gateway& g, const HttpRequest& req)
{
    if (auto bad = g.checkApiKey(req))
        return *bad;
    const QByteArray path = req.rawPath.mid(int(qstrlen("/auth/v1")));
    if (path == "/token" && req.method == "POST") {
        const QString grant = req.queryValue(QStringLiteral("grant_type"));
        if (grant == QLatin1String("password"))
            return passwordGrant(g, req);
        if (grant == QLatin1String("refresh_token"))
            return refreshGrant(g, req);
        return authError(400, "unsupported_grant_type", QStringLiteral("unsupported_grant_type"));
    }
    // Both routes return the same fixed settings: email sign-in on, signup disabled.
    if (path == "/health" || path == "/settings")
        return HttpResponse::json(
            200, R"({"external":{"email":true},"disable_signup":true,"mailer_autoconfirm":true})");
    // Every self-service signup, recovery or one-time-login route is refused with 422.
    if (path == "/signup" || path == "/recover" || path == "/otp" || path == "/magiclink")
        return authError(422, "signup_disabled", QStringLiteral("Signups not allowed for this instance"));
    HttpResponse failure;
    if (path == "/logout" && req.method == "POST") {
        auto c = userCaller(g, req, &failure);
        if (!c)
            return failure;
        // "others" deletes every session of the user except the current one, and "local" deletes
        // only the current one. Any other value, including a missing scope, deletes all of the
        // user's sessions. The result is not checked; the answer is always 204.
        const QString scope = req.queryValue(QStringLiteral("scope"));
        if (scope == QLatin1String("others"))
            g.db().exec("DELETE FROM auth.sessions WHERE user_id = $1::uuid AND id <> $2::uuid",
                {c->userId.toUtf8(), c->sessionId.toUtf8()});
        else if (scope == QLatin1String("local"))
            g.db().exec("DELETE FROM auth.sessions WHERE id = $1::uuid", {c->sessionId.toUtf8()});
        else
            g.db().exec("DELETE FROM auth.sessions WHERE user_id = $1::uuid", {c->userId.toUtf8()});
        return HttpResponse::empty(204);
    }
    if (path == "/user" && (req.method == "GET" || req.method == "PUT")) {
        auto c = userCaller(g, req, &failure);
        if (!c)
            return failure;
        // The steps run in order: merge metadata, then set the password, then refuse an email
        // change. The jsonb || merge keeps existing keys and overwrites those named in data.
        // Metadata and password changes made before an "email" key is seen stay in place even
        // though the answer is 422.
        if (req.method == "PUT") {
            bool ok = false;
            const QJsonObject body = bodyObject(req, &ok);
            if (!ok)
                return authError(400, "bad_json", QStringLiteral("Could not parse request body as JSON"));
            if (body.contains("data") && body.value("data").isObject())
                g.db().exec(
                    "UPDATE auth.users SET raw_user_meta_data = raw_user_meta_data || $2::jsonb WHERE id = $1::uuid",
                    {c->userId.toUtf8(), toJson(body.value("data").toObject())});
            if (body.contains("password")) {
                const QString pw = body.value("password").toString();
                // The length is counted in UTF-16 code units.
                if (pw.size() < 6)
                    return authError(422, "weak_password", QStringLiteral("Password should be at least 6 characters."));
                // A password that cannot be stored as given is refused, never silently kept as before.
                if (pw.contains(QChar(0)))
                    return authError(400, "validation_failed", QStringLiteral("Password contains invalid characters"));
                // gen_salt('bf') creates a fresh bcrypt salt, so the stored value keeps the '$2_$'
                // form that passwordGrant's LIKE test expects.
                const PgResult set = g.db().exec(
                    "UPDATE auth.users SET encrypted_password = crypt($2, gen_salt('bf')) WHERE id = $1::uuid",
                    {c->userId.toUtf8(), pw.toUtf8()});
                if (!set.ok)
                    return authError(500, "unexpected_failure", QStringLiteral("could not store the password"));
            }
            if (body.contains("email"))
                return authError(422, "email_change_disabled", QStringLiteral("Email changes are not allowed"));
        }
        // GET and a successful PUT both answer with the user as freshly loaded.
        auto user = loadUser(g.db(), c->userId);
        if (!user)
            return authError(404, "user_not_found", QStringLiteral("User not found"));
        return HttpResponse::json(200, toJson(userJson(*user)));
    }
    return authError(404, "not_found", QStringLiteral("Not found"));
}

} // namespace tl::backend
