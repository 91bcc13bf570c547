/*
 * Keeps the set of messages the user has picked and turns them into a plain-text transcript for
 * the clipboard. The id set answers membership and emptiness, while the message list, kept in
 * creation order, feeds the transcript. toggle and clear change both together and emit changed.
 * Keys act only while something is selected: Escape clears, and Ctrl+C copies through the chat
 * action services, shows a count toast and clears.
 */
#include "src/features/chat/views/message_selection.h"

#include "platform/state/provider_container.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/app_toast.h"
#include "src/features/chat/views/chat_action_services.h"

#include <QKeyEvent>

#include <algorithm>

namespace tl {

// Each line reads "[time] name: text", with a fixed placeholder in place of recalled content.
// Trailing whitespace is trimmed, including the last newline, so one message gives a single line
// with no newline and an empty list gives "".
QString selectionTranscript(const QList<Message>& oldestFirst, const QDateTime& now)
{
    QString out;
    for (const Message& m : oldestFirst) {
        out += u'[' + Formatters::messageTimestamp(m.createdAt.toLocalTime(), now) + QStringLiteral("] ")
            + m.sender.displayName + QStringLiteral(": ")
            + (m.recalled ? QStringLiteral("[Tin nhắn đã thu hồi]") : m.content) + u'\n';
    }
    qsizetype end = out.size();
    while (end > 0 && out.at(end - 1).isSpace())
        --end;
    out.truncate(end);
    return out;
}

MessageSelection::MessageSelection(QWidget* page, state::ProviderContainer& container)
    : QObject(page)
    , page_(page)
    , container_(&container)
    , now_([] { return QDateTime::currentDateTime(); })
{
}

void MessageSelection::toggle(const Message& message)
{
    // remove reports whether the id was present, so one call both tests for it and deselects it.
    if (ids_.remove(message.id)) {
        messages_.removeIf([&](const Message& m) { return m.id == message.id; });
    } else {
        ids_.insert(message.id);
        messages_.append(message);
        // A stable sort keeps messages with equal timestamps in the order they were picked.
        std::stable_sort(messages_.begin(), messages_.end(),
            [](const Message& a, const Message& b) { return a.createdAt < b.createdAt; });
    }
    emit changed();
}

void MessageSelection::clear()
{
    // Returns without a signal when nothing is selected, so listeners hear only real changes.
    if (ids_.isEmpty() && messages_.isEmpty())
        return;
    ids_.clear();
    messages_.clear();
    emit changed();
}

QCoro::Task<> MessageSelection::copySelected()
{
    if (ids_.isEmpty() || !container_)
        co_return;
    // The count is read before clear() empties the set, for the toast.
    const int count = int(ids_.size());
    const std::shared_ptr<ChatActionServices> services = container_->read(chatActionServicesProvider);
    services->copyText(selectionTranscript(messages_, now_()));
    if (!page_)
        co_return;
    showAppSuccess(page_, QStringLiteral("Đã copy ") + QString::number(count) + QStringLiteral(" tin nhắn"));
    clear();
}

bool MessageSelection::escape()
{
    if (ids_.isEmpty())
        return false;
    clear();
    return true;
}

bool MessageSelection::copyShortcut()
{
    if (ids_.isEmpty())
        return false;
    copySelected();
    return true;
}

bool MessageSelection::handleKey(const QKeyEvent* event)
{
    // Returning false leaves the event to the caller; key releases and an empty selection are
    // never consumed.
    if (ids_.isEmpty() || event->type() != QEvent::KeyPress)
        return false;
    if (event->key() == Qt::Key_Escape)
        return escape();
    // The test checks only for Ctrl, so Ctrl+Shift+C copies as well.
    if (event->key() == Qt::Key_C && (event->modifiers() & Qt::ControlModifier))
        return copyShortcut();
    return false;
}

} // namespace tl
