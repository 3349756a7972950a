// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/reset_password_page/reset_password_page_model.h"

#include "auth/supabase_auth/auth_util.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "brisk/nav/brisk_router.h"
#include "brisk/widgets/page_messages.h"
#include "pages/login_page/email_pattern.h"

namespace vantrel {

ResetPasswordPageModel::ResetPasswordPageModel(QObject *parent)
    : QObject(parent)
{
}

void ResetPasswordPageModel::setEmail(const QString &text)
{
    // Emits only on a real change; the emit also makes QML re-read emailError, which is computed
    // from the new text.
    if (m_email != text) {
        m_email = text;
        Q_EMIT formChanged();
    }
}

// Empty text gets the required-field message; other text must match the whole e-mail pattern, else
// it gets the invalid-address message.
QString ResetPasswordPageModel::_emailTextControllerValidator(const QString &text)
{
    if (text.isEmpty())
        return pageText(QStringLiteral("resetPassword.fieldRequired"));
    if (!matchesEmailPattern(text))
        return pageText(QStringLiteral("resetPassword.invalidEmail"));
    return {};
}

BriskTask ResetPasswordPageModel::sendLink()
{
    return BriskTask(sendLinkAction());
}

QCoro::Task<> ResetPasswordPageModel::sendLinkAction()
{
    // Nothing is sent while the current text fails the validator, and no extra message appears,
    // since emailError already holds one.
    if (!emailError().isEmpty())
        co_return;
    // The messages (sent, or the service's refusal) come from the authentication layer.
    co_await authManager().resetPassword(m_email);
}

// Both links push a named page onto the router.
void ResetPasswordPageModel::openCreateAccount()
{
    BriskRouter::instance()->pushNamed(QStringLiteral("createAccountPage"));
}

void ResetPasswordPageModel::openLogin()
{
    BriskRouter::instance()->pushNamed(QStringLiteral("loginPage"));
}

}
