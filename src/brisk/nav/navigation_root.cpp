// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/nav/navigation_root.h"

#include "auth/supabase_auth/supabase_user_provider.h"
#include "backend/supabase/supabase.h"
#include "brisk/nav/app_state_notifier.h"
#include "brisk/nav/brisk_router.h"
#include "brisk/nav/single_instance.h"
#include "brisk/nav/startup_timing.h"
#include "brisk/nav/vantrel_link.h"
#include "brisk/widgets/brisk_messenger.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

namespace vantrel {

NavigationRoot::NavigationRoot(const QString &instanceKey, QObject *parent)
    : QObject(parent)
    , m_instance(new SingleInstance(instanceKey, this))
{
}

void NavigationRoot::chooseSceneGraphBackend()
{
    // Either variable means the renderer was chosen from outside, so nothing is changed.
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    // A missing renderD* node under /dev/dri is taken to mean no graphics device; setGraphicsApi()
    // only affects windows created after it.
    const QStringList renderNodes = QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System);
    if (renderNodes.isEmpty())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

bool NavigationRoot::handOverToRunningInstance(const QStringList &links)
{
    return m_instance->handOver(links);
}

void NavigationRoot::start(QQmlApplicationEngine *engine, const QStringList &links)
{
    // Installed before anything can raise a snack message.
    setMessageSink(BriskMessenger::instance());
    AppStateNotifier *notifier = AppStateNotifier::instance();
    // Built now, so that it listens to the notifier before the first update() arrives.
    BriskRouter::instance();

    if (SupaFlow::isInitialized()) {
        auto *users = vantrelSupabaseUserStream(this);
        // Every user value, including a sign-out, goes to update(); the router reacts through
        // notified().
        connect(users, &VantrelSupabaseUserStream::userChanged, notifier,
                [notifier](const VantrelSupabaseUser &user) { notifier->update(user.loggedIn(), user.uid()); });
        users->start();
        // Kept open so the stream lives; its values are not needed here.
        connect(jwtTokenStream(), &JwtTokenStream::tokenChanged, this, [] {});
    } else {
        // Without a backend client nobody can be signed in.
        notifier->update(false, std::nullopt);
    }
    // showSplash() becomes false only once this delay has run and a user value has also arrived.
    QTimer::singleShot(kSplashDelayMs, notifier, &AppStateNotifier::stopShowingSplashImage);
    connect(notifier, &AppStateNotifier::stateChanged, this, [notifier] {
        if (!notifier->showSplash())
            reportStartupMark("splash ended");
    });

    if (engine && !engine->rootObjects().isEmpty()) {
        if (auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst())) {
            // SingleShotConnection disconnects after the first frame, so the mark is reported
            // once.
            connect(window, &QQuickWindow::frameSwapped, this, [] { reportStartupMark("first window frame"); },
                    Qt::SingleShotConnection);
            // A link from a later instance brings this window to the front; it is connected before
            // listen(), so no link arrives unhandled.
            connect(m_instance, &SingleInstance::linkReceived, window, [window] {
                window->show();
                window->raise();
                window->requestActivate();
            });
        }
    }

    // An empty link only raises the window through the connection above.
    connect(m_instance, &SingleInstance::linkReceived, this, [](const QUrl &link) {
        if (!link.isEmpty())
            VantrelLink::instance()->open(link);
    });
    // Listening starts only after both linkReceived handlers are connected.
    m_instance->listen();

    for (const QString &link : links) {
        // After the first user value, so that the guard sees the restored sign-in.
        QTimer::singleShot(0, this, [link] { VantrelLink::instance()->open(QUrl(link)); });
    }
}

}
