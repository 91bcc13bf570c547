#include "src/features/calendar/views/manage_occurrences_sheet.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/picker_shell.h"
#include "src/features/calendar/views/calendar_view_rules.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tl {

namespace {
const QString kWeekdays[] = {QStringLiteral("T2"), QStringLiteral("T3"), QStringLiteral("T4"), QStringLiteral("T5"),
    QStringLiteral("T6"), QStringLiteral("T7"), QStringLiteral("CN")};

// `_OccTile`: one occurrence, the whole tile toggles it.
class OccTile : public QAbstractButton {
public:
    OccTile(const ManageOccurrencesBody* body, const CalendarEvent& event, int row, QWidget* parent)
        : QAbstractButton(parent)
        , body_(body)
        , event_(event)
        , row_(row)
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setMinimumHeight(64);
    }
    QSize sizeHint() const override { return {360, 64}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& theme = AppTheme::of(this);
        const bool dark = theme.isDark();
        const OccurrenceList& m = body_->model();
        const EventOccurrence& o = m.rows()[row_];
        const bool skip = m.willSkip(row_);
        const bool changed = m.isChanged(row_);
        const QColor state = QColor::fromRgba(skip ? kCalendarRed : kCalendarGreen);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(8, 2, -8, -2);
        if (changed) {
            p.setPen(QPen(AppColors::withOpacity(state, 0.45), 1));
            p.setBrush(AppColors::withOpacity(state, dark ? 0.10 : 0.06));
            p.drawRoundedRect(r, 10, 10);
        } else if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::withOpacity(QColor::fromRgba(kCalendarGreen), 0.05));
            p.drawRoundedRect(r, 10, 10);
        }
        const QRectF box(r.left() + 8, r.center().y() - 22, 44, 44);
        p.setPen(Qt::NoPen);
        p.setBrush(skip ? AppColors::withOpacity(state, dark ? 0.16 : 0.10)
                        : (dark ? QColor::fromRgba(0x260E9F5D) : QColor::fromRgba(0xFFE6F7EE)));
        p.drawRoundedRect(box, 10, 10);
        QFont f = font();
        f.setPixelSize(10);
        p.setFont(f);
        p.setPen(state);
        p.drawText(box.adjusted(0, 4, 0, -24), Qt::AlignCenter, kWeekdays[o.start.date().dayOfWeek() - 1]);
        f.setPixelSize(17);
        f.setBold(true);
        p.setFont(f);
        p.drawText(box.adjusted(0, 16, 0, 0), Qt::AlignCenter, QString::number(o.start.date().day()));

        const qreal left = box.right() + 12;
        const qreal textW = r.right() - 60 - left;
        f.setPixelSize(14);
        f.setStrikeOut(skip);
        p.setFont(f);
        p.setPen(skip ? theme.mutedText : theme.strongText);
        const QString day = occurrenceDayText(o.start);
        p.drawText(QRectF(left, r.top() + 10, textW, 20), Qt::AlignLeft | Qt::AlignVCenter, day);
        qreal x = left + p.fontMetrics().horizontalAdvance(day) + 8;
        const QDate today = QDate::currentDate();
        if (!skip && (o.start.date() == today || o.start.date() == today.addDays(1)))
            x += pill(p, x, r.top() + 12,
                o.start.date() == today ? QStringLiteral("Hôm nay") : QStringLiteral("Ngày mai"),
                QColor::fromRgba(kCalendarGreen), dark);
        f.setStrikeOut(false);
        f.setBold(false);
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(theme.mutedText);
        const QString second = occurrenceTimeText(event_, o.start) + (skip ? QStringLiteral(" · Đã bỏ") : QString());
        p.drawText(QRectF(left, r.top() + 32, textW, 18), Qt::AlignLeft | Qt::AlignVCenter, second);
        if (changed)
            pill(p, left + p.fontMetrics().horizontalAdvance(second) + 8, r.top() + 33,
                skip ? QStringLiteral("sẽ bỏ") : QStringLiteral("sẽ mở lại"), state, dark);

        // The switch: on while the occurrence takes place; the tile takes the taps.
        const QRectF track(r.right() - 50, r.center().y() - 11, 40, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(skip ? theme.line : QColor::fromRgba(kCalendarGreen));
        p.drawRoundedRect(track, 11, 11);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(skip ? track.left() + 3 : track.right() - 19, track.top() + 3, 16, 16));
    }

private:
    qreal pill(QPainter& p, qreal x, qreal y, const QString& text, const QColor& color, bool strong) const
    {
        QFont f = font();
        f.setPixelSize(10);
        f.setBold(true);
        p.save();
        p.setFont(f);
        const qreal w = p.fontMetrics().horizontalAdvance(text) + 14;
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(color, strong ? 0.22 : 0.12));
        p.drawRoundedRect(QRectF(x, y, w, 16), 8, 8);
        p.setPen(color);
        p.drawText(QRectF(x, y, w, 16), Qt::AlignCenter, text);
        p.restore();
        return w + 6;
    }

    const ManageOccurrencesBody* body_;
    CalendarEvent event_;
    int row_;
};
} // namespace

ManageOccurrencesBody::ManageOccurrencesBody(ModalRoute* route, const CalendarEvent& event,
    const QList<QDateTime>& skipped, const QDateTime& now, QWidget* parent)
    : QWidget(parent)
    , route_(route)
    , event_(event)
    , model_(event, skipped, now)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    if (model_.rows().isEmpty()) {
        auto* none = new QLabel(QStringLiteral("Chuỗi lặp này không còn buổi nào sắp tới."), this);
        none->setObjectName(QStringLiteral("noOccurrences"));
        none->setAlignment(Qt::AlignCenter);
        none->setForegroundRole(QPalette::PlaceholderText);
        none->setMinimumHeight(120);
        column->addWidget(none);
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    auto* rows = new QVBoxLayout(inner);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    for (int i = 0; i < model_.rows().size(); ++i) {
        auto* tile = new OccTile(this, event_, i, inner);
        connect(tile, &QAbstractButton::clicked, this, [this, i] { toggle(i); });
        rows->addWidget(tile);
        tiles_.append(tile);
    }
    if (!model_.noteText().isEmpty()) {
        note_ = new QLabel(model_.noteText(), inner);
        note_->setObjectName(QStringLiteral("occurrenceNote"));
        note_->setForegroundRole(QPalette::PlaceholderText);
        note_->setContentsMargins(16, 6, 16, 6);
        QFont f = note_->font();
        f.setPixelSize(12);
        note_->setFont(f);
        rows->addWidget(note_);
    }
    rows->addStretch(1);
    scroll->setWidget(inner);
    scroll->setMinimumHeight(std::min(4, int(tiles_.size())) * 66);
    column->addWidget(scroll, 1);
    column->addWidget(new Divider(this));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 8, 16, 0);
    footer_ = new QLabel(this);
    footer_->setObjectName(QStringLiteral("occurrenceFooter"));
    footer->addWidget(footer_, 1);
    cancel_ = textButton(QStringLiteral("Huỷ"), this);
    save_ = filledButton(QStringLiteral("Lưu"), this);
    footer->addWidget(cancel_);
    footer->addWidget(save_);
    column->addLayout(footer);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (route_)
            route_->pop();
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        const OccurrenceChanges changes = model_.changes();
        emit saved(changes);
        if (route_)
            route_->pop(QVariant::fromValue(changes));
    });
    refresh();
}

void ManageOccurrencesBody::toggle(int row)
{
    model_.toggle(row);
    refresh();
}

void ManageOccurrencesBody::refresh()
{
    const OccurrenceChanges c = model_.changes();
    footer_->setText(model_.footerText());
    QFont f = footer_->font();
    f.setBold(!c.isEmpty());
    footer_->setFont(f);
    save_->setEnabled(!c.isEmpty());
    for (QAbstractButton* t : tiles_)
        t->update();
}

QCoro::Task<std::optional<OccurrenceChanges>> showManageOccurrencesSheet(
    QWidget* context, CalendarEvent event, QList<QDateTime> skipped)
{
    AdaptiveSheetOptions options;
    options.isScrollControlled = true;
    options.useSafeArea = true;
    options.showDragHandle = true;
    options.dialogMaxHeight = 600;
    options.dialogMaxWidth = 520;
    // Named, not a temporary of the awaited call: GCC 12 destroys such a closure twice.
    const auto build = [event, skipped](ModalRoute* route) {
        auto* body = new ManageOccurrencesBody(route, event, skipped, QDateTime::currentDateTime());
        return new LeavePickerShell(QStringLiteral("arrows-clockwise"), QStringLiteral("Các buổi sắp tới"),
            QStringLiteral("Tắt buổi nào thì buổi đó không diễn ra"), body);
    };
    const QVariant result = co_await showAdaptiveSheet(context, build, options);
    if (!result.canConvert<OccurrenceChanges>())
        co_return std::nullopt;
    co_return result.value<OccurrenceChanges>();
}

} // namespace tl
