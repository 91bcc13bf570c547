#pragma once

#include "backend/backend_client.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <memory>
#include <vector>

// Card actions end to end on the local backend (run when the backend's settings are given).
class CardsE2eTest : public QObject {
    Q_OBJECT
public:
    CardsE2eTest();
    ~CardsE2eTest() override;

private slots:
    void initTestCase();
    void cleanup();
    void leaveDecidedFromTheCard_data();
    void leaveDecidedFromTheCard();
    void taskCommitFromTheCard();
    void extensionRequestedAndDecided();
    void dutyReportedAndReviewed();
    void dutySwapAnswered_data();
    void dutySwapAnswered();

private:
    struct Side;
    std::unique_ptr<Side> open(const tl::backend::test::Session& who, const QString& password, const QString& room);
    QJsonObject rpc(const tl::backend::test::Session& who, const QString& name, const QJsonObject& args);
    QJsonArray select(const tl::backend::test::Session& who, const QString& query);
    // The card's metadata as stored.
    QJsonObject stored(const tl::backend::test::Session& who, const QString& messageId);
    // A task of `owner` given to `assignee` with a due in two days, and its invitation card's id
    // (empty on failure); `room` gets the card's room.
    QString inviteCard(const tl::backend::test::Session& owner, const tl::backend::test::Session& assignee,
        const QString& title, QString* room);
    // A week of the active roster far ahead that no other test touches (its Monday).
    QDate privateDutyWeek() const;
    // The message of `kind` in `side`'s room, live; empty while none has arrived.
    static QString cardOfKind(const Side& side, const QString& kind);

    std::unique_ptr<tl::backend::test::Env> env_;
    std::unique_ptr<tl::backend::test::Http> http_;
    tl::backend::test::Session admin_;
    std::vector<std::unique_ptr<Side>> sides_;
};
