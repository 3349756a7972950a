// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/my_app.h"
#include "brisk/internationalization.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

using namespace vantrel;

// Data-driven checks of BriskLocalizations: text lookup, choosing between two values, locale
// parsing, platform locale mapping, and the translation JSON files in the resources. A final check
// confirms that a QML binding follows a change of the app language.
class TestLocalizations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a locale string for createLocale, a key, and the expected text. Unknown keys
    // and unsupported locales give an empty string, not the key and not another language.
    void getText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pl") << "pl" << "login.signIn" << "Zaloguj się";
        QTest::newRow("en") << "en" << "login.signIn" << "Sign in";
        // The misspelling is expected: getText returns the file text as it stands.
        QTest::newRow("typo kept") << "pl" << "general.failedToUploadData" << "Błąd podczss przesyłania danych";
        // getText leaves the "[error]" placeholder in place and does not substitute it.
        QTest::newRow("placeholder kept") << "en" << "general.error" << "Error: [error]";
        QTest::newRow("unknown key pl") << "pl" << "no.such.key" << "";
        QTest::newRow("unknown key en") << "en" << "no.such.key" << "";
        // en_US is unsupported (see the createLocale rows), so the lookup gives an empty string
        // even though the Polish text exists.
        QTest::newRow("no fallback to Polish") << "en_US" << "login.signIn" << "";
    }

    void getText()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const BriskLocalizations l10n(BriskLocalizations::createLocale(locale));
        QCOMPARE(l10n.getText(key), expected);
    }

    // getVariableText picks one of two given values by language: the English one for en, and the
    // Polish one for pl and for any unsupported locale. If the chosen value is missing or null,
    // the result is an empty string.
    void getVariableText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QVariant>("pl");
        QTest::addColumn<QVariant>("en");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << "en" << QVariant("Tak") << QVariant("Yes") << "Yes";
        QTest::newRow("pl") << "pl" << QVariant("Tak") << QVariant("Yes") << "Tak";
        QTest::newRow("unsupported de") << "de" << QVariant("Tak") << QVariant("Yes") << "Tak";
        QTest::newRow("unsupported en_US") << "en_US" << QVariant("Tak") << QVariant("Yes") << "Tak";
        QTest::newRow("missing English") << "en" << QVariant("Tak") << QVariant() << "";
        QTest::newRow("null Polish") << "pl" << QVariant::fromValue(nullptr) << QVariant("Yes") << "";
    }

    void getVariableText()
    {
        QFETCH(QString, locale);
        QFETCH(QVariant, pl);
        QFETCH(QVariant, en);
        QFETCH(QString, expected);
        const BriskLocalizations l10n(BriskLocalizations::createLocale(locale));
        QCOMPARE(l10n.getVariableText(pl, en), expected);
    }

    // Each row gives the input, the expected language and script codes, whether the locale is
    // supported, and the language index. Only plain pl and en are supported, with index 0 and 1.
    // Unsupported locales get index 0, the Polish one.
    void createLocale_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("languageCode");
        QTest::addColumn<QString>("scriptCode");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<int>("index");
        QTest::newRow("pl") << "pl" << "pl" << "" << true << 0;
        QTest::newRow("en") << "en" << "en" << "" << true << 1;
        QTest::newRow("pt_BR") << "pt_BR" << "pt" << "BR" << false << 0;
        QTest::newRow("en_US") << "en_US" << "en" << "US" << false << 0;
        // With three parts, the middle part is dropped and the last part becomes scriptCode:
        // zh_Hant_TW gives zh and TW.
        QTest::newRow("zh_Hant_TW") << "zh_Hant_TW" << "zh" << "TW" << false << 0;
        // An empty part after the underscore leaves scriptCode empty, so "en_" counts as plain,
        // supported English.
        QTest::newRow("trailing underscore") << "en_" << "en" << "" << true << 1;
    }

    void createLocale()
    {
        QFETCH(QString, language);
        QFETCH(QString, languageCode);
        QFETCH(QString, scriptCode);
        QFETCH(bool, supported);
        QFETCH(int, index);
        const BriskLocale locale = BriskLocalizations::createLocale(language);
        QCOMPARE(locale.languageCode, languageCode);
        QCOMPARE(locale.scriptCode, scriptCode);
        QCOMPARE(BriskLocalizations::_isSupportedLocale(locale), supported);
        QCOMPARE(BriskLocalizations(locale).languageIndex(), index);
    }

    // Only the language of the platform locale matters. Any language other than pl or en,
    // including the C locale, resolves to pl.
    void platformLocaleIsResolved_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("Polish") << "pl_PL" << "pl";
        QTest::newRow("British English") << "en_GB" << "en";
        QTest::newRow("German falls back to Polish") << "de_DE" << "pl";
        QTest::newRow("C locale") << "C" << "pl";
    }

    void platformLocaleIsResolved()
    {
        QFETCH(QString, platform);
        QFETCH(QString, resolved);
        QCOMPARE(BriskLocalizations::resolvePlatformLocale(QLocale(platform)).toString(), resolved);
    }

    /// Every group file is a JSON object of key -> {"pl", "en"} with readable, unique keys.
    void translationFilesAreWellFormed()
    {
        // Keys are collected across all files, so a key that appears in two group files also fails
        // the check.
        QSet<QString> seen;
        QDirIterator it(QStringLiteral(":/qt/qml/Vantrel/assets/translations"), {QStringLiteral("*.json")});
        int files = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            // The file name without extension is the group: login.json gives "login". Every key in
            // that file must then start with "login.".
            const QString group = QFileInfo(path).completeBaseName();
            QVERIFY2(BriskLocalizations::translationGroups().contains(group), qPrintable(group + " is not a known group"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
            QVERIFY2(doc.isObject(), qPrintable(path + ": " + error.errorString()));
            const QJsonObject entries = doc.object();
            for (auto e = entries.begin(); e != entries.end(); ++e) {
                QVERIFY2(e.key().startsWith(group + '.'), qPrintable(e.key() + " should start with " + group + "."));
                QVERIFY2(!seen.contains(e.key()), qPrintable(e.key() + " is defined twice"));
                seen.insert(e.key());
                const QJsonObject texts = e.value().toObject();
                // toObject gives an empty object for a value that is not an object, so such an
                // entry fails here as missing pl and en.
                QVERIFY2(texts.value("pl").isString() && texts.value("en").isString(), qPrintable(e.key() + " needs pl and en"));
            }
            ++files;
        }
        // Requiring at least two files stops an empty or missing resource directory from passing
        // without checking anything.
        QVERIFY(files >= 2);
        // The built-in map must hold as many entries as there are distinct keys in the files.
        QCOMPARE(BriskLocalizations::kTranslationsMap().size(), seen.size());
    }

    /// A view bound through Localization.current shows the other language as soon as it changes.
    void qmlBindingFollowsLanguage()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // Inline QML with an empty URL. It imports the Vantrel module from the qrc import path
        // added above.
        component.setData("import QtQml\nimport Vantrel\nQtObject {\n"
                          "  property string signIn: Localization.current.getText(\"login.signIn\")\n"
                          "  property string yes: Localization.current.getVariableText(\"Tak\", \"Yes\")\n"
                          "  property int index: Localization.current.languageIndex\n"
                          "}\n",
                          QUrl());
        std::unique_ptr<QObject> view(component.create());
        // A null object means the component failed to build. errorString says why.
        QVERIFY2(view, qPrintable(component.errorString()));

        // Each comparison follows the language change directly, with no event processing, so the
        // bindings must update as soon as setAppLanguage returns.
        MyApp::setAppLanguage("pl");
        QCOMPARE(view->property("signIn").toString(), "Zaloguj się");
        QCOMPARE(view->property("yes").toString(), "Tak");
        MyApp::setAppLanguage("en");
        QCOMPARE(view->property("signIn").toString(), "Sign in");
        QCOMPARE(view->property("yes").toString(), "Yes");
        QCOMPARE(view->property("index").toInt(), 1);
        // The app locale and the C++ singleton follow the same change as the QML side.
        QCOMPARE(MyApp::of()->locale(), "en");
        QCOMPARE(BriskLocalizations::of()->getText("login.signIn"), "Sign in");
        MyApp::setAppLanguage("pl");
        QCOMPARE(view->property("signIn").toString(), "Zaloguj się");
    }
};

QTEST_MAIN(TestLocalizations)
#include "test_localizations.moc"
