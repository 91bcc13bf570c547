/*
 * Provides the window's openers for message links and media, and opens a message link after
 * checking it. The link opener defaults to one that passes URLs to QDesktopServices; the media
 * opener defaults to empty, so media taps do nothing until a viewer provides one.
 */
#include "src/features/chat/widgets/bubble_openers.h"

#include "platform/state/widget_watch.h"
#include "src/features/chat/widgets/html_sanitizer.h"

#include <QDesktopServices>

namespace tl {

namespace {

class SystemLinkOpener : public LinkOpener {
public:
    void open(const QUrl& url) override { QDesktopServices::openUrl(url); }
};

} // namespace

const state::Provider<std::shared_ptr<LinkOpener>> linkOpenerProvider {
    [](state::Ref&) -> std::shared_ptr<LinkOpener> { return std::make_shared<SystemLinkOpener>(); },
    state::ProviderOptions {.name = "linkOpenerProvider"}};

// An empty pointer until replaced.
const state::Provider<std::shared_ptr<ChatMediaOpener>> chatMediaOpenerProvider {
    [](state::Ref&) { return std::shared_ptr<ChatMediaOpener> {}; },
    state::ProviderOptions {.name = "chatMediaOpenerProvider"}};

bool openMessageLink(const QWidget* context, const QString& url)
{
    if (!HtmlSanitizer::isOpenableUrl(url))
        return false;
    // A widget without a state container gets the system opener directly; a container whose
    // provider yields null makes the call return false.
    auto* container = state::containerOf(context);
    const std::shared_ptr<LinkOpener> opener
        = container ? container->read(linkOpenerProvider) : std::make_shared<SystemLinkOpener>();
    if (!opener)
        return false;
    opener->open(QUrl(url.trimmed(), QUrl::TolerantMode));
    return true;
}

} // namespace tl
