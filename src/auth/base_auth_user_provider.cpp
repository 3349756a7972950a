// SPDX-License-Identifier: GPL-3.0-or-later
#include "auth/base_auth_user_provider.h"

namespace vantrel {

namespace {
// Replaced as a whole by setCurrentAuthUser; anyone still holding an earlier pointer keeps that
// earlier user alive.
std::shared_ptr<const BaseAuthUser> g_currentAuthUser;
}

std::shared_ptr<const BaseAuthUser> currentAuthUser()
{
    return g_currentAuthUser;
}

void setCurrentAuthUser(std::shared_ptr<const BaseAuthUser> user)
{
    g_currentAuthUser = std::move(user);
}

}
