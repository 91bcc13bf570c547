#pragma once

#include "platform/state/providers.h"

namespace tl {

// The user's text size: a factor applied to every page of the window (1.0 = normal), kept in the
// preferences under "text_scale". Neither clamps nor rounds what it is given.
class TextScaleController : public state::Notifier<double> {
public:
    static constexpr const char* kStorageKey = "text_scale";

    // Shows the new factor at once, then stores it.
    void setScale(double scale);

protected:
    // The stored factor, or 1.0 when none (or no number) is stored.
    double build() override;
};

inline const state::NotifierProvider<TextScaleController> textScaleProvider {
    state::ProviderOptions {.name = "textScaleProvider"}};

} // namespace tl
