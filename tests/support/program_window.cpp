// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/program_window.h"

#include "app/my_app.h"
#include "auth/supabase_auth/supabase_user_provider.h"
#include "brisk/brisk_theme.h"
#include "brisk/nav/app_state_notifier.h"

#include <QQmlApplicationEngine>
#include <QTest>

namespace vantrel::testing {

namespace {

QStringList g_qmlWarnings;
QtMessageHandler g_previousHandler = nullptr;

void recordQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type >= QtWarningMsg && (message.contains(QLatin1String("qrc:/")) || QByteArray(context.category).startsWith("qml")))
        g_qmlWarnings.append(message);
    g_previousHandler(type, context, message);
}

}

ProgramWindow::ProgramWindow() = default;

ProgramWindow::~ProgramWindow()
{
    close();
}

bool ProgramWindow::open(QSize size)
{
    g_qmlWarnings.clear();
    g_previousHandler = qInstallMessageHandler(recordQmlWarnings);

    m_context = std::make_unique<QObject>();
    auto *users = vantrelSupabaseUserStream(m_context.get());
    QObject::connect(users, &VantrelSupabaseUserStream::userChanged, m_context.get(), [](const VantrelSupabaseUser &user) {
        AppStateNotifier::instance()->update(user.loggedIn(), user.uid());
    });
    users->start();

    static const bool fontsLoaded = !BriskTheme::loadFonts().isEmpty();
    Q_UNUSED(fontsLoaded);
    MyApp::of();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Vantrel/app/Main.qml")));
    if (m_engine->rootObjects().isEmpty())
        return false;
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    if (!m_window)
        return false;
    if (size.isValid())
        m_window->resize(size);
    if (!QTest::qWaitForWindowExposed(m_window))
        return false;
    AppStateNotifier::instance()->stopShowingSplashImage();
    return true;
}

void ProgramWindow::close()
{
    m_engine.reset();
    m_window = nullptr;
    m_context.reset();
    if (g_previousHandler) {
        qInstallMessageHandler(g_previousHandler);
        g_previousHandler = nullptr;
    }
}

QQuickItem *ProgramWindow::currentPage() const
{
    auto *stack = m_window ? m_window->findChild<QQuickItem *>(QStringLiteral("routerStack")) : nullptr;
    return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
}

bool ProgramWindow::showsPage(const QString &name) const
{
    QQuickItem *page = currentPage();
    return page && page->objectName() == name;
}

void ProgramWindow::type(const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(m_window, c.toLatin1());
}

void ProgramWindow::click(QQuickItem *item)
{
    QTest::mouseClick(m_window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

QStringList ProgramWindow::qmlWarnings() const
{
    return g_qmlWarnings;
}

}
