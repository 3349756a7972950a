// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

class SupabaseAuthManager;

/// currentAuthUser() exists and is logged in.
bool loggedIn();
/// The current user's id, or "" when there is none. Pages filter user-owned rows by it.
QString currentUserUid();
/// The current user's e-mail address, or "".
QString currentUserEmail();

/// The program-wide authentication manager (stateless), created on first use.
SupabaseAuthManager &authManager();

}
