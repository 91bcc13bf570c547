#pragma once

// The dialogs a comment row opens: the earlier versions of an edited comment, and the profile
// card of a comment's author (shared groups, "Nhắn tin").

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "platform/state/providers.h"
#include "src/core/models/group_with_preview.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tl {

namespace state {
class ProviderContainer;
}
class ModalRoute;

// The signed-in user's chats as the chat area holds them; the app installs it (the default knows
// no chat and opens a group by selecting it).
struct TaskChatAccess {
    std::function<QList<GroupWithPreview>()> groups;
    std::function<void()> refresh;
    // Wide: the group becomes the selected chat; narrow: its route is shown.
    std::function<void(QWidget* context, const QString& groupId)> open;
};
extern const state::Provider<TaskChatAccess> taskChatAccessProvider;

// A person's picture on its own over the window; any tap closes it.
void showFullAvatar(QWidget* context, const QString& url);

class CommentEditHistoryDialog : public QWidget {
    Q_OBJECT
public:
    static ModalRoute* open(QWidget* context, state::ProviderContainer& container, const QString& commentId);
    CommentEditHistoryDialog(state::ProviderContainer& container, const QString& commentId, ModalRoute* route);
    // "loading", "error", "empty" or "list".
    QString bodyState() const { return state_; }

private:
    void showBody(const QString& state, QWidget* body);
    QString state_;
    QVBoxLayout* holder_ = nullptr;
    QPointer<QWidget> body_;
};

class CommentUserDialog : public QWidget {
    Q_OBJECT
public:
    struct Person {
        QString userId;
        QString displayName;
        std::optional<QString> avatarUrl;
    };
    static ModalRoute* open(QWidget* context, state::ProviderContainer& container, const Person& person);
    CommentUserDialog(state::ProviderContainer& container, Person person, ModalRoute* route);

    bool isLoading() const { return loading_; }
    QStringList sharedGroupNames() const;
    QPushButton* messageButton() const { return message_; }
    void openDm();
    void openGroup(const QString& groupId);
    void openingFailed(const QString& error);

private:
    void showGroups(std::optional<QList<GroupWithPreview>> groups);

    state::ProviderContainer& container_;
    Person person_;
    QPointer<ModalRoute> route_;
    bool loading_ = true;
    bool opening_ = false;
    QList<GroupWithPreview> shared_;
    QLabel* count_ = nullptr;
    QVBoxLayout* groupsBox_ = nullptr;
    QPushButton* message_ = nullptr;
};

} // namespace tl
