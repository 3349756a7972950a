// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/create_account_page/create_account_page_model.h"

#include "auth/supabase_auth/auth_util.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "backend/supabase/database/table.h"
#include "brisk/nav/app_state_notifier.h"
#include "brisk/nav/brisk_router.h"
#include "brisk/widgets/page_messages.h"
#include "pages/login_page/email_pattern.h"

#include <QJsonObject>
#include <QPointer>

namespace vantrel {

CreateAccountPageModel::CreateAccountPageModel(QObject *parent)
    : QObject(parent)
{
}

void CreateAccountPageModel::setEmail(const QString &text)
{
    // formChanged is emitted only when the value actually changes. The same holds for the two
    // password setters.
    if (m_email != text) {
        m_email = text;
        Q_EMIT formChanged();
    }
}

void CreateAccountPageModel::setPassword(const QString &text)
{
    if (m_password != text) {
        m_password = text;
        Q_EMIT formChanged();
    }
}

void CreateAccountPageModel::setPasswordConfirm(const QString &text)
{
    if (m_passwordConfirm != text) {
        m_passwordConfirm = text;
        Q_EMIT formChanged();
    }
}

QString CreateAccountPageModel::emailValidator(const QString &text)
{
    // An empty field gives the "required" text first. Only a non-empty address is checked against
    // the email pattern.
    if (text.isEmpty())
        return pageText(QStringLiteral("createAccount.fieldRequired"));
    if (!matchesEmailPattern(text))
        return pageText(QStringLiteral("createAccount.invalidEmail"));
    return {};
}

QString CreateAccountPageModel::passwordValidator(const QString &text)
{
    if (text.isEmpty())
        return pageText(QStringLiteral("createAccount.fieldRequired"));
    // size() counts UTF-16 code units. "abcde" (5) fails with the length text, and "abcdef" (6)
    // passes.
    if (text.size() < 6)
        return pageText(QStringLiteral("createAccount.minPasswordLength"));
    return {};
}

bool CreateAccountPageModel::validate()
{
    // All three errors are stored before a single formChanged, so the form shows every message at
    // once. The confirmation field is checked with the password rules here; whether it equals the
    // password is checked only later.
    m_emailError = emailValidator(m_email);
    m_passwordError = passwordValidator(m_password);
    m_passwordConfirmError = passwordValidator(m_passwordConfirm);
    Q_EMIT formChanged();
    return m_emailError.isEmpty() && m_passwordError.isEmpty() && m_passwordConfirmError.isEmpty();
}

BriskTask CreateAccountPageModel::createAccount()
{
    return BriskTask(createAccountAction());
}

QCoro::Task<> CreateAccountPageModel::createAccountAction()
{
    QPointer<CreateAccountPageModel> self(this);
    if (!validate())
        co_return;
    // The values are copied before the awaits, so edits made while the requests run do not change
    // what is sent.
    const QString email = m_email;
    const QString password = m_password;
    const QString confirmation = m_passwordConfirm;

    // Accounts are not listable; the backend answers only whether the address is taken.
    QJsonObject arguments;
    arguments.insert(QLatin1String("email"), email);
    const QJsonValue registered = co_await supabaseRpc(QString::fromLatin1("is_email_registered"), arguments);
    if (!self)
        co_return;
    // Only a boolean false lets sign-up go on. A non-boolean reply is treated the same as a taken
    // address.
    if (!registered.isBool() || registered.toBool()) {
        showSnack(pageText(QStringLiteral("createAccount.emailAlreadyRegistered")), SnackKind::Refusal, 4000);
        co_return;
    }

    // This is called once the address is known to be free, even when the passwords then turn out
    // to differ.
    AppStateNotifier::instance()->prepareAuthEvent();
    if (password != confirmation) {
        showSnack(pageText(QStringLiteral("createAccount.passwordsDontMatch")), SnackKind::Refusal, 3000);
        co_return;
    }

    // Stops after sign-up if the model was destroyed meanwhile. Otherwise it reports the
    // confirmation email and switches to the login page through goNamedAuth.
    co_await authManager().createAccountWithEmail(email, password);
    if (!self)
        co_return;
    showSnack(pageText(QStringLiteral("createAccount.confirmationEmailSent")), SnackKind::Confirmation, 3000);
    BriskRouter::instance()->goNamedAuth(QStringLiteral("loginPage"), true);
    Q_EMIT formChanged();
}

void CreateAccountPageModel::openLogin()
{
    BriskRouter::instance()->pushNamed(QStringLiteral("loginPage"));
}

}
