/*
 * Runs the search of one room's messages. Edits start a single-shot debounce timer, then a
 * coroutine asks the backend, and its answer counts only if its sequence number is still the
 * newest. Stepping moves through the hit ids and brings each into view. Every change of state goes
 * through publish, which hands the query and the current hit to the history's marks and emits
 * changed for the bar. A hit without a loaded row is sent on to its thread, or else loaded through
 * the room's notifier and scrolled to on the next event.
 */
#include "src/features/chat/views/in_chat_search.h"

#include "platform/state/provider_container.h"
#include "src/core/providers/backend_access.h"
#include "src/features/chat/providers/message_queries.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/views/chat_room_history.h"
#include "src/features/chat/views/history_jumps.h"

#include <QApplication>
#include <QDebug>
#include <QWidget>

#include <algorithm>

namespace tl {

QString searchCounterText(const QString& query, bool searching, bool error, int index, int count)
{
    // While an answer is awaited and earlier hits are still shown, their count stays shown.
    if (query.isEmpty() || (searching && count == 0))
        return {};
    if (error)
        return QStringLiteral("Lỗi");
    if (count == 0)
        return QStringLiteral("Không có");
    // Index 0 of 200 hits gives "1 / 200+".
    QString text = QString::number(index + 1) + QStringLiteral(" / ") + QString::number(count);
    if (count >= InChatSearch::kLimit)
        text += QLatin1Char('+');
    return text;
}

InChatSearch::InChatSearch(
    state::ProviderContainer& container, QString groupId, ChatRoomHistory* history, QObject* parent)
    : QObject(parent)
    , container_(&container)
    , groupId_(std::move(groupId))
    , history_(history)
{
    debounce_.setSingleShot(true);
    debounce_.setInterval(kDebounceMs);
    // Reads pendingQuery_ and seq_ when the timer fires; the empty focus id makes the search start
    // on the first hit.
    connect(&debounce_, &QTimer::timeout, this, [this] { run(pendingQuery_, seq_, QString()); });
}

QString InChatSearch::currentId() const
{
    return index_ >= 0 && index_ < results_.size() ? results_[index_] : QString();
}

void InChatSearch::publish()
{
    if (history_)
        history_->setSearchMarks(query_, currentId());
    emit changed();
}

void InChatSearch::open()
{
    reset(true);
}

void InChatSearch::close()
{
    reset(false);
}

void InChatSearch::reset(bool open)
{
    // A search still running is ignored when it answers.
    debounce_.stop();
    // Raising the sequence makes a search in flight drop its answer.
    ++seq_;
    open_ = open;
    text_.clear();
    query_.clear();
    results_.clear();
    index_ = 0;
    searching_ = error_ = false;
    emit textReset(text_);
    publish();
}

void InChatSearch::prefill(const QString& text)
{
    const QString trimmed = text.trimmed();
    // A blank prefill changes nothing and starts no search.
    if (trimmed.isEmpty())
        return;
    open_ = true;
    text_ = text;
    query_ = trimmed.toLower();
    emit textReset(text_);
    publish();
}

void InChatSearch::onChanged(const QString& text)
{
    text_ = text;
    const QString trimmed = text.trimmed();
    debounce_.stop();
    ++seq_;
    // Fewer than two characters clears the hits without asking the backend.
    if (trimmed.size() < 2) {
        query_.clear();
        results_.clear();
        index_ = 0;
        searching_ = error_ = false;
        publish();
        return;
    }
    // The previous hits stay until the new ones arrive; the marks follow the new query at once.
    query_ = trimmed.toLower();
    searching_ = true;
    error_ = false;
    publish();
    // The backend gets the trimmed text in its own case; only the marks use the lower-cased query.
    pendingQuery_ = trimmed;
    debounce_.start();
}

void InChatSearch::openAt(const QString& text, const QString& messageId)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() <= 1)
        return;
    debounce_.stop();
    // Searches at once, skipping the debounce, under a fresh sequence number.
    const int seq = ++seq_;
    open_ = true;
    text_ = text;
    query_ = trimmed.toLower();
    searching_ = true;
    error_ = false;
    emit textReset(text_);
    publish();
    run(trimmed, seq, messageId);
}

QCoro::Task<> InChatSearch::run(QString query, int seq, QString focusId)
{
    // The object may be destroyed while the coroutine is suspended, so it is reached only through
    // these guards after the await.
    QPointer<InChatSearch> self(this);
    QPointer<state::ProviderContainer> container = container_;
    if (!container)
        co_return;
    const std::optional<QString> groupId = groupId_;
    QStringList ids;
    bool failed = false;
    try {
        // The call in a statement of its own: GCC 12 destroys the argument copies of a call made
        // inside a co_await expression twice.
        auto searching = searchMessages(backendClient(*container), query, groupId, kLimit);
        auto found = co_await std::move(searching);
        for (const Message& m : found)
            ids.append(m.id);
    } catch (const std::exception& e) {
        failed = true;
        qDebug().noquote() << "[chat] search_messages:" << e.what();
    }
    // Drops the answer when the object is gone or a newer search has started.
    if (!self || seq != self->seq_)
        co_return;
    results_ = failed ? QStringList() : ids;
    // indexOf gives -1 for a focus id that is empty or not among the hits, and max turns that into
    // the first hit.
    index_ = failed ? 0 : std::max<int>(0, int(results_.indexOf(focusId)));
    searching_ = false;
    error_ = failed;
    publish();
    if (!results_.isEmpty())
        scrollToCurrent();
}

void InChatSearch::step(int by)
{
    if (results_.isEmpty())
        return;
    // Stays within the hits; at either end the index is unchanged but the current hit is scrolled
    // to again.
    index_ = std::clamp(index_ + by, 0, int(results_.size()) - 1);
    publish();
    scrollToCurrent();
}

bool InChatSearch::divertToThread(const QString& messageId)
{
    // A topic or bot room's comment has no row here: its thread opens at it. The keys stay where
    // they were (the search bar, while typing on), though a new thread asks for them for its composer.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    if (!history_ || !history_->jumps()->divert(messageId))
        return false;
    // Gives the focus back on the next event, once the thread has opened.
    QTimer::singleShot(0, this, [focused] {
        if (focused && focused->isVisible())
            focused->setFocus();
    });
    return true;
}

QCoro::Task<> InChatSearch::scrollToCurrent()
{
    const QString id = currentId();
    if (id.isEmpty() || !history_)
        co_return;
    // A loaded row is tried first, then a thread, and only then is the history loaded.
    if (history_->jumps()->scrollIntoView(id) || divertToThread(id))
        co_return;
    QPointer<InChatSearch> self(this);
    QPointer<state::ProviderContainer> container = container_;
    auto* notifier = container ? container->notifier(messagesProvider(groupId_)) : nullptr;
    if (!notifier)
        co_return;
    searching_ = true;
    publish();
    try {
        auto loading = notifier->jumpToMessage(id);
        co_await std::move(loading);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[chat] jumpToMessage:" << e.what();
    }
    if (!self)
        co_return;
    searching_ = false;
    publish();
    // The user may have stepped to another hit while the history loaded.
    if (currentId() != id)
        co_return;
    // Once the list has laid out the rows that just arrived.
    QTimer::singleShot(0, this, [this, id] {
        // Checked again because the hit or the history may have changed before this event runs.
        if (history_ && currentId() == id && !history_->jumps()->scrollIntoView(id))
            divertToThread(id);
    });
}

} // namespace tl
