#include "src/features/calendar/duty/duty_pickers.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/app_icons.h"
#include "src/core/utils/vn_search.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/brand_header.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/picker_shell.h"
#include "src/core/widgets/pickers/app_time_picker.h"
#include "src/core/widgets/pickers/date_pickers.h"
#include "src/features/calendar/duty/duty_rules.h"
#include "src/features/calendar/duty/duty_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace tl {

QString DutyCadence::notifyTimeText() const
{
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
    const QString summary = dutyCadenceSummary(value_);
    setRowValue(startRow_, duty::dayText(value_.startDate.date()));
    setRowValue(timeRow_, value_.notifyTimeText());
    footer_->setText(summary);
    duty::setShellSubtitle(shell_, summary);
}

QCoro::Task<> DutyCadenceSheet::pickStartDate()
{
    QPointer<DutyCadenceSheet> self(this);
    const QDate initial = value_.startDate.date();
    const QString title = QStringLiteral("Ngày bắt đầu áp dụng");
    const std::optional<QDate> picked = co_await showAppDateSpinner(this, initial, title);
    if (!self || !picked)
        co_return;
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
    auto out = std::make_shared<std::optional<DutyCadence>>();
    AdaptiveSheetOptions options;
    options.isScrollControlled = true;
    options.useSafeArea = true;
    const auto build = [current, out](ModalRoute* route) {
        auto* sheet = new DutyCadenceSheet(current);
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

DutyRotationBody::DutyRotationBody(state::ProviderContainer* container, DutyRotation initial, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , assign_(std::move(initial))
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
    list_ = duty::scrollColumn(col, body, &rows_);
    col->addWidget(new Divider(body));
    footerText_ = duty::label(QString(), 12, false, body);
    back_ = textButton(QStringLiteral("Quay lại"), body);
    cancel_ = textButton(QStringLiteral("Huỷ"), body);
    done_ = filledButton(QStringLiteral("Xong"), body);
    auto* f = footer(footerText_, back_, cancel_);
    f->addWidget(done_);
    col->addLayout(f);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = normalizeVn(text.trimmed());
        rebuild();
    });
    connect(back_, &QPushButton::clicked, this, &DutyRotationBody::backToOverview);
    connect(cancel_, &QPushButton::clicked, this, [this] { emit finished(std::nullopt); });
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
    if (container_) {
        auto again = [this](const auto&) { rebuild(); };
        state::watch(this, *container_, allProfilesProvider, again);
        state::watch(this, *container_, userDepartmentsProvider, again);
    }
    rebuild();
}

QString DutyRotationBody::countText() const
{
    return assign_.isEmpty() ? QStringLiteral("Chưa gán thứ nào")
                             : QStringLiteral("Đã gán %1/6 thứ").arg(assign_.size());
}

void DutyRotationBody::openPickPerson(int weekday)
{
    search_->clear();
    query_.clear();
    editing_ = weekday;
    rebuild();
}

void DutyRotationBody::assignPerson(const MiniProfile& person)
{
    if (!editing_)
        return;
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
    if (index >= 0 && index < taps_.size())
        taps_[index]();
}

void DutyRotationBody::rebuild()
{
    duty::clearLayout(rows_);
    titles_.clear();
    taps_.clear();
    auto addTile = [this](QWidget* lead, const QString& title, const QString& subtitle, bool selected,
                       std::function<void()> tap) {
        titles_.append(title);
        auto* tile = new LeavePickerTile(lead, title, subtitle, selected, list_);
        const int index = int(taps_.size());
        taps_.append(std::move(tap));
        connect(tile, &QAbstractButton::clicked, this, [this, index] { tapRow(index); });
        rows_->addWidget(tile);
    };
    auto centred = [this](QWidget* w) {
        rows_->addStretch(1);
        rows_->addWidget(w, 0, Qt::AlignCenter);
    };
    auto current = [this](int weekday) -> std::optional<MiniProfile> {
        for (const auto& e : assign_)
            if (e.first == weekday)
                return e.second;
        return std::nullopt;
    };
    const QColor muted = palette().color(QPalette::PlaceholderText);
    if (!editing_) {
        shell_->header()->setTitle(QStringLiteral("Lịch trực theo thứ"));
        duty::setShellSubtitle(shell_, QStringLiteral("Gán 1 người cho mỗi thứ — Chủ nhật không xếp lịch"));
        search_->setVisible(false);
        for (int weekday = 1; weekday <= 6; ++weekday) {
            const auto who = current(weekday);
            QWidget* lead = nullptr;
            if (who)
                lead = new LeavePickerAvatar(*who, true);
            else {
                auto* ic = new QLabel;
                ic->setPixmap(AppIcons::pixmap(QStringLiteral("user"), 22, muted, devicePixelRatioF()));
                lead = ic;
            }
            addTile(lead, duty::weekdayLabel(weekday), who ? who->displayName : QStringLiteral("Chưa chọn"),
                who.has_value(), [this, weekday] { openPickPerson(weekday); });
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
        back_->setVisible(true);
        cancel_->setVisible(false);
        done_->setVisible(false);
        footerText_->setText(day);
        const auto people = container_ ? container_->read(allProfilesProvider) : state::AsyncValue<QList<Profile>>();
        if (!people.hasValue()) {
            search_->setVisible(false);
            footerText_->clear();
            back_->setVisible(false);
            centred(people.hasError() ? static_cast<QWidget*>(
                        duty::label(QStringLiteral("Không tải được danh sách nhân sự."), 14, false, list_))
                                      : new QLabel(QStringLiteral("…"), list_));
            rows_->addStretch(1);
            return;
        }
        search_->setVisible(true);
        const QHash<QString, QString> departments
            = container_ ? container_->read(userDepartmentsProvider).valueOr({}) : QHash<QString, QString>();
        const auto assignee = current(weekday);
        if (assignee && query_.isEmpty()) {
            auto* ic = new QLabel;
            ic->setPixmap(AppIcons::pixmap(QStringLiteral("prohibit"), 22, QColor(0xFFDC2626), devicePixelRatioF()));
            addTile(ic, QStringLiteral("Bỏ gán thứ này"), QStringLiteral("Không xếp ai trực ") + day, false,
                [this] { clearWeekday(); });
        }
        int shown = 0;
        for (const Profile& p : people.value()) {
            if (p.isDisabled() || p.isBot())
                continue;
            const QString dept = departments.value(p.id);
            if (!query_.isEmpty() && !normalizeVn(p.displayName + QLatin1Char(' ') + dept).contains(query_))
                continue;
            MiniProfile mini;
            mini.id = p.id;
            mini.displayName = p.displayName;
            mini.avatarUrl = p.avatarUrl;
            const bool selected = assignee && assignee->id == mini.id;
            addTile(new LeavePickerAvatar(mini, selected), p.displayName, dept, selected,
                [this, mini] { assignPerson(mini); });
            ++shown;
        }
        if (shown == 0) {
            titles_.append(QStringLiteral("Không tìm thấy ai phù hợp."));
            centred(duty::label(QStringLiteral("Không tìm thấy ai phù hợp."), 14, false, list_));
        }
    }
    rows_->addStretch(1);
}

QCoro::Task<std::optional<DutyRotation>> showDutyRotationPicker(QWidget* context, DutyRotation current)
{
    auto out = std::make_shared<std::optional<DutyRotation>>();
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
