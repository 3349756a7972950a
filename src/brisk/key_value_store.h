// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

namespace vantrel {

/// Thrown when the preferences file cannot be opened, or an entry holds a value of the wrong kind.
class KeyValueStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The local key-value store of preferences: strings and booleans in an INI file.
/// Writes go to the file at once; their failures are not reported.
class KeyValueStore
{
public:
    /// Opens (or creates) the store at `filePath`; throws KeyValueStoreError when it cannot be read.
    explicit KeyValueStore(const QString &filePath);

    QString filePath() const;
    bool contains(const QString &key) const;

    /// The text under `key`, or nothing when absent; throws KeyValueStoreError when it is not text.
    std::optional<QString> getString(const QString &key) const;
    /// The boolean under `key`, or nothing when absent; throws KeyValueStoreError when it is not
    /// "true" or "false".
    std::optional<bool> getBool(const QString &key) const;

    void setString(const QString &key, const QString &value);
    void setBool(const QString &key, bool value);
    void remove(const QString &key);

    /// `$XDG_CONFIG_HOME/vantrel/preferences.ini` (or `~/.config/vantrel/preferences.ini`).
    static QString defaultFilePath();

    /// The program's store, opened at defaultFilePath() on first use.
    static std::shared_ptr<KeyValueStore> shared();

private:
    void write();

    std::unique_ptr<QSettings> m_settings;
};

}
