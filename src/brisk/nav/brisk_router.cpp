// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/nav/brisk_router.h"

#include "brisk/nav/app_state_notifier.h"

#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcNav, "vantrel.nav")

namespace vantrel {

namespace {

// Set by the first router constructed and cleared by its destructor.
BriskRouter *s_instance = nullptr;

// The guard's sign-in location: it matches no route, so the fallback page (loginPage while
// nobody is signed in) is shown there.
const QString kSignInLocation = QStringLiteral("/account/login");
// Caps the hops that redirect() follows in one call, so a guard that keeps moving the location
// cannot loop forever.
constexpr int kMaxRedirects = 5;

// Reduces a location to the path routes are matched on: it drops the query and fragment, adds a
// leading slash and strips trailing slashes; "contacts/?x=1#a" gives "/contacts", and "" or "?q"
// gives "/".
QString pathOf(const QString &location)
{
    QString path = location.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    if (path.isEmpty())
        path = QStringLiteral("/");
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

}

BriskRouter::BriskRouter(AppStateNotifier *notifier, QObject *parent)
    : QObject(parent)
    , m_notifier(notifier)
{
    if (!s_instance)
        s_instance = this;
    // notified() comes from update() when the user changed and from stopShowingSplashImage().
    connect(m_notifier, &AppStateNotifier::notified, this, &BriskRouter::scheduleRefresh);
    // Pages are built once the first user value has arrived, even when that value did not notify.
    connect(m_notifier, &AppStateNotifier::stateChanged, this, [this] {
        // m_shownKeys stays empty until pages() returns something, which needs a user value; this
        // covers a first update() whose notified() was held back by prepareAuthEvent().
        if (m_notifier->hasAuthUser() && m_shownKeys.isEmpty())
            scheduleRefresh();
    });
    // "/" needs no sign-in, so this entry resolves to the fallback page; pages() stays empty until
    // a user value arrives.
    go(QStringLiteral("/"));
}

BriskRouter::~BriskRouter()
{
    if (s_instance == this)
        s_instance = nullptr;
}

BriskRouter *BriskRouter::instance()
{
    // Parented to the notifier, which is never deleted; the constructor sets s_instance.
    if (!s_instance)
        new BriskRouter(AppStateNotifier::instance(), AppStateNotifier::instance());
    return s_instance;
}

BriskRouter *BriskRouter::create(QQmlEngine *, QJSEngine *)
{
    BriskRouter *router = instance();
    QJSEngine::setObjectOwnership(router, QJSEngine::CppOwnership);
    return router;
}

std::optional<QString> BriskRouter::guardOnce(const QString &location)
{
    // A pending location wins only once the user is signed in, and it is cleared as it is
    // returned, so it is used once.
    if (m_notifier->shouldRedirect()) {
        const QString target = *m_notifier->pendingLocation();
        m_notifier->clearRedirectLocation();
        return target;
    }
    const BriskRoute *route = briskRouteForPath(pathOf(location));
    // Locations that match no route are never guarded. Only the first location asked for is
    // stored: a signed-out user who tries /settings, then /account, is sent to /settings after
    // signing in.
    if (route && route->needsSignIn && !m_notifier->loggedIn()) {
        m_notifier->setRedirectLocationIfUnset(location);
        return kSignInLocation;
    }
    return std::nullopt;
}

QString BriskRouter::redirect(const QString &location)
{
    QString current = location;
    for (int i = 0; i < kMaxRedirects; ++i) {
        const std::optional<QString> next = guardOnce(current);
        // Stops when the guard has nothing to do or repeats the location; for example, signed out
        // at "/contacts" goes to "/account/login", which matches no route, so the next pass stops
        // there.
        if (!next || *next == current)
            return current;
        qCDebug(lcNav) << "guard sends" << pathOf(current) << "to" << pathOf(*next);
        current = *next;
    }
    qCWarning(lcNav) << "too many redirects, stopping at" << pathOf(current);
    // After five hops the last location is used, even if the guard would still move it.
    return current;
}

QString BriskRouter::pageFor(const QString &routeName) const
{
    const BriskRoute *route = briskRouteNamed(routeName);
    // Routes with their own page show it whatever the sign-in state.
    if (route && !route->page.isEmpty())
        return route->page;
    // "/" and any location that matches no route.
    return m_notifier->loggedIn() ? QStringLiteral("contactListPage") : QStringLiteral("loginPage");
}

BriskPageEntry BriskRouter::makeEntry(const QString &location)
{
    const BriskRoute *route = briskRouteForPath(pathOf(location));
    BriskPageEntry entry;
    // Keys start at 1 and are never reused, so each entry makes a new page instance in the view.
    entry.key = m_nextKey++;
    entry.routeName = route ? route->name : QString();
    entry.location = location;
    entry.pageName = pageFor(entry.routeName);
    if (!route)
        qCDebug(lcNav) << "no route for" << pathOf(location) << "- showing" << entry.pageName;
    return entry;
}

void BriskRouter::go(const QString &location)
{
    // Discards every page on the stack, including those below the top.
    m_stack = {makeEntry(redirect(location))};
    publish();
}

void BriskRouter::goNamed(const QString &name)
{
    const BriskRoute *route = briskRouteNamed(name);
    if (!route) {
        qCWarning(lcNav) << "no route named" << name;
        return;
    }
    go(route->path);
}

void BriskRouter::push(const QString &location)
{
    m_stack.append(makeEntry(redirect(location)));
    publish();
}

void BriskRouter::pushNamed(const QString &name)
{
    const BriskRoute *route = briskRouteNamed(name);
    if (!route) {
        qCWarning(lcNav) << "no route named" << name;
        return;
    }
    push(route->path);
}

bool BriskRouter::canPop() const
{
    return m_stack.size() > 1;
}

void BriskRouter::pop()
{
    // The bottom page is never popped; safePop() goes to "/" instead.
    if (!canPop())
        return;
    m_stack.removeLast();
    publish();
}

void BriskRouter::safePop()
{
    if (canPop())
        pop();
    else
        go(QStringLiteral("/"));
}

void BriskRouter::goNamedAuth(const QString &name, bool mounted)
{
    // A page that is no longer shown, or a redirect waiting after sign-in, overrides the page's
    // own navigation.
    if (!mounted || m_notifier->shouldRedirect())
        return;
    goNamed(name);
}

void BriskRouter::pushNamedAuth(const QString &name, bool mounted)
{
    if (!mounted || m_notifier->shouldRedirect())
        return;
    pushNamed(name);
}

void BriskRouter::scheduleRefresh()
{
    // Like the toolkit's routers, a notification re-runs the guard on the next turn of the event
    // loop, after the code that caused it (a sign-in action) has gone on to its own navigation.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, &BriskRouter::refresh, Qt::QueuedConnection);
}

void BriskRouter::refresh()
{
    // Cleared first, so a notification raised during this refresh queues another one.
    m_refreshQueued = false;
    const QString current = location();
    const QString target = redirect(current);
    // The guard moved the top location (signed out on a guarded page, or a pending redirect after
    // sign-in), so the stack collapses to that single page.
    if (target != current) {
        m_stack = {makeEntry(target)};
        publish();
        return;
    }
    // Otherwise only pages whose fallback choice flipped (loginPage or contactListPage, for "/" or
    // unmatched locations) get a new key, so the view rebuilds just those.
    for (BriskPageEntry &entry : m_stack) {
        const QString page = pageFor(entry.routeName);
        if (page != entry.pageName) {
            entry.pageName = page;
            entry.key = m_nextKey++;
        }
    }
    publish();
}

QString BriskRouter::location() const
{
    return m_stack.isEmpty() ? QStringLiteral("/") : m_stack.constLast().location;
}

QString BriskRouter::currentPage() const
{
    return m_stack.isEmpty() ? QString() : m_stack.constLast().pageName;
}

QVariantList BriskRouter::pages() const
{
    QVariantList list;
    // No entries before the first user value, so the splash is shown alone.
    if (!m_notifier->hasAuthUser())
        return list;
    for (const BriskPageEntry &entry : m_stack) {
        list.append(QVariantMap{{QStringLiteral("key"), entry.key},
                                {QStringLiteral("page"), entry.pageName},
                                {QStringLiteral("route"), entry.routeName},
                                {QStringLiteral("location"), entry.location},
                                {QStringLiteral("url"), briskPageUrl(entry.pageName)},
                                {QStringLiteral("placeholder"), !briskPageExists(entry.pageName)}});
    }
    return list;
}

void BriskRouter::publish()
{
    const QVariantList shown = pages();
    QList<quint64> keys;
    for (const QVariant &page : shown)
        keys.append(page.toMap().value(QStringLiteral("key")).toULongLong());
    qsizetype kept = 0;
    // Counts the leading keys shared with what the view holds: shown [1,2,3] and new [1,2,5] give
    // kept 2 and add the key-5 page; a pop from [1,2,3] to [1,2] gives kept 2 and adds nothing.
    while (kept < keys.size() && kept < m_shownKeys.size() && keys[kept] == m_shownKeys[kept])
        ++kept;
    const bool changed = kept != keys.size() || kept != m_shownKeys.size();
    m_shownKeys = keys;
    // stackChanged() fires on every publish, even when the shown pages are the same, for example
    // while no user value has arrived.
    Q_EMIT stackChanged();
    if (changed)
        Q_EMIT pagesChanged(int(kept), shown.mid(kept));
}

}
