/*
 * Marks channel classes exported when building the library and imported elsewhere.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(TL_CHANNELS_BUILD)
#define TL_CHANNELS_EXPORT Q_DECL_EXPORT
#else
#define TL_CHANNELS_EXPORT Q_DECL_IMPORT
#endif
