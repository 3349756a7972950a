// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vantrel {

/// A user record of the authentication service, as it sent it.
struct SupabaseUser
{
    QJsonObject json;

    QString id() const { return json.value(QLatin1String("id")).toString(); }
    /// The e-mail address, or nothing when the record has none.
    std::optional<QString> email() const;
    /// When the user last signed in; absent for a user who only received a confirmation e-mail.
    std::optional<QDateTime> lastSignInAt() const;

    bool operator==(const SupabaseUser &) const = default;
};

/// The signed-in state the client keeps: tokens and the user. Credentials: never log it.
struct AuthSession
{
    QString accessToken;
    QString refreshToken;
    QString tokenType;
    /// Seconds since 1970 at which the access token expires.
    qint64 expiresAt = 0;
    SupabaseUser user;

    /// A session answer of the service ({access_token, refresh_token, expires_in|expires_at, user});
    /// nothing when tokens or the user are missing. `now` is the time the answer arrived.
    static std::optional<AuthSession> fromJson(const QJsonObject &object, qint64 nowSecs);
    QJsonObject toJson() const;

    bool operator==(const AuthSession &) const = default;
};

/// What changed in the client's signed-in state.
enum class AuthChangeEvent {
    InitialSession,   ///< the state found at start-up (a restored sign-in, or none)
    SignedIn,
    SignedOut,
    TokenRefreshed,
    UserUpdated,
    PasswordRecovery, ///< signed in through a password-reset link
};

/// One change of the signed-in state: the event and the session after it (absent when signed out).
struct AuthState
{
    AuthChangeEvent event = AuthChangeEvent::InitialSession;
    std::optional<AuthSession> session;
};

}
