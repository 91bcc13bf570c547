#pragma once

// The version name and build number of this build (from the CMake project and
// TEAMLUME_BUILD_NUMBER).
#include <teamlume/app_version_info.h>
