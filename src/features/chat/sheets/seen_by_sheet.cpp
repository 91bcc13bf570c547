/*
 * Shows who has and has not read a message, in an adaptive sheet. SeenBySheet watches the group's
 * read-states provider and, on each value, splits the members by the message's creation time into
 * a seen section and a not-seen section, each headed by a count row, with the not-seen rows
 * dimmed. shownLines flattens the rows into text. openSeenBySheet caps the sheet at 60 % of the
 * window height and gives the list that height less 60 px.
 */
#include "src/features/chat/sheets/seen_by_sheet.h"

#include <QVBoxLayout>

#include "platform/state/widget_watch.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/relative_time.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/themed_label.h"
#include "src/features/chat/sheets/sheet_list.h"
#include "src/features/chat/sheets/sheet_person_row.h"
#include "src/features/chat/sheets/sheet_rules.h"

using namespace Qt::StringLiterals;

namespace tl {

// Only the creation time of the message is kept; the group id and the container are used just to
// set up the watch.
SeenBySheet::SeenBySheet(state::ProviderContainer& container, const QString& groupId, const QDateTime& createdAt,
    int maxListHeight, QWidget* parent)
    : QWidget(parent)
    , createdAt_(createdAt)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 8);
    column->setSpacing(0);
    auto* title = new ThemedLabel(u"Trạng thái xem"_s, TextSlot::TitleMedium, this);
    title->setSizeOverride(15);
    title->setWeightOverride(700);
    title->setAlignment(Qt::AlignCenter);
    title->setContentsMargins(16, 4, 16, 10);
    column->addWidget(title);
    column->addWidget(new Divider(this));
    list_ = new SheetList(maxListHeight, this);
    column->addWidget(list_, 1);
    // An error with no value clears the list, so stale names are not shown after a failed load.
    state::watch(
        this, container, groupReadStatesProvider(groupId), [this](const state::AsyncValue<QList<MemberRead>>& v) {
            // While loading the last list stays (empty before the first).
            if (const auto* members = v.valueOrNull())
                showMembers(*members);
            else if (v.hasError())
                showMembers({});
        });
}

void SeenBySheet::showMembers(const QList<MemberRead>& members)
{
    // Members are split against the message's creation time.
    const sheets::SeenSplit split = sheets::splitSeen(members, createdAt_);
    const QPointer<ImageLoader> images = ImageLoader::of(this);
    std::vector<std::unique_ptr<list::ListRow>> rows;
    if (!split.seen.isEmpty()) {
        // A section heading carries its count, and a section with no members is left out entirely.
        rows.push_back(std::make_unique<SheetSectionRow>(u"Đã xem · %1"_s.arg(split.seen.size())));
        for (const MemberRead& m : split.seen) {
            rows.push_back(
                std::make_unique<SheetPersonRow>(SheetPersonRowData {.avatarUrl = m.avatarUrl.value_or(QString()),
                                                     .name = m.displayName,
                                                     .subtitle = u"Đã xem "_s + relativeTime(*m.lastReadAt)},
                    images));
        }
    }
    if (!split.notSeen.isEmpty()) {
        rows.push_back(std::make_unique<SheetSectionRow>(u"Chưa xem · %1"_s.arg(split.notSeen.size())));
        for (const MemberRead& m : split.notSeen) {
            rows.push_back(
                std::make_unique<SheetPersonRow>(SheetPersonRowData {.avatarUrl = m.avatarUrl.value_or(QString()),
                                                     .name = m.displayName,
                                                     .avatarOpacity = 0.45,
                                                     .nameMuted = true},
                    images));
        }
    }
    list_->setRows(std::move(rows));
}

// A section row gives its text; a person row gives its name, or "name | subtitle" when the
// subtitle is not empty; other row kinds are skipped.
QStringList SeenBySheet::shownLines() const
{
    QStringList out;
    for (int i = 0; i < list_->rowCount(); ++i) {
        const list::ListRow& row = list_->rowAt(i);
        if (const auto* section = dynamic_cast<const SheetSectionRow*>(&row))
            out.append(section->text());
        else if (const auto* person = dynamic_cast<const SheetPersonRow*>(&row))
            out.append(person->data().subtitle.isEmpty() ? person->data().name
                                                         : person->data().name + u" | "_s + person->data().subtitle);
    }
    return out;
}

ModalRoute* openSeenBySheet(QWidget* context, const QString& groupId, const Message& message)
{
    auto* container = state::containerOf(context);
    if (!container)
        return nullptr;
    QPointer<state::ProviderContainer> owner(container);
    const QDateTime createdAt = message.createdAt;
    // Without a window, 800 px is assumed, giving a 480 px sheet cap and a 420 px list.
    const int windowHeight = context->window() ? context->window()->height() : 800;
    AdaptiveSheetOptions options;
    options.showDragHandle = true;
    // For example, a window 1000 px high caps the sheet at 600 px and the list at 540 px.
    options.dialogMaxHeight = windowHeight * 0.6;
    options.accessibleName = u"Trạng thái xem"_s;
    return openAdaptiveSheet(
        context,
        [owner, groupId, createdAt, windowHeight](ModalRoute*) -> QWidget* {
            // The title and handle take about 60 px of the 60 % the sheet may take.
            return new SeenBySheet(*owner, groupId, createdAt, int(windowHeight * 0.6) - 60);
        },
        options);
}

QCoro::Task<> showSeenBySheet(QWidget* context, QString groupId, Message message)
{
    // Completes at once when the context has no provider container, because then no route opens.
    if (auto* route = openSeenBySheet(context, groupId, message))
        co_await routeResult(route);
}

} // namespace tl
