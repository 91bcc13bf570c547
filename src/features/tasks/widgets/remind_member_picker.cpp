/*
 * Lets the user tick the members to remind and hands their ids back through a modal route. ticked_
 * runs parallel to members_ and to the list rows. toggle flips one entry, swaps in a new row that
 * carries the mark, and calls refresh to relabel the two buttons. The send button pops the route
 * with the ticked ids. pickMembersToRemind shows the picker as an adaptive sheet, awaits its close
 * and maps the ids back to members.
 */
#include "src/features/tasks/widgets/remind_member_picker.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/list/list_row.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/tasks/task_tile_rules.h"

namespace tl {

QString remindToggleLabel(bool allSelected)
{
    return allSelected ? QStringLiteral("Bỏ chọn hết") : QStringLiteral("Chọn tất cả");
}

QString remindSendLabel(int selected)
{
    // 0 and 1 both give the plain label, and refresh disables the button at 0; e.g. 3 gives the
    // counted form with 3 in place of %1.
    return selected > 1 ? QStringLiteral("Nhắc %1 người").arg(selected) : QStringLiteral("Nhắc");
}

namespace {

// The tick state is fixed at construction; toggling a member replaces its row.
class MemberRow : public list::ListRow {
public:
    MemberRow(MiniProfile member, bool ticked, QPointer<ImageLoader> images)
        : member_(std::move(member))
        , ticked_(ticked)
        , images_(std::move(images))
    {
    }
    void paint(QPainter& p, const list::RowPaintContext& c) const override
    {
        const AppTheme& t = c.theme;
        p.setRenderHint(QPainter::Antialiasing);
        list::paintRowState(p, c);
        // A 36-pixel avatar is centred in the row, and a 20-pixel box sits 12 pixels from the
        // right edge.
        const QRectF face(12, (c.height - 36) / 2.0, 36, 36);
        avatar::paintFromLoader(
            &p, face, images_, c.devicePixelRatio, member_.avatarUrl.value_or(QString()), member_.displayName);
        const QRectF box(c.width - 12 - 20, (c.height - 20) / 2.0, 20, 20);
        if (ticked_) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(kTaskGreen));
            p.drawRoundedRect(box, 4, 4);
            AppIcons::paint(&p, box.adjusted(3, 3, -3, -3), QStringLiteral("check"), Qt::white, AppIcons::Style::Solid);
        } else {
            p.setPen(QPen(t.mutedText, 1.5));
            p.setBrush(Qt::NoBrush);
            // The outline is inset by half its 1.5-pixel pen, so the stroke stays inside the same
            // 20-pixel box the ticked fill uses.
            p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
        }
        const qreal x = face.right() + 12;
        // The name fills the space between face and box with 12 pixels on each side; e.g. a
        // 300-wide row gives x = 60 and room = 268 - 12 - 60 = 196.
        const qreal room = box.left() - 12 - x;
        QFont name = t.text.bodyMedium.font();
        name.setWeight(QFont::DemiBold);
        p.setFont(name);
        p.setPen(t.strongText);
        p.drawText(QRectF(x, 0, room, c.height), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(name).elidedText(member_.displayName, Qt::ElideRight, room));
    }

protected:
    QSize computeNaturalSize() const override { return {240, RemindMemberPicker::kRowHeight}; }
    int computeHeight(int) const override { return RemindMemberPicker::kRowHeight; }

private:
    MiniProfile member_;
    bool ticked_;
    QPointer<ImageLoader> images_;
};

} // namespace

class RemindMemberPicker::Source : public list::ListSource {
public:
    std::vector<std::unique_ptr<MemberRow>> rows;
    int rowCount() const override { return int(rows.size()); }
    const list::ListRow& rowAt(int index) const override { return *rows[std::size_t(index)]; }
};

RemindMemberPicker::RemindMemberPicker(QList<MiniProfile> members, ModalRoute* route, QWidget* parent)
    : QWidget(parent)
    , members_(std::move(members))
    , ticked_(members_.size(), false)
    , route_(route)
    , source_(std::make_unique<Source>())
{
    setObjectName(QStringLiteral("remindPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Nhắc thành viên nào?"), this);
    title->setObjectName(QStringLiteral("remindPickerTitle"));
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(16);
    title->setFont(f);
    head->addWidget(title, 1);
    all_ = textButton(remindToggleLabel(false), this);
    all_->setObjectName(QStringLiteral("remindToggleAll"));
    connect(all_, &QPushButton::clicked, this, &RemindMemberPicker::toggleAll);
    head->addWidget(all_);
    column->addLayout(head);
    view_ = new list::ListView(this);
    view_->setObjectName(QStringLiteral("remindList"));
    view_->setStickyEdge(list::Edge::Top);
    view_->setEstimatedRowHeight(kRowHeight);
    view_->setSource(source_.get());
    // As tall as its rows; the sheet or dialog scrolls beyond its own limit.
    view_->setFixedHeight(std::max<int>(1, int(members_.size())) * kRowHeight);
    connect(view_, &list::ListView::rowClicked, this, [this](int row, Qt::KeyboardModifiers) { toggle(row); });
    connect(ImageLoader::of(this), &ImageLoader::finished, view_->viewport(), [this] { view_->viewport()->update(); });
    column->addWidget(view_, 1);
    send_ = filledButton(remindSendLabel(0), this);
    send_->setObjectName(QStringLiteral("remindSend"));
    connect(send_, &QPushButton::clicked, this, [this] {
        // Nothing is sent while no member with an id is ticked; the route receives the ids as a
        // string list.
        if (route_ && !selectedIds().isEmpty())
            route_->pop(QVariant(selectedIds()));
    });
    column->addWidget(send_);
    const QPointer<ImageLoader> images = ImageLoader::of(this);
    // Rows are built in members_ order, so a row index is also a member index for toggle and
    // selectedIds.
    for (const MiniProfile& m : members_)
        source_->rows.push_back(std::make_unique<MemberRow>(m, false, images));
    view_->reset();
    refresh();
}

RemindMemberPicker::~RemindMemberPicker() = default;

QStringList RemindMemberPicker::selectedIds() const
{
    QStringList out;
    for (int i = 0; i < members_.size(); ++i)
        if (ticked_.at(i) && members_.at(i).id)
            out.append(*members_.at(i).id);
    return out;
}

void RemindMemberPicker::toggle(int row)
{
    if (row < 0 || row >= members_.size())
        return;
    ticked_[row] = !ticked_.at(row);
    source_->rows[std::size_t(row)]
        = std::make_unique<MemberRow>(members_.at(row), ticked_.at(row), ImageLoader::of(this));
    // Only the changed row is redrawn, so the list keeps its scroll position.
    view_->rowsChanged(row, 1);
    refresh();
}

void RemindMemberPicker::toggleAll()
{
    // all is true when no member is unticked. Each member whose tick equals all is flipped, so
    // when all are ticked every one is cleared; otherwise only the unticked ones are ticked. E.g.
    // ticked, unticked, ticked ticks just the middle one. With no members the loop does nothing.
    const bool all = !ticked_.contains(false);
    for (int i = 0; i < members_.size(); ++i)
        if (ticked_.at(i) == all)
            toggle(i);
}

void RemindMemberPicker::refresh()
{
    const int count = int(selectedIds().size());
    // The emptiness check keeps an empty list from showing the clear-all label, since an empty
    // ticked_ contains no false.
    all_->setText(remindToggleLabel(!members_.isEmpty() && !ticked_.contains(false)));
    send_->setText(remindSendLabel(count));
    // The count comes from selectedIds, so ticks on members without an id do not enable sending.
    send_->setEnabled(count > 0);
}

QCoro::Task<QList<MiniProfile>> pickMembersToRemind(QWidget* context, QList<MiniProfile> members)
{
    AdaptiveSheetOptions options;
    options.dialogMaxWidth = 420;
    options.dialogMaxHeight = 480;
    options.dialogScrollable = true;
    options.showDragHandle = true;
    options.useSafeArea = true;
    options.accessibleName = QStringLiteral("Nhắc thành viên nào?");
    // Named before the wait: GCC releases temporaries of an awaited expression twice.
    const ModalBuilder build
        = [members](ModalRoute* route) -> QWidget* { return new RemindMemberPicker(members, route); };
    QCoro::Task<QVariant> showing = showAdaptiveSheet(context, build, options);
    const QVariant closed = co_await std::move(showing);
    const QStringList ids = closed.toStringList(); // empty when dismissed
    QList<MiniProfile> out;
    // The result follows the order of members, not the order of the returned ids; members without
    // an id never match.
    for (const MiniProfile& m : members)
        if (m.id && ids.contains(*m.id))
            out.append(m);
    co_return out;
}

} // namespace tl
