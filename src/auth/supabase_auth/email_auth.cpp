// SPDX-License-Identifier: GPL-3.0-or-later
#include "auth/supabase_auth/email_auth.h"

#include "backend/supabase/auth_client.h"
#include "backend/supabase/supabase.h"

namespace vantrel {

QCoro::Task<std::optional<SupabaseUser>> emailSignInFunc(QString email, QString password)
{
    // A BackendError from the client leaves this coroutine unchanged, and response.user may be
    // empty.
    const SupabaseAuthClient::AuthResponse response = co_await SupaFlow::client().auth()->signInWithPassword(email, password);
    co_return response.user;
}

QCoro::Task<std::optional<SupabaseUser>> emailCreateAccountFunc(QString email, QString password)
{
    const SupabaseAuthClient::AuthResponse response = co_await SupaFlow::client().auth()->signUp(email, password);
    // A user with no last sign-in time is one who still has to confirm by e-mail. That case gives
    // nothing, as a missing user does.
    if (response.user && response.user->lastSignInAt())
        co_return response.user;
    co_return std::nullopt;
}

}
