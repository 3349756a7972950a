// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brisk/widgets/brisk_task.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace vantrel {

/// The page that asks for a password-reset e-mail. Its field is validated continuously.
class ResetPasswordPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY formChanged)
    /// The validator's message for the current text, from the moment the page opens.
    Q_PROPERTY(QString emailError READ emailError NOTIFY formChanged)

public:
    explicit ResetPasswordPageModel(QObject *parent = nullptr);

    QString email() const { return m_email; }
    void setEmail(const QString &text);
    QString emailError() const { return _emailTextControllerValidator(m_email); }

    static QString _emailTextControllerValidator(const QString &text);

    /// The button "Send link".
    Q_INVOKABLE vantrel::BriskTask sendLink();
    QCoro::Task<> sendLinkAction();
    /// "Sgn Up here" / "Sign in here".
    Q_INVOKABLE void openCreateAccount();
    Q_INVOKABLE void openLogin();

Q_SIGNALS:
    void formChanged();

private:
    QString m_email;
};

}
