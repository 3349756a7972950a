// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/configuration.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

namespace {

// Both values are distinctive enough that a message containing either one can only have copied it
// from the settings; the tests below search warnings and errors for them.
const QString kAnonKey = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.secret-anon-key.sig");
const QString kImportToken = QStringLiteral("tok-1234567xy");

// Writes text to a file named name inside dir and returns its full path. The QFile closes when it
// goes out of scope, so the content is on disk before the caller loads it.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
}

}

class TestConfiguration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row covers one step of the lookup order: an explicit path wins, then VANTREL_CONFIG,
    // then XDG_CONFIG_HOME with vantrel/vantrel.conf appended, then HOME with
    // .config/vantrel/vantrel.conf. For example, XDG_CONFIG_HOME=/x yields
    // /x/vantrel/vantrel.conf.
    void filePathPrecedence_data()
    {
        QTest::addColumn<QString>("explicitPath");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--config wins") << "/a.conf" << QStringList{"VANTREL_CONFIG=/b.conf", "XDG_CONFIG_HOME=/x"} << "/a.conf";
        QTest::newRow("VANTREL_CONFIG next") << "" << QStringList{"VANTREL_CONFIG=/b.conf", "XDG_CONFIG_HOME=/x"} << "/b.conf";
        QTest::newRow("XDG_CONFIG_HOME") << "" << QStringList{"XDG_CONFIG_HOME=/x"} << "/x/vantrel/vantrel.conf";
        QTest::newRow("home fallback") << "" << QStringList{"HOME=/home/u"} << "/home/u/.config/vantrel/vantrel.conf";
        // The value rel is not an absolute path, so it is passed over and HOME decides.
        QTest::newRow("relative XDG ignored") << "" << QStringList{"HOME=/home/u", "XDG_CONFIG_HOME=rel"}
                                              << "/home/u/.config/vantrel/vantrel.conf";
    }

    void filePathPrecedence()
    {
        QFETCH(QString, explicitPath);
        QFETCH(QStringList, env);
        QFETCH(QString, expected);
        QProcessEnvironment e;
        for (const QString &pair : env)
            e.insert(pair.section('=', 0, 0), pair.section('=', 1));
        QCOMPARE(configurationFilePath(explicitPath, e), expected);
    }

    void readsFileAndEnvironmentOverrides()
    {
        QTemporaryDir dir;
        // The file mixes a comment line, spaces around '=', a [General] header and a quoted value.
        // The expectations below show the spaces and quotes stripped, and keys under the header
        // read like the others.
        const QString path = writeFile(dir, "vantrel.conf",
                                       "# local stack\n"
                                       "backendUrl = http://127.0.0.1:54321\n"
                                       "backendAnonKey=" + kAnonKey.toUtf8() + "\n"
                                       "[General]\n"
                                       "importServiceToken=\"" + kImportToken.toUtf8() + "\"\n"
                                       "homePageUrl=https://file.example\n"
                                       "termsUrl=https://file.example/terms-and-conditions\n");
        QProcessEnvironment env;
        // Override names are accepted in two spellings: the key upper-cased as in
        // VANTREL_HOMEPAGEURL, and split with underscores as in VANTREL_TERMS_URL. Both beat the
        // file's values, and the empty VANTREL_SUPPORTEMAIL leaves supportEmail empty.
        env.insert("VANTREL_HOMEPAGEURL", "https://env.example");
        env.insert("VANTREL_TERMS_URL", "https://env.example/terms");
        env.insert("VANTREL_SUPPORTEMAIL", "");
        const Configuration c = loadConfiguration(path, env);
        QCOMPARE(c.backendUrl, "http://127.0.0.1:54321");
        QCOMPARE(c.backendAnonKey, kAnonKey);
        QCOMPARE(c.importServiceToken, kImportToken);
        QCOMPARE(c.homePageUrl, "https://env.example");
        QCOMPARE(c.termsUrl, "https://env.example/terms");
        QCOMPARE(c.supportEmail, QString());
        QCOMPARE(c.filePath, path);
    }

    void environmentAloneIsEnough()
    {
        QTemporaryDir dir;
        QProcessEnvironment env;
        env.insert("XDG_CONFIG_HOME", dir.path()); // no file there
        env.insert("VANTREL_BACKEND_URL", "https://project.example");
        env.insert("VANTREL_BACKENDANONKEY", kAnonKey);
        // A file missing at a derived path is no error, unlike a named one in namedFileMustExist,
        // so both required settings come from the environment here; VANTREL_BACKEND_URL shows that
        // the underscore spelling works.
        const Configuration c = loadConfiguration(QString(), env);
        QCOMPARE(c.backendUrl, "https://project.example");
        QCOMPARE(c.backendAnonKey, kAnonKey);
    }

    // In these rows a required setting is absent. A value of only spaces counts as absent, and
    // names are matched case-sensitively, so backendAnonkey does not stand in for backendAnonKey.
    void missingRequiredSetting_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("missingKey");
        QTest::newRow("no anon key") << QByteArray("backendUrl=http://h\nimportServiceToken=" + kImportToken.toUtf8() + "\n")
                                     << "backendAnonKey";
        QTest::newRow("no url") << QByteArray("backendAnonKey=" + kAnonKey.toUtf8() + "\nimportServiceToken=" + kImportToken.toUtf8())
                                << "backendUrl";
        QTest::newRow("blank url") << QByteArray("backendUrl=  \nbackendAnonKey=" + kAnonKey.toUtf8()) << "backendUrl";
        QTest::newRow("key misspelt") << QByteArray("backendUrl=http://h\nbackendAnonkey=" + kAnonKey.toUtf8()) << "backendAnonKey";
    }

    void missingRequiredSetting()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, missingKey);
        QTemporaryDir dir;
        const QString path = writeFile(dir, "v.conf", file);
        try {
            // Only the misspelt row logs the unknown-setting warning. ignoreMessage marks it as
            // expected, and QtTest fails the row if it never comes.
            if (QByteArray(QTest::currentDataTag()) == "key misspelt")
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unknown setting \"backendAnonkey\""));
            loadConfiguration(path, QProcessEnvironment());
            QFAIL("a missing setting must stop start-up");
        } catch (const ConfigurationError &e) {
            // The error must name the missing key and the file, fit on one line, and carry neither
            // secret value.
            const QString message = e.message();
            QVERIFY2(message.contains(missingKey), qPrintable(message));
            QVERIFY2(message.contains(path), qPrintable(message));
            QVERIFY(!message.contains('\n'));
            QVERIFY(!message.contains(kAnonKey));
            QVERIFY(!message.contains(kImportToken));
        }
    }

    void namedFileMustExist()
    {
        QProcessEnvironment env;
        env.insert("VANTREL_BACKENDURL", "http://h");
        env.insert("VANTREL_BACKENDANONKEY", kAnonKey);
        // The required settings come from the environment, so the throw can only be caused by the
        // named file being absent. The second call names the file through VANTREL_CONFIG instead.
        QVERIFY_THROWS_EXCEPTION(ConfigurationError, loadConfiguration("/nonexistent/vantrel.conf", env));
        env.insert("VANTREL_CONFIG", "/nonexistent/other.conf");
        QVERIFY_THROWS_EXCEPTION(ConfigurationError, loadConfiguration(QString(), env));
    }

    void unknownLineNeverEchoesItsValue()
    {
        QTemporaryDir dir;
        // The third line is the bare token with no '=', so it is read as an unknown setting.
        const QString path = writeFile(dir, "v.conf", "backendUrl=http://h\nbackendAnonKey=" + kAnonKey.toUtf8() + "\n" + kImportToken.toUtf8() + "\n");
        QString warnings;
        // qInstallMessageHandler takes a plain function pointer, and only a lambda without
        // captures converts to one, so the lambda reaches warnings through this static pointer.
        static QString *sink = nullptr;
        sink = &warnings;
        // The handler collects every message. The previous handler is restored right after
        // loading, so later tests log as usual.
        const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { *sink += m; });
        loadConfiguration(path, QProcessEnvironment());
        qInstallMessageHandler(previous);
        QVERIFY(warnings.contains("unknown setting"));
        QVERIFY(!warnings.contains(kImportToken));
    }
};

QTEST_GUILESS_MAIN(TestConfiguration)
#include "test_configuration.moc"
