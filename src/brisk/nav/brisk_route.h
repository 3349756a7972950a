// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace vantrel {

/// One named route of the window. No route takes a parameter; a page that needs an id reads it
/// from BriskAppState.
struct BriskRoute {
    QString name;
    QString path;
    bool needsSignIn = false;
    /// Name of the page the route shows; empty for "/", whose page depends on the sign-in state.
    QString page;
    QVariantMap asyncParams;
    QList<BriskRoute> routes;
};

/// The nineteen routes, in the order the router holds them.
const QList<BriskRoute> &briskRoutes();

/// The route whose path is exactly @p path, or nullptr.
const BriskRoute *briskRouteForPath(const QString &path);

/// The route called @p name, or nullptr.
const BriskRoute *briskRouteNamed(const QString &name);

/// The QML file that shows @p pageName ("loginPage" -> pages/login_page/LoginPage.qml), or the
/// placeholder page when that file is not part of the program yet.
QUrl briskPageUrl(const QString &pageName);

/// True when the page's own QML file is part of the program.
bool briskPageExists(const QString &pageName);

}
