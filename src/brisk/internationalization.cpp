// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/internationalization.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QQmlEngine>

Q_LOGGING_CATEGORY(lcLocalization, "vantrel.localization")

namespace vantrel {

namespace {

// Each group's texts live in <group>.json inside this resource folder.
const QString kTranslationsFolder = QStringLiteral(":/qt/qml/Vantrel/assets/translations/");

// Expects a JSON object shaped key -> language code -> text and adds its keys to table; a key
// already present keeps its earlier texts, so the first group in translationGroups() wins.
void mergeGroup(const QString &group, QHash<QString, QHash<QString, QString>> &table)
{
    QFile file(kTranslationsFolder + group + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return; // a page without texts of its own has no file
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // A file that fails to parse or whose top level is not an object drops the whole group.
    if (!doc.isObject()) {
        qCWarning(lcLocalization) << "translation group" << group << "is not a JSON object:" << error.errorString();
        return;
    }
    const QJsonObject entries = doc.object();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (table.contains(it.key())) {
            qCWarning(lcLocalization) << "translation key" << it.key() << "of group" << group << "is already defined";
            continue;
        }
        QHash<QString, QString> texts;
        // A value that is not an object gives an empty map here, and a text that is not a string
        // becomes "".
        const QJsonObject byLanguage = it.value().toObject();
        for (auto lang = byLanguage.begin(); lang != byLanguage.end(); ++lang)
            texts.insert(lang.key(), lang.value().toString());
        table.insert(it.key(), texts);
    }
}

}

QString BriskLocale::toString() const
{
    // A locale {"pt", "BR"} gives "pt_BR"; without a script it is the bare language code.
    return scriptCode.isEmpty() ? languageCode : languageCode + QLatin1Char('_') + scriptCode;
}

BriskLocalizations::BriskLocalizations(const BriskLocale &locale, QObject *parent)
    : QObject(parent)
    , m_locale(locale)
{
}

BriskLocalizations *BriskLocalizations::of()
{
    return Localization::instance()->current();
}

QStringList BriskLocalizations::languages()
{
    return {QStringLiteral("pl"), QStringLiteral("en")};
}

BriskLocale BriskLocalizations::createLocale(const QString &language)
{
    const qsizetype first = language.indexOf(QLatin1Char('_'));
    if (first < 0)
        return {language, {}};
    // The language is the part before the first underscore and the script the part after the last:
    // "pt_BR" gives {"pt", "BR"}, "zh_Hant_TW" gives {"zh", "TW"}.
    return {language.left(first), language.mid(language.lastIndexOf(QLatin1Char('_')) + 1)};
}

bool BriskLocalizations::_isSupportedLocale(const BriskLocale &locale)
{
    QString text = locale.toString();
    if (text.endsWith(QLatin1Char('_')))
        text.chop(1);
    // Only exact matches count, so "pt_BR" or "en_GB" is unsupported.
    return languages().contains(text);
}

BriskLocale BriskLocalizations::resolvePlatformLocale(const QLocale &platform)
{
    // QLocale names look like "pl_PL", so only the language is compared; "de_DE" falls back to
    // "pl", the first language.
    const QString language = platform.name().section(QLatin1Char('_'), 0, 0);
    return {languages().contains(language) ? language : languages().first(), {}};
}

const QStringList &BriskLocalizations::translationGroups()
{
    static const QStringList groups = {
        QStringLiteral("login"),         QStringLiteral("createAccount"), QStringLiteral("resetPassword"),
        QStringLiteral("contactList"),   QStringLiteral("tagEdit"),       QStringLiteral("tagAdd"),
        QStringLiteral("bookEdit"),      QStringLiteral("bookAdd"),       QStringLiteral("groupEdit"),
        QStringLiteral("groupAdd"),      QStringLiteral("contactAdd"),    QStringLiteral("resetPasswordForm"),
        QStringLiteral("settings"),      QStringLiteral("contactEdit"),   QStringLiteral("contactImport"),
        QStringLiteral("sessionList"),   QStringLiteral("bookPerms"),     QStringLiteral("account"),
        QStringLiteral("bookPassword"),  QStringLiteral("general"),
    };
    return groups;
}

const QHash<QString, QHash<QString, QString>> &BriskLocalizations::kTranslationsMap()
{
    // The lambda runs once, on the first call, and reads every group file then; later calls share
    // the built table.
    static const QHash<QString, QHash<QString, QString>> table = [] {
        QHash<QString, QHash<QString, QString>> merged;
        for (const QString &group : translationGroups())
            mergeGroup(group, merged);
        return merged;
    }();
    return table;
}

QString BriskLocalizations::languageCode() const
{
    return m_locale.toString();
}

int BriskLocalizations::languageIndex() const
{
    const qsizetype index = languages().indexOf(languageCode());
    // A code not in languages(), such as one with a script, counts as Polish (index 0).
    return index < 0 ? 0 : int(index);
}

QString BriskLocalizations::getText(const QString &key) const
{
    // A missing key yields an empty inner hash, and a missing language an empty string.
    return kTranslationsMap().value(key).value(languageCode());
}

QString BriskLocalizations::getVariableText(const QVariant &plText, const QVariant &enText) const
{
    // Index 1 is English; every other index picks the Polish text.
    const QVariant &chosen = languageIndex() == 1 ? enText : plText;
    return chosen.isNull() ? QString() : chosen.toString();
}

Localization::Localization()
{
    // m_current starts null, so this first setLocale() always creates an entry, and current() is
    // non-null from then on.
    setLocale(BriskLocalizations::resolvePlatformLocale(QLocale::system()));
}

Localization *Localization::instance()
{
    static Localization *instance = new Localization;
    return instance;
}

Localization *Localization::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

BriskLocalizations *Localization::current() const
{
    return m_current;
}

QString Localization::languageCode() const
{
    return m_current->languageCode();
}

void Localization::setLocale(const BriskLocale &locale)
{
    const QString code = locale.toString();
    // Choosing the locale already shown emits nothing, so bindings are not re-run.
    if (m_current && m_current->languageCode() == code)
        return;
    // One object per locale, kept for the run: views may still hold the previous one.
    BriskLocalizations *&entry = m_byLocale[code];
    if (!entry) {
        // Parented to the singleton, so each locale's object lives as long as it does.
        entry = new BriskLocalizations(locale, this);
        QQmlEngine::setObjectOwnership(entry, QQmlEngine::CppOwnership);
    }
    m_current = entry;
    Q_EMIT currentChanged();
}

}
