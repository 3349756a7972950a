// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/nav/vantrel_link.h"

#include "auth/supabase_auth/supabase_auth_manager.h"
#include "backend/supabase/auth_client.h"
#include "backend/supabase/supabase.h"
#include "brisk/nav/app_state_notifier.h"
#include "brisk/nav/brisk_router.h"
#include "brisk/widgets/page_messages.h"

#include <QLoggingCategory>
#include <QUrlQuery>

Q_DECLARE_LOGGING_CATEGORY(lcNav)

namespace vantrel {

namespace {

// Compared with QUrl::scheme(), which is always lower case.
const QString kScheme = QStringLiteral("vantrel");
const QString kRecoveryLocation = QStringLiteral("/password/reset");

// A recovery link is /password/reset with a fragment that parses as a query holding access_token,
// error or error_description; without such a fragment the location is opened like any other route.
bool isRecoveryLink(const QUrl &link)
{
    // The fragment is taken fully encoded so QUrlQuery decodes each item itself.
    const QUrlQuery fragment(link.fragment(QUrl::FullyEncoded));
    return VantrelLink::locationOf(link) == kRecoveryLocation
           && (fragment.hasQueryItem(QStringLiteral("access_token")) || fragment.hasQueryItem(QStringLiteral("error_description"))
               || fragment.hasQueryItem(QStringLiteral("error")));
}

}

VantrelLink *VantrelLink::instance()
{
    // Made on first use and never deleted; the constructor is private, so this is the only
    // instance.
    static VantrelLink *link = new VantrelLink;
    return link;
}

bool VantrelLink::isVantrelLink(const QString &text)
{
    const QUrl url(text);
    // A string that QUrl cannot parse, or one with another scheme, is not a link of this program.
    return url.isValid() && url.scheme() == kScheme;
}

QString VantrelLink::locationOf(const QUrl &link)
{
    // vantrel://password/reset: "password" is the host, "/reset" the path.
    QString location = QLatin1Char('/') + link.host() + link.path();
    while (location.size() > 1 && location.endsWith(QLatin1Char('/')))
        location.chop(1);
    return location;
}

BriskTask VantrelLink::open(const QUrl &link)
{
    // Wraps the coroutine so callers such as BriskActionRunner can follow when it ends.
    return BriskTask(openAction(link));
}

QCoro::Task<> VantrelLink::openAction(QUrl link)
{
    if (link.scheme() != kScheme) {
        qCWarning(lcNav) << "not a link of this program, ignored";
        co_return;
    }
    const QString location = locationOf(link);
    // Only the location is logged, never the full link.
    qCInfo(lcNav) << "opening link to" << location; // the fragment holds credentials
    if (!isRecoveryLink(link)) {
        BriskRouter::instance()->go(location);
        co_return;
    }

    // The link's sign-in leads to the new-password form, not to a location remembered earlier.
    AppStateNotifier *notifier = AppStateNotifier::instance();
    // Forgets any remembered redirect and prepares for the coming sign-in event before the session
    // is set, so the sign-in that follows is not sent elsewhere.
    notifier->clearRedirectLocation();
    notifier->prepareAuthEvent();
    try {
        co_await SupaFlow::client().auth()->setSessionFromUrl(link);
    } catch (const BackendError &e) {
        // Only authentication errors and client-side errors are shown to the user; any other error
        // propagates to the caller.
        if (!e.isAuthError() && e.source() != BackendError::Source::Client)
            throw;
        if (MessageSink *sink = messageSink())
            sink->hideCurrentSnackBar();
        showSnack(SupabaseAuthManager::authErrorText(e.message()), SnackKind::Plain, kDefaultSnackDurationMs);
        BriskRouter::instance()->goNamed(QStringLiteral("resetPasswordPage"));
        co_return;
    }
    // Reached only when the session was set from the link.
    BriskRouter::instance()->go(kRecoveryLocation);
}

}
