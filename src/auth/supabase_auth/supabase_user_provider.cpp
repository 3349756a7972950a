// SPDX-License-Identifier: GPL-3.0-or-later
#include "auth/supabase_auth/supabase_user_provider.h"

#include "backend/supabase/auth_client.h"
#include "backend/supabase/supabase.h"

namespace vantrel {

AuthUserInfo VantrelSupabaseUser::authUserInfo() const
{
    // With no wrapped user, both the id and the e-mail address are empty.
    if (!m_user)
        return {};
    return AuthUserInfo{m_user->id(), m_user->email()};
}

VantrelSupabaseUserStream::VantrelSupabaseUserStream(SupabaseAuthClient *auth, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
{
    // A single shot, so each held refresh gets exactly one delayed delivery.
    m_hold.setSingleShot(true);
    m_hold.setInterval(kTokenRefreshHoldMs);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        // std::exchange clears the held state before delivery, so it can never be delivered twice.
        if (m_held)
            deliver(*std::exchange(m_held, std::nullopt));
    });
}

void VantrelSupabaseUserStream::start()
{
    // A null client, or one destroyed since (the QPointer is then null), makes start() do nothing,
    // and no value is ever delivered.
    if (!m_auth)
        return;
    if (!m_auth->currentSession())
        deliver(AuthState{AuthChangeEvent::SignedOut, std::nullopt});
    // When there is no session and a latest state exists, both values are delivered in turn. A
    // latest TokenRefreshed state is held like any live one.
    if (m_auth->latestState())
        onStateChanged(*m_auth->latestState());
    // UniqueConnection stops a second start() from doubling every later delivery, though the first
    // values are delivered again.
    connect(m_auth, &SupabaseAuthClient::authStateChanged, this, &VantrelSupabaseUserStream::onStateChanged,
            Qt::UniqueConnection);
}

void VantrelSupabaseUserStream::onStateChanged(const AuthState &state)
{
    // Whatever arrives drops a held refresh.
    m_hold.stop();
    m_held.reset();
    if (state.event == AuthChangeEvent::TokenRefreshed) {
        m_held = state;
        m_hold.start();
        return;
    }
    deliver(state);
}

void VantrelSupabaseUserStream::deliver(const AuthState &state)
{
    // A state without a session becomes a user that is not logged in.
    const VantrelSupabaseUser user(state.session ? std::optional<SupabaseUser>(state.session->user) : std::nullopt);
    // The user is stored before the signal, so slots that read currentAuthUser() see it.
    setCurrentAuthUser(std::make_shared<const VantrelSupabaseUser>(user));
    Q_EMIT userChanged(user);
}

VantrelSupabaseUserStream *vantrelSupabaseUserStream(QObject *parent)
{
    // Owned by parent and not started yet.
    return new VantrelSupabaseUserStream(SupaFlow::client().auth(), parent);
}

JwtTokenStream::JwtTokenStream(SupabaseAuthClient *auth, QObject *parent)
    : QObject(parent)
{
    connect(auth, &SupabaseAuthClient::authStateChanged, this, [this](const AuthState &state) {
        // Emits on every state change, including one that carries the same token again.
        Q_EMIT tokenChanged(state.session ? std::optional<QString>(state.session->accessToken) : std::nullopt);
    });
}

JwtTokenStream *jwtTokenStream()
{
    SupabaseAuthClient *auth = SupaFlow::client().auth();
    if (auto *existing = auth->findChild<JwtTokenStream *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new JwtTokenStream(auth, auth);
}

}
