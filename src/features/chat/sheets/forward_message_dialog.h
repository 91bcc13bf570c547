#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "src/core/models/message.h"
#include "src/features/chat/sheets/sheet_rules.h"

class QListView;
class QPushButton;
class QStackedLayout;

namespace tl {

class ModalRoute;
class StyledField;
class ThemedLabel;
class LoadingView;
namespace state {
class ProviderContainer;
}

// The chats a message may be forwarded to, filtered by the query, with the choice kept in the
// order the user made it across queries.
class ForwardTargetModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { PreviewRole = Qt::UserRole + 1, SelectedRole, AvatarUrlRole, GroupTypeRole, GroupIdRole };

    explicit ForwardTargetModel(QObject* parent = nullptr);
    // A new publication of the chat list: names are folded once here, not per keystroke.
    void setGroups(const QList<GroupWithPreview>& groups, const QSet<QString>& disabledUserIds, const QString& source);
    void setQuery(const QString& query);
    void toggle(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The chosen chats in the order of choice (also those the query hides).
    QList<GroupWithPreview> selection() const;
    int selectedCount() const { return int(chosen_.size()); }

signals:
    void selectionChanged();

private:
    void refilter();

    QList<sheets::ForwardTarget> candidates_;
    QList<int> shown_;
    QString query_;
    QStringList chosen_;
    QHash<QString, GroupWithPreview> chosenGroups_;
};

// A target row: avatar, name, raw preview, and the check mark of a chosen chat.
class ForwardTargetDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The box at the top that shows what is forwarded.
class ForwardPreviewBox : public QWidget {
    Q_OBJECT
public:
    explicit ForwardPreviewBox(const Message& message, QWidget* parent = nullptr);
    QString caption() const { return caption_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString sender_;
    QString caption_;
    QString icon_;
    std::optional<QString> thumbnail_;
};

// Forwards one message to several chats at once (a modal dialog of at most 420 × 560).
class ForwardMessageDialog : public QWidget {
    Q_OBJECT
public:
    ForwardMessageDialog(ModalRoute* route, state::ProviderContainer& container, Message message, QString sourceGroupId,
        QWidget* parent = nullptr);

    ForwardTargetModel* model() const { return model_; }
    QListView* view() const { return view_; }
    StyledField* search() const { return search_; }
    QPushButton* sendButton() const { return send_; }
    ForwardPreviewBox* preview() const { return preview_; }
    bool isSending() const { return sending_; }
    // What the body shows: "list", "loading", "error" or "empty".
    QString bodyState() const { return bodyState_; }
    QCoro::Task<> forward();

private:
    void updateButton();
    void updateBody();
    bool isRecalledNow() const;

    ModalRoute* route_;
    state::ProviderContainer& container_;
    Message message_;
    QString source_;
    QList<GroupWithPreview> groups_;
    QSet<QString> disabled_;
    bool groupsLoading_ = true;
    bool groupsFailed_ = false;
    bool sending_ = false;
    QString bodyState_;
    ForwardPreviewBox* preview_ = nullptr;
    StyledField* search_ = nullptr;
    ForwardTargetModel* model_ = nullptr;
    QListView* view_ = nullptr;
    QStackedLayout* body_ = nullptr;
    ThemedLabel* bodyText_ = nullptr;
    LoadingView* bodySpinner_ = nullptr;
    QPushButton* send_ = nullptr;
    LoadingView* sendSpinner_ = nullptr;
};

// Opens the dialog for `message`, shown in `sourceGroupId`; completes when it closes.
ModalRoute* openForwardDialog(QWidget* context, const Message& message, const QString& sourceGroupId);
QCoro::Task<> showForwardDialog(QWidget* context, Message message, QString sourceGroupId);

} // namespace tl
