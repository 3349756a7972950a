// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/nav/brisk_route.h"

#include <QFile>

namespace vantrel {

namespace {

// asyncParams and child routes stay empty; none of the routes below has children.
BriskRoute route(const char *name, const char *path, bool needsSignIn, const char *page)
{
    return BriskRoute{QString::fromLatin1(name), QString::fromLatin1(path), needsSignIn,
                      QString::fromLatin1(page), {}, {}};
}

QString pageFilePath(const QString &pageName)
{
    // contactListPage -> pages/contact_list_page/ContactListPage.qml
    QString folder;
    // Each capital becomes '_' plus its lowercase letter: "bookPermsPage" gives "book_perms_page";
    // a leading capital would give a leading underscore.
    for (const QChar c : pageName) {
        if (c.isUpper())
            folder += QLatin1Char('_') + c.toLower();
        else
            folder += c;
    }
    QString file = pageName;
    if (!file.isEmpty())
        file[0] = file[0].toUpper();
    return QStringLiteral(":/qt/qml/Vantrel/pages/%1/%2.qml").arg(folder, file);
}

}

const QList<BriskRoute> &briskRoutes()
{
    // Built on first call and never changed, so the pointers that the lookups return stay valid
    // for the whole process; every name and path in the list is unique.
    static const QList<BriskRoute> routes{
        route("_initialize", "/", false, ""),
        route("loginPage", "/login", false, "loginPage"),
        route("createAccountPage", "/register", false, "createAccountPage"),
        route("resetPasswordPage", "/password", false, "resetPasswordPage"),
        route("contactListPage", "/contacts", true, "contactListPage"),
        route("tagEditPage", "/tag/edit", true, "tagEditPage"),
        route("tagAddPage", "/tag/add", true, "tagAddPage"),
        route("bookEditPage", "/book/edit", true, "bookEditPage"),
        route("bookAddPage", "/book/add", true, "bookAddPage"),
        route("groupEditPage", "/group/edit", true, "groupEditPage"),
        route("groupAddPage", "/group/add", true, "groupAddPage"),
        route("contactAddPage", "/contact/add", true, "contactAddPage"),
        route("resetPasswordFormPage", "/password/reset", false, "resetPasswordFormPage"),
        route("settingsPage", "/settings", true, "settingsPage"),
        route("contactEditPage", "/contact/edit", true, "contactEditPage"),
        route("contactImportPage", "/contact/import", true, "contactImportPage"),
        route("sessionListPage", "/sessions", true, "sessionListPage"),
        route("bookPermsPage", "/book/perms", true, "bookPermsPage"),
        route("accountPage", "/account", true, "accountPage"),
    };
    return routes;
}

const BriskRoute *briskRouteForPath(const QString &path)
{
    // Exact, case-sensitive comparison; callers normalize with pathOf() first, because
    // "/contacts/" or "/contacts?x=1" would not match here.
    for (const BriskRoute &r : briskRoutes()) {
        if (r.path == path)
            return &r;
    }
    return nullptr;
}

const BriskRoute *briskRouteNamed(const QString &name)
{
    for (const BriskRoute &r : briskRoutes()) {
        if (r.name == name)
            return &r;
    }
    return nullptr;
}

bool briskPageExists(const QString &pageName)
{
    // An empty name (the "/" route) is never a page; a ":/" path makes QFile::exists() look in the
    // compiled-in resources.
    return !pageName.isEmpty() && QFile::exists(pageFilePath(pageName));
}

QUrl briskPageUrl(const QString &pageName)
{
    // "qrc" plus ":/qt/qml/..." gives the URL "qrc:/qt/qml/...", the form QML loads resources by.
    if (briskPageExists(pageName))
        return QUrl(QLatin1String("qrc") + pageFilePath(pageName));
    return QUrl(QStringLiteral("qrc:/qt/qml/Vantrel/brisk/nav/PlaceholderPage.qml"));
}

}
