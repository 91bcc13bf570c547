#pragma once

#include "src/core/models/group.h"
#include "src/core/models/message.h"
#include "src/core/models/profile.h"
#include "src/core/utils/pasted_image.h"
#include "src/features/chat/providers/chat_draft_attachments_controller.h"
#include "src/features/chat/views/composer/composer_services.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QScrollArea;
class QTimer;
class QHBoxLayout;

namespace tl {

namespace state {
class ProviderContainer;
}

class ComposerInput;
class IconButton;
class MentionSuggestions;
class PasteImageInput;
class SendButton;

// The room page's composer: the mention list, the edit and reply previews, the upload banner,
// the pending thumbnails and chips and the input bar, as one column. Its child widgets keep
// their identity for the page's lifetime (the input keeps focus, caret and text while
// thumbnails or chips come and go). Every send of the room page starts here; flows that upload
// keep posting after the page closed, but touch no page state then.
class ChatComposer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWidth = 520;

    // With `threadRootId` it is a topic thread's composer: every send replies to that root post
    // (an answer to a comment names it under "reply_comment"), and it keeps no draft.
    ChatComposer(state::ProviderContainer& container, QString groupId,
        std::optional<QString> threadRootId = std::nullopt, QWidget* parent = nullptr);
    ~ChatComposer() override;

    // One image of a batch: bytes in memory (pasted, dropped) or a path read when uploaded (picked).
    struct ImageUpload {
        QByteArray bytes;
        QString path;
        QString extension;
        QString mimeType;
        QString name; // when the upload's name is not the path's (an edited picture)
    };

    // Multi-select of the message list (the message actions own it): the key table's Escape and
    // Ctrl+C act on it while it has messages.
    struct SelectionHooks {
        std::function<bool()> hasSelection;
        std::function<void()> clear;
        std::function<void()> copy;
    };
    void setSelectionHooks(SelectionHooks hooks) { selection_ = std::move(hooks); }

    // Page-side entries: reply, edit, new topic, dropped files, the page's paste.
    void setReplyTo(std::optional<Message> message);
    void startEdit(const Message& message);
    // The banners' close buttons (and, in a thread, Escape): leave the edit, emptying the input;
    // drop the answer's target.
    void cancelEdit();
    void cancelReply();
    void setComposingTopic(bool on);
    QCoro::Task<> handleBarDrop(QStringList paths);
    QCoro::Task<> pasteImageFromMenu();
    void focusInput();

    // The design's operations (public for the page's toolbar entries and for tests).
    QCoro::Task<> send();
    QCoro::Task<> sendText(QString text, std::optional<QString> replyTo, bool fromInput = false);
    QCoro::Task<> sendSticker(StatusSticker sticker);
    void wrapSelection(const QString& open, const QString& close);
    void insertEmoji(const QString& emoji);
    void insertMention(const Profile& profile);
    void pasteImages(const QList<PastedImage>& images);
    QCoro::Task<> pickFile();
    QCoro::Task<> pickFromGallery();
    QCoro::Task<> pickFolder();
    QCoro::Task<> zipAndSendFolder(QString path, std::optional<QString> replyTo);
    QCoro::Task<> sendDropFilesList(QList<ChatDraftFile> files, std::optional<QString> replyTo);
    QCoro::Task<> startRecording();
    QCoro::Task<> stopAndSendRecording();
    QCoro::Task<> cancelRecording();
    void recordTick();
    QCoro::Task<> sendBuzz();
    QCoro::Task<> showCreatePollDialog();
    QCoro::Task<> showMoreActionsSheet();
    void removePastedImage(int index);
    void removePendingFile(int index);

    // State, read by the page and the tests.
    ComposerInput* input() const { return input_; }
    MentionSuggestions* mentionList() const { return mentions_; }
    QString text() const;
    bool sending() const { return sending_; }
    bool uploading() const { return uploading_; }
    bool zipping() const { return zipping_; }
    bool recording() const { return recording_; }
    bool inputActive() const { return inputActive_; }
    bool wide() const { return wide_; }
    const std::optional<Message>& replyTo() const { return replyTo_; }
    const std::optional<Message>& editing() const { return editing_; }
    const std::optional<QString>& mentionQuery() const { return mentionQuery_; }
    int mentionIndex() const { return mentionIndex_; }
    const QList<Profile>& mentionCandidates() const { return mentionCandidates_; }
    const QList<PastedImage>& pastedImages() const { return pastedImages_; }
    const QList<ChatDraftFile>& pendingFiles() const { return pendingFiles_; }
    QString bannerText() const;
    GroupType roomType() const { return roomType_; }
    // The room's type when the group list does not know the room yet (tests, a fresh room).
    void setRoomType(GroupType type)
    {
        roomType_ = type;
        refresh();
    }

signals:
    void editCancelled();
    void replyCancelled();
    // A topic room's new post was sent (or its banner closed): the page hides the composer again.
    void composingTopicEnded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Flow;
    Flow flow() const;

    bool handleKeyEvent(QKeyEvent* event);
    void onInputChanged();
    void detectMention();
    void closeMentions(bool resetIndex);
    void endComposingTopic();
    void insertLineBreak();
    void restoreDraft();
    void restoreAttachments();
    void saveAttachmentsDraft();
    void toast(const QString& text, ToastKind kind = ToastKind::Auto);
    void refresh();
    void applyTheme();
    void fold(QWidget* piece, QPropertyAnimation* anim, std::optional<bool>& state, bool shown, bool animate);
    void rebuildThumbnails();
    void rebuildChips();
    void showEmojiPicker();
    void showStickerPicker();
    bool threaded() const { return roomType_ == GroupType::Bot || roomType_ == GroupType::Topic; }
    bool isDm() const { return roomType_ == GroupType::Dm; }

    QCoro::Task<> uploadAndSend(QList<ImageUpload> images, QString caption, std::optional<QString> replyTo);
    void beginUpload(bool images, int total);
    void endUpload(int done);
    static QCoro::Task<> uploadAndSendFile(QPointer<ChatComposer> self, Flow f, QString name, QString mime,
        QString path, std::optional<QString> replyTo, bool isFolder = false,
        std::optional<qint64> folderFileCount = std::nullopt);
    static QCoro::Task<> uploadAndSendAudio(QPointer<ChatComposer> self, Flow f, qint64 durationMs, QString path);
    QCoro::Task<> previewThenSend(QStringList paths);

    QPointer<state::ProviderContainer> container_;
    QString groupId_;
    std::optional<QString> threadRootId_;
    ComposerServices services_;
    std::shared_ptr<RoomPoster> poster_;
    std::shared_ptr<VoiceRecorder> recorder_;
    SelectionHooks selection_;
    GroupType roomType_ = GroupType::Normal;
    QString dmPeerName_;
    QString lastDraft_;

    std::optional<Message> replyTo_;
    std::optional<Message> editing_;
    QString editLine_; // a thread's editing banner line
    bool composingTopic_ = false;
    bool sending_ = false;
    bool inputActive_ = false;
    bool wide_ = true;
    QList<PastedImage> pastedImages_;
    QList<ChatDraftFile> pendingFiles_;
    std::optional<QString> mentionQuery_;
    int mentionStart_ = -1;
    int mentionIndex_ = 0;
    QList<Profile> mentionCandidates_;
    bool uploading_ = false;
    bool uploadingImages_ = true;
    int uploadTotal_ = 0;
    int uploadDone_ = 0;
    double uploadProgress_ = 0;
    int fileBatchTotal_ = 0;
    int fileBatchDone_ = 0;
    bool zipping_ = false;
    double zipProgress_ = 0;
    QString zippingName_;
    bool recording_ = false;
    int recordSeconds_ = 0;
    QTimer* recordTimer_ = nullptr;
    std::optional<qint64> lastBuzzAt_;
    double dismissDragDy_ = 0;
    std::optional<QPointF> dragStart_;
    qint64 dragStartMs_ = 0;

    QString themeKey_;
    std::optional<bool> expandShown_;
    std::optional<bool> toolbarShown_;
    bool narrowBefore_ = false;
    QPropertyAnimation* expandAnim_ = nullptr;
    QPropertyAnimation* toolbarAnim_ = nullptr;
    MentionSuggestions* mentions_ = nullptr;
    QFrame* bar_ = nullptr;
    QFrame* replyAccent_ = nullptr;
    QFrame* editPreview_ = nullptr;
    QLabel* editBody_ = nullptr;
    QFrame* replyPreview_ = nullptr;
    QLabel* replyTitle_ = nullptr;
    QLabel* replyBody_ = nullptr;
    QFrame* banner_ = nullptr;
    QLabel* bannerIcon_ = nullptr;
    QLabel* bannerLabel_ = nullptr;
    QProgressBar* bannerBar_ = nullptr;
    QScrollArea* thumbs_ = nullptr;
    QWidget* thumbsRow_ = nullptr;
    QWidget* chips_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* wideToolbar_ = nullptr;
    QFrame* wideDivider_ = nullptr;
    QWidget* mainRow_ = nullptr;
    IconButton* expandButton_ = nullptr;
    QWidget* narrowToolbar_ = nullptr;
    ComposerInput* input_ = nullptr;
    PasteImageInput* pasteInput_ = nullptr;
    IconButton* emojiButton_ = nullptr;
    SendButton* sendButton_ = nullptr;
    IconButton* stickerButton_ = nullptr;
    QWidget* recordingBar_ = nullptr;
    QLabel* recordingClock_ = nullptr;
    // Toolbar entries whose enabled state follows the upload flags.
    IconButton* galleryWide_ = nullptr;
    IconButton* pollWide_ = nullptr;
    IconButton* voiceWide_ = nullptr;
    IconButton* attachWide_ = nullptr;
    IconButton* buzzWide_ = nullptr;
    IconButton* galleryNarrow_ = nullptr;
    IconButton* moreNarrow_ = nullptr;
};

} // namespace tl
