// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/reset_password_form_page/reset_password_form_page_model.h"

#include "auth/supabase_auth/supabase_auth_manager.h"
#include "backend/supabase/backend_error.h"
#include "brisk/nav/brisk_router.h"
#include "brisk/widgets/page_messages.h"

#include <QLoggingCategory>
#include <QPointer>

Q_DECLARE_LOGGING_CATEGORY(lcAction)

namespace vantrel {

namespace {

// The rule of both password fields: fewer than 6 characters is refused. Example: "12345" (size 5)
// gets the message, "123456" (size 6) is accepted.
QString passwordRule(const QString &text)
{
    if (text.size() < 6)
        return pageText(QStringLiteral("resetPasswordForm.fieldRequired"));
    return {};
}

}

ResetPasswordFormPageModel::ResetPasswordFormPageModel(QObject *parent)
    : QObject(parent)
{
}

void ResetPasswordFormPageModel::setPassword(const QString &text)
{
    // Only a real change emits formChanged, which also makes QML re-read the error properties
    // computed from the new text.
    if (m_password != text) {
        m_password = text;
        Q_EMIT formChanged();
    }
}

void ResetPasswordFormPageModel::setPasswordConfirm(const QString &text)
{
    if (m_passwordConfirm != text) {
        m_passwordConfirm = text;
        Q_EMIT formChanged();
    }
}

QString ResetPasswordFormPageModel::_passwordTextControllerValidator(const QString &text)
{
    return passwordRule(text);
}

QString ResetPasswordFormPageModel::_passwordConfirmTextControllerValidator(const QString &text)
{
    return passwordRule(text);
}

BriskTask ResetPasswordFormPageModel::send()
{
    return BriskTask(sendAction());
}

QCoro::Task<> ResetPasswordFormPageModel::sendAction()
{
    QPointer<ResetPasswordFormPageModel> self(this);
    // The errors are recomputed from the current text; if either field breaks the rule, nothing is
    // sent and no snack appears, since the error properties already carry the messages.
    if (!passwordError().isEmpty() || !passwordConfirmError().isEmpty())
        co_return;
    // Both fields pass the rule but differ: a refusal snack, and nothing is sent.
    if (m_password != m_passwordConfirm) {
        showSnack(pageText(QStringLiteral("resetPasswordForm.passwordsDifferent")), SnackKind::Refusal, 3000);
        Q_EMIT formChanged();
        co_return;
    }

    bool updated = false;
    // A backend error only leaves updated false; the failure is reported after the self check, on
    // the same path as a refused update.
    try {
        updated = co_await updateSupabasePassword(m_password);
    } catch (const BackendError &e) {
        qCWarning(lcAction).noquote() << "password change failed:" << e.toString();
    }
    if (!self)
        co_return;
    // Kept so passwordUpdated can report the outcome after the action ends.
    m_passwordUpdated = updated;
    if (updated) {
        BriskRouter::instance()->pushNamed(QStringLiteral("loginPage"));
        showSnack(pageText(QStringLiteral("resetPasswordForm.passwordChanged")), SnackKind::Confirmation, 3000);
    } else {
        showSnack(pageText(QStringLiteral("resetPasswordForm.changeError")), SnackKind::Refusal, 3000);
    }
    Q_EMIT formChanged();
}

}
