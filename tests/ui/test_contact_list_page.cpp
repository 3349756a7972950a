// SPDX-License-Identifier: GPL-3.0-or-later
// The real window, offscreen, against the local stack: the demo account (scripts/local-backend
// seed-demo) signs in and connects to a contact by typing part of its alias and pressing Enter; the
// keyboard moves through the contacts; every presentation and both layouts load without a QML warning.
//
// With VANTREL_SCREENSHOT_DIR set it also writes pictures of the page (wide and narrow, the three
// presentations and the drawer, light and dark, Polish and English) into that folder.
#include "app/brisk_app_state.h"
#include "auth/supabase_auth/auth_util.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "backend/supabase/database/tables/session.h"
#include "brisk/brisk_theme.h"
#include "brisk/key_value_store.h"
#include "brisk/nav/app_state_notifier.h"
#include "brisk/nav/brisk_router.h"
#include "brisk/widgets/brisk_messenger.h"
#include "pages/contact_list_page/contact_list_page_model.h"
#include "support/await_task.h"
#include "support/program_window.h"
#include "support/recording_url_handler.h"
#include "support/test_stack.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VantrelPlugin)

using namespace vantrel;
using namespace vantrel::testing;

namespace {

/// Runs scripts/local-backend with @p arguments against the test stack.
QByteArray localBackend(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTREL_LOCAL_DIR"), TestStack::get().dir);
    env.insert(QStringLiteral("VANTREL_NO_BUILD"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(qEnvironmentVariable("VANTREL_SOURCE_DIR") + QStringLiteral("/scripts/local-backend"), arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        qFatal("scripts/local-backend %s failed", qPrintable(arguments.join(QLatin1Char(' '))));
    return process.readAllStandardOutput();
}

/// The first visible item called @p name below @p item, through the visual tree (delegates have
/// no QObject parent).
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

/// The demo account of scripts/local-backend seed-demo, seeded into the test stack on first use,
/// with @p prefix as its connection URL prefix.
TestUser demoAccount(const QString &prefix)
{
    const TestStack &stack = TestStack::get();
    localBackend({QStringLiteral("seed-demo")});
    QFile file(stack.dir + QStringLiteral("/demo-credentials"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the demo account's sign-in details are missing");
    const QString text = QString::fromUtf8(file.readAll());
    const auto email = QRegularExpression(QStringLiteral("e-mail:\\s+(\\S+)")).match(text);
    const auto password = QRegularExpression(QStringLiteral("password:\\s+(\\S+)")).match(text);
    if (!email.hasMatch() || !password.hasMatch())
        qFatal("the demo account's sign-in details cannot be read");
    localBackend({QStringLiteral("psql"), QStringLiteral("-q"), QStringLiteral("-c"),
                  QStringLiteral("update public.\"user\" set connection_url_prefix = '%1' "
                                 "where id = (select id from auth.users where email = '%2')")
                      .arg(prefix, email.captured(1))});
    return TestUser{email.captured(1), password.captured(1), {}};
}

}

class TestContactListPageUi : public QObject
{
    Q_OBJECT

    QTemporaryDir m_prefsDir;
    ProgramWindow m_ui;
    std::shared_ptr<RecordingUrlHandler> m_urls;
    const QString m_prefix = QStringLiteral("vantrel-ui://connect/");

    QQuickItem *currentPage() const { return m_ui.currentPage(); }
    bool showsPage(const QString &name) const { return m_ui.showsPage(name); }
    template<typename T = QQuickItem>
    T *pageChild(const QString &name) const
    {
        return m_ui.pageChild<T>(name);
    }

    ContactListPageModel *pageModel() const
    {
        QQuickItem *page = currentPage();
        return page ? page->property("model").value<ContactListPageModel *>() : nullptr;
    }

    bool pageLoaded() const
    {
        ContactListPageModel *model = pageModel();
        return showsPage(QStringLiteral("contactListPage")) && model && !model->loading() && model->canAddContact();
    }

    void click(QQuickItem *item) { m_ui.click(item); }
    void type(const QString &text) { m_ui.type(text); }

    void signIn(const TestUser &user)
    {
        QTRY_VERIFY(showsPage(QStringLiteral("loginPage")));
        auto *field = pageChild(QStringLiteral("emailField"));
        QVERIFY(field);
        auto *input = field->property("field").value<QQuickItem *>();
        input->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(input->hasActiveFocus());
        type(user.email);
        QTest::keyClick(m_ui.window(), Qt::Key_Tab);
        type(user.password);
        QTest::keyClick(m_ui.window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(pageLoaded(), 20000);
    }

    QStringList visibleAliases() const
    {
        QStringList aliases;
        ContactSearchModel *contacts = pageModel()->contacts();
        for (int row = 0; row < contacts->rowCount(); ++row)
            aliases.append(contacts->index(row, 0).data(ContactListModel::AliasRole).toString());
        return aliases;
    }

    /// The cid of the visible contact in @p row (aliases need not be unique).
    qint64 visibleCid(int row) const
    {
        return pageModel()->contacts()->index(row, 0).data(ContactListModel::CidRole).toLongLong();
    }

    /// Opens a new instance of the page (as a panel entry does) and waits until it has loaded.
    void reopenPage()
    {
        QQuickItem *before = currentPage();
        BriskRouter::instance()->pushNamed(QStringLiteral("contactListPage"));
        QTRY_VERIFY(currentPage() != before);
        QTRY_VERIFY_WITH_TIMEOUT(pageLoaded(), 20000);
    }

    void setWidth(int width)
    {
        m_ui.window()->resize(width, 720);
        QTRY_COMPARE(currentPage()->width(), qreal(width));
    }

private Q_SLOTS:
    void initTestCase()
    {
        const TestStack &stack = TestStack::get();
        stack.startProgramState(m_prefsDir.path());
        BriskTheme::initialize(std::make_shared<KeyValueStore>(m_prefsDir.filePath(QStringLiteral("theme.ini"))));
        BriskAppState::instance()->setLang(QStringLiteral("en"));
        BriskAppState::instance()->setTheme(QStringLiteral("light"));
        setMessageSink(BriskMessenger::instance());
        m_urls = RecordingUrlHandler::install();

        QVERIFY(m_ui.open(QSize(1100, 720)));
    }

    void typeAliasAndPressEnter()
    {
        signIn(demoAccount(m_prefix));
        auto *search = pageChild(QStringLiteral("searchField"));
        QVERIFY(search);
        QTRY_VERIFY(search->hasActiveFocus());
        const QStringList all = visibleAliases();
        QVERIFY(all.size() > 100);

        // Part of an alias, a pause, Enter: the list narrows to the aliases holding the text, and the
        // first of them is connected.
        type(QStringLiteral("lip"));
        QStringList matching;
        for (const QString &alias : all)
            if (alias.contains(QLatin1String("lip"), Qt::CaseInsensitive))
                matching.append(alias);
        QVERIFY(matching.size() >= 3 && matching.size() < all.size());
        QTRY_COMPARE_WITH_TIMEOUT(visibleAliases(), matching, 2000);
        const auto sessions = [] {
            return awaitTask(SessionTable().queryRows([](PostgrestFilter q) { return q.eq("user_id", currentUserUid()); })).size();
        };
        const qsizetype before = sessions();
        QTest::keyClick(m_ui.window(), Qt::Key_Return);
        QTRY_COMPARE(m_urls->urls, QStringList{m_prefix + QString::number(visibleCid(0))});
        QCOMPARE(sessions(), before + 1);

        // Down selects the first contact, then the second and the third; Up goes back to the second;
        // Enter connects the selection.
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up})
            QTest::keyClick(m_ui.window(), key);
        QTest::keyClick(m_ui.window(), Qt::Key_Return);
        QTRY_COMPARE(m_urls->urls.size(), 2);
        QCOMPARE(m_urls->urls.last(), m_prefix + QString::number(visibleCid(1)));
        QCOMPARE(sessions(), before + 2);

        // Escape clears the search; the field keeps the focus.
        QTest::keyClick(m_ui.window(), Qt::Key_Escape);
        QCOMPARE(visibleAliases(), all);
        QCOMPARE(search->property("text").toString(), QString());
        QVERIFY(search->hasActiveFocus());
    }

    void presentationsAndLayouts()
    {
        ContactListPageModel *model = pageModel();
        const QList<std::pair<ViewType::Value, QString>> views{
            {ViewType::list, QStringLiteral("listView")}, {ViewType::grid, QStringLiteral("gridView")},
            {ViewType::card, QStringLiteral("cardView")}};
        for (const auto &[type, name] : views) {
            model->chooseView(type);
            const auto shown = [&] { return pageChild(QStringLiteral("presentation"))->property("item").value<QQuickItem *>(); };
            QTRY_COMPARE(shown()->objectName(), name);
            QTRY_VERIFY(shown()->property("count").toInt() > 0);
            if (type == ViewType::grid)
                continue;
            // The delete button asks first (here: Cancel, pressed in the dialog).
            QQuickItem *remove = findItem(shown(), QStringLiteral("deleteContactButton"));
            QVERIFY(remove);
            click(remove);
            QQuickItem *cancel = nullptr;
            QTRY_VERIFY((cancel = findItem(m_ui.window()->contentItem(), QStringLiteral("dialogButton0"))));
            QCOMPARE(cancel->property("text").toString(), QStringLiteral("Cancel"));
            click(cancel);
            QTRY_VERIFY(!findItem(m_ui.window()->contentItem(), QStringLiteral("dialogButton0")));
        }

        // Narrow: no side panel, a menu button, and the drawer with its header row.
        setWidth(478);
        QVERIFY(pageChild(QStringLiteral("menuButton"))->isVisible());
        QVERIFY(!pageChild(QStringLiteral("sidePanel"))->isVisible());
        auto *drawer = currentPage()->findChild<QObject *>(QStringLiteral("drawer"));
        QVERIFY(drawer);
        QVERIFY(QMetaObject::invokeMethod(drawer, "open"));
        QTRY_VERIFY(drawer->property("opened").toBool());
        QTRY_VERIFY(model->drawerPanel()->ownBooks().isValid());
        QVERIFY(QMetaObject::invokeMethod(drawer, "close"));
        QTRY_VERIFY(!drawer->property("visible").toBool());

        setWidth(479);
        QVERIFY(!pageChild(QStringLiteral("menuButton"))->isVisible());
        QVERIFY(pageChild(QStringLiteral("sidePanel"))->isVisible());
        m_ui.window()->resize(1100, 720);
    }

    void screenshots()
    {
        const QString dir = qEnvironmentVariable("VANTREL_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("VANTREL_SCREENSHOT_DIR is not set");
        QDir().mkpath(dir);
        if (!pageLoaded()) // run on its own (scripts/screenshots)
            signIn(demoAccount(m_prefix));
        BriskAppState *state = BriskAppState::instance();
        for (const QString lang : {"pl", "en"}) {
            for (const QString theme : {"light", "dark"}) {
                state->setLang(lang);
                state->setTheme(theme);
                state->cardViewButtonFillColor = Qt::transparent; // the buttons take the new theme's colours
                state->setListSelection(0, 0, 0, false, lang == QLatin1String("pl") ? "Wszystkie kontakty" : "All contacts", false);
                for (const int width : {1100, 420}) {
                    m_ui.window()->resize(width, 720);
                    for (const ViewType::Value view : {ViewType::card, ViewType::list, ViewType::grid}) {
                        state->viewType = view;
                        reopenPage();
                        QTest::mouseMove(m_ui.window(), QPoint(width / 2, 28)); // over the title: no hover, no tooltip
                        QTest::qWait(700); // pictures arrive
                        const QString name = QStringLiteral("%1/contacts-%2-%3-%4-%5.png")
                                                 .arg(dir, width > 479 ? "wide" : "narrow",
                                                      ViewType::text(view).section(QLatin1Char('.'), 1), lang, theme);
                        QVERIFY(m_ui.window()->grabWindow().save(name));
                        state->cardViewButtonFillColor = Qt::transparent;
                    }
                }
                // The drawer, and the sort-and-view panel.
                auto *drawer = currentPage()->findChild<QObject *>(QStringLiteral("drawer"));
                QVERIFY(QMetaObject::invokeMethod(drawer, "open"));
                QTRY_VERIFY(drawer->property("opened").toBool());
                QTRY_VERIFY(pageModel()->drawerPanel()->tags().isValid());
                QTest::qWait(300);
                QVERIFY(m_ui.window()->grabWindow().save(QStringLiteral("%1/contacts-drawer-%2-%3.png").arg(dir, lang, theme)));
                QVERIFY(QMetaObject::invokeMethod(drawer, "close"));
                QTRY_VERIFY(!drawer->property("visible").toBool());
                m_ui.window()->resize(1100, 720);
                state->viewType = ViewType::card;
                reopenPage();
                pageModel()->toggleSortPanel();
                QTest::qWait(300);
                QVERIFY(m_ui.window()->grabWindow().save(QStringLiteral("%1/contacts-sort-%2-%3.png").arg(dir, lang, theme)));
                // The lower part of the panel: shared books, tags, links and footer.
                pageModel()->toggleSortPanel();
                auto *panel = pageChild(QStringLiteral("navigationPanel"));
                QTRY_VERIFY(pageModel()->sidePanel()->tags().isValid() && pageModel()->sidePanel()->domainBooks().isValid());
                QTest::qWait(300);
                panel->setProperty("contentY", panel->property("contentHeight").toReal() - panel->height());
                QTest::qWait(100);
                QVERIFY(m_ui.window()->grabWindow().save(QStringLiteral("%1/contacts-panel-%2-%3.png").arg(dir, lang, theme)));
            }
        }
    }

    void cleanupTestCase()
    {
        setUrlHandler(nullptr);
        m_ui.close();
        QVERIFY2(m_ui.qmlWarnings().isEmpty(), qPrintable(m_ui.qmlWarnings().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestContactListPageUi)
#include "test_contact_list_page.moc"
