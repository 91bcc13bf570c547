/*
 * Runs a loopback HTTP gateway in front of PostgreSQL. start() must run first: it stores the
 * connection string, opens the event loop's connection, loads the catalogue, starts Realtime and
 * wires the HttpServer's body limit, head check and handlers before listening. Each request goes
 * through handleQuickly() and then handle(), which routes it by path prefix to the auth, REST,
 * storage, functions, web API or object-store handlers. Those handlers turn the token into a
 * Caller with callerFrom(), apply it with actAs() on the connection that db() returns for the
 * calling thread, and build failures with refusal().
 */
#include "backend/gateway/gateway.h"

#include "backend/gateway/api.h"
#include "backend/gateway/jwt.h"
#include "backend/gateway/realtime.h"

#include <QJsonDocument>
#include <QThread>

namespace tl::backend {

// Compact JSON is the text form that actAs() passes to set_config for 'request.jwt.claims'.
QByteArray toJson(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

Gateway::Gateway(Config config, QObject* parent)
    : QObject(parent)
    , config_(std::move(config))
{
}

Gateway::~Gateway()
{
    // Workers use the catalogue, the configuration and the realtime service: they end first.
    http_.stopWorkers();
}

PgConnection& Gateway::db()
{
    // Only the thread that owns the Gateway uses db_; worker threads from the HttpServer pool take
    // the branch below.
    if (QThread::currentThread() == thread())
        return db_;
    // Each worker thread keeps one connection for its life; the pool is small, so are they.
    thread_local PgConnection worker;
    // The connection opens lazily on first use. Before start() has set conninfo_, it is returned
    // unopened, and handle() answers 503 when ensureOpen() fails.
    if (!worker.isOpen() && !conninfo_.isEmpty())
        worker.open(conninfo_);
    return worker;
}

QString Gateway::baseUrl() const
{
    // The server listens only on LocalHost, so the base URL is always the loopback address with
    // the bound port.
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

bool Gateway::start(QString* error)
{
    // The host is the configured socket directory. The two-argument arg() fills %3 and %4 in one
    // pass.
    const QString conninfo = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 application_name=gateway")
                                 .arg(config_.pgSocketDir)
                                 .arg(config_.pgPort)
                                 .arg(config_.dbName, config_.dbUser);
    // Stored before opening so worker threads can later open their own connections with the same
    // settings.
    conninfo_ = conninfo;
    if (!db_.open(conninfo, error))
        return false;
    // The catalogue is read through db_, so it loads only after that connection opened; each
    // failure returns with the callee's error.
    if (!catalogue_.load(db_, error))
        return false;
    // Realtime gets the connection string and opens its own connection rather than sharing db_.
    realtime_ = std::make_unique<Realtime>(*this, conninfo);
    if (!realtime_->start(error))
        return false;
    http_.setWebSocketPath("/realtime/v1/websocket");
    // The method is ignored. Storage and object-store paths allow 200 MiB and all others 2 MiB, so
    // a 5 MiB POST to /rest/v1/ is over the limit.
    http_.setBodyLimit([](const QByteArray&, const QByteArray& path) -> qint64 {
        if (path.startsWith("/teamlume-files/") || path.startsWith("/storage/v1/"))
            return 200LL * 1024 * 1024;
        return 2LL * 1024 * 1024;
    });
    // handle() runs on worker threads, which is why db() hands out per-thread connections.
    http_.setHandler([this](const HttpRequest& r) { return handle(r); });
    // The quick handler answers on the event loop without a worker. handle() calls it too, so both
    // paths give the same answers.
    http_.setQuickHandler([this](const HttpRequest& r) { return handleQuickly(r); });
    http_.setHeadCheck([this](const HttpRequest& r) -> std::optional<HttpResponse> {
        // An upload to the object store is refused on its signature before its body is read.
        if (r.method == "PUT"
            && (r.rawPath.startsWith("/teamlume-files/") || r.header("host").startsWith("teamlume-files.")))
            return checkObjectStoreHead(*this, r);
        return std::nullopt;
    });
    // Realtime::accept receives each upgraded socket that the server emits for the websocket path.
    connect(&http_, &HttpServer::webSocketConnected, realtime_.get(), &Realtime::accept);
    // Clients reconnect to the same address after a restart, so the port of the last run is tried first.
    if (config_.port > 0 && http_.listen(quint16(config_.port)))
        return config_.savePort(http_.port());
    // Port 0 lets the system choose any free port, which savePort() then records for the next run.
    if (!http_.listen(0)) {
        if (error)
            *error = QStringLiteral("cannot listen on 127.0.0.1");
        return false;
    }
    return config_.savePort(http_.port());
}

std::optional<HttpResponse> Gateway::checkApiKey(const HttpRequest& req) const
{
    // The header takes precedence, and the query parameter is consulted only when the header is
    // absent or empty.
    QByteArray key = req.header("apikey");
    if (key.isEmpty())
        key = req.queryValue(QStringLiteral("apikey")).toLatin1();
    if (key.isEmpty())
        return HttpResponse::json(401,
            R"({"message":"No API key found in request","hint":"No `apikey` request header or url param was found."})");
    // The key must equal one of the two configured keys byte for byte.
    if (key != config_.anonKey && key != config_.serviceKey)
        return HttpResponse::json(401,
            R"({"message":"Invalid API key","hint":"Double check your Supabase `anon` or `service_role` API key."})");
    return std::nullopt;
}

std::optional<Caller> Gateway::callerFromToken(const QByteArray& token, QString* error)
{
    Jwt::Error e = Jwt::Error::None;
    auto claims = Jwt::verify(token, config_.jwtSecret, &e);
    if (!claims) {
        // Only the expired and bad-signature cases get their own message; every other verification
        // error gets the decode message.
        if (error)
            *error = e == Jwt::Error::Expired ? QStringLiteral("JWT expired")
                : e == Jwt::Error::BadSignature
                ? QStringLiteral("JWSError JWSInvalidSignature")
                : QStringLiteral("JWSError (CompactDecodeError Invalid number of parts)");
        return std::nullopt;
    }
    Caller c;
    c.token = token;
    c.claims = *claims;
    c.role = claims->value("role").toString();
    // Any role outside these three is refused, even when the signature is valid.
    if (c.role != QLatin1String("anon") && c.role != QLatin1String("authenticated")
        && c.role != QLatin1String("service_role")) {
        if (error)
            *error = QStringLiteral("JWT role is not allowed");
        return std::nullopt;
    }
    c.userId = claims->value("sub").toString();
    c.sessionId = claims->value("session_id").toString();
    // An authenticated caller needs a subject because actAs() checks that user's session.
    // session_id may be absent.
    if (c.role == QLatin1String("authenticated") && c.userId.isEmpty()) {
        if (error)
            *error = QStringLiteral("JWT lacks a subject");
        return std::nullopt;
    }
    return c;
}

std::optional<Caller> Gateway::callerFrom(const HttpRequest& req, HttpResponse* failure)
{
    QByteArray auth = req.header("authorization");
    QByteArray token;
    // Only these two spellings of the scheme are accepted; mid(7) drops the seven-character
    // prefix.
    if (auth.startsWith("Bearer ") || auth.startsWith("bearer "))
        token = auth.mid(7).trimmed();
    // Without a bearer token, the API key itself is verified as the JWT, so the caller takes the
    // key's role.
    if (token.isEmpty()) {
        token = req.header("apikey");
        if (token.isEmpty())
            token = req.queryValue(QStringLiteral("apikey")).toLatin1();
    }
    QString error;
    auto c = callerFromToken(token, &error);
    if (!c) {
        // The expired message maps to PGRST303 and all other failures to PGRST301. failure is
        // written unconditionally, so it must not be null.
        const QByteArray code = error == QLatin1String("JWT expired") ? "PGRST303" : "PGRST301";
        *failure = HttpResponse::json(401, RestErrorJson(code, error));
        failure->withHeader("WWW-Authenticate", "Bearer error=\"invalid_token\"");
        return std::nullopt;
    }
    return c;
}

bool Gateway::actAs(const Caller& c, QString* error, bool* unavailable)
{
    if (unavailable)
        *unavailable = false;
    if (c.role == QLatin1String("authenticated")) {
        // An empty sessionId is passed as a default PgValue instead of an empty string.
        const PgResult ok = db().exec("SELECT private.session_active($1::uuid, $2)",
            {c.userId.toUtf8(), c.sessionId.isEmpty() ? PgValue {} : PgValue(c.sessionId.toUtf8())});
        // 't' is PostgreSQL's text form of true. A failed query sets unavailable, while a false
        // answer means the session ended.
        if (!ok.ok || ok.scalar() != QByteArray("t")) {
            if (unavailable)
                *unavailable = !ok.ok;
            if (error)
                *error = ok.ok ? QStringLiteral("Session not found or user banned") : ok.message;
            return false;
        }
    }
    // With true as its third argument, set_config lasts only for the current transaction, so this
    // must run inside the transaction that serves the request.
    const PgResult r = db().exec("SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true)",
        {c.role.toUtf8(), toJson(c.claims)});
    if (!r.ok) {
        if (unavailable)
            *unavailable = true;
        if (error)
            *error = r.message;
    }
    return r.ok;
}

HttpResponse Gateway::refusal(const QString& error, bool unavailable) const
{
    if (unavailable)
        return HttpResponse::json(
            503, RestErrorJson("PGRST000", QStringLiteral("Database unavailable: %1").arg(error)));
    // An empty error becomes "JWT invalid".
    return HttpResponse::json(401, RestErrorJson("PGRST301", error.isEmpty() ? QStringLiteral("JWT invalid") : error));
}

std::optional<HttpResponse> Gateway::handleQuickly(const HttpRequest& req) const
{
    // CORS preflight is answered for any origin and header without touching the database.
    if (req.method == "OPTIONS") {
        HttpResponse r = HttpResponse::empty(204);
        r.withHeader("Access-Control-Allow-Origin", "*")
            .withHeader("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS")
            .withHeader("Access-Control-Allow-Headers", "*");
        return r;
    }
    if (req.rawPath == "/health")
        return HttpResponse::json(200, R"({"ok":true})");
    return std::nullopt;
}

HttpResponse Gateway::handle(const HttpRequest& req)
{
    if (auto quick = handleQuickly(req))
        return *quick;
    // The calling thread's connection is checked here, so no route handler starts without a usable
    // database.
    if (!db().ensureOpen())
        return HttpResponse::json(503, errorJson(QStringLiteral("Database unavailable")));
    const QByteArray& p = req.rawPath;
    if (p.startsWith("/auth/v1/"))
        return handleAuth(*this, req);
    if (p.startsWith("/rest/v1/"))
        return handleRest(*this, req);
    if (p.startsWith("/storage/v1/"))
        return handleStorage(*this, req);
    if (p.startsWith("/functions/v1/"))
        return handleFunctions(*this, req);
    if (p.startsWith("/api/"))
        return handleWebApi(*this, req);
    // A Host header starting with the bucket prefix routes here for any path that no earlier
    // prefix claimed.
    if (p.startsWith("/teamlume-files/") || req.header("host").startsWith("teamlume-files."))
        return handleObjectStore(*this, req);
    return HttpResponse::json(404, errorJson(QStringLiteral("Not found")));
}

} // namespace tl::backend
