#pragma once

namespace tl {

// Keeps the full call page from being opened twice: the number of call pages alive, and whether
// one is on its way (pushed, not yet created). Process-wide; the router's pushCallScreen and
// the call page share it.
namespace CallPageGuard {

int openCallPages();
bool callPushPending();
void setCallPushPending(bool pending);
// The call page's creation and disposal: each also clears the pending flag.
void callPageCreated();
void callPageDisposed();

} // namespace CallPageGuard

} // namespace tl
