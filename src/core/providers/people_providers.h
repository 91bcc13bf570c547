#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "platform/state/providers.h"
#include "src/core/models/profile.h"

namespace tl {

// The organisation's people, for every screen. Each reads the backend through the window's
// backend client and is cached in the window's container until invalidated.

// Every profile, by display name (rows without one last).
extern const state::FutureProvider<QList<Profile>> allProfilesProvider;
// The members of one chat group, each with their role in that group (a bot stays a bot).
extern const state::FutureProviderFamily<QList<Profile>, QString> groupMembersProvider;
// One profile by id; none for an empty id or an unknown one. Dropped with its last watcher.
extern const state::FutureProviderFamily<std::optional<Profile>, QString> profileByIdProvider;
// A user's e-mail through the web API; none when it has none or fails.
extern const state::FutureProviderFamily<std::optional<QString>, QString> userEmailProvider;
// User id → department name; empty on any failure.
extern const state::FutureProvider<QHash<QString, QString>> userDepartmentsProvider;
// Whether the signed-in user belongs to the board group; false without a user or a board.
extern const state::FutureProvider<bool> isBoardMemberProvider;

// The member list of a "group_members" answer with embedded "profiles" (exposed for tests).
// Throws when a row's profile is missing or unreadable.
QList<Profile> readGroupMembers(const QJsonArray& rows);
// The department map of an "employee_departments" answer; rows without text values are skipped.
QHash<QString, QString> readDepartments(const QJsonArray& rows);

} // namespace tl
