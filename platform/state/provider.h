#pragma once

// The state layer: providers, notifiers, families, asynchronous values and the per-window container.
#include "platform/state/async_value.h"
#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"
#include "platform/state/providers.h"
