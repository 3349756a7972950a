// SPDX-License-Identifier: GPL-3.0-or-later
// A full session with every log category at debug level: sign-in, reads and writes, a refresh,
// a restart that restores the sign-in, an upload, an import, refusals and sign-out. No key, token
// or password may appear in anything logged.
#include "auth/supabase_auth/auth_util.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "auth/token_store.h"
#include "backend/api_requests/api_calls.h"
#include "backend/supabase/auth_client.h"
#include "backend/supabase/backend_error.h"
#include "backend/supabase/database/database.h"
#include "backend/supabase/storage/storage.h"
#include "backend/supabase/supabase.h"
#include "support/await_task.h"
#include "support/fake_message_sink.h"
#include "support/log_capture.h"
#include "support/test_stack.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::testing;

class TestNoSecretsInLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fullSession();
};

void TestNoSecretsInLog::fullSession()
{
    const TestStack &stack = TestStack::get();
    stack.installConfiguration();
    const TestUser user = stack.createConfirmedUser(QStringLiteral("secrets"));
    QStringList secrets{stack.anonKey, stack.importServiceToken, stack.secret(QStringLiteral("service_role_key")),
                        stack.secret(QStringLiteral("jwt_secret")), user.password};

    LogCapture log;
    FakeMessageSink sink;
    auto store = std::make_shared<MemoryTokenStore>();
    stack.initializeSupaFlow(store);
    auto collectTokens = [&secrets](const AuthState &state) {
        if (state.session)
            secrets << state.session->accessToken << state.session->refreshToken;
    };
    QObject::connect(SupaFlow::client().auth(), &SupabaseAuthClient::authStateChanged, collectTokens);

    QVERIFY(!awaitTask(authManager().signInWithEmail(user.email, QStringLiteral("wrong-") + user.password)));
    QVERIFY(awaitTask(authManager().signInWithEmail(user.email, user.password)));
    const BookRow book = awaitTask(BookTable().insert(QJsonObject{{"name", "Logged"}, {"password", "book-password-1"},
                                                                 {"user_id", currentUserUid()}}));
    secrets << QStringLiteral("book-password-1");
    awaitTask(BookListViewTable().queryRows([&](auto q) { return q.eq("user_id", currentUserUid()); }));
    try {
        awaitTask(BookTable().queryRows([](auto q) { return q.eq("no_column", 1); }));
    } catch (const BackendError &error) {
        qWarning().noquote() << "request failed:" << error.toString(); // as a page logs it
    }
    awaitTask(SupaFlow::client().auth()->refreshSession());
    awaitTask(uploadSupabaseStorageFile(SelectedFile{_getStoragePath(QStringLiteral("img"), QStringLiteral("a.png")),
                                                     "png-bytes", std::nullopt}));
    const ApiCallResponse imported = awaitTask(ImportContactsApiCallCall::call(
        BriskUploadedFile{QStringLiteral("1.csv"), QByteArray("cid,name\n1,A\n"), std::nullopt, std::nullopt, std::nullopt}));
    QCOMPARE(imported.statusCode, 200);
    awaitTask(BookTable().deleteRows([&](auto q) { return q.eq("id", book.id()); }));

    // The next start restores the sign-in, then the user signs out.
    stack.initializeSupaFlow(store);
    QObject::connect(SupaFlow::client().auth(), &SupabaseAuthClient::authStateChanged, collectTokens);
    QVERIFY(SupaFlow::client().auth()->currentSession());
    awaitTask(UserTable().queryRows([&](auto q) { return q.eq("id", currentUserUid()); }));
    awaitTask(authManager().signOut());
    awaitTask(authManager().resetPassword(user.email));

    const QString text = log.text();
    QVERIFY(secrets.size() >= 9);
    for (const QString &secret : std::as_const(secrets)) {
        QVERIFY(!secret.isEmpty());
        // The whole secret, and for tokens their signature alone.
        QVERIFY2(!text.contains(secret), "a secret reached the log");
        const QString signature = secret.section(u'.', -1);
        if (signature.size() >= 16)
            QVERIFY2(!text.contains(signature), "a token signature reached the log");
    }
    // The log did record the traffic, with the credentials' headers masked.
    QVERIFY(text.contains(QLatin1String("/rest/v1/book")));
    QVERIFY(text.contains(QLatin1String("/storage/v1/object/avatar/img/")));
    QVERIFY(text.contains(QLatin1String("/contacts.php")));
    QVERIFY(text.contains(QLatin1String("/auth/v1/token")));
    QVERIFY(text.contains(QLatin1String("Authorization: [redacted]")));
    // The messages a person saw carry none either.
    for (const QString &secret : std::as_const(secrets))
        QVERIFY(!sink.texts().join(u'\n').contains(secret));
}

QTEST_GUILESS_MAIN(TestNoSecretsInLog)
#include "test_no_secrets_in_log.moc"
