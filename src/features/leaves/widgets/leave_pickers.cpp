/*
 * Builds the leave form's three pickers, each an adaptive sheet wrapped in a LeavePickerShell, and
 * resolves each task with the value a tile passes to ModalRoute::pop. The type and approver
 * pickers lay out button tiles in a scrolling column. The handover picker is a HandoverList: a
 * ListSource whose painted rows are built once per candidate list and filtered by index through
 * matchHandover. HandoverList and ApproverList both follow providers, so their content rebuilds
 * while the sheet is open. A sheet closed any other way gives a result of another type, which each
 * picker turns into std::nullopt.
 */
#include "src/features/leaves/widgets/leave_pickers.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/models/profile.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/list/list_row.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/picker_shell.h"
#include "src/core/widgets/state_views.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/leaves/leave_rules.h"
#include "src/features/leaves/providers/leave_providers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tl {

using namespace Qt::StringLiterals;

namespace {

QColor accentOf(const QWidget* w)
{
    return AppTheme::of(w).scheme.primary;
}

// The rounded square with the type's icon: filled when it is the current type.
class TypeBadge : public QWidget {
public:
    TypeBadge(QString icon, bool selected, QWidget* parent = nullptr)
        : QWidget(parent)
        , icon_(std::move(icon))
        , selected_(selected)
    {
        setFixedSize(36, 36);
        // Transparent to the mouse so presses fall through to the tile that holds the badge.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor accent = accentOf(this);
        QColor fill = accent;
        // Unselected badges use the accent at 12% opacity under a full-accent icon; selected ones
        // are solid and take a white icon.
        if (!selected_)
            fill.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        // The 20-pixel icon sits 8 pixels in from each side of the 36-pixel square, so it is
        // centred.
        AppIcons::paint(&p, QRectF(8, 8, 20, 20), icon_, selected_ ? QColor(Qt::white) : accent);
    }

private:
    QString icon_;
    bool selected_;
};

QLabel* groupCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text.toUpper(), parent);
    QFont f = label->font();
    f.setPixelSize(11);
    f.setBold(true);
    label->setFont(f);
    label->setContentsMargins(6, 10, 0, 4);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A scrolling column of tiles for the short pickers.
QWidget* scrollingColumn(QVBoxLayout** column)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The inner widget owns the layout, so callers reach the parent for their tiles through the
    // layout's parentWidget(); widget resizing lets the column follow the sheet's width.
    auto* inner = new QWidget;
    *column = new QVBoxLayout(inner);
    (*column)->setContentsMargins(12, 8, 12, 12);
    (*column)->setSpacing(6);
    scroll->setWidget(inner);
    return scroll;
}

// Sheet settings shared by the three pickers; only the height cap differs, 560 for type and
// handover and 460 for the approver.
AdaptiveSheetOptions pickerOptions(qreal maxHeight)
{
    AdaptiveSheetOptions options;
    options.isScrollControlled = true;
    options.useSafeArea = true;
    options.showDragHandle = true;
    options.dialogMaxHeight = maxHeight;
    return options;
}

// A caption and the types listed under it, in display order.
struct TypeGroup {
    const char16_t* title;
    QList<LeaveType> types;
};

// One handover person, drawn like the other picker tiles: the picture (or initials) in its ring,
// name, department and the selection mark.
class HandoverRow : public list::ListRow {
public:
    // Keeps a reference to the list's QPointer rather than a copy, so rows made before the first
    // show see the loader that showEvent sets later.
    HandoverRow(const HandoverCandidate& c, bool selected, const QPointer<ImageLoader>& images)
        : person_(c.person)
        , department_(c.department)
        , selected_(selected)
        , images_(images)
    {
    }

    void paint(QPainter& p, const list::RowPaintContext& c) const override
    {
        // The 44-pixel avatar starts 14 pixels in, so its centre is at x = 36 and halfway down;
        // the text starts at 14 + 44 + 12 = 70.
        paintPickerAvatar(
            p, QPointF(14 + 22, c.height / 2.0), c.theme, person_, images_, c.devicePixelRatio, selected_);
        // Both mark values are full (1) or none (0), taken straight from the selection.
        const qreal mark = selected_ ? 1 : 0;
        paintPickerTile(p, QRectF(0, 0, c.width, c.height), c.theme, 14 + 44 + 12, person_.displayName, department_,
            PickerTileLook {selected_, mark, mark, c.hovered, c.pressed, false});
    }

protected:
    // The height does not depend on width, so both size queries return the fixed tile height.
    QSize computeNaturalSize() const override { return {240, height()}; }
    int computeHeight(int) const override { return height(); }

private:
    // The tile's heights: with and without a subtitle.
    int height() const { return department_.isEmpty() ? 58 : 64; }

    MiniProfile person_;
    QString department_;
    bool selected_;
    const QPointer<ImageLoader>& images_; // the list's, which outlives its rows
};

} // namespace

// A person missing from the departments map gets an empty department; the search text is built
// once from name, a space and department, so typing never refolds it.
QList<HandoverCandidate> handoverCandidates(
    const QList<Profile>& profiles, const QHash<QString, QString>& departments, const QString& me)
{
    QList<HandoverCandidate> out;
    out.reserve(profiles.size());
    for (const Profile& p : profiles) {
        if (p.id == me || p.isDisabled() || p.isBot())
            continue;
        const QString department = departments.value(p.id);
        out.append({MiniProfile {p.id, p.displayName, p.avatarUrl, p.role}, department,
            VnSearchText(p.displayName + u' ' + department)});
    }
    return out;
}

// Returns indices into candidates rather than copies, so a shown row maps back to its candidate;
// an empty query keeps every index, e.g. three candidates give 0, 1, 2.
QList<int> matchHandover(const QList<HandoverCandidate>& candidates, const QString& foldedQuery)
{
    QList<int> out;
    out.reserve(candidates.size());
    for (int i = 0; i < candidates.size(); ++i)
        if (foldedQuery.isEmpty() || candidates[i].text.folded.contains(foldedQuery))
            out << i;
    return out;
}

HandoverList::HandoverList(state::ProviderContainer& container, std::optional<QString> currentId, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , currentId_(std::move(currentId))
{
    // The stack's pages follow insertion order: 0 the list, 1 the message label, 2 the loading
    // view; the index checks below rely on it.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 8);
    column->setSpacing(8);
    search_ = new QLineEdit(this);
    search_->setObjectName(u"handoverSearch"_s);
    search_->setPlaceholderText(u"Tìm theo tên hoặc phòng ban"_s);
    search_->addAction(AppIcons::icon(u"magnifying-glass"_s, AppTheme::of(this).mutedText), QLineEdit::LeadingPosition);
    search_->setMinimumHeight(40);
    column->addWidget(search_);
    stack_ = new QStackedWidget(this);
    view_ = new list::ListView(stack_);
    view_->setObjectName(u"handoverList"_s);
    view_->setStickyEdge(list::Edge::Top);
    view_->setEstimatedRowHeight(64);
    view_->setSource(this);
    stack_->addWidget(view_);
    message_ = new QLabel(stack_);
    message_->setAlignment(Qt::AlignCenter);
    message_->setForegroundRole(QPalette::PlaceholderText);
    message_->setWordWrap(true);
    stack_->addWidget(message_);
    stack_->addWidget(new LoadingView(stack_));
    column->addWidget(stack_, 1);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The query is trimmed and normalized before it is matched against the folded candidate
        // texts.
        query_ = normalizeVn(text.trimmed());
        applyQuery();
    });
    connect(view_, &list::ListView::rowClicked, this, [this](int row, Qt::KeyboardModifiers) {
        // Row numbers index shown_, which maps to candidates_; a row outside shown_ is ignored.
        if (row >= 0 && row < shown_.size())
            emit picked(candidates_[shown_[row]].person);
    });
    // Built once from both lists, then again on a change of either.
    state::listen(this, container_, allProfilesProvider, [this](const auto&, const auto&) { rebuildCandidates(); });
    state::listen(this, container_, userDepartmentsProvider, [this](const auto&, const auto&) { rebuildCandidates(); });
    rebuildCandidates();
}

HandoverList::~HandoverList() = default;

void HandoverList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Pictures come through the cache of the window the picker opened in, known once shown.
    if (images_)
        return;
    // Reached once: after the first show images_ is set and the early return skips this.
    // Repainting the viewport on each finished load lets rows draw pictures that arrive late.
    images_ = ImageLoader::of(this);
    connect(images_, &ImageLoader::finished, view_->viewport(), [this] { view_->viewport()->update(); });
    view_->viewport()->update();
}

int HandoverList::rowCount() const
{
    return int(shown_.size());
}

const list::ListRow& HandoverList::rowAt(int index) const
{
    // shown_ maps the row position to a candidate index, and rows_ runs parallel to candidates_.
    return *rows_[size_t(shown_[index])];
}

void HandoverList::rebuildCandidates()
{
    // Read again on every change of either provider; a missing user id becomes an empty string,
    // which excludes nobody.
    const auto profiles = container_.read(allProfilesProvider);
    const auto departments = container_.read(userDepartmentsProvider);
    const QString me = container_.read(currentUserIdProvider).value_or(QString());
    // Without profiles the search field is hidden and the stack shows the error message on
    // failure, or the loading view while loading.
    if (!profiles.hasValue()) {
        search_->setVisible(false);
        message_->setText(profiles.hasError() ? u"Không tải được danh sách nhân sự."_s : QString());
        stack_->setCurrentIndex(profiles.hasError() ? 1 : 2);
        return;
    }
    search_->setVisible(true);
    // Departments still loading or failed count as none.
    candidates_ = handoverCandidates(profiles.value(), departments.valueOr({}), me);
    // Rows are rebuilt with the candidates so rows_[i] always paints candidates_[i]; the current
    // person, if any, is drawn selected.
    rows_.clear();
    rows_.reserve(size_t(candidates_.size()));
    for (const HandoverCandidate& c : std::as_const(candidates_))
        rows_.push_back(std::make_unique<HandoverRow>(c, currentId_ && c.person.id == currentId_, images_));
    // Applies the current query again so a data change keeps the user's search.
    applyQuery();
}

void HandoverList::applyQuery()
{
    shown_ = matchHandover(candidates_, query_);
    // The view is reset because the row count and mapping just changed; an empty result swaps in
    // the no-match message instead of an empty list.
    view_->reset();
    if (shown_.isEmpty()) {
        message_->setText(u"Không tìm thấy ai phù hợp."_s);
        stack_->setCurrentIndex(1);
    } else {
        message_->clear();
        stack_->setCurrentIndex(0);
    }
}

QStringList HandoverList::shownNames() const
{
    QStringList out;
    for (int i : shown_)
        out << candidates_[i].person.displayName;
    return out;
}

QString HandoverList::message() const
{
    // Reports text only while the message page is current, so the loading view and the list read
    // as no message.
    return stack_->currentIndex() == 1 ? message_->text() : QString();
}

// ---------------------------------------------------------------------------------------------

QCoro::Task<std::optional<LeaveType>> showLeaveTypePicker(QWidget* context, LeaveType current)
{
    // Builds a fresh body each time the sheet asks; each tile pops the route with its type as an
    // int, the only Int result the picker accepts.
    const auto build = [current](ModalRoute* route) -> QWidget* {
        QVBoxLayout* column = nullptr;
        QWidget* body = scrollingColumn(&column);
        const QList<TypeGroup> groups {
            {u"Nghỉ",
                {LeaveType::Annual, LeaveType::Unpaid, LeaveType::Sick, LeaveType::Regime, LeaveType::Maternity,
                    LeaveType::CompOff}},
            {u"Lệch giờ trong ngày", {LeaveType::Late, LeaveType::EarlyLeave, LeaveType::Out}},
            {u"Vẫn làm việc", {LeaveType::BusinessTrip, LeaveType::Remote}},
            {u"Khác", {LeaveType::Other}},
        };
        QWidget* inner = column->parentWidget();
        for (const TypeGroup& g : groups) {
            column->addWidget(groupCaption(QString::fromUtf16(g.title), inner));
            for (LeaveType t : g.types) {
                const bool selected = t == current;
                auto* tile = new LeavePickerTile(
                    new TypeBadge(leaves::leaveTypeIcon(t), selected), leaveTypeLabel(t), QString(), selected, inner);
                QObject::connect(tile, &QAbstractButton::clicked, route, [route, t] { route->pop(int(t)); });
                column->addWidget(tile);
            }
        }
        column->addStretch();
        return new LeavePickerShell(u"clipboard-text"_s, u"Loại đơn"_s, u"Chọn hình thức xin phép"_s, body);
    };
    const QVariant result = co_await showAdaptiveSheet(context, build, pickerOptions(560));
    // A close without a tile tap gives a non-Int result and yields std::nullopt.
    if (result.typeId() != QMetaType::Int)
        co_return std::nullopt;
    co_return LeaveType(result.toInt());
}

namespace {
// The approver list follows the pool provider while the picker is open.
class ApproverList : public QWidget {
public:
    ApproverList(state::ProviderContainer& container, std::optional<QString> currentId, ModalRoute* route)
        : container_(container)
        , currentId_(std::move(currentId))
        , route_(route)
    {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        stack_ = new QStackedWidget(this);
        outer->addWidget(stack_);
        stack_->addWidget(new LoadingView(stack_));
        auto* failed = new QLabel(u"Không tải được danh sách người duyệt."_s, stack_);
        failed->setAlignment(Qt::AlignCenter);
        stack_->addWidget(failed);
        // show() runs on each pool value, so the content follows loading, failure and updates
        // while the sheet is open.
        state::watch(this, container_, leaveApproverPoolProvider, [this](const auto& v) { show(v); });
    }

private:
    void show(const state::AsyncValue<QList<MiniProfile>>& v)
    {
        // Each new value discards the previous tile column; deleteLater defers its deletion to the
        // event loop.
        if (list_) {
            stack_->removeWidget(list_);
            list_->deleteLater();
            list_ = nullptr;
        }
        if (!v.hasValue()) {
            // Page 0 is loading and page 1 the failure text; an error while a reload is under way
            // still shows the loading view.
            stack_->setCurrentIndex(v.hasError() && !v.isLoading() ? 1 : 0);
            return;
        }
        QVBoxLayout* column = nullptr;
        list_ = scrollingColumn(&column);
        QWidget* inner = column->parentWidget();
        for (const MiniProfile& person : v.value()) {
            // A person without an id is never marked selected.
            const bool selected = person.id && person.id == currentId_;
            auto* tile = new LeavePickerTile(
                new LeavePickerAvatar(person, selected), person.displayName, QString(), selected, inner);
            // The popped value carries the whole MiniProfile, which the picker reads back as its
            // result.
            QObject::connect(tile, &QAbstractButton::clicked, route_,
                [route = route_, person] { route->pop(QVariant::fromValue(person)); });
            column->addWidget(tile);
        }
        column->addStretch();
        // The new column becomes an extra page and is brought to the front.
        stack_->addWidget(list_);
        stack_->setCurrentWidget(list_);
    }

    state::ProviderContainer& container_;
    std::optional<QString> currentId_;
    ModalRoute* route_;
    QStackedWidget* stack_ = nullptr;
    QWidget* list_ = nullptr;
};
} // namespace

QCoro::Task<std::optional<MiniProfile>> showApproverPicker(QWidget* context, std::optional<QString> currentId)
{
    // Without a provider container the picker returns nothing and no sheet opens.
    state::ProviderContainer* container = state::containerOf(context);
    if (!container)
        co_return std::nullopt;
    const auto build = [container, currentId](ModalRoute* route) -> QWidget* {
        return new LeavePickerShell(u"shield-check"_s, u"Chọn người duyệt"_s, u"Ban Giám Đốc"_s,
            new ApproverList(*container, currentId, route));
    };
    const QVariant result = co_await showAdaptiveSheet(context, build, pickerOptions(460));
    // Only a MiniProfile result counts; any other close yields std::nullopt.
    if (!result.canConvert<MiniProfile>() || result.typeId() != qMetaTypeId<MiniProfile>())
        co_return std::nullopt;
    co_return result.value<MiniProfile>();
}

QCoro::Task<std::optional<MiniProfile>> showHandoverPicker(QWidget* context, std::optional<QString> currentId)
{
    state::ProviderContainer* container = state::containerOf(context);
    if (!container)
        co_return std::nullopt;
    const auto build = [container, currentId](ModalRoute* route) -> QWidget* {
        auto* list = new HandoverList(*container, currentId);
        // The list's picked signal pops the route with that person, closing the sheet with it as
        // the result.
        QObject::connect(list, &HandoverList::picked, route,
            [route](const MiniProfile& person) { route->pop(QVariant::fromValue(person)); });
        return new LeavePickerShell(
            u"handshake"_s, u"Chọn người nhận bàn giao"_s, u"Người tiếp nhận công việc khi bạn vắng"_s, list);
    };
    const QVariant result = co_await showAdaptiveSheet(context, build, pickerOptions(560));
    if (!result.canConvert<MiniProfile>() || result.typeId() != qMetaTypeId<MiniProfile>())
        co_return std::nullopt;
    co_return result.value<MiniProfile>();
}

} // namespace tl
