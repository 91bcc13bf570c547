#pragma once

#include <QString>

namespace tl {

// The user's own temporary folder: recordings, posters and archives made here never sit in the
// shared /tmp where other accounts could read or replace them. A folder of the user's cache
// location, mode 0700, created on demand (a folder found with wider rights is narrowed first).
// Empty when it cannot be made private.
QString appTempDir();

} // namespace tl
