// SPDX-License-Identifier: GPL-3.0-or-later
// The real window, offscreen, against the local stack: register, confirm by the mailed link, sign
// in; ask for a password reset, follow the mailed link into the program, set a new password and
// sign in with it. Fails on any QML warning.
#include "app/brisk_app_state.h"
#include "auth/supabase_auth/auth_util.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "brisk/nav/app_state_notifier.h"
#include "brisk/nav/brisk_router.h"
#include "brisk/nav/vantrel_link.h"
#include "brisk/widgets/brisk_messenger.h"
#include "support/await_task.h"
#include "support/program_window.h"
#include "support/test_stack.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VantrelPlugin)

using namespace vantrel;
using namespace vantrel::testing;

class TestAuthFlow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_prefsDir;
    ProgramWindow m_ui;

    QQuickItem *currentPage() const { return m_ui.currentPage(); }
    bool showsPage(const QString &name) const { return m_ui.showsPage(name); }

    void focusField(const QString &name)
    {
        QQuickItem *field = m_ui.pageChild(name);
        QVERIFY2(field, qPrintable(name));
        auto *input = field->property("field").value<QQuickItem *>();
        QVERIFY(input);
        input->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(input->hasActiveFocus());
    }

    /// Types @p values into the form's fields from @p firstField on, Tab between them, and
    /// submits with Enter in the last one.
    void submitForm(const QString &firstField, const QStringList &values)
    {
        focusField(firstField);
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                QTest::keyClick(m_ui.window(), Qt::Key_Tab);
            m_ui.type(values[i]);
        }
        QTest::keyClick(m_ui.window(), Qt::Key_Return);
    }

    QString snackText() const { return BriskMessenger::instance()->snackText(); }

private Q_SLOTS:
    void initTestCase()
    {
        const TestStack &stack = TestStack::get();
        stack.startProgramState(m_prefsDir.path());
        BriskAppState::instance()->setLang(QStringLiteral("en"));
        setMessageSink(BriskMessenger::instance());

        QVERIFY(m_ui.open());
        QTRY_VERIFY(showsPage(QStringLiteral("loginPage")));
    }

    void registerConfirmSignInResetPassword()
    {
        const TestStack &stack = TestStack::get();
        const QString email = TestStack::uniqueEmail(QStringLiteral("flow"));
        const QString password = QStringLiteral("first-secret");
        const QString newPassword = QStringLiteral("second-secret");

        // Register: the link on the sign-in page, then the form with Tab and Enter.
        QVERIFY(QMetaObject::invokeMethod(currentPage()->property("model").value<QObject *>(), "openCreateAccount"));
        QTRY_VERIFY(showsPage(QStringLiteral("createAccountPage")));
        QTest::qWait(1100); // mail times are in whole seconds
        const QDateTime since = QDateTime::currentDateTimeUtc();
        submitForm(QStringLiteral("emailField"), {email, password, password});
        QTRY_VERIFY_WITH_TIMEOUT(showsPage(QStringLiteral("loginPage")), 10000);
        QCOMPARE(snackText(), QStringLiteral("Account confirmation email has been sent"));

        // Confirm through the mailed link.
        const std::optional<QUrl> confirm = stack.waitForMailLink(email, QStringLiteral("signup"), since);
        QVERIFY(confirm);
        stack.followMailLink(*confirm);

        // Sign in: Enter in the password field submits.
        submitForm(QStringLiteral("emailField"), {email, password});
        QTRY_VERIFY_WITH_TIMEOUT(showsPage(QStringLiteral("contactListPage")), 15000);
        QCOMPARE(currentUserEmail(), email);

        // Sign out as the account page does, and ask for a reset link from the sign-in page.
        AppStateNotifier::instance()->prepareAuthEvent();
        awaitTask(authManager().signOut());
        AppStateNotifier::instance()->clearRedirectLocation();
        BriskRouter::instance()->goNamedAuth(QStringLiteral("loginPage"), true);
        QTRY_VERIFY(showsPage(QStringLiteral("loginPage")));
        QVERIFY(QMetaObject::invokeMethod(currentPage()->property("model").value<QObject *>(), "openPasswordReset"));
        QTRY_VERIFY(showsPage(QStringLiteral("resetPasswordPage")));
        QTest::qWait(1100);
        const QDateTime resetSince = QDateTime::currentDateTimeUtc();
        submitForm(QStringLiteral("emailField"), {email});
        QTRY_COMPARE_WITH_TIMEOUT(snackText(), QStringLiteral("Password reset email sent!"), 10000);

        // The mailed link leads, after the authentication service, to vantrel://password/reset#…
        const std::optional<QUrl> recovery = stack.waitForMailLink(email, QStringLiteral("recovery"), resetSince);
        QVERIFY(recovery);
        const QUrl programLink = stack.followMailLink(*recovery);
        QCOMPARE(programLink.scheme(), QStringLiteral("vantrel"));
        VantrelLink::instance()->open(programLink);
        QTRY_VERIFY_WITH_TIMEOUT(showsPage(QStringLiteral("resetPasswordFormPage")), 10000);
        QVERIFY(loggedIn());

        submitForm(QStringLiteral("passwordField"), {newPassword, newPassword});
        QTRY_VERIFY_WITH_TIMEOUT(showsPage(QStringLiteral("loginPage")), 10000);
        QTRY_COMPARE(snackText(), QStringLiteral("Password has been changed"));

        // Sign in with the new password.
        submitForm(QStringLiteral("emailField"), {email, newPassword});
        QTRY_VERIFY_WITH_TIMEOUT(showsPage(QStringLiteral("contactListPage")), 15000);
        QCOMPARE(currentUserEmail(), email);
    }

    void cleanupTestCase()
    {
        m_ui.close();
        QVERIFY2(m_ui.qmlWarnings().isEmpty(), qPrintable(m_ui.qmlWarnings().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestAuthFlow)
#include "test_auth_flow.moc"
