#pragma once

#include <QString>

#include <optional>

namespace tl {

// The "type" text of a sub-window's JSON argument; no value for anything that is not a JSON
// object with a text "type". Never fails.
std::optional<QString> subWindowType(const QString& argument);

} // namespace tl
