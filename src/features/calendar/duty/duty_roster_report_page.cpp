/*
 * Builds the duty report screen for one roster. The screen has an access check, a period toolbar,
 * four figure cards and a per-day status chart. It also has a per-person completion list with a
 * name filter, a bonus/penalty table and, for the roster's creator only, a list of missed shifts
 * that can be excused. The page watches access, the roster, the current user and one logs provider
 * keyed by the chosen period. Any change calls rebuild, which either shows a centred message or
 * builds a fresh body and swaps it in. Period changes update type_, offset_ and the custom bounds,
 * then rewatchLogs re-keys the logs watch. Excusing a shift asks for a reason, calls the roster
 * actions and invalidates the logs that were showing.
 */
#include "src/features/calendar/duty/duty_roster_report_page.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/models/rpc_error_text.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/vn_search.h"
#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/core/widgets/pickers/date_pickers.h"
#include "src/features/calendar/duty/duty_daily_chart.h"
#include "src/features/calendar/duty/duty_roster_actions.h"
#include "src/features/calendar/duty/duty_widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tl {

using duty::label;
using duty::RangeType;

namespace {

// Lays out one figure card: an icon tile tinted with the accent at 12% opacity, the small muted
// name and the large bold value. The object-name selector limits the border and background to the
// card, so its child labels do not pick them up.
QWidget* statCard(const QString& name, const QString& value, const QString& icon, const QColor& accent, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("dutyStat"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#dutyStat { background: palette(base); border: 1px solid palette(midlight); "
                                    "border-radius: 14px; }"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(12, 10, 12, 10);
    auto* ic = new QLabel(w);
    ic->setFixedSize(32, 32);
    ic->setAlignment(Qt::AlignCenter);
    ic->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,0.12); border-radius: 8px;")
                          .arg(accent.red())
                          .arg(accent.green())
                          .arg(accent.blue()));
    ic->setPixmap(AppIcons::pixmap(icon, 18, accent, w->devicePixelRatioF()));
    col->addWidget(ic);
    auto* n = label(name, 12, false, w);
    n->setWordWrap(false);
    n->setForegroundRole(QPalette::PlaceholderText);
    col->addWidget(n);
    auto* v = label(value, 20, true, w);
    v->setWordWrap(false);
    col->addWidget(v);
    return w;
}

// Muted centred text, used for empty person lists and empty bonus tables.
QLabel* centred(const QString& text, QWidget* parent)
{
    auto* l = label(text, 13, false, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

} // namespace

DutyRosterReportPage::DutyRosterReportPage(
    state::ProviderContainer& container, const QString& rosterId, std::function<void()> close, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , rosterId_(rosterId)
    , close_(std::move(close))
{
    setObjectName(QStringLiteral("DutyRosterReportPage"));
    // pageFrame returns the stack that holds the message page and every later body, and hands the
    // message page back through the last argument.
    stack_ = duty::pageFrame(
        this, QStringLiteral("Báo cáo trực nhật"),
        [this] {
            if (close_)
                close_();
        },
        &messagePage_);

    // The layout follows the window across the breakpoint.
    connect(new LayoutModeWatcher(this), &LayoutModeWatcher::wideChanged, this, [this] { rebuild(); });
    // Every watched change simply rebuilds; the new value is ignored because rebuild reads the
    // container afresh.
    auto again = [this](const auto&) { rebuild(); };
    state::watch(this, container_, myDutyReportAccessProvider(rosterId_), again);
    state::watch(this, container_, dutyRosterDetailProvider(rosterId_), again);
    state::watch(this, container_, currentUserIdProvider, again);
    // Creates the logs watch for the initial period and performs the first rebuild, so the
    // constructor needs no separate build call.
    rewatchLogs();
}

duty::Period DutyRosterReportPage::period() const
{
    // The bounds depend on today's date, so the same type and offset can give a different period,
    // and therefore a different logs key, after midnight.
    return duty::periodBounds(type_, offset_, customStart_, customEnd_, QDate::currentDate());
}

QString DutyRosterReportPage::periodLabel() const
{
    return duty::periodLabel(type_, offset_, period());
}

DutyLogRangeKey DutyRosterReportPage::key() const
{
    const duty::Period p = period();
    // Both ends are taken at local start of day. rebuild, rewatchLogs and excuse all call this, so
    // they read and invalidate the same provider entry.
    return DutyLogRangeKey::days(p.first, p.last, rosterId_);
}

QString DutyRosterReportPage::message() const
{
    // Empty whenever a body is showing, even if message_ still holds an older text.
    return stack_->currentWidget() == messagePage_ ? message_ : QString();
}

void DutyRosterReportPage::rewatchLogs()
{
    // Deleting the old watch stops the previous period's logs from triggering rebuilds. logsWatch_
    // stays null while the new watch is created and the callback checks it, so a notification
    // during creation is skipped; the explicit rebuild below covers that case.
    delete logsWatch_;
    logsWatch_ = nullptr;
    logsWatch_ = state::watch(this, container_, dutyRosterLogsInRangeProvider(key()), [this](const auto&) {
        if (logsWatch_)
            rebuild();
    });
    rebuild();
}

void DutyRosterReportPage::chooseType(RangeType type)
{
    // Custom only opens the picker; type_ changes once a range is actually picked. Week and month
    // restart at the current period, offset 0.
    if (type == RangeType::Custom) {
        selectCustomRange();
        return;
    }
    type_ = type;
    offset_ = 0;
    rewatchLogs();
}

void DutyRosterReportPage::step(int delta)
{
    // Offsets only run from 0 backwards. Pressing next at offset 0 would give 0 + 1 = 1 and is
    // ignored, and custom mode ignores every step.
    if (type_ == RangeType::Custom || offset_ + delta > 0)
        return;
    offset_ += delta;
    rewatchLogs();
}

QCoro::Task<> DutyRosterReportPage::selectCustomRange()
{
    // Tells whether the page was destroyed while the picker was open. Together with the check on
    // picked and its range, a dismissed picker leaves the period unchanged.
    QPointer<DutyRosterReportPage> self(this);
    const QDate today = QDate::currentDate();
    const duty::Period now = period();
    // Each preset ends today and includes it: the last 7 days start at today − 6, the last 30 at
    // today − 29, and this month starts at its first day.
    const QList<CalendarPreset> presets {
        {QStringLiteral("7d"), QStringLiteral("7 ngày"), DayRange {today.addDays(-6), today}},
        {QStringLiteral("30d"), QStringLiteral("30 ngày"), DayRange {today.addDays(-29), today}},
        {QStringLiteral("month"), QStringLiteral("Tháng này"), DayRange {QDate(today.year(), today.month(), 1), today}},
    };
    const std::optional<QDate> first = QDate(2020, 1, 1);
    // The picker opens on the period currently shown; options.lastDate stops picks after today.
    const std::optional<DayRange> initial = DayRange {now.first, now.last};
    const std::optional<QString> title = QStringLiteral("Khoảng báo cáo");
    DateRangePickerOptions options;
    options.lastDate = today;
    const std::optional<CalendarRangeResult> picked
        = co_await showAppDateRangePicker(this, first, initial, presets, title, options);
    if (!self || !picked || !picked->range)
        co_return;
    type_ = RangeType::Custom;
    customStart_ = picked->range->start;
    customEnd_ = picked->range->end;
    offset_ = 0;
    rewatchLogs();
}

void DutyRosterReportPage::rebuild()
{
    // Access is checked before logs, so a viewer without access never sees a logs error or any
    // data. While access is still loading, the message page shows with empty text.
    const auto access = container_.read(myDutyReportAccessProvider(rosterId_));
    auto showMessage = [this](const QString& text) {
        message_ = text;
        duty::fillMessage(messagePage_, text);
        stack_->setCurrentWidget(messagePage_);
    };
    if (!access.hasValue()) {
        showMessage(access.hasError() ? QStringLiteral("Không kiểm tra được quyền xem.") : QString());
        return;
    }
    if (!access.value()) {
        showMessage(QStringLiteral("Bạn không có quyền xem báo cáo lịch trực này."));
        return;
    }
    const auto logs = container_.read(dutyRosterLogsInRangeProvider(key()));
    // A value that is being reloaded also shows the message page with empty text instead of the
    // old body. The error text appears only once loading has stopped.
    if (!logs.hasValue() || logs.isReloading()) {
        showMessage(logs.hasError() && !logs.isLoading() ? QStringLiteral("Không tải được dữ liệu.") : QString());
        return;
    }
    if (logs.hasError() && !logs.isLoading()) {
        showMessage(QStringLiteral("Không tải được dữ liệu."));
        return;
    }
    QWidget* old = body_;
    // The new body is added and made current before the old one is released, so the stack switches
    // straight from one body to the other.
    body_ = buildBody(logs.value());
    stack_->addWidget(body_);
    stack_->setCurrentWidget(body_);
    if (old) // a toolbar button of the old body may be the caller
        old->deleteLater();
}

QWidget* DutyRosterReportPage::buildBody(const QList<DutyRosterLog>& logs)
{
    // These text lists back the page's accessors and are rebuilt together with the widgets; the
    // returned scroll area is parented to the stack.
    stats_.clear();
    persons_.clear();
    bonus_.clear();
    missed_.clear();
    const AppTheme& theme = AppTheme::of(this);
    const bool dark = theme.isDark();
    const bool wide = isWideLayout(this);
    const duty::Period p = period();
    const QDate today = QDate::currentDate();

    auto* scroll = new QScrollArea(stack_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* outer = new QWidget(scroll);
    auto* centre = new QHBoxLayout(outer);
    centre->setContentsMargins(wide ? 16 : 12, 12, wide ? 16 : 12, 12);
    auto* content = new QWidget(outer);
    content->setMaximumWidth(1100);
    centre->addWidget(content);
    QVBoxLayout* left = nullptr;
    QVBoxLayout* right = nullptr;
    // Wide layout: the left column gets 3 stretch parts and the right 2. Narrow layout: both
    // pointers share one column, so the sections stack in the order added: toolbar, figures,
    // chart, people, bonus, missed shifts.
    if (wide) {
        auto* columns = new QHBoxLayout(content);
        columns->setContentsMargins(0, 0, 0, 0);
        columns->setSpacing(16);
        left = new QVBoxLayout;
        right = new QVBoxLayout;
        left->setSpacing(16);
        right->setSpacing(16);
        columns->addLayout(left, 3);
        columns->addLayout(right, 2);
    } else {
        left = right = new QVBoxLayout(content);
        left->setContentsMargins(0, 0, 0, 0);
        left->setSpacing(12);
    }

    // Toolbar.
    auto* toolbar = new QWidget(content);
    auto* tb = new QHBoxLayout(toolbar);
    tb->setContentsMargins(0, 0, 0, 0);
    const QList<QPair<RangeType, QString>> chips {{RangeType::Week, QStringLiteral("Tuần")},
        {RangeType::Month, QStringLiteral("Tháng")}, {RangeType::Custom, QStringLiteral("Tự chọn")}};
    for (const auto& [type, text] : chips) {
        // The chip of the current type is filled and the others are outlined; clicking a chip goes
        // through chooseType.
        auto* chip = type == type_ ? filledButton(text, toolbar) : outlinedButton(text, toolbar);
        chip->setObjectName(QStringLiteral("rangeChip"));
        connect(chip, &QPushButton::clicked, this, [this, type] { chooseType(type); });
        tb->addWidget(chip);
    }
    tb->addStretch(1);
    previous_ = textButton(QString(), toolbar);
    previous_->setIcon(AppIcons::icon(QStringLiteral("caret-left"), theme.strongText));
    previous_->setEnabled(type_ != RangeType::Custom);
    connect(previous_, &QPushButton::clicked, this, [this] { step(-1); });
    auto* periodButton = textButton(periodLabel(), toolbar);
    periodButton->setObjectName(QStringLiteral("periodLabel"));
    // Only a custom period gets an underlined label that reopens the range picker when clicked.
    if (type_ == RangeType::Custom) {
        QFont f = periodButton->font();
        f.setUnderline(true);
        periodButton->setFont(f);
        connect(periodButton, &QPushButton::clicked, this, [this] { selectCustomRange(); });
    }
    next_ = textButton(QString(), toolbar);
    next_->setIcon(AppIcons::icon(QStringLiteral("caret-right"), theme.strongText));
    // Next is enabled only while looking back (offset below 0), which matches the rule in step.
    next_->setEnabled(type_ != RangeType::Custom && offset_ < 0);
    connect(next_, &QPushButton::clicked, this, [this] { step(1); });
    tb->addWidget(previous_);
    tb->addWidget(periodButton);
    tb->addWidget(next_);
    left->addWidget(toolbar);

    // Figures.
    people_ = duty::sortedByRate(duty::personStats(logs));
    const std::optional<DutyLogStatus> todays
        = today >= p.first && today <= p.last ? duty::statusOn(logs, today) : std::nullopt;
    // The order matches names, icons and accents by index 0–3.
    stats_ = {QString::number(logs.size()), QString::number(duty::completionRate(logs)) + QLatin1Char('%'),
        duty::statusLabel(todays),
        people_.isEmpty() ? QStringLiteral("–")
                          : people_.first().name + QStringLiteral(" (") + QString::number(people_.first().ratePercent())
                + QStringLiteral("%)")};
    auto* grid = new QWidget(content);
    auto* gl = new QGridLayout(grid);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->setSpacing(12);
    const QStringList names {QStringLiteral("Tổng số buổi"), QStringLiteral("Tỷ lệ hoàn thành"),
        QStringLiteral("Hôm nay"), QStringLiteral("Cần nhắc nhở")};
    const QStringList icons {QStringLiteral("note"), QStringLiteral("check-circle"), QStringLiteral("calendar-check"),
        QStringLiteral("warning")};
    const QList<QColor> accents {theme.scheme.primary, QColor(0xFF0E9F5D), QColor(0xFFD97706), QColor(0xFFDC2626)};
    // One row of four where the figures get more than 650 px, else two by two.
    const int perRow = !wide && stack_->width() > 650 ? 4 : 2;
    for (int i = 0; i < 4; ++i)
        gl->addWidget(statCard(names[i], stats_[i], icons[i], accents[i], grid), i / perRow, i % perRow);
    right->addWidget(grid);

    // Chart.
    QBoxLayout* chartBody = nullptr;
    auto* chartCard = duty::card(QStringLiteral("Trạng thái trực theo ngày"), QString(), content, &chartBody);
    chart_ = new DutyDailyChart(chartCard);
    QList<QDate> days;
    // One entry per day, both ends included, so a week period gives 7 days.
    for (QDate d = p.first; d <= p.last; d = d.addDays(1))
        days.append(d);
    chart_->setData(days, logs, dark);
    chartBody->addWidget(chart_);
    chartBody->addWidget(new Divider(chartCard));
    auto* legend = new QHBoxLayout;
    const QList<QPair<QString, DutyLogStatus>> keys {{QStringLiteral("Hoàn thành"), DutyLogStatus::ConfirmedDone},
        {QStringLiteral("Chưa hoàn thành"), DutyLogStatus::ConfirmedMissed},
        {QStringLiteral("Chờ duyệt/xác nhận"), DutyLogStatus::Pending}};
    for (const auto& [text, status] : keys) {
        auto* dot = new QLabel(chartCard);
        dot->setFixedSize(8, 8);
        dot->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 2px;").arg(duty::statusColor(status, dark).name()));
        legend->addWidget(dot);
        legend->addWidget(label(text, 11, false, chartCard));
    }
    legend->addStretch(1);
    chartBody->addLayout(legend);
    left->addWidget(chartCard);

    // People.
    QBoxLayout* peopleBody = nullptr;
    auto* peopleCard = duty::card(QStringLiteral("Theo từng người (thấp → cao)"), QString(), content, &peopleBody);
    query_ = new QLineEdit(peopleCard);
    query_->setObjectName(QStringLiteral("personQuery"));
    query_->setPlaceholderText(QStringLiteral("Tìm theo tên"));
    query_->addAction(AppIcons::icon(QStringLiteral("magnifying-glass"), theme.mutedText), QLineEdit::LeadingPosition);
    // The field is recreated on every rebuild, so the filter typed before the last rebuild is
    // restored from nameQuery_.
    query_->setText(nameQuery_);
    peopleBody->addWidget(query_);
    auto* listHost = new QWidget(peopleCard);
    personList_ = new QVBoxLayout(listHost);
    personList_->setContentsMargins(0, 0, 0, 0);
    peopleBody->addWidget(listHost);
    // Rebuilds only the person rows, so typing filters the list without rebuilding the page.
    // persons_ is kept in step with the visible rows.
    auto fillPeople = [this, listHost] {
        duty::clearLayout(personList_);
        persons_.clear();
        for (const duty::PersonStat& s : people_) {
            // An empty query shows everyone; otherwise the name is matched with vnContains.
            if (!nameQuery_.isEmpty() && !vnContains(s.name, nameQuery_))
                continue;
            const int rate = s.ratePercent();
            const QString pair = QString::number(s.done) + QLatin1Char('/') + QString::number(s.total);
            persons_.append(
                s.name + QLatin1Char(' ') + pair + QLatin1Char(' ') + QString::number(rate) + QLatin1Char('%'));
            auto* row = new QWidget(listHost);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 4, 0, 4);
            auto* n = label(s.name, 13, false, row);
            n->setWordWrap(false);
            h->addWidget(n, 1);
            h->addWidget(label(pair, 13, false, row));
            const QColor c = duty::rateColor(rate);
            auto* pill = label(QString::number(rate) + QLatin1Char('%'), 12, true, row);
            pill->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2,%3,%4,0.12); border-radius: 9px; "
                                               "padding: 2px 8px;")
                                    .arg(c.name())
                                    .arg(c.red())
                                    .arg(c.green())
                                    .arg(c.blue()));
            h->addWidget(pill);
            personList_->addWidget(row);
        }
        // Also covers the case where people exist but none of them matches the filter.
        if (persons_.isEmpty())
            personList_->addWidget(centred(QStringLiteral("Không có dữ liệu."), listHost));
    };
    fillPeople();
    // fillPeople is copied into this lambda, so the list host pointer it captured stays usable
    // after buildBody returns.
    connect(query_, &QLineEdit::textChanged, this, [this, fillPeople](const QString& text) {
        nameQuery_ = text;
        fillPeople();
    });
    right->addWidget(peopleCard);

    // Bonus and penalty.
    QBoxLayout* bonusBody = nullptr;
    auto* bonusCard = duty::card(QStringLiteral("Thưởng phạt nhân viên"),
        QStringLiteral("Phạt ") + duty::money(duty::kPenaltyPerMiss)
            + QStringLiteral("đ/buổi bỏ trực · người trực lại được +") + duty::money(duty::kBonusPerTakeOver)
            + QStringLiteral("đ/buổi đã bỏ trước đó"),
        content, &bonusBody);
    // Ordered by name, unlike the person list, which is ordered by rate.
    const QList<duty::BonusStat> rows = duty::sortedByName(duty::computeBonusStats(logs));
    if (rows.isEmpty()) {
        bonusBody->addWidget(centred(QStringLiteral("Không có dữ liệu."), bonusCard));
    } else {
        auto* table = new QGridLayout;
        table->setHorizontalSpacing(8);
        const QStringList heads {QStringLiteral("Tên nhân viên"), QStringLiteral("Thực hiện"),
            QStringLiteral("Không TH"), QStringLiteral("Thưởng phạt")};
        const QList<Qt::Alignment> aligns {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignRight};
        for (int c = 0; c < 4; ++c) {
            auto* h = label(heads[c], 12, true, bonusCard);
            h->setAlignment(aligns[c] | Qt::AlignVCenter);
            table->addWidget(h, 0, c);
            // Name and amount columns stretch 3 parts each, the two count columns 2 parts each.
            table->setColumnStretch(c, c == 0 || c == 3 ? 3 : 2);
        }
        int r = 1;
        for (const duty::BonusStat& s : rows) {
            const QString amount = duty::amountText(s.amount);
            bonus_.append(s.name + QLatin1Char(' ') + QString::number(s.done) + QLatin1Char(' ')
                + QString::number(s.missed) + QLatin1Char(' ') + amount);
            auto* n = label(s.name, 13, false, bonusCard);
            n->setWordWrap(false);
            table->addWidget(n, r, 0);
            auto* d = label(QString::number(s.done), 13, true, bonusCard);
            d->setStyleSheet(QStringLiteral("color: #0E9F5D;"));
            d->setAlignment(Qt::AlignCenter);
            table->addWidget(d, r, 1);
            auto* m = label(QString::number(s.missed), 13, true, bonusCard);
            m->setStyleSheet(QStringLiteral("color: #DC2626;"));
            m->setAlignment(Qt::AlignCenter);
            table->addWidget(m, r, 2);
            auto* a = label(amount, 13, true, bonusCard);
            a->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Positive amounts are green and negative ones red; zero uses the muted text role.
            if (s.amount > 0)
                a->setStyleSheet(QStringLiteral("color: #0E9F5D;"));
            else if (s.amount < 0)
                a->setStyleSheet(QStringLiteral("color: #DC2626;"));
            else
                a->setForegroundRole(QPalette::PlaceholderText);
            table->addWidget(a, r, 3);
            ++r;
        }
        bonusBody->addLayout(table);
    }
    left->addWidget(bonusCard);

    // Missed shifts, for the creator only.
    const auto me = container_.read(currentUserIdProvider);
    const auto roster = container_.read(dutyRosterDetailProvider(rosterId_));
    const QList<DutyRosterLog> missed = duty::missedShifts(logs);
    // Shown only when the signed-in user created the roster and there is at least one missed
    // shift; a roster that is still loading hides the card.
    if (me && roster.valueOrNull() && roster.valueOrNull()->has_value() && (*roster.valueOrNull())->createdBy == *me
        && !missed.isEmpty()) {
        QBoxLayout* missedBody = nullptr;
        auto* missedCard = duty::card(QStringLiteral("Buổi chưa hoàn thành — chờ xem xét"),
            QStringLiteral(
                "Có lý do chính đáng (đơn xin phép, việc đột xuất...) thì bấm miễn phạt để không bị trừ tiền."),
            content, &missedBody);
        for (const DutyRosterLog& log : missed) {
            missed_.append(duty::nameOf(log) + QStringLiteral(" ") + duty::dayText(log.dutyDate.date()));
            auto* row = new QWidget(missedCard);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 2, 0, 2);
            auto* texts = new QVBoxLayout;
            texts->addWidget(label(duty::nameOf(log), 13, true, row));
            auto* d = label(duty::dayText(log.dutyDate.date()), 12, false, row);
            d->setForegroundRole(QPalette::PlaceholderText);
            texts->addWidget(d);
            h->addLayout(texts, 1);
            auto* excuseButton = textButton(QStringLiteral("Miễn phạt"), row);
            QPointer<DutyRosterReportPage> self(this);
            // The log is captured by value, so excuse still gets it after the body that listed it
            // has been replaced.
            connect(excuseButton, &QPushButton::clicked, this, [self, log] {
                if (self)
                    self->excuse(log);
            });
            h->addWidget(excuseButton);
            missedBody->addWidget(row);
        }
        left->addWidget(missedCard);
    }
    left->addStretch(1);
    // In the narrow layout both pointers are the same column, so a second stretch would be added
    // to it.
    if (right != left)
        right->addStretch(1);
    scroll->setWidget(outer);
    return scroll;
}

namespace {

// Opens a modal that requires a reason. The primary action pops only when the trimmed text is
// non-empty, so an empty reason keeps the dialog open. Cancel pops with no value, and the caller
// then receives an empty string.
QCoro::Task<QString> askReason(QWidget* context, DutyRosterLog log)
{
    const QString message = QStringLiteral("Ngày ") + duty::dayText(log.dutyDate.date()) + QStringLiteral(" — ")
        + duty::nameOf(log) + QStringLiteral(" sẽ KHÔNG bị trừ ") + duty::money(duty::kPenaltyPerMiss)
        + QStringLiteral("đ nữa.");
    const auto build = [message, context](ModalRoute* route) -> QWidget* {
        auto* content = new QWidget;
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(label(message, 14, false, content));
        auto* field = new QPlainTextEdit(content);
        field->setObjectName(QStringLiteral("excuseReason"));
        field->setPlaceholderText(QStringLiteral("Lý do chính đáng (vd: có đơn xin phép)…"));
        const int line = field->fontMetrics().lineSpacing();
        field->setMinimumHeight(line * 2 + 16);
        field->setMaximumHeight(line * 4 + 16);
        col->addWidget(field);
        field->setFocus();
        auto* primary = AppDialogAction::primary(QStringLiteral("Miễn phạt"), [route, field] {
            const QString reason = field->toPlainText().trimmed();
            if (!reason.isEmpty())
                route->pop(reason);
        });
        auto* cancel = AppDialogAction::cancel(context, QStringLiteral("Huỷ"), [route] { route->pop(); });
        AppDialog::Fields f;
        f.title = QStringLiteral("Miễn phạt buổi trực");
        f.content = content;
        f.actions = {cancel, primary};
        return new AppDialog(f);
    };
    const QVariant result = co_await showAppDialog(context, build);
    // Only a string result counts as a reason; any other result, including no value, becomes an
    // empty string.
    co_return result.typeId() == QMetaType::QString ? result.toString() : QString();
}

} // namespace

QCoro::Task<> DutyRosterReportPage::excuse(DutyRosterLog log)
{
    QPointer<DutyRosterReportPage> self(this);
    // The actions object and the key are captured before the awaits. The invalidation therefore
    // targets the period shown when the button was pressed, even if the period changes during the
    // dialog or the call.
    QPointer<state::ProviderContainer> container(&container_);
    DutyRosterActions* actions = container_.read(dutyRosterActionsProvider);
    const DutyLogRangeKey current = key();
    const QString reason = co_await askReason(this, log);
    if (!self || !container || reason.isEmpty())
        co_return;
    const QString logId = log.id;
    const QString code = co_await actions->excuseMissed(logId, reason);
    // Nothing is shown when the page was destroyed or hidden during the call; returning here also
    // skips the invalidation below.
    if (!self || !self->isVisible())
        co_return;
    duty::showResult(self, code,
        QStringLiteral("Đã miễn phạt buổi ") + duty::dayText(log.dutyDate.date()) + QLatin1Char('.'),
        dutyRosterErrorText(code));
    // Invalidating reloads that period's logs. If the period is still being watched, the watch
    // fires and rebuild shows the updated figures.
    if (code == QLatin1String("ok") && container)
        container->invalidate(dutyRosterLogsInRangeProvider(current));
}

} // namespace tl
