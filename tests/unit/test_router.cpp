// SPDX-License-Identifier: GPL-3.0-or-later
// The router and its sign-in guard, without a window.
#include "brisk/nav/app_state_notifier.h"
#include "brisk/nav/brisk_router.h"

#include <QSignalSpy>
#include <QTest>

using namespace vantrel;

namespace {

// A fixed user id for sign-in updates. The rows only need it to be non-empty and different from
// "other".
const QString kUid = QStringLiteral("0b9c8f3e-1111-4c1a-9a57-3c1f2a6d0e01");

void settle()
{
    // The guard re-runs on the next turn of the event loop after a notification.
    QCoreApplication::processEvents();
    // A second pass runs whatever the first pass posts in turn.
    QCoreApplication::processEvents();
}

// Page names of the router stack, from the bottom entry to the top.
QStringList pageNames(const BriskRouter &router)
{
    QStringList names;
    for (const BriskPageEntry &e : router.stack())
        names.append(e.pageName);
    return names;
}

}

class TestRouter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Checks the route table: 19 routes with unique names and paths, "/" first as _initialize and
    // accountPage last. No route has async parameters or child routes, and exactly five work
    // without sign-in.
    void routeTable()
    {
        const QList<BriskRoute> &routes = briskRoutes();
        QCOMPARE(routes.size(), 19);
        QCOMPARE(routes.first().name, QStringLiteral("_initialize"));
        QCOMPARE(routes.first().path, QStringLiteral("/"));
        QCOMPARE(routes.last().name, QStringLiteral("accountPage"));
        QSet<QString> names, paths;
        int open = 0;
        for (const BriskRoute &r : routes) {
            names.insert(r.name);
            paths.insert(r.path);
            QVERIFY(r.asyncParams.isEmpty());
            QVERIFY(r.routes.isEmpty());
            if (!r.needsSignIn)
                ++open;
        }
        QCOMPARE(names.size(), 19);
        QCOMPARE(paths.size(), 19);
        // "/", login, register, password and password/reset
        QCOMPARE(open, 5);
        QVERIFY(!briskRouteNamed(QStringLiteral("resetPasswordFormPage"))->needsSignIn);
        QVERIFY(briskRouteNamed(QStringLiteral("bookPermsPage"))->needsSignIn);
        // A lookup by path returns the route registered for that path.
        QCOMPARE(briskRouteForPath(QStringLiteral("/contact/import"))->name, QStringLiteral("contactImportPage"));
    }

    // Each row gives two successive (logged in, uid) updates and whether the second emits
    // notified. Repeating the same user stays silent, while two signed-out updates in a row still
    // emit.
    void userChangesThatCount_data()
    {
        QTest::addColumn<bool>("firstLoggedIn");
        QTest::addColumn<QString>("firstUid");
        QTest::addColumn<bool>("secondLoggedIn");
        QTest::addColumn<QString>("secondUid");
        QTest::addColumn<bool>("notifies");
        QTest::newRow("same user again") << true << kUid << true << kUid << false;
        QTest::newRow("another user") << true << kUid << true << QStringLiteral("other") << true;
        QTest::newRow("signed out after user") << true << kUid << false << QString() << true;
        QTest::newRow("no user twice") << false << QString() << false << QString() << true;
        QTest::newRow("user after no user") << false << QString() << true << kUid << true;
    }

    void userChangesThatCount()
    {
        QFETCH(bool, firstLoggedIn);
        QFETCH(QString, firstUid);
        QFETCH(bool, secondLoggedIn);
        QFETCH(QString, secondUid);
        QFETCH(bool, notifies);
        AppStateNotifier notifier(nullptr);
        QSignalSpy spy(&notifier, &AppStateNotifier::notified);
        // An empty string in the data stands for no uid, so the rows cannot express a present but
        // empty uid.
        auto uid = [](const QString &s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
        notifier.update(firstLoggedIn, uid(firstUid));
        QCOMPARE(spy.size(), 1); // the first value always counts
        notifier.update(secondLoggedIn, uid(secondUid));
        QCOMPARE(spy.size(), notifies ? 2 : 1);
        QCOMPARE(notifier.loggedIn(), secondLoggedIn);
    }

    // prepareAuthEvent silences only the next update, and notifyOnUserChange is true again right
    // after it. Once a redirect location is set, even a prepared change emits, so the guard can
    // act on it.
    void prepareAuthEventSilencesOneChange()
    {
        AppStateNotifier notifier(nullptr);
        notifier.update(false, std::nullopt);
        QSignalSpy spy(&notifier, &AppStateNotifier::notified);
        notifier.prepareAuthEvent();
        notifier.update(true, kUid);
        QCOMPARE(spy.size(), 0);
        QVERIFY(notifier.notifyOnUserChange());
        notifier.update(false, std::nullopt);
        QCOMPARE(spy.size(), 1);

        // With a remembered location the change must reach the guard.
        notifier.setRedirectLocationIfUnset(QStringLiteral("/settings"));
        notifier.prepareAuthEvent();
        notifier.update(true, kUid);
        QCOMPARE(spy.size(), 2);
    }

    // Nothing is built before the first user value. A signed-out value builds the login page at
    // "/", and stopping the splash clears showSplash without rebuilding the pages.
    void startSignedOut()
    {
        AppStateNotifier notifier(nullptr);
        BriskRouter router(&notifier);
        QSignalSpy pagesSpy(&router, &BriskRouter::pagesChanged);
        QVERIFY(notifier.showSplash());
        QVERIFY(router.pages().isEmpty()); // nothing is built before the first user value
        settle();
        QCOMPARE(pagesSpy.size(), 0);

        notifier.update(false, std::nullopt);
        settle();
        QCOMPARE(router.location(), QStringLiteral("/"));
        QCOMPARE(router.currentPage(), QStringLiteral("loginPage"));
        QCOMPARE(pagesSpy.size(), 1);
        QVERIFY(notifier.showSplash()); // the delay has not passed yet

        notifier.stopShowingSplashImage();
        settle();
        QVERIFY(!notifier.showSplash());
        QCOMPARE(router.currentPage(), QStringLiteral("loginPage"));
        // pagesChanged is still at one emission, so stopping the splash did not rebuild the stack.
        QCOMPARE(pagesSpy.size(), 1); // the same page instance stays
    }

    // showSplash stays true until the splash has been stopped and a user value exists. A
    // signed-out value followed by a restored session in the same turn ends on the contact list
    // alone.
    void startWithStoredSignIn()
    {
        AppStateNotifier notifier(nullptr);
        BriskRouter router(&notifier);
        notifier.stopShowingSplashImage();
        QVERIFY(notifier.showSplash()); // still no user value
        notifier.update(false, std::nullopt);
        notifier.update(true, kUid); // the restored session right behind
        settle();
        QVERIFY(!notifier.showSplash());
        QCOMPARE(router.location(), QStringLiteral("/"));
        QCOMPARE(pageNames(router), QStringList{QStringLiteral("contactListPage")});
    }

    // Going to a protected path while signed out redirects to /account/login and remembers the
    // full requested path, query included.
    void protectedLocationIsRememberedUntilSignIn()
    {
        AppStateNotifier notifier(nullptr);
        notifier.update(false, std::nullopt);
        BriskRouter router(&notifier);
        router.go(QStringLiteral("/contacts?from=mail"));
        QCOMPARE(router.location(), QStringLiteral("/account/login"));
        QCOMPARE(router.currentPage(), QStringLiteral("loginPage"));
        QCOMPARE(notifier.pendingLocation(), std::optional<QString>(QStringLiteral("/contacts?from=mail")));

        // A second protected location does not replace the remembered one.
        router.go(QStringLiteral("/settings"));
        QCOMPARE(router.currentPage(), QStringLiteral("loginPage"));
        QCOMPARE(*notifier.pendingLocation(), QStringLiteral("/contacts?from=mail"));

        // Sign-in as the login page does it: the remembered location wins over goNamedAuth.
        notifier.prepareAuthEvent();
        notifier.update(true, kUid);
        QVERIFY(notifier.shouldRedirect());
        router.goNamedAuth(QStringLiteral("contactListPage"), true);
        QCOMPARE(router.location(), QStringLiteral("/account/login")); // did nothing
        settle();
        QCOMPARE(router.location(), QStringLiteral("/contacts?from=mail"));
        QCOMPARE(router.currentPage(), QStringLiteral("contactListPage"));
        QVERIFY(!notifier.pendingLocation());
        QCOMPARE(router.depth(), 1);
    }

    // Without a remembered location, a prepared sign-in leaves the guard idle. Navigation is left
    // to goNamedAuth, and with true it replaces the whole stack.
    void signInWithoutRememberedLocation()
    {
        AppStateNotifier notifier(nullptr);
        notifier.update(false, std::nullopt);
        BriskRouter router(&notifier);
        router.goNamed(QStringLiteral("loginPage"));
        QSignalSpy pagesSpy(&router, &BriskRouter::pagesChanged);
        notifier.prepareAuthEvent();
        notifier.update(true, kUid);
        settle();
        QCOMPARE(pagesSpy.size(), 0); // the guard did not run
        router.goNamedAuth(QStringLiteral("contactListPage"), true);
        QCOMPARE(router.location(), QStringLiteral("/contacts"));
        QCOMPARE(router.depth(), 1);

        // A page that is gone does not navigate.
        router.goNamedAuth(QStringLiteral("settingsPage"), false);
        QCOMPARE(router.location(), QStringLiteral("/contacts"));
    }

    // The guard runs on an unprepared sign-out and cuts the stack down to a single login page. The
    // top page's path, /account, is remembered.
    void signOutFromProtectedPage()
    {
        AppStateNotifier notifier(nullptr);
        notifier.update(true, kUid);
        BriskRouter router(&notifier);
        router.goNamed(QStringLiteral("contactListPage"));
        router.pushNamed(QStringLiteral("accountPage"));
        // A sign-out the stream reports on its own (no prepareAuthEvent) re-runs the guard.
        notifier.update(false, std::nullopt);
        settle();
        QCOMPARE(router.currentPage(), QStringLiteral("loginPage"));
        QCOMPARE(router.depth(), 1);
        QCOMPARE(*notifier.pendingLocation(), QStringLiteral("/account"));
        notifier.clearRedirectLocation();
        QVERIFY(!notifier.pendingLocation());
    }

    // An unknown path gets a fallback entry with an empty route name. It shows the login page
    // while signed out and the contact list after sign-in, with the location kept as requested.
    void fallbackFollowsSignInState()
    {
        AppStateNotifier notifier(nullptr);
        notifier.update(false, std::nullopt);
        BriskRouter router(&notifier);
        router.go(QStringLiteral("/no/such/page"));
        QCOMPARE(router.currentPage(), QStringLiteral("loginPage"));
        QVERIFY(router.stack().constLast().routeName.isEmpty());
        notifier.update(true, kUid);
        settle();
        QCOMPARE(router.location(), QStringLiteral("/no/such/page"));
        QCOMPARE(router.currentPage(), QStringLiteral("contactListPage"));
    }

    // Each push makes a new page instance with its own key. pagesChanged carries the number of
    // entries kept at the bottom and a list of added entries as maps holding "key".
    void pushMakesNewInstancesAndPopsBack()
    {
        AppStateNotifier notifier(nullptr);
        notifier.update(true, kUid);
        BriskRouter router(&notifier);
        settle();
        QSignalSpy pagesSpy(&router, &BriskRouter::pagesChanged);
        router.pushNamed(QStringLiteral("contactListPage"));
        router.pushNamed(QStringLiteral("contactListPage"));
        QCOMPARE(router.depth(), 3);
        QCOMPARE(pagesSpy.size(), 2);
        // The first argument is the kept count: the start page and the first pushed page stay, and
        // one entry is added.
        QCOMPARE(pagesSpy.at(1).at(0).toInt(), 2); // the two below stay
        const QVariantList added = pagesSpy.at(1).at(1).toList();
        QCOMPARE(added.size(), 1);
        QVERIFY(router.stack().at(1).key != router.stack().at(2).key);
        QCOMPARE(added.first().toMap().value(QStringLiteral("key")).toULongLong(), router.stack().at(2).key);

        router.safePop();
        QCOMPARE(router.depth(), 2);
        QCOMPARE(pagesSpy.last().at(0).toInt(), 2);
        // A pop keeps the two lower entries and adds none.
        QVERIFY(pagesSpy.last().at(1).toList().isEmpty());

        router.goNamed(QStringLiteral("settingsPage")); // replaces the whole stack
        QCOMPARE(router.depth(), 1);
        // A kept count of 0 means the whole stack was rebuilt.
        QCOMPARE(pagesSpy.last().at(0).toInt(), 0);
        // With true, pushNamedAuth pushes the page. With false, it leaves the stack unchanged.
        router.pushNamedAuth(QStringLiteral("accountPage"), true);
        QCOMPARE(router.currentPage(), QStringLiteral("accountPage"));
        router.pushNamedAuth(QStringLiteral("sessionListPage"), false);
        QCOMPARE(router.currentPage(), QStringLiteral("accountPage"));
    }

    // With a single page there is nothing to pop, so safePop goes to "/". While signed out, "/"
    // shows the login page.
    void safePopOnFirstPageGoesHome()
    {
        AppStateNotifier notifier(nullptr);
        notifier.update(false, std::nullopt);
        BriskRouter router(&notifier);
        router.goNamed(QStringLiteral("createAccountPage"));
        QVERIFY(!router.canPop());
        router.safePop();
        QCOMPARE(router.location(), QStringLiteral("/"));
        QCOMPARE(router.currentPage(), QStringLiteral("loginPage"));
    }

    // A protected push while signed out still adds an entry, so depth becomes 2, but the login
    // page is shown on top. The pushed page's path is remembered for after sign-in.
    void pushOfProtectedPageWhileSignedOut()
    {
        AppStateNotifier notifier(nullptr);
        notifier.update(false, std::nullopt);
        BriskRouter router(&notifier);
        router.pushNamed(QStringLiteral("contactAddPage"));
        QCOMPARE(router.depth(), 2);
        QCOMPARE(router.currentPage(), QStringLiteral("loginPage"));
        QCOMPARE(*notifier.pendingLocation(), QStringLiteral("/contact/add"));
    }

    void pageFilesOrPlaceholder()
    {
        // A page whose QML file is not part of the program is shown by the placeholder page.
        QCOMPARE(briskPageUrl(QStringLiteral("noSuchPage")),
                 QUrl(QStringLiteral("qrc:/qt/qml/Vantrel/brisk/nav/PlaceholderPage.qml")));
    }
};

QTEST_GUILESS_MAIN(TestRouter)
#include "test_router.moc"
