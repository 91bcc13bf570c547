#pragma once

// Filing a chat under one of the user's tags from the chat list's row: the picker sheet, the tag
// name dialog and the flow that sets the chat's tag (or first creates a new one).

#include "platform/state/providers.h"
#include "src/core/models/chat_tag.h"
#include "src/core/models/group_with_preview.h"

#include <QJsonObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace tl {

class ModalRoute;

// The tag rows the picker reads and the one write it makes ("chat_tags"); tests override it.
struct ChatTagsAccess {
    std::function<QCoro::Task<QList<ChatTag>>()> fetch; // the user's tags, in tag order
    std::function<QCoro::Task<ChatTag>(QString name)> create; // throws when refused
    std::function<QCoro::Task<>(QString id, QJsonObject changes)> change; // name, sort_order, collapsed
    std::function<QCoro::Task<>(QString id)> remove;
};
extern const state::Provider<ChatTagsAccess> chatTagsAccessProvider;

// The picker's values: a tag id, "" for no tag, "+" for a new tag; nothing when dismissed.
ModalRoute* openTagPickerSheet(
    QWidget* context, const QList<ChatTag>& tags, const std::optional<QString>& currentTagId);
QCoro::Task<std::optional<QString>> showTagPickerSheet(
    QWidget* context, QList<ChatTag> tags, std::optional<QString> currentTagId);

// A tag's own actions: "rename", "up" (not for the first), "down" (not for the last), "delete".
ModalRoute* openTagActionsSheet(QWidget* context, const ChatTag& tag, bool first, bool last);

// A tag's name, trimmed and never blank (at most 40 characters); nothing when cancelled.
ModalRoute* openTagNameDialog(QWidget* context, const QString& initial, const QString& title);
QCoro::Task<std::optional<QString>> showTagNameDialog(
    QWidget* context, QString initial = {}, QString title = QStringLiteral("Tạo tag mới"));

// The whole flow; it reports only through toasts and completes when it is over.
QCoro::Task<> showTagPicker(QWidget* context, GroupWithPreview chat);

} // namespace tl
