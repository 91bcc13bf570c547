/*
 * Holds the process-wide count of live call pages and the pending-push flag in two file-scope
 * variables; a disposal without a matching creation leaves the count at zero.
 */
#include "src/core/services/call_page_guard.h"

namespace tl::CallPageGuard {

namespace {
int openPages = 0;
bool pushPending = false;
} // namespace

int openCallPages()
{
    return openPages;
}

bool callPushPending()
{
    return pushPending;
}

void setCallPushPending(bool pending)
{
    pushPending = pending;
}

void callPageCreated()
{
    pushPending = false;
    ++openPages;
}

void callPageDisposed()
{
    if (openPages > 0)
        --openPages;
    pushPending = false;
}

} // namespace tl::CallPageGuard
