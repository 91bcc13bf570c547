#pragma once

#include <QString>

namespace tl::media_ipc {

// The window channel both ends of the media window register under.
inline QString channelName()
{
    return QStringLiteral("teamlume/media_window");
}
// The host's native channel of sub-window hints.
inline QString subWindowChannelName()
{
    return QStringLiteral("teamlume/subwindow");
}
// The argument that makes a sub-window the media window.
inline QString windowArgument()
{
    return QStringLiteral(R"({"type":"media_window"})");
}

} // namespace tl::media_ipc
