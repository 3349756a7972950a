// SPDX-License-Identifier: GPL-3.0-or-later
#include "auth/supabase_auth/auth_util.h"

#include "auth/base_auth_user_provider.h"
#include "auth/supabase_auth/supabase_auth_manager.h"

namespace vantrel {

bool loggedIn()
{
    const auto user = currentAuthUser();
    // A null user, before the first value is stored, counts as not logged in.
    return user && user->loggedIn();
}

QString currentUserUid()
{
    const auto user = currentAuthUser();
    // A missing user and a user without an id both give the same empty string.
    return user ? user->uid().value_or(QString()) : QString();
}

QString currentUserEmail()
{
    const auto user = currentAuthUser();
    return user ? user->email().value_or(QString()) : QString();
}

SupabaseAuthManager &authManager()
{
    // A function-local static: built on the first call, and the same object on every call after
    // that.
    static SupabaseAuthManager manager;
    return manager;
}

}
