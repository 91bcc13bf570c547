#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <optional>

namespace tl {

class ChatRoomHistory;
namespace state {
class ProviderContainer;
}

// The header's counter: nothing without a query; none either while the first answer is awaited
// (a small ring shows instead); "Lỗi" after a failure; the current hit from 1, " / " and the
// count, "+" at the limit; "Không có" for no hits.
QString searchCounterText(const QString& query, bool searching, bool error, int index, int count);

// The search of one room's messages from the header: the backend searches 300 ms after the last
// keystroke (at most 200 hits); only the answer to the newest request counts, whatever order the
// answers come back in; the page steps through the hits, bringing each into view (loading the
// history around it when needed; a topic or bot room's comment opens its post's thread at it),
// and the list marks every loaded message holding the query.
class InChatSearch : public QObject {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 300;
    static constexpr int kLimit = 200;

    InChatSearch(
        state::ProviderContainer& container, QString groupId, ChatRoomHistory* history, QObject* parent = nullptr);

    bool isOpen() const { return open_; }
    // The bar's text as typed.
    const QString& text() const { return text_; }
    // Trimmed and lower-cased; empty without a query of at least 2 characters.
    const QString& query() const { return query_; }
    const QStringList& results() const { return results_; }
    int index() const { return index_; }
    bool isSearching() const { return searching_; }
    bool hasError() const { return error_; }
    // The current hit's message id; empty without hits.
    QString currentId() const;
    QString counterText() const { return searchCounterText(query_, searching_, error_, index_, int(results_.size())); }
    bool canStepUp() const { return index_ < results_.size() - 1; }
    bool canStepDown() const { return index_ > 0; }

    void open();
    void close();
    // The bar's text changed by the user.
    void onChanged(const QString& text);
    // +1 walks towards the end of the hits ("Kết quả trước"), -1 back.
    void step(int by);
    // Opens with the text and searches at once, starting on the message when it is a hit.
    void openAt(const QString& text, const QString& messageId);
    // A page opened with a search text: the bar shows it as given; the search itself starts from
    // onChanged after the first frame, or from openAt with a jump target.
    void prefill(const QString& text);

signals:
    void changed();
    // The search set the bar's text itself (open, close, openAt).
    void textReset(const QString& text);

private:
    QCoro::Task<> run(QString query, int seq, QString focusId);
    QCoro::Task<> scrollToCurrent();
    bool divertToThread(const QString& messageId);
    void publish();
    void reset(bool open);

    QPointer<state::ProviderContainer> container_;
    QString groupId_;
    QPointer<ChatRoomHistory> history_;
    QTimer debounce_;
    QString pendingQuery_;
    bool open_ = false;
    QString text_;
    QString query_;
    QStringList results_;
    int index_ = 0;
    int seq_ = 0;
    bool searching_ = false;
    bool error_ = false;
};

} // namespace tl
