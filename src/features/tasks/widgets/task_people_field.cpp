/*
 * Shows the people chosen for a task as wrapping chips, each with initials and a remove mark, plus
 * a searchable pick list that HeightReveal shows and hides beneath them. PeopleChips only lays
 * out, paints and reports taps and remove clicks. TaskPeopleField owns the chosen Profiles and
 * sends both chip removals and list picks through toggle(), which adds or removes by id, pushes
 * the result to the chips and the list's checks, then emits changed(). An application-wide event
 * filter closes the list when a press lands outside the field.
 */
#include "src/features/tasks/widgets/task_people_field.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/tasks/task_form_rules.h"
#include "src/features/tasks/task_tile_rules.h"
#include "src/features/tasks/widgets/height_reveal.h"
#include "src/features/tasks/widgets/person_pick_list.h"
#include "src/features/tasks/widgets/task_field_label.h"

namespace tl {

namespace {
// kChipH is the chip height, kGap the space between chips and rows, kPad the box's inner padding,
// and kPlus the size of the plus icon at the right.
constexpr int kChipH = 30, kGap = 6, kPad = 8, kPlus = 22;
}

PeopleChips::PeopleChips(QString placeholder, QWidget* parent)
    : QWidget(parent)
    , placeholder_(std::move(placeholder))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void PeopleChips::setPeople(const QList<Profile>& people)
{
    people_ = people;
    int h = 0;
    // Lays out at once so removeRect and painting match the new list without waiting for a resize.
    rects_ = layoutChips(width(), &h);
    updateGeometry();
    update();
}

QStringList PeopleChips::chipTexts() const
{
    QStringList out;
    for (const Profile& p : people_)
        out.append(chipName(p.displayName));
    return out;
}

QList<QRect> PeopleChips::layoutChips(int width, int* height) const
{
    QFont f = AppTheme::of(this).text.labelLarge.font();
    const QFontMetrics fm(f);
    QList<QRect> out;
    int x = kPad, y = kPad;
    // Chips wrap before the space kept for the plus icon. The limit never drops below 80: a width
    // of 300 gives 300 - 8 - 22 - 6 = 264.
    const int right = std::max(width - kPad - kPlus - kGap, 80);
    for (const Profile& p : people_) {
        // Widths are 4 padding, 22 avatar, 6 gap, the name, 6 gap, 16 remove mark and 6 padding,
        // so a 50 px name makes a 110 px chip.
        const int w = 4 + 22 + 6 + fm.horizontalAdvance(chipName(p.displayName)) + 6 + 16 + 6;
        // A chip that is first on its row never wraps, so an over-wide chip sits alone instead of
        // leaving an empty row above it.
        if (x > kPad && x + w > right) {
            x = kPad;
            y += kChipH + kGap;
        }
        out.append(QRect(x, y, w, kChipH));
        x += w + kGap;
    }
    *height = y + kChipH + kPad;
    return out;
}

int PeopleChips::heightForWidth(int width) const
{
    int h = 0;
    layoutChips(width, &h);
    return h;
}

QSize PeopleChips::sizeHint() const
{
    // Before the first resize, width() may be tiny, so the height is computed for at least 300 px.
    return {300, heightForWidth(std::max(width(), 300))};
}

QRect PeopleChips::removeRect(int i) const
{
    const QRect r = rects_.value(i);
    // The 16 px mark sits 6 px inside the chip's right edge and (30 - 16) / 2 = 7 px below its
    // top.
    return QRect(r.right() - 6 - 16, r.top() + (kChipH - 16) / 2, 16, 16);
}

void PeopleChips::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    int h = 0;
    rects_ = layoutChips(width(), &h);
}

void PeopleChips::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.scheme.outlineVariant, 1));
    p.setBrush(t.scheme.surfaceContainerLow);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const QFont f = t.text.labelLarge.font();
    p.setFont(f);
    // The placeholder shows only while nobody is chosen, centred vertically in the whole box.
    if (people_.isEmpty()) {
        p.setPen(t.mutedText);
        p.drawText(
            QRect(kPad + 4, 0, width() - 2 * kPad - kPlus, height()), Qt::AlignLeft | Qt::AlignVCenter, placeholder_);
    }
    for (int i = 0; i < people_.size() && i < rects_.size(); ++i) {
        const QRect r = rects_[i];
        p.setPen(Qt::NoPen);
        p.setBrush(t.scheme.surfaceContainerHighest);
        p.drawRoundedRect(QRectF(r), kChipH / 2.0, kChipH / 2.0);
        avatar::paintInitials(&p, QRectF(r.left() + 4, r.top() + 4, 22, 22), people_[i].displayName);
        p.setPen(t.strongText);
        p.drawText(QRect(r.left() + 32, r.top(), r.width() - 32 - 22, kChipH), Qt::AlignLeft | Qt::AlignVCenter,
            chipName(people_[i].displayName));
        AppIcons::paint(&p, QRectF(removeRect(i)).adjusted(2, 2, -2, -2), QStringLiteral("x"), t.mutedText);
    }
    // The plus icon is always drawn, centred vertically at the right edge, whatever the number of
    // chips.
    const QRectF plus(width() - kPad - kPlus, (height() - kPlus) / 2.0, kPlus, kPlus);
    AppIcons::paint(&p, plus, QStringLiteral("plus-circle"), QColor::fromRgba(kTaskGreen));
}

void PeopleChips::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < rects_.size(); ++i) {
        // The hit area is widened by 3 px on each side. Any other left release, on a chip or on
        // empty space, counts as a tap.
        if (removeRect(i).adjusted(-3, -3, 3, 3).contains(event->position().toPoint())) {
            emit removeRequested(i);
            return;
        }
    }
    emit tapped();
}

TaskPeopleField::TaskPeopleField(Kind kind, QWidget* parent)
    : QWidget(parent)
    , kind_(kind)
{
    const bool assignees = kind_ == Kind::Assignees;
    setObjectName(assignees ? QStringLiteral("assigneesField") : QStringLiteral("ownersField"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QWidget* label = taskFieldLabel(assignees ? QStringLiteral("users") : QStringLiteral("user"),
        assignees ? QStringLiteral("Thành viên") : QStringLiteral("Người giao việc"), this);
    column->addWidget(label);
    chips_ = new PeopleChips(
        assignees ? QStringLiteral("Chưa thêm thành viên") : QStringLiteral("Mặc định là bạn — bấm để đổi"), this);
    chips_->setObjectName(QStringLiteral("peopleChips"));
    column->addWidget(chips_);
    dropdown_ = new PersonPickList(this);
    reveal_ = new HeightReveal(dropdown_, 320);
    column->addWidget(dropdown_);
    connect(chips_, &PeopleChips::tapped, this, [this] { setOpen(!isOpen()); });
    // The index is range-checked before use; removing a chip toggles that person off.
    connect(chips_, &PeopleChips::removeRequested, this, [this](int i) {
        if (i >= 0 && i < people_.size())
            toggle(people_[i]);
    });
    connect(dropdown_, &PersonPickList::picked, this, [this](const Profile& p) { toggle(p); });
    // Watching the whole application lets a press on any widget be seen. eventFilter never
    // consumes events.
    qApp->installEventFilter(this);
}

void TaskPeopleField::setCandidates(const QList<Profile>& candidates)
{
    dropdown_->setPeople(candidates);
}

void TaskPeopleField::setPeople(const QList<Profile>& people)
{
    people_ = people;
    sync();
}

void TaskPeopleField::toggle(const Profile& person)
{
    const qsizetype before = people_.size();
    // Removes every entry with this id. If none was removed, the person is appended instead, so
    // repeated calls alternate between adding and removing.
    people_.removeIf([&](const Profile& p) { return p.id == person.id; });
    if (people_.size() == before)
        people_.append(person);
    sync();
    emit changed();
}

void TaskPeopleField::sync()
{
    chips_->setPeople(people_);
    QStringList ids;
    for (const Profile& p : people_)
        ids.append(p.id);
    // The list's checks are driven by ids, keeping its marks in step with the chips.
    dropdown_->setChecked(ids);
}

bool TaskPeopleField::isOpen() const
{
    return reveal_->isOpen();
}

void TaskPeopleField::setOpen(bool open)
{
    // Clearing the search on both open and close makes the list start unfiltered. Focus is dropped
    // on close only if the search box holds it.
    dropdown_->clearSearch();
    reveal_->setOpen(open);
    if (open)
        dropdown_->search()->setFocus();
    else if (dropdown_->search()->hasFocus())
        dropdown_->search()->clearFocus();
}

bool TaskPeopleField::eventFilter(QObject* watched, QEvent* event)
{
    // A press outside the whole field closes its dropdown.
    if (event->type() == QEvent::MouseButtonPress && isOpen()) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Presses inside this field pass through, so a tap on the chips toggles the list through
        // tapped() instead of closing it first.
        if (w && w != this && !isAncestorOf(w))
            setOpen(false);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tl
