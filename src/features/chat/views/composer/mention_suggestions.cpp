/*
 * Offers the people who can be mentioned in a group as a list under the composer. `MentionIndex`
 * keeps the members, minus the current user, beside their search texts and turns a query into
 * positions, with `kEveryone` standing for the everyone entry. `MentionSuggestions` watches the
 * group's members, builds one row per member each time they arrive, and on every query reuses
 * those rows, only changing which positions are shown. `candidates_` stays in step with the shown
 * rows, so a click on row i emits `picked` with `candidates_[i]`. The list shows itself only while
 * something matches.
 */
#include "src/features/chat/views/composer/mention_suggestions.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/chat/views/composer/composer_rules.h"

#include <QPainter>

#include <vector>

namespace tl {

// Both lists are rebuilt together, so `texts_[i]` is always the search text of `members_[i]`,
// which `matches` relies on. The current user is skipped; with no id, every member is kept.
void MentionIndex::setMembers(const QList<Profile>& members, const std::optional<QString>& currentUserId)
{
    members_.clear();
    texts_.clear();
    for (const Profile& p : members) {
        if (currentUserId && p.id == *currentUserId)
            continue;
        members_.append(p);
        texts_.append(VnSearchText(p.displayName));
    }
}

// Built anew on each call; its id is a fixed marker, not a real member's.
Profile MentionIndex::everyone()
{
    Profile p;
    p.id = QStringLiteral("__all__");
    p.displayName = QStringLiteral("Tất cả");
    p.role = ProfileRole::Member;
    p.status = AccountStatus::Active;
    return p;
}

// Returns positions in member order, led by `kEveryone` when the everyone entry fits. An empty
// query lists every member: with three members it gives 0, 1, 2 after any everyone marker.
QList<int> MentionIndex::matches(const QString& query) const
{
    QList<int> out;
    if (everyoneMatches(query))
        out.append(kEveryone);
    if (query.isEmpty()) {
        out.reserve(out.size() + members_.size());
        for (qsizetype i = 0; i < members_.size(); ++i)
            out.append(int(i));
        return out;
    }
    // The query is prepared once and then tested against each stored text.
    const VnQuery q(query);
    for (qsizetype i = 0; i < members_.size(); ++i)
        if (q.matches(texts_[i]))
            out.append(int(i));
    return out;
}

// Keeps the order of `matches`, so entry i is what row i shows.
QList<Profile> MentionIndex::filter(const QString& query) const
{
    const QList<int> found = matches(query);
    QList<Profile> out;
    out.reserve(found.size());
    for (int at : found)
        out.append(at == kEveryone ? everyone() : members_.at(at));
    return out;
}

// One entry: a member (initials and name) or everyone (the green "@" and two lines). The
// highlighted row is the list's selected one: tinted, its name green and semi-bold.
class MentionSuggestions::Row : public list::ListRow {
public:
    Row(QString name, bool everyone)
        : name_(std::move(name))
        , everyone_(everyone)
    {
    }

    void paint(QPainter& p, const list::RowPaintContext& c) const override
    {
        list::paintRowState(p, c);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor brand = AppColors::brandColor;
        // The 32-pixel face sits 12 px from the left and is centred vertically; a 48-pixel row
        // puts its top at 8.
        const QRectF face(12, (c.height - 32) / 2.0, 32, 32);
        QFont name = c.theme.text.bodyMedium.font();
        if (everyone_) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::withOpacity(brand, 0.15));
            p.drawEllipse(face);
            QFont at = name;
            at.setBold(true);
            p.setFont(at);
            p.setPen(brand);
            p.drawText(face, Qt::AlignCenter, QStringLiteral("@"));
        } else {
            avatar::paintInitials(&p, face, name_);
        }
        // The everyone row is always green; a member row only while it is the highlighted one.
        const bool green = c.selected || everyone_;
        name.setWeight(green ? QFont::DemiBold : QFont::Medium);
        p.setFont(name);
        p.setPen(green ? brand : c.theme.strongText);
        // The text starts 12 px right of the face (at 56) and stops 8 px before the right edge.
        const int left = int(face.right()) + 12;
        const QRect text(left, 0, c.width - left - 8, c.height);
        if (!everyone_) {
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, elided(name, text.width()));
            return;
        }
        // Two lines about the row's middle: the name above, what it does below.
        const int middle = c.height / 2;
        p.drawText(QRect(left, 0, text.width(), middle), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("@Tất cả"));
        p.setFont(c.theme.text.bodySmall.font());
        p.setPen(c.theme.faintText);
        p.drawText(QRect(left, middle + 2, text.width(), c.height - middle - 2), Qt::AlignLeft | Qt::AlignTop,
            QStringLiteral("Nhắc tới tất cả mọi người"));
    }

protected:
    QSize computeNaturalSize() const override { return {200, MentionSuggestions::kRowHeight}; }
    int computeHeight(int) const override { return MentionSuggestions::kRowHeight; }

private:
    // The shortened name is kept for the last width and font, as a scroll repaints the same rows.
    const QString& elided(const QFont& font, int width) const
    {
        // Eliding again only when the width or font changed; the fields are mutable so the const
        // paint path can keep the result.
        if (width != elidedWidth_ || font != elidedFont_) {
            elidedWidth_ = width;
            elidedFont_ = font;
            elided_ = QFontMetrics(font).elidedText(name_, Qt::ElideRight, width);
        }
        return elided_;
    }

    QString name_;
    bool everyone_;
    mutable QString elided_;
    mutable QFont elidedFont_;
    // -1 matches no real width, so the first call always elides.
    mutable int elidedWidth_ = -1;
};

// The rows of every member, made once per member list; a query only chooses which are shown.
class MentionSuggestions::Rows : public list::ListSource {
public:
    // One everyone row serves every query.
    Row everyone {MentionIndex::everyone().displayName, true};
    std::vector<std::unique_ptr<Row>> members;
    QList<int> shown; // positions in members, MentionIndex::kEveryone for everyone
    int highlighted = 0;

    int rowCount() const override { return int(shown.size()); }
    const list::ListRow& rowAt(int index) const override
    {
        const int at = shown.at(index);
        // The `kEveryone` marker maps to the shared row; any other value is a position in
        // `members`.
        return at == MentionIndex::kEveryone ? static_cast<const list::ListRow&>(everyone) : *members.at(size_t(at));
    }
    list::RowFlags rowFlags(int index) const override
    {
        list::RowFlags flags;
        // The highlight is clamped to the shown rows, so an index past the end still marks the
        // last row.
        flags.selected = index == std::clamp(highlighted, 0, std::max(0, rowCount() - 1));
        return flags;
    }
};

MentionSuggestions::MentionSuggestions(state::ProviderContainer& container, const QString& groupId, QWidget* parent)
    : list::ListView(parent)
    , rows_(std::make_unique<Rows>())
{
    setObjectName(QStringLiteral("mentionSuggestions"));
    setFocusPolicy(Qt::NoFocus);
    setStickyEdge(list::Edge::Top);
    setEstimatedRowHeight(kRowHeight);
    setFrameShape(QFrame::NoFrame);
    setBackgroundPainter([this](QPainter& p, const QRect& clip) { p.fillRect(clip, AppTheme::of(this).raisedMenu); });
    setSource(rows_.get());
    applyTheme();
    // The bounds check covers a click on a row that is no longer among the candidates.
    connect(this, &list::ListView::rowClicked, this, [this](int row, Qt::KeyboardModifiers) {
        if (row >= 0 && row < candidates_.size())
            emit picked(candidates_.at(row));
    });
    hide();
    // The user id is read once; the watch below keeps using this value.
    const std::optional<QString> me = container.read(currentUserIdProvider);
    state::watch(
        this, container, groupMembersProvider(groupId), [this, me](const state::AsyncValue<QList<Profile>>& v) {
            // While members are loading or failed, the list is emptied and hidden; with `loaded_`
            // false, `refilter` does nothing, so `setQuery` only stores the query until members
            // arrive.
            if (!v.hasValue()) {
                loaded_ = false;
                candidates_.clear();
                rows_->shown.clear();
                reset();
                hide();
                return;
            }
            // `refilter` then applies the stored query, so the list reflects text typed before the
            // members arrived.
            setMembers(v.value(), me);
            loaded_ = true;
            refilter();
        });
}

MentionSuggestions::~MentionSuggestions()
{
    // `rows_` is destroyed before the `ListView` base, so the source is detached first.
    setSource(nullptr);
}

void MentionSuggestions::setMembers(const QList<Profile>& members, const std::optional<QString>& me)
{
    index_.setMembers(members, me);
    // The shown positions are cleared and the view reset before the rows are freed, so the view
    // never reaches a row that is gone.
    rows_->shown.clear();
    reset();
    rows_->members.clear();
    rows_->members.reserve(size_t(index_.members().size()));
    for (const Profile& p : index_.members())
        rows_->members.push_back(std::make_unique<Row>(p.displayName, false));
}

// Built before it sits in a window: the line's and gutter's colours are read again when the window's palette
// changes or the list is shown; the rows and background read the theme when they paint.
void MentionSuggestions::applyTheme()
{
    const AppTheme& theme = AppTheme::of(this);
    // Restyling happens only when light and dark flip, not on every palette or show event.
    if (themedDark_ == theme.isDark())
        return;
    themedDark_ = theme.isDark();
    // The background also lies under the scroll bar's gutter, which the rows do not paint.
    setStyleSheet(QStringLiteral("#mentionSuggestions { border-top: 1px solid %1; background: %2; }")
                      .arg(theme.line.name(), theme.raisedMenu.name()));
}

void MentionSuggestions::changeEvent(QEvent* event)
{
    list::ListView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyTheme();
        viewport()->update();
    }
}

void MentionSuggestions::showEvent(QShowEvent* event)
{
    list::ListView::showEvent(event);
    applyTheme();
}

void MentionSuggestions::setQuery(const QString& query)
{
    query_ = query;
    // A new query puts the highlight back on the first row.
    highlighted_ = 0;
    refilter();
}

void MentionSuggestions::refilter()
{
    if (!loaded_)
        return;
    // `candidates_` is rebuilt in the same order as `shown`, so clicks and `picked` refer to the
    // right profile.
    rows_->shown = index_.matches(query_);
    candidates_.clear();
    candidates_.reserve(rows_->shown.size());
    for (int at : std::as_const(rows_->shown))
        candidates_.append(at == MentionIndex::kEveryone ? MentionIndex::everyone() : index_.members().at(at));
    rows_->highlighted = highlighted_;
    reset();
    // Hidden when nothing matches; `updateGeometry` makes the layout read `sizeHint` again for the
    // new count.
    setVisible(!candidates_.isEmpty());
    updateGeometry();
    emit candidatesChanged(candidates_);
}

void MentionSuggestions::setHighlighted(int index)
{
    highlighted_ = index;
    rows_->highlighted = index;
    viewport()->update();
    // Scrolls only while visible, clamping the index the same way `rowFlags` does.
    if (isVisible())
        scrollToRow(std::clamp(index, 0, std::max(0, rows_->rowCount() - 1)), 0, true, 120);
}

QSize MentionSuggestions::sizeHint() const
{
    // One `kRowHeight` per candidate plus 1 for the top border, capped at `kMaxHeight`; three
    // candidates ask for 3 × `kRowHeight` + 1.
    return {200, std::min(kMaxHeight, int(candidates_.size()) * kRowHeight + 1)};
}

} // namespace tl
