// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <stdexcept>

class QQmlEngine;
class QJSEngine;

namespace vantrel {

/// The settings the program is started with. None has a built-in value.
/// `backendAnonKey` and `importServiceToken` are secrets: never log, show or put them in an error text.
struct Configuration
{
    QString backendUrl;
    QString backendAnonKey;
    QString importServiceUrl;
    QString importServiceToken;
    QString homePageUrl;
    QString supportEmail;
    QString downloadPageUrl;
    QString settingsHelpUrl;
    QString privacyPolicyUrl;
    QString termsUrl;
    QString passwordResetPageUrl;
    QString sidePictureUrl;

    /// The configuration file that was looked at (it may not exist when everything came from the
    /// environment).
    QString filePath;

    /// The twelve setting names, in the order above.
    static const QStringList &keys();
    QString value(const QString &key) const;
    void setValue(const QString &key, const QString &value);
};

/// A configuration that cannot start the program; the message is one line, free of secret values.
class ConfigurationError : public std::runtime_error
{
public:
    explicit ConfigurationError(const QString &message);
    QString message() const;
};

/// The file to read: `explicitPath` (from `--config`), else `$VANTREL_CONFIG`,
/// else `$XDG_CONFIG_HOME/vantrel/vantrel.conf` (XDG_CONFIG_HOME defaulting to `~/.config`).
QString configurationFilePath(const QString &explicitPath, const QProcessEnvironment &env);

/// Reads the file chosen by configurationFilePath() and applies `VANTREL_<SETTING>` overrides from
/// `env` (the setting name upper-cased, e.g. VANTREL_BACKENDURL; the snake form VANTREL_BACKEND_URL is
/// accepted too). Throws ConfigurationError when an explicitly given file cannot be read or when
/// `backendUrl` or `backendAnonKey` is missing.
Configuration loadConfiguration(const QString &explicitPath, const QProcessEnvironment &env);

/// The program's configuration, as installed at start-up.
const Configuration &configuration();
void setConfiguration(const Configuration &configuration);

/// The public settings for the views: web addresses and the support address.
/// The backend address and the secrets are deliberately not here.
class AppConfig : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString homePageUrl READ homePageUrl CONSTANT)
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)
    Q_PROPERTY(QString downloadPageUrl READ downloadPageUrl CONSTANT)
    Q_PROPERTY(QString settingsHelpUrl READ settingsHelpUrl CONSTANT)
    Q_PROPERTY(QString privacyPolicyUrl READ privacyPolicyUrl CONSTANT)
    Q_PROPERTY(QString termsUrl READ termsUrl CONSTANT)
    Q_PROPERTY(QString passwordResetPageUrl READ passwordResetPageUrl CONSTANT)
    Q_PROPERTY(QString sidePictureUrl READ sidePictureUrl CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)

public:
    static AppConfig *create(QQmlEngine *, QJSEngine *);

    QString homePageUrl() const { return configuration().homePageUrl; }
    QString supportEmail() const { return configuration().supportEmail; }
    QString downloadPageUrl() const { return configuration().downloadPageUrl; }
    QString settingsHelpUrl() const { return configuration().settingsHelpUrl; }
    QString privacyPolicyUrl() const { return configuration().privacyPolicyUrl; }
    QString termsUrl() const { return configuration().termsUrl; }
    QString passwordResetPageUrl() const { return configuration().passwordResetPageUrl; }
    QString sidePictureUrl() const { return configuration().sidePictureUrl; }
    /// The program's version text, "25.02.05".
    QString versionText() const { return QStringLiteral(VANTREL_VERSION_TEXT); }

private:
    using QObject::QObject;
};

}
