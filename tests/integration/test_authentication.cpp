// SPDX-License-Identifier: GPL-3.0-or-later
// Authentication against the local stack: registration with confirmation by e-mail, sign-in and
// its refusals, token refresh (asked and automatic), restoring a stored sign-in at the next start,
// sign-out, the password reset e-mail and the password change, and an unreachable backend.
#include "auth/base_auth_user_provider.h"
#include "auth/supabase_auth/auth_util.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "auth/supabase_auth/supabase_user_provider.h"
#include "auth/token_store.h"
#include "backend/supabase/auth_client.h"
#include "backend/supabase/backend_error.h"
#include "backend/supabase/database/database.h"
#include "backend/supabase/supabase.h"
#include "brisk/internationalization.h"
#include "brisk/nav/app_state_notifier.h"
#include "support/await_task.h"
#include "support/fake_message_sink.h"
#include "support/test_stack.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// Switches the localization singleton's locale, so later message texts come out in that language.
void setLanguage(const char *language)
{
    Localization::instance()->setLocale(BriskLocalizations::createLocale(QString::fromLatin1(language)));
}

// Events announced by the client, in order.
struct EventLog
{
    // Appended together on each announcement, so index i of events and sessions describes the same
    // state.
    QList<AuthChangeEvent> events;
    QList<std::optional<AuthSession>> sessions;

    explicit EventLog(SupabaseAuthClient *auth)
    {
        // Connected with the client as context, so the connection ends when the client is
        // destroyed; only states announced after construction are recorded.
        QObject::connect(auth, &SupabaseAuthClient::authStateChanged, auth, [this](const AuthState &state) {
            events << state.event;
            sessions << state.session;
        });
    }
};

}

class TestAuthentication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void registrationNeedsConfirmation();
    void wrongPasswordShowsTheServiceMessage();
    void alreadyRegistered();
    void refreshOnRequest();
    void automaticRefreshBeforeExpiry();
    void restoreAtNextStart();
    void restoreRefreshesAnExpiredSession();
    void signOutEndsTheSession();
    void passwordResetAndUpdate();
    void unreachableBackendIsNotAMessage();

private:
    // Points at the shared test stack; set once in initTestCase.
    const TestStack *m_stack = nullptr;
};

void TestAuthentication::initTestCase()
{
    m_stack = &TestStack::get();
    m_stack->installConfiguration();
}

// Each test starts in English, with no current user and a freshly initialized client.
void TestAuthentication::init()
{
    setLanguage("en");
    setCurrentAuthUser(nullptr);
    m_stack->initializeSupaFlow();
}

// The first registration returns no user, shows nothing and leaves no session; sign-in is refused
// until the mailed link is followed, then succeeds and makes the profile row readable.
void TestAuthentication::registrationNeedsConfirmation()
{
    FakeMessageSink sink;
    const QString email = TestStack::uniqueEmail(QStringLiteral("register"));
    const QString password = QStringLiteral("first-password");
    // Mail sent before this moment is ignored when looking for the confirmation link.
    const QDateTime since = QDateTime::currentDateTime();

    // The service only sends a confirmation e-mail: nothing comes back, nothing is shown.
    QVERIFY(!awaitTask(authManager().createAccountWithEmail(email, password)));
    QVERIFY(sink.events.isEmpty());
    // Nothing is signed in: no current user and no client session.
    QVERIFY(!currentAuthUser());
    QVERIFY(!SupaFlow::client().auth()->currentSession());

    // Not confirmed yet.
    QVERIFY(!awaitTask(authManager().signInWithEmail(email, password)));
    // The earlier message is hidden, then the service's refusal is shown with the "Error: "
    // prefix.
    QCOMPARE(sink.events, (QStringList{"hide", "show: Error: Email not confirmed"}));

    const std::optional<QUrl> link = m_stack->waitForMailLink(email, QStringLiteral("signup"), since);
    QVERIFY(link);
    const QUrl landing = m_stack->followMailLink(*link);
    // The landing URL's fragment carries an access token once confirmation has worked; the failure
    // text prints the URL without its fragment.
    QVERIFY2(landing.fragment().contains(QLatin1String("access_token=")), qPrintable(landing.toString(QUrl::RemoveFragment)));

    sink.clear();
    const std::optional<VantrelSupabaseUser> user = awaitTask(authManager().signInWithEmail(email, password));
    QVERIFY(user);
    QVERIFY(user->loggedIn());
    QCOMPARE(user->email(), std::optional<QString>(email));
    QCOMPARE(currentUserEmail(), email);
    // The helpers, the notifier and the returned user all agree on the same account.
    QCOMPARE(currentUserUid(), *user->uid());
    QVERIFY(AppStateNotifier::instance()->loggedIn());
    QCOMPARE(AppStateNotifier::instance()->authUserUid(), user->uid());
    // A successful sign-in shows no message.
    QVERIFY(sink.events.isEmpty());
    // Requests now carry the user: the own profile row is readable.
    QCOMPARE(awaitTask(UserTable().queryRows([&](auto q) { return q.eq("id", currentUserUid()); })).size(), 1);
}

void TestAuthentication::wrongPasswordShowsTheServiceMessage()
{
    const TestUser user = m_stack->createConfirmedUser(QStringLiteral("wrong"));
    FakeMessageSink sink;
    QVERIFY(!awaitTask(authManager().signInWithEmail(user.email, QStringLiteral("not-the-password"))));
    QCOMPARE(sink.events, (QStringList{"hide", "show: Error: Invalid login credentials"}));
    // The refusal is a plain snack.
    QCOMPARE(sink.messages.first().kind, SnackKind::Plain);
    QVERIFY(!currentAuthUser());

    setLanguage("pl");
    sink.clear();
    QVERIFY(!awaitTask(authManager().signInWithEmail(TestStack::uniqueEmail(), QStringLiteral("whatever"))));
    // In Polish only the prefix is translated; the service's own text stays as sent.
    QCOMPARE(sink.texts(), QStringList{"Błąd: Invalid login credentials"});
}

void TestAuthentication::alreadyRegistered()
{
    // With e-mail confirmation on, a second registration looks like a first one: nothing, no message.
    const TestUser user = m_stack->createConfirmedUser(QStringLiteral("twice"));
    FakeMessageSink sink;
    QVERIFY(!awaitTask(authManager().createAccountWithEmail(user.email, QStringLiteral("another-password"))));
    QVERIFY(sink.events.isEmpty());

    // A backend that confirms at once signs the new user in, and refuses the address the second time.
    ExtraServer autoConfirm(*m_stack, {{QStringLiteral("VANTREL_AUTH_AUTOCONFIRM"), QStringLiteral("true")}});
    m_stack->initializeSupaFlow(nullptr, autoConfirm.backendUrl());
    const QString email = TestStack::uniqueEmail(QStringLiteral("autoconfirm"));
    const std::optional<VantrelSupabaseUser> created = awaitTask(authManager().createAccountWithEmail(email, QStringLiteral("secret-1")));
    QVERIFY(created);
    QCOMPARE(currentUserEmail(), email);
    QVERIFY(SupaFlow::client().auth()->currentSession());
    QVERIFY(sink.events.isEmpty());

    // The second sign-up with the same address is refused, and the signed-in user is not replaced.
    QVERIFY(!awaitTask(authManager().createAccountWithEmail(email, QStringLiteral("secret-2"))));
    QCOMPARE(sink.events, (QStringList{"hide", "show: Email already in use by another account"}));
    QCOMPARE(currentUserEmail(), email); // unchanged
    // Drops the client bound to the extra server before that server goes out of scope.
    SupaFlow::reset();
}

// A refresh on request: both tokens rotate, the log sees one TokenRefreshed, and the user stream
// later redelivers the same user.
void TestAuthentication::refreshOnRequest()
{
    const TestUser user = m_stack->signedInUser(QStringLiteral("refresh"));
    SupabaseAuthClient *auth = SupaFlow::client().auth();
    EventLog log(auth);
    VantrelSupabaseUserStream stream(auth);
    QSignalSpy delivered(&stream, &VantrelSupabaseUserStream::userChanged);
    stream.start();
    // The stream delivers the current user at once on start.
    QCOMPARE(delivered.size(), 1);

    const AuthSession before = *auth->currentSession();
    spinEventLoop(1100); // tokens of the same second and session are identical
    const AuthSession after = awaitTask(auth->refreshSession());
    QVERIFY(after.accessToken != before.accessToken);
    QVERIFY(after.refreshToken != before.refreshToken);
    // The refreshed session is for the same user and becomes the client's current one.
    QCOMPARE(after.user.id(), user.uid);
    QCOMPARE(auth->currentSession(), std::optional<AuthSession>(after));
    // The log was created after the sign-in, so the refresh is its only event.
    QCOMPARE(log.events, QList<AuthChangeEvent>{AuthChangeEvent::TokenRefreshed});

    // The user stream holds the refresh for a second, then delivers the same user.
    QCOMPARE(delivered.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 2, 3000);
    QCOMPARE(delivered.last().first().value<VantrelSupabaseUser>().uid(), std::optional<QString>(user.uid));

    // Requests go on with the new token; the old refresh token no longer refreshes (after its
    // short reuse interval it would even revoke the family, so it is not tried again here).
    QCOMPARE(awaitTask(UserTable().queryRows([&](auto q) { return q.eq("id", user.uid); })).size(), 1);
}

void TestAuthentication::automaticRefreshBeforeExpiry()
{
    // Access tokens from this server expire after 6 seconds.
    ExtraServer shortTokens(*m_stack, {{QStringLiteral("VANTREL_AUTH_JWT_EXPIRY"), QStringLiteral("6")}});
    m_stack->initializeSupaFlow(nullptr, shortTokens.backendUrl());
    const TestUser user = m_stack->createConfirmedUser(QStringLiteral("autorefresh"));
    QVERIFY(awaitTask(authManager().signInWithEmail(user.email, user.password)));
    SupabaseAuthClient *auth = SupaFlow::client().auth();
    EventLog log(auth);
    const QString firstToken = auth->currentSession()->accessToken;

    // Refreshed half-way through the six seconds, without being asked.
    QTRY_VERIFY_WITH_TIMEOUT(log.events.contains(AuthChangeEvent::TokenRefreshed), 6000);
    // The refresh replaced the access token.
    QVERIFY(auth->currentSession()->accessToken != firstToken);
    spinEventLoop(4000); // past the first token's lifetime
    // A request after the first token's lifetime still succeeds, so the refreshed token is in use.
    QCOMPARE(awaitTask(UserTable().queryRows([&](auto q) { return q.eq("id", user.uid); })).size(), 1);
    // The automatic refresh never passed through a sign-out.
    QVERIFY(!log.events.contains(AuthChangeEvent::SignedOut));
    SupaFlow::reset();
}

// Restoring at start: a good stored session comes back as InitialSession; a stale one is dropped
// from both the client and the store.
void TestAuthentication::restoreAtNextStart()
{
    // One store shared by both initializations, so the second client finds what the first saved.
    auto store = std::make_shared<MemoryTokenStore>();
    m_stack->initializeSupaFlow(store);
    const TestUser user = m_stack->signedInUser(QStringLiteral("restore"));
    QVERIFY(store->secret());

    // The next start: a new client over the same store.
    setCurrentAuthUser(nullptr);
    m_stack->initializeSupaFlow(store);
    SupabaseAuthClient *auth = SupaFlow::client().auth();
    // The new client restored the session while initializing, before any call.
    QVERIFY(auth->currentSession());
    QCOMPARE(auth->currentSession()->user.id(), user.uid);
    // Restoring announces InitialSession.
    QCOMPARE(auth->latestState()->event, AuthChangeEvent::InitialSession);

    VantrelSupabaseUserStream stream(auth);
    QSignalSpy delivered(&stream, &VantrelSupabaseUserStream::userChanged);
    stream.start();
    // Start delivers the restored user at once and sets the current user id.
    QCOMPARE(delivered.size(), 1);
    QCOMPARE(currentUserUid(), user.uid);
    QCOMPARE(awaitTask(UserTable().queryRows([&](auto q) { return q.eq("id", user.uid); })).size(), 1);

    // A stored sign-in the service no longer knows is forgotten at the next start.
    awaitTask(SupaFlow::client().auth()->refreshSession()); // rotates: the stored token is the new one
    // A session expired by 60 seconds that carries an unusable refresh token, so restoring must
    // refresh and the service refuses.
    AuthSession stale = *auth->currentSession();
    stale.refreshToken = QStringLiteral("not-a-refresh-token");
    stale.expiresAt = QDateTime::currentSecsSinceEpoch() - 60;
    awaitTask(store->save(QJsonDocument(stale.toJson()).toJson()));
    m_stack->initializeSupaFlow(store);
    // Both the in-memory session and the stored secret are gone.
    QVERIFY(!SupaFlow::client().auth()->currentSession());
    QVERIFY(!store->secret());
}

// An expired stored session with a valid refresh token is refreshed while the client initializes.
void TestAuthentication::restoreRefreshesAnExpiredSession()
{
    auto store = std::make_shared<MemoryTokenStore>();
    m_stack->initializeSupaFlow(store);
    const TestUser user = m_stack->signedInUser(QStringLiteral("expired"));
    AuthSession stored = *SupaFlow::client().auth()->currentSession();
    SupaFlow::reset();
    spinEventLoop(1100); // a token of another second
    stored.expiresAt = QDateTime::currentSecsSinceEpoch() - 5; // as if the program slept past it
    awaitTask(store->save(QJsonDocument(stored.toJson()).toJson()));

    m_stack->initializeSupaFlow(store);
    const std::optional<AuthSession> restored = SupaFlow::client().auth()->currentSession();
    QVERIFY(restored);
    // Restoring refreshed the expired session: a new access token, a future expiry and the same
    // user.
    QVERIFY(restored->accessToken != stored.accessToken);
    QVERIFY(restored->expiresAt > QDateTime::currentSecsSinceEpoch());
    QCOMPARE(restored->user.id(), user.uid);
    // The store was rewritten with the new refresh token.
    QCOMPARE(QJsonDocument::fromJson(*store->secret()).object().value("refresh_token").toString(), restored->refreshToken);
}

// Sign-out ends the session in the client, in the store and at the service.
void TestAuthentication::signOutEndsTheSession()
{
    auto store = std::make_shared<MemoryTokenStore>();
    m_stack->initializeSupaFlow(store);
    const TestUser user = m_stack->signedInUser(QStringLiteral("signout"));
    SupabaseAuthClient *auth = SupaFlow::client().auth();
    const QString refreshToken = auth->currentSession()->refreshToken;
    VantrelSupabaseUserStream stream(auth);
    QSignalSpy delivered(&stream, &VantrelSupabaseUserStream::userChanged);
    stream.start();

    awaitTask(authManager().signOut());
    // Two deliveries: the signed-in user at start, then the signed-out one.
    QCOMPARE(delivered.size(), 2);
    QVERIFY(!delivered.last().first().value<VantrelSupabaseUser>().loggedIn());
    QVERIFY(!loggedIn());
    QCOMPARE(currentUserUid(), QString());
    QCOMPARE(currentUserEmail(), QString());
    // The client session and the stored secret are both cleared.
    QVERIFY(!auth->currentSession());
    QVERIFY(!store->secret());

    // The session is over at the service too.
    const RawReply reuse = rawHttp("POST", QUrl(m_stack->backendUrl + QStringLiteral("/auth/v1/token?grant_type=refresh_token")),
                                   {{"apikey", m_stack->anonKey.toUtf8()}, {"Content-Type", "application/json"}},
                                   QJsonDocument(QJsonObject{{"refresh_token", refreshToken}}).toJson());
    // Refreshing with the refresh token saved before sign-out is refused with HTTP 400.
    QCOMPARE(reuse.status, 400);
    // Signed out, requests go as the anonymous key: own rows are out of reach.
    QVERIFY(awaitTask(SettingsTable().queryRows()).size() >= 2);
    // The user's own profile row is not: the query throws a BackendError.
    QVERIFY_THROWS_EXCEPTION(BackendError, awaitTask(UserTable().queryRows([&](auto q) { return q.eq("id", user.uid); })));
}

void TestAuthentication::passwordResetAndUpdate()
{
    const TestUser user = m_stack->createConfirmedUser(QStringLiteral("reset"));
    FakeMessageSink sink;
    // Mail from before this moment is ignored when looking for the recovery link.
    const QDateTime since = QDateTime::currentDateTime();
    awaitTask(authManager().resetPassword(user.email));
    QCOMPARE(sink.texts(), QStringList{"Password reset email sent!"});

    // Asking again at once is refused by the service with its own message.
    sink.clear();
    awaitTask(authManager().resetPassword(user.email));
    // A hide followed by one show with the "Error: " prefix; the exact text is the service's.
    QCOMPARE(sink.events.size(), 2);
    QCOMPARE(sink.events.first(), QStringLiteral("hide"));
    QVERIFY2(sink.events.last().startsWith(QLatin1String("show: Error: ")), qPrintable(sink.events.last()));

    // Nobody signed in: the update fails.
    QVERIFY_THROWS_EXCEPTION(BackendError, awaitTask(updateSupabasePassword(QStringLiteral("new-password-1"))));

    const std::optional<QUrl> link = m_stack->waitForMailLink(user.email, QStringLiteral("recovery"), since);
    QVERIFY(link);
    SupabaseAuthClient *auth = SupaFlow::client().auth();
    EventLog log(auth);
    // Following the mail link yields a URL whose session the client adopts, announced as
    // PasswordRecovery.
    const AuthSession session = awaitTask(auth->setSessionFromUrl(m_stack->followMailLink(*link)));
    QCOMPARE(session.user.id(), user.uid);
    QCOMPARE(log.events, QList<AuthChangeEvent>{AuthChangeEvent::PasswordRecovery});

    // The same link does not work twice.
    QVERIFY_THROWS_EXCEPTION(BackendError, awaitTask(auth->setSessionFromUrl(m_stack->followMailLink(*link))));

    // Setting the current password again is refused by the service.
    QVERIFY_THROWS_EXCEPTION(BackendError, awaitTask(updateSupabasePassword(user.password))); // same password
    QVERIFY(awaitTask(updateSupabasePassword(QStringLiteral("new-password-1"))));
    // The accepted change is announced as UserUpdated.
    QCOMPARE(log.events.last(), AuthChangeEvent::UserUpdated);

    awaitTask(authManager().signOut());
    sink.clear();
    // After the change the old password is refused and the new one signs in.
    QVERIFY(!awaitTask(authManager().signInWithEmail(user.email, user.password)));
    QCOMPARE(sink.texts(), QStringList{"Error: Invalid login credentials"});
    QVERIFY(awaitTask(authManager().signInWithEmail(user.email, QStringLiteral("new-password-1"))));
}

void TestAuthentication::unreachableBackendIsNotAMessage()
{
    // Listening on port 0 picks a free port; closing at once leaves nothing listening there, so
    // connections are refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    m_stack->initializeSupaFlow(nullptr, url);

    FakeMessageSink sink;
    // Each of the three operations must throw instead of finishing, whatever it would return.
    for (int operation = 0; operation < 3; ++operation) {
        try {
            switch (operation) {
            case 0: awaitTask(authManager().signInWithEmail(QStringLiteral("a@example.com"), QStringLiteral("password"))); break;
            case 1: awaitTask(authManager().createAccountWithEmail(QStringLiteral("a@example.com"), QStringLiteral("password"))); break;
            case 2: awaitTask(authManager().resetPassword(QStringLiteral("a@example.com"))); break;
            }
            // Reached only if the operation returned without an exception.
            QFAIL("an unreachable backend was not an error");
        } catch (const BackendError &error) {
            // The error comes from the network layer and is not an authentication refusal.
            QCOMPARE(error.source(), BackendError::Source::Network);
            QVERIFY(!error.isAuthError());
        }
    }
    // No message was shown for any of the three failures.
    QVERIFY(sink.events.isEmpty());
    QVERIFY(!currentAuthUser());
}

// The guiless main: these tests run without a window.
QTEST_GUILESS_MAIN(TestAuthentication)
#include "test_authentication.moc"
