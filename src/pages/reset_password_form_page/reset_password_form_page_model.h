// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brisk/widgets/brisk_task.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace vantrel {

/// The new-password form, reached through the password-reset e-mail's link. Validated continuously.
class ResetPasswordFormPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY formChanged)
    Q_PROPERTY(QString passwordConfirm READ passwordConfirm WRITE setPasswordConfirm NOTIFY formChanged)
    Q_PROPERTY(bool passwordVisibility MEMBER m_passwordVisibility NOTIFY formChanged)
    Q_PROPERTY(bool passwordConfirmVisibility MEMBER m_passwordConfirmVisibility NOTIFY formChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY formChanged)
    Q_PROPERTY(QString passwordConfirmError READ passwordConfirmError NOTIFY formChanged)

public:
    explicit ResetPasswordFormPageModel(QObject *parent = nullptr);

    QString password() const { return m_password; }
    void setPassword(const QString &text);
    QString passwordConfirm() const { return m_passwordConfirm; }
    void setPasswordConfirm(const QString &text);
    // Computed from the text on every read, so a message is there from the moment the page opens
    // and follows each edit that emits formChanged.
    QString passwordError() const { return _passwordTextControllerValidator(m_password); }
    QString passwordConfirmError() const { return _passwordConfirmTextControllerValidator(m_passwordConfirm); }
    /// The result of the last password update.
    bool passwordUpdated() const { return m_passwordUpdated; }

    // Both validators apply the same length rule to their own field.
    static QString _passwordTextControllerValidator(const QString &text);
    static QString _passwordConfirmTextControllerValidator(const QString &text);

    /// The button "Send" / "Zapisz".
    Q_INVOKABLE vantrel::BriskTask send();
    // The coroutine that send wraps; not Q_INVOKABLE, so QML goes through send.
    QCoro::Task<> sendAction();

Q_SIGNALS:
    // Shared by every property, including the computed errors, so a setter's single emit refreshes
    // the whole form.
    void formChanged();

private:
    QString m_password;
    QString m_passwordConfirm;
    // MEMBER properties: QML writes them directly and the generated setter emits formChanged on a
    // change.
    bool m_passwordVisibility = false;
    bool m_passwordConfirmVisibility = false;
    // False until an update succeeds; each send that reaches the backend overwrites it.
    bool m_passwordUpdated = false;
};

}
