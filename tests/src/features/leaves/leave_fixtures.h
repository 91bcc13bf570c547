/*
 * Builds backend-shaped leave rows and points a provider container's backend client at a local
 * ScriptedServer. ScriptedLeaves::start must succeed before anything reads through the container:
 * it opens the server, registers the routes, creates the client and overrides
 * backendClientProvider with it. Reads of leave_requests serve `rows`, and every procedure call
 * answers `reply` after `replyDelayMs`. lastRpc and rpcCount then inspect what was sent.
 */
#pragma once

// Requests and rows for the leave tests, and a window's container whose backend client talks to
// a scripted server (reads answer the rows given, procedures answer `reply`).

#include "platform/state/provider_container.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/models/leave_request.h"
#include "src/core/providers/backend_access.h"
#include "support/scripted_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

#include <memory>

namespace tl::test {

inline QJsonObject person(const QString& id, const QString& name)
{
    // avatar_url is sent as JSON null, so people built here never carry a picture.
    return {{"id", id}, {"display_name", name}, {"avatar_url", QJsonValue::Null}};
}

inline QString iso(const QDateTime& t)
{
    // Converts to UTC before formatting, so the text ends in Z with milliseconds; for example,
    // 08:00 at UTC+7 becomes 01:00:00.000Z.
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// One "leave_requests" row with its embeds, as the backend sends it.
inline QJsonObject leaveRow(const QString& id, const QString& requester, const QString& requesterName,
    const QString& approver, const QString& approverName, const QString& status, const QDateTime& start,
    const QDateTime& end, const QString& type = QStringLiteral("annual"),
    const QString& reason = QStringLiteral("Việc nhà"))
{
    // total_days is always 1.0 whatever the span, created_at is three days before the start, and
    // handover is null.
    return {{"id", id}, {"requester_id", requester}, {"approver_id", approver}, {"type", type},
        {"start_at", iso(start)}, {"end_at", iso(end)}, {"total_days", 1.0}, {"reason", reason}, {"status", status},
        {"created_at", iso(start.addDays(-3))}, {"requester", person(requester, requesterName)},
        {"approver", person(approver, approverName)}, {"handover", QJsonValue::Null}};
}

struct ScriptedLeaves {
    std::unique_ptr<ScriptedServer> server = std::make_unique<ScriptedServer>();
    std::unique_ptr<supabase::SupabaseClient> client;
    std::unique_ptr<state::ProviderContainer> container = std::make_unique<state::ProviderContainer>();
    QJsonValue reply = QJsonObject {{"code", "ok"}};
    QJsonArray rows;
    int replyDelayMs = 0;

    bool start()
    {
        // On failure no route is registered and client stays null, so callers must check the
        // result.
        if (!server->listen())
            return false;
        // Catch-all for reads of other tables, answering an empty JSON array.
        server->on("GET", "/rest/v1/*", [](const auto&) { return ScriptedResponse::json(200, QJsonArray {}); });
        server->on("GET", "/rest/v1/leave_requests", [this](const ScriptedRequest& r) {
            // The id parameter arrives in filter form, "eq." followed by the id, so each row's id
            // gets that prefix before comparing. Without an id, every row is returned and filters
            // such as approver_id or status are ignored.
            const QString id = r.queryValue(QStringLiteral("id"));
            if (id.isEmpty())
                return ScriptedResponse::json(200, rows);
            QJsonArray one;
            for (const QJsonValue& row : std::as_const(rows))
                if (QStringLiteral("eq.") + row.toObject().value("id").toString() == id)
                    one.append(row);
            return ScriptedResponse::json(200, one);
        });
        server->on("POST", "/rest/v1/rpc/*", [this](const auto&) {
            ScriptedResponse response = ScriptedResponse::json(200, reply);
            response.delayMs = replyDelayMs;
            return response;
        });
        supabase::ClientOptions o;
        o.url = server->url();
        o.anonKey = QStringLiteral("anon");
        client = std::make_unique<supabase::SupabaseClient>(o);
        // The override hands out the raw client pointer, so the client must outlive the container.
        container->overrideWith(backendClientProvider, [c = client.get()](state::Ref&) { return c; });
        return true;
    }
    QJsonObject lastRpc(const QByteArray& name) const
    {
        const auto calls = server->requestsTo("/rest/v1/rpc/" + name);
        return calls.isEmpty() ? QJsonObject() : calls.last().json().toObject();
    }
    int rpcCount(const QByteArray& name) const { return int(server->requestsTo("/rest/v1/rpc/" + name).size()); }
    ~ScriptedLeaves()
    {
        // The container goes first because its override holds the client pointer; server is
        // declared first and so is destroyed last.
        container.reset();
        client.reset();
    }
};

} // namespace tl::test
