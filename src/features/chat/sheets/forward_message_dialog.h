#pragma once

#include <QHash>
#include <QSet>
#include <QWidget>

#include <memory>
#include <vector>

#include <QCoro/QCoroTask>

#include "src/core/models/message.h"
#include "src/core/widgets/list/list_source.h"
#include "src/features/chat/sheets/sheet_rules.h"

class QPushButton;
class QStackedLayout;

namespace tl {

class ImageLoader;
class ModalRoute;
class StyledField;
class ThemedLabel;
class LoadingView;
namespace state {
class ProviderContainer;
}
namespace list {
class ListView;
}

// The chats a message may be forwarded to, filtered by the query, with the choice kept in the
// order the user made it across queries. It is the target list's source: one row per chat, made
// when the chat list is published and kept across keystrokes, so a query only chooses which rows
// show; a chosen chat's row is the list's selected one.
class ForwardTargetModel : public QObject, public list::ListSource {
    Q_OBJECT
public:
    explicit ForwardTargetModel(QObject* parent = nullptr);
    ~ForwardTargetModel() override;
    // A new publication of the chat list: names are folded and rows made once here, not per
    // keystroke. `images` paints the avatars (may be null).
    void setGroups(const QList<GroupWithPreview>& groups, const QSet<QString>& disabledUserIds, const QString& source,
        ImageLoader* images);
    void setQuery(const QString& query);
    void toggle(int row);

    int rowCount() const override { return int(shown_.size()); }
    const list::ListRow& rowAt(int index) const override;
    list::RowFlags rowFlags(int index) const override;
    QString groupIdAt(int row) const;

    // The chosen chats in the order of choice (also those the query hides).
    QList<GroupWithPreview> selection() const;
    int selectedCount() const { return int(chosen_.size()); }

signals:
    // The shown rows were replaced (new chats or a new query): the list resets.
    void rowsReplaced();
    void rowToggled(int row);
    void selectionChanged();

private:
    class Row;
    void refilter();

    QList<sheets::ForwardTarget> candidates_;
    std::vector<std::unique_ptr<Row>> rows_; // one per candidate
    QList<int> shown_;
    QString query_;
    QStringList chosen_;
    QHash<QString, GroupWithPreview> chosenGroups_;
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
    ~ForwardMessageDialog() override;

    ForwardTargetModel* model() const { return model_; }
    list::ListView* view() const { return view_; }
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
    // The window's image loader, whose finished pictures repaint the list (null before a window).
    ImageLoader* images();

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
    ImageLoader* images_ = nullptr;
    list::ListView* view_ = nullptr;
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
