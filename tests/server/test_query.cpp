// SPDX-License-Identifier: GPL-3.0-or-later
// Translation of REST requests into SQL: identifiers checked and quoted, values bound.
#include "core/http_util.h"
#include "rest/query.h"

#include <QtTest>

using namespace vantrel::server;
using namespace vantrel::server::rest;

namespace {

// One table and two functions. The column named we"ird exercises quoting. The trailing number and
// flags of each Function are passed as they stand; contacts_from is queried like a table in the
// tests below.
Catalog sampleCatalog()
{
    Catalog c;
    Relation contact{"public", "contact", {{"id", "bigint"}, {"alias", "text"}, {"user_id", "uuid"}, {"cid", "bigint"}, {"favourite", "boolean"}, {"we\"ird", "text"}}, {"id"}};
    c.relations.emplace("contact", contact);
    Function add{"public", "add_them", {{"a", "integer"}, {"b", "integer"}}, 0, false, false, false, false};
    c.functions.emplace("add_them", add);
    Function list{"public", "contacts_from", {{"min_cid", "bigint"}}, 1, true, true, false, false};
    c.functions.emplace("contacts_from", list);
    return c;
}

// A target starting with "rpc/" sets rpc and loses the prefix, so "rpc/add_them" becomes target
// "add_them" with rpc true. The parsed query is dereferenced unchecked, so callers must pass a
// query that parses.
RestRequest request(Method method, const QString &target, const QString &query, const QString &body = {})
{
    RestRequest r;
    r.method = method;
    r.target = target.toStdString();
    if (r.target.rfind("rpc/", 0) == 0) {
        r.rpc = true;
        r.target.erase(0, 4);
    }
    r.query = *parseQuery(query.toStdString());
    r.body = body.toStdString();
    return r;
}

// A null parameter is shown as "<null>" so that it cannot be mistaken for any text value.
QStringList params(const BuiltQuery &q)
{
    QStringList out;
    for (const auto &p : q.statement.params)
        out << (p ? QString::fromStdString(*p) : QStringLiteral("<null>"));
    return out;
}

}

class TestQuery : public QObject {
    Q_OBJECT

private slots:
    void readsAreTranslated_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("params");

        // Values never appear in the SQL. Each value becomes the next $n placeholder, in the order
        // the filters appear.
        QTest::newRow("eq") << "user_id=eq.7b1f" << R"( where _t."user_id" = $1)" << QStringList{"7b1f"};
        QTest::newRow("neq and is true") << "id=neq.4&favourite=is.true" << R"( where _t."id" <> $1 and _t."favourite" is true)"
                                          << QStringList{"4"};
        QTest::newRow("comparisons") << "cid=gt.1&cid=gte.2&cid=lt.9&cid=lte.8"
                                     << R"( where _t."cid" > $1 and _t."cid" >= $2 and _t."cid" < $3 and _t."cid" <= $4)"
                                     << QStringList{"1", "2", "9", "8"};
        // A * in like and ilike patterns becomes %, so "*ab*" is bound as "%ab%".
        QTest::newRow("like stars") << "alias=like.*ab*&alias=ilike.A*"
                                    << R"( where _t."alias" like $1 and _t."alias" ilike $2)" << QStringList{"%ab%", "A%"};
        // An in list binds one array parameter and uses = any($1). A quoted element keeps its
        // comma, and \" inside quotes is an escaped quote.
        QTest::newRow("in with quotes") << "alias=in.(a,%22b,c%22,%22d%5C%22e%22)" << R"( where _t."alias" = any($1))"
                                        << QStringList{"{\"a\",\"b,c\",\"d\\\"e\"}"};
        // not.eq wraps the whole comparison in not ( ... ).
        QTest::newRow("is null, not") << "alias=is.null&cid=not.eq.3" << R"( where _t."alias" is null and not (_t."cid" = $1))"
                                      << QStringList{"3"};
        // The injection text is bound verbatim as $1, and the SQL stays the same as for any other
        // value.
        QTest::newRow("value is literal") << "alias=eq.x'%3B drop table contact%3B --"
                                          << R"( where _t."alias" = $1)" << QStringList{"x'; drop table contact; --"};
        // "a+b%2Bc" decodes to "a b+c": + becomes a space and only %2B yields a plus.
        QTest::newRow("plus is a space, %2B a plus") << "alias=eq.a+b%2Bc" << R"( where _t."alias" = $1)" << QStringList{"a b+c"};
        // Logic trees nest in parentheses, and the quoted value "x,y" stays a single value instead
        // of splitting at its comma.
        QTest::newRow("or tree") << "or=(cid.eq.1,and(alias.eq.%22x,y%22,favourite.is.false))"
                                 << R"( where (_t."cid" = $1 or (_t."alias" = $2 and _t."favourite" is false)))"
                                 << QStringList{"1", "x,y"};
        // The decoded column name must exist in the catalog, and its embedded quote is doubled
        // when quoted.
        QTest::newRow("quoted column is checked, then quoted") << "we%22ird=eq.1" << R"( where _t."we""ird" = $1)" << QStringList{"1"};
    }

    void readsAreTranslated()
    {
        QFETCH(QString, query);
        QFETCH(QString, where);
        QFETCH(QStringList, params);
        const auto built = buildQuery(sampleCatalog(), request(Method::Get, "contact", query));
        const QString sql = QString::fromStdString(built.statement.sql);
        // The trailing ")" checks that the where clause ends the inner select, with nothing
        // appended after it.
        QVERIFY2(sql.contains(where + ")"), qPrintable(sql));
        QCOMPARE(::params(built), params);
        QVERIFY(built.readOnly);
    }

    void wholeReadStatement()
    {
        // "name:alias" renames the output column. Limit and offset are bound as $2 and $3, after
        // the filter's $1.
        auto r = request(Method::Get, "contact", "select=id,name:alias&user_id=eq.u1&order=favourite.desc.nullslast,alias&limit=50&offset=10");
        // countExact adds a first column counting the filtered rows without limit or offset; that
        // count reuses $1.
        r.countExact = true;
        const auto built = buildQuery(sampleCatalog(), r);
        QCOMPARE(QString::fromStdString(built.statement.sql),
                 QStringLiteral("select (select count(*) from \"public\".\"contact\" as _t where _t.\"user_id\" = $1), count(*), "
                                "coalesce(json_agg(_s), '[]')::text from (select _t.\"id\", _t.\"alias\" as \"name\" from "
                                "\"public\".\"contact\" as _t where _t.\"user_id\" = $1 order by _t.\"favourite\" desc nulls last, "
                                "_t.\"alias\" limit $2 offset $3) as _s"));
        QCOMPARE(params(built), (QStringList{"u1", "50", "10"}));
        // The offset is also returned in the result, alongside the bound parameter.
        QCOMPARE(built.offset, 10);
    }

    void writes()
    {
        // A single-object body is wrapped into a one-element array for json_populate_recordset.
        // With representation set, the inserted rows come back through returning _t.*.
        auto insert = request(Method::Post, "contact", "", R"({"alias":"a","cid":1})");
        insert.representation = true;
        auto built = buildQuery(sampleCatalog(), insert);
        QCOMPARE(QString::fromStdString(built.statement.sql),
                 QStringLiteral("with _s as (insert into \"public\".\"contact\" as _t (\"alias\", \"cid\") select _j.\"alias\", _j.\"cid\" "
                                "from json_populate_recordset(null::\"public\".\"contact\", $1::json) as _j returning _t.*) "
                                "select null::bigint, count(*), coalesce(json_agg(_s), '[]')::text from _s"));
        QCOMPARE(params(built), QStringList{R"([{"alias":"a","cid":1}])"});

        // For update the body is bound first as $1, so the filter value becomes $2.
        built = buildQuery(sampleCatalog(), request(Method::Patch, "contact", "id=eq.3", R"({"favourite":true})"));
        QCOMPARE(QString::fromStdString(built.statement.sql),
                 QStringLiteral("update \"public\".\"contact\" as _t set \"favourite\" = _j.\"favourite\" from (select * from "
                                "json_populate_record(null::\"public\".\"contact\", $1::json)) as _j where _t.\"id\" = $2"));
        QCOMPARE(built.shape, Shape::Affected);

        built = buildQuery(sampleCatalog(), request(Method::Delete, "contact", "id=in.(1,2)"));
        QCOMPARE(QString::fromStdString(built.statement.sql), QStringLiteral("delete from \"public\".\"contact\" as _t where _t.\"id\" = any($1)"));
    }

    void functions()
    {
        // Arguments are passed by name and typed through json_to_record using the declared
        // parameter types; the count column is the constant 1.
        auto built = buildQuery(sampleCatalog(), request(Method::Post, "rpc/add_them", "", R"({"a":1,"b":2})"));
        QCOMPARE(QString::fromStdString(built.statement.sql),
                 QStringLiteral("select null::bigint, 1::bigint, to_json(\"public\".\"add_them\"(\"a\" := _a.\"a\", \"b\" := _a.\"b\"))::text "
                                "from json_to_record($1::json) as _a(\"a\" integer, \"b\" integer)"));
        QCOMPARE(built.shape, Shape::Scalar);
        // Filters and order apply to the function's result, aliased as _t, just as they do for a
        // table.
        built = buildQuery(sampleCatalog(), request(Method::Post, "rpc/contacts_from", "alias=eq.x&order=cid", "{}"));
        QVERIFY(QString::fromStdString(built.statement.sql).contains(R"(from "public"."contacts_from"() as _t where _t."alias" = $1 order by _t."cid")"));
    }

    void refusals_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");

        // Methods are stored as ints because the data column is declared int.
        const int get = int(Method::Get), post = int(Method::Post), patch = int(Method::Patch), del = int(Method::Delete);
        // A target that is not in the catalog is refused with 404, so the hostile text never
        // reaches the SQL.
        QTest::newRow("unknown relation") << get << "contact\"; drop table x; --" << "" << "" << 404 << "PGRST205";
        QTest::newRow("unknown column in filter") << get << "contact" << "nope=eq.1" << "" << 400 << "42703";
        // The decoded name id";select is not a column, so it is refused before quoting.
        QTest::newRow("hostile column name") << get << "contact" << "id%22%3Bselect=eq.1" << "" << 400 << "42703";
        QTest::newRow("unknown column in select") << get << "contact" << "select=id,pg_sleep(10)" << "" << 400 << "PGRST200";
        QTest::newRow("sub-select") << get << "contact" << "select=(select 1)" << "" << 400 << "PGRST100";
        QTest::newRow("unknown operator") << get << "contact" << "id=sleep.1" << "" << 400 << "PGRST100";
        QTest::newRow("operator without value") << get << "contact" << "id=eq" << "" << 400 << "PGRST100";
        QTest::newRow("is with a value") << get << "contact" << "favourite=is.maybe" << "" << 400 << "PGRST100";
        QTest::newRow("order modifier") << get << "contact" << "order=id.desc;drop" << "" << 400 << "PGRST100";
        QTest::newRow("order column") << get << "contact" << "order=nope.asc" << "" << 400 << "42703";
        QTest::newRow("negative limit") << get << "contact" << "limit=-1" << "" << 400 << "PGRST100";
        QTest::newRow("limit expression") << get << "contact" << "limit=1;select 1" << "" << 400 << "PGRST100";
        QTest::newRow("unbalanced tree") << get << "contact" << "or=(id.eq.1" << "" << 400 << "PGRST100";
        // A ::regclass cast in select is refused with PGRST100.
        QTest::newRow("cast outside the list") << get << "contact" << "select=id::regclass" << "" << 400 << "PGRST100";
        // A %00 escape decodes to NUL, and a value containing it is refused.
        QTest::newRow("NUL in a value") << get << "contact" << "alias=eq.a%00b" << "" << 400 << "PGRST100";
        QTest::newRow("malformed body") << post << "contact" << "" << "{\"alias\":" << 400 << "PGRST102";
        QTest::newRow("body not an object") << post << "contact" << "" << "[1,2]" << 400 << "PGRST102";
        QTest::newRow("unknown column in body") << post << "contact" << "" << R"({"nope":1})" << 400 << "PGRST204";
        // Update and delete with no filter are refused with 21000 rather than touching every row.
        QTest::newRow("update without filter") << patch << "contact" << "" << R"({"alias":"x"})" << 400 << "21000";
        QTest::newRow("delete without filter") << del << "contact" << "" << "" << 400 << "21000";
        // An argument name that matches no parameter of the function, here c, gives 404 PGRST202.
        QTest::newRow("unknown function") << post << "rpc/add_them" << "" << R"({"a":1,"c":2})" << 404 << "PGRST202";
    }

    void refusals()
    {
        QFETCH(int, method);
        QFETCH(QString, target);
        QFETCH(QString, query);
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        // buildQuery reports refusals by throwing ApiError. Returning normally means the request
        // was accepted, which fails the row.
        try {
            const auto built = buildQuery(sampleCatalog(), request(Method(method), target, query, body));
            QFAIL(qPrintable("accepted: " + QString::fromStdString(built.statement.sql)));
        } catch (const ApiError &e) {
            QCOMPARE(e.status, status);
            QCOMPARE(QString::fromStdString(e.code), code);
        }
    }

    void quoting()
    {
        // An embedded double quote is doubled inside the surrounding quotes.
        QCOMPARE(QString::fromStdString(quoteIdent("a\"b")), QStringLiteral("\"a\"\"b\""));
        // Every element is quoted, a backslash is doubled, and the empty string becomes "".
        QCOMPARE(QString::fromStdString(arrayLiteral({"x", "a\\b", ""})), QStringLiteral("{\"x\",\"a\\\\b\",\"\"}"));
        // A non-hex escape such as %zz, or a truncated one such as %4, makes parseQuery return an
        // empty result.
        QVERIFY(!parseQuery("a=%zz"));
        QVERIFY(!parseQuery("a=%4"));
    }
};

QTEST_GUILESS_MAIN(TestQuery)
#include "test_query.moc"
