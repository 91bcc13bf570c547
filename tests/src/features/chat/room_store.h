#pragma once

// A room's "messages" table behind the scripted server: answers the reads of the chat data layer
// (filters eq, lt, lte, gt, gte, in; order by created_at; limit) from rows the test writes, with
// microsecond creation times as the backend stores them.

#include "support/scripted_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tl::test {

class RoomStore {
public:
    explicit RoomStore(ScriptedServer& server);

    // A stored row: id, group, sender, content and the creation time in microseconds.
    QJsonObject add(const QString& id, qint64 createdMicros, const QString& content = {},
        const QString& sender = QStringLiteral("u2"), const QJsonObject& extra = {});
    // Rows id "m<from>" … "m<to-1>", one second apart from `base`, with `stepMicros` between.
    void addRun(int from, int to, qint64 base, qint64 stepMicros = 1000000);
    QJsonObject row(const QString& id) const;
    void remove(const QString& id);
    QList<QJsonObject> rows;
    // How many reads of "messages" (pages, single rows, summaries) came in.
    int reads = 0;
    // Hooks for writes; unset answers 404.
    std::function<ScriptedResponse(const ScriptedRequest&)> onInsert;
    std::function<ScriptedResponse(const ScriptedRequest&)> onPatch;
    std::function<ScriptedResponse(const ScriptedRequest&)> onDelete;

    QJsonArray select(const ScriptedRequest& request) const;
    static QString timeText(qint64 micros);

private:
    ScriptedServer& server_;
};

} // namespace tl::test
