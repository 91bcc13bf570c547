#pragma once

#include "src/core/models/profile.h"
#include "src/core/utils/vn_search.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>

#include <optional>

namespace tl {

namespace state {
class ProviderContainer;
}

// The room's members prepared for the mention filter: one folded text per member, built when
// the members arrive, so each keystroke builds one query and tests each row once.
class MentionIndex {
public:
    void setMembers(const QList<Profile>& members, const std::optional<QString>& currentUserId);
    // The entry for everyone (when the query fits it) first, then the matching members in the
    // provider's order, without the signed-in user.
    QList<Profile> filter(const QString& query) const;
    static Profile everyone();

private:
    QList<Profile> members_;
    QList<VnSearchText> texts_;
};

class MentionModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void setRows(QList<Profile> rows);
    const QList<Profile>& rows() const { return rows_; }
    int highlighted = 0;

private:
    QList<Profile> rows_;
};

// The list of members offered after "@": a model/view list of 52-pixel rows at most 220 high,
// the entry for everyone first. It watches the room's members; while they load or after they
// failed it shows and reports nothing.
class MentionSuggestions : public QListView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;
    static constexpr int kMaxHeight = 220;

    MentionSuggestions(state::ProviderContainer& container, const QString& groupId, QWidget* parent = nullptr);

    // A new query refilters (one VnQuery); the list is shown only when it has entries.
    void setQuery(const QString& query);
    void setHighlighted(int index);
    const QList<Profile>& candidates() const { return model_->rows(); }
    const MentionIndex& index() const { return index_; }
    bool membersLoaded() const { return loaded_; }
    QSize sizeHint() const override;

signals:
    void picked(const Profile& profile);
    // The whole list after each refilter (the composer's keys use it).
    void candidatesChanged(const QList<Profile>& candidates);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refilter();
    void applyTheme();

    MentionModel* model_;
    MentionIndex index_;
    QString query_;
    bool loaded_ = false;
    std::optional<bool> themedDark_;
};

} // namespace tl
