/*
 * Builds every duty card from one static table of rows. buildDutyCard asks dutyCardRow for the row
 * that fits the card's kind and, for kinds that split by result, the outcome read from the
 * metadata. It then sets the view's colours, icon, label and subtitle, and appends body items in a
 * fixed order: title line, reason, notice pill, chips, then the action bar or status pill, then
 * the roster button. Dates come from dutyDates on top of dutyDateText, and names come from the
 * row's name key or its fallback.
 */
#include "src/features/chat/widgets/duty_cards.h"

#include "src/core/theme/app_colors.h"
#include "src/features/chat/widgets/card_parts.h"

using namespace Qt::StringLiterals;

namespace tl::cards {

namespace {

using namespace parts;

// Empty when the metadata has no roster_id; buildDutyCard then passes false to openButton for the
// roster button.
QString dutyRoute(const Keys& k)
{
    const auto id = k.opt("roster_id");
    return id ? u"/duty-roster/"_s + *id : QString();
}

// The duty cards share one shape: a frame in one colour, the roster's title line, lines of
// their own, the bar while the card waits on its subject (else the pill of the status it
// reached), and the button that opens the roster. A row of this table per card and outcome holds
// everything but the few lines some cards add.
enum class DutyTone { Green, Amber, Success, Failure, Change };

// Success and Change use a different colour in the dark theme, while Green, Amber and Failure keep
// one colour in both themes. The empty colour at the end is reached only for a value outside the
// enum.
QColor dutyColor(DutyTone tone, bool dark)
{
    switch (tone) {
    case DutyTone::Green:
        return AppColors::brandColor;
    case DutyTone::Amber:
        return kAmber;
    case DutyTone::Success:
        return dark ? kGreenDark : AppColors::brandColor;
    case DutyTone::Failure:
        return AppColors::dangerColor;
    case DutyTone::Change:
        return dark ? QColor(0xFFFBBF24) : kAmber;
    }
    return {};
}

// Where a subtitle's "{date}" comes from.
enum class DutyDates { None, Day, Range };

// Fields left at their defaults turn a feature off (no reason line, notice, chips or subject bar).
// The exceptions are accentBorder and rosterButton, which default to on, and the two opacities,
// which at 1 leave the card undimmed.
struct DutyCardRow {
    CardKind kind;
    // Which outcome the row draws: the key's text equals `outcomeWord` (or, without a word, the key
    // is JSON true). Rows without a key draw every card of their kind.
    const char* outcomeKey = nullptr;
    QLatin1StringView outcomeWord;
    // The outcome value this row matches. Two rows with the same kind, key and word, one with true
    // and one with false, split a kind into its two results.
    bool outcome = true;
    DutyTone tone = DutyTone::Success;
    QString icon;
    QString label;
    // "{name}" is the `nameKey` text (or its fallback), "{date}" the card's date text; the dated
    // form is used when the card has its date.
    QString subtitle;
    QString datedSubtitle;
    // With None no date is ever found, so datedSubtitle is never chosen.
    DutyDates dates = DutyDates::None;
    const char* nameKey = nullptr;
    QString nameFallback;
    bool accentBorder = true; // else the default border
    bool titleOptional = false; // no title line without a roster title (else "Trực nhật")
    // Lines after the title: the reason line, a pill in the accent colour, the chips of a swap.
    bool reasonLine = false;
    QString notice;
    // Runs after the notice pill, with the view's accent already set, so the chips can take that
    // colour.
    void (*chips)(CardView&, const Keys&) = nullptr;
    // The bar, shown while the status is `waiting` (also the default status) and the subject's
    // key is there; else the pill of the status. The card dims once it stopped waiting.
    const char* subjectKey = nullptr;
    QLatin1StringView waiting;
    QList<CardButton> bar;
    QList<StatusPill> pills;
    // Opacity set once the status differs from `waiting`. Rows without a subjectKey never use it.
    qreal answered = 1;
    bool rosterButton = true;
    // Applied last and only when below 1, so it replaces any dimming that `answered` set.
    qreal opacity = 1;
};

// Each badge appears only when dutyDateText yields text for its date: the requester's from_date
// first, then to_date.
void swapRequestChips(CardView& v, const Keys& k)
{
    const QString requester = k.text("from_user_name", u"Đồng nghiệp"_s);
    QList<Badge> row;
    if (const auto from = dutyDateText(k.value("from_date")))
        row << Badge {v.accent, requester + u": "_s + *from, u"arrow-up"_s};
    if (const auto to = dutyDateText(k.value("to_date")))
        row << Badge {v.accent, u"Bạn nhận: "_s + *to, u"arrow-down"_s};
    v.body << chips(row); // there even when empty
}

// Needs both dates, or no chips row is added. The to_date badge comes first here, unlike the
// request card.
void swapResultChips(CardView& v, const Keys& k)
{
    const auto from = dutyDateText(k.value("from_date")), to = dutyDateText(k.value("to_date"));
    if (from && to)
        v.body << chips({Badge {v.accent, u"Bạn nhận: "_s + *to, u"arrow-up"_s},
            Badge {v.accent, u"Họ nhận: "_s + *from, u"arrow-down"_s}});
}

// Built on the first call and kept for the process, so green and red are read once at that moment.
// dutyCardRow returns the first match, so the order of rows matters: the outcome pairs stay
// together and DutyRosterAdded must stay last.
const QList<DutyCardRow>& dutyCardRows()
{
    using enum DutyTone;
    const QColor green = AppColors::brandColor, red = AppColors::dangerColor;
    static const QList<DutyCardRow> rows {
        {.kind = CardKind::DutyRosterAssigned,
            .tone = Green,
            .icon = u"list-checks"_s,
            .label = u"TRỰC NHẬT HÔM NAY"_s,
            .subtitle = u"Tới lượt bạn trực"_s,
            .datedSubtitle = u"Trực ngày {date}"_s,
            .dates = DutyDates::Day,
            .subjectKey = "log_id",
            .waiting = "pending"_L1,
            .bar = {{CardAction::DutyReportDone, u"Xác nhận đã làm xong"_s, u"check-circle"_s, BtnStyle::Primary}},
            .pills = {{"done_reported"_L1, u"✅ Đã báo hoàn thành — chờ quản lý duyệt"_s, green},
                {"confirmed_done"_L1, u"✅ Quản lý đã xác nhận hoàn thành"_s, green},
                {"confirmed_missed"_L1, u"❌ Quản lý đánh dấu chưa hoàn thành"_s, red}},
            .answered = 0.85},
        {.kind = CardKind::DutyRosterReview,
            .tone = Amber,
            .icon = u"list-checks"_s,
            .label = u"CHỜ DUYỆT TRỰC NHẬT"_s,
            .subtitle = u"{name} đã báo hoàn thành"_s,
            .datedSubtitle = u"{name} đã báo hoàn thành ngày {date}"_s,
            .dates = DutyDates::Day,
            .nameKey = "assignee_name",
            .nameFallback = u"Thành viên"_s,
            .subjectKey = "log_id",
            .waiting = "done_reported"_L1,
            .bar = {{CardAction::DutyReviewDone, u"Hoàn thành"_s, u"check"_s, BtnStyle::Primary},
                {CardAction::DutyReviewMissed, u"Chưa hoàn thành"_s, u"x"_s, BtnStyle::Danger}},
            .pills = {{"confirmed_done"_L1, u"✅ Đã xác nhận hoàn thành"_s, green},
                {"confirmed_missed"_L1, u"❌ Đã đánh dấu chưa hoàn thành"_s, red}},
            .answered = 0.85},
        {.kind = CardKind::DutySwapRequest,
            .tone = Amber,
            .icon = u"swap"_s,
            .label = u"XIN ĐỔI CA"_s,
            .subtitle = u"{name} xin đổi ca trực"_s,
            .nameKey = "from_user_name",
            .nameFallback = u"Đồng nghiệp"_s,
            .titleOptional = true,
            .chips = swapRequestChips,
            .subjectKey = "swap_id",
            .waiting = "pending"_L1,
            .bar = {{CardAction::AcceptSwap, u"Đồng ý"_s, u"check"_s, BtnStyle::Primary},
                {CardAction::DeclineSwap, u"Từ chối"_s, u"x"_s, BtnStyle::Danger}},
            .pills = {{"accepted"_L1, u"✅ Bạn đã đồng ý đổi ca"_s, green}, {"declined"_L1, u"❌ Bạn đã từ chối"_s, red}},
            .answered = 0.85,
            .rosterButton = false},
        {.kind = CardKind::DutyRosterResult,
            .outcomeKey = "status",
            .outcomeWord = "confirmed_done"_L1,
            .tone = Success,
            .icon = u"check-circle"_s,
            .label = u"KẾT QUẢ TRỰC NHẬT"_s,
            .subtitle = u"Đã hoàn thành"_s,
            .datedSubtitle = u"Hoàn thành ngày {date}"_s,
            .dates = DutyDates::Day,
            .accentBorder = false},
        {.kind = CardKind::DutyRosterResult,
            .outcomeKey = "status",
            .outcomeWord = "confirmed_done"_L1,
            .outcome = false,
            .tone = Failure,
            .icon = u"x-circle"_s,
            .label = u"KẾT QUẢ TRỰC NHẬT"_s,
            .subtitle = u"Chưa hoàn thành"_s,
            .datedSubtitle = u"Chưa hoàn thành ngày {date}"_s,
            .dates = DutyDates::Day,
            .accentBorder = false},
        {.kind = CardKind::DutySwapResult,
            .outcomeKey = "status",
            .outcomeWord = "accepted"_L1,
            .tone = Success,
            .icon = u"check-circle"_s,
            .label = u"KẾT QUẢ ĐỔI CA"_s,
            .subtitle = u"Đồng nghiệp đã đồng ý"_s,
            .accentBorder = false,
            .titleOptional = true,
            .chips = swapResultChips,
            .rosterButton = false},
        {.kind = CardKind::DutySwapResult,
            .outcomeKey = "status",
            .outcomeWord = "accepted"_L1,
            .outcome = false,
            .tone = Failure,
            .icon = u"x-circle"_s,
            .label = u"KẾT QUẢ ĐỔI CA"_s,
            .subtitle = u"Đồng nghiệp đã từ chối"_s,
            .accentBorder = false,
            .titleOptional = true,
            .rosterButton = false},
        {.kind = CardKind::DutyManagerCancelNotice,
            .outcomeKey = "restored",
            .tone = Success,
            .icon = u"calendar-check"_s,
            .label = u"KHÔI PHỤC BUỔI TRỰC"_s,
            .subtitle = u"Đã khôi phục"_s,
            .datedSubtitle = u"Ngày {date}"_s,
            .dates = DutyDates::Range,
            .notice = u"✅ Bạn trực lại như bình thường"_s},
        {.kind = CardKind::DutyManagerCancelNotice,
            .outcomeKey = "restored",
            .outcome = false,
            .tone = Failure,
            .icon = u"calendar-x"_s,
            .label = u"QUẢN LÝ HUỶ BUỔI TRỰC"_s,
            .subtitle = u"Buổi trực đã bị huỷ"_s,
            .datedSubtitle = u"Ngày {date}"_s,
            .dates = DutyDates::Range,
            .reasonLine = true,
            .notice = u"⚠️ Bạn KHÔNG cần trực ngày này"_s},
        {.kind = CardKind::DutyRosterCancelled,
            .tone = Failure,
            .icon = u"calendar-x"_s,
            .label = u"HUỶ LỊCH TRỰC"_s,
            .subtitle = u"Lịch trực đã bị huỷ"_s,
            .opacity = 0.7},
        {.kind = CardKind::DutyRosterUpdated,
            .tone = Change,
            .icon = u"note-pencil"_s,
            .label = u"ĐỔI LỊCH TRỰC"_s,
            .subtitle = u"Lịch trực đã được cập nhật"_s},
        // Last: also any other kind that reaches the duty cards.
        {.kind = CardKind::DutyRosterAdded,
            .tone = Success,
            .icon = u"calendar-check"_s,
            .label = u"THÊM VÀO TRỰC NHẬT"_s,
            .subtitle = u"Bạn được thêm vào vòng xoay"_s},
    };
    return rows;
}

// A row without an outcomeKey matches its kind outright. Example: a DutyRosterResult card with
// status "confirmed_missed" computes false. That fails the first result row (which wants true) and
// matches the second (which wants false). A kind with no matching row gets the last row.
const DutyCardRow& dutyCardRow(CardKind kind, const Keys& k)
{
    const QList<DutyCardRow>& rows = dutyCardRows();
    for (const DutyCardRow& r : rows) {
        if (r.kind != kind)
            continue;
        if (!r.outcomeKey)
            return r;
        // With no word, the key is read as a flag; with a word, the key's text must equal it
        // exactly.
        const bool outcome = r.outcomeWord.isEmpty() ? k.flag(r.outcomeKey) : k.text(r.outcomeKey) == r.outcomeWord;
        if (outcome == r.outcome)
            return r;
    }
    return rows.last();
}

// Day reads duty_date. Range joins from_date and to_date with an en dash and drops to_date when it
// is missing or equal to from_date. With texts A and B the result is "A – B"; with only A it is
// "A". Without from_date there is no date, even when to_date is present.
std::optional<QString> dutyDates(DutyDates dates, const Keys& k)
{
    if (dates == DutyDates::Day)
        return dutyDateText(k.value("duty_date"));
    if (dates == DutyDates::None)
        return std::nullopt;
    const auto from = dutyDateText(k.value("from_date")), to = dutyDateText(k.value("to_date"));
    if (!from)
        return std::nullopt;
    return to && *to != *from ? *from + u" – "_s + *to : *from;
}

} // namespace

void buildDutyCard(CardView& v, const CardMetadata& meta, CardKind kind, const CardContext& c)
{
    const Keys k {meta};
    const DutyCardRow& r = dutyCardRow(kind, k);
    // The icon takes the accent colour. The border is set only for accentBorder rows, at half
    // alpha; otherwise the view keeps its own border.
    v.accent = v.iconColor = dutyColor(r.tone, c.dark);
    if (r.accentBorder)
        v.border = alpha(v.accent, 0.5);
    v.icon = r.icon;
    v.label = r.label;
    const auto date = dutyDates(r.dates, k);
    // The dated form needs both a date and a non-empty datedSubtitle. {date} is replaced before
    // {name}, so a name that contains "{date}" stays as literal text.
    v.subtitle = date && !r.datedSubtitle.isEmpty() ? r.datedSubtitle : r.subtitle;
    if (date)
        v.subtitle.replace(u"{date}"_s, *date);
    if (r.nameKey)
        v.subtitle.replace(u"{name}"_s, k.text(r.nameKey, r.nameFallback));
    // The route must be set here, because the open button at the end reads it to decide whether it
    // is enabled.
    if (r.rosterButton)
        v.route = dutyRoute(k);
    // Rows with an optional title add no title line unless roster_title exists. Other rows fall
    // back to the default title text.
    if (!r.titleOptional)
        v.body << title(k.text("roster_title", u"Trực nhật"_s));
    else if (const auto t = k.opt("roster_title"))
        v.body << title(*t);
    if (r.reasonLine)
        if (const auto reason = k.opt("reason"))
            v.body << CardItem {.type = Type::Text, .text = u"Lý do: "_s + *reason, .maxLines = 3};
    if (!r.notice.isEmpty())
        v.body << pill(r.notice, v.accent);
    if (r.chips)
        r.chips(v, k);
    // A missing status counts as the waiting word. The bar needs both that status and the subject
    // key; subjectId is empty without the key. Example: a swap request with status "accepted" gets
    // the accepted pill and opacity 0.85. A swap request that is pending but has no swap_id takes
    // the pill branch with "pending" and stays at full opacity.
    if (r.subjectKey) {
        const QString status = k.text("status", QString(r.waiting));
        const auto subject = k.opt(r.subjectKey);
        v.subjectId = subject.value_or(QString());
        if (subject && status == r.waiting)
            v.body << bar(r.bar);
        else
            addStatusPill(v, status, r.pills);
        if (status != r.waiting)
            v.opacity = r.answered;
    }
    if (r.rosterButton)
        v.body << openButton(u"Mở lịch trực"_s, v.accent, !v.route.isEmpty());
    // Only the cancelled-roster row sets this. It has no subjectKey, so nothing above has changed
    // the opacity before this step.
    if (r.opacity < 1)
        v.opacity = r.opacity;
}

} // namespace tl::cards
