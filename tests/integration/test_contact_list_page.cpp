// SPDX-License-Identifier: GPL-3.0-or-later
// The contact list page model against the local stack, without a window: what it lists for each
// selection and order, the rights in shared books, connect, the deletions of the page and its
// panel, the update notice and the book password prompt.
#include "app/brisk_app_state.h"
#include "app/my_app.h"
#include "auth/supabase_auth/auth_util.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "backend/supabase/database/tables/book_list_view.h"
#include "backend/supabase/database/tables/contact.h"
#include "backend/supabase/database/tables/session.h"
#include "app/configuration.h"
#include "brisk/brisk_util.h"
#include "brisk/custom_functions.h"
#include "brisk/nav/app_state_notifier.h"
#include "brisk/nav/brisk_router.h"
#include "brisk/widgets/brisk_messenger.h"
#include "components/book_password/book_password_model.h"
#include "pages/contact_list_page/contact_list_page_model.h"
#include "pages/login_page/login_page_model.h"
#include "support/await_task.h"
#include "support/fake_message_sink.h"
#include "support/recording_url_handler.h"
#include "support/test_stack.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

/// A request as the service role (row rules do not apply): fixtures of several users.
QJsonArray admin(const QByteArray &method, const QString &pathAndQuery, const QJsonValue &body = {})
{
    const TestStack &stack = TestStack::get();
    const QByteArray key = stack.secret(QStringLiteral("service_role_key")).trimmed().toUtf8();
    // Object and array bodies are sent as compact JSON; the default empty QJsonValue sends no body
    // at all, which is how the DELETE calls below are made.
    const QByteArray payload = body.isObject() ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)
                              : body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                               : QByteArray();
    // The service role key goes both as apikey and as the bearer token, and "Prefer:
    // return=representation" makes PostgREST answer with the affected rows, which insert() relies
    // on to read back the new id.
    const RawReply reply = rawHttp(method, QUrl(stack.backendUrl + QStringLiteral("/rest/v1/") + pathAndQuery),
                                   {{"apikey", key},
                                    {"Authorization", "Bearer " + key},
                                    {"Content-Type", "application/json"},
                                    {"Prefer", "return=representation"}},
                                   payload);
    // Any status outside 200..299 stops the whole test run at once with the method, path, status
    // and reply body, so no test goes on over a half-built fixture.
    if (reply.status < 200 || reply.status >= 300)
        qFatal("fixture request %s %s failed: %d %s", method.constData(), qPrintable(pathAndQuery), reply.status,
               reply.body.constData());
    // A reply body that is not a JSON array yields an empty array here, not an error.
    return QJsonDocument::fromJson(reply.body).array();
}

qint64 insert(const QString &table, const QJsonObject &values)
{
    // The new row's id is taken from the first row of the returned representation and read as a
    // 64-bit integer.
    return admin("POST", table, values).first().toObject().value(QStringLiteral("id")).toInteger();
}

// Links one tag to one contact through the tag_contact join table; the returned row is not needed.
void tag(qint64 tagId, qint64 contactId)
{
    admin("POST", QStringLiteral("tag_contact"), QJsonObject{{"tag_id", tagId}, {"contact_id", contactId}});
}

/// One user's address book: two books, a group, two tags, four contacts.
struct Library {
    qint64 work = 0;    // default book "praca"
    qint64 home = 0;    // book "dom"
    qint64 clients = 0; // group "klienci" of "praca"
    // Tag "vip".
    qint64 vip = 0;
    // Tag "inne".
    qint64 other = 0;
    qint64 alfa = 0;  // praca/klienci, cid 300, favourite, tags vip and other
    qint64 beta = 0;  // praca, cid 100, tag vip
    qint64 gamma = 0; // dom, cid 200, favourite
    qint64 delta = 0; // dom, cid 400, hidden

    // Rows go in dependency order: books before the group and contacts that refer to them, tags
    // and contacts before their links. The aliases give the name order alfa, beta, delta, gamma,
    // and the cids give the ID order beta 100, gamma 200, alfa 300, delta 400, which the sort and
    // selection tables below depend on.
    static Library create(const QString &owner)
    {
        Library l;
        l.work = insert("book", {{"user_id", owner}, {"name", "praca"}, {"default", true}});
        l.home = insert("book", {{"user_id", owner}, {"name", "dom"}});
        l.clients = insert("group", {{"book_id", l.work}, {"name", "klienci"}});
        l.vip = insert("tag", {{"user_id", owner}, {"name", "vip"}});
        l.other = insert("tag", {{"user_id", owner}, {"name", "inne"}});
        l.alfa = insert("contact", {{"book_id", l.work}, {"group_id", l.clients}, {"cid", 300}, {"alias", "alfa vip"},
                                    {"favourite", true}});
        l.beta = insert("contact", {{"book_id", l.work}, {"cid", 100}, {"alias", "beta"}});
        l.gamma = insert("contact", {{"book_id", l.home}, {"cid", 200}, {"alias", "gamma"}, {"favourite", true}});
        l.delta = insert("contact", {{"book_id", l.home}, {"cid", 400}, {"alias", "delta VIP"}, {"hidden", true}});
        tag(l.vip, l.alfa);
        tag(l.other, l.alfa);
        tag(l.vip, l.beta);
        return l;
    }
};

void signIn(const TestUser &user)
{
    // A session left by an earlier test, possibly of another user, is ended first so the check
    // below sees exactly this user.
    if (loggedIn())
        awaitTask(authManager().signOut());
    const auto signedIn = awaitTask(authManager().signInWithEmail(user.email, user.password));
    QVERIFY(signedIn.has_value());
    // A QVERIFY or QCOMPARE failing in this helper only returns from the helper; the calling test
    // goes on with the failure recorded.
    QCOMPARE(currentUserUid(), user.uid);
}

void setSelection(qint64 book, qint64 group, qint64 tagId, bool favourites, bool shared, const QString &title = {})
{
    // The app state takes int ids and its argument order differs: title comes before the shared
    // flag.
    BriskAppState::instance()->setListSelection(int(book), int(group), int(tagId), favourites, title, shared);
}

bool finished(const BriskTask &task)
{
    // Spins the event loop until the task ends or 20000 ms pass; on timeout it only returns false
    // and leaves the task running.
    return QTest::qWaitFor([&] { return task.isFinished(); }, 20000);
}

/// A page instance after its opening sequence.
std::unique_ptr<ContactListPageModel> openedPage()
{
    // start() runs the page's opening sequence; a page that never finishes it stops the whole run,
    // since no later check would mean anything.
    auto page = std::make_unique<ContactListPageModel>();
    if (!finished(page->start()))
        qFatal("the opening sequence did not end");
    return page;
}

QList<qint64> shownIds(const ContactListPageModel &page)
{
    QList<qint64> ids;
    // Ids are read from column 0 in model row order, so comparing the list checks the order as
    // well as the members.
    for (int row = 0; row < page.contacts()->rowCount(); ++row)
        ids.append(page.contacts()->index(row, 0).data(ContactListModel::IdRole).toLongLong());
    return ids;
}

/// Answers the dialogs of the program in order: the index of the pressed button, or -1 to close
/// the dialog without an answer; records what each dialog showed.
struct DialogScript {
    // What one dialog showed: its title, text and button captions in order.
    struct Seen {
        QString title;
        QString text;
        QStringList buttons;
    };
    // Answers still to give, consumed from the front, one per dialog.
    QList<int> answers;
    QList<Seen> seen;
    QMetaObject::Connection connection;

    // Each dialogRequested takes the next answer: with {1, 0} the first dialog gets button 1, the
    // second button 0, and any further dialog is dismissed. The lambda captures this, so the
    // connection must not outlive the object, and tests scope each script in a block so only one
    // script answers a given dialog.
    explicit DialogScript(QList<int> script = {}) : answers(std::move(script))
    {
        connection = QObject::connect(BriskMessenger::instance(), &BriskMessenger::dialogRequested,
                                      [this](BriskDialogRequest *request) {
                                          seen.append({request->title(), request->text(), request->buttons()});
                                          const int answer = answers.isEmpty() ? -1 : answers.takeFirst();
                                          if (answer < 0)
                                              request->dismiss();
                                          else
                                              request->press(answer);
                                      });
    }
    // Disconnects so a dialog raised after this script is gone is not answered by it.
    ~DialogScript() { QObject::disconnect(connection); }
};

void setCurrentVersion(int build, const QString &text)
{
    // Changes the CURRENT_VERSION settings row directly through psql, via the project's
    // local-backend script pointed at the test stack, bypassing the REST layer.
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTREL_LOCAL_DIR"), qEnvironmentVariable("VANTREL_TEST_STACK"));
    psql.setProcessEnvironment(env);
    psql.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    psql.start(qEnvironmentVariable("VANTREL_SOURCE_DIR") + QStringLiteral("/scripts/local-backend"),
               {QStringLiteral("psql"), QStringLiteral("-q"), QStringLiteral("-c"),
                QStringLiteral("update public.settings set \"integer\" = %1, \"string\" = '%2' "
                               "where name = 'CURRENT_VERSION'")
                    .arg(build)
                    .arg(text)});
    // Waits at most 30 s and requires exit code 0; a failure here only ends this helper, as in
    // signIn().
    QVERIFY(psql.waitForFinished(30000));
    QCOMPARE(psql.exitCode(), 0);
}

}

// Test slots run in declaration order and share one owner and one library, so tests that add rows
// remove them again or account for them in what they expect.
class TestContactListPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeMessageSink> m_sink;
    // Holds the program's preferences for this run; the directory is removed with the test object.
    QTemporaryDir m_prefsDir;
    TestUser m_owner;
    Library m_library;

private Q_SLOTS:
    // Runs once before all tests: program state is started on the temporary preferences before
    // language and theme are set, so every expected text below is the English one unless a test
    // switches language.
    void initTestCase()
    {
        const TestStack &stack = TestStack::get();
        stack.startProgramState(m_prefsDir.path());
        BriskAppState::instance()->setLang(QStringLiteral("en"));
        BriskAppState::instance()->setTheme(QStringLiteral("light"));
        m_sink = std::make_unique<FakeMessageSink>();
        AppStateNotifier::instance()->update(false, std::nullopt);
        BriskRouter::instance();
        // The owner and its library are created once, here, and reused by every test.
        m_owner = stack.createConfirmedUser(QStringLiteral("owner"));
        m_library = Library::create(m_owner.uid);
    }

    // Runs before every test and every data row: resets sort to name ascending, the update-notice
    // flag and the selection to all contacts, and signs the owner in again because rights and
    // bookPasswordPrompt leave another user signed in.
    void init()
    {
        m_sink->clear();
        signIn(m_owner);
        BriskAppState *state = BriskAppState::instance();
        state->sortField = SortField::alias;
        state->sortOrder = SortOrder::ASC;
        state->updateNoticeDismissed = false;
        setSelection(0, 0, 0, false, false);
    }

    // Drops any URL handler a test installed through RecordingUrlHandler so later tests do not
    // record into it.
    void cleanup() { setUrlHandler(nullptr); }

    // Zero means no book, group or tag. Expected lists are in alias order because init() sets name
    // ascending; delta is hidden yet still listed for its owner.
    void selection_data()
    {
        QTest::addColumn<qint64>("book");
        QTest::addColumn<qint64>("group");
        QTest::addColumn<qint64>("tag");
        QTest::addColumn<bool>("favourites");
        QTest::addColumn<QList<qint64>>("expected");
        const Library &l = m_library;
        // alfa comes in two rows (two tags): one entry in every selection.
        QTest::newRow("all contacts") << 0LL << 0LL << 0LL << false << QList<qint64>{l.alfa, l.beta, l.delta, l.gamma};
        // Only alfa and gamma carry the favourite flag.
        QTest::newRow("favourites") << 0LL << 0LL << 0LL << true << QList<qint64>{l.alfa, l.gamma};
        QTest::newRow("tag vip") << 0LL << 0LL << l.vip << false << QList<qint64>{l.alfa, l.beta};
        // A group selection also names its book.
        QTest::newRow("group klienci") << l.work << l.clients << 0LL << false << QList<qint64>{l.alfa};
        QTest::newRow("book dom") << l.home << 0LL << 0LL << false << QList<qint64>{l.delta, l.gamma};
    }
    void selection()
    {
        QFETCH(qint64, book);
        QFETCH(qint64, group);
        QFETCH(qint64, tag);
        QFETCH(bool, favourites);
        QFETCH(QList<qint64>, expected);
        setSelection(book, group, tag, favourites, false);
        const auto page = openedPage();
        QCOMPARE(shownIds(*page), expected);
        // The owner holds all three rights in its own books, whatever the selection.
        QVERIFY(page->canAddContact() && page->canEditContact() && page->canRemoveContact());
    }

    // Descending by name is the exact reverse of ascending; by ID the cids 100, 200, 300, 400 give
    // beta, gamma, alfa, delta.
    void sortOrders_data()
    {
        QTest::addColumn<SortField::Value>("field");
        QTest::addColumn<SortOrder::Value>("order");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::addColumn<QString>("activeButton");
        const Library &l = m_library;
        QTest::newRow("name up") << SortField::alias << SortOrder::ASC << QList<qint64>{l.alfa, l.beta, l.delta, l.gamma}
                                 << "nameAsc";
        QTest::newRow("name down") << SortField::alias << SortOrder::DESC
                                   << QList<qint64>{l.gamma, l.delta, l.beta, l.alfa} << "nameDesc";
        QTest::newRow("ID up") << SortField::cid << SortOrder::ASC << QList<qint64>{l.beta, l.gamma, l.alfa, l.delta}
                               << "cidAsc";
        QTest::newRow("ID down") << SortField::cid << SortOrder::DESC << QList<qint64>{l.delta, l.alfa, l.gamma, l.beta}
                                 << "cidDesc";
    }
    void sortOrders()
    {
        QFETCH(SortField::Value, field);
        QFETCH(SortOrder::Value, order);
        QFETCH(QList<qint64>, expected);
        QFETCH(QString, activeButton);
        auto first = openedPage();
        first->setSearchText(QStringLiteral("a"));
        // Choosing a sort navigates to a fresh contactListPage; the search text set on the first
        // instance must not carry over.
        first->chooseSort(field, order);
        QCOMPARE(BriskRouter::instance()->currentPage(), QStringLiteral("contactListPage"));
        const auto page = openedPage(); // the instance the sort button opened
        QCOMPARE(page->searchText(), QString());
        QCOMPARE(shownIds(*page), expected);
        // Exactly one of the four sort buttons, the active one, is filled with the light theme's
        // secondary text color; each of the other three has a different fill.
        const QVariantMap colors = page->buttonColors();
        for (const char *button : {"nameAsc", "nameDesc", "cidAsc", "cidDesc"}) {
            const QColor fill = colors.value(button).toMap().value("fill").value<QColor>();
            QCOMPARE(fill == BriskColors::light().secondaryText, activeButton == QLatin1String(button));
        }
    }

    // The filter waits for a pause in typing, so the full list of 4 is still shown just after
    // setSearchText. Both "alfa vip" and "delta VIP" match "VIP", so the match ignores case;
    // clearSearch restores all 4 at once.
    void searchNarrowsWithoutQuerying()
    {
        const auto page = openedPage();
        page->setSearchText(QStringLiteral("VIP"));
        QCOMPARE(page->contacts()->rowCount(), 4); // not before the pause
        QTRY_COMPARE_WITH_TIMEOUT(shownIds(*page), (QList<qint64>{m_library.alfa, m_library.delta}), 2000);
        page->clearSearch();
        QCOMPARE(page->contacts()->rowCount(), 4);
    }

    void connectRecordsTheSessionFirst()
    {
        // Connecting opens a URL through the recording handler instead of a real one.
        const auto urls = RecordingUrlHandler::install();
        BriskAppState::instance()->setConnectionUrlPrefix(QStringLiteral("vantrel-test://connect/"));
        setSelection(0, 0, m_library.vip, false, false);
        const auto page = openedPage();
        QCOMPARE(shownIds(*page).first(), m_library.alfa);

        // Row 0 is alfa: the vip tag shows alfa and beta, and name order puts alfa first.
        const BriskTask task = page->connectContact(0);
        QVERIFY(finished(task));
        QVERIFY2(task.succeeded(), qPrintable(task.failure()));
        // The opened URL is the connection prefix followed by the contact's cid, 300 for alfa.
        QCOMPARE(urls->urls, QStringList{QStringLiteral("vantrel-test://connect/300")});
        const auto sessions = awaitTask(SessionTable().queryRows([&](PostgrestFilter q) {
            return q.eq(QStringLiteral("contact_id"), m_library.alfa).eq(QStringLiteral("user_id"), m_owner.uid);
        }));
        // Exactly one session row exists for this contact and user, written as part of connecting.
        QCOMPARE(sessions.size(), 1);

        // Without a recorded session nothing is opened: here the contact is gone meanwhile.
        const qint64 doomed = insert("contact", {{"book_id", m_library.home}, {"cid", 999}, {"alias", "aaa doomed"}});
        BriskAppState::instance()->setListSelection(int(m_library.home), 0, 0, false, QStringLiteral("dom"), false);
        const auto again = openedPage();
        QCOMPARE(shownIds(*again).first(), doomed);
        // The contact is removed after the page has listed it; connecting to it must fail and open
        // nothing, so the URL count stays at 1.
        admin("DELETE", QStringLiteral("contact?id=eq.%1").arg(doomed));
        const BriskTask refused = again->connectContact(0);
        QVERIFY(finished(refused));
        QVERIFY(!refused.succeeded());
        QCOMPARE(urls->urls.size(), 1);
    }

    // Personal share: the book's domain is another one, so only the book_share row applies,
    // granting edit alone. Domain share: the sharee's own domain matches and the book's flags
    // grant add and remove but not edit.
    void rights_data()
    {
        QTest::addColumn<bool>("personalShare");
        QTest::newRow("personal share: edit only") << true;
        QTest::newRow("domain share: add and remove") << false;
    }
    void rights()
    {
        QFETCH(bool, personalShare);
        const TestStack &stack = TestStack::get();
        const TestUser sharee = stack.createConfirmedUser(QStringLiteral("sharee"));
        const QString domain = getEmailDomain(sharee.email);
        // The book-level share flags are add and remove without edit; they are what the domain
        // share gives.
        const qint64 book = insert("book", {{"user_id", m_owner.uid}, {"name", "wspólna"}, {"shared", true},
                                            {"share_user_domain", personalShare ? QStringLiteral("elsewhere.test") : domain},
                                            {"share_contact_add", true}, {"share_contact_edit", false},
                                            {"share_contact_remove", true}});
        const qint64 group = insert("group", {{"book_id", book}, {"name", "dział"}});
        const qint64 visible = insert("contact", {{"book_id", book}, {"cid", 11}, {"alias", "widoczny"}});
        insert("contact", {{"book_id", book}, {"cid", 12}, {"alias", "ukryty"}, {"hidden", true}});
        if (personalShare)
            admin("POST", QStringLiteral("book_share"),
                  QJsonObject{{"book_id", book}, {"user_id", sharee.uid}, {"contact_add", false}, {"contact_edit", true},
                              {"contact_remove", false}});
        // From here on the sharee is signed in; init() signs the owner in again for the next test.
        signIn(sharee);
        setSelection(book, 0, 0, false, true, QStringLiteral("wspólna"));
        const auto page = openedPage();
        // The contact marked hidden is left out for the sharee, although the owner's own hidden
        // contact does show in selection().
        QCOMPARE(shownIds(*page), QList<qint64>{visible}); // the hidden contact is left out
        QCOMPARE(page->canAddContact(), !personalShare);
        QCOMPARE(page->canEditContact(), personalShare);
        QCOMPARE(page->canRemoveContact(), !personalShare);

        // The panel lists the book where its share puts it; its entries write the selection.
        NavigationPanelModel *side = page->sidePanel();
        side->render();
        // Shared and domain groups are keyed by the book id as a string; the panel loads them
        // asynchronously, so wait until the book's single group appears.
        QTRY_VERIFY((personalShare ? side->sharedGroups() : side->domainGroups()).value(QString::number(book)).toList().size() == 1);
        personalShare ? side->selectSharedGroup(book, group) : side->selectDomainGroup(book, group);
        const BriskAppState *state = BriskAppState::instance();
        // A group entry titles the list "book -> group".
        QCOMPARE(state->listTitle, QStringLiteral("wspólna -> dział"));
        QCOMPARE(state->listBookID, int(book));
        QCOMPARE(state->listGroupID, int(group));
        QVERIFY(state->listShared);
        // Selecting the book itself resets the group to 0 and the title to the book's name.
        personalShare ? side->selectSharedBook(book) : side->selectDomainBook(book);
        QCOMPARE(state->listTitle, QStringLiteral("wspólna"));
        QCOMPARE(state->listGroupID, 0);
        // The group is deleted before its book.
        admin("DELETE", QStringLiteral("group?id=eq.%1").arg(group));
        admin("DELETE", QStringLiteral("book?id=eq.%1").arg(book));
    }

    void deleteContact_data()
    {
        // The two presentations confirm the deletion with different snack texts.
        QTest::addColumn<ContactListPageModel::Presentation>("presentation");
        QTest::addColumn<QString>("snack");
        QTest::newRow("cards") << ContactListPageModel::Presentation::Card << "Contact has been removed";
        QTest::newRow("list") << ContactListPageModel::Presentation::List << "Contact has been deleted";
    }
    void deleteContact()
    {
        QFETCH(ContactListPageModel::Presentation, presentation);
        QFETCH(QString, snack);
        const qint64 doomed = insert("contact", {{"book_id", m_library.home}, {"cid", 5}, {"alias", "aaa do usunięcia"}});
        setSelection(m_library.home, 0, 0, false, false);
        const auto page = openedPage();
        QCOMPARE(shownIds(*page).first(), doomed);

        {
            // Button 0 is Cancel; the contact must still exist afterwards.
            DialogScript cancel({0});
            QVERIFY(finished(page->deleteContact(0, presentation)));
            QCOMPARE(cancel.seen.size(), 1);
            QCOMPARE(cancel.seen.first().title, QStringLiteral("Remove contact"));
            QCOMPARE(cancel.seen.first().text, QStringLiteral("Are you sure to remove this contact?"));
            QCOMPARE(cancel.seen.first().buttons, (QStringList{"Cancel", "Remove"}));
        }
        QCOMPARE(awaitTask(ContactTable().queryRows([&](PostgrestFilter q) { return q.eq("id", doomed); })).size(), 1);

        // After a confirmed deletion the router depth grows by one: a page is pushed.
        const int depth = BriskRouter::instance()->depth();
        // Button 1 is Remove.
        DialogScript confirm({1});
        QVERIFY(finished(page->deleteContact(0, presentation)));
        QCOMPARE(awaitTask(ContactTable().queryRows([&](PostgrestFilter q) { return q.eq("id", doomed); })).size(), 0);
        QCOMPARE(BriskRouter::instance()->depth(), depth + 1);
        // Exactly one snack, of the Confirmation kind and shown for 3000 ms.
        QCOMPARE(m_sink->texts(), QStringList{snack});
        QCOMPARE(m_sink->messages.first().kind, SnackKind::Confirmation);
        QCOMPARE(m_sink->messages.first().durationMs, 3000);
    }

    void bookDeletionRules()
    {
        const qint64 empty = insert("book", {{"user_id", m_owner.uid}, {"name", "pusta"}});
        const qint64 withGroup = insert("book", {{"user_id", m_owner.uid}, {"name", "z grupą"}});
        const qint64 group = insert("group", {{"book_id", withGroup}, {"name", "jedyna"}});
        const auto page = openedPage();
        // Only the drawer copy of the panel is rendered here.
        NavigationPanelModel *panel = page->drawerPanel();
        panel->render();
        // waitForRequestCompleted4 is awaited for the drawer's data, while requestCompleter2 stays
        // empty because the side panel was never rendered.
        QVERIFY(awaitTask(page->waitForRequestCompleted4()));
        QVERIFY(page->requestCompleter2.isEmpty()); // the side copy was never shown

        struct Case {
            qint64 book;
            QList<int> answers;
            QString notice;
        };
        // Answers {1, 0} confirm the removal and then close the refusal notice with its only
        // button; {0} cancels, so only the first dialog appears.
        const QList<Case> cases{
            {m_library.work, {0}, {}},                                                      // cancelled
            {m_library.work, {1, 0}, "Cannot remove default book"},                         // default, holds contacts and groups
            {m_library.home, {1, 0}, "This book cannot be deleted because it contains contacts"},
            {withGroup, {1, 0}, "This book cannot be removed because it contains groups"},
        };
        for (const Case &c : cases) {
            DialogScript script(c.answers);
            QVERIFY(finished(panel->deleteBook(c.book)));
            QCOMPARE(script.seen.first().title, QStringLiteral("Remove book"));
            QCOMPARE(script.seen.first().text, QStringLiteral("Are you sure to remove this book?"));
            // A refused deletion shows a second dialog holding the notice; a cancelled one shows
            // only the question.
            QCOMPARE(script.seen.size(), c.notice.isEmpty() ? 1 : 2);
            if (!c.notice.isEmpty())
                QCOMPARE(script.seen.last().text, c.notice);
        }

        // A group with contacts stays (Polish texts in English too); an empty one goes.
        // The drawer reads each book's groups once the books are there: wait for them.
        QTRY_VERIFY(!panel->ownGroups().value(QString::number(m_library.work)).toList().isEmpty());
        // The book "z grupą" must show its one group before a deletion is tried on it.
        QTRY_VERIFY(panel->ownGroups().value(QString::number(withGroup)).toList().size() == 1);
        {
            // "klienci" holds alfa, so the removal is refused. Its question, buttons and notice
            // come in Polish although the language is English, and those texts are pinned here.
            DialogScript script({1, 0});
            QVERIFY(finished(panel->deleteGroup(m_library.clients)));
            QCOMPARE(script.seen.first().title, QStringLiteral("Remove group"));
            QCOMPARE(script.seen.first().text, QStringLiteral("Czy na pewno usunąć tą grupę?"));
            QCOMPARE(script.seen.first().buttons, (QStringList{"Anuluj", "Usuń"}));
            QCOMPARE(script.seen.last().text, QStringLiteral("Nie można usunąć tej grupy bo zawiera kontakty"));
        }
        // The refused group is still listed after the panel reads again.
        QTRY_VERIFY(panel->ownGroups().value(QString::number(withGroup)).toList().size() == 1);
        {
            // The only group of "z grupą" holds no contacts, so one confirmation removes it.
            DialogScript script({1});
            QVERIFY(finished(panel->deleteGroup(group)));
        }
        QTRY_VERIFY(panel->ownGroups().value(QString::number(withGroup)).toList().isEmpty());

        // The book is empty now; the own-book list of the drawer is read again once it is gone.
        const auto bookIds = [&] {
            QList<qint64> ids;
            for (const QVariant &book : panel->ownBooks().toList())
                ids.append(book.toMap().value("id").toLongLong());
            return ids;
        };
        // Both books are empty now, so each deletion needs only the confirmation, and the list no
        // longer contains the book as soon as the task has finished, without a wait.
        for (qint64 book : {withGroup, empty}) {
            QVERIFY(bookIds().contains(book));
            DialogScript script({1});
            QVERIFY(finished(panel->deleteBook(book)));
            QCOMPARE(script.seen.size(), 1);
            QVERIFY(!bookIds().contains(book));
        }
        // Of the owner's two remaining books, "praca", the default, comes first.
        QCOMPARE(bookIds().first(), m_library.work); // the default book first
    }

    void tagDeletion()
    {
        const qint64 doomed = insert("tag", {{"user_id", m_owner.uid}, {"name", "do usunięcia"}});
        const auto page = openedPage();
        NavigationPanelModel *panel = page->sidePanel();
        panel->render();
        // waitForRequestCompleted3 is awaited before the tag list is read.
        QVERIFY(awaitTask(page->waitForRequestCompleted3()));
        const auto tagNames = [&] {
            QStringList names;
            for (const QVariant &t : panel->tags().toList())
                names.append(t.toMap().value("name").toString());
            return names;
        };
        // Tags are listed in name order, so the new tag comes before "inne" and "vip".
        QCOMPARE(tagNames(), (QStringList{"do usunięcia", "inne", "vip"}));
        DialogScript script({1});
        // The tag is gone from the list as soon as the task finishes.
        QVERIFY(finished(panel->deleteTag(doomed)));
        QCOMPARE(script.seen.first().text, QStringLiteral("Are you sure to remove this tag?"));
        QCOMPARE(tagNames(), (QStringList{"inne", "vip"}));
    }

    void panelCutsNames()
    {
        // The 18-character name is longer than either panel's label limit.
        const qint64 longBook = insert("book", {{"user_id", m_owner.uid}, {"name", "abcdefghijklmnopqr"}});
        const auto page = openedPage();
        for (NavigationPanelModel *panel : {page->sidePanel(), page->drawerPanel()}) {
            panel->render();
            // The books are read asynchronously after render(); wait until the list is there.
            QTRY_VERIFY(panel->ownBooks().isValid());
            QString label;
            for (const QVariant &book : panel->ownBooks().toList())
                if (book.toMap().value("id").toLongLong() == longBook)
                    label = book.toMap().value("label").toString();
            // The drawer keeps the first 13 characters and the side panel the first 17, each
            // followed by an ellipsis.
            QCOMPARE(label, panel->drawer() ? QStringLiteral("abcdefghijklm…") : QStringLiteral("abcdefghijklmnopq…"));
        }
        // The extra book is removed so later tests see only the library's books.
        admin("DELETE", QStringLiteral("book?id=eq.%1").arg(longBook));
    }

    void panelEntriesWriteTheSelection()
    {
        const auto page = openedPage();
        NavigationPanelModel *side = page->sidePanel();
        side->render();
        // Both the own groups of "praca" and the tag list must be loaded before their entries are
        // used.
        QTRY_VERIFY(side->ownGroups().contains(QString::number(m_library.work)) && side->tags().isValid());
        BriskAppState *state = BriskAppState::instance();

        side->selectOwnGroup(m_library.work, m_library.clients);
        QCOMPARE(state->listTitle, QStringLiteral("praca -> klienci"));
        QCOMPARE(state->listBookID, int(m_library.work));
        QCOMPARE(state->listGroupID, int(m_library.clients));
        side->selectTag(m_library.vip);
        // A tag entry titles the list "#" plus the tag name and clears the book and group.
        QCOMPARE(state->listTitle, QStringLiteral("#vip"));
        QCOMPARE(state->listBookID + state->listGroupID, 0);
        QCOMPARE(state->listTagID, int(m_library.vip));
        side->selectFavourites();
        // The side and drawer panels write differently spelled favourites titles; each panel's
        // text is pinned as it is.
        QCOMPARE(state->listTitle, QStringLiteral("Favourites contacts"));
        page->drawerPanel()->selectFavourites();
        QCOMPARE(state->listTitle, QStringLiteral("Favourities contacts"));
        QVERIFY(state->listFavourites && state->listTagID == 0);
        // The language is Polish only for the tap; the title stays Polish after switching back
        // because it is stored as text when tapped.
        MyApp::setAppLanguage(QStringLiteral("pl"));
        side->selectAllContacts();
        MyApp::setAppLanguage(QStringLiteral("en"));
        QCOMPARE(state->listTitle, QStringLiteral("Wszystkie kontakty")); // stored as text at the tap
        // The page keeps the heading it opened with, empty here because init() gave no title.
        QCOMPARE(page->listTitle(), QString()); // the page keeps the heading it opened with
    }

    // -2 is not a button: it marks the row where no dialog is expected. With the stored build
    // 250205 no dialog appears, with 250206 one does.
    void updateNotice_data()
    {
        QTest::addColumn<int>("build");
        QTest::addColumn<int>("answer");
        QTest::newRow("250205: no notice") << 250205 << -2;
        QTest::newRow("250206, No") << 250206 << 0;
        QTest::newRow("250206, closed") << 250206 << -1;
        QTest::newRow("250206, Yes") << 250206 << 1;
    }
    void updateNotice()
    {
        QFETCH(int, build);
        QFETCH(int, answer);
        const auto urls = RecordingUrlHandler::install();
        Configuration settings = TestStack::get().configuration();
        // The configured download address is what a Yes answer must open.
        settings.downloadPageUrl = QStringLiteral("https://vantrel.example/download");
        setConfiguration(settings);
        // The stored version is raised before the page opens, because the check runs in the
        // opening sequence.
        setCurrentVersion(build, QStringLiteral("25.02.06"));
        DialogScript script({answer});
        const auto page = openedPage();
        // Put back right after opening so later tests find the version as the migration left it.
        setCurrentVersion(250205, QStringLiteral("25.02.05")); // as the migration left it
        // The list still loads all 4 contacts, whatever the answer to the dialog.
        QCOMPARE(shownIds(*page).size(), 4); // the sequence went on after the answer
        if (answer == -2) {
            QCOMPARE(script.seen.size(), 0);
            return;
        }
        QCOMPARE(script.seen.size(), 1);
        QCOMPARE(script.seen.first().title, QStringLiteral("Update available"));
        QCOMPARE(script.seen.first().text,
                 QStringLiteral("New version of the app is available: 25.02.06\nWould you like to download it?"));
        QCOMPARE(script.seen.first().buttons, (QStringList{"No", "Yes"}));
        // No and a closed dialog both set the dismissed flag; Yes leaves it unset and opens the
        // download page instead.
        QCOMPARE(BriskAppState::instance()->updateNoticeDismissed, answer != 1);
        QCOMPARE(urls->urls, answer == 1 ? QStringList{configuration().downloadPageUrl} : QStringList{});
    }

    void bookPasswordPrompt()
    {
        const TestStack &stack = TestStack::get();
        const TestUser sharee = stack.createConfirmedUser(QStringLiteral("locked"));
        // A shared, password-protected book; the share row below names only the book and the user.
        const qint64 book = insert("book", {{"user_id", m_owner.uid}, {"name", "sejf"}, {"shared", true},
                                            {"password", "Tajne hasło"}});
        const qint64 group = insert("group", {{"book_id", book}, {"name", "szuflada"}});
        const qint64 secret = insert("contact", {{"book_id", book}, {"group_id", group}, {"cid", 77}, {"alias", "sekret"}});
        admin("POST", QStringLiteral("book_share"), QJsonObject{{"book_id", book}, {"user_id", sharee.uid}});

        // Signing in goes through the login page model here, which is the path whose sign-in must
        // forget earlier unlocks.
        LoginPageModel login;
        const auto signInThroughThePage = [&] {
            if (loggedIn())
                awaitTask(authManager().signOut());
            login.setEmail(sharee.email);
            login.setPassword(sharee.password);
            QVERIFY(finished(login.signIn()));
            QCOMPARE(currentUserUid(), sharee.uid);
        };
        signInThroughThePage();

        // The shared group asks for the book's password; the contacts are not served yet.
        const auto askedFromGroup = [&](ContactListPageModel &page) {
            NavigationPanelModel *side = page.sidePanel();
            side->render();
            if (!QTest::qWaitFor([&] { return side->sharedGroups().value(QString::number(book)).toList().size() == 1; }, 10000))
                return false;
            QSignalSpy prompt(&page, &ContactListPageModel::passwordPromptRequested);
            BriskAppState::instance()->passwordBookID = 0;
            side->selectSharedGroup(book, group);
            return prompt.size() == 1 && BriskAppState::instance()->passwordBookID == int(book);
        };
        auto page = openedPage();
        // The locked book's contact is not in the list before the password is given.
        QVERIFY(!shownIds(*page).contains(secret));
        QVERIFY(askedFromGroup(*page));

        BookPasswordModel prompt;
        QSignalSpy closed(&prompt, &BookPasswordModel::closeRequested);
        // Other case and a trailing space are both rejected: the password must match exactly, and
        // the prompt stays open.
        for (const QString &wrong : {QStringLiteral("tajne hasło"), QStringLiteral("Tajne hasło ")}) {
            prompt.setPassword(wrong);
            QVERIFY(finished(prompt.ok()));
            QVERIFY(!prompt.passwordOk());
            QCOMPARE(closed.size(), 0);
        }
        const int depth = BriskRouter::instance()->depth();
        prompt.setPassword(QStringLiteral("Tajne hasło"));
        QVERIFY(finished(prompt.ok()));
        // The right password closes the prompt and pushes a page, one router level deeper.
        QCOMPARE(closed.size(), 1);
        QCOMPARE(BriskRouter::instance()->depth(), depth + 1);
        const BriskAppState *state = BriskAppState::instance();
        QCOMPARE(state->listBookID, int(book));
        // The unlock selects the whole book titled with its name, although the prompt came from a
        // group.
        QCOMPARE(state->listGroupID, 0); // the whole book, though asked from a group
        QCOMPARE(state->listTitle, QStringLiteral("sejf"));
        QVERIFY(state->listShared);
        QCOMPARE(state->unlockedBookIDs, QList<int>{int(book)});

        // Reassigning the pointer destroys the previous page model before the new one is used.
        page = openedPage();
        QCOMPARE(shownIds(*page), QList<qint64>{secret});
        QVERIFY(!askedFromGroup(*page)); // no prompt again

        // A new sign-in forgets the unlock, in the program and on the server.
        signInThroughThePage();
        page = openedPage();
        QVERIFY(!shownIds(*page).contains(secret));
        QVERIFY(askedFromGroup(*page));
        admin("DELETE", QStringLiteral("book?id=eq.%1").arg(book));
    }

    // Deletes the page while its opening task and the panel's loading are still running; the task
    // must still finish.
    void pageClosedWhileItLoads()
    {
        auto *page = new ContactListPageModel();
        const BriskTask task = page->start();
        page->sidePanel()->render();
        delete page;
        QVERIFY(finished(task));
        // Lets late replies arrive after the page is gone; nothing is checked beyond reaching the
        // end without a crash.
        spinEventLoop(300);
    }
};

// QTEST_MAIN creates the application and runs the private slots in order; the moc include is
// needed for the Q_OBJECT class defined in this .cpp.
QTEST_MAIN(TestContactListPage)
#include "test_contact_list_page.moc"
