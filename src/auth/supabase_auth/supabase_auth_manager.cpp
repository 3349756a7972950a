// SPDX-License-Identifier: GPL-3.0-or-later
#include "auth/supabase_auth/supabase_auth_manager.h"

#include "auth/supabase_auth/email_auth.h"
#include "backend/supabase/auth_client.h"
#include "backend/supabase/backend_error.h"
#include "backend/supabase/supabase.h"
#include "brisk/internationalization.h"
#include "brisk/message_sink.h"
#include "brisk/nav/app_state_notifier.h"

namespace vantrel {

namespace {

void showAuthMessage(const QString &text)
{
    // With no sink installed, the message is dropped without notice.
    if (MessageSink *sink = messageSink()) {
        // Hides the snack bar on screen first, so the new text takes its place.
        sink->hideCurrentSnackBar();
        sink->showSnackMessage(text);
    }
}

QString translated(const char *pl, const char *en)
{
    // Both texts are passed to getVariableText, the Polish one first and the English one second.
    return BriskLocalizations::of()->getVariableText(QString::fromUtf8(pl), QString::fromUtf8(en));
}

}

QString SupabaseAuthManager::authErrorText(const QString &message)
{
    // A substring match on the service's text. Any other text gets the general form, e.g. "Invalid
    // login credentials" gives "Error: Invalid login credentials".
    if (message.contains(QLatin1String("User already registered")))
        return translated("Adres e-mail jest już zarejestrowany", "Email already in use by another account");
    return translated("Błąd: [error]", "Error: [error]").replace(QLatin1String("[error]"), message);
}

QCoro::Task<std::optional<VantrelSupabaseUser>> SupabaseAuthManager::_signInOrCreateAccount(Operation operation)
{
    std::optional<SupabaseUser> user;
    std::optional<QString> refusal;
    try {
        user = co_await operation();
    } catch (const BackendError &error) {
        // Only refusals of the service are turned into a message; every other BackendError goes on
        // to the caller.
        if (!error.isAuthError())
            throw;
        refusal = error.message();
    }
    if (refusal) {
        showAuthMessage(authErrorText(*refusal));
        co_return std::nullopt;
    }
    // No user and no refusal, as for a sign-up still waiting for confirmation: nothing is shown
    // and the current user is left untouched.
    if (!user)
        co_return std::nullopt;
    const VantrelSupabaseUser signedIn(user);
    // The user is stored before the app state is notified, so listeners that read
    // currentAuthUser() already see the new user.
    setCurrentAuthUser(std::make_shared<const VantrelSupabaseUser>(signedIn));
    AppStateNotifier::instance()->update(signedIn.loggedIn(), signedIn.uid());
    co_return signedIn;
}

QCoro::Task<std::optional<VantrelSupabaseUser>> SupabaseAuthManager::signInWithEmail(QString email, QString password)
{
    // The lambda captures the strings by value, so they outlive this call for as long as the
    // stored operation is kept.
    return _signInOrCreateAccount([email, password] { return emailSignInFunc(email, password); });
}

QCoro::Task<std::optional<VantrelSupabaseUser>> SupabaseAuthManager::createAccountWithEmail(QString email, QString password)
{
    return _signInOrCreateAccount([email, password] { return emailCreateAccountFunc(email, password); });
}

QCoro::Task<> SupabaseAuthManager::signOut()
{
    co_await SupaFlow::client().auth()->signOut();
}

QCoro::Task<> SupabaseAuthManager::resetPassword(QString email)
{
    std::optional<QString> refusal;
    try {
        co_await SupaFlow::client().auth()->resetPasswordForEmail(email);
    } catch (const BackendError &error) {
        // Same split as in _signInOrCreateAccount: an auth refusal is shown, anything else is
        // rethrown.
        if (!error.isAuthError())
            throw;
        refusal = error.message();
    }
    if (refusal) {
        showAuthMessage(translated("Błąd: [error]", "Error: [error]").replace(QLatin1String("[error]"), *refusal));
        co_return;
    }
    // The success message appears only when no refusal came back. It does not hide the current
    // snack bar first.
    if (MessageSink *sink = messageSink())
        sink->showSnackMessage(translated("E-mail z resetem hasła został wysłany!", "Password reset email sent!"));
}

QCoro::Task<bool> updateSupabasePassword(QString newPassword)
{
    const SupabaseUser user = co_await SupaFlow::client().auth()->updatePassword(newPassword);
    // An answer whose user has an empty id counts as failure.
    co_return !user.id().isEmpty();
}

}
