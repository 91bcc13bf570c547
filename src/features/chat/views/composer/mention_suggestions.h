#pragma once

#include "src/core/models/profile.h"
#include "src/core/utils/vn_search.h"
#include "src/core/widgets/list/list_view.h"

#include <memory>
#include <optional>

namespace tl {

namespace state {
class ProviderContainer;
}

// The room's members prepared for the mention filter: one folded text per member, built when
// the members arrive, so each keystroke builds one query and tests each row once.
class MentionIndex {
public:
    // Marks the entry for everyone in matches().
    static constexpr int kEveryone = -1;

    void setMembers(const QList<Profile>& members, const std::optional<QString>& currentUserId);
    // The entry for everyone (when the query fits it) first, then the matching members in the
    // provider's order, without the signed-in user.
    QList<Profile> filter(const QString& query) const;
    // The same entries as positions in members() (kEveryone for everyone).
    QList<int> matches(const QString& query) const;
    const QList<Profile>& members() const { return members_; }
    static Profile everyone();

private:
    QList<Profile> members_;
    QList<VnSearchText> texts_;
};

// The list of members offered after "@": a painted list of 52-pixel rows at most 220 high, the
// entry for everyone first. One row per member is made when the members arrive and kept across
// keystrokes, so a refilter only picks rows. It watches the room's members; while they load or
// after they failed it shows and reports nothing.
class MentionSuggestions : public list::ListView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;
    static constexpr int kMaxHeight = 220;

    MentionSuggestions(state::ProviderContainer& container, const QString& groupId, QWidget* parent = nullptr);
    ~MentionSuggestions() override;

    // A new query refilters (one VnQuery); the list is shown only when it has entries.
    void setQuery(const QString& query);
    void setHighlighted(int index);
    int highlighted() const { return highlighted_; }
    const QList<Profile>& candidates() const { return candidates_; }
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
    class Row;
    class Rows;
    void setMembers(const QList<Profile>& members, const std::optional<QString>& me);
    void refilter();
    void applyTheme();

    std::unique_ptr<Rows> rows_;
    QList<Profile> candidates_;
    MentionIndex index_;
    QString query_;
    int highlighted_ = 0;
    bool loaded_ = false;
    std::optional<bool> themedDark_;
};

} // namespace tl
