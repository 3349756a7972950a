// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop secret store through QtKeychain: a session is kept, read back and removed. Without
// a desktop session the test brings its own: a private dbus-daemon and an unlocked gnome-keyring
// in a temporary home (skipped when neither exists). The fallback without any store is tested in
// test_auth_stream.
#include "auth/token_store.h"
#include "support/await_task.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::testing;

// Test object whose fields keep the temporary home and the two helper daemons alive from
// initTestCase to cleanupTestCase.
class TestKeychainStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void roundTrip();
    void cleanupTestCase();

private:
    // Home and runtime directory of the private daemons; QTemporaryDir deletes it when the test
    // object is destroyed, after cleanupTestCase has stopped the processes.
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
};

void TestKeychainStore::initTestCase()
{
    // When a bus address is already set, the existing bus and its store are used and no process is
    // started, so cleanupTestCase finds both QProcess objects NotRunning and does nothing.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return; // a desktop session: use its store
    const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (dbus.isEmpty() || keyring.isEmpty())
        QSKIP("neither a session bus nor dbus-daemon and gnome-keyring-daemon to make one");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home.path());
    QDir(m_home.path()).mkpath(QStringLiteral("run"));
    // The runtime directory gets owner-only permissions (0700), which the XDG base directory rules
    // require of XDG_RUNTIME_DIR.
    QFile::setPermissions(m_home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("run")));

    m_bus.setProcessEnvironment(env);
    // --print-address=1 writes the bus address to standard output, file descriptor 1. The next
    // lines wait for it and read it as a single line.
    m_bus.start(dbus, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QVERIFY(m_bus.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 5000);
    const QByteArray address = m_bus.readLine().trimmed();
    // The address goes into this process's environment so that its own later D-Bus connection,
    // made through QtKeychain, reaches the private bus. The copy in env is for the keyring daemon
    // started next.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));

    m_keyring.setProcessEnvironment(env);
    m_keyring.start(keyring, {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    QVERIFY(m_keyring.waitForStarted(5000));
    // The password goes to the daemon's standard input, where --unlock reads it. Closing the write
    // channel marks the end of that input.
    m_keyring.write("test-keyring-password");
    m_keyring.closeWriteChannel();
    // The fixed one-second wait gives the keyring daemon time to register on the bus. If it is
    // still not there, roundTrip skips instead of failing.
    QTest::qWait(1000);
}

void TestKeychainStore::roundTrip()
{
    // The process id in the name keeps test runs on the same machine from sharing one stored
    // entry.
    KeychainTokenStore store(QStringLiteral("session test-%1").arg(QCoreApplication::applicationPid()));
    // The first save also serves as a probe. A false result, or no answer within 60 seconds, skips
    // the test instead of failing it.
    if (!awaitTask(store.save("first-session"), std::chrono::seconds(60)))
        QSKIP("no secret store answers on the session bus");
    QCOMPARE(awaitTask(store.load()), std::optional<QByteArray>("first-session"));
    QVERIFY(awaitTask(store.save("second-session")));
    QCOMPARE(awaitTask(store.load()), std::optional<QByteArray>("second-session"));
    awaitTask(store.remove());
    // After remove, load gives an empty optional, not an empty byte array.
    QCOMPARE(awaitTask(store.load()), std::optional<QByteArray>());
    awaitTask(store.remove()); // removing nothing is fine
}

void TestKeychainStore::cleanupTestCase()
{
    // The keyring daemon is stopped before the bus it is connected to. A process that ignores
    // terminate for 3 seconds is killed.
    for (QProcess *process : {&m_keyring, &m_bus}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
        }
    }
}

QTEST_GUILESS_MAIN(TestKeychainStore)
#include "test_keychain_store.moc"
