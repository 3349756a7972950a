// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/brisk_app_state.h"
#include "app/my_app.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

// Each test function gets its own preferences file under one temporary directory, so values saved
// by one test do not carry into the next; the store is only attached when a test calls
// initializePersistedState.
class TestAppState : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set by init to "<test function name>/preferences.ini" inside m_dir; writeRaw opens it
    // directly, which is why the damaged-entry test creates the subdirectory first.
    QString m_path;

    // Every call builds a new store over the same path, so the restarted state in
    // settersPersistAcrossRestart starts from what the first state left in that file.
    std::shared_ptr<KeyValueStore> openStore() { return std::make_shared<KeyValueStore>(m_path); }

    // Replaces any earlier content with the given INI bytes; a failed open is recorded as a
    // failure, but QVERIFY returns only from this helper, not from the calling test.
    void writeRaw(const QByteArray &ini)
    {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ini);
    }

private Q_SLOTS:
    // Runs before every test function and every data row; removing the file makes each row start
    // from an empty store.
    void init()
    {
        m_path = m_dir.filePath(QStringLiteral("%1/preferences.ini").arg(QTest::currentTestFunction()));
        QFile::remove(m_path);
    }

    void defaults()
    {
        BriskAppState state;
        QCOMPARE(state.viewType, ViewType::card);
        QCOMPARE(state.sortField, SortField::alias);
        QCOMPARE(state.sortOrder, SortOrder::ASC);
        QCOMPARE(state.cardViewButtonFillColor, QColor(Qt::transparent));
        QCOMPARE(state.listTitle, "Wszystkie kontakty");
        QCOMPARE(state.listBookID, 0);
        QVERIFY(state.unlockedBookIDs.isEmpty());
        QCOMPARE(state.shareUserID, QString());
        QVERIFY(!state.updateNoticeDismissed);
        // prefs stays null until initializePersistedState hands the state a store.
        QVERIFY(!state.prefs);
    }

    void enumerationText()
    {
        // The text form is the enumeration name, a dot and the value name, e.g. SortOrder::DESC
        // gives "SortOrder.DESC".
        QCOMPARE(ViewType::text(ViewType::card), "ViewType.card");
        QCOMPARE(ViewType::text(ViewType::grid), "ViewType.grid");
        QCOMPARE(SortField::text(SortField::cid), "SortField.cid");
        QCOMPARE(SortOrder::text(SortOrder::DESC), "SortOrder.DESC");
    }

    void emptyStoreKeepsDefaults()
    {
        BriskAppState state;
        // With no file, initializing keeps the defaults of theme, lang and prefix but attaches the
        // store.
        state.initializePersistedState(openStore());
        QCOMPARE(state.theme(), "system");
        QCOMPARE(state.lang(), "pl");
        QCOMPARE(state.connectionUrlPrefix(), "");
        QVERIFY(state.prefs);
    }

    // Each row gives raw INI and the values expected after loading; a damaged entry falls back to
    // its default while the other entries in the file still load, e.g. the list-valued lang stays
    // "pl" yet theme "dark" and the prefix are read.
    void damagedEntryLeavesDefaultAndNextStillLoads_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("lang is a list") << QByteArray("[General]\nbrisk_theme=dark\nbrisk_lang=pl, en\n"
                                                     "brisk_connectionUrlPrefix=remote://\n")
                                        << "dark" << "pl" << "remote://" << true;
        // A binary value for theme is rejected, so theme stays "system" while lang "en" loads.
        QTest::newRow("theme is a binary value") << QByteArray("[General]\nbrisk_theme=@ByteArray(dark)\nbrisk_lang=en\n"
                                                               "brisk_connectionUrlPrefix=remote://\n")
                                                 << "system" << "en" << "remote://" << true;
        QTest::newRow("prefix is a rectangle") << QByteArray("[General]\nbrisk_lang=en\nbrisk_connectionUrlPrefix=@Rect(1 2 3 4)\n")
                                               << "system" << "en" << "" << true;
        // A broken section header and an entry with no key are expected to pass without a warning;
        // lang and theme still load, and the absent prefix keeps "".
        QTest::newRow("garbage lines around") << QByteArray("[General\nbrisk_lang=en\n=x\nbrisk_theme=light\n")
                                              << "light" << "en" << "" << false;
    }

    void damagedEntryLeavesDefaultAndNextStillLoads()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, theme);
        QFETCH(QString, lang);
        QFETCH(QString, prefix);
        QFETCH(bool, damaged);
        // Creates the per-test subdirectory, since writeRaw opens the file without making it.
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        writeRaw(ini);
        BriskAppState state;
        // The expectation must be registered before the call that logs; if a damaged row produces
        // no matching warning, the test fails.
        if (damaged)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("keeping the default of"));
        state.initializePersistedState(openStore());
        QCOMPARE(state.theme(), theme);
        QCOMPARE(state.lang(), lang);
        QCOMPARE(state.connectionUrlPrefix(), prefix);
    }

    void settersPersistAcrossRestart()
    {
        {
            // The inner block ends the first state's lifetime before the restarted one is built
            // from a fresh store.
            BriskAppState state;
            state.initializePersistedState(openStore());
            state.setLang("en");
            state.setTheme("dark");
            state.setConnectionUrlPrefix("vantrel-remote://connect/");
            // Set only to show it is not restored: the restarted state reads 0.
            state.listBookID = 7; // not persisted
        }
        BriskAppState restarted;
        restarted.initializePersistedState(openStore());
        QCOMPARE(restarted.lang(), "en");
        QCOMPARE(restarted.theme(), "dark");
        QCOMPARE(restarted.connectionUrlPrefix(), "vantrel-remote://connect/");
        QCOMPARE(restarted.listBookID, 0);
    }

    void setterWithoutStoreStillAssigns()
    {
        // No store is attached; the setter still assigns the value in memory.
        BriskAppState state;
        state.setLang("en");
        QCOMPARE(state.lang(), "en");
    }

    void themePreferenceToMode_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<ThemeMode::Value>("mode");
        // The mapping is exact and case-sensitive: any value other than "system" or "dark",
        // including "" and "Dark", gives light.
        QTest::newRow("system") << "system" << ThemeMode::system;
        QTest::newRow("dark") << "dark" << ThemeMode::dark;
        QTest::newRow("light") << "light" << ThemeMode::light;
        QTest::newRow("empty") << "" << ThemeMode::light;
        QTest::newRow("Dark is not dark") << "Dark" << ThemeMode::light;
    }

    void themePreferenceToMode()
    {
        QFETCH(QString, theme);
        QFETCH(ThemeMode::Value, mode);
        QCOMPARE(MyApp::themeModeFromPreference(theme), mode);
    }

    void qmlSeesTheSingleton()
    {
        // Repeated calls return the same pointer; the fields are reachable through the Qt property
        // system, so property() reads the value written to the C++ field and setProperty with an
        // enumeration QVariant writes the field.
        BriskAppState *state = BriskAppState::instance();
        QCOMPARE(state, BriskAppState::instance());
        state->contactID = 42;
        QCOMPARE(state->property("contactID").toInt(), 42);
        QVERIFY(state->setProperty("viewType", QVariant::fromValue(ViewType::grid)));
        QCOMPARE(state->viewType, ViewType::grid);
    }
};

QTEST_GUILESS_MAIN(TestAppState)
#include "test_app_state.moc"
