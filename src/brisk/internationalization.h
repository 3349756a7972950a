// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vantrel {

/// A language preference turned into a locale: a language code and an optional script code.
struct BriskLocale
{
    QString languageCode;
    QString scriptCode;

    /// "pl", "en", "pt_BR".
    QString toString() const;
    bool operator==(const BriskLocale &) const = default;
};

/// Text lookups in one locale: by key in the translation table, or from an inline Polish/English pair.
/// Each object keeps the locale it was created for; BriskLocalizations::of() gives the window's one.
class BriskLocalizations : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Use Localization.current")
    Q_PROPERTY(QString languageCode READ languageCode CONSTANT)
    Q_PROPERTY(int languageIndex READ languageIndex CONSTANT)

public:
    explicit BriskLocalizations(const BriskLocale &locale, QObject *parent = nullptr);

    /// The localizations of the window's current locale.
    static BriskLocalizations *of();

    /// ["pl", "en"]: the supported languages, Polish first.
    static QStringList languages();
    static BriskLocale createLocale(const QString &language);
    static bool _isSupportedLocale(const BriskLocale &locale);
    /// The platform's locale resolved against the supported languages ("pl" when none matches).
    static BriskLocale resolvePlatformLocale(const QLocale &platform);

    /// The translation table: key -> language code -> text. Built on first use.
    static const QHash<QString, QHash<QString, QString>> &kTranslationsMap();
    /// The translation groups, in the order they are merged.
    static const QStringList &translationGroups();

    QString languageCode() const;
    int languageIndex() const;

    /// The text of `key` in this locale, or "" when the key or its text for this language is missing.
    Q_INVOKABLE QString getText(const QString &key) const;
    /// `plText` or `enText` according to languageIndex(); a missing (null) text gives "".
    Q_INVOKABLE QString getVariableText(const QVariant &plText = QVariant(), const QVariant &enText = QVariant()) const;

private:
    BriskLocale m_locale;
};

/// The window's current locale for the views. Bind through `current`, so that a binding runs again
/// when the language changes:  `text: Localization.current.getText("login.signIn")`.
class Localization : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(vantrel::BriskLocalizations *current READ current NOTIFY currentChanged)
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY currentChanged)

public:
    static Localization *instance();
    static Localization *create(QQmlEngine *, QJSEngine *);

    BriskLocalizations *current() const;
    QString languageCode() const;
    /// Replaces the current locale; every binding through `current` is evaluated again.
    void setLocale(const BriskLocale &locale);

Q_SIGNALS:
    void currentChanged();

private:
    Localization();

    QHash<QString, BriskLocalizations *> m_byLocale;
    BriskLocalizations *m_current = nullptr;
};

}
