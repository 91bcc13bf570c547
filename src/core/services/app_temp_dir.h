#pragma once

#include <QString>

namespace tl {

// The user's own temporary folder. The system's temporary folder is shared by every user on
// Linux, so files that others must not read or replace (archives being sent, HTML previews,
// video posters, voice clips) go below a folder of this user's with mode 0700: "teamlume-<uid>"
// in the system's temporary folder, or, when that name is taken by someone else or is not a
// plain folder, "tmp" in the user's cache folder. Created on first use; the same path for the
// whole process. Elsewhere it is the system's (per-user) temporary folder.
QString appTempDir();

} // namespace tl
