// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/supabase/supabase.h"

#include "auth/token_store.h"
#include "backend/supabase/auth_client.h"

#include <QPointer>

namespace vantrel {

namespace {
// A QPointer, so it reads null once the client object has been destroyed.
QPointer<SupabaseClient> g_client;
}

SupabaseClient &SupaFlow::initialize(const QString &backendUrl, const QString &anonKey,
                                     std::shared_ptr<TokenStore> tokenStore)
{
    // Runs first so a second initialize() replaces the client instead of keeping two; the old one
    // is deleted later by the event loop.
    reset();
    // The store's name includes backendUrl, so different backends keep separate sessions.
    if (!tokenStore)
        tokenStore = std::make_shared<KeychainTokenStore>(QStringLiteral("session ") + backendUrl);
    g_client = new SupabaseClient(backendUrl, anonKey, std::move(tokenStore));
    // Restoring starts only after g_client is set, so client() already returns the new client.
    g_client->auth()->startRestore();
    return *g_client;
}

bool SupaFlow::isInitialized()
{
    return !g_client.isNull();
}

SupabaseClient &SupaFlow::client()
{
    if (!g_client)
        throw BackendError(BackendError::Source::Client, 0, QStringLiteral("not_initialized"),
                           QStringLiteral("The backend client has not been set up"));
    return *g_client;
}

void SupaFlow::reset()
{
    // clear() runs at once, so isInitialized() turns false immediately even though deletion waits
    // for the event loop.
    if (g_client)
        g_client->deleteLater();
    g_client.clear();
}

}
