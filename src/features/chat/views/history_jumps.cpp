/*
 * Scrolls the chat history to a given message and flashes it, loading the message first when it is
 * not in the list. It also fetches missing stretches of history near the viewport. jumpTo either
 * highlights at once or records a pending id and starts the notifier's jump load. listChanged,
 * once the message list has changed, resolves that pending id on a later event-loop turn and
 * rechecks the stretches. A single highlighted id is shared by highlightTint, two single-shot
 * timers and a fade animation. Stretch loads run one at a time, guarded by stretchLoading_ and
 * stretchFailed_.
 */
#include "src/features/chat/views/history_jumps.h"

#include "platform/state/provider_container.h"
#include "src/core/theme/app_theme.h"
#include "src/core/theme/app_tokens.h"
#include "src/core/widgets/list/list_view.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/views/chat_room_history.h"

#include <QDebug>
#include <QTimer>
#include <QVariantAnimation>

namespace tl {

namespace {
// A stretch is fetched when its place lies within this many screens of the viewport.
constexpr int kStretchScreens = 3;
} // namespace

HistoryJumps::HistoryJumps(ChatRoomHistory* history)
    : QObject(history)
    , history_(history)
{
    // Arrivals go through arrival_, which starts as highlightAndScroll; both waitFor and
    // listChanged call it.
    arrival_ = [this](const QString& id) { highlightAndScroll(id); };
    fade_ = new QVariantAnimation(this);
    fade_->setStartValue(1.0);
    fade_->setEndValue(0.0);
    fade_->setDuration(kFadeMs);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    // Each fade step repaints only the highlighted row.
    connect(fade_, &QVariantAnimation::valueChanged, this, &HistoryJumps::repaintHighlighted);
}

QColor HistoryJumps::highlightTint(const QString& messageId) const
{
    // An invalid QColor means no tint, and only the one highlighted message gets a tint.
    if (highlightId_.isEmpty() || messageId != highlightId_ || !history_)
        return {};
    QColor c = AppTokens::searchHighlight(AppTheme::of(history_).isDark());
    if (fading_)
        c.setAlphaF(float(c.alphaF() * fade_->currentValue().toReal()));
    return c;
}

void HistoryJumps::repaintHighlighted()
{
    if (!history_ || highlightId_.isEmpty())
        return;
    // The row is looked up by id each time because rows shift as messages arrive.
    history_->view()->updateRow(history_->rowOfMessage(highlightId_));
}

bool HistoryJumps::scrollIntoView(const QString& messageId)
{
    if (!history_)
        return false;
    const int row = history_->rowOfMessage(messageId);
    if (row < 0)
        return false;
    // Animated over kScrollMs, using the alignment set by setTiming.
    history_->view()->scrollToRow(row, alignment_, true, kScrollMs);
    return true;
}

void HistoryJumps::setTiming(qreal alignment, int fadeStartMs, int clearMs)
{
    alignment_ = alignment;
    fadeStartMs_ = fadeStartMs;
    clearMs_ = clearMs;
}

void HistoryJumps::highlightAndScroll(const QString& messageId)
{
    // When divert returns true, the current highlight and timers are left as they were.
    if (divert(messageId))
        return;
    const QString was = highlightId_;
    highlightId_ = messageId;
    fading_ = false;
    fade_->stop();
    // The previously highlighted row is repainted so its tint disappears at once.
    if (history_ && !was.isEmpty())
        history_->view()->updateRow(history_->rowOfMessage(was));
    emit flashStarted(messageId);
    repaintHighlighted();
    scrollIntoView(messageId);
    // The timers of an earlier jump still run and end the newer flash at their own times.
    QTimer::singleShot(fadeStartMs_, this, [this] {
        // A highlight that has already been cleared does not start a fade.
        if (highlightId_.isEmpty())
            return;
        fading_ = true;
        fade_->start();
    });
    QTimer::singleShot(clearMs_, this, [this] {
        const QString was = highlightId_;
        highlightId_.clear();
        fading_ = false;
        fade_->stop();
        if (history_ && !was.isEmpty())
            history_->view()->updateRow(history_->rowOfMessage(was));
    });
}

void HistoryJumps::jumpTo(const QString& messageId)
{
    if (!history_ || messageId.isEmpty())
        return;
    // A message already in the list is flashed at once; otherwise the jump waits for it to arrive.
    if (history_->messages().contains(messageId)) {
        highlightAndScroll(messageId);
        return;
    }
    waitFor(messageId);
}

void HistoryJumps::waitFor(const QString& messageId)
{
    if (!history_ || messageId.isEmpty())
        return;
    if (history_->messages().contains(messageId)) {
        pendingId_.clear();
        // Deferred to the next event-loop turn, as in listChanged. The pending id is cleared
        // first, so a later list change does not fire it a second time.
        QTimer::singleShot(0, this, [this, messageId] { arrival_(messageId); });
        return;
    }
    // A newer wait replaces an older one, so only one id is pending at a time.
    pendingId_ = messageId;
    load(messageId);
}

void HistoryJumps::listChanged()
{
    if (history_ && !pendingId_.isEmpty() && history_->messages().contains(pendingId_)) {
        const QString id = pendingId_;
        pendingId_.clear();
        // After the list has laid out the rows that just arrived.
        QTimer::singleShot(0, this, [this, id] { arrival_(id); });
    }
    // Any list change clears an earlier stretch failure and allows one more attempt.
    stretchFailed_ = false;
    checkStretches();
}

MessagesNotifier* HistoryJumps::notifier() const
{
    state::ProviderContainer* container = history_ ? history_->container() : nullptr;
    // Null when the history or its container is gone, and load and loadStretch then do nothing.
    return container ? container->notifier(messagesProvider(history_->groupId())) : nullptr;
}

QCoro::Task<> HistoryJumps::load(QString messageId)
{
    auto* notifier = this->notifier();
    if (!notifier)
        co_return;
    try {
        // In a statement of its own: GCC 12 destroys a call's argument copies inside co_await twice.
        auto loading = notifier->jumpToMessage(messageId);
        co_await std::move(loading);
    } catch (const std::exception& e) {
        // The jump stays pending: a message that cannot be loaded shows nothing.
        qDebug().noquote() << "[chat] jumpToMessage:" << e.what();
    }
}

void HistoryJumps::checkStretches()
{
    if (!history_ || stretchLoading_ || stretchFailed_)
        return;
    const MessageList& list = history_->messages();
    const auto& gaps = list.gaps();
    if (gaps.isEmpty() || list.isEmpty())
        return;
    list::ListView* view = history_->view();
    const int screen = view->viewport()->height();
    if (screen <= 0)
        return;
    for (qsizetype g = 0; g < gaps.size(); ++g) {
        // The stretch lies just above the oldest loaded message at or after its newer end.
        qsizetype lo = 0, hi = list.size();
        while (lo < hi) {
            const qsizetype mid = (lo + hi) / 2;
            if (list.sortKeyAt(mid) >= gaps[g].beforeKey)
                lo = mid + 1;
            else
                hi = mid;
        }
        // No loaded message lies at or after the gap's newer end, so there is nothing to anchor
        // the gap to.
        if (lo == 0)
            continue;
        const int row = history_->rowOfMessage(list.at(lo - 1).id);
        if (row < 0)
            continue;
        const int y = view->rowRect(row).top();
        // The band runs from three screens above the viewport's top to four screens below it. With
        // a 600-pixel viewport, anchors between −1800 and 2400 qualify. Only the first qualifying
        // gap is loaded; the rest wait for a later check.
        if (y > -kStretchScreens * screen && y < (kStretchScreens + 1) * screen) {
            loadStretch(g);
            return;
        }
    }
}

QCoro::Task<> HistoryJumps::loadStretch(qsizetype index)
{
    // This object may be destroyed while the load is awaited, and self shows afterwards whether it
    // still exists.
    QPointer<HistoryJumps> self(this);
    auto* notifier = this->notifier();
    if (!notifier)
        co_return;
    stretchLoading_ = true;
    bool failed = false;
    try {
        auto loading = notifier->loadGap(index);
        co_await std::move(loading);
    } catch (const std::exception& e) {
        failed = true;
        qDebug().noquote() << "[chat] loadGap:" << e.what();
    }
    // If this object is gone, its flags are not touched.
    if (!self)
        co_return;
    stretchLoading_ = false;
    // After a failure the next change of the list asks again, not every scroll step.
    stretchFailed_ = failed;
    // After a success, this checks again so further nearby gaps load one after another. After a
    // failure, the check returns at once.
    checkStretches();
}

} // namespace tl
