// SPDX-License-Identifier: GPL-3.0-or-later
// The table layer against the local stack: every operation, filters and orderings as the backend
// applies them, the single-object insert that gets no row back, and typed reads of real rows.
#include "auth/supabase_auth/auth_util.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "backend/supabase/backend_error.h"
#include "backend/supabase/database/database.h"
#include "backend/supabase/supabase.h"
#include "support/await_task.h"
#include "support/test_stack.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// A row type of a table the backend does not have.
struct MissingRow : SupabaseDataRow
{
    // SupabaseTable<MissingRow> reads this name, so the request targets a table the backend lacks.
    static constexpr char kTableName[] = "no_such_table";
    explicit MissingRow(QJsonObject data = {})
        : SupabaseDataRow(QString::fromLatin1(kTableName), std::move(data))
    {
    }
};

// A table whose inserts store nothing (a trigger drops every row): an insert answered with no row.
struct SkippedInsertRow : SupabaseDataRow
{
    // Matches the table that kSkippedInsertTable creates.
    static constexpr char kTableName[] = "test_skipped_insert";
    explicit SkippedInsertRow(QJsonObject data = {})
        : SupabaseDataRow(QString::fromLatin1(kTableName), std::move(data))
    {
    }
};

// The BEFORE INSERT trigger returns null, so PostgreSQL silently drops every row while the insert
// itself succeeds. The grant lets a signed-in user select from and insert into the table. Because
// of "if not exists" and "or replace", running this again does nothing harmful; cleanupTestCase
// drops it.
const char kSkippedInsertTable[] = R"(
create table if not exists public.test_skipped_insert (id bigint generated always as identity primary key, name text);
create or replace function public.test_skip_row() returns trigger language plpgsql as $$ begin return null; end $$;
create or replace trigger test_skip_row before insert on public.test_skipped_insert
  for each row execute function public.test_skip_row();
grant select, insert on public.test_skipped_insert to authenticated;
)";

// Keeps the order of the rows, so comparisons also check the ordering the backend applied.
QStringList namesOf(const QList<BookRow> &rows)
{
    QStringList names;
    for (const BookRow &row : rows)
        names << row.name();
    return names;
}

// The password key is added only when a password is given. The default QString() is null, so it is
// left out; QStringLiteral("") is not null and would be sent as an empty password. description is
// sent as an explicit JSON null.
QJsonObject bookValues(const QString &name, bool isDefault, const QString &password = QString())
{
    QJsonObject values{{"name", name}, {"description", QJsonValue()}, {"shared", false}, {"default", isDefault},
                       {"active", true}, {"user_id", currentUserUid()}};
    if (!password.isNull())
        values.insert(QStringLiteral("password"), password);
    return values;
}

}

// The slots share the signed-in m_user and the rows they insert, since none of them deletes the
// books. eqOrNullWithoutValueWidensTheQuery relies on books from earlier slots, and
// rowHiddenFromItsAuthorIsRefused ends signed in as m_user again so that functions runs as the
// owner.
class TestTableAccess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void insertGivesTheStoredRow();
    void filtersAndOrderings();
    void valuesTravelExactly();
    void eqOrNullWithoutValueWidensTheQuery();
    void updateAndDeleteGiveEmptyLists();
    void typedReadsOfRealRows();
    void refusalsCarryTheBackendsMessage_data();
    void refusalsCarryTheBackendsMessage();
    void singleObjectInsertWithoutRowFails();
    void rowHiddenFromItsAuthorIsRefused();
    void functions();
    void cleanupTestCase();

private:
    TestUser m_user;
};

void TestTableAccess::initTestCase()
{
    const TestStack &stack = TestStack::get();
    stack.installConfiguration();
    stack.initializeSupaFlow();
    // Kept with its password so that a later test can sign in as this user again.
    m_user = stack.signedInUser(QStringLiteral("table"));
}

void TestTableAccess::insertGivesTheStoredRow()
{
    // The row is sent with a password, but the returned row only reports hasPassword; the password
    // itself is not a string in its data.
    const BookRow book = awaitTask(BookTable().insert(bookValues(QStringLiteral("First"), false, QStringLiteral("s3cret"))));
    QVERIFY(book.id() > 0);
    QCOMPARE(book.name(), QStringLiteral("First"));
    QCOMPARE(book.userId(), std::optional<QString>(m_user.uid));
    QCOMPARE(book.defaultField(), false);
    QCOMPARE(book.hasPassword(), true);
    QVERIFY(!book.data().value(QStringLiteral("password")).isString()); // never given back
    QCOMPARE(book.shareContactAdd(), false);
    QCOMPARE(book.tableName(), QStringLiteral("book"));
}

void TestTableAccess::filtersAndOrderings()
{
    // Only "Order c" is a default book.
    for (const QString &name : {QStringLiteral("Order b"), QStringLiteral("Order a"), QStringLiteral("Order c")})
        awaitTask(BookTable().insert(bookValues(name, name == QLatin1String("Order c"))));

    // Default first (descending), then by name ascending.
    const QList<BookRow> ordered = awaitTask(BookTable().queryRows([&](auto q) {
        // The first order() with no flag sorts descending and the flag true sorts ascending. So
        // Order c (default true) comes first, then Order a and Order b (default false) by name.
        return q.eq("user_id", m_user.uid).like("name", "Order*").order("default").order("name", true);
    }));
    QCOMPARE(namesOf(ordered), (QStringList{"Order c", "Order a", "Order b"}));

    const QList<BookRow> others = awaitTask(BookTable().queryRows([&](auto q) {
        // This drops Order c, the first row above, and sorts by name descending, giving Order b
        // then Order a.
        return q.eq("user_id", m_user.uid).like("name", "Order*").neq("id", ordered.first().id()).order("name");
    }));
    QCOMPARE(namesOf(others), (QStringList{"Order b", "Order a"}));

    const QList<BookRow> defaults = awaitTask(BookTable().queryRows([&](auto q) {
        // "First" from the earlier slot has default false, so only Order c matches.
        return q.eq("user_id", m_user.uid).isTrue("default");
    }));
    QCOMPARE(namesOf(defaults), QStringList{"Order c"});

    // The second argument limits the result to two rows. At this point the user has at least four
    // books, so exactly two come back.
    const QList<BookRow> limited = awaitTask(BookTable().queryRows(
        [&](auto q) { return q.eq("user_id", m_user.uid).order("name", true); }, 2));
    QCOMPARE(limited.size(), 2);

    // No user filter is given; the row rules alone restrict what is visible, and no row has this
    // name.
    QVERIFY(awaitTask(BookTable().queryRows([](auto q) { return q.eq("name", "no such book"); })).isEmpty());
}

void TestTableAccess::valuesTravelExactly()
{
    // The name contains characters with meaning in URLs and in the filter syntax (+, &, =, comma,
    // parentheses, quotes, %, ?, #) and a non-ASCII letter. eq and in must encode them, or no row
    // or the wrong row would match.
    const QString name = QStringLiteral("a+b & c=d, (x) \"q\" % ż?#");
    const TagRow tag = awaitTask(TagTable().insert(QJsonObject{{"name", name}, {"user_id", currentUserUid()}}));
    const QList<TagRow> found = awaitTask(TagTable().queryRows([&](auto q) { return q.eq("name", name); }));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().id(), tag.id());
    QCOMPARE(found.first().name(), name);
    // Of the two values in the list, only the first exists.
    QCOMPARE(awaitTask(TagTable().queryRows([&](auto q) { return q.in("name", {name, "other"}); })).size(), 1);
}

void TestTableAccess::eqOrNullWithoutValueWidensTheQuery()
{
    const std::optional<QString> noUser;
    // With an empty optional, eqOrNull adds no filter at all, so all holds every book this user
    // may read.
    const QList<BookRow> all = awaitTask(BookTable().queryRows([&](auto q) { return q.eqOrNull("user_id", noUser); }));
    const QList<BookRow> mine = awaitTask(BookTable().queryRows([&](auto q) { return q.eqOrNull("user_id", currentUserUid()); }));
    QVERIFY(!mine.isEmpty());
    QCOMPARE(all.size(), mine.size()); // everything this user may read: here their own books
    // "" is a value, not nothing: as an id it is refused by the database.
    try {
        awaitTask(BookTable().queryRows([&](auto q) { return q.eqOrNull("user_id", QString()); }));
        QFAIL("an empty id was accepted");
    } catch (const BackendError &error) {
        // 22P02 is PostgreSQL's invalid_text_representation: the empty text could not be read as
        // the column's id type.
        QCOMPARE(error.status(), 400);
        QCOMPARE(error.code(), QStringLiteral("22P02"));
    }
}

void TestTableAccess::updateAndDeleteGiveEmptyLists()
{
    const TagRow tag = awaitTask(TagTable().insert(QJsonObject{{"name", "to change"}, {"user_id", currentUserUid()}}));
    // An update returns an empty list even when it changed a row, so the next line reads the row
    // back to check the change.
    QVERIFY(awaitTask(TagTable().update(QJsonObject{{"name", "changed"}}, [&](auto q) { return q.eq("id", tag.id()); })).isEmpty());
    QCOMPARE(awaitTask(TagTable().queryRows([&](auto q) { return q.eq("id", tag.id()); })).first().name(), QStringLiteral("changed"));
    // An update or delete that matches nothing also gives an empty list, not an error.
    QVERIFY(awaitTask(TagTable().update(QJsonObject{{"name", "x"}}, [](auto q) { return q.eq("id", -1); })).isEmpty());
    QVERIFY(awaitTask(TagTable().deleteRows([&](auto q) { return q.eq("id", tag.id()); })).isEmpty());
    QVERIFY(awaitTask(TagTable().queryRows([&](auto q) { return q.eq("id", tag.id()); })).isEmpty());
    QVERIFY(awaitTask(TagTable().deleteRows([](auto q) { return q.eq("id", -1); })).isEmpty());
}

void TestTableAccess::typedReadsOfRealRows()
{
    const BookRow book = awaitTask(BookTable().insert(bookValues(QStringLiteral("Typed"), false)));
    // The cid 123456789012 is beyond the 32-bit range, so the checks below confirm it travels as a
    // 64-bit value. An explicit null group_id reads back as an empty optional.
    const ContactRow contact = awaitTask(ContactTable().insert(QJsonObject{
        {"book_id", book.id()}, {"group_id", QJsonValue()}, {"cid", qint64(123456789012)}, {"alias", "Typed one"},
        {"description", "d"}, {"favourite", true}, {"hidden", false}, {"active", true}}));
    QCOMPARE(contact.cid(), qint64(123456789012));
    QVERIFY(!contact.groupId());
    QCOMPARE(contact.favourite(), true);
    QVERIFY(!contact.avatarUrl());

    // The added time is set by the backend, so it is checked within a minute either side of now,
    // which allows for clock differences.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
    awaitTask(SessionTable().insert(QJsonObject{{"contact_id", contact.id()}, {"user_id", currentUserUid()}}));
    const QList<SessionListViewRow> sessions = awaitTask(SessionListViewTable().queryRows(
        [&](auto q) { return q.eq("user_id", currentUserUid()).order("added"); }));
    // Only this slot inserts sessions, so the user has exactly one.
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(sessions.first().alias(), std::optional<QString>("Typed one"));
    const std::optional<QDateTime> added = sessions.first().added();
    QVERIFY(added);
    // The stored timestamp is returned converted to local time.
    QCOMPARE(added->timeSpec(), Qt::LocalTime);
    QVERIFY(*added > before && *added < QDateTime::currentDateTime().addSecs(60));

    const QList<ContactListViewRow> listed = awaitTask(ContactListViewTable().queryRows(
        [&](auto q) { return q.eq("user_id", currentUserUid()).eq("book_id", book.id()); }));
    QCOMPARE(listed.size(), 1);
    QVERIFY(!listed.first().tagId());
    QCOMPARE(listed.first().cid(), std::optional<qint64>(123456789012));

    // The stack's seeded settings have a MIN_VERSION row whose integer column is 5.
    const QList<SettingsRow> settings = awaitTask(SettingsTable().queryRows([](auto q) { return q.eq("name", "MIN_VERSION"); }));
    QCOMPARE(settings.size(), 1);
    QCOMPARE(settings.first().integer(), 5);

    const QList<UserRow> users = awaitTask(UserTable().queryRows([&](auto q) { return q.eq("id", currentUserUid()); }));
    QCOMPARE(users.size(), 1);
    QCOMPARE(users.first().email(), std::optional<QString>(m_user.email));
    QCOMPARE(users.first().connectionUrlPrefix(), QString());
    // A never-null column read with the wrong type is an error, not a silent default.
    QVERIFY_THROWS_EXCEPTION(RowFieldError, users.first().getField<qint64>(QStringLiteral("email")));
}

void TestTableAccess::refusalsCarryTheBackendsMessage_data()
{
    // what picks a case in the switch below. An empty code means the error code is not compared,
    // as for the unknown table, where only the 404 status is checked.
    QTest::addColumn<int>("what");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::newRow("unknown column") << 0 << 400 << "42703";
    QTest::newRow("unknown table") << 1 << 404 << "";
    QTest::newRow("unknown column in the body") << 2 << 400 << "PGRST204";
    QTest::newRow("row rules: someone else's user_id") << 3 << 403 << "42501";
    QTest::newRow("never-null column left out") << 4 << 400 << "23502";
}

void TestTableAccess::refusalsCarryTheBackendsMessage()
{
    QFETCH(int, what);
    try {
        switch (what) {
        // Case 3 sends another user's id, which the row rules refuse with 403/42501. Case 4 leaves
        // out the never-null name column (23502).
        case 0: awaitTask(BookTable().queryRows([](auto q) { return q.eq("no_such_column", 1); })); break;
        case 1: awaitTask(SupabaseTable<MissingRow>().queryRows()); break;
        case 2: awaitTask(TagTable().insert(QJsonObject{{"name", "x"}, {"no_such_column", 1}})); break;
        case 3: awaitTask(TagTable().insert(QJsonObject{{"name", "x"}, {"user_id", "00000000-0000-0000-0000-000000000001"}})); break;
        case 4: awaitTask(TagTable().insert(QJsonObject{{"user_id", currentUserUid()}})); break;
        }
        // Reached only if no case threw.
        QFAIL("the request did not fail");
    } catch (const BackendError &error) {
        QCOMPARE(error.source(), BackendError::Source::Rest);
        QTEST(error.status(), "status");
        QFETCH(QString, code);
        if (!code.isEmpty())
            QCOMPARE(error.code(), code);
        QVERIFY(!error.message().isEmpty());
    }
}

void TestTableAccess::singleObjectInsertWithoutRowFails()
{
    // The table and trigger are created here because only this slot uses them.
    TestStack::get().runSql(QString::fromLatin1(kSkippedInsertTable));
    try {
        // The insert is answered as a single object. With the trigger, the response holds 0 rows,
        // so coercing it to one object fails with 406 PGRST116 instead of returning an empty row.
        awaitTask(SupabaseTable<SkippedInsertRow>().insert(QJsonObject{{"name", "dropped"}}));
        QFAIL("an insert without a row came back as success");
    } catch (const BackendError &error) {
        QCOMPARE(error.status(), 406);
        QCOMPARE(error.code(), QStringLiteral("PGRST116"));
        QCOMPARE(error.message(), QStringLiteral("Cannot coerce the result to a single JSON object"));
        QCOMPARE(error.details(), QStringLiteral("The result contains 0 rows"));
    }
}

void TestTableAccess::rowHiddenFromItsAuthorIsRefused()
{
    // A sharee allowed to add contacts adds a hidden one: the row rules hide the new row from its
    // author, so the insert is refused and nothing is stored.
    const TestStack &stack = TestStack::get();
    // The owner creates a book, marks it shared, then grants a new user contact_add only, without
    // edit or remove.
    const BookRow shared = awaitTask(BookTable().insert(bookValues(QStringLiteral("Shared"), false)));
    awaitTask(BookTable().update(QJsonObject{{"shared", true}}, [&](auto q) { return q.eq("id", shared.id()); }));
    const TestUser sharee = stack.createConfirmedUser(QStringLiteral("sharee"));
    awaitTask(BookShareTable().insert(QJsonObject{{"book_id", shared.id()}, {"user_id", sharee.uid},
                                                  {"contact_add", true}, {"contact_edit", false}, {"contact_remove", false}}));

    // Starting the client again drops the owner's session before the sharee signs in.
    stack.initializeSupaFlow();
    QVERIFY(awaitTask(authManager().signInWithEmail(sharee.email, sharee.password)));
    try {
        // hidden is true, so the row rules hide the new row from the sharee who wrote it, and the
        // insert is refused with 42501.
        awaitTask(ContactTable().insert(QJsonObject{{"book_id", shared.id()}, {"cid", 77}, {"alias", "Hidden"},
                                                    {"favourite", false}, {"hidden", true}, {"active", true}}));
        QFAIL("the insert did not fail");
    } catch (const BackendError &error) {
        QCOMPARE(error.status(), 403);
        QCOMPARE(error.code(), QStringLiteral("42501"));
    }
    // Nothing was stored.
    stack.initializeSupaFlow();
    QVERIFY(awaitTask(authManager().signInWithEmail(m_user.email, m_user.password)));
    QVERIFY(awaitTask(ContactTable().queryRows([&](auto q) { return q.eq("book_id", shared.id()); })).isEmpty());
}

void TestTableAccess::functions()
{
    // is_email_registered returns true for a known email. find_user_id_by_email returns the uid
    // for a known email and JSON null for an unknown one, not an error.
    QCOMPARE(awaitTask(supabaseRpc(QStringLiteral("is_email_registered"), QJsonObject{{"email", m_user.email}})),
             QJsonValue(true));
    QCOMPARE(awaitTask(supabaseRpc(QStringLiteral("find_user_id_by_email"), QJsonObject{{"email", m_user.email}})),
             QJsonValue(m_user.uid));
    QCOMPARE(awaitTask(supabaseRpc(QStringLiteral("find_user_id_by_email"), QJsonObject{{"email", "nobody@example.com"}})),
             QJsonValue(QJsonValue::Null));
}

void TestTableAccess::cleanupTestCase()
{
    // With "if exists" this also succeeds when singleObjectInsertWithoutRowFails did not run;
    // dropping the table also removes its trigger.
    TestStack::get().runSql(QStringLiteral("drop table if exists public.test_skipped_insert;\n"
                                           "drop function if exists public.test_skip_row();\n"));
}

QTEST_GUILESS_MAIN(TestTableAccess)
#include "test_table_access.moc"
