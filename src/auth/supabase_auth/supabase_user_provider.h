// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "auth/base_auth_user_provider.h"
#include "backend/supabase/auth_session.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace vantrel {

class SupabaseAuthClient;

/// The one kind of user: wraps the backend's user record, which may be absent (nobody signed in).
class VantrelSupabaseUser final : public BaseAuthUser
{
public:
    VantrelSupabaseUser() = default;
    explicit VantrelSupabaseUser(std::optional<SupabaseUser> user)
        : m_user(std::move(user))
    {
    }

    /// True exactly when a backend user is wrapped.
    bool loggedIn() const override { return m_user.has_value(); }
    AuthUserInfo authUserInfo() const override;
    const std::optional<SupabaseUser> &user() const { return m_user; }

    bool operator==(const VantrelSupabaseUser &) const = default;

private:
    std::optional<SupabaseUser> m_user;
};

/**
 * The stream of users that drives the router's guard. After start() it delivers, through
 * userChanged():
 * 1. a user that is not logged in, when nobody is signed in at that moment;
 * 2. the client's latest signed-in state, then every change.
 * A token-refresh change is held for one second and dropped when another change arrives meanwhile;
 * every other change passes at once. Each delivered user is stored in currentAuthUser() first.
 *
 * @code
 * auto *users = new VantrelSupabaseUserStream(SupaFlow::client().auth(), root);
 * connect(users, &VantrelSupabaseUserStream::userChanged, root, [](const VantrelSupabaseUser &user) {
 *     AppStateNotifier::instance()->update(user.loggedIn(), user.uid());
 * });
 * users->start();
 * @endcode
 */
class VantrelSupabaseUserStream : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTokenRefreshHoldMs = 1000;

    explicit VantrelSupabaseUserStream(SupabaseAuthClient *auth, QObject *parent = nullptr);

    /// Subscribes: delivers the first values now, later changes as they come.
    void start();

Q_SIGNALS:
    void userChanged(const vantrel::VantrelSupabaseUser &user);

private:
    void onStateChanged(const AuthState &state);
    void deliver(const AuthState &state);

    QPointer<SupabaseAuthClient> m_auth;
    QTimer m_hold;
    std::optional<AuthState> m_held;
};

/// A new user stream over SupaFlow's client, owned by @p parent; call start() after connecting.
VantrelSupabaseUserStream *vantrelSupabaseUserStream(QObject *parent);

/**
 * Maps every change of the signed-in state to its access token (nothing when signed out). The
 * application root keeps one subscription so the stream lives; several listeners may connect.
 */
class JwtTokenStream : public QObject
{
    Q_OBJECT

public:
    explicit JwtTokenStream(SupabaseAuthClient *auth, QObject *parent = nullptr);

Q_SIGNALS:
    /// Credentials: never log the value.
    void tokenChanged(const std::optional<QString> &accessToken);
};

/// The token stream of SupaFlow's client (one per client, shared).
JwtTokenStream *jwtTokenStream();

}
