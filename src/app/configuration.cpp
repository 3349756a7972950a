// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/configuration.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>

namespace vantrel {

namespace {

// Holds an empty Configuration until setConfiguration copies one in.
Configuration &installed()
{
    static Configuration value;
    return value;
}

// Maps a setting name to a pointer-to-member, so one lookup serves both reading and writing; every
// caller here passes a name from keys().
QString &field(Configuration &c, const QString &key)
{
    static const QHash<QString, QString Configuration::*> members = {
        {QStringLiteral("backendUrl"), &Configuration::backendUrl},
        {QStringLiteral("backendAnonKey"), &Configuration::backendAnonKey},
        {QStringLiteral("importServiceUrl"), &Configuration::importServiceUrl},
        {QStringLiteral("importServiceToken"), &Configuration::importServiceToken},
        {QStringLiteral("homePageUrl"), &Configuration::homePageUrl},
        {QStringLiteral("supportEmail"), &Configuration::supportEmail},
        {QStringLiteral("downloadPageUrl"), &Configuration::downloadPageUrl},
        {QStringLiteral("settingsHelpUrl"), &Configuration::settingsHelpUrl},
        {QStringLiteral("privacyPolicyUrl"), &Configuration::privacyPolicyUrl},
        {QStringLiteral("termsUrl"), &Configuration::termsUrl},
        {QStringLiteral("passwordResetPageUrl"), &Configuration::passwordResetPageUrl},
        {QStringLiteral("sidePictureUrl"), &Configuration::sidePictureUrl},
    };
    // Returns a reference into c, which is what lets setValue assign through it.
    return c.*members.value(key);
}

/// "backendUrl" -> "BACKEND_URL".
QString snakeCase(const QString &key)
{
    // Each capital after the first character gets an underscore before it, e.g. "backendAnonKey"
    // becomes "BACKEND_ANON_KEY".
    QString out;
    for (const QChar c : key) {
        if (c.isUpper() && !out.isEmpty())
            out += QLatin1Char('_');
        out += c.toUpper();
    }
    return out;
}

QString unquoted(QString value)
{
    // Strips one pair of surrounding double quotes: "\"x\"" becomes x; a single quote character
    // stays as it is, since the size is under 2.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    return value;
}

/// Plain `key=value` lines; blank lines, `#`/`;` comments and `[section]` headers are skipped.
void readFile(QFile &file, Configuration &c)
{
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Counted for skipped lines too, so the warning reports the line's real position in the
        // file.
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'))
            || line.startsWith(QLatin1Char('[')))
            continue;
        // Only the first '=' splits, so a value may itself contain '='; a key given twice keeps
        // its last value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = line.left(eq).trimmed();
        if (eq < 0 || !Configuration::keys().contains(key)) {
            // The name only: the line may hold a secret.
            qWarning("vantrel: %s:%d: unknown setting \"%s\" ignored", qPrintable(file.fileName()), lineNumber,
                     qPrintable(eq < 0 ? QStringLiteral("(no '=')") : key.left(40)));
            continue;
        }
        // The value is trimmed before unquoting, so `termsUrl = "a=b"` yields a=b.
        c.setValue(key, unquoted(line.mid(eq + 1).trimmed()));
    }
}

}

const QStringList &Configuration::keys()
{
    static const QStringList names = {
        QStringLiteral("backendUrl"),       QStringLiteral("backendAnonKey"),
        QStringLiteral("importServiceUrl"), QStringLiteral("importServiceToken"),
        QStringLiteral("homePageUrl"),      QStringLiteral("supportEmail"),
        QStringLiteral("downloadPageUrl"),  QStringLiteral("settingsHelpUrl"),
        QStringLiteral("privacyPolicyUrl"), QStringLiteral("termsUrl"),
        QStringLiteral("passwordResetPageUrl"), QStringLiteral("sidePictureUrl"),
    };
    return names;
}

QString Configuration::value(const QString &key) const
{
    // field only reads here; the cast exists because it returns a mutable reference.
    return field(const_cast<Configuration &>(*this), key);
}

void Configuration::setValue(const QString &key, const QString &value)
{
    field(*this, key) = value;
}

ConfigurationError::ConfigurationError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString ConfigurationError::message() const
{
    return QString::fromStdString(what());
}

QString configurationFilePath(const QString &explicitPath, const QProcessEnvironment &env)
{
    if (!explicitPath.isEmpty())
        return explicitPath;
    const QString fromEnv = env.value(QStringLiteral("VANTREL_CONFIG"));
    if (!fromEnv.isEmpty())
        return fromEnv;
    QString base = env.value(QStringLiteral("XDG_CONFIG_HOME"));
    // A relative XDG_CONFIG_HOME is treated as unset; QDir::homePath is used only when HOME is
    // absent, not when it is empty.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = env.value(QStringLiteral("HOME"), QDir::homePath()) + QStringLiteral("/.config");
    return base + QStringLiteral("/vantrel/vantrel.conf");
}

Configuration loadConfiguration(const QString &explicitPath, const QProcessEnvironment &env)
{
    Configuration c;
    c.filePath = configurationFilePath(explicitPath, env);
    QFile file(c.filePath);
    // When the default file cannot be opened, loading carries on silently with the environment
    // alone.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        readFile(file, c);
    } else if (!explicitPath.isEmpty() || !env.value(QStringLiteral("VANTREL_CONFIG")).isEmpty()) {
        // A file the user named must exist; the default one may be absent when the environment
        // carries every setting.
        throw ConfigurationError(QStringLiteral("vantrel: cannot read the configuration file %1: %2")
                                     .arg(c.filePath, file.errorString()));
    }

    // Environment values override the file; for each setting the upper-cased name is tried before
    // the snake form, and an empty variable is skipped, so it cannot clear a value.
    for (const QString &key : Configuration::keys()) {
        for (const QString &name : {QStringLiteral("VANTREL_") + key.toUpper(), QStringLiteral("VANTREL_") + snakeCase(key)}) {
            const QString value = env.value(name);
            if (!value.isEmpty()) {
                c.setValue(key, value);
                break;
            }
        }
    }

    // Only these two settings are required, and a whitespace-only value counts as missing; the
    // message names the key and the path, never the value.
    for (const QString &key : {QStringLiteral("backendUrl"), QStringLiteral("backendAnonKey")}) {
        if (c.value(key).trimmed().isEmpty())
            throw ConfigurationError(
                QStringLiteral("vantrel: the setting %1 is missing: set it in %2 or in the environment variable VANTREL_%3")
                    .arg(key, c.filePath, key.toUpper()));
    }
    return c;
}

const Configuration &configuration()
{
    return installed();
}

void setConfiguration(const Configuration &configuration)
{
    // Copies the whole struct; configuration() returns a reference to this copy.
    installed() = configuration;
}

AppConfig *AppConfig::create(QQmlEngine *, QJSEngine *)
{
    // Made once and reused on every call; CppOwnership keeps the QML engine from deleting it.
    static AppConfig *instance = new AppConfig;
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

}
