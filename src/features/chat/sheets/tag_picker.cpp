/*
 * Reads, creates, changes and removes the user's chat tags on the backend, and builds the sheets
 * and dialog that pick a tag, act on a tag or name one. showTagPicker drives the flow for one
 * chat: it reads ChatTagsAccess from the widget's provider container, fetches the tags, shows the
 * picker, and either asks for a name and creates a tag or stores the chosen id through the
 * all-groups notifier. The sheets report their choice by popping a QString from their route, and
 * the show* coroutines turn dismissal or any other value into nullopt. After each await the
 * QPointer guards are checked again, because the widget or container can be destroyed meanwhile.
 */
#include "src/features/chat/sheets/tag_picker.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/models/merge_sort.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/choice_row.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/themed_label.h"
#include "src/features/chat/providers/all_groups_notifier.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace tl {

namespace {

// Cap on a tag name's length, enforced by the name field's setMaxLength in openTagNameDialog.
constexpr int kNameLimit = 40;
// Shared by the fetch and by the insert's select, so both return rows that ChatTag::fromJson can
// parse.
const QString kColumns = QStringLiteral("id, name, sort_order, collapsed, created_at");

// Gives an empty list when the container is gone or there is no signed-in user, rather than
// throwing.
QCoro::Task<QList<ChatTag>> fetchTags(QPointer<state::ProviderContainer> container)
{
    if (!container)
        co_return {};
    const std::optional<QString> me = container->read(currentUserIdProvider);
    if (!me)
        co_return {};
    // Only rows whose user_id is the current user; a reply that is not a JSON array gives an empty
    // array, so no tags.
    const QJsonValue rows
        = co_await backendClient(*container).from(QStringLiteral("chat_tags")).select(kColumns).eq("user_id", *me);
    QList<ChatTag> tags;
    for (const QJsonValue& row : rows.toArray())
        tags.append(ChatTag::fromJson(row.toObject()));
    // ChatTag::compare is three-way, so "< 0" turns it into the less-than that mergeSort expects.
    mergeSort(tags, [](const ChatTag& a, const ChatTag& b) { return ChatTag::compare(a, b) < 0; });
    co_return tags;
}

// Throws instead of returning empty because there is no ChatTag to return; the caller catches
// std::exception.
QCoro::Task<ChatTag> createTag(QPointer<state::ProviderContainer> container, QString name)
{
    if (!container)
        throw std::runtime_error("no window");
    // The backend makes the caller the owner; the new tag goes after the others.
    const QList<ChatTag> tags = co_await fetchTags(container);
    // One past the highest sort_order, never below 0: orders 0, 3, 1 give 4, and no tags give 0.
    qint64 order = 0;
    for (const ChatTag& t : tags)
        order = std::max(order, t.sortOrder + 1);
    const QJsonObject row {{"name", name}, {"sort_order", order}};
    // single() makes the reply the one inserted row, read back with kColumns so it carries the id
    // the backend gave it.
    const QJsonValue stored = co_await backendClient(*container)
                                  .from(QStringLiteral("chat_tags"))
                                  .insert(row)
                                  .select(kColumns)
                                  .single()
                                  .execute();
    co_return ChatTag::fromJson(stored.toObject());
}

// Writes only the given fields to the one tag whose id matches; an unknown id matches no row.
QCoro::Task<> changeTag(QPointer<state::ProviderContainer> container, QString id, QJsonObject changes)
{
    if (!container)
        throw std::runtime_error("no window");
    co_await backendClient(*container).from(QStringLiteral("chat_tags")).update(changes).eq("id", id).execute();
}

QCoro::Task<> removeTag(QPointer<state::ProviderContainer> container, QString id)
{
    if (!container)
        throw std::runtime_error("no window");
    co_await backendClient(*container).from(QStringLiteral("chat_tags")).delete_().eq("id", id).execute();
}

// A row of the picker; the current choice carries a check mark at its end.
QWidget* pickerRow(
    QWidget* parent, ModalRoute* route, const QString& icon, const QString& label, const QString& value, bool current)
{
    // A wrapper so the check label can sit beside the ChoiceRow; the 16 px right margin keeps the
    // check off the edge.
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 16, 0);
    auto* choice = new ChoiceRow(icon, label, ChoiceRow::Look::ListTile, line);
    choice->setObjectName(QStringLiteral("tagChoice"));
    // Kept as dynamic properties, so a row's value and whether it is current can be read back from
    // the widget.
    choice->setProperty("value", value);
    choice->setProperty("current", current);
    // The value is captured by copy and popped as the route's result; with route as the context
    // object, the connection ends when the route is destroyed.
    QObject::connect(choice, &ChoiceRow::clicked, route, [route, value] { route->pop(value); });
    row->addWidget(choice, 1);
    if (current) {
        auto* check = new QLabel(line);
        check->setPixmap(AppIcons::icon(QStringLiteral("check"), AppTheme::of(parent).scheme.primary).pixmap(18, 18));
        row->addWidget(check);
    }
    return line;
}

} // namespace

// The container is held as a QPointer, so each function fails or returns empty after the container
// is destroyed instead of dereferencing it.
const state::Provider<ChatTagsAccess> chatTagsAccessProvider {
    [](state::Ref& ref) {
        QPointer<state::ProviderContainer> container(&ref.container());
        return ChatTagsAccess {
            .fetch = [container] { return fetchTags(container); },
            .create = [container](QString name) { return createTag(container, std::move(name)); },
            .change = [container](QString id,
                          QJsonObject changes) { return changeTag(container, std::move(id), std::move(changes)); },
            .remove = [container](QString id) { return removeTag(container, std::move(id)); },
        };
    },
    state::ProviderOptions {.name = "chatTagsAccessProvider"}};

// A known current tag gets the check; otherwise the "no tag" row does. Example: current id "x"
// with no tag "x" in the list gives known = false, so "Không gắn tag" is checked.
ModalRoute* openTagPickerSheet(QWidget* context, const QList<ChatTag>& tags, const std::optional<QString>& currentTagId)
{
    // A tag id that names no tag (a deleted one) counts as no tag.
    const bool known = currentTagId
        && std::any_of(tags.cbegin(), tags.cend(), [&](const ChatTag& t) { return t.id == *currentTagId; });
    AdaptiveSheetOptions options;
    options.showDragHandle = true;
    options.dialogScrollable = true;
    options.accessibleName = QStringLiteral("Gắn tag");
    return openAdaptiveSheet(
        context,
        [tags, currentTagId, known](ModalRoute* route) -> QWidget* {
            auto* box = new QWidget;
            box->setObjectName(QStringLiteral("tagPicker"));
            auto* column = new QVBoxLayout(box);
            column->setContentsMargins(0, 12, 0, 16);
            column->setSpacing(2);
            auto* title = new ThemedLabel(QStringLiteral("Gắn tag"), TextSlot::TitleLarge, box);
            title->setWeightOverride(700);
            title->setContentsMargins(22, 0, 22, 8);
            column->addWidget(title);
            // With distinct ids, one row at most matches, and the "no tag" row takes the check
            // only when none does.
            for (const ChatTag& t : tags)
                column->addWidget(
                    pickerRow(box, route, QStringLiteral("tag"), t.name, t.id, known && t.id == *currentTagId));
            // An empty QString is the "no tag" value, which showTagPicker maps to nullopt.
            column->addWidget(
                pickerRow(box, route, QStringLiteral("tray"), QStringLiteral("Không gắn tag"), QString(), !known));
            column->addWidget(new Divider(box));
            // "+" is the new-tag value; it is never checked.
            column->addWidget(pickerRow(
                box, route, QStringLiteral("plus"), QStringLiteral("Tạo tag mới…"), QStringLiteral("+"), false));
            return box;
        },
        options);
}

// An invalid variant (dismissal) or a value that is not a string both become nullopt.
QCoro::Task<std::optional<QString>> showTagPickerSheet(
    QWidget* context, QList<ChatTag> tags, std::optional<QString> currentTagId)
{
    const QVariant value = co_await routeResult(openTagPickerSheet(context, tags, currentTagId));
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return value.toString();
}

// first hides "up" and last hides "down"; a lone tag is both, leaving only rename and delete.
ModalRoute* openTagActionsSheet(QWidget* context, const ChatTag& tag, bool first, bool last)
{
    AdaptiveSheetOptions options;
    options.showDragHandle = true;
    options.dialogScrollable = true;
    options.accessibleName = tag.name;
    return openAdaptiveSheet(
        context,
        [tag, first, last](ModalRoute* route) -> QWidget* {
            auto* box = new QWidget;
            box->setObjectName(QStringLiteral("tagActions"));
            auto* column = new QVBoxLayout(box);
            column->setContentsMargins(0, 12, 0, 16);
            column->setSpacing(2);
            auto* title = new ThemedLabel(tag.name, TextSlot::TitleLarge, box);
            title->setWeightOverride(700);
            title->setContentsMargins(22, 0, 22, 8);
            column->addWidget(title);
            column->addWidget(pickerRow(box, route, QStringLiteral("pencil-simple"), QStringLiteral("Đổi tên"),
                QStringLiteral("rename"), false));
            if (!first)
                column->addWidget(pickerRow(box, route, QStringLiteral("arrow-up"), QStringLiteral("Chuyển lên trên"),
                    QStringLiteral("up"), false));
            if (!last)
                column->addWidget(pickerRow(box, route, QStringLiteral("arrow-down"),
                    QStringLiteral("Chuyển xuống dưới"), QStringLiteral("down"), false));
            QWidget* remove = pickerRow(
                box, route, QStringLiteral("trash"), QStringLiteral("Xoá tag"), QStringLiteral("delete"), false);
            // The ChoiceRow sits inside the wrapper pickerRow returns, so it is found by type to
            // mark it destructive.
            if (auto* choice = remove->findChild<ChoiceRow*>())
                choice->setDestructive(true);
            column->addWidget(remove);
            return box;
        },
        options);
}

ModalRoute* openTagNameDialog(QWidget* context, const QString& initial, const QString& title)
{
    return openAppDialog(context, [initial, title](ModalRoute* route) -> QWidget* {
        auto* field = new QLineEdit;
        field->setObjectName(QStringLiteral("tagNameField"));
        field->setMaxLength(kNameLimit);
        field->setPlaceholderText(QStringLiteral("VD: Tài chính, Ads, Hệ thống…"));
        field->setText(initial);
        auto* save = AppDialogAction::primary(QStringLiteral("Lưu"));
        save->setObjectName(QStringLiteral("tagNameSave"));
        // Trims before checking, so Enter or Save on a blank or all-space field keeps the dialog
        // open; the popped name is the trimmed one.
        const auto submit = [route, field] {
            const QString name = field->text().trimmed();
            if (!name.isEmpty())
                route->pop(name);
        };
        QObject::connect(save, &QPushButton::clicked, field, submit);
        QObject::connect(field, &QLineEdit::returnPressed, field, submit);
        // Save is enabled only while the trimmed text is non-blank; calling follow once below sets
        // that state for the initial text.
        const auto follow = [save, field] { save->setEnabled(!field->text().trimmed().isEmpty()); };
        QObject::connect(field, &QLineEdit::textChanged, save, follow);
        follow();
        field->setFocus();
        // The cancel action gets the field as its owner widget; the dialog's content is the field
        // itself.
        return new AppDialog({.title = title, .content = field, .actions = {AppDialogAction::cancel(field), save}});
    });
}

QCoro::Task<std::optional<QString>> showTagNameDialog(QWidget* context, QString initial, QString title)
{
    const QVariant value = co_await routeResult(openTagNameDialog(context, initial, title));
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return value.toString();
}

// Returns early on every lost guard: self for the widget, container for the providers.
QCoro::Task<> showTagPicker(QWidget* context, GroupWithPreview chat)
{
    QPointer<QWidget> self(context);
    QPointer<state::ProviderContainer> container(state::containerOf(context));
    if (!container)
        co_return;
    const ChatTagsAccess access = container->read(chatTagsAccessProvider);
    QList<ChatTag> tags;
    // On a failed fetch the tag list stays empty, so the picker shows only the "no tag" and
    // new-tag rows.
    try {
        tags = co_await access.fetch();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[chat] tags:" << e.what(); // the picker still offers a new tag
    }
    if (!self)
        co_return;
    const std::optional<QString> value = co_await showTagPickerSheet(context, tags, chat.tagId);
    if (!self || !container || !value)
        co_return;
    if (*value == QLatin1String("+")) {
        const std::optional<QString> name = co_await showTagNameDialog(context);
        if (!self || !container || !name)
            co_return;
        // Stays nullopt when create throws, which leads to the error toast below.
        std::optional<ChatTag> made;
        try {
            made = co_await access.create(*name);
        } catch (const std::exception& e) {
            qDebug().noquote() << "[chat] create tag:" << e.what();
        }
        if (!self || !container)
            co_return;
        if (!made) {
            showAppError(context, QStringLiteral("Không tạo được tag"));
            co_return;
        }
        // The new tag is set on the chat before the success toast, and the toast is shown only if
        // the widget is still alive.
        co_await container->notifier(allGroupsProvider)->setTag(chat.group.id, made->id);
        if (self)
            showAppSuccess(context, QStringLiteral("Đã gắn tag \"%1\"").arg(made->name));
        co_return;
    }
    // Computed the same way as in openTagPickerSheet, so "current" means the same thing here as in
    // the sheet.
    const bool known
        = chat.tagId && std::any_of(tags.cbegin(), tags.cend(), [&](const ChatTag& t) { return t.id == *chat.tagId; });
    // The picker's "" for "no tag" becomes nullopt, the same form as chat.tagId.
    const std::optional<QString> chosen = value->isEmpty() ? std::nullopt : value;
    // Choosing the current tag writes nothing; a tag id of a deleted tag counts as a change.
    if (chosen == chat.tagId && (known || !chosen))
        co_return;
    // Example: tagId "a" names a deleted tag and the user picks "no tag", so chosen is nullopt,
    // unequal to "a", and null is written. With no tag and "no tag" picked, nothing is written.
    co_await container->notifier(allGroupsProvider)->setTag(chat.group.id, chosen);
}

} // namespace tl
