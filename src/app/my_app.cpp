// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/my_app.h"

#include "app/brisk_app_state.h"
#include "brisk/internationalization.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>

namespace vantrel {

// The theme mode is read before the constructor body runs, so the first updateAppearance call
// already applies the saved mode.
MyApp::MyApp()
    : m_themeMode(BriskTheme::themeMode())
{
    // Passes false so the appearance at startup is set without the blend that later changes get.
    updateAppearance(false);
    // When no application object exists yet, no filter is installed, so palette changes never
    // reach eventFilter and system mode stops following the platform.
    if (qApp)
        qApp->installEventFilter(this);
}

MyApp *MyApp::of()
{
    // Built on the first call and never deleted; each later call returns the same pointer.
    static MyApp *root = new MyApp;
    return root;
}

MyApp *MyApp::create(QQmlEngine *, QJSEngine *)
{
    // CppOwnership keeps the QML engine from deleting the object that of() keeps handing out.
    QQmlEngine::setObjectOwnership(of(), QQmlEngine::CppOwnership);
    return of();
}

void MyApp::setLocale(const QString &language)
{
    // The locale is applied to text lookups and to QLocale's default on every call, even for an
    // unchanged language; only the signal waits for a change.
    const BriskLocale locale = BriskLocalizations::createLocale(language);
    Localization::instance()->setLocale(locale);
    QLocale::setDefault(QLocale(locale.toString()));
    if (m_locale != language) {
        m_locale = language;
        Q_EMIT localeChanged();
    }
}

void MyApp::setThemeMode(ThemeMode::Value mode)
{
    // Saved before the comparison, so the preference is stored and the appearance recomputed even
    // when the mode is unchanged.
    BriskTheme::saveThemeMode(mode);
    if (m_themeMode != mode) {
        m_themeMode = mode;
        Q_EMIT themeModeChanged();
    }
    updateAppearance(true);
}

void MyApp::setAppLanguage(const QString &language)
{
    of()->setLocale(language);
}

void MyApp::setDarkModeSetting(ThemeMode::Value mode)
{
    of()->setThemeMode(mode);
}

ThemeMode::Value MyApp::themeModeFromPreference(const QString &theme)
{
    // Matching is exact and case-sensitive, so "Dark" or "" gives light.
    if (theme == QLatin1String("system"))
        return ThemeMode::system;
    if (theme == QLatin1String("dark"))
        return ThemeMode::dark;
    return ThemeMode::light;
}

void MyApp::applyPreferences()
{
    const BriskAppState *state = BriskAppState::instance();
    setDarkModeSetting(themeModeFromPreference(state->theme()));
    setAppLanguage(state->lang());
}

bool MyApp::platformIsDark()
{
    // Lightness runs from 0 to 255: a window colour of lightness 127 counts as dark, 128 as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool MyApp::eventFilter(QObject *watched, QEvent *event)
{
    // Palette changes matter only in system mode. The base result is returned, so the event is
    // never swallowed here.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && m_themeMode == ThemeMode::system)
        updateAppearance(true);
    return QObject::eventFilter(watched, event);
}

void MyApp::updateAppearance(bool animate)
{
    // Example: in system mode with a window colour of lightness 40, dark is true; in light mode it
    // is always false.
    const bool dark = m_themeMode == ThemeMode::dark || (m_themeMode == ThemeMode::system && platformIsDark());
    BriskTheme::of()->setDark(dark, animate);
}

}
