#pragma once

#include <optional>

#include "platform/supabase/session.h"
#include "src/core/models/profile.h"

namespace tl {

// The signed-in state of the main window: the backend session, the user's profile row once
// loaded, and whether an outcome (start-up, automatic sign-in, profile load) is pending.
struct AuthState {
    std::optional<supabase::Session> session;
    std::optional<Profile> profile;
    bool isLoading = false;

    // Arguments left out keep the old value; nothing can be cleared here.
    struct Changes {
        std::optional<supabase::Session> session;
        std::optional<Profile> profile;
        std::optional<bool> isLoading;
    };
    AuthState copyWith(const Changes& changes) const
    {
        AuthState s = *this;
        if (changes.session)
            s.session = changes.session;
        if (changes.profile)
            s.profile = changes.profile;
        if (changes.isLoading)
            s.isLoading = *changes.isLoading;
        return s;
    }

    static AuthState signedOut() { return {}; }

    std::optional<QString> userId() const
    {
        if (!session)
            return std::nullopt;
        return session->userId();
    }

    friend bool operator==(const AuthState& a, const AuthState& b)
    {
        if (a.isLoading != b.isLoading || a.profile != b.profile || a.session.has_value() != b.session.has_value())
            return false;
        if (!a.session)
            return true;
        return a.session->accessToken == b.session->accessToken && a.session->refreshToken == b.session->refreshToken
            && a.session->expiresAt == b.session->expiresAt && a.session->user == b.session->user;
    }
};

} // namespace tl
