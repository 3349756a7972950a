// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>

class QQmlApplicationEngine;

namespace vantrel {

class SingleInstance;

/**
 * What the application root starts besides the window: the user stream forwarded to
 * AppStateNotifier, the kept token stream, the end of the splash after one second, the snack bar
 * and dialogs as the program's messages, and the program's links (from its command line and
 * from later instances).
 */
class NavigationRoot : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSplashDelayMs = 1000;

    /// Draws with Qt Quick's software renderer when the machine has no graphics device (a
    /// software OpenGL would be much slower); QT_QUICK_BACKEND still decides when set.
    static void chooseSceneGraphBackend();

    /// @p instanceKey tells configurations apart for the one-instance rule.
    NavigationRoot(const QString &instanceKey, QObject *parent = nullptr);

    /// Hands @p links to an instance already running for the same configuration; true when it took
    /// them and this process should end.
    bool handOverToRunningInstance(const QStringList &links);
    /// Starts the streams and the splash delay, listens for other instances, and opens @p links
    /// once the window is up.
    void start(QQmlApplicationEngine *engine, const QStringList &links);

private:
    SingleInstance *m_instance;
};

}
