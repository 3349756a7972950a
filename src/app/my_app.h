// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brisk/brisk_theme.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vantrel {

/// The application root: the window's current locale and theme mode.
class MyApp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The language set with setLocale(), or "" while the platform's locale decides.
    Q_PROPERTY(QString locale READ locale NOTIFY localeChanged)
    Q_PROPERTY(vantrel::ThemeMode::Value themeMode READ themeMode NOTIFY themeModeChanged)

public:
    /// The root, from anywhere.
    static MyApp *of();
    static MyApp *create(QQmlEngine *, QJSEngine *);

    QString locale() const { return m_locale; }
    ThemeMode::Value themeMode() const { return m_themeMode; }

    /// Switches every text lookup to `createLocale(language)`.
    Q_INVOKABLE void setLocale(const QString &language);
    /// Replaces the theme mode, stores it and updates the appearance (blended over 200 ms).
    Q_INVOKABLE void setThemeMode(vantrel::ThemeMode::Value mode);
    /// Shorthands for the pages: setLocale() and setThemeMode() on the root.
    Q_INVOKABLE static void setAppLanguage(const QString &language);
    Q_INVOKABLE static void setDarkModeSetting(vantrel::ThemeMode::Value mode);

    /// The theme mode a `theme` preference stands for: "system", "dark", anything else light.
    static ThemeMode::Value themeModeFromPreference(const QString &theme);
    /// Applies the `theme` and `lang` preferences of BriskAppState, as loginPage and
    /// contactListPage do when they start.
    Q_INVOKABLE static void applyPreferences();

    /// Whether the platform's colours are dark (its window colour is).
    static bool platformIsDark();

Q_SIGNALS:
    void localeChanged();
    void themeModeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MyApp();
    void updateAppearance(bool animate);

    QString m_locale;
    ThemeMode::Value m_themeMode = ThemeMode::system;
};

}
