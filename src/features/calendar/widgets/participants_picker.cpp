/*
 * Provides the participants sheet. ParticipantsList keeps the choice in order_ and byId_, builds
 * candidates from three providers, filters them by the query into painted Row objects held by
 * Source, and emits finished with the choice or with nothing. Provider changes rebuild the
 * candidates, typing rebuilds the rows, and a click toggles one person and replaces only that row.
 * showParticipantsPicker opens the list in an adaptive sheet and turns the route's popped QVariant
 * back into the list.
 */
#include "src/features/calendar/widgets/participants_picker.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/people_providers.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/list/list_row.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/picker_shell.h"
#include "src/core/widgets/user_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

// Registering the list type lets it travel inside the QVariant that route->pop() carries, and come
// back out through value() in showParticipantsPicker.
Q_DECLARE_METATYPE(QList<tl::MiniProfile>)

namespace tl {

namespace {
constexpr int kRowHeight = 64;
} // namespace

// One person: the disc, name and department, and the selection mark; painted, no widget.
class ParticipantsList::Row : public list::ListRow {
public:
    Row(MiniProfile person, QString department, bool selected, QPointer<ImageLoader> images)
        : person_(std::move(person))
        , department_(std::move(department))
        , selected_(selected)
        , images_(std::move(images))
    {
    }
    const MiniProfile& person() const { return person_; }
    const QString& department() const { return department_; }
    void paint(QPainter& p, const list::RowPaintContext& c) const override
    {
        // The 44 px disc starts 14 px from the left, so its centre is at 36; the text starts after
        // a 12 px gap at 14 + 44 + 12 = 70.
        const QPointF centre(14 + 22, c.height / 2.0);
        paintPickerAvatar(p, centre, c.theme, person_, images_, c.devicePixelRatio, selected_);
        paintPickerTile(p, QRectF(0, 0, c.width, c.height), c.theme, 14 + 44 + 12, person_.displayName, department_,
            PickerTileLook {selected_, selected_ ? 1.0 : 0.0, selected_ ? 1.0 : 0.0, c.hovered, c.pressed, false});
    }

protected:
    // Every row has the fixed height 64, the same value given to the view as its estimated row
    // height.
    QSize computeNaturalSize() const override { return {280, kRowHeight}; }
    int computeHeight(int) const override { return kRowHeight; }

private:
    MiniProfile person_;
    QString department_;
    bool selected_;
    QPointer<ImageLoader> images_;
};

class ParticipantsList::Source : public list::ListSource {
public:
    // The rows are owned here and the view reads them through rowCount and rowAt, so each change
    // to the rows is followed by view_->reset() or rowsChanged().
    std::vector<std::unique_ptr<Row>> rows;
    int rowCount() const override { return int(rows.size()); }
    const list::ListRow& rowAt(int index) const override { return *rows[std::size_t(index)]; }
};

ParticipantsList::ParticipantsList(
    state::ProviderContainer& container, const QList<MiniProfile>& current, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , source_(std::make_unique<Source>())
{
    for (const MiniProfile& p : current) {
        // Selection is keyed by id, so people without one are left out. A repeated id keeps its
        // first position but takes the last profile given.
        if (!p.id)
            continue;
        if (!byId_.contains(*p.id))
            order_.append(*p.id);
        byId_.insert(*p.id, p);
    }
    auto* column = new QVBoxLayout(this);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Tìm theo tên hoặc phòng ban"));
    search_->setClearButtonEnabled(true);
    column->addWidget(search_);
    view_ = new list::ListView(this);
    view_->setObjectName(QStringLiteral("participantsList"));
    view_->setStickyEdge(list::Edge::Top);
    view_->setEstimatedRowHeight(kRowHeight);
    view_->setSource(source_.get());
    // The view stays at least three rows tall.
    view_->setMinimumHeight(3 * kRowHeight);
    column->addWidget(view_, 1);
    message_ = new QLabel(this);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    // The message and the view take the same stretch; rebuildRows shows only one of them at a
    // time.
    column->addWidget(message_, 1);
    column->addWidget(new Divider(this));
    auto* footer = new QHBoxLayout;
    count_ = new QLabel(this);
    auto* cancel = textButton(QStringLiteral("Huỷ"), this);
    done_ = filledButton({}, this);
    footer->addWidget(count_, 1);
    footer->addWidget(cancel);
    footer->addWidget(done_);
    column->addLayout(footer);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The trimmed query is normalised so that it can be matched against each candidate's
        // folded text.
        query_ = normalizeVn(text.trimmed());
        rebuildRows();
    });
    connect(view_, &list::ListView::rowClicked, this, [this](int row, Qt::KeyboardModifiers) {
        // The person is copied before toggle, because toggle replaces that row and would destroy
        // the profile a reference points at.
        if (row >= 0 && row < source_->rowCount())
            toggle(MiniProfile(source_->rows[std::size_t(row)]->person()));
    });
    // Avatars that finish loading later only need a repaint of the viewport, not new rows.
    connect(ImageLoader::of(this), &ImageLoader::finished, view_->viewport(), [this] { view_->viewport()->update(); });
    connect(cancel, &QPushButton::clicked, this, [this] { emit finished(std::nullopt); });
    connect(done_, &QPushButton::clicked, this, [this] { emit finished(picked()); });

    // A change in any of these three providers rebuilds both the candidates and the rows.
    state::watch(this, container_, currentUserIdProvider, [this](const auto&) { rebuildCandidates(); });
    state::watch(this, container_, allProfilesProvider, [this](const auto&) { rebuildCandidates(); });
    state::watch(this, container_, userDepartmentsProvider, [this](const auto&) { rebuildCandidates(); });
}

ParticipantsList::~ParticipantsList() = default;

QList<MiniProfile> ParticipantsList::picked() const
{
    QList<MiniProfile> out;
    // order_ and byId_ are kept in step by the constructor and toggle, so each id here has a
    // profile.
    for (const QString& id : order_)
        out.append(byId_.value(id));
    return out;
}

void ParticipantsList::toggle(const MiniProfile& person)
{
    if (!person.id)
        return;
    // remove() returns how many entries it dropped. A nonzero count means the person was chosen
    // and is now deselected; zero means they are added at the end.
    if (byId_.remove(*person.id)) {
        order_.removeAll(*person.id);
    } else {
        byId_.insert(*person.id, person);
        order_.append(*person.id);
    }
    // Only that row's mark changes: the list keeps its place.
    const QPointer<ImageLoader> images = ImageLoader::of(this);
    for (std::size_t i = 0; i < source_->rows.size(); ++i) {
        // The loop replaces every shown row with this id, and leaves rows filtered out by the
        // query untouched.
        if (source_->rows[i]->person().id != person.id)
            continue;
        // The shown profile and department are copied out before the assignment destroys the old
        // row.
        const MiniProfile shown = source_->rows[i]->person();
        const QString department = source_->rows[i]->department();
        source_->rows[i] = std::make_unique<Row>(shown, department, byId_.contains(*person.id), images);
        view_->rowsChanged(int(i), 1);
    }
    updateCounts();
}

void ParticipantsList::rebuildCandidates()
{
    const auto profiles = container_.read(allProfilesProvider);
    const auto departments = container_.read(userDepartmentsProvider);
    const std::optional<QString> me = container_.read(currentUserIdProvider);
    loaded_ = profiles.hasValue();
    // Neither a value nor an error means the list is still loading; failed_ is set only when an
    // error came without a value.
    failed_ = !loaded_ && profiles.hasError();
    candidates_.clear();
    if (loaded_) {
        const QHash<QString, QString> deps = departments.valueOr({});
        for (const Profile& p : profiles.value()) {
            // The signed-in user, disabled accounts and bots are never offered.
            if ((me && p.id == *me) || p.isDisabled() || p.isBot())
                continue;
            // A person with no department entry gets an empty department, and only their name is
            // searched.
            const QString dep = deps.value(p.id);
            candidates_.append({MiniProfile {p.id, p.displayName, p.avatarUrl, p.role}, dep,
                VnSearchText(p.displayName + QLatin1Char(' ') + dep)});
        }
    }
    rebuildRows();
}

void ParticipantsList::rebuildRows()
{
    const QPointer<ImageLoader> images = ImageLoader::of(this);
    source_->rows.clear();
    if (loaded_)
        for (const Candidate& c : std::as_const(candidates_))
            if (query_.isEmpty() || c.text.folded.contains(query_))
                source_->rows.push_back(
                    std::make_unique<Row>(c.person, c.department, byId_.contains(*c.person.id), images));
    // The whole row set was replaced, so the view is reset instead of being told about single
    // rows.
    view_->reset();
    search_->setVisible(loaded_);
    QString text;
    if (!loaded_)
        text = failed_ ? QStringLiteral("Không tải được danh sách nhân sự.") : QStringLiteral("…");
    else if (source_->rows.empty())
        text = QStringLiteral("Không tìm thấy ai phù hợp.");
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
    // The view is hidden whenever a message is shown.
    view_->setVisible(text.isEmpty());
    updateCounts();
}

void ParticipantsList::updateCounts()
{
    const qsizetype n = order_.size();
    // The count covers every chosen person, including those the current query hides.
    count_->setText(n == 0 ? QStringLiteral("Chưa chọn ai") : QStringLiteral("Đã chọn %1 người").arg(n));
    done_->setText(QStringLiteral("Xong (%1)").arg(n));
}

QStringList ParticipantsList::shownNames() const
{
    QStringList out;
    for (const auto& row : source_->rows)
        out << row->person().displayName;
    return out;
}

QRect ParticipantsList::rowRect(const QString& name) const
{
    for (std::size_t i = 0; i < source_->rows.size(); ++i)
        if (source_->rows[i]->person().displayName == name) {
            // The view scrolls to the row first, so the rectangle returned lies within the
            // viewport.
            view_->scrollToRow(int(i));
            return view_->rowRect(int(i));
        }
    return {};
}

QString ParticipantsList::message() const
{
    // When the list is shown, the label's text may be stale, so it is reported only while visible.
    return message_->isVisible() ? message_->text() : QString();
}

QCoro::Task<std::optional<QList<MiniProfile>>> showParticipantsPicker(QWidget* context, QList<MiniProfile> current)
{
    state::ProviderContainer* container = state::containerOf(context);
    // Without a container, the result is the same as a cancel.
    if (!container)
        co_return std::nullopt;
    AdaptiveSheetOptions options;
    options.isScrollControlled = true;
    options.useSafeArea = true;
    options.showDragHandle = true;
    options.dialogMaxHeight = 560;
    // Named, not a temporary of the awaited call: GCC 12 destroys such a closure twice.
    const auto build = [container, current](ModalRoute* route) {
        auto* list = new ParticipantsList(*container, current);
        QObject::connect(list, &ParticipantsList::finished, route,
            [route](std::optional<QList<MiniProfile>> v) { route->pop(v ? QVariant::fromValue(*v) : QVariant()); });
        return new LeavePickerShell(QStringLiteral("users"), QStringLiteral("Chọn người tham gia"),
            QStringLiteral("Ai được chọn sẽ thấy lịch và được bot nhắc khi tới giờ"), list);
    };
    const QVariant result = co_await showAdaptiveSheet(context, build, options);
    // Any result that does not hold a list becomes nothing, as with a cancel.
    if (!result.canConvert<QList<MiniProfile>>())
        co_return std::nullopt;
    co_return result.value<QList<MiniProfile>>();
}

} // namespace tl
