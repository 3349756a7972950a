// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brisk/widgets/brisk_task.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace vantrel {

/// The registration page: its form, validators and the registration action.
class CreateAccountPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY formChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY formChanged)
    Q_PROPERTY(QString passwordConfirm READ passwordConfirm WRITE setPasswordConfirm NOTIFY formChanged)
    Q_PROPERTY(bool passwordVisibility MEMBER m_passwordVisibility NOTIFY formChanged)
    Q_PROPERTY(bool passwordConfirmVisibility MEMBER m_passwordConfirmVisibility NOTIFY formChanged)
    Q_PROPERTY(QString emailError READ emailError NOTIFY formChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY formChanged)
    Q_PROPERTY(QString passwordConfirmError READ passwordConfirmError NOTIFY formChanged)

public:
    explicit CreateAccountPageModel(QObject *parent = nullptr);

    QString email() const { return m_email; }
    void setEmail(const QString &text);
    QString password() const { return m_password; }
    void setPassword(const QString &text);
    QString passwordConfirm() const { return m_passwordConfirm; }
    void setPasswordConfirm(const QString &text);
    QString emailError() const { return m_emailError; }
    QString passwordError() const { return m_passwordError; }
    QString passwordConfirmError() const { return m_passwordConfirmError; }

    // Static: the result depends only on the argument, so it can be called without a page object.
    static QString emailValidator(const QString &text);
    /// The rule of both password fields.
    static QString passwordValidator(const QString &text);
    // Q_INVOKABLE so QML can call it; the page learns the results through the error properties,
    // which all share formChanged.
    Q_INVOKABLE bool validate();

    /// The button "Create an account" (or Enter in a field).
    Q_INVOKABLE vantrel::BriskTask createAccount();
    // Not Q_INVOKABLE, so QML cannot call it directly; QML reaches registration through
    // createAccount.
    QCoro::Task<> createAccountAction();
    /// "Sign in here".
    Q_INVOKABLE void openLogin();

Q_SIGNALS:
    // The one notify signal of every property: any emission makes QML re-read all eight, so a
    // single emit after several assignments refreshes the whole form.
    void formChanged();

private:
    QString m_email;
    QString m_password;
    QString m_passwordConfirm;
    // Written from QML through MEMBER properties; the generated setter emits formChanged only when
    // the value actually changes.
    bool m_passwordVisibility = false;
    bool m_passwordConfirmVisibility = false;
    // Stored messages, not computed from the current text, so they change only when code assigns
    // them.
    QString m_emailError;
    QString m_passwordError;
    QString m_passwordConfirmError;
};

}
