/*
 * Provides the test helpers that drive the local backend the way a client would. Env::load reads
 * the fixture's key=value file and the data directory's config.json. Http sends each request
 * through a network access manager or a raw socket and blocks in a nested event loop until the
 * reply arrives or a timeout passes; sign-in, account creation and psql fixtures are built on top
 * of it. RealtimeClient stores every text frame its websocket receives in messages_, so waitFor
 * can match frames that arrived before or during the wait, and join and push number their frames
 * from nextRef_. Http and RealtimeClient keep a reference to the Env, so the Env must outlive
 * both.
 */
#include "backend_client.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

#include <unistd.h>

namespace tl::backend::test {

// When the file named by TEAMLUME_BACKEND_ENV cannot be opened, a default Env with ok false comes
// back, and callers check ok before going on.
Env Env::load()
{
    Env e;
    QFile f(qEnvironmentVariable("TEAMLUME_BACKEND_ENV"));
    if (!f.open(QIODevice::ReadOnly))
        return e;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray k = line.left(eq), v = line.mid(eq + 1).trimmed();
        if (k == "url")
            e.url = QString::fromLatin1(v);
        else if (k == "anon_key")
            e.anonKey = v;
        else if (k == "data")
            e.dataDir = QString::fromUtf8(v);
        else if (k == "s3_access_key")
            e.s3AccessKey = QString::fromLatin1(v);
        else if (k == "s3_region")
            e.s3Region = QString::fromLatin1(v);
    }
    // config.json is looked up in the data directory. When the file is missing, config stays empty
    // and s3SecretKey becomes empty.
    QFile c(e.dataDir + QStringLiteral("/config.json"));
    if (c.open(QIODevice::ReadOnly))
        e.config = QJsonDocument::fromJson(c.readAll()).object();
    e.s3SecretKey = e.config.value("s3_secret_key").toString().toLatin1();
    // Only url and anon_key decide ok; the data directory and the S3 values may still be empty.
    e.ok = !e.url.isEmpty() && !e.anonKey.isEmpty();
    return e;
}

// Object and array bodies come back as they parse; other bodies go through the wrapping step
// below.
QJsonValue Reply::json() const
{
    const QJsonDocument d = QJsonDocument::fromJson(body);
    if (d.isObject())
        return d.object();
    if (d.isArray())
        return d.array();
    // Scalars ("text", null) are valid replies too.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]");
    // Wrapping in brackets turns a scalar body such as "text" into ["text"], whose first element
    // is the value. An empty body becomes "[]", whose at(0) is Undefined. A body that does not
    // parse even when wrapped also gives Undefined, so a JSON null reply stays distinguishable
    // from an unreadable one.
    return wrapped.isArray() ? wrapped.array().at(0) : QJsonValue(QJsonValue::Undefined);
}

// Blocks in a nested event loop until the reply finishes or 15 s pass, whichever comes first.
Reply Http::send(const QByteArray& method, const QString& path, const QByteArray& body, const Headers& headers,
    const QByteArray& token, bool withApiKey)
{
    QNetworkRequest req(QUrl(env_.url + path));
    // Passing false leaves out the apikey header; this is used for the admin web API and for
    // /health.
    if (withApiKey)
        req.setRawHeader("apikey", env_.anonKey);
    // An empty token falls back to the anonymous key as bearer, which makes the request anonymous.
    req.setRawHeader("Authorization", "Bearer " + (token.isEmpty() ? env_.anonKey : token));
    // Content-Type is set only when there is a body. The caller's headers are applied after it and
    // after the auth headers.
    if (!body.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (const auto& [k, v] : headers)
        req.setRawHeader(k, v);
    QNetworkReply* r = nam_.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // On a timeout the loop quits with the reply still unfinished. The reply is not aborted; it is
    // read as it stands.
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    Reply out;
    // Without an HTTP response, because of a refused connection or the timeout, the attribute is
    // invalid and the status reads 0.
    out.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = r->readAll();
    for (const auto& h : r->rawHeaderPairs())
        out.headers.append(h);
    // The reply is released with deleteLater, so it goes away the next time control returns to an
    // event loop rather than here.
    r->deleteLater();
    return out;
}

// Writes the bytes unchanged over a plain TCP socket. It reads until the head and the body its
// Content-Length announces are in, or until no data arrives for 3 s.
Reply Http::raw(const QByteArray& request)
{
    QTcpSocket s;
    const QUrl u(env_.url);
    s.connectToHost(u.host(), quint16(u.port()));
    Reply out;
    // A failed connection returns status 0 and an empty body.
    if (!s.waitForConnected(5000))
        return out;
    s.write(request);
    QByteArray data;
    while (s.waitForReadyRead(3000)) {
        data += s.readAll();
        // The head is rescanned after every chunk. With the head ending at index 100 and
        // Content-Length 5, reading stops once 109 bytes are in. A head without Content-Length
        // counts as length 0, so reading stops as soon as the blank line arrives.
        if (data.contains("\r\n\r\n")) {
            const qsizetype end = data.indexOf("\r\n\r\n");
            const QByteArray head = data.left(end);
            qsizetype len = 0;
            for (const QByteArray& line : head.split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    len = line.mid(15).trimmed().toLongLong();
            if (data.size() >= end + 4 + len)
                break;
        }
    }
    const qsizetype end = data.indexOf("\r\n\r\n");
    // The status is taken from bytes 9 to 11 of the status line: "HTTP/1.1 403 Forbidden" gives
    // 403, and no data at all gives 0.
    out.status = data.mid(9, 3).toInt();
    // The body is everything after the blank line. It may be shorter than announced when reading
    // timed out.
    out.body = end < 0 ? QByteArray() : data.mid(end + 4);
    return out;
}

// The reply is copied into *reply whatever its status, so tests can read a refusal. Any status
// other than 200 gives nullopt; token fields missing from a 200 body become empty.
std::optional<Session> signIn(Http& http, const QString& email, const QString& password, Reply* reply)
{
    const QByteArray body = QJsonDocument(
        QJsonObject {{"email", email}, {"password", password}, {"gotrue_meta_security", QJsonObject {}}})
                                .toJson(QJsonDocument::Compact);
    Reply r = http.send("POST", QStringLiteral("/auth/v1/token?grant_type=password"), body);
    if (reply)
        *reply = r;
    if (r.status != 200)
        return std::nullopt;
    const QJsonObject o = r.json().toObject();
    Session s;
    s.accessToken = o.value("access_token").toString().toLatin1();
    s.refreshToken = o.value("refresh_token").toString().toLatin1();
    // The user id sits inside the nested "user" object, not at the top level.
    s.userId = o.value("user").toObject().value("id").toString();
    s.email = email;
    return s;
}

// Posts to the admin web API with the administrator's token and without the apikey header. Returns
// the user_id from the reply, or an empty string when the reply has none.
QString createUser(Http& http, const Session& admin, const QString& email, const QString& password,
    const QString& displayName, const QString& username)
{
    const QByteArray body = QJsonDocument(
        QJsonObject {{"email", email}, {"password", password}, {"display_name", displayName},
            {"role", "member"}}).toJson(QJsonDocument::Compact);
    const Reply r = http.send("POST", QStringLiteral("/api/admin/create-user"), body, {}, admin.accessToken, false);
    const QString id = r.json().toObject().value("user_id").toString();
    // The user name is written by the new account on its own profile row, after signing in as that
    // account. The PATCH's status is not checked.
    if (!id.isEmpty() && !username.isEmpty())
        http.send("PATCH", QStringLiteral("/rest/v1/profiles?id=eq.") + id,
            QJsonDocument(QJsonObject {{"username", username}}).toJson(QJsonDocument::Compact), {},
            signIn(http, email, password)->accessToken);
    return id;
}

// Signs in as the demo organisation's administrator with its fixed credentials.
std::optional<Session> signInDemoAdmin(Http& http)
{
    return signIn(http, QStringLiteral("quantri@teamlume.local"), QStringLiteral("QuanTri@2026"));
}

// The e-mail is a unique name at test.local, and the display name carries the label. An empty
// Session comes back when creation or the sign-in after it fails. *username is written only after
// creation succeeded.
Session createTestUser(
    Http& http, const Session& admin, const QString& label, const QString& password, QString* username)
{
    const QString name = uniqueName(label);
    const QString email = name + QStringLiteral("@test.local");
    if (createUser(http, admin, email, password, QStringLiteral("Người thử ") + label, name).isEmpty())
        return {};
    if (username)
        *username = name;
    return signIn(http, email, password).value_or(Session {});
}

// Id128 renders the UUID as 32 hex digits with no braces or hyphens. The first 10 are appended, so
// prefix "owner" gives "owner" followed by 10 hex digits.
QString uniqueName(const QString& prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::Id128).left(10);
}

// -h with a directory connects over the Unix socket in dataDir/run. -X skips the psqlrc file, -q
// quiets notices, -A gives unaligned output and -t prints rows only. ON_ERROR_STOP=1 makes any
// failing statement end psql with a nonzero exit code.
std::optional<QList<QStringList>> runSql(const Env& env, const QString& sql)
{
    const QStringList args {QStringLiteral("-h"), env.dataDir + QStringLiteral("/run"), QStringLiteral("-U"),
        QStringLiteral("postgres"), QStringLiteral("-d"), QStringLiteral("teamlume"), QStringLiteral("-X"),
        QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-v"),
        QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), sql};
    QProcess p;
    // The cluster belongs to "postgres" when the tests run as root.
    if (::geteuid() == 0)
        p.start(QStringLiteral("runuser"),
            QStringList {QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), QStringLiteral("psql")}
                + args);
    else
        p.start(QStringLiteral("psql"), args);
    // A run longer than 20 s, a crash or a nonzero exit code gives nullopt, with psql's stderr
    // logged.
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("runSql: %s", p.readAllStandardError().constData());
        return std::nullopt;
    }
    QList<QStringList> rows;
    // Empty lines are dropped, so a statement without rows gives an empty list. Output "a|1\nb|2"
    // gives [[a,1],[b,2]].
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        rows << line.split(u'|');
    return rows;
}

// Every text frame is parsed and appended. A frame that is not a JSON object is still stored, as
// an empty object.
RealtimeClient::RealtimeClient(const Env& env)
    : env_(env)
{
    QObject::connect(&socket_, &QWebSocket::textMessageReceived,
        [this](const QString& t) { messages_.append(QJsonDocument::fromJson(t.toUtf8()).object()); });
}

// abort drops the connection at once, without a closing handshake.
RealtimeClient::~RealtimeClient()
{
    socket_.abort();
}

// Uses the HTTP URL's host and port with the ws scheme and the realtime path, with the anonymous
// key and the protocol version as query items. It waits for connected, disconnected or 5 s,
// whichever comes first, and reports the socket's state.
bool RealtimeClient::open()
{
    QUrl u(env_.url);
    u.setScheme(QStringLiteral("ws"));
    u.setPath(QStringLiteral("/realtime/v1/websocket"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("apikey"), QString::fromLatin1(env_.anonKey));
    q.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    u.setQuery(q);
    QEventLoop loop;
    QObject::connect(&socket_, &QWebSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket_, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    socket_.open(u);
    loop.exec();
    return isOpen();
}

// Uses the caller's ref or takes the next number from the counter. The same value is sent as
// join_ref.
void RealtimeClient::push(const QString& topic, const QString& event, const QJsonObject& payload, const QString& ref)
{
    const QString r = ref.isEmpty() ? QString::number(nextRef_++) : ref;
    socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(
        QJsonObject {{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", r},
            {"join_ref", r}}).toJson(QJsonDocument::Compact)));
}

// The ref is taken before pushing so the phx_reply carrying it can be matched to this join. It
// waits up to 5 s and returns an empty object when no reply came, so value("status") then reads
// empty.
QJsonObject RealtimeClient::join(const QString& topic, const QJsonObject& config, const QByteArray& accessToken)
{
    const QString ref = QString::number(nextRef_++);
    const QString full = QStringLiteral("realtime:") + topic;
    push(full, QStringLiteral("phx_join"),
        QJsonObject {{"config", config}, {"access_token", QString::fromLatin1(accessToken)}}, ref);
    auto reply = waitFor(
        [&](const QJsonObject& m) {
            return m.value("event") == QLatin1String("phx_reply") && m.value("ref").toString() == ref;
        },
        5000);
    return reply ? reply->value("payload").toObject() : QJsonObject();
}

// seen starts at 0 on every call, so a frame stored earlier, even one an earlier waitFor matched,
// can satisfy the predicate again. Each round scans the new frames, checks the deadline, and then
// runs a loop until a frame arrives, the socket disconnects, or a slice of 1 to 200 ms passes. A
// 300 ms wait runs slices of 200 and then 100.
std::optional<QJsonObject> RealtimeClient::waitFor(const std::function<bool(const QJsonObject&)>& pred, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype seen = 0;
    for (;;) {
        for (; seen < messages_.size(); ++seen)
            if (pred(messages_[seen]))
                return messages_[seen];
        if (deadline.hasExpired())
            return std::nullopt;
        QEventLoop loop;
        // A fresh loop is made each round, and its connections end with it.
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, &loop, &QEventLoop::quit);
        QObject::connect(&socket_, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
        QTimer::singleShot(qBound(qint64(1), deadline.remainingTime(), qint64(200)), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Builds the join config for postgres_changes subscriptions: broadcast without ack or self-echo,
// an empty presence key, and a topic that is not private.
QJsonObject changesConfig(const QJsonArray& changes)
{
    return QJsonObject {{"broadcast", QJsonObject {{"ack", false}, {"self", false}}},
        {"presence", QJsonObject {{"key", ""}}}, {"postgres_changes", changes}, {"private", false}};
}

} // namespace tl::backend::test
