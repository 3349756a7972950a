// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/supabase_client.h"

#include <QString>

#include <memory>

namespace vantrel {

class TokenStore;

/**
 * Holder of the program's one backend client. Start-up calls initialize() with `backendUrl` and
 * `backendAnonKey`; the client then restores a stored sign-in in the background and keeps its
 * tokens fresh. Every request of the table layer, authentication and storage goes through client().
 */
class SupaFlow
{
public:
    /**
     * Creates the client (replacing an earlier one, which tests use to simulate the next start).
     * Without @p tokenStore the session goes to the desktop's secret store (KeychainTokenStore).
     */
    static SupabaseClient &initialize(const QString &backendUrl, const QString &anonKey,
                                      std::shared_ptr<TokenStore> tokenStore = nullptr);
    static bool isInitialized();
    /// The client; throws BackendError (Source::Client) when initialize() has not run.
    static SupabaseClient &client();
    /// Drops the client (tests).
    static void reset();
};

}
