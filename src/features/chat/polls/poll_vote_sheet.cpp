/*
 * Lets a member change their choices on a snapshot of a poll, send the new selection and add
 * options. The constructor builds a header, a column of checkable tiles, an add row and a
 * Cancel/Send bar. rebuildTiles then creates one tile per entry of options_, and refresh restyles
 * everything from selected_, submitting_ and adding_. submit starts a detached coroutine that
 * calls setMyPollVotes. addOption asks for text in a small dialog, and addOptionText calls
 * addPollOption and, on success, appends and selects the option locally. The two flags block
 * overlapping requests, and each coroutine holds the sheet in a QPointer and stops once it is
 * gone.
 */
#include "src/features/chat/polls/poll_vote_sheet.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/modal_route.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/providers/poll_providers.h"
#include "src/features/chat/widgets/poll_rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tl {

namespace {

// The small "Thêm lựa chọn" dialog: the text, or nothing.
QCoro::Task<std::optional<QString>> askOptionText(QWidget* context)
{
    // Named, not a temporary of the awaited call: GCC 12 destroys such a closure twice.
    const auto build = [](ModalRoute* route) {
        auto* box = new QWidget;
        box->setMinimumWidth(400);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 12);
        auto* header = new QWidget(box);
        header->setStyleSheet(u"background:%1;"_s.arg(AppColors::brandColor.name()));
        auto* hl = new QHBoxLayout(header);
        auto* icon = new QLabel(header);
        icon->setPixmap(AppIcons::pixmap(u"plus-circle"_s, 20, Qt::white, box->devicePixelRatioF()));
        hl->addWidget(icon);
        auto* title = new QLabel(u"Thêm lựa chọn"_s, header);
        title->setStyleSheet(u"color:white;font-size:16px;font-weight:700;"_s);
        hl->addWidget(title, 1);
        auto* close = new QToolButton(header);
        close->setAutoRaise(true);
        close->setIcon(AppIcons::icon(u"x"_s, Qt::white));
        // Popping with no value makes the awaited QVariant invalid, which askOptionText turns into
        // nullopt.
        QObject::connect(close, &QToolButton::clicked, route, [route] { route->pop(); });
        hl->addWidget(close);
        column->addWidget(header);
        auto* field = new QLineEdit(box);
        field->setObjectName(u"pollNewOption"_s);
        field->setPlaceholderText(u"Ý kiến của bạn…"_s);
        field->setMaxLength(120);
        auto* fl = new QVBoxLayout;
        fl->setContentsMargins(16, 12, 16, 4);
        fl->addWidget(field);
        column->addLayout(fl);
        // Enter submits like the Thêm button; blank text still pops with a value, and
        // addOptionText drops it after trimming.
        QObject::connect(field, &QLineEdit::returnPressed, route, [route, field] { route->pop(field->text()); });
        auto* bar = new QHBoxLayout;
        bar->setContentsMargins(16, 4, 16, 0);
        bar->addStretch(1);
        auto* cancel = new QPushButton(u"Huỷ"_s, box);
        QObject::connect(cancel, &QPushButton::clicked, route, [route] { route->pop(); });
        auto* ok = new QPushButton(u"Thêm"_s, box);
        ok->setObjectName(u"pollNewOptionOk"_s);
        QObject::connect(ok, &QPushButton::clicked, route, [route, field] { route->pop(field->text()); });
        bar->addWidget(cancel);
        bar->addWidget(ok);
        column->addLayout(bar);
        field->setFocus();
        return box;
    };
    // Suspends until the dialog's route pops; the value is whatever pop received.
    const QVariant v = co_await showAppDialog(context, build);
    if (!v.isValid())
        co_return std::nullopt;
    co_return v.toString();
}
} // namespace

// initial_ is declared before selected_, so it copies `initial` before selected_ moves from it;
// options_ likewise copies poll_.options after poll_ is set.
PollVoteSheet::PollVoteSheet(QString groupId, Poll poll, QList<PollVote> votes, QSet<int> initial, bool inDialog,
    ModalRoute* route, QWidget* parent)
    : QWidget(parent)
    , groupId_(std::move(groupId))
    , poll_(std::move(poll))
    , votes_(std::move(votes))
    , initial_(initial)
    , selected_(std::move(initial))
    , options_(poll_.options)
    , route_(route)
{
    setObjectName(u"PollVoteSheet"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    header->setStyleSheet(u"background:%1;"_s.arg(AppColors::brandColor.name()));
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(16, 12, 8, 12);
    auto* icon = new QLabel(header);
    icon->setPixmap(AppIcons::pixmap(u"chart-bar"_s, 22, Qt::white, devicePixelRatioF(), AppIcons::Style::Solid));
    hl->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    auto* label = new QLabel(u"BÌNH CHỌN"_s, header);
    label->setStyleSheet(u"color:rgba(255,255,255,217);font-size:11px;font-weight:700;letter-spacing:1px;"_s);
    titles->addWidget(label);
    auto* question = new QLabel(poll_.question, header);
    question->setTextFormat(Qt::PlainText);
    question->setWordWrap(true);
    question->setStyleSheet(u"color:white;font-size:16px;font-weight:700;"_s);
    titles->addWidget(question);
    hl->addLayout(titles, 1);
    auto* close = new QToolButton(header);
    close->setObjectName(u"pollVoteClose"_s);
    close->setAutoRaise(true);
    close->setIcon(AppIcons::icon(u"x"_s, Qt::white));
    connect(close, &QToolButton::clicked, this, [this] {
        if (route_)
            route_->pop();
    });
    hl->addWidget(close, 0, Qt::AlignTop);
    column->addWidget(header);
    Q_UNUSED(inDialog);

    auto* list = new QWidget(this);
    tilesLayout_ = new QVBoxLayout(list);
    tilesLayout_->setContentsMargins(14, 12, 14, 8);
    tilesLayout_->setSpacing(8);
    column->addWidget(list, 1);
    add_ = new QPushButton(AppIcons::icon(u"plus-circle"_s, AppColors::brandColor), u"Thêm lựa chọn…"_s, this);
    add_->setObjectName(u"pollAddRow"_s);
    add_->setFlat(true);
    add_->setStyleSheet(
        u"QPushButton{color:%1;text-align:left;padding:10px 14px;border:none;}"_s.arg(AppColors::brandColor.name()));
    connect(add_, &QPushButton::clicked, this, &PollVoteSheet::addOption);
    column->addWidget(add_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 12);
    bar->addStretch(1);
    cancel_ = new QPushButton(u"Huỷ"_s, this);
    // Cancel does nothing while a vote is being sent.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (!submitting_ && route_)
            route_->pop();
    });
    send_ = new QPushButton(u"Gửi"_s, this);
    send_->setObjectName(u"pollSend"_s);
    connect(send_, &QPushButton::clicked, this, &PollVoteSheet::submit);
    bar->addWidget(cancel_);
    bar->addWidget(send_);
    column->addLayout(bar);
    rebuildTiles();
}

bool PollVoteSheet::isChanged() const
{
    return poll::changed(initial_, selected_);
}

void PollVoteSheet::rebuildTiles()
{
    // Old tiles leave through deleteLater, after the current event ends; tiles_ is cleared at once
    // so refresh sees only the new tiles.
    for (QPushButton* t : std::as_const(tiles_))
        t->deleteLater();
    tiles_.clear();
    for (int i = 0; i < options_.size(); ++i) {
        auto* tile = new QPushButton(this);
        tile->setObjectName(u"pollVoteTile"_s);
        tile->setCheckable(true);
        // Voters' names under a tooltip; none for an anonymous poll or an option added here.
        if (!poll_.anonymous && i < poll_.options.size()) {
            // Collects the voters whose optionIndex equals this tile's index; two votes on option
            // 1 give the text "B  ·  2" and a two-line tooltip.
            QStringList names;
            for (const PollVote& v : std::as_const(votes_)) {
                if (v.optionIndex == i)
                    names.append(v.displayName.value_or(u"Người dùng"_s));
            }
            if (!names.isEmpty()) {
                tile->setToolTip(names.join(u'\n'));
                tile->setText(options_[i].text + u"  ·  "_s + QString::number(names.size()));
            }
        }
        // Plain text when the branch above set nothing: an anonymous poll, an added option or an
        // option nobody chose.
        if (tile->text().isEmpty())
            tile->setText(options_[i].text);
        // i is captured by value, so each tile toggles its own index; tile positions, options_
        // indices and keys in selected_ all line up.
        connect(tile, &QPushButton::clicked, this, [this, i] { toggle(i); });
        tilesLayout_->addWidget(tile);
        tiles_.append(tile);
    }
    refresh();
}

void PollVoteSheet::refresh()
{
    for (int i = 0; i < tiles_.size(); ++i) {
        const bool on = selected_.contains(i);
        QPushButton* tile = tiles_[i];
        tile->setChecked(on);
        // Squares for a multiple-choice poll, circles for single choice; filled when chosen.
        const QString icon
            = poll_.multipleChoice ? (on ? u"check-square"_s : u"square"_s) : (on ? u"check-circle"_s : u"circle"_s);
        tile->setIcon(
            AppIcons::icon(icon, on ? AppColors::brandColor : QColor(0x9C, 0xA3, 0xAF), AppIcons::Style::Solid));
        tile->setIconSize(QSize(22, 22));
        tile->setStyleSheet(u"QPushButton{text-align:left;padding:10px 12px;border-radius:12px;font-size:14px;"
                            u"border:%1;background:%2;font-weight:%3;}"_s.arg(
                                on ? u"1.5px solid #0E9F5D"_s : u"1px solid rgba(128,128,128,60)"_s,
                                on ? u"rgba(14,159,93,25)"_s : u"rgba(128,128,128,12)"_s, on ? u"700"_s : u"400"_s));
    }
    // The add row shows only when the poll allows it, has not expired and has fewer than
    // kMaxOptions options, counting options added here.
    add_->setVisible(poll_.allowAddOptions && !poll_.isExpired() && options_.size() < poll::kMaxOptions);
    add_->setText(adding_ ? u"…"_s : u"Thêm lựa chọn…"_s);
    // Send works only when the selection differs from the starting one and no send is in flight.
    const bool enabled = isChanged() && !submitting_;
    send_->setEnabled(enabled);
    send_->setText(submitting_ ? u"…"_s : u"Gửi"_s);
    send_->setStyleSheet(u"QPushButton{background:%1;color:white;border:none;border-radius:10px;padding:8px 20px;"
                         u"font-weight:600;}"_s.arg(enabled ? AppColors::brandColor.name() : u"rgba(14,159,93,102)"_s));
}

void PollVoteSheet::toggle(int index)
{
    if (submitting_)
        return;
    selected_ = poll::toggled(selected_, index, poll_.multipleChoice);
    refresh();
}

void PollVoteSheet::submit()
{
    // Repeated clicks while sending, or with no change, do nothing.
    if (submitting_ || !isChanged())
        return;
    auto* container = state::containerOf(this);
    if (!container)
        return;
    // The flag is set and shown before the request starts, so toggle, Cancel and Send ignore input
    // until it ends.
    submitting_ = true;
    refresh();
    // An immediately invoked coroutine lambda: everything reaches it as parameters, which are
    // copied into the coroutine frame, rather than as captures, and the returned task is not
    // awaited.
    [](QPointer<PollVoteSheet> self, QPointer<state::ProviderContainer> c, QString groupId, QSet<int> chosen,
        QString pollId, QPointer<ModalRoute> route) -> QCoro::Task<> {
        bool ok = true;
        try {
            // Failures arrive as exceptions; they are logged, and the sheet stays open with Send
            // enabled again.
            co_await c->notifier(messagesProvider(groupId))->setMyPollVotes(chosen, pollId);
        } catch (const std::exception& e) {
            ok = false;
            qDebug().noquote() << "[chat] poll vote:" << e.what();
        }
        // On success the votes provider is dropped so the poll is fetched again with the new
        // votes.
        if (ok && c)
            c->invalidate(pollVotesProvider(pollId));
        // The sheet may have been destroyed during the await.
        if (!self)
            co_return;
        // Success closes the route; on failure only the flag is cleared and the sheet restyled.
        if (ok && route)
            route->pop();
        self->submitting_ = false;
        self->refresh();
    }(this, container, groupId_, selected_, poll_.id, route_);
}

void PollVoteSheet::addOption()
{
    if (adding_ || submitting_)
        return;
    QPointer<PollVoteSheet> self(this);
    [](QPointer<PollVoteSheet> self) -> QCoro::Task<> {
        // The QPointer converts to a plain pointer here, so the dialog opens over this sheet.
        const auto text = co_await askOptionText(self);
        if (!self || !text)
            co_return;
        self->addOptionText(*text);
    }(self);
}

void PollVoteSheet::addOptionText(const QString& text)
{
    const QString trimmed = text.trimmed();
    auto* container = state::containerOf(this);
    // Whitespace-only text is dropped, and adding_ refuses a second request while one is pending.
    if (trimmed.isEmpty() || adding_ || !container)
        return;
    adding_ = true;
    refresh();
    // Taken before the await as the position the new option will get: with 4 options it is 4.
    const int index = int(options_.size());
    [](QPointer<PollVoteSheet> self, QPointer<state::ProviderContainer> c, QString groupId, QString pollId,
        QString text, int index) -> QCoro::Task<> {
        std::optional<QString> failure;
        try {
            // addPollOption yields an error text on failure and nullopt on success.
            failure = co_await c->notifier(messagesProvider(groupId))->addPollOption(pollId, text);
        } catch (const std::exception&) {
            // An exception is shown with this fixed message instead.
            failure = u"Không thêm được lựa chọn (bình chọn đã đóng, đã đủ 12 lựa chọn, hoặc lựa chọn bị trùng)"_s;
        }
        if (!self)
            co_return;
        self->adding_ = false;
        if (failure) {
            showAppError(self, *failure);
            self->refresh();
            co_return;
        }
        // The option is appended only locally; poll_.options keeps the opening snapshot, so the
        // new tile never gets a voter tooltip.
        self->options_.append(PollOption {.text = text});
        // Multiple choice adds the new index, single choice replaces the set: with {1} selected
        // and index 4, the result is {1, 4} or {4}.
        self->selected_ = self->poll_.multipleChoice ? self->selected_ + QSet<int> {index} : QSet<int> {index};
        self->rebuildTiles();
    }(this, container, groupId_, poll_.id, trimmed, index);
}

} // namespace tl
