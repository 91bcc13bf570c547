#include "src/features/calendar/widgets/participants_picker.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/people_providers.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/picker_shell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

Q_DECLARE_METATYPE(QList<tl::MiniProfile>)

namespace tl {

ParticipantsList::ParticipantsList(
    state::ProviderContainer& container, const QList<MiniProfile>& current, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    for (const MiniProfile& p : current) {
        if (!p.id)
            continue;
        if (!byId_.contains(*p.id))
            order_.append(*p.id);
        byId_.insert(*p.id, p);
    }
    auto* column = new QVBoxLayout(this);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Tìm theo tên hoặc phòng ban"));
    search_->setClearButtonEnabled(true);
    column->addWidget(search_);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    rows_ = new QWidget;
    rowsLayout_ = new QVBoxLayout(rows_);
    scroll->setWidget(rows_);
    column->addWidget(scroll, 1);
    column->addWidget(new Divider(this));
    auto* footer = new QHBoxLayout;
    count_ = new QLabel(this);
    auto* cancel = textButton(QStringLiteral("Huỷ"), this);
    done_ = filledButton({}, this);
    footer->addWidget(count_, 1);
    footer->addWidget(cancel);
    footer->addWidget(done_);
    column->addLayout(footer);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = normalizeVn(text.trimmed());
        rebuildRows();
    });
    connect(cancel, &QPushButton::clicked, this, [this] { emit finished(std::nullopt); });
    connect(done_, &QPushButton::clicked, this, [this] { emit finished(picked()); });

    state::watch(this, container_, currentUserIdProvider, [this](const auto&) { rebuildCandidates(); });
    state::watch(this, container_, allProfilesProvider, [this](const auto&) { rebuildCandidates(); });
    state::watch(this, container_, userDepartmentsProvider, [this](const auto&) { rebuildCandidates(); });
}

QList<MiniProfile> ParticipantsList::picked() const
{
    QList<MiniProfile> out;
    for (const QString& id : order_)
        out.append(byId_.value(id));
    return out;
}

void ParticipantsList::toggle(const MiniProfile& person)
{
    if (!person.id)
        return;
    if (byId_.remove(*person.id)) {
        order_.removeAll(*person.id);
    } else {
        byId_.insert(*person.id, person);
        order_.append(*person.id);
    }
    rebuildRows();
}

void ParticipantsList::rebuildCandidates()
{
    const auto profiles = container_.read(allProfilesProvider);
    const auto departments = container_.read(userDepartmentsProvider);
    const std::optional<QString> me = container_.read(currentUserIdProvider);
    loaded_ = profiles.hasValue();
    failed_ = !loaded_ && profiles.hasError();
    candidates_.clear();
    if (loaded_) {
        const QHash<QString, QString> deps = departments.valueOr({});
        for (const Profile& p : profiles.value()) {
            if ((me && p.id == *me) || p.isDisabled() || p.isBot())
                continue;
            const QString dep = deps.value(p.id);
            candidates_.append({MiniProfile {p.id, p.displayName, p.avatarUrl, p.role}, dep,
                VnSearchText(p.displayName + QLatin1Char(' ') + dep)});
        }
    }
    rebuildRows();
}

void ParticipantsList::rebuildRows()
{
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    search_->setVisible(loaded_);
    if (!loaded_) {
        rowsLayout_->addWidget(
            new QLabel(failed_ ? QStringLiteral("Không tải được danh sách nhân sự.") : QStringLiteral("…"), rows_), 0,
            Qt::AlignCenter);
    } else {
        int shown = 0;
        for (const Candidate& c : std::as_const(candidates_)) {
            if (!query_.isEmpty() && !c.text.folded.contains(query_))
                continue;
            const bool selected = byId_.contains(*c.person.id);
            auto* tile = new LeavePickerTile(
                new LeavePickerAvatar(c.person, selected), c.person.displayName, c.department, selected, rows_);
            connect(tile, &QAbstractButton::clicked, this, [this, p = c.person] { toggle(p); });
            rowsLayout_->addWidget(tile);
            ++shown;
        }
        if (shown == 0)
            rowsLayout_->addWidget(new QLabel(QStringLiteral("Không tìm thấy ai phù hợp."), rows_), 0, Qt::AlignCenter);
    }
    rowsLayout_->addStretch();
    const qsizetype n = order_.size();
    count_->setText(n == 0 ? QStringLiteral("Chưa chọn ai") : QStringLiteral("Đã chọn %1 người").arg(n));
    done_->setText(QStringLiteral("Xong (%1)").arg(n));
}

QStringList ParticipantsList::shownNames() const
{
    QStringList out;
    for (int i = 0; i < rowsLayout_->count(); ++i)
        if (auto* tile = qobject_cast<LeavePickerTile*>(rowsLayout_->itemAt(i)->widget()))
            out << tile->title();
    return out;
}

QAbstractButton* ParticipantsList::row(const QString& name) const
{
    for (int i = 0; i < rowsLayout_->count(); ++i)
        if (auto* tile = qobject_cast<LeavePickerTile*>(rowsLayout_->itemAt(i)->widget()))
            if (tile->title() == name)
                return tile;
    return nullptr;
}

QCoro::Task<std::optional<QList<MiniProfile>>> showParticipantsPicker(QWidget* context, QList<MiniProfile> current)
{
    state::ProviderContainer* container = state::containerOf(context);
    if (!container)
        co_return std::nullopt;
    AdaptiveSheetOptions options;
    options.isScrollControlled = true;
    options.useSafeArea = true;
    options.showDragHandle = true;
    options.dialogMaxHeight = 560;
    // Named, not a temporary of the awaited call: GCC 12 destroys such a closure twice.
    const auto build = [container, current](ModalRoute* route) {
        auto* list = new ParticipantsList(*container, current);
        QObject::connect(list, &ParticipantsList::finished, route,
            [route](std::optional<QList<MiniProfile>> v) { route->pop(v ? QVariant::fromValue(*v) : QVariant()); });
        return new LeavePickerShell(QStringLiteral("users"), QStringLiteral("Chọn người tham gia"),
            QStringLiteral("Ai được chọn sẽ thấy lịch và được bot nhắc khi tới giờ"), list);
    };
    const QVariant result = co_await showAdaptiveSheet(context, build, options);
    if (!result.canConvert<QList<MiniProfile>>())
        co_return std::nullopt;
    co_return result.value<QList<MiniProfile>>();
}

} // namespace tl
