// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "auth/auth_manager.h"
#include "auth/supabase_auth/supabase_user_provider.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace vantrel {

/**
 * Sign-in, registration, sign-out and password reset against the authentication service, with the
 * messages they show through the installed MessageSink. Stateless; authManager() gives the
 * program's one. A refusal of the service becomes a snack message and the result "nothing";
 * any other failure (no connection, ...) is thrown on to the page as BackendError.
 */
class SupabaseAuthManager : public AuthManager, public EmailSignInManager
{
public:
    /// Gives the signed-in user, or nothing (the refusal was shown).
    QCoro::Task<std::optional<VantrelSupabaseUser>> signInWithEmail(QString email, QString password) override;
    /// Gives the new user when the registration also signed in; nothing when the service only sent a
    /// confirmation e-mail (no message then) or refused (message shown).
    QCoro::Task<std::optional<VantrelSupabaseUser>> createAccountWithEmail(QString email, QString password) override;
    /// Signs out at the service; the user stream then delivers a user that is not logged in.
    QCoro::Task<> signOut() override;
    /// Asks for a password-reset e-mail; shows "Password reset email sent!" or the refusal.
    QCoro::Task<> resetPassword(QString email) override;

    /// The snack text for an authentication error message: the "already in use" text when it
    /// contains "User already registered", else "Error: <message>" (translated).
    static QString authErrorText(const QString &message);

private:
    using Operation = std::function<QCoro::Task<std::optional<SupabaseUser>>()>;
    static QCoro::Task<std::optional<VantrelSupabaseUser>> _signInOrCreateAccount(Operation operation);
};

/// Sets a new password for the signed-in user: true when the service answered with a user.
/// Every failure (nobody signed in, refusal, no connection) is thrown as BackendError.
QCoro::Task<bool> updateSupabasePassword(QString newPassword);

}
