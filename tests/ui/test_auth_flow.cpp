// SPDX-License-Identifier: GPL-3.0-or-later
// The real window, offscreen, against the local stack: register, confirm by the mailed link, sign
// in; ask for a password reset, follow the mailed link into the program, set a new password and
// sign in with it. Fails on any QML warning.
#include "app/brisk_app_state.h"
#include "app/my_app.h"
#include "auth/supabase_auth/auth_util.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "auth/supabase_auth/supabase_user_provider.h"
#include "brisk/key_value_store.h"
#include "brisk/nav/app_state_notifier.h"
#include "brisk/nav/brisk_router.h"
#include "brisk/nav/vantrel_link.h"
#include "brisk/widgets/brisk_messenger.h"
#include "support/await_task.h"
#include "support/test_stack.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VantrelPlugin)

using namespace vantrel;
using namespace vantrel::testing;

namespace {

QStringList g_qmlWarnings;
QtMessageHandler g_previousHandler = nullptr;

void recordQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type >= QtWarningMsg && (message.contains(QLatin1String("qrc:/")) || QByteArray(context.category).startsWith("qml")))
        g_qmlWarnings.append(message);
    g_previousHandler(type, context, message);
}

}

class TestAuthFlow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_prefsDir;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    QQuickItem *currentPage() const
    {
        auto *stack = m_window->findChild<QQuickItem *>(QStringLiteral("routerStack"));
        return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    }

    bool showsPage(const QString &name) const
    {
        QQuickItem *page = currentPage();
        return page && page->objectName() == name;
    }

    QQuickItem *pageItem(const QString &name) const
    {
        QQuickItem *page = currentPage();
        return page ? page->findChild<QQuickItem *>(name) : nullptr;
    }

    /// Types @p text into the field that has the focus.
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(m_window, c.toLatin1());
    }

    void focusField(const QString &name)
    {
        QQuickItem *field = pageItem(name);
        QVERIFY2(field, qPrintable(name));
        auto *input = field->property("field").value<QQuickItem *>();
        QVERIFY(input);
        input->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(input->hasActiveFocus());
    }

    QString snackText() const { return BriskMessenger::instance()->snackText(); }

private Q_SLOTS:
    void initTestCase()
    {
        g_previousHandler = qInstallMessageHandler(recordQmlWarnings);
        const TestStack &stack = TestStack::get();
        stack.installConfiguration();
        stack.initializeSupaFlow();
        BriskAppState::instance()->initializePersistedState(
            std::make_shared<KeyValueStore>(m_prefsDir.filePath(QStringLiteral("preferences.ini"))));
        BriskAppState::instance()->setLang(QStringLiteral("en"));
        setMessageSink(BriskMessenger::instance());

        auto *users = vantrelSupabaseUserStream(this);
        connect(users, &VantrelSupabaseUserStream::userChanged, this, [](const VantrelSupabaseUser &user) {
            AppStateNotifier::instance()->update(user.loggedIn(), user.uid());
        });
        users->start();

        MyApp::of();
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Vantrel/app/Main.qml")));
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        AppStateNotifier::instance()->stopShowingSplashImage();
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
        focusField(QStringLiteral("emailField"));
        type(email);
        QTest::keyClick(m_window, Qt::Key_Tab);
        type(password);
        QTest::keyClick(m_window, Qt::Key_Tab);
        type(password);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(showsPage(QStringLiteral("loginPage")), 10000);
        QCOMPARE(snackText(), QStringLiteral("Account confirmation email has been sent"));

        // Confirm through the mailed link.
        const std::optional<QUrl> confirm = stack.waitForMailLink(email, QStringLiteral("signup"), since);
        QVERIFY(confirm);
        stack.followMailLink(*confirm);

        // Sign in: Enter in the password field submits.
        focusField(QStringLiteral("emailField"));
        type(email);
        QTest::keyClick(m_window, Qt::Key_Tab);
        type(password);
        QTest::keyClick(m_window, Qt::Key_Return);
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
        focusField(QStringLiteral("emailField"));
        type(email);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(snackText(), QStringLiteral("Password reset email sent!"), 10000);

        // The mailed link leads, after the authentication service, to vantrel://password/reset#…
        const std::optional<QUrl> recovery = stack.waitForMailLink(email, QStringLiteral("recovery"), resetSince);
        QVERIFY(recovery);
        const QUrl programLink = stack.followMailLink(*recovery);
        QCOMPARE(programLink.scheme(), QStringLiteral("vantrel"));
        VantrelLink::instance()->open(programLink);
        QTRY_VERIFY_WITH_TIMEOUT(showsPage(QStringLiteral("resetPasswordFormPage")), 10000);
        QVERIFY(loggedIn());

        focusField(QStringLiteral("passwordField"));
        type(newPassword);
        QTest::keyClick(m_window, Qt::Key_Tab);
        type(newPassword);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(showsPage(QStringLiteral("loginPage")), 10000);
        QTRY_COMPARE(snackText(), QStringLiteral("Password has been changed"));

        // Sign in with the new password.
        focusField(QStringLiteral("emailField"));
        type(email);
        QTest::keyClick(m_window, Qt::Key_Tab);
        type(newPassword);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(showsPage(QStringLiteral("contactListPage")), 15000);
        QCOMPARE(currentUserEmail(), email);
    }

    void cleanupTestCase()
    {
        m_engine.reset();
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestAuthFlow)
#include "test_auth_flow.moc"
