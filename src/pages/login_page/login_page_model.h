// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brisk/widgets/brisk_task.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace vantrel {

/// The sign-in page: its form, validators and the sign-in action.
class LoginPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY formChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY formChanged)
    Q_PROPERTY(bool passwordVisibility READ passwordVisibility WRITE setPasswordVisibility NOTIFY formChanged)
    /// The validators' messages of the last validation ("" = accepted).
    Q_PROPERTY(QString emailError READ emailError NOTIFY formChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY formChanged)

public:
    /// The highest MIN_VERSION this build accepts.
    static constexpr qint64 kCompatibilityLevel = 5;

    explicit LoginPageModel(QObject *parent = nullptr);

    QString email() const { return m_email; }
    void setEmail(const QString &text);
    QString password() const { return m_password; }
    void setPassword(const QString &text);
    bool passwordVisibility() const { return m_passwordVisibility; }
    void setPasswordVisibility(bool visible);
    QString emailError() const { return m_emailError; }
    QString passwordError() const { return m_passwordError; }

    static QString emailValidator(const QString &text);
    static QString passwordValidator(const QString &text);
    /// Runs both validators and shows their messages; true when both accept.
    Q_INVOKABLE bool validate();

    /// After the first frame: applies the theme and language preferences.
    Q_INVOKABLE void start();
    /// The button "Sign in" (or Enter in a field).
    Q_INVOKABLE vantrel::BriskTask signIn();
    QCoro::Task<> signInAction();
    /// "Sign Up here".
    Q_INVOKABLE void openCreateAccount();
    /// "Reset password": opens the configured password-reset page.
    Q_INVOKABLE vantrel::BriskTask openPasswordReset();

Q_SIGNALS:
    void formChanged();

private:
    QString m_email;
    QString m_password;
    bool m_passwordVisibility = false;
    QString m_emailError;
    QString m_passwordError;
};

}
