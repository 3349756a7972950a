// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/application.h"

#include "app/brisk_app_state.h"
#include "app/configuration.h"
#include "app/my_app.h"
#include "backend/supabase/supabase.h"
#include "brisk/brisk_theme.h"
#include "brisk/key_value_store.h"
#include "brisk/nav/navigation_root.h"
#include "brisk/nav/single_instance.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

#include <cstdio>

namespace vantrel {

namespace {

// Writes one line to standard error, converted with qPrintable; start-up failures use it because
// no window exists yet to show them.
void printLine(const QString &line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
}

}

int runApplication(int argc, char *argv[])
{
    // 1. The toolkit.
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("vantrel"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vantrel"));
    QGuiApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION_TEXT));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vantrel, an address book for remote-desktop connections."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption configOption(QStringLiteral("config"), QStringLiteral("Read the settings from <file>."),
                                          QStringLiteral("file"));
    parser.addOption(configOption);
    parser.addPositionalArgument(QStringLiteral("link"), QStringLiteral("A vantrel:// link to open."), QStringLiteral("[link]"));
    // process() handles --help, --version and unknown options itself and ends the process in those
    // cases, so nothing below runs for them.
    parser.process(app);
    // The links are taken before the configuration is read, so that a second start can hand them
    // to the running instance below.
    const QStringList links = SingleInstance::linksIn(parser.positionalArguments());

    try {
        // Must come first: every later configuration() call, starting with filePath on the next
        // step, reads what is installed here.
        setConfiguration(loadConfiguration(parser.value(configOption), QProcessEnvironment::systemEnvironment()));
    } catch (const ConfigurationError &e) {
        printLine(e.message());
        return 2;
    }

    // One window per configuration: a later start hands its links to the running one.
    NavigationRoot navigation(configuration().filePath);
    if (navigation.handOverToRunningInstance(links))
        return 0;

    // Both run only after the hand-over check, so a start that exits at once does no scene-graph
    // or font work.
    NavigationRoot::chooseSceneGraphBackend();
    BriskTheme::loadFonts();

    // 2. The backend client: connects with backendUrl and backendAnonKey and restores a stored
    //    sign-in in the background.
    SupaFlow::initialize(configuration().backendUrl, configuration().backendAnonKey);

    // Any KeyValueStoreError aborts the start with status 1; the theme and the persisted state
    // both need this store.
    std::shared_ptr<KeyValueStore> preferences;
    try {
        preferences = KeyValueStore::shared();
    } catch (const KeyValueStoreError &e) {
        printLine(QStringLiteral("vantrel: cannot open the preferences: %1").arg(QString::fromStdString(e.what())));
        return 1;
    }

    // 3. The theme-mode store.
    BriskTheme::initialize(preferences);

    // 4. The persisted preferences.
    BriskAppState::instance()->initializePersistedState(preferences);

    // 5. The application root and the window.
    MyApp::of();
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vantrel/app/Main.qml")));
    // An empty root-object list means Main.qml failed to load or create its object.
    if (engine.rootObjects().isEmpty())
        return 1;
    // The links from this start's own command line are passed in as well.
    navigation.start(&engine, links);
    return app.exec();
}

}
