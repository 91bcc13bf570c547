#pragma once

#include "platform/state/providers.h"
#include "src/core/models/message.h"
#include "src/features/chat/widgets/bubble_content.h"
#include "src/features/chat/widgets/file_card_content.h"
#include "src/features/chat/widgets/poll_card_content.h"
#include "src/features/chat/widgets/voice_clip_content.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <memory>

namespace tl {

class MessageList;
class VoiceClipPlayer;
namespace state {
class ProviderContainer;
class Subscription;
} // namespace state

// The window's one playing voice clip: starting another pauses it.
class ActiveVoiceClip {
public:
    // Makes `pause` the active clip's pause, calling the previous one (unless it is the same key).
    void activate(const QString& key, std::function<void()> pause);
    void release(const QString& key);
    QString activeKey() const { return key_; }

private:
    QString key_;
    std::function<void()> pause_;
};
extern const state::Provider<std::shared_ptr<ActiveVoiceClip>> activeVoiceClipProvider;

// What a room's bubbles remember per message while the room is open: file cards' saved copies and
// running saves, voice clips' players and positions, polls followed live. Rows are rebuilt and
// scrolled freely; this state stays, and closing the room disposes it.
class RoomBubbleStates : public QObject, public BubbleContentSource {
    Q_OBJECT
public:
    RoomBubbleStates(state::ProviderContainer& container, QString groupId, QWidget* owner);
    ~RoomBubbleStates() override;

    std::unique_ptr<BubbleContent> contentFor(const Message& message, bool own, const AppTheme& theme) override;
    // Polls and clips of messages no longer in the list are let go.
    void keepOnly(const MessageList& list);
    // A click (or, for a seek, a press) on a body's own action.
    void activate(const Message& message, int action);

    FileCardState fileState(const QString& messageId) const { return files_.value(messageId); }
    VoiceClipView voiceView(const QString& messageId) const;
    std::optional<PollSnapshot> pollSnapshot(const QString& messageId) const;
    VoiceClipPlayer* player(const QString& messageId) const;

    // The card's actions, public for tests.
    QCoro::Task<> saveFile(QString messageId, FileMetadata file);
    QCoro::Task<> extractFolder(QString messageId, FileMetadata file);
    QCoro::Task<> toggleClip(QString messageId, FileMetadata file);
    void seekClip(const QString& messageId, double fraction);

signals:
    // Rows to rebuild (a poll or its votes changed), at most once per frame.
    void rowsStale(const QStringList& messageIds);
    // Something drawn in these messages' rows changed without a change of size.
    void repaint(const QStringList& messageIds);

private:
    struct Clip;
    struct PollWatch;
    // A card whose earlier copy is to be looked for.
    struct FileLookup {
        QString messageId;
        QString url;
        QString name;
        bool folder = false;
    };
    void lookUpFile(const QString& messageId, const FileMetadata& file);
    QCoro::Task<> runLookups();
    void watchPoll(const QString& messageId);
    void watchVotes(const QString& messageId, const QString& pollId);
    void pollChanged(const QString& messageId);
    void followCreator(const QString& messageId, const Poll& poll);
    QString creatorLine(const Poll& poll) const;
    void updateTicker();
    // After a clip's state changed: starts the button's or the bars' animation when what they
    // show changed, and repaints the clip's row.
    void clipChanged(const QString& messageId, Clip& clip);
    void animateClips();
    QCoro::Task<> openFile(FileMetadata file);

    QPointer<state::ProviderContainer> container_;
    QString groupId_;
    QPointer<QWidget> owner_;
    QString userId_;
    QHash<QString, FileCardState> files_;
    QHash<QString, QString> fileUrls_; // the URL each card was looked up for
    QList<FileLookup> lookups_; // cards waiting for the worker
    bool lookingUp_ = false;
    QHash<QString, std::shared_ptr<Clip>> clips_;
    QHash<QString, std::shared_ptr<PollWatch>> polls_;
    QSet<QString> stale_;
    QTimer frame_;
    QTimer ticker_; // spinners
    QTimer clipFrames_; // voice clips' button and bar animations
    QElapsedTimer clock_;
};

} // namespace tl
