// SPDX-License-Identifier: GPL-3.0-or-later
// The user stream's first value and its one-second hold of token refreshes, the signed-in user
// accessors, the authentication messages, refresh timing and the secret store without a desktop.
#include "auth/base_auth_user_provider.h"
#include "auth/supabase_auth/auth_util.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "auth/supabase_auth/supabase_user_provider.h"
#include "auth/token_store.h"
#include "backend/supabase/auth_client.h"
#include "backend/supabase/supabase_client.h"
#include "brisk/internationalization.h"
#include "support/await_task.h"
#include "support/log_capture.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

AuthState stateOf(AuthChangeEvent event, const QString &uid, const QString &token = QStringLiteral("t"))
{
    if (uid.isEmpty())
        return AuthState{event, std::nullopt};
    AuthSession session;
    session.accessToken = token;
    session.refreshToken = QStringLiteral("r");
    session.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
    session.user.json = QJsonObject{{"id", uid}, {"email", uid + QStringLiteral("@example.com")}};
    return AuthState{event, session};
}

// Records what a stream delivers: the uid ("" for a user that is not logged in) and when.
struct Recorder
{
    // Parallel to times: entry i was delivered times[i] milliseconds after the recorder was built.
    QStringList uids;
    QList<qint64> times;
    QElapsedTimer clock;

    // The clock starts here, so times measure from when the recorder was attached, not from when
    // the stream started.
    explicit Recorder(VantrelSupabaseUserStream *stream)
    {
        clock.start();
        QObject::connect(stream, &VantrelSupabaseUserStream::userChanged, stream, [this](const VantrelSupabaseUser &user) {
            uids << user.uid().value_or(QString());
            times << clock.elapsed();
        });
    }
};

}

class TestAuthStream : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void firstValueWhenSignedOut();
    void latestStateFirstWhenSignedIn();
    void twoRefreshesDeliverOnlyTheSecond();
    void signOutDropsAHeldRefresh();
    void accessorsBeforeAndAfterSignIn();
    void authErrorText_data();
    void authErrorText();
    void refreshDelay_data();
    void refreshDelay();
    void sessionRoundTrip();
    void keychainWithoutSecretStore();

private:
    std::unique_ptr<SupabaseClient> m_client;
};

// Clears the global current user so every test starts with none, and builds a fresh client with an
// in-memory token store; these tests drive it by emitting its authStateChanged signal.
void TestAuthStream::init()
{
    setCurrentAuthUser(nullptr);
    m_client = std::make_unique<SupabaseClient>(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("anon"),
                                                std::make_shared<MemoryTokenStore>());
}

void TestAuthStream::firstValueWhenSignedOut()
{
    // The recorder is attached before start, so the first value start delivers is captured: with
    // no session it is the signed-out user, and the global current user becomes non-null but not
    // logged in.
    VantrelSupabaseUserStream stream(m_client->auth());
    Recorder recorder(&stream);
    stream.start();
    QCOMPARE(recorder.uids, QStringList{QString()});
    QVERIFY(currentAuthUser());
    QVERIFY(!loggedIn());

    // The restore then finds a sign-in.
    Q_EMIT m_client->auth()->authStateChanged(stateOf(AuthChangeEvent::InitialSession, QStringLiteral("u1")));
    QCOMPARE(recorder.uids, (QStringList{QString(), QStringLiteral("u1")}));
    QCOMPARE(currentUserUid(), QStringLiteral("u1"));
}

void TestAuthStream::latestStateFirstWhenSignedIn()
{
    // A session exists already: the latest state comes first, no empty one before it.
    auto store = std::make_shared<MemoryTokenStore>();
    // The session is saved into the store before the client exists, so the restore finds it; the
    // check below shows the restore has finished by the time startRestore returns.
    awaitTask(store->save(QJsonDocument(stateOf(AuthChangeEvent::SignedIn, QStringLiteral("u2")).session->toJson()).toJson()));
    SupabaseClient restored(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("anon"), store);
    restored.auth()->startRestore();
    QVERIFY(restored.auth()->isRestoreFinished());

    // Because the restore already finished, start delivers the restored user u2 as the only first
    // value.
    VantrelSupabaseUserStream stream(restored.auth());
    Recorder recorder(&stream);
    stream.start();
    QCOMPARE(recorder.uids, QStringList{QStringLiteral("u2")});

    // Reading the session and its token leaves them in place (co_return must not move them away).
    QVERIFY(awaitTask(store->load()));
    QVERIFY(awaitTask(store->load()));
    QCOMPARE(awaitTask(restored.auth()->accessTokenForRequest()), std::optional<QString>("t"));
    QCOMPARE(awaitTask(restored.auth()->accessTokenForRequest()), std::optional<QString>("t"));
}

void TestAuthStream::twoRefreshesDeliverOnlyTheSecond()
{
    // Here the recorder is attached after start, so the initial signed-out value is not recorded
    // and only refresh deliveries count.
    VantrelSupabaseUserStream stream(m_client->auth());
    stream.start();
    Recorder recorder(&stream);
    Q_EMIT m_client->auth()->authStateChanged(stateOf(AuthChangeEvent::TokenRefreshed, QStringLiteral("u1"), "first"));
    // The second refresh arrives 300 ms after the first and replaces the held one; held a full
    // second from its arrival, it is delivered at about 1300 ms after the recorder started, past
    // the 1200 checked below.
    QTest::qWait(300);
    Q_EMIT m_client->auth()->authStateChanged(stateOf(AuthChangeEvent::TokenRefreshed, QStringLiteral("u2"), "second"));
    // Refreshes are never delivered at once; both are still held here.
    QVERIFY(recorder.uids.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.uids, QStringList{QStringLiteral("u2")}, 3000);
    QVERIFY2(recorder.times.first() >= 1200, "the second refresh is held a full second");
    // Waits past another hold period to show the replaced first refresh is not delivered late.
    QTest::qWait(1200);
    QCOMPARE(recorder.uids, QStringList{QStringLiteral("u2")});
}

void TestAuthStream::signOutDropsAHeldRefresh()
{
    VantrelSupabaseUserStream stream(m_client->auth());
    stream.start();
    Recorder recorder(&stream);
    Q_EMIT m_client->auth()->authStateChanged(stateOf(AuthChangeEvent::TokenRefreshed, QStringLiteral("u1")));
    QTest::qWait(200);
    // A sign-out is delivered at once and cancels the refresh held since 200 ms earlier; the 1300
    // ms wait runs past the point where that refresh would have been delivered.
    Q_EMIT m_client->auth()->authStateChanged(stateOf(AuthChangeEvent::SignedOut, QString()));
    QCOMPARE(recorder.uids, QStringList{QString()}); // at once
    QTest::qWait(1300);
    QCOMPARE(recorder.uids, QStringList{QString()}); // the refresh never comes
    QVERIFY(!loggedIn());
}

void TestAuthStream::accessorsBeforeAndAfterSignIn()
{
    QVERIFY(!currentAuthUser());
    QCOMPARE(currentUserUid(), QString());
    QCOMPARE(currentUserEmail(), QString());
    QVERIFY(!loggedIn());

    const VantrelSupabaseUser user(stateOf(AuthChangeEvent::SignedIn, QStringLiteral("u9")).session->user);
    setCurrentAuthUser(std::make_shared<const VantrelSupabaseUser>(user));
    QVERIFY(loggedIn());
    QCOMPARE(currentUserUid(), QStringLiteral("u9"));
    QCOMPARE(currentUserEmail(), QStringLiteral("u9@example.com"));

    // A default-constructed user is set but counts as logged out, with an empty uid.
    setCurrentAuthUser(std::make_shared<const VantrelSupabaseUser>());
    QVERIFY(!loggedIn());
    QCOMPARE(currentUserUid(), QString());
    QCOMPARE(VantrelSupabaseUser().authUserInfo(), AuthUserInfo());
}

void TestAuthStream::authErrorText_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    // Ordinary messages get a localized "Error: " prefix and keep their text; one containing "User
    // already registered", even inside a longer text, is replaced by its own localized sentence;
    // "[error]" in a message is kept as written.
    QTest::newRow("en refusal") << "en" << "Invalid login credentials" << "Error: Invalid login credentials";
    QTest::newRow("pl refusal") << "pl" << "Invalid login credentials" << "Błąd: Invalid login credentials";
    QTest::newRow("already registered inside a longer text")
        << "en" << "AuthApiError: User already registered (422)" << "Email already in use by another account";
    QTest::newRow("pl already registered") << "pl" << "User already registered" << "Adres e-mail jest już zarejestrowany";
    QTest::newRow("placeholder in the message stays") << "en" << "bad [error] text" << "Error: bad [error] text";
}

void TestAuthStream::authErrorText()
{
    QFETCH(QString, language);
    QFETCH(QString, message);
    // The locale is global; each row sets its own before asking for the text.
    Localization::instance()->setLocale(BriskLocalizations::createLocale(language));
    QTEST(SupabaseAuthManager::authErrorText(message), "expected");
}

void TestAuthStream::refreshDelay_data()
{
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<int>("expectedMs");
    // For these rows: 3600 s remaining gives 3540 s, a refresh a minute early; a 20 s token
    // refreshes half-way, at 10 s; an expired one at once.
    QTest::newRow("an hour") << qint64(3600) << 3540 * 1000;
    QTest::newRow("short-lived token, half-way") << qint64(20) << 10 * 1000;
    QTest::newRow("expired") << qint64(-5) << 0;
}

void TestAuthStream::refreshDelay()
{
    QFETCH(qint64, remaining);
    QTEST(SupabaseAuthClient::refreshDelayMs(remaining), "expectedMs");
}

void TestAuthStream::sessionRoundTrip()
{
    // expiresAt is the given now plus expires_in: 1000 + 3600 = 4600.
    const QJsonObject answer{{"access_token", "a"}, {"refresh_token", "r"}, {"token_type", "bearer"},
                             {"expires_in", 3600}, {"user", QJsonObject{{"id", "u"}, {"last_sign_in_at", "2024-05-01T10:00:00.123456Z"}}}};
    const std::optional<AuthSession> session = AuthSession::fromJson(answer, 1000);
    QVERIFY(session);
    QCOMPARE(session->expiresAt, 4600);
    QVERIFY(session->user.lastSignInAt());
    // Read back with a now of 0, the saved form must give the same session, so expiresAt must come
    // back as 4600.
    QCOMPARE(AuthSession::fromJson(session->toJson(), 0), session);
    // An answer with only an access token yields no session.
    QVERIFY(!AuthSession::fromJson(QJsonObject{{"access_token", "a"}}, 0));
}

void TestAuthStream::keychainWithoutSecretStore()
{
    // No desktop session: nothing answers, the sign-in lasts for the run, and the log says so once.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    LogCapture log;
    KeychainTokenStore store(QStringLiteral("session test"));
    QVERIFY(!awaitTask(store.save("secret-session-bytes"), std::chrono::seconds(60)));
    QVERIFY(!awaitTask(store.save("secret-session-bytes"), std::chrono::seconds(60)));
    QVERIFY(!awaitTask(store.load(), std::chrono::seconds(60)));
    QCOMPARE(log.text().count(QStringLiteral("the sign-in lasts for this run only")), 1);
    QVERIFY(!log.contains(QStringLiteral("secret-session-bytes")));
}

QTEST_GUILESS_MAIN(TestAuthStream)
#include "test_auth_stream.moc"
