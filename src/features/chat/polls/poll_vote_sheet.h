#pragma once

#include "src/core/models/poll.h"

#include <QList>
#include <QSet>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace tl {

class ModalRoute;

// Where a member casts, changes or withdraws their votes and, when the poll allows it, adds an
// option. Works on the snapshot it opened with; writes through the room's notifier.
class PollVoteSheet : public QWidget {
    Q_OBJECT
public:
    PollVoteSheet(QString groupId, Poll poll, QList<PollVote> votes, QSet<int> initial, bool inDialog,
        ModalRoute* route, QWidget* parent = nullptr);

    const QSet<int>& selected() const { return selected_; }
    const QList<PollOption>& options() const { return options_; }
    bool isChanged() const;
    QPushButton* sendButton() const { return send_; }
    QPushButton* addRow() const { return add_; }
    QList<QPushButton*> tiles() const { return tiles_; }
    void toggle(int index);
    void submit();
    // Adds `text` as an option (the dialog's answer); public for tests.
    void addOptionText(const QString& text);

private:
    void addOption();
    void rebuildTiles();
    void refresh();

    QString groupId_;
    Poll poll_;
    QList<PollVote> votes_;
    QSet<int> initial_;
    QSet<int> selected_;
    QList<PollOption> options_;
    ModalRoute* route_ = nullptr;
    bool submitting_ = false;
    bool adding_ = false;
    QVBoxLayout* tilesLayout_ = nullptr;
    QList<QPushButton*> tiles_;
    QPushButton* add_ = nullptr;
    QPushButton* send_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace tl
