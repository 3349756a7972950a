// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/login_page/login_page_model.h"

#include "app/brisk_app_state.h"
#include "app/configuration.h"
#include "app/my_app.h"
#include "auth/supabase_auth/auth_util.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "backend/supabase/database/tables/settings.h"
#include "backend/supabase/database/tables/user.h"
#include "brisk/brisk_util.h"
#include "brisk/nav/app_state_notifier.h"
#include "brisk/nav/brisk_router.h"
#include "brisk/nav/startup_timing.h"
#include "brisk/nav/vantrel_link.h"
#include "brisk/widgets/brisk_messenger.h"
#include "brisk/widgets/page_messages.h"
#include "pages/login_page/email_pattern.h"

#include <QPointer>

#include <stdexcept>

namespace vantrel {

LoginPageModel::LoginPageModel(QObject *parent)
    : QObject(parent)
{
}

void LoginPageModel::setEmail(const QString &text)
{
    // Equal text returns early, so assigning the same value emits no formChanged.
    if (m_email == text)
        return;
    m_email = text;
    Q_EMIT formChanged();
}

void LoginPageModel::setPassword(const QString &text)
{
    if (m_password == text)
        return;
    m_password = text;
    Q_EMIT formChanged();
}

void LoginPageModel::setPasswordVisibility(bool visible)
{
    if (m_passwordVisibility == visible)
        return;
    m_passwordVisibility = visible;
    Q_EMIT formChanged();
}

// Empty text gets the "enter e-mail" message before the pattern is tried; an empty result means
// the text is accepted.
QString LoginPageModel::emailValidator(const QString &text)
{
    if (text.isEmpty())
        return pageText(QStringLiteral("login.enterEmail"));
    if (!matchesEmailPattern(text))
        return pageText(QStringLiteral("login.incorrectEmail"));
    return {};
}

QString LoginPageModel::passwordValidator(const QString &text)
{
    if (text.isEmpty())
        return pageText(QStringLiteral("login.fieldRequired"));
    return {};
}

// Stores both messages, then emits once so the page shows them. Example: a valid address with an
// empty password leaves emailError empty, sets passwordError, and returns false.
bool LoginPageModel::validate()
{
    m_emailError = emailValidator(m_email);
    m_passwordError = passwordValidator(m_password);
    Q_EMIT formChanged();
    return m_emailError.isEmpty() && m_passwordError.isEmpty();
}

void LoginPageModel::start()
{
    reportStartupMark("loginPage first frame");
    MyApp::applyPreferences();
}

BriskTask LoginPageModel::signIn()
{
    // When validation fails the coroutine returns before its first suspension, so the returned
    // task is already finished.
    return BriskTask(signInAction());
}

QCoro::Task<> LoginPageModel::signInAction()
{
    // Becomes null if the page is deleted while the action waits; each check after a co_await
    // stops before any member is touched.
    QPointer<LoginPageModel> self(this);
    if (!validate())
        co_return;
    // Copied before the first suspension so the requests use the values as they were when the
    // action started.
    const QString email = m_email;
    const QString password = m_password;

    const QList<SettingsRow> settings =
        co_await SettingsTable().queryRows([](auto q) { return q.eq(QStringLiteral("name"), QStringLiteral("MIN_VERSION")); });
    if (!self)
        co_return;
    // A missing row ends the action with an exception instead of skipping the version check.
    if (settings.isEmpty())
        throw std::runtime_error("the settings row MIN_VERSION is missing");
    // Example: with kCompatibilityLevel 5, MIN_VERSION 6 shows the notice and stops before signing
    // in; MIN_VERSION 5 is not greater and continues.
    if (settings.first().integer() > kCompatibilityLevel) {
        co_await BriskMessenger::instance()->showNoticeDialog(pageText(QStringLiteral("login.appVersionTitle")),
                                                              pageText(QStringLiteral("login.appVersionTooLow")));
        co_return;
    }

    AppStateNotifier::instance()->prepareAuthEvent();
    const auto user = co_await authManager().signInWithEmail(email, password);
    if (!user)
        co_return; // the refusal has been shown
    // A book unlocked by the previous user must not open for this one.
    BriskAppState::instance()->unlockedBookIDs.clear();
    // The clear above runs even if the page is gone, because the unlocked list belongs to the
    // global state, not to the page.
    if (!self)
        co_return;

    // Read after the sign-in, so it is the new user's id that selects the profile row.
    const QString uid = currentUserUid();
    const QList<UserRow> users = co_await UserTable().queryRows([&](auto q) { return q.eq(QStringLiteral("id"), uid); });
    if (!self)
        co_return;
    if (users.isEmpty())
        throw std::runtime_error("no user row for the signed-in account");
    // Replaces whatever prefix the previous session left.
    BriskAppState::instance()->setConnectionUrlPrefix(users.first().connectionUrlPrefix());
    Q_EMIT formChanged();
    BriskRouter::instance()->goNamedAuth(QStringLiteral("contactListPage"), true);
}

void LoginPageModel::openCreateAccount()
{
    BriskRouter::instance()->pushNamed(QStringLiteral("createAccountPage"));
}

BriskTask LoginPageModel::openPasswordReset()
{
    const QString url = configuration().passwordResetPageUrl;
    // The program handles its own scheme itself instead of a round trip through the desktop.
    if (VantrelLink::isVantrelLink(url)) {
        VantrelLink::instance()->open(QUrl(url));
        // An empty task: the link is already handled and there is nothing to wait for.
        return BriskTask();
    }
    return BriskTask(launchURL(url));
}

}
