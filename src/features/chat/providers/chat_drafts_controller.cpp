/*
 * Holds each room's composer text for the signed-in user in a working map that is mirrored into
 * the notifier state. The map is restored from QSettings one event-loop turn after build, and
 * written back as a compact JSON object after a quiet period or on disposal. When the user id
 * changes, the dispose hook saves the old user's drafts under the old key. The new build then
 * clears the map and starts a fresh restore, whose promise ensureLoaded() awaits. setDraft updates
 * the map synchronously and restarts the single write timer, so a burst of edits triggers one
 * write.
 */
#include "src/features/chat/providers/chat_drafts_controller.h"

#include "src/core/providers/auth_controller.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QSettings>
#include <QTimer>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

namespace tl {

ChatDraftsController::~ChatDraftsController() = default;

QMap<QString, QString> ChatDraftsController::build()
{
    auto& r = ref();
    const auto userId = r.watch(currentUserIdProvider);
    // Read, not watched, so a change of environment does not rebuild the drafts.
    env_ = r.read(chatDataEnvironmentProvider);
    // When signed out there is no key, and nothing is restored or written.
    key_ = userId ? std::optional(storageKey(*userId)) : std::nullopt;
    working_.clear();
    // The promise is started here and finished either by restore or right away when there is no
    // key, so waiters in ensureLoaded resume.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    restored_ = done->future();
    if (key_)
        restore(QPointer<ChatDraftsController>(this), *key_, done);
    else
        done->finish();
    // The previous user's drafts are saved under the previous user's key before the new user's
    // (empty) map replaces them.
    QPointer<ChatDraftsController> self(this);
    // The QPointer covers a controller that is already destroyed. Resetting the timer before the
    // final write stops a pending flush from writing a second time.
    r.onDispose([self] {
        if (!self)
            return;
        self->writeTimer_.reset();
        if (self->key_)
            write(*self->key_, self->working_);
    });
    return {};
}

QCoro::Task<> ChatDraftsController::restore(
    QPointer<ChatDraftsController> self, QString key, std::shared_ptr<QPromise<void>> done)
{
    // The store is read after the current turn, so drafts typed meanwhile are already there.
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
    // The restore is abandoned if the controller is gone, unmounted, or serving another user's key
    // by now; done is still finished below.
    if (self && self->mounted() && self->key_ == key) {
        QSettings settings;
        const QString stored = settings.value(key).toString();
        const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8());
        bool put = false;
        if (doc.isObject()) {
            const QJsonObject drafts = doc.object();
            for (auto it = drafts.begin(); it != drafts.end(); ++it) {
                // A draft typed while restoring wins over the stored one.
                if (!it.value().isString() || it.value().toString().isEmpty() || self->working_.contains(it.key()))
                    continue;
                self->working_.insert(it.key(), it.value().toString());
                put = true;
            }
        }
        // Notifies only when the store added something.
        if (put)
            self->setState(self->working_);
    }
    done->finish();
}

QCoro::Task<> ChatDraftsController::ensureLoaded()
{
    // Awaiting a local copy keeps this waiter on the future it started with, even if a rebuild
    // replaces restored_.
    QFuture<void> restored = restored_;
    co_await restored;
}

void ChatDraftsController::setDraft(const QString& groupId, const QString& text)
{
    // Whitespace-only text removes the draft; other text is kept untrimmed. "  hi " is stored as
    // is, "   " clears the room.
    const QString draft = text.trimmed().isEmpty() ? QString() : text;
    // value() gives "" for a missing room, so blank text for a room without a draft, or unchanged
    // text, returns with no notification and no timer restart.
    if (draft == working_.value(groupId))
        return;
    if (draft.isEmpty())
        working_.remove(groupId);
    else
        working_.insert(groupId, draft);
    setState(working_);
    // A burst of keystrokes is written once, after the last.
    QPointer<ChatDraftsController> self(this);
    // Assigning destroys the previous timer, which stops it, so only the last edit's timer fires.
    writeTimer_ = env_.startTimer(kWriteDelay, false, [self] {
        if (self)
            self->flush();
    });
}

QCoro::Task<> ChatDraftsController::flush()
{
    // Dropping the timer stops a pending write from repeating this one.
    writeTimer_.reset();
    if (key_)
        write(*key_, working_);
    co_return;
}

void ChatDraftsController::write(const QString& key, const QMap<QString, QString>& drafts)
{
    QSettings settings;
    // An empty map removes the key instead of storing an empty object.
    if (drafts.isEmpty()) {
        settings.remove(key);
    } else {
        QJsonObject object;
        for (auto it = drafts.begin(); it != drafts.end(); ++it)
            object.insert(it.key(), it.value());
        settings.setValue(key, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    }
    // sync pushes the change to persistent storage now rather than at some later point.
    settings.sync();
}

} // namespace tl
