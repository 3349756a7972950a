// SPDX-License-Identifier: GPL-3.0-or-later
// The sign-in, registration and password page models against the local stack, without a window.
#include "app/brisk_app_state.h"
#include "app/my_app.h"
#include "auth/supabase_auth/auth_util.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "auth/supabase_auth/supabase_user_provider.h"
#include "brisk/nav/app_state_notifier.h"
#include "brisk/nav/brisk_router.h"
#include "brisk/widgets/brisk_messenger.h"
#include "pages/create_account_page/create_account_page_model.h"
#include "pages/login_page/login_page_model.h"
#include "pages/reset_password_form_page/reset_password_form_page_model.h"
#include "support/await_task.h"
#include "support/fake_message_sink.h"
#include "support/test_stack.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// Changes MIN_VERSION by running psql through the local-backend script, with VANTREL_LOCAL_DIR
// pointing at the test stack's directory so the script reaches that database. A failing QVERIFY
// here only returns from this helper; the calling test goes on.
void setMinVersion(int level)
{
    // The settings rows are the backend owner's to change.
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTREL_LOCAL_DIR"), TestStack::get().dir);
    psql.setProcessEnvironment(env);
    psql.start(qEnvironmentVariable("VANTREL_SOURCE_DIR", QStringLiteral(".")) + QStringLiteral("/scripts/local-backend"),
               {QStringLiteral("psql"), QStringLiteral("-c"),
                QStringLiteral("update public.settings set integer = %1 where name = 'MIN_VERSION'").arg(level)});
    // Up to 30 seconds for the script; a non-zero exit fails with the script's standard error as
    // the message.
    QVERIFY(psql.waitForFinished(30000));
    QVERIFY2(psql.exitCode() == 0, psql.readAllStandardError().constData());
}

// QTRY_VERIFY_WITH_TIMEOUT spins the event loop while it polls, which is what lets the task's
// coroutine progress; 20 seconds at most.
void waitFor(const BriskTask &task)
{
    QTRY_VERIFY_WITH_TIMEOUT(task.isFinished(), 20000);
}

void signOutIfNeeded()
{
    if (loggedIn())
        awaitTask(authManager().signOut());
    // Lets queued signals, such as those of the sign-out, be delivered before the next step.
    spinEventLoop(50);
}

}

class TestAuthPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeMessageSink> m_sink;
    // Holds the preferences for the whole run; QTemporaryDir removes it when the test object is
    // destroyed.
    QTemporaryDir m_prefsDir;

private Q_SLOTS:
    void initTestCase()
    {
        const TestStack &stack = TestStack::get();
        stack.startProgramState(m_prefsDir.path());
        // English, so the message texts below compare against English strings.
        MyApp::setAppLanguage(QStringLiteral("en"));
        // Collects the snack messages for the checks below; cleared before each test.
        m_sink = std::make_unique<FakeMessageSink>();
        // As the application root does: the user stream drives the notifier and currentAuthUser().
        auto *users = vantrelSupabaseUserStream(this);
        connect(users, &VantrelSupabaseUserStream::userChanged, this, [](const VantrelSupabaseUser &user) {
            AppStateNotifier::instance()->update(user.loggedIn(), user.uid());
        });
        users->start();
        BriskRouter::instance();
    }

    // Order matters: the sign-out comes before the page reset so a previous test's session can't
    // carry over, and MIN_VERSION goes back to 5 because minVersionDecides may leave it at 6.
    void init()
    {
        m_sink->clear();
        signOutIfNeeded();
        setMinVersion(5);
        AppStateNotifier::instance()->clearRedirectLocation();
        BriskRouter::instance()->goNamed(QStringLiteral("loginPage"));
    }

    void signInValidatesFirst()
    {
        LoginPageModel page(nullptr);
        page.setEmail(QStringLiteral("someone@example.com"));
        const BriskTask task = page.signIn();
        // The e-mail passes and the password is empty, so validate refuses and the task has
        // finished without a request.
        QVERIFY(task.isFinished()); // nothing was sent
        QCOMPARE(page.passwordError(), QStringLiteral("Field is required"));
        QCOMPARE(page.emailError(), QString());
    }

    void minVersionDecides_data()
    {
        QTest::addColumn<int>("minVersion");
        QTest::addColumn<bool>("signsIn");
        // kCompatibilityLevel is 5: MIN_VERSION 5 is not greater and lets the sign-in through,
        // while 6 is greater and brings up the version dialog.
        QTest::newRow("5 lets this build in") << 5 << true;
        QTest::newRow("6 refuses this build") << 6 << false;
    }

    void minVersionDecides()
    {
        QFETCH(int, minVersion);
        QFETCH(bool, signsIn);
        const TestUser user = TestStack::get().createConfirmedUser(QStringLiteral("login"));
        setMinVersion(minVersion);
        // Seeded so the test can see a sign-in replace the prefix and clear the unlocked books,
        // and a refusal leave the prefix alone.
        BriskAppState::instance()->setConnectionUrlPrefix(QStringLiteral("old-prefix://"));
        BriskAppState::instance()->unlockedBookIDs = {7};

        BriskMessenger *messenger = BriskMessenger::instance();
        QSignalSpy dialogs(messenger, &BriskMessenger::dialogRequested);
        LoginPageModel page(nullptr);
        page.setEmail(user.email);
        page.setPassword(user.password);
        const BriskTask task = page.signIn();
        if (!signsIn) {
            QTRY_COMPARE_WITH_TIMEOUT(dialogs.size(), 1, 10000);
            auto *dialog = dialogs.first().first().value<BriskDialogRequest *>();
            QCOMPARE(dialog->title(), QStringLiteral("Wersja aplikacji"));
            QCOMPARE(dialog->text(), QStringLiteral("The app version is too low. Please download the latest version."));
            // Pressing a button ends the dialog the action awaits, so the task can finish.
            dialog->press(0);
        }
        waitFor(task);
        // A refusal by version is not a failure: the task succeeds in both rows.
        QVERIFY(task.succeeded());
        QCOMPARE(loggedIn(), signsIn);
        if (signsIn) {
            QCOMPARE(dialogs.size(), 0);
            QCOMPARE(currentUserEmail(), user.email);
            QVERIFY(BriskAppState::instance()->unlockedBookIDs.isEmpty());
            QVERIFY(BriskAppState::instance()->connectionUrlPrefix() != QStringLiteral("old-prefix://"));
            // The new prefix is also stored in the preferences under its key.
            QCOMPARE(BriskAppState::instance()->prefs->getString(BriskAppState::kConnectionUrlPrefixKey).value_or(QString()),
                     BriskAppState::instance()->connectionUrlPrefix());
            QTRY_COMPARE(BriskRouter::instance()->currentPage(), QStringLiteral("contactListPage"));
        } else {
            QCOMPARE(BriskAppState::instance()->connectionUrlPrefix(), QStringLiteral("old-prefix://"));
            QCOMPARE(BriskRouter::instance()->currentPage(), QStringLiteral("loginPage"));
        }
    }

    void wrongPasswordShowsTheServiceMessage()
    {
        const TestUser user = TestStack::get().createConfirmedUser(QStringLiteral("wrong"));
        LoginPageModel page(nullptr);
        page.setEmail(user.email);
        page.setPassword(QStringLiteral("not-the-password"));
        const BriskTask task = page.signIn();
        waitFor(task);
        QVERIFY(!loggedIn());
        // Exactly one snack, carrying the service's message after the "Error: " prefix.
        QCOMPARE(m_sink->texts().size(), 1);
        QVERIFY(m_sink->texts().first().startsWith(QStringLiteral("Error: ")));
        QCOMPARE(page.email(), user.email); // the form keeps its content
    }

    void registration_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<bool>("registered");
        // Rows: a too-short password stops at validation with no snack; different fields are
        // refused locally; an existing address gets the already-registered snack; a new one gets
        // the confirmation snack.
        QTest::newRow("5 characters") << "12345" << "12345" << false << QString() << false;
        QTest::newRow("different confirmation") << "123456" << "654321" << false << "Passwords don't match" << false;
        QTest::newRow("address already registered") << "123456" << "123456" << true << "Email address is already registered"
                                                    << true;
        QTest::newRow("accepted") << "123456" << "123456" << false << "Account confirmation email has been sent" << true;
    }

    void registration()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(bool, existing);
        QFETCH(QString, snack);
        QFETCH(bool, registered);
        const TestStack &stack = TestStack::get();
        const QString email = existing ? stack.createConfirmedUser(QStringLiteral("taken")).email
                                       : TestStack::uniqueEmail(QStringLiteral("register"));
        QTest::qWait(1100); // mail times have whole seconds: the sign-up of an existing test user is older
        // Only mail sent after this moment counts, so older sign-up mail for the same address is
        // ignored.
        const QDateTime since = QDateTime::currentDateTimeUtc();
        BriskRouter::instance()->goNamed(QStringLiteral("createAccountPage"));

        CreateAccountPageModel page(nullptr);
        page.setEmail(email);
        page.setPassword(password);
        page.setPasswordConfirm(confirmation);
        const BriskTask task = page.createAccount();
        waitFor(task);
        QVERIFY(task.succeeded());
        QCOMPARE(m_sink->texts(), snack.isEmpty() ? QStringList() : QStringList{snack});
        if (snack.isEmpty())
            QCOMPARE(page.passwordError(), QStringLiteral("Minimum password length is 6 characters"));
        QVERIFY(!loggedIn()); // registration never signs in here
        // Only a new address with an accepted registration gets a sign-up mail; otherwise the
        // short 300 ms wait just confirms that none arrives.
        const bool mailed = !existing && registered;
        QCOMPARE(stack.waitForMailLink(email, QStringLiteral("signup"), since, mailed ? 10000 : 300).has_value(), mailed);
        // The page follows the mail: back at loginPage after a sent mail, still at
        // createAccountPage otherwise.
        QCOMPARE(BriskRouter::instance()->currentPage(), mailed ? QStringLiteral("loginPage") : QStringLiteral("createAccountPage"));
    }

    void pageClosedWhileSignInWaits()
    {
        const TestUser user = TestStack::get().createConfirmedUser(QStringLiteral("closed"));
        auto *page = new LoginPageModel(nullptr);
        page->setEmail(user.email);
        page->setPassword(user.password);
        const BriskTask task = page->signIn();
        // The task must still be waiting, so the delete happens during the request.
        QVERIFY(!task.isFinished());
        delete page; // the window closed the page while its request runs
        waitFor(task);
        QVERIFY(task.succeeded());
        // The QPointer checks in signInAction stop the action, so no navigation happens and the
        // task still ends without error.
        QCOMPARE(BriskRouter::instance()->currentPage(), QStringLiteral("loginPage"));
    }

    void passwordFormWithoutSignIn()
    {
        ResetPasswordFormPageModel page(nullptr);
        // The error is computed from the empty text, so it exists before any edit.
        QCOMPARE(page.passwordError(), QStringLiteral("Field is required")); // shown at once
        page.setPassword(QStringLiteral("12345"));
        QCOMPARE(page.passwordError(), QStringLiteral("Field is required"));
        page.setPassword(QStringLiteral("123456"));
        QCOMPARE(page.passwordError(), QString());
        page.setPasswordConfirm(QStringLiteral("654321"));
        // Both fields pass the length rule but differ, so the refusal snack comes before any
        // request.
        waitFor(page.send());
        QCOMPARE(m_sink->texts(), QStringList{QStringLiteral("Passwords entered are different")});
        m_sink->clear();
        page.setPasswordConfirm(QStringLiteral("123456"));
        // Matching fields reach the backend, which refuses because nobody is signed in; the error
        // is caught and reported as a snack.
        waitFor(page.send());
        QCOMPARE(m_sink->texts(), QStringList{QStringLiteral("An error occurred while changing the password")});
        QVERIFY(!page.passwordUpdated());
    }
};

QTEST_MAIN(TestAuthPages)
#include "test_auth_pages.moc"
