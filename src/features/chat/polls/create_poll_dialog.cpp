/*
 * Builds the create or edit poll form as a plain widget: a question box, option rows above an add
 * cell, four switches with an expiry cell, a settings summary, a warning about existing votes, an
 * error row and a submit button. The constructor lays everything out, fills it from initial_ and
 * pads the options to at least two. refresh brings placeholders, the add cell, the summary and the
 * expiry cell in line with options_ and expiresAt_, and it runs after each option change, toggle
 * and pick. submit hands the field texts and switches to poll::validateForm, then either shows the
 * returned error or passes the result to done_. The close button passes std::nullopt to done_
 * instead.
 */
#include "src/features/chat/polls/create_poll_dialog.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/pickers/date_pickers.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tl {

namespace {

// The grouped look's two variants, chosen by the theme's brightness.
struct GroupedPalette {
    QColor page, card, caption, divider, hint;
    static GroupedPalette of(const QWidget* w)
    {
        if (AppTheme::of(w).isDark())
            return {QColor(0x1C, 0x1C, 0x1E), QColor(0x2C, 0x2C, 0x2E), QColor(0x8E, 0x8E, 0x93),
                QColor(0x3A, 0x3A, 0x3C), QColor(0x63, 0x63, 0x66)};
        return {QColor(0xF2, 0xF2, 0xF7), Qt::white, QColor(0x6D, 0x6D, 0x72), QColor(0xE5, 0xE5, 0xEA),
            QColor(0xA0, 0xA0, 0xA6)};
    }
};

QLabel* sectionHeader(const QString& text, const GroupedPalette& g, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(u"color:%1;font-size:12px;font-weight:600;padding:14px 16px 6px 16px;"_s.arg(g.caption.name()));
    return l;
}

// The card's layout comes back through layout so the caller can add cells. The object-name
// selector keeps the background and radius from spreading to child widgets.
QFrame* groupCard(const GroupedPalette& g, QWidget* parent, QVBoxLayout** layout)
{
    auto* card = new QFrame(parent);
    card->setObjectName(u"pollGroupCard"_s);
    card->setStyleSheet(u"#pollGroupCard{background:%1;border-radius:12px;}"_s.arg(g.card.name()));
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    *layout = l;
    return card;
}

QFrame* insetDivider(const GroupedPalette& g, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background:%1;margin-left:16px;"_s.arg(g.divider.name()));
    return line;
}

QCheckBox* switchCell(const QString& label, bool on, QVBoxLayout* into, QWidget* parent)
{
    auto* box = new QCheckBox(label, parent);
    box->setChecked(on);
    box->setLayoutDirection(Qt::RightToLeft); // label left, switch right, as a settings cell
    box->setStyleSheet(
        u"QCheckBox{padding:12px 16px;font-size:15px;}"
        u"QCheckBox::indicator:checked{background:%1;border-radius:4px;}"_s.arg(AppColors::brandColor.name()));
    into->addWidget(box);
    return box;
}

QString borderless(const GroupedPalette& g)
{
    // Shared by the question box and every option field, so they sit flat inside their card.
    return u"border:none;background:transparent;font-size:15px;padding:12px 16px;selection-background-color:%1;"_s.arg(
        AppColors::brandColor.name());
    Q_UNUSED(g);
}
} // namespace

CreatePollDialog::CreatePollDialog(std::optional<Poll> initial, int existingVotes, Done done, QWidget* parent)
    : QWidget(parent)
    , initial_(std::move(initial))
    , done_(std::move(done))
{
    setObjectName(u"CreatePollDialog"_s);
    // The theme is read from the parent when one is given, otherwise from the dialog itself.
    const GroupedPalette g = GroupedPalette::of(parent ? parent : this);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, g.page);
    setPalette(pal);
    // The default picker starts a coroutine at once and holds the context as a QPointer. The date
    // limits come from poll::expiryPick at the current UTC time. A chosen date is turned into an
    // expiry by poll::expiryFromPicked; a cancel yields std::nullopt.
    picker_ = [](QWidget* context, std::function<void(std::optional<QDateTime>)> done) {
        [](QPointer<QWidget> context, std::function<void(std::optional<QDateTime>)> done) -> QCoro::Task<> {
            const poll::ExpiryPick pick = poll::expiryPick(QDateTime::currentDateTimeUtc());
            DatePickerOptions options;
            options.title = u"Kết thúc bình chọn (giờ VN)"_s;
            options.firstDate = pick.firstDate;
            options.lastDate = pick.lastDate;
            const DatePickResult r = co_await showAppDatePicker(context, pick.initial, true, options);
            done(r.date ? std::optional<QDateTime>(poll::expiryFromPicked(*r.date)) : std::nullopt);
        }(context, std::move(done));
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: close at the left, the title centred.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 8, 8, 8);
    auto* close = new QToolButton(this);
    close->setObjectName(u"pollDialogClose"_s);
    close->setToolTip(u"Huỷ"_s);
    close->setAutoRaise(true);
    close->setIcon(AppIcons::icon(u"x"_s, palette().color(QPalette::WindowText)));
    connect(close, &QToolButton::clicked, this, [this] {
        if (done_)
            done_(std::nullopt);
    });
    header->addWidget(close);
    auto* title = new QLabel(isEdit() ? u"Sửa bình chọn"_s : u"Tạo bình chọn"_s, this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(u"font-size:17px;font-weight:700;"_s);
    header->addWidget(title, 1);
    // Spacing as wide as the close button balances it, keeping the title centred in the dialog.
    header->addSpacing(close->sizeHint().width());
    column->addLayout(header);

    auto* body = new QWidget(this);
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(12, 0, 12, 12);
    bl->setSpacing(0);

    bl->addWidget(sectionHeader(u"CÂU HỎI"_s, g, body));
    QVBoxLayout* ql = nullptr;
    bl->addWidget(groupCard(g, body, &ql));
    question_ = new QPlainTextEdit(body);
    question_->setObjectName(u"pollQuestion"_s);
    question_->setPlaceholderText(u"Nhập câu hỏi bình chọn…"_s);
    question_->setStyleSheet(borderless(g));
    question_->setFixedHeight(72);
    ql->addWidget(question_);

    bl->addWidget(sectionHeader(u"LỰA CHỌN"_s, g, body));
    QVBoxLayout* ol = nullptr;
    bl->addWidget(groupCard(g, body, &ol));
    // The add cell is the only item at first and stays last; makeOptionField inserts rows before
    // it.
    optionsLayout_ = ol;
    addOption_ = new QPushButton(
        AppIcons::icon(u"plus-circle"_s, AppColors::brandColor, AppIcons::Style::Solid), u"Thêm lựa chọn"_s, body);
    addOption_->setObjectName(u"pollAddOption"_s);
    addOption_->setFlat(true);
    addOption_->setStyleSheet(
        u"QPushButton{color:%1;text-align:left;padding:12px 16px;font-size:15px;border:none;}"_s.arg(
            AppColors::brandColor.name()));
    connect(addOption_, &QPushButton::clicked, this, &CreatePollDialog::addOption);
    ol->addWidget(addOption_);

    bl->addWidget(sectionHeader(u"TUỲ CHỌN"_s, g, body));
    QVBoxLayout* sl = nullptr;
    bl->addWidget(groupCard(g, body, &sl));
    multiple_ = switchCell(u"Chọn nhiều đáp án"_s, initial_ && initial_->multipleChoice, sl, body);
    sl->addWidget(insetDivider(g, body));
    anonymous_ = switchCell(u"Ẩn danh"_s, initial_ && initial_->anonymous, sl, body);
    sl->addWidget(insetDivider(g, body));
    // A new poll allows added options by default; the other switches start off.
    addOptions_ = switchCell(u"Cho phép thêm lựa chọn"_s, initial_ ? initial_->allowAddOptions : true, sl, body);
    sl->addWidget(insetDivider(g, body));
    expirySwitch_ = switchCell(u"Đặt hạn bình chọn"_s, initial_ && initial_->expiresAt, sl, body);
    expiresAt_ = initial_ ? initial_->expiresAt : std::nullopt;
    expiryCell_ = new QPushButton(AppIcons::icon(u"clock"_s, AppColors::brandColor), QString(), body);
    expiryCell_->setObjectName(u"pollExpiryCell"_s);
    expiryCell_->setFlat(true);
    expiryCell_->setStyleSheet(u"QPushButton{text-align:left;padding:12px 16px;font-size:15px;border:none;}"_s);
    {
        // "Đổi" sits at the right end of the cell in the accent colour; a tap anywhere picks again.
        auto* row = new QHBoxLayout(expiryCell_);
        row->setContentsMargins(16, 0, 16, 0);
        row->addStretch(1);
        auto* change = new QLabel(u"Đổi"_s, expiryCell_);
        change->setObjectName(u"pollExpiryChange"_s);
        // Clicks pass through the label to expiryCell_, so tapping "Đổi" picks as well.
        change->setAttribute(Qt::WA_TransparentForMouseEvents);
        change->setStyleSheet(u"color:%1;font-size:15px;font-weight:600;"_s.arg(AppColors::brandColor.name()));
        row->addWidget(change);
    }
    sl->addWidget(expiryCell_);
    connect(expiryCell_, &QPushButton::clicked, this, [this] { pickExpiry(false); });
    for (QCheckBox* box : {multiple_, anonymous_, addOptions_})
        connect(box, &QCheckBox::toggled, this, &CreatePollDialog::refresh);
    // Connected to clicked rather than toggled, so the setChecked calls in refresh do not re-enter
    // this handler.
    connect(expirySwitch_, &QCheckBox::clicked, this, [this](bool on) {
        if (on) {
            // On only once a time is picked.
            expirySwitch_->setChecked(false);
            pickExpiry(true);
        } else {
            expiresAt_.reset();
            refresh();
        }
    });

    summary_ = new QLabel(body);
    summary_->setObjectName(u"pollSummary"_s);
    summary_->setWordWrap(true);
    summary_->setStyleSheet(u"color:%1;font-size:13px;padding:8px 16px;"_s.arg(g.caption.name()));
    bl->addWidget(summary_);

    // Shown only when editing a poll that already has at least one vote.
    if (isEdit() && existingVotes >= 1) {
        auto* warn = new QLabel(
            u"Bình chọn đã có %1 phiếu. Sửa hoặc xoá một lựa chọn sẽ xoá luôn phiếu đã bầu cho lựa chọn đó."_s.arg(
                existingVotes),
            body);
        warn->setObjectName(u"pollEditWarning"_s);
        warn->setWordWrap(true);
        warn->setStyleSheet(u"color:#D97706;font-size:13px;padding:4px 16px;"_s);
        bl->addWidget(warn);
    }
    errorRow_ = new QWidget(body);
    auto* er = new QHBoxLayout(errorRow_);
    er->setContentsMargins(16, 4, 16, 4);
    auto* errIcon = new QLabel(errorRow_);
    errIcon->setPixmap(
        AppIcons::pixmap(u"warning-circle"_s, 16, AppColors::dangerColor, devicePixelRatioF(), AppIcons::Style::Solid));
    er->addWidget(errIcon);
    error_ = new QLabel(errorRow_);
    error_->setObjectName(u"pollError"_s);
    error_->setStyleSheet(u"color:#DC2626;font-size:13px;"_s);
    er->addWidget(error_, 1);
    // Stays hidden until submit fails, and errorText reports nothing while it is hidden.
    errorRow_->hide();
    bl->addWidget(errorRow_);
    bl->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 8, 16, 16);
    submit_ = new QPushButton(isEdit() ? u"Lưu thay đổi"_s : u"Tạo bình chọn"_s, this);
    submit_->setObjectName(u"pollSubmit"_s);
    submit_->setFixedHeight(48);
    submit_->setStyleSheet(
        u"QPushButton{background:%1;color:white;border:none;border-radius:12px;font-size:16px;font-weight:600;}"_s.arg(
            AppColors::brandColor.name()));
    connect(submit_, &QPushButton::clicked, this, &CreatePollDialog::submit);
    bottom->addWidget(submit_);
    column->addLayout(bottom);

    if (initial_) {
        question_->setPlainText(initial_->question);
        for (const PollOption& o : initial_->options)
            makeOptionField(o.text);
    }
    // A new poll gets two blank fields; an initial poll with one option gets one more blank field.
    while (options_.size() < 2)
        makeOptionField({});
    refresh();
}

QLineEdit* CreatePollDialog::makeOptionField(const QString& text)
{
    const GroupedPalette g = GroupedPalette::of(this);
    auto* row = new QWidget(this);
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 8, 0);
    rl->setSpacing(0);
    auto* field = new QLineEdit(text, row);
    field->setStyleSheet(borderless(g));
    rl->addWidget(field, 1);
    // The first two rows get no remove button, and removeOption refuses indexes below 2, so at
    // least two fields always remain.
    if (options_.size() >= 2) {
        auto* remove = new QToolButton(row);
        remove->setAutoRaise(true);
        remove->setObjectName(u"pollRemoveOption"_s);
        remove->setIcon(AppIcons::icon(u"minus-circle"_s, AppColors::dangerColor, AppIcons::Style::Solid));
        // The index is looked up at click time because earlier removals shift the positions.
        connect(remove, &QToolButton::clicked, this, [this, field] { removeOption(int(options_.indexOf(field))); });
        rl->addWidget(remove);
    }
    // Cells stack above the add cell, each with a divider under it.
    optionsLayout_->insertWidget(optionsLayout_->count() - 1, row);
    options_.append(field);
    optionRows_.append(row);
    refresh();
    return field;
}

void CreatePollDialog::addOption()
{
    // At the cap, refresh also hides the add cell, so this return covers calls made without it.
    if (options_.size() >= poll::kMaxNewOptions)
        return;
    makeOptionField({})->setFocus();
}

void CreatePollDialog::removeOption(int index)
{
    if (index < 2 || index >= options_.size())
        return;
    options_.removeAt(index);
    // optionRows_ runs parallel to options_, so the same index finds the field's row.
    QWidget* row = optionRows_.takeAt(index);
    // Hiding first takes the row out of view at once, while deleteLater frees it after the current
    // event.
    row->hide();
    row->deleteLater();
    refresh();
}

void CreatePollDialog::refresh()
{
    // Returns early while summary_ is not yet built.
    if (!summary_)
        return;
    for (int i = 0; i < options_.size(); ++i)
        options_[i]->setPlaceholderText(u"Lựa chọn "_s + QString::number(i + 1));
    addOption_->setVisible(options_.size() < poll::kMaxNewOptions);
    summary_->setText(poll::settingsSummary(multiple_->isChecked(), anonymous_->isChecked(), addOptions_->isChecked()));
    expirySwitch_->setChecked(expiresAt_.has_value());
    expiryCell_->setVisible(expiresAt_.has_value());
    if (expiresAt_)
        expiryCell_->setText(u"Đóng lúc: "_s + poll::formExpiry(*expiresAt_));
}

void CreatePollDialog::pickExpiry(bool fromSwitch)
{
    // The picker may finish after the dialog is gone; the QPointer turns the callback into a no-op
    // then.
    QPointer<CreatePollDialog> self(this);
    picker_(this, [self, fromSwitch](std::optional<QDateTime> picked) {
        if (!self)
            return;
        // A cancel from the switch clears the expiry, while a cancel from the cell keeps the time
        // already set. For example, an existing expiry survives tapping the cell and cancelling.
        if (picked)
            self->expiresAt_ = picked;
        else if (fromSwitch)
            self->expiresAt_.reset();
        self->refresh();
    });
}

QString CreatePollDialog::errorText() const
{
    return errorRow_->isHidden() ? QString() : error_->text();
}

QString CreatePollDialog::summaryText() const
{
    return summary_->text();
}

void CreatePollDialog::submit()
{
    QStringList fields;
    for (QLineEdit* f : std::as_const(options_))
        fields.append(f->text());
    auto result = poll::validateForm(question_->toPlainText(), fields, multiple_->isChecked(), anonymous_->isChecked(),
        addOptions_->isChecked(), expiresAt_);
    // validateForm returns either an error message or a poll::FormResult; an error keeps the
    // dialog open and does not call done_.
    if (const auto* error = std::get_if<QString>(&result)) {
        error_->setText(*error);
        errorRow_->show();
        return;
    }
    if (done_)
        done_(std::get<poll::FormResult>(result));
}

} // namespace tl
