// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <optional>

namespace vantrel {

/// The sign-in state the router listens to: the latest user value, the splash switch and the
/// location a visitor wanted before being sent to sign in.
class AppStateNotifier : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY stateChanged)
    Q_PROPERTY(bool hasAuthUser READ hasAuthUser NOTIFY stateChanged)
    Q_PROPERTY(bool splashShown READ splashShown NOTIFY stateChanged)
    /// True while the splash image covers the window: no user value yet, or the delay runs.
    Q_PROPERTY(bool showSplash READ showSplash NOTIFY stateChanged)

public:
    /// A notifier of its own (tests); the program uses instance(). No default constructor, so
    /// that QML takes the process-wide one through create().
    explicit AppStateNotifier(QObject *parent);

    /// The process-wide notifier, created on first use.
    static AppStateNotifier *instance();
    static AppStateNotifier *create(QQmlEngine *, QJSEngine *);

    /// Takes a new user value: whether it is signed in and its id (absent for no user).
    void update(bool loggedIn, const std::optional<QString> &uid);
    void stopShowingSplashImage();
    /// Stores @p location only when none is stored; returns the stored one.
    QString setRedirectLocationIfUnset(const QString &location);
    void clearRedirectLocation();
    /// Keeps the next user change from re-running the guard, unless a redirect is pending.
    void prepareAuthEvent();

    bool hasAuthUser() const { return m_hasAuthUser; }
    bool loggedIn() const { return m_hasAuthUser && m_authLoggedIn; }
    bool shouldRedirect() const { return loggedIn() && m_pendingLocation.has_value(); }
    bool splashShown() const { return m_splashShown; }
    bool showSplash() const { return !m_hasAuthUser || m_splashShown; }
    bool notifyOnUserChange() const { return m_notifyOnUserChange; }
    std::optional<QString> pendingLocation() const { return m_pendingLocation; }
    std::optional<QString> authUserUid() const { return m_authUid; }

Q_SIGNALS:
    /// Listeners (the router) re-run the guard.
    void notified();
    /// Any field changed; drives the QML bindings only.
    void stateChanged();

private:
    bool m_hasAuthUser = false;
    bool m_authLoggedIn = false;
    std::optional<QString> m_authUid;
    bool m_splashShown = true;
    std::optional<QString> m_pendingLocation;
    bool m_notifyOnUserChange = true;
};

}
