#pragma once

#include <memory>

#include "platform/state/notifier.h"
#include "platform/state/providers.h"
#include "src/features/chat/media_window/media_window_payload.h"

namespace tl {
class WindowContext;

// The payload the main window last sent, or null (before the first "open", after a close). Each
// "open" is a new object, so the same payload sent twice still starts the window over.
using MediaPayloadPtr = std::shared_ptr<const MediaWindowPayload>;
class MediaWindowPayloadController : public state::Notifier<MediaPayloadPtr> {
public:
    void set(MediaPayloadPtr payload) { setState(std::move(payload)); }

protected:
    MediaPayloadPtr build() override { return nullptr; }
};
extern const state::NotifierProvider<MediaWindowPayloadController> mediaWindowPayloadProvider;

// The whole entry of a media sub-window: hidden until the first "open", a close only hides it
// and forgets the payload, "ready" asks the main window for what it should show.
void runMediaWindowApp(WindowContext* context);
} // namespace tl
