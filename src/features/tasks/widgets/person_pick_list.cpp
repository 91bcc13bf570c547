/*
 * Shows a search box over a painted list of people and marks the chosen ones. setPeople stores the
 * candidates and one search key per name. Every change to the search text runs refresh, which asks
 * matchingPeople for the indices whose keys match and rebuilds all rows. Rows are immutable, so
 * setChecked replaces only the rows whose mark flips. A click on a row emits picked with that
 * person, and each finished image load repaints the viewport so avatars appear once they are
 * fetched.
 */
#include "src/features/tasks/widgets/person_pick_list.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/vn_search.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/list/list_row.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/tasks/task_form_rules.h"
#include "src/features/tasks/task_tile_rules.h"

namespace tl {

namespace {

constexpr int kRowHeight = 52;

// One person as a fixed 52-pixel row: avatar, an optional check badge, the name and a role line.
// The checked state is fixed at construction.
class PersonRow : public list::ListRow {
public:
    PersonRow(Profile person, bool checked, QPointer<ImageLoader> images)
        : person_(std::move(person))
        , checked_(checked)
        , images_(std::move(images))
    {
    }
    const Profile& person() const { return person_; }
    bool checked() const { return checked_; }
    void paint(QPainter& p, const list::RowPaintContext& c) const override
    {
        const AppTheme& t = c.theme;
        p.setRenderHint(QPainter::Antialiasing);
        list::paintRowState(p, c);
        // A 34-pixel face centred vertically; in the 52-pixel row it starts at y = 9.
        const QRectF face(12, (c.height - 34) / 2.0, 34, 34);
        avatar::paintFromLoader(
            &p, face, images_, c.devicePixelRatio, person_.avatarUrl.value_or(QString()), person_.displayName);
        if (checked_) {
            // The 14-pixel badge sits on the face's lower right corner and sticks out 2 pixels
            // past it; the card-coloured ring sets it apart from the picture.
            const QRectF mark(face.right() - 12, face.bottom() - 12, 14, 14);
            p.setPen(QPen(t.components.cardColor, 1.5));
            p.setBrush(QColor::fromRgba(kTaskGreen));
            p.drawEllipse(mark);
            AppIcons::paint(
                &p, mark.adjusted(3, 3, -3, -3), QStringLiteral("check"), Qt::white, AppIcons::Style::Solid);
        }
        // Text starts 10 pixels right of the face (x = 56) and keeps a 12-pixel right margin; both
        // lines are fitted to that width.
        const qreal x = face.right() + 10;
        QFont name = t.text.bodyMedium.font();
        name.setWeight(QFont::DemiBold);
        const QFontMetricsF nfm(name);
        p.setFont(name);
        p.setPen(t.strongText);
        p.drawText(QRectF(x, 8, c.width - x - 12, nfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
            nfm.elidedText(person_.displayName, Qt::ElideRight, c.width - x - 12));
        p.setFont(t.text.bodySmall.font());
        p.setPen(t.mutedText);
        // The second line depends only on isAdmin.
        p.drawText(QRectF(x, 8 + nfm.height(), c.width - x - 12, 18), Qt::AlignLeft | Qt::AlignVCenter,
            person_.isAdmin() ? QStringLiteral("Quản trị viên") : QStringLiteral("Thành viên"));
    }

protected:
    QSize computeNaturalSize() const override { return {240, kRowHeight}; }
    int computeHeight(int) const override { return kRowHeight; }

private:
    Profile person_;
    bool checked_;
    QPointer<ImageLoader> images_;
};

} // namespace

// Owns the rows the ListView reads; rowAt indexes without a bounds check, so every index must stay
// below rowCount.
class PersonPickList::Source : public list::ListSource {
public:
    std::vector<std::unique_ptr<PersonRow>> rows;
    int rowCount() const override { return int(rows.size()); }
    const list::ListRow& rowAt(int index) const override { return *rows[std::size_t(index)]; }
};

PersonPickList::PersonPickList(QWidget* parent)
    : QWidget(parent)
    , source_(std::make_unique<Source>())
{
    setObjectName(QStringLiteral("PersonPickList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("personSearch"));
    search_->setPlaceholderText(QStringLiteral("Tìm thành viên..."));
    search_->setClearButtonEnabled(true);
    search_->addAction(
        AppIcons::icon(QStringLiteral("magnifying-glass"), AppTheme::of(this).mutedText), QLineEdit::LeadingPosition);
    column->addWidget(search_);
    view_ = new list::ListView(this);
    view_->setObjectName(QStringLiteral("personList"));
    view_->setStickyEdge(list::Edge::Top);
    view_->setEstimatedRowHeight(kRowHeight);
    view_->setSource(source_.get());
    column->addWidget(view_, 1);
    none_ = new QLabel(QStringLiteral("Không tìm thấy thành viên"), this);
    none_->setObjectName(QStringLiteral("personNone"));
    none_->setAlignment(Qt::AlignCenter);
    none_->setMinimumHeight(48);
    column->addWidget(none_);
    connect(search_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(view_, &list::ListView::rowClicked, this, [this](int row, Qt::KeyboardModifiers) {
        // The index is checked against the current rows because they are rebuilt on each search.
        if (row >= 0 && row < source_->rowCount())
            emit picked(source_->rows[std::size_t(row)]->person());
    });
    // The viewport is the connection's context, so the connection ends when the viewport is
    // destroyed.
    connect(ImageLoader::of(this), &ImageLoader::finished, view_->viewport(), [this] { view_->viewport()->update(); });
    refresh();
}

PersonPickList::~PersonPickList() = default;

void PersonPickList::setPeople(const QList<Profile>& people)
{
    people_ = people;
    keys_.clear();
    for (const Profile& p : people_)
        keys_.append(vnSearchKey(p.displayName));
    refresh();
}

void PersonPickList::setChecked(const QStringList& ids)
{
    checked_ = ids;
    // Only the marks change: swap the rows whose mark flips, so the list stays where the user
    // scrolled it (a reset would jump back to the top after every pick).
    const QPointer<ImageLoader> images = ImageLoader::of(this);
    for (std::size_t i = 0; i < source_->rows.size(); ++i) {
        const Profile& person = source_->rows[i]->person();
        const bool on = checked_.contains(person.id);
        if (on == source_->rows[i]->checked())
            continue;
        source_->rows[i] = std::make_unique<PersonRow>(person, on, images);
        view_->rowsChanged(int(i), 1);
    }
}

void PersonPickList::clearSearch()
{
    search_->clear();
}

QList<Profile> PersonPickList::shown() const
{
    QList<Profile> out;
    for (const auto& row : source_->rows)
        out.append(row->person());
    return out;
}

void PersonPickList::refresh()
{
    const QPointer<ImageLoader> images = ImageLoader::of(this);
    source_->rows.clear();
    // Each rebuilt row takes its mark from checked_, so earlier picks stay marked across searches.
    for (int i : matchingPeople(keys_, search_->text()))
        source_->rows.push_back(std::make_unique<PersonRow>(people_[i], checked_.contains(people_[i].id), images));
    // A full reset is needed because the whole row set changed, unlike the per-row rowsChanged
    // that setChecked uses.
    view_->reset();
    const bool none = source_->rows.empty();
    // With no match the list hides and the "none" label takes its place.
    view_->setVisible(!none);
    none_->setVisible(none);
    // The list grows with its rows up to five and scrolls beyond that; e.g. 3 matches give 156
    // pixels and 9 give 260. With zero rows it keeps one row's height even though it is hidden.
    const int rows = std::min<int>(int(source_->rows.size()), 5);
    view_->setFixedHeight(std::max(1, rows) * kRowHeight);
}

} // namespace tl
