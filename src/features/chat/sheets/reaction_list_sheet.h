#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "src/core/models/message.h"

class QHBoxLayout;

namespace tl {

class ModalRoute;
class SheetList;

// One tab of the reaction list: a label (text, or an emoji value drawn as a glyph) and its count.
class ReactionTabChip : public QAbstractButton {
    Q_OBJECT
public:
    ReactionTabChip(const QString& label, int count, bool emoji, QWidget* parent = nullptr);
    QString label() const { return label_; }
    int count() const { return count_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    int count_;
    bool emoji_;
};

// Who reacted to one message with what, one tab per value; the viewer's own rows take the
// reaction back (the route closes with that row's value).
class ReactionListSheet : public QWidget {
    Q_OBJECT
public:
    enum class Form { Dialog, Sheet };
    ReactionListSheet(ModalRoute* route, Form form, std::optional<QString> viewerId, const QString& tappedEmoji,
        QList<MessageReaction> reactions, QWidget* parent = nullptr);

    // The tabs as shown: "Tất cả" first.
    QList<ReactionTabChip*> tabs() const { return tabs_; }
    SheetList* list() const { return list_; }
    std::optional<QString> selection() const { return selected_; }
    // Whether a row takes the reaction back.
    bool isRemovable(int row) const;

private:
    void rebuild();
    void select(std::optional<QString> emoji);

    ModalRoute* route_;
    std::optional<QString> viewerId_;
    QList<MessageReaction> reactions_;
    QList<MessageReaction> shown_;
    std::optional<QString> selected_;
    QHBoxLayout* tabRow_ = nullptr;
    QList<ReactionTabChip*> tabs_;
    SheetList* list_ = nullptr;
};

// Called with the viewer's own reaction value after the surface has closed.
using ReactionRemoved = std::function<void(const QString& emoji)>;

// The dialog form (400 wide, at most 500 high) and the bottom-sheet form.
ModalRoute* openReactionListDialog(QWidget* context, std::optional<QString> viewerId, const QString& tappedEmoji,
    const QList<MessageReaction>& reactions, ReactionRemoved onRemove);
ModalRoute* openReactionListSheet(QWidget* context, std::optional<QString> viewerId, const QString& tappedEmoji,
    const QList<MessageReaction>& reactions, ReactionRemoved onRemove);
// The form the layout asks for: the dialog when wide, the sheet otherwise. Completes when closed.
QCoro::Task<> showReactionList(QWidget* context, std::optional<QString> viewerId, QString tappedEmoji,
    QList<MessageReaction> reactions, ReactionRemoved onRemove);

} // namespace tl
