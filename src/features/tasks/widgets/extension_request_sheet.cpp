/*
 * Builds the extension request form inside an adaptive sheet and hands back what was chosen.
 * ExtensionRequestContent keeps a chosen due date and a reason. The date is set by a quick chip
 * (the baseline plus a fixed span) or by the date picker. After every change, refresh recomputes
 * the chip marks, the labels and the Send button from these. Submit writes the request into a
 * result shared with showExtensionRequestSheet, then pops the route with true, which the coroutine
 * takes as the signal to return that result.
 */
#include "src/features/tasks/widgets/extension_request_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/pickers/date_pickers.h"

namespace tl {

QDateTime extensionBaseline(const std::optional<QDateTime>& currentDue, const QDateTime& now)
{
    // Example: a due date of yesterday, or none at all, gives now; a due date of tomorrow gives
    // that due date.
    return currentDue && *currentDue > now ? *currentDue : now;
}

QString formatDueShort(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("HH:mm dd/MM"));
}

namespace {

// Spans of one hour, three hours, one day and two days, matched index for index with the labels
// below and the four chips.
constexpr qint64 kQuickSeconds[] = {3600, 10800, 86400, 172800};
const char* const kQuickLabels[] = {"+1 giờ", "+3 giờ", "+1 ngày", "+2 ngày"};

class ExtensionRequestContent : public QWidget {
public:
    ExtensionRequestContent(std::optional<QDateTime> current, ExtensionClock now, ModalRoute* route,
        std::shared_ptr<std::optional<ExtensionRequest>> result)
        : current_(current)
        , now_(std::move(now))
        , route_(route)
        , result_(std::move(result))
    {
        setObjectName(QStringLiteral("extensionRequest"));
        const AppTheme& t = AppTheme::of(this);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 18, 20, 18);
        column->setSpacing(10);
        auto* title = new QLabel(QStringLiteral("Xin gia hạn nhiệm vụ"), this);
        QFont f = t.text.titleMedium.font();
        f.setBold(true);
        title->setFont(f);
        column->addWidget(title);
        if (current_) {
            auto* cur = new QLabel(QStringLiteral("Hạn hiện tại: ") + formatDueShort(*current_), this);
            cur->setObjectName(QStringLiteral("extensionCurrent"));
            cur->setStyleSheet(QStringLiteral("color: %1;").arg(t.mutedText.name()));
            column->addWidget(cur);
        }
        auto* chips = new QHBoxLayout;
        for (int i = 0; i < 4; ++i) {
            auto* chip = outlinedButton(QString::fromUtf8(kQuickLabels[i]), this);
            chip->setObjectName(QStringLiteral("extensionQuick%1").arg(i));
            connect(chip, &QPushButton::clicked, this, [this, i] { pickQuick(i); });
            chips->addWidget(chip);
            chips_[i] = chip;
        }
        custom_ = outlinedButton(QStringLiteral("Tuỳ chọn…"), this);
        custom_->setObjectName(QStringLiteral("extensionCustom"));
        connect(custom_, &QPushButton::clicked, this, [this] { pickCustom(); });
        chips->addWidget(custom_);
        column->addLayout(chips);
        chosenLabel_ = new QLabel(this);
        chosenLabel_->setObjectName(QStringLiteral("extensionChosen"));
        chosenLabel_->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(AppColors::brandColor.name()));
        column->addWidget(chosenLabel_);
        tooEarly_ = new QLabel(this);
        tooEarly_->setObjectName(QStringLiteral("extensionTooEarly"));
        tooEarly_->setStyleSheet(QStringLiteral("color: #DC2626;"));
        column->addWidget(tooEarly_);
        reason_ = new QPlainTextEdit(this);
        reason_->setObjectName(QStringLiteral("extensionReason"));
        reason_->setPlaceholderText(QStringLiteral("Vì sao cần thêm thời gian?"));
        reason_->setFixedHeight(90);
        connect(reason_, &QPlainTextEdit::textChanged, this, [this] {
            // The reason is held to 300 characters. The shortened setPlainText fires textChanged
            // again, which then finds the text within the limit. The cursor, which setPlainText
            // resets, goes back to the end.
            if (reason_->toPlainText().size() > 300) {
                reason_->setPlainText(reason_->toPlainText().left(300));
                reason_->moveCursor(QTextCursor::End);
            }
            refresh();
        });
        column->addWidget(reason_);
        auto* buttons = new QHBoxLayout;
        send_ = filledButton(QStringLiteral("Gửi yêu cầu"), this);
        send_->setObjectName(QStringLiteral("extensionSend"));
        connect(send_, &QPushButton::clicked, this, [this] { submit(); });
        auto* cancel = outlinedButton(QStringLiteral("Huỷ"), this);
        connect(cancel, &QPushButton::clicked, this, [this] {
            if (route_)
                route_->pop();
        });
        buttons->addWidget(send_, 2);
        buttons->addWidget(cancel, 1);
        column->addLayout(buttons);
        // Nothing is chosen yet, so the labels stay hidden and Send starts disabled.
        refresh();
    }

private:
    // An empty clock falls back to the system clock.
    QDateTime now() const { return now_ ? now_() : QDateTime::currentDateTime(); }
    QDateTime baseline() const { return extensionBaseline(current_, now()); }

    void pickQuick(int i)
    {
        quick_ = i;
        // The baseline is taken at the click. Example: with the current due date at 10:00
        // tomorrow, still in the future, the second chip (10800 s) gives 13:00 tomorrow.
        chosen_ = baseline().addSecs(kQuickSeconds[i]);
        refresh();
    }

    // Starts the picker coroutine without waiting for it; the QPointer parameter lets the
    // coroutine notice if the form is deleted while the picker is open.
    void pickCustom() { customFlow(this); }

    static QCoro::Task<> customFlow(QPointer<ExtensionRequestContent> self)
    {
        // The picker opens on the date already chosen, else on the current due date, else on
        // nothing.
        const std::optional<QDateTime> initial = self->chosen_ ? self->chosen_ : self->current_;
        const DatePickResult picked = co_await showDueDatePicker(self, initial);
        if (!self)
            co_return;
        // A picked date replaces any quick choice, and a clear empties both; any other outcome
        // leaves the choice as it was.
        if (picked.isDate()) {
            self->chosen_ = picked.date;
            self->quick_.reset();
        } else if (picked.isClear()) {
            self->chosen_.reset();
            self->quick_.reset();
        }
        self->refresh();
    }

    void submit()
    {
        // Checked again because the baseline moves with the clock: a choice that was later than
        // now when it was made may no longer be. In that case refresh shows the too-early note and
        // disables Send.
        if (!chosen_ || *chosen_ <= baseline()) {
            refresh();
            return;
        }
        *result_ = ExtensionRequest {*chosen_, reason_->toPlainText().trimmed()};
        if (route_)
            route_->pop(true);
    }

    void refresh()
    {
        const QDateTime base = baseline();
        for (int i = 0; i < 4; ++i)
            chips_[i]->setProperty("selected", quick_ == i);
        chosenLabel_->setVisible(chosen_.has_value());
        tooEarly_->setVisible(chosen_ && *chosen_ <= base);
        if (chosen_)
            chosenLabel_->setText(QStringLiteral("Hạn mới: ") + formatDueShort(*chosen_));
        tooEarly_->setText(QStringLiteral("Hạn mới phải sau ") + formatDueShort(base));
        // Send needs a chosen date after the baseline and a reason that is not blank once trimmed.
        send_->setEnabled(chosen_ && *chosen_ > base && !reason_->toPlainText().trimmed().isEmpty());
    }

    std::optional<QDateTime> current_;
    ExtensionClock now_;
    QPointer<ModalRoute> route_;
    std::shared_ptr<std::optional<ExtensionRequest>> result_;
    std::optional<QDateTime> chosen_;
    std::optional<int> quick_;
    QPushButton* chips_[4] = {};
    QPushButton* custom_ = nullptr;
    QLabel* chosenLabel_ = nullptr;
    QLabel* tooEarly_ = nullptr;
    QPlainTextEdit* reason_ = nullptr;
    QPushButton* send_ = nullptr;
};

} // namespace

QCoro::Task<std::optional<ExtensionRequest>> showExtensionRequestSheet(
    QWidget* context, std::optional<QDateTime> currentDue, ExtensionClock now)
{
    // Shared with the form, so the request outlives the widget and can be read after the sheet
    // closes.
    auto result = std::make_shared<std::optional<ExtensionRequest>>();
    AdaptiveSheetOptions options;
    options.isScrollControlled = true;
    options.accessibleName = QStringLiteral("Xin gia hạn nhiệm vụ");
    const auto build = [currentDue, now, result](ModalRoute* route) -> QWidget* {
        return new ExtensionRequestContent(currentDue, now, route, result);
    };
    const QVariant closed = co_await showAdaptiveSheet(context, build, options);
    // Only submit pops with a value (true); any close that leaves the value invalid gives nothing.
    if (!closed.isValid())
        co_return std::nullopt;
    std::optional<ExtensionRequest> out = *result;
    co_return out;
}

} // namespace tl
