/*
 * Builds the two duty-roster pickers shown in adaptive sheets: one for the start date and daily
 * reminder time, one assigning a colleague to each weekday from Monday to Saturday. Each widget
 * emits finished with a value or nullopt. The show* coroutines create it in the sheet's build
 * callback, store the emitted value in a shared optional and pop the route, then return that value
 * once the sheet is gone. The rotation body has two modes drawn through one ListSource of painted
 * Row objects: an overview of weekday rows and, after a tap, a searchable list of people built
 * from the profile and department providers.
 */
#include "src/features/calendar/duty/duty_pickers.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/app_icons.h"
#include "src/core/utils/vn_search.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/brand_header.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/list/list_row.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/picker_shell.h"
#include "src/core/widgets/pickers/app_time_picker.h"
#include "src/core/widgets/pickers/date_pickers.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/calendar/duty/duty_rules.h"
#include "src/features/calendar/duty/duty_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace tl {

QString DutyCadence::notifyTimeText() const
{
    // 24-hour text, e.g. 07:05.
    return notifyTime.toString(QStringLiteral("HH:mm"));
}

QString dutyCadenceSummary(const DutyCadence& cadence)
{
    return duty::cadenceSummary(cadence.startDate.date(), cadence.notifyTime);
}

QString dutyWeekdayLabel(int weekday)
{
    return duty::weekdayLabel(weekday);
}

namespace {

// One tappable settings row: icon, label, the value in bold green, a chevron.
QPushButton* pickerRow(const QString& icon, const QString& name, QWidget* parent)
{
    auto* row = new QPushButton(parent);
    row->setFlat(true);
    row->setMinimumHeight(52);
    row->setCursor(Qt::PointingHandCursor);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(16, 6, 16, 6);
    auto* ic = new QLabel(row);
    ic->setPixmap(
        AppIcons::pixmap(icon, 20, row->palette().color(QPalette::PlaceholderText), row->devicePixelRatioF()));
    h->addWidget(ic);
    h->addWidget(duty::label(name, 14, false, row), 1);
    auto* value = duty::label(QString(), 14, true, row);
    // setRowValue and rowValue find this label by its object name, so the three strings must stay
    // the same.
    value->setObjectName(QStringLiteral("value"));
    value->setStyleSheet(QStringLiteral("color: #0E9F5D;"));
    h->addWidget(value);
    auto* chevron = new QLabel(row);
    chevron->setPixmap(AppIcons::pixmap(
        QStringLiteral("caret-right"), 16, row->palette().color(QPalette::PlaceholderText), row->devicePixelRatioF()));
    h->addWidget(chevron);
    return row;
}

void setRowValue(QPushButton* row, const QString& text)
{
    row->findChild<QLabel*>(QStringLiteral("value"))->setText(text);
}

QString rowValue(const QPushButton* row)
{
    return row->findChild<QLabel*>(QStringLiteral("value"))->text();
}

// Either button may be null and is then left out; the text takes the free width.
QHBoxLayout* footer(QLabel* text, QPushButton* a, QPushButton* b)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 8, 16, 12);
    text->setMaximumHeight(36);
    row->addWidget(text, 1);
    if (a)
        row->addWidget(a);
    if (b)
        row->addWidget(b);
    return row;
}

} // namespace

// value_ is the working copy: the row pickers edit it, Done emits it, and Cancel or the header's
// close button emit nullopt.
DutyCadenceSheet::DutyCadenceSheet(DutyCadence initial, QWidget* parent)
    : QWidget(parent)
    , value_(std::move(initial))
{
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 8, 0, 0);
    startRow_ = pickerRow(QStringLiteral("calendar"), QStringLiteral("Ngày bắt đầu áp dụng"), body);
    timeRow_ = pickerRow(QStringLiteral("alarm"), QStringLiteral("Giờ nhắc mỗi ngày"), body);
    col->addWidget(startRow_);
    col->addWidget(timeRow_);
    col->addStretch(1);
    col->addWidget(new Divider(body));
    footer_ = duty::label(QString(), 12, false, body);
    cancel_ = textButton(QStringLiteral("Huỷ"), body);
    done_ = filledButton(QStringLiteral("Xong"), body);
    col->addLayout(footer(footer_, cancel_, done_));
    connect(startRow_, &QPushButton::clicked, this, [this] { pickStartDate(); });
    connect(timeRow_, &QPushButton::clicked, this, [this] { pickNotifyTime(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { emit finished(std::nullopt); });
    connect(done_, &QPushButton::clicked, this, [this] { emit finished(value_); });
    // The shell starts with the initial summary; refresh at the end of the constructor then fills
    // the rows, the footer and the subtitle from value_.
    shell_ = new LeavePickerShell(QStringLiteral("arrows-clockwise"), QStringLiteral("Ngày bắt đầu · giờ nhắc"),
        dutyCadenceSummary(value_), body, this);
    connect(shell_->header(), &BrandHeader::closeRequested, this, [this] { emit finished(std::nullopt); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shell_);
    refresh();
}

QString DutyCadenceSheet::summaryText() const
{
    return footer_->text();
}

QStringList DutyCadenceSheet::rowValues() const
{
    return {rowValue(startRow_), rowValue(timeRow_)};
}

void DutyCadenceSheet::refresh()
{
    // One summary string goes both to the footer and to the shell's subtitle, so they always
    // agree.
    const QString summary = dutyCadenceSummary(value_);
    setRowValue(startRow_, duty::dayText(value_.startDate.date()));
    setRowValue(timeRow_, value_.notifyTimeText());
    footer_->setText(summary);
    duty::setShellSubtitle(shell_, summary);
}

QCoro::Task<> DutyCadenceSheet::pickStartDate()
{
    // The sheet may be closed while the date spinner is open; after the await a null self means no
    // member is touched.
    QPointer<DutyCadenceSheet> self(this);
    const QDate initial = value_.startDate.date();
    const QString title = QStringLiteral("Ngày bắt đầu áp dụng");
    const std::optional<QDate> picked = co_await showAppDateSpinner(this, initial, title);
    if (!self || !picked)
        co_return;
    // The stored value is local midnight of the picked date.
    value_.startDate = picked->startOfDay();
    refresh();
}

QCoro::Task<> DutyCadenceSheet::pickNotifyTime()
{
    QPointer<DutyCadenceSheet> self(this);
    const QTime initial = value_.notifyTime;
    const std::optional<QTime> picked = co_await showAppTimePicker(this, initial);
    if (!self || !picked)
        co_return;
    value_.notifyTime = *picked;
    refresh();
}

QCoro::Task<std::optional<DutyCadence>> showDutyCadencePicker(QWidget* context, DutyCadence current)
{
    // The result lives in a shared_ptr so the finished connection and this coroutine see the same
    // value after the build lambda has run; it stays nullopt when the sheet closes without
    // finished.
    auto out = std::make_shared<std::optional<DutyCadence>>();
    AdaptiveSheetOptions options;
    options.isScrollControlled = true;
    options.useSafeArea = true;
    const auto build = [current, out](ModalRoute* route) {
        auto* sheet = new DutyCadenceSheet(current);
        // Using route as context ties the connection to the route's life.
        QObject::connect(sheet, &DutyCadenceSheet::finished, route, [route, out](std::optional<DutyCadence> v) {
            *out = v;
            route->pop();
        });
        return sheet;
    };
    co_await showAdaptiveSheet(context, build, options);
    const std::optional<DutyCadence> result = *out;
    co_return result;
}

namespace {
// Left inset of a row's icon or avatar, and the icon's side in pixels.
constexpr qreal kLeadX = 14;
constexpr int kIconSize = 22;
} // namespace

// One row of the rotation picker (a weekday, "Bỏ gán thứ này" or a colleague): an avatar or an
// icon, title, subtitle and the selection mark, painted like `LeavePickerTile`.
class DutyRotationBody::Row : public list::ListRow {
public:
    // tap_ is what DutyRotationBody::tapRow runs for this row: open a weekday, clear it or assign
    // a person.
    Row(QString title, QString subtitle, bool selected, std::function<void()> tap)
        : title_(std::move(title))
        , subtitle_(std::move(subtitle))
        , selected_(selected)
        , tap_(std::move(tap))
    {
    }
    Row& withPerson(MiniProfile person, QPointer<ImageLoader> images)
    {
        person_ = std::move(person);
        images_ = std::move(images);
        return *this;
    }
    Row& withIcon(QString icon, QColor colour)
    {
        icon_ = std::move(icon);
        iconColour_ = colour;
        return *this;
    }
    const QString& title() const { return title_; }
    void tap() const { tap_(); }
    void paint(QPainter& p, const list::RowPaintContext& c) const override
    {
        // Text starts at 14 + 22 + 12 = 48 px after an icon, or at 14 + 44 + 12 = 70 px after an
        // avatar centred at x 36.
        qreal left = kLeadX + kIconSize + 12;
        if (person_) {
            paintPickerAvatar(
                p, QPointF(kLeadX + 22, c.height / 2.0), c.theme, *person_, images_, c.devicePixelRatio, selected_);
            left = kLeadX + 44 + 12;
        } else {
            AppIcons::paint(&p, QRectF(kLeadX, (c.height - kIconSize) / 2.0, kIconSize, kIconSize), icon_, iconColour_);
        }
        // The selection mark is either fully on or off; rows do not animate it.
        const qreal mark = selected_ ? 1.0 : 0.0;
        paintPickerTile(p, QRectF(0, 0, c.width, c.height), c.theme, left, title_, subtitle_,
            PickerTileLook {selected_, mark, mark, c.hovered, c.pressed, false});
    }

protected:
    QSize computeNaturalSize() const override { return {280, rowHeight()}; }
    int computeHeight(int) const override { return rowHeight(); }

private:
    // 58 px without a subtitle and 64 px with one; both size hooks use this and ignore the width.
    int rowHeight() const { return subtitle_.isEmpty() ? 58 : 64; }

    QString title_;
    QString subtitle_;
    bool selected_;
    std::function<void()> tap_;
    std::optional<MiniProfile> person_;
    QPointer<ImageLoader> images_;
    QString icon_;
    QColor iconColour_;
};

// Owns the rows through unique_ptr; the list view reads them only by index.
class DutyRotationBody::Source : public list::ListSource {
public:
    std::vector<std::unique_ptr<Row>> rows;
    int rowCount() const override { return int(rows.size()); }
    const list::ListRow& rowAt(int index) const override { return *rows[std::size_t(index)]; }
};

DutyRotationBody::DutyRotationBody(state::ProviderContainer* container, DutyRotation initial, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , assign_(std::move(initial))
    , source_(std::make_unique<Source>())
{
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 8, 0, 0);
    search_ = new QLineEdit(body);
    search_->setObjectName(QStringLiteral("rotationSearch"));
    search_->setPlaceholderText(QStringLiteral("Tìm theo tên hoặc phòng ban"));
    search_->addAction(AppIcons::icon(QStringLiteral("magnifying-glass"), palette().color(QPalette::PlaceholderText)),
        QLineEdit::LeadingPosition);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 4);
    searchRow->addWidget(search_);
    col->addLayout(searchRow);
    view_ = new list::ListView(body);
    view_->setObjectName(QStringLiteral("rotationList"));
    view_->setStickyEdge(list::Edge::Top);
    view_->setEstimatedRowHeight(64);
    view_->setSource(source_.get());
    col->addWidget(view_, 1);
    message_ = new QLabel(body);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    col->addWidget(message_, 1);
    col->addWidget(new Divider(body));
    footerText_ = duty::label(QString(), 12, false, body);
    back_ = textButton(QStringLiteral("Quay lại"), body);
    cancel_ = textButton(QStringLiteral("Huỷ"), body);
    done_ = filledButton(QStringLiteral("Xong"), body);
    auto* f = footer(footerText_, back_, cancel_);
    f->addWidget(done_);
    col->addLayout(f);
    // Each edit stores the trimmed, normalised query and rebuilds the rows.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = normalizeVn(text.trimmed());
        rebuild();
    });
    connect(view_, &list::ListView::rowClicked, this, [this](int row, Qt::KeyboardModifiers) { tapRow(row); });
    // Any finished image load repaints the list, so avatars appear once fetched.
    connect(ImageLoader::of(this), &ImageLoader::finished, view_->viewport(), [this] { view_->viewport()->update(); });
    connect(back_, &QPushButton::clicked, this, &DutyRotationBody::backToOverview);
    connect(cancel_, &QPushButton::clicked, this, [this] { emit finished(std::nullopt); });
    // With nothing assigned, Done does nothing; rebuild also disables it then.
    connect(done_, &QPushButton::clicked, this, [this] {
        if (!assign_.isEmpty())
            emit finished(assign_);
    });
    shell_ = new LeavePickerShell(QStringLiteral("arrows-clockwise"), QStringLiteral("Lịch trực theo thứ"),
        QStringLiteral("Gán 1 người cho mỗi thứ — Chủ nhật không xếp lịch"), body, this);
    connect(shell_->header(), &BrandHeader::closeRequested, this, [this] { emit finished(std::nullopt); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shell_);
    // A change in either provider rebuilds the candidates; without a container the list stays
    // empty and unloaded.
    if (container_) {
        auto again = [this](const auto&) { rebuildCandidates(); };
        state::watch(this, *container_, allProfilesProvider, again);
        state::watch(this, *container_, userDepartmentsProvider, again);
    }
    rebuildCandidates();
}

DutyRotationBody::~DutyRotationBody() = default;

QString DutyRotationBody::countText() const
{
    // Six because only Monday to Saturday can be assigned: two entries read "Đã gán 2/6 thứ".
    return assign_.isEmpty() ? QStringLiteral("Chưa gán thứ nào")
                             : QStringLiteral("Đã gán %1/6 thứ").arg(assign_.size());
}

// The visible row titles, followed by the message when one is set.
QStringList DutyRotationBody::rowTitles() const
{
    QStringList out;
    for (const auto& row : source_->rows)
        out.append(row->title());
    if (!message_->text().isEmpty())
        out.append(message_->text());
    return out;
}

void DutyRotationBody::openPickPerson(int weekday)
{
    // The person list always opens unfiltered, whatever was typed before.
    search_->clear();
    query_.clear();
    editing_ = weekday;
    rebuild();
}

void DutyRotationBody::assignPerson(const MiniProfile& person)
{
    if (!editing_)
        return;
    // An existing entry for the weekday is replaced in place; a new one is appended, so assign_
    // keeps tap order, not weekday order.
    bool replaced = false;
    for (auto& entry : assign_)
        if (entry.first == *editing_) {
            entry.second = person;
            replaced = true;
        }
    if (!replaced)
        assign_.append({*editing_, person});
    backToOverview();
}

void DutyRotationBody::clearWeekday()
{
    if (!editing_)
        return;
    const int weekday = *editing_;
    // Removes every entry for the weekday, then returns to the overview.
    assign_.removeIf([weekday](const auto& e) { return e.first == weekday; });
    backToOverview();
}

void DutyRotationBody::backToOverview()
{
    editing_.reset();
    rebuild();
}

void DutyRotationBody::tapRow(int index)
{
    // Indices outside the current rows are ignored.
    if (index >= 0 && index < source_->rowCount())
        source_->rows[std::size_t(index)]->tap();
}

void DutyRotationBody::rebuildCandidates()
{
    const auto people = container_ ? container_->read(allProfilesProvider) : state::AsyncValue<QList<Profile>>();
    // loaded_ needs a value; failed_ is set only when there is no value and an error.
    loaded_ = people.hasValue();
    failed_ = !loaded_ && people.hasError();
    candidates_.clear();
    if (loaded_) {
        // A person without a department gets an empty string from QHash::value.
        const QHash<QString, QString> departments = container_->read(userDepartmentsProvider).valueOr({});
        for (const Profile& p : people.value()) {
            // Disabled and bot profiles are never offered.
            if (p.isDisabled() || p.isBot())
                continue;
            const QString dept = departments.value(p.id);
            MiniProfile mini;
            mini.id = p.id;
            mini.displayName = p.displayName;
            mini.avatarUrl = p.avatarUrl;
            // Name and department are searched as one text, so a query can match either.
            candidates_.append({mini, dept, VnSearchText(p.displayName + QLatin1Char(' ') + dept)});
        }
    }
    rebuild();
}

void DutyRotationBody::rebuild()
{
    // The new rows are made apart and handed over at the end: showing or hiding a part below
    // lays the view out at once, which measures the rows it still has.
    std::vector<std::unique_ptr<Row>> rows;
    // The first entry for the weekday, or nullopt when it has none.
    auto current = [this](int weekday) -> std::optional<MiniProfile> {
        for (const auto& e : assign_)
            if (e.first == weekday)
                return e.second;
        return std::nullopt;
    };
    const QPointer<ImageLoader> images = ImageLoader::of(this);
    const QColor muted = palette().color(QPalette::PlaceholderText);
    QString message;
    if (!editing_) {
        shell_->header()->setTitle(QStringLiteral("Lịch trực theo thứ"));
        duty::setShellSubtitle(shell_, QStringLiteral("Gán 1 người cho mỗi thứ — Chủ nhật không xếp lịch"));
        search_->setVisible(false);
        // Weekdays 1 to 6 only; Sunday (7) is never offered.
        for (int weekday = 1; weekday <= 6; ++weekday) {
            const auto who = current(weekday);
            auto row = std::make_unique<Row>(duty::weekdayLabel(weekday),
                who ? who->displayName : QStringLiteral("Chưa chọn"), who.has_value(),
                [this, weekday] { openPickPerson(weekday); });
            if (who)
                row->withPerson(*who, images);
            else
                row->withIcon(QStringLiteral("user"), muted);
            rows.push_back(std::move(row));
        }
        footerText_->setText(countText());
        back_->setVisible(false);
        cancel_->setVisible(true);
        done_->setVisible(true);
        done_->setEnabled(!assign_.isEmpty());
    } else {
        const int weekday = *editing_;
        const QString day = duty::weekdayLabel(weekday);
        shell_->header()->setTitle(QStringLiteral("Chọn người trực"));
        duty::setShellSubtitle(shell_, QStringLiteral("Chọn người trực ") + day);
        // Until the people load, no footer button is shown and only the header's close button
        // leaves the sheet.
        back_->setVisible(loaded_);
        cancel_->setVisible(false);
        done_->setVisible(false);
        footerText_->setText(loaded_ ? day : QString());
        search_->setVisible(loaded_);
        if (!loaded_) {
            // An ellipsis while the list is loading, an error text when loading failed.
            message = failed_ ? QStringLiteral("Không tải được danh sách nhân sự.") : QStringLiteral("…");
        } else {
            const auto assignee = current(weekday);
            // The clear row appears only when the weekday has someone and no search is active.
            if (assignee && query_.isEmpty()) {
                auto clear = std::make_unique<Row>(QStringLiteral("Bỏ gán thứ này"),
                    QStringLiteral("Không xếp ai trực ") + day, false, [this] { clearWeekday(); });
                clear->withIcon(QStringLiteral("prohibit"), QColor(0xFFDC2626));
                rows.push_back(std::move(clear));
            }
            int shown = 0;
            for (const Candidate& c : std::as_const(candidates_)) {
                if (!query_.isEmpty() && !c.text.folded.contains(query_))
                    continue;
                // The current assignee carries the selection mark.
                const bool selected = assignee && assignee->id == c.person.id;
                auto row = std::make_unique<Row>(
                    c.person.displayName, c.department, selected, [this, person = c.person] { assignPerson(person); });
                row->withPerson(c.person, images);
                rows.push_back(std::move(row));
                ++shown;
            }
            // Also shown when there are no candidates at all.
            if (shown == 0)
                message = QStringLiteral("Không tìm thấy ai phù hợp.");
        }
    }
    // A tap on one of the old rows may be what rebuilt them: they go once it has returned.
    auto retired = std::make_shared<std::vector<std::unique_ptr<Row>>>(std::move(source_->rows));
    // The single-shot functor holds the last reference, so the old rows are destroyed when the
    // timer fires and its functor is released.
    QTimer::singleShot(0, this, [retired] {});
    source_->rows = std::move(rows);
    view_->reset();
    message_->setText(message);
    message_->setVisible(!message.isEmpty());
    // The view hides only when a message shows and there are no rows; a clear row above "not
    // found" keeps both visible.
    view_->setVisible(message.isEmpty() || !source_->rows.empty());
}

QCoro::Task<std::optional<DutyRotation>> showDutyRotationPicker(QWidget* context, DutyRotation current)
{
    auto out = std::make_shared<std::optional<DutyRotation>>();
    // The container is looked up from context before the sheet is shown and passed to the body;
    // the QPointer reads null if the container is destroyed first.
    QPointer<state::ProviderContainer> container = state::containerOf(context);
    AdaptiveSheetOptions options;
    options.isScrollControlled = true;
    options.useSafeArea = true;
    options.showDragHandle = true;
    options.dialogMaxHeight = 560;
    const auto build = [container, current, out](ModalRoute* route) {
        auto* body = new DutyRotationBody(container, current);
        body->setMinimumHeight(480);
        QObject::connect(body, &DutyRotationBody::finished, route, [route, out](std::optional<DutyRotation> v) {
            *out = v;
            route->pop();
        });
        return body;
    };
    co_await showAdaptiveSheet(context, build, options);
    const std::optional<DutyRotation> result = *out;
    co_return result;
}

} // namespace tl
