// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/key_value_store.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vantrel {

KeyValueStore::KeyValueStore(const QString &filePath)
{
    const QFileInfo info(filePath);
    // mkpath() also succeeds when the folder already exists, so only a failed creation throws;
    // without the folder QSettings could not write the file later.
    if (!QDir().mkpath(info.absolutePath()))
        throw KeyValueStoreError("cannot create the folder of " + filePath.toStdString());
    // Built only once the folder exists; a file that does not exist yet reads as an empty store
    // rather than an error.
    m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    // A file that is only partly readable still serves the entries it has; only an unreadable
    // one is a failure.
    if (m_settings->status() == QSettings::AccessError)
        throw KeyValueStoreError("cannot read " + filePath.toStdString());
}

QString KeyValueStore::filePath() const
{
    return m_settings->fileName();
}

bool KeyValueStore::contains(const QString &key) const
{
    return m_settings->contains(key);
}

std::optional<QString> KeyValueStore::getString(const QString &key) const
{
    if (!m_settings->contains(key))
        return std::nullopt;
    const QVariant value = m_settings->value(key);
    // A value still held from setBool() in this process keeps its Bool type, so getString() throws
    // on it; for example setBool(k, true) then getString(k) throws.
    if (value.typeId() != QMetaType::QString)
        throw KeyValueStoreError("the entry " + key.toStdString() + " is not text");
    return value.toString();
}

std::optional<bool> KeyValueStore::getBool(const QString &key) const
{
    if (!m_settings->contains(key))
        return std::nullopt;
    const QVariant value = m_settings->value(key);
    // A value set by setBool() in this process can still be a Bool, while one read back from the
    // INI file is text, so both forms are accepted.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        // Only the exact lowercase words match; "True", "1" or "yes" fall through to the throw.
        if (value.toString() == QLatin1String("true"))
            return true;
        if (value.toString() == QLatin1String("false"))
            return false;
    }
    throw KeyValueStoreError("the entry " + key.toStdString() + " is not a boolean");
}

void KeyValueStore::setString(const QString &key, const QString &value)
{
    m_settings->setValue(key, value);
    // Every change is synced at once, so the file is current after each set or remove; the result
    // of sync() is not checked.
    write();
}

void KeyValueStore::setBool(const QString &key, bool value)
{
    m_settings->setValue(key, value);
    write();
}

void KeyValueStore::remove(const QString &key)
{
    m_settings->remove(key);
    write();
}

void KeyValueStore::write()
{
    // QSettings::sync() writes pending changes and reloads entries that other processes changed in
    // the file.
    m_settings->sync();
}

QString KeyValueStore::defaultFilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored like an unset one; for example "cfg" gives
    // ~/.config/vantrel/preferences.ini.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/vantrel/preferences.ini");
}

std::shared_ptr<KeyValueStore> KeyValueStore::shared()
{
    // A function-local static is built once, even across threads; if the constructor throws, the
    // next call tries again.
    static std::shared_ptr<KeyValueStore> store = std::make_shared<KeyValueStore>(defaultFilePath());
    return store;
}

}
