// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/my_app.h"
#include "brisk/brisk_theme.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

using namespace vantrel;

// Qt Test slots for the theme: palettes, text styles, the stored theme mode, the animated theme
// switch and the bundled fonts. m_dir is one temporary folder that every test in the run shares,
// so each store test uses its own file name inside it.
class TestTheme : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // Checks a few fixed palette entries. The last comparison ties the two palettes together: the
    // dark text colour must equal the light secondary background.
    void palettes()
    {
        const BriskColors light = BriskColors::light();
        const BriskColors dark = BriskColors::dark();
        QCOMPARE(light.primary, QColor("#fb4137"));
        QCOMPARE(light.accent1, QColor("#0000ee"));
        QCOMPARE(dark.primaryBackground, QColor("#161c24"));
        QCOMPARE(dark.accent1, QColor("#919bab"));
        QCOMPARE(dark.primaryText, light.secondaryBackground);
    }

    // Each row gives a text style with the family, size, weight and colour it must carry in the
    // light palette. The title style uses the info colour and the label style uses the secondary
    // text colour, not the primary one.
    void typography_data()
    {
        QTest::addColumn<BriskTextStyle>("style");
        QTest::addColumn<QString>("family");
        QTest::addColumn<qreal>("size");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QColor>("color");
        // The styles are built from the light palette, so the colour column below can be read from
        // that same palette.
        const ThemeTypography t = ThemeTypography::forColors(BriskColors::light());
        const BriskColors c = BriskColors::light();
        QTest::newRow("displaySmall") << t.displaySmall << "Outfit" << 36.0 << 600 << c.primaryText;
        QTest::newRow("headlineSmall") << t.headlineSmall << "Outfit" << 24.0 << 700 << c.primaryText;
        QTest::newRow("titleMedium") << t.titleMedium << "Manrope" << 16.0 << 500 << c.info;
        QTest::newRow("labelMedium") << t.labelMedium << "Manrope" << 14.0 << 500 << c.secondaryText;
        QTest::newRow("bodyMedium") << t.bodyMedium << "Manrope" << 14.0 << 500 << c.primaryText;
    }

    void typography()
    {
        QFETCH(BriskTextStyle, style);
        QFETCH(QString, family);
        QFETCH(qreal, size);
        QFETCH(int, weight);
        QFETCH(QColor, color);
        QCOMPARE(style.fontFamily(), family);
        QCOMPARE(style.fontSize(), size);
        QCOMPARE(style.fontWeight(), weight);
        QCOMPARE(style.color(), color);
        // None of the listed styles sets letter spacing, so the value is zero and reads as false.
        QVERIFY(!style.letterSpacing());
        // The QFont is sized in whole pixels, so the size is rounded: 36.0 gives 36 and 14.0 gives
        // 14.
        QCOMPARE(style.font().pixelSize(), qRound(size));
    }

    // override takes a new family plus optional changes. Every property that is not given must
    // come from the base style.
    void overrideKeepsWhatIsNotGiven()
    {
        const BriskTextStyle base = ThemeTypography::forColors(BriskColors::dark()).bodyMedium;
        // Only the family changes, so colour, size, weight, spacing and decoration must all keep
        // the base values.
        const BriskTextStyle familyOnly = base.override("Plus Jakarta Sans");
        QCOMPARE(familyOnly.fontFamily(), "Plus Jakarta Sans");
        QCOMPARE(familyOnly.fontSize(), 14.0);
        QCOMPARE(familyOnly.fontWeight(), 500);
        QCOMPARE(familyOnly.color(), QColor("#f1f4f8"));
        QCOMPARE(familyOnly.letterSpacing(), 0.0);
        QCOMPARE(familyOnly.decoration(), int(BriskTextStyle::None));

        // The designated initialisers name only the fields to change. C++20 requires them to
        // follow the declaration order of the options struct.
        const BriskTextStyle changed = base.override("Outfit", {.color = QColor(Qt::red), .fontSize = 20, .fontWeight = 700,
                                                                .decoration = BriskTextStyle::Underline});
        QCOMPARE(changed.color(), QColor(Qt::red));
        QCOMPARE(changed.fontSize(), 20.0);
        QCOMPARE(changed.fontWeight(), 700);
        // The Underline decoration reaches the built QFont as well, not only decoration().
        QVERIFY(changed.font().underline());

        // A decoration does not carry over to the next override.
        QCOMPARE(changed.override("Manrope").decoration(), int(BriskTextStyle::None));
    }

    // Runs the same override from QML. The options come as a JS object and the decoration as a
    // string.
    void overrideFromQml()
    {
        QQmlEngine engine;
        // The Vantrel module is found under this resource path; without it, the import in the QML
        // text fails.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Vantrel\nText {\n"
                          "  readonly property var style: BriskTheme.bodyMedium.override(\"Plus Jakarta Sans\", "
                          "{fontSize: 18, decoration: \"underline\"})\n"
                          "  font: style.font\n  color: style.color\n  text: \"Zażółć gęślą jaźń\"\n}\n",
                          QUrl());
        // unique_ptr deletes the created object when the test ends. A null result means the QML
        // did not compile, and the component's error string is printed.
        std::unique_ptr<QObject> text(component.create());
        QVERIFY2(text, qPrintable(component.errorString()));
        const QFont font = text->property("font").value<QFont>();
        QCOMPARE(font.family(), "Plus Jakarta Sans");
        QCOMPARE(font.pixelSize(), 18);
        QVERIFY(font.underline());
        // The colour was not overridden, so it matches the theme's current primary text colour.
        QCOMPARE(text->property("color").value<QColor>(), BriskTheme::of()->primaryText());
    }

    // Round trip of the stored mode. With no store the mode reads as system and saving does
    // nothing.
    void themeModeStore()
    {
        BriskTheme::initialize(nullptr);
        QCOMPARE(BriskTheme::themeMode(), ThemeMode::system);
        BriskTheme::saveThemeMode(ThemeMode::dark); // no store: nothing happens

        const QString path = m_dir.filePath("prefs.ini");
        // A store on a new file has no key, so the mode starts at system.
        BriskTheme::initialize(std::make_shared<KeyValueStore>(path));
        QCOMPARE(BriskTheme::themeMode(), ThemeMode::system);
        BriskTheme::saveThemeMode(ThemeMode::dark);
        QCOMPARE(BriskTheme::themeMode(), ThemeMode::dark);
        BriskTheme::saveThemeMode(ThemeMode::light);

        // The next start reads what was stored.
        BriskTheme::initialize(std::make_shared<KeyValueStore>(path));
        QCOMPARE(BriskTheme::themeMode(), ThemeMode::light);
        BriskTheme::saveThemeMode(ThemeMode::system);
        // Saving system removes the key instead of writing a value; opening the file directly
        // shows that the key is gone.
        QVERIFY(!KeyValueStore(path).contains(BriskTheme::kThemeModeKey));
        BriskTheme::initialize(std::make_shared<KeyValueStore>(path));
        QCOMPARE(BriskTheme::themeMode(), ThemeMode::system);
    }

    // A value that is not a known mode falls back to system and logs a warning.
    void damagedThemeModeMeansSystem()
    {
        const QString path = m_dir.filePath("damaged.ini");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\n__theme_mode__=maybe\n");
        file.close();
        BriskTheme::initialize(std::make_shared<KeyValueStore>(path));
        // ignoreMessage must be called before the warning is logged. If the expected message never
        // appears, the test fails.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ignoring the stored theme mode"));
        QCOMPARE(BriskTheme::themeMode(), ThemeMode::system);
        // Puts the store back to none, so later tests do not read this damaged file.
        BriskTheme::initialize(nullptr);
    }

    void themeChangeBlendsOver200ms()
    {
        BriskTheme *theme = BriskTheme::of();
        // Starts from light, with its background, so the blend to dark has a distance to cover.
        theme->setDark(false, false);
        QCOMPARE(theme->primaryBackground(), QColor("#ffffff"));
        QSignalSpy changes(theme, &BriskTheme::changed);
        QElapsedTimer clock;
        clock.start();
        // Switching through the app flips isDark at once, while the colours move toward the dark
        // values over time.
        MyApp::of()->setThemeMode(ThemeMode::dark);
        QVERIFY(theme->isDark());
        // Polls for up to 2 s until the final dark background is reached.
        QTRY_COMPARE_WITH_TIMEOUT(theme->primaryBackground(), QColor("#161c24"), 2000);
        // The blend must have lasted about kAnimationMs. The 20 ms margin allows for timer
        // granularity.
        QVERIFY(clock.elapsed() >= BriskTheme::kAnimationMs - 20);
        // More than two changed signals means colours between the start and the end were
        // published.
        QVERIFY2(changes.size() > 2, "intermediate colours are published");
        // Puts the mode back to system for the tests that follow.
        MyApp::of()->setThemeMode(ThemeMode::system);
    }

    /// The three families load from the build's font folder and Polish letters are drawn with the
    /// family asked for (Latin Extended files included), not with a fallback.
    void fontsLoadAndCoverPolish_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("Manrope") << "Manrope";
        QTest::newRow("Plus Jakarta Sans") << "Plus Jakarta Sans";
        QTest::newRow("Outfit") << "Outfit";
    }

    void fontsLoadAndCoverPolish()
    {
        QFETCH(QString, family);
        // static loads the fonts once per run instead of once per data row. The returned list of
        // families is printed if the check fails.
        static const QStringList loaded = BriskTheme::loadFonts();
        QVERIFY2(loaded.contains(family), qPrintable(loaded.join(", ")));
        QVERIFY(QFontDatabase::families().contains(family));

        QFont font(family);
        font.setPixelSize(16);
        font.setWeight(QFont::Medium);
        // Laying out one line shapes the text, so the glyph runs show which font actually drew
        // each letter.
        QTextLayout layout(QStringLiteral("Zażółć gęślą jaźń"), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList families;
        for (const QGlyphRun &run : layout.glyphRuns())
            families.append(run.rawFont().familyName());
        families.removeDuplicates();
        // A fallback font would add a second family to the list, and the list would no longer
        // equal the one asked for.
        QVERIFY2(families == QStringList{family}, qPrintable(families.join(", ")));
    }
};

QTEST_MAIN(TestTheme)
#include "test_theme.moc"
