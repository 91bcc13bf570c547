#pragma once

#include "src/core/models/poll.h"
#include "src/features/chat/widgets/poll_rules.h"

#include <QList>
#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

class QWidget;

// What a poll bubble and the composer open: the create/edit dialog, the vote sheet, the voters
// sheet and the creator's edit and delete. Each finds the window's container from `context`.
namespace tl::polls {

// The create/edit dialog: the accepted form, or nothing when closed.
QCoro::Task<std::optional<poll::FormResult>> showPollDialog(
    QWidget* context, std::optional<Poll> initial = std::nullopt, int existingVotes = 0);
// The composer's entry: the empty dialog, then sendPoll of the room; "Tạo bình chọn thất bại" on
// failure. True when a poll was sent.
QCoro::Task<bool> createPoll(QWidget* context, QString groupId);

QCoro::Task<> openVoteSheet(QWidget* context, QString groupId, Poll poll, QList<PollVote> votes, QString userId);
QCoro::Task<> showPollVotersSheet(QWidget* context, QString userId, Poll poll, QList<PollVote> votes);
// The creator's menu ("Sửa bình chọn", "Xoá bình chọn") at the pointer.
QCoro::Task<> showOwnerMenu(QWidget* context, QString groupId, Poll poll, int total);
QCoro::Task<> editPoll(QWidget* context, QString groupId, Poll poll, int total);
QCoro::Task<> deletePoll(QWidget* context, QString groupId, Poll poll, int total);
// The confirmation's message for a poll with `total` votes.
QString deleteMessage(int total);

} // namespace tl::polls
