// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/nav/app_state_notifier.h"

namespace vantrel {

AppStateNotifier::AppStateNotifier(QObject *parent)
    : QObject(parent)
{
}

AppStateNotifier *AppStateNotifier::instance()
{
    // It has no parent and is never deleted, so it outlives every QML engine that borrows it.
    static AppStateNotifier *notifier = new AppStateNotifier(nullptr);
    return notifier;
}

AppStateNotifier *AppStateNotifier::create(QQmlEngine *, QJSEngine *)
{
    AppStateNotifier *notifier = instance();
    // CppOwnership keeps a QML engine from deleting the shared notifier when its JavaScript
    // wrapper is collected.
    QJSEngine::setObjectOwnership(notifier, QJSEngine::CppOwnership);
    return notifier;
}

void AppStateNotifier::update(bool loggedIn, const std::optional<QString> &uid)
{
    // A change counts when there was no earlier user value, either id is absent, or the ids
    // differ; for example "a" then "a" does not count, while "a" then no user does.
    const bool counts = !m_hasAuthUser || !m_authUid || !uid || *m_authUid != *uid;
    m_hasAuthUser = true;
    m_authLoggedIn = loggedIn;
    m_authUid = uid;
    Q_EMIT stateChanged();
    if (m_notifyOnUserChange && counts)
        Q_EMIT notified();
    // prepareAuthEvent() holds back just one notification; the flag is re-armed after every
    // update.
    m_notifyOnUserChange = true;
}

void AppStateNotifier::stopShowingSplashImage()
{
    m_splashShown = false;
    Q_EMIT stateChanged();
    Q_EMIT notified();
}

QString AppStateNotifier::setRedirectLocationIfUnset(const QString &location)
{
    if (!m_pendingLocation) {
        m_pendingLocation = location;
        Q_EMIT stateChanged();
    }
    return *m_pendingLocation;
}

void AppStateNotifier::clearRedirectLocation()
{
    if (m_pendingLocation) {
        m_pendingLocation.reset();
        Q_EMIT stateChanged();
    }
}

void AppStateNotifier::prepareAuthEvent()
{
    // With a redirect pending, the next update must notify so that the router can send the user to
    // the stored location.
    if (!m_pendingLocation)
        m_notifyOnUserChange = false;
}

}
