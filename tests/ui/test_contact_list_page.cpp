// SPDX-License-Identifier: GPL-3.0-or-later
// The real window, offscreen, against the local stack: a user with a demo-like address book signs
// in and connects to a contact by typing part of its alias and pressing Enter; the keyboard moves
// through the contacts; every presentation and both layouts load without a QML warning.
//
// With VANTREL_SCREENSHOT_DIR set it also writes pictures of the page (wide and narrow, the three
// presentations and the drawer, light and dark, Polish and English) into that folder; when the
// stack holds the demo account (scripts/local-backend seed-demo) the pictures show that account.
#include "app/brisk_app_state.h"
#include "app/my_app.h"
#include "auth/supabase_auth/auth_util.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "auth/supabase_auth/supabase_user_provider.h"
#include "backend/supabase/database/tables/session.h"
#include "brisk/brisk_theme.h"
#include "brisk/key_value_store.h"
#include "brisk/nav/app_state_notifier.h"
#include "brisk/nav/brisk_router.h"
#include "brisk/widgets/brisk_messenger.h"
#include "pages/contact_list_page/contact_list_page_model.h"
#include "support/await_task.h"
#include "support/recording_url_handler.h"
#include "support/test_stack.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VantrelPlugin)

using namespace vantrel;
using namespace vantrel::testing;

namespace {

QStringList g_qmlWarnings;
QtMessageHandler g_previousHandler = nullptr;

void recordQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type >= QtWarningMsg && (message.contains(QLatin1String("qrc:/")) || QByteArray(context.category).startsWith("qml")))
        g_qmlWarnings.append(message);
    g_previousHandler(type, context, message);
}

QJsonArray admin(const QByteArray &method, const QString &pathAndQuery, const QJsonValue &body = {})
{
    const TestStack &stack = TestStack::get();
    const QByteArray key = stack.secret(QStringLiteral("service_role_key")).trimmed().toUtf8();
    const QByteArray payload = body.isObject() ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)
                              : body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                               : QByteArray();
    const RawReply reply = rawHttp(method, QUrl(stack.backendUrl + QStringLiteral("/rest/v1/") + pathAndQuery),
                                   {{"apikey", key},
                                    {"Authorization", "Bearer " + key},
                                    {"Content-Type", "application/json"},
                                    {"Prefer", "return=representation"}},
                                   payload);
    if (reply.status < 200 || reply.status >= 300)
        qFatal("fixture request %s %s failed: %d %s", method.constData(), qPrintable(pathAndQuery), reply.status,
               reply.body.constData());
    return QJsonDocument::fromJson(reply.body).array();
}

qint64 insert(const QString &table, const QJsonObject &values)
{
    return admin("POST", table, values).first().toObject().value(QStringLiteral("id")).toInteger();
}

/// An account shaped like the demo one: books, groups, tags and some forty contacts, a few with
/// pictures, and a connection URL prefix.
TestUser createDemoLikeUser(const QString &prefix)
{
    const TestStack &stack = TestStack::get();
    const TestUser user = stack.createConfirmedUser(QStringLiteral("ui-contacts"));
    admin("PATCH", QStringLiteral("user?id=eq.%1").arg(user.uid), QJsonObject{{"connection_url_prefix", prefix}});
    const qint64 clients = insert("book", {{"user_id", user.uid}, {"name", "Klienci"}, {"default", true}});
    const qint64 servers = insert("book", {{"user_id", user.uid}, {"name", "Serwery"}});
    const qint64 offices = insert("group", {{"book_id", clients}, {"name", "Biura"}});
    insert("group", {{"book_id", servers}, {"name", "Produkcja"}});
    const qint64 vip = insert("tag", {{"user_id", user.uid}, {"name", "vip"}});
    insert("tag", {{"user_id", user.uid}, {"name", "zdalnie"}});
    const QStringList companies{"Apteka Pod Lipą", "Biuro Rachunkowe Saldo", "Drukarnia Arkusz", "Hotel Pod Dębem",
                                "Kancelaria Lex", "Piekarnia Kłos", "Przychodnia Zdrowie", "Sklep Ogrodnik"};
    const QStringList places{"recepcja", "księgowość", "kierownik", "magazyn", "kasa 1"};
    const QString picture = stack.backendUrl + QStringLiteral("/storage/v1/object/public/avatar/img/default.png");
    QJsonArray contacts;
    for (int i = 0; i < 40; ++i) {
        contacts.append(QJsonObject{{"book_id", clients},
                                    {"group_id", i % 3 == 0 ? QJsonValue(offices) : QJsonValue()},
                                    {"cid", 100000000 + i * 7919},
                                    {"alias", companies[i % companies.size()] + QStringLiteral(" – ") + places[i % places.size()]},
                                    {"avatar_url", i % 4 == 0 ? QJsonValue(picture) : QJsonValue()},
                                    {"favourite", i % 7 == 0}});
    }
    for (const QString host : {"web", "db", "backup"})
        contacts.append(QJsonObject{{"book_id", servers}, {"group_id", QJsonValue()}, {"cid", 900000000 + host.size()},
                                    {"alias", QStringLiteral("Serwer ") + host}, {"avatar_url", QJsonValue()},
                                    {"favourite", false}});
    const QJsonArray stored = admin("POST", QStringLiteral("contact"), contacts);
    admin("POST", QStringLiteral("tag_contact"),
          QJsonArray{QJsonObject{{"tag_id", vip}, {"contact_id", stored.first().toObject().value("id")}}});
    return user;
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

/// The demo account's sign-in details, when the stack was seeded with it.
std::optional<TestUser> demoAccount()
{
    QFile file(TestStack::get().dir + QStringLiteral("/demo-credentials"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll());
    const auto email = QRegularExpression(QStringLiteral("e-mail:\\s+(\\S+)")).match(text);
    const auto password = QRegularExpression(QStringLiteral("password:\\s+(\\S+)")).match(text);
    if (!email.hasMatch() || !password.hasMatch())
        return std::nullopt;
    return TestUser{email.captured(1), password.captured(1), {}};
}

}

class TestContactListPageUi : public QObject
{
    Q_OBJECT

    QTemporaryDir m_prefsDir;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    std::shared_ptr<RecordingUrlHandler> m_urls;
    const QString m_prefix = QStringLiteral("vantrel-ui://connect/");

    QQuickItem *currentPage() const
    {
        auto *stack = m_window->findChild<QQuickItem *>(QStringLiteral("routerStack"));
        return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    }

    bool showsPage(const QString &name) const
    {
        QQuickItem *page = currentPage();
        return page && page->objectName() == name;
    }

    template<typename T = QQuickItem>
    T *pageChild(const QString &name) const
    {
        QQuickItem *page = currentPage();
        return page ? page->findChild<T *>(name) : nullptr;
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

    void click(QQuickItem *item)
    {
        QTest::mouseClick(m_window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(m_window, c.toLatin1());
    }

    void signIn(const TestUser &user)
    {
        QTRY_VERIFY(showsPage(QStringLiteral("loginPage")));
        auto *field = pageChild(QStringLiteral("emailField"));
        QVERIFY(field);
        auto *input = field->property("field").value<QQuickItem *>();
        input->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(input->hasActiveFocus());
        type(user.email);
        QTest::keyClick(m_window, Qt::Key_Tab);
        type(user.password);
        QTest::keyClick(m_window, Qt::Key_Return);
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

    qint64 cidOf(const QString &alias) const
    {
        ContactSearchModel *contacts = pageModel()->contacts();
        for (int row = 0; row < contacts->rowCount(); ++row)
            if (contacts->index(row, 0).data(ContactListModel::AliasRole).toString() == alias)
                return contacts->index(row, 0).data(ContactListModel::CidRole).toLongLong();
        return -1;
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
        m_window->resize(width, 720);
        QTRY_COMPARE(currentPage()->width(), qreal(width));
    }

private Q_SLOTS:
    void initTestCase()
    {
        g_previousHandler = qInstallMessageHandler(recordQmlWarnings);
        const TestStack &stack = TestStack::get();
        stack.installConfiguration();
        stack.initializeSupaFlow();
        BriskTheme::initialize(std::make_shared<KeyValueStore>(m_prefsDir.filePath(QStringLiteral("theme.ini"))));
        BriskAppState::instance()->initializePersistedState(
            std::make_shared<KeyValueStore>(m_prefsDir.filePath(QStringLiteral("preferences.ini"))));
        BriskAppState::instance()->setLang(QStringLiteral("en"));
        BriskAppState::instance()->setTheme(QStringLiteral("light"));
        setMessageSink(BriskMessenger::instance());
        m_urls = RecordingUrlHandler::install();

        auto *users = vantrelSupabaseUserStream(this);
        connect(users, &VantrelSupabaseUserStream::userChanged, this, [](const VantrelSupabaseUser &user) {
            AppStateNotifier::instance()->update(user.loggedIn(), user.uid());
        });
        users->start();

        MyApp::of();
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Vantrel/app/Main.qml")));
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(m_window);
        m_window->resize(1100, 720);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        AppStateNotifier::instance()->stopShowingSplashImage();
    }

    void typeAliasAndPressEnter()
    {
        signIn(createDemoLikeUser(m_prefix));
        auto *search = pageChild(QStringLiteral("searchField"));
        QVERIFY(search);
        QTRY_VERIFY(search->hasActiveFocus());
        QCOMPARE(visibleAliases().size(), 43);

        // Part of an alias, a pause, Enter: the first visible contact is connected.
        type(QStringLiteral("lex"));
        QTRY_COMPARE_WITH_TIMEOUT(visibleAliases().size(), 5, 2000);
        const QString first = visibleAliases().first();
        QVERIFY(first.startsWith(QStringLiteral("Kancelaria Lex")));
        QTest::keyClick(m_window, Qt::Key_Return);
        const QString expected = m_prefix + QString::number(cidOf(first));
        QTRY_COMPARE(m_urls->urls, QStringList{expected});
        QCOMPARE(awaitTask(SessionTable().queryRows([](PostgrestFilter q) { return q.eq("user_id", currentUserUid()); })).size(), 1);

        // Down twice selects the second one, Up goes back to the first; Enter connects the selection.
        QTest::keyClick(m_window, Qt::Key_Down);
        QTest::keyClick(m_window, Qt::Key_Down);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(m_urls->urls.size(), 2);
        QCOMPARE(m_urls->urls.last(), m_prefix + QString::number(cidOf(visibleAliases().at(1))));

        // Escape clears the search; the field keeps the focus.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QCOMPARE(visibleAliases().size(), 43);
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
            QTRY_VERIFY((cancel = findItem(m_window->contentItem(), QStringLiteral("dialogButton0"))));
            QCOMPARE(cancel->property("text").toString(), QStringLiteral("Cancel"));
            click(cancel);
            QTRY_VERIFY(!findItem(m_window->contentItem(), QStringLiteral("dialogButton0")));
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
        m_window->resize(1100, 720);
    }

    void screenshots()
    {
        const QString dir = qEnvironmentVariable("VANTREL_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("VANTREL_SCREENSHOT_DIR is not set");
        QDir().mkpath(dir);
        if (const std::optional<TestUser> demo = demoAccount()) {
            AppStateNotifier::instance()->prepareAuthEvent();
            awaitTask(authManager().signOut());
            AppStateNotifier::instance()->clearRedirectLocation();
            BriskRouter::instance()->goNamed(QStringLiteral("loginPage"));
            signIn(*demo);
        }
        BriskAppState *state = BriskAppState::instance();
        for (const QString lang : {"pl", "en"}) {
            for (const QString theme : {"light", "dark"}) {
                state->setLang(lang);
                state->setTheme(theme);
                state->cardViewButtonFillColor = Qt::transparent; // the buttons take the new theme's colours
                state->setListSelection(0, 0, 0, false, lang == QLatin1String("pl") ? "Wszystkie kontakty" : "All contacts", false);
                for (const int width : {1100, 420}) {
                    m_window->resize(width, 720);
                    for (const ViewType::Value view : {ViewType::card, ViewType::list, ViewType::grid}) {
                        state->viewType = view;
                        reopenPage();
                        QTest::mouseMove(m_window, QPoint(width / 2, 28)); // over the title: no hover, no tooltip
                        QTest::qWait(700); // pictures arrive
                        const QString name = QStringLiteral("%1/contacts-%2-%3-%4-%5.png")
                                                 .arg(dir, width > 479 ? "wide" : "narrow",
                                                      ViewType::text(view).section(QLatin1Char('.'), 1), lang, theme);
                        QVERIFY(m_window->grabWindow().save(name));
                        state->cardViewButtonFillColor = Qt::transparent;
                    }
                }
                // The drawer, and the sort-and-view panel.
                auto *drawer = currentPage()->findChild<QObject *>(QStringLiteral("drawer"));
                QVERIFY(QMetaObject::invokeMethod(drawer, "open"));
                QTRY_VERIFY(drawer->property("opened").toBool());
                QTRY_VERIFY(pageModel()->drawerPanel()->tags().isValid());
                QTest::qWait(300);
                QVERIFY(m_window->grabWindow().save(QStringLiteral("%1/contacts-drawer-%2-%3.png").arg(dir, lang, theme)));
                QVERIFY(QMetaObject::invokeMethod(drawer, "close"));
                QTRY_VERIFY(!drawer->property("visible").toBool());
                m_window->resize(1100, 720);
                state->viewType = ViewType::card;
                reopenPage();
                pageModel()->toggleSortPanel();
                QTest::qWait(300);
                QVERIFY(m_window->grabWindow().save(QStringLiteral("%1/contacts-sort-%2-%3.png").arg(dir, lang, theme)));
                // The lower part of the panel: shared books, tags, links and footer.
                pageModel()->toggleSortPanel();
                auto *panel = pageChild(QStringLiteral("navigationPanel"));
                QTRY_VERIFY(pageModel()->sidePanel()->tags().isValid() && pageModel()->sidePanel()->domainBooks().isValid());
                QTest::qWait(300);
                panel->setProperty("contentY", panel->property("contentHeight").toReal() - panel->height());
                QTest::qWait(100);
                QVERIFY(m_window->grabWindow().save(QStringLiteral("%1/contacts-panel-%2-%3.png").arg(dir, lang, theme)));
            }
        }
    }

    void cleanupTestCase()
    {
        setUrlHandler(nullptr);
        m_engine.reset();
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestContactListPageUi)
#include "test_contact_list_page.moc"
