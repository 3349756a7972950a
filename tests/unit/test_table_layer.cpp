// SPDX-License-Identifier: GPL-3.0-or-later
// The table layer without a backend: query strings, the getField conversion table, rows, time and
// position values, and how error answers of the three services are decoded.
#include "backend/supabase/backend_error.h"
#include "backend/supabase/database/database.h"
#include "backend/supabase/database/iso8601.h"
#include "backend/supabase/supabase_client.h"

#include <QJsonDocument>
#include <QTest>

using namespace vantrel;

// Data-driven tests of PostgrestFilter query strings, SupabaseDataRow::getField conversions and
// errors, LatLng and date-time decoding, PostgresTime, typed rows, and BackendError decoding of
// REST, auth and storage error bodies.
class TestTableLayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void queryString_data();
    void queryString();
    void queryFunctionRunsWithTheBuilder();
    void intRounding_data();
    void intRounding();
    void conversions();
    void wrongJsonTypeThrows_data();
    void wrongJsonTypeThrows();
    void latLng_data();
    void latLng();
    void dateTimes_data();
    void dateTimes();
    void postgresTime();
    void rowEqualityHashAndText();
    void neverNullGetterThrows();
    void errorDecoding_data();
    void errorDecoding();
};

void TestTableLayer::queryString_data()
{
    // QueryFunction is a column type, so it must be known to Qt's meta-type system. Each row holds
    // a callable that takes a PostgrestFilter and returns the filter it builds.
    QTest::addColumn<QueryFunction>("query");
    QTest::addColumn<QString>("expected");

    // The unchanged filter gives an empty query string.
    QTest::newRow("nothing") << QueryFunction([](PostgrestFilter q) { return q; }) << QString();
    QTest::newRow("eq text") << QueryFunction([](PostgrestFilter q) { return q.eq("user_id", "abc-1"); })
                             << "user_id=eq.abc-1";
    // Every reserved character in the value is percent-encoded: '+' to %2B, space to %20, '&' to
    // %26, '=' to %3D, ',' to %2C, parentheses to %28 and %29, '/' to %2F, '?' to %3F, '#' to %23
    // and '%' to %25. The value therefore cannot split or end the parameter.
    QTest::newRow("plus and reserved characters are encoded")
        << QueryFunction([](PostgrestFilter q) { return q.eq("alias", "a+b & c=d, (x)/?#%"); })
        << "alias=eq.a%2Bb%20%26%20c%3Dd%2C%20%28x%29%2F%3F%23%25";
    // Each non-ASCII letter becomes its UTF-8 bytes, percent-encoded: ó is %C3%B3.
    QTest::newRow("non-ASCII as UTF-8") << QueryFunction([](PostgrestFilter q) { return q.eq("name", "Zażółć"); })
                                        << "name=eq.Za%C5%BC%C3%B3%C5%82%C4%87";
    QTest::newRow("numbers, bool, neq, is true")
        << QueryFunction([](PostgrestFilter q) {
               // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the expected string
               // shows the integer written without passing through double.
               return q.eq("id", qint64(9007199254740993)).neq("id", 7).eq("shared", true).isTrue("default");
           })
        << "id=eq.9007199254740993&id=neq.7&shared=eq.true&default=is.true";
    // An empty QVariant and an empty optional both add no filter. Only the "a" filter remains.
    QTest::newRow("eqOrNull with nothing adds no filter")
        << QueryFunction([](PostgrestFilter q) {
               return q.eqOrNull("user_id", QVariant()).eqOrNull("book_id", std::optional<qint64>()).eq("a", 1);
           })
        << "a=eq.1";
    QTest::newRow("eqOrNull with a value filters")
        << QueryFunction([](PostgrestFilter q) { return q.eqOrNull("book_id", std::optional<qint64>(4)); })
        << "book_id=eq.4";
    // Without a flag the order is descending, and true makes it ascending. Both orderings share
    // one order= parameter, separated by a comma, and each ends in nullslast.
    QTest::newRow("two orderings in one parameter, default descending")
        << QueryFunction([](PostgrestFilter q) { return q.order("default").order("name", true); })
        << "order=default.desc.nullslast,name.asc.nullslast";
    // order and limit come after all filters whatever the call order, and limit comes last.
    QTest::newRow("orderings after filters, then the limit")
        << QueryFunction([](PostgrestFilter q) { return q.order("alias", true).eq("user_id", "u").limit(5); })
        << "user_id=eq.u&order=alias.asc.nullslast&limit=5";
    // in() quotes each item, escapes an inner quote with a backslash, and joins the items with
    // commas inside parentheses: ("Doe,John","a\"b"). The whole list is then percent-encoded.
    QTest::newRow("in list quotes its items")
        << QueryFunction([](PostgrestFilter q) { return q.in("name", {"Doe,John", "a\"b"}); })
        << "name=in.%28%22Doe%2CJohn%22%2C%22a%5C%22b%22%29";
    QTest::newRow("free eqOrNull") << QueryFunction([](PostgrestFilter q) { return eqOrNull(q, "cid", QVariant(12)); })
                                   << "cid=eq.12";
}

void TestTableLayer::queryString()
{
    QFETCH(QueryFunction, query);
    QFETCH(QString, expected);
    const QString actual = query(PostgrestFilter()).queryString();
    QCOMPARE(actual, expected);
    // The encoded query survives the URL as sent (no re-decoding of %2B and friends).
    const QUrl url = QUrl::fromEncoded(("http://h/rest/v1/t?" + actual).toUtf8(), QUrl::StrictMode);
    QCOMPARE(url.query(QUrl::FullyEncoded), actual);
}

void TestTableLayer::queryFunctionRunsWithTheBuilder()
{
    // Generic lambdas are what the pages write.
    const QString uid = QStringLiteral("u-1");
    // A generic lambda converts to QueryFunction. The QString uid is present, so eqOrNull adds a
    // filter.
    const QueryFunction fn = [&](auto q) { return q.eqOrNull("user_id", uid).order("alias", true); };
    QCOMPARE(fn(PostgrestFilter()).queryString(), QStringLiteral("user_id=eq.u-1&order=alias.asc.nullslast"));
    QCOMPARE(ContactListViewTable().tableName(), QStringLiteral("contact_list_view"));
    // createRow wraps the JSON object, and id() reads its "id" field.
    QCOMPARE(GroupTable().createRow(QJsonObject{{"id", 3}}).id(), 3);
}

// Fractions round half away from zero: 2.5 gives 3, -2.5 gives -3, and 2.4 gives 2.
void TestTableLayer::intRounding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("2.5") << QByteArray("2.5") << qint64(3);
    QTest::newRow("-2.5") << QByteArray("-2.5") << qint64(-3);
    QTest::newRow("7") << QByteArray("7") << qint64(7);
    QTest::newRow("2.4") << QByteArray("2.4") << qint64(2);
    QTest::newRow("int8 beyond 2^53 keeps its digits") << QByteArray("9007199254740993") << qint64(9007199254740993);
}

void TestTableLayer::intRounding()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, expected);
    // Each literal is placed under the key "v" of a one-field JSON object.
    const SupabaseDataRow row(QStringLiteral("t"), QJsonDocument::fromJson("{\"v\":" + json + "}").object());
    QCOMPARE(row.getField<qint64>(QStringLiteral("v")), std::optional<qint64>(expected));
}

void TestTableLayer::conversions()
{
    // "pos" holds a string that itself contains JSON. getField<LatLng> reads the position from
    // that inner text.
    const QJsonObject data = QJsonDocument::fromJson(R"({"d": 2, "s": "x", "b": false, "m": {"k": 1}, "l": [1],
        "n": null, "t": "08:30:00", "pos": "{\"lat\": 1.5, \"lng\": 2}"})")
                                 .object();
    const SupabaseDataRow row(QStringLiteral("t"), data);
    QCOMPARE(row.getField<double>(QStringLiteral("d")), std::optional<double>(2.0));
    QCOMPARE(row.getField<QString>(QStringLiteral("s")), std::optional<QString>(QStringLiteral("x")));
    QCOMPARE(row.getField<bool>(QStringLiteral("b")), std::optional<bool>(false));
    QCOMPARE(row.getField<QJsonObject>(QStringLiteral("m"))->value(QStringLiteral("k")).toInt(), 1);
    QCOMPARE(row.getField<QJsonArray>(QStringLiteral("l"))->size(), 1);
    // Absent and null give nothing, whatever the type.
    QVERIFY(!row.getField<qint64>(QStringLiteral("n")));
    QVERIFY(!row.getField<QString>(QStringLiteral("missing")));
    QVERIFY(!row.getField<QDateTime>(QStringLiteral("n")));
    // PostgresTime::toString includes milliseconds, so 08:30:00 becomes 08:30:00.000.
    QCOMPARE(row.getField<PostgresTime>(QStringLiteral("t"))->toString(), QStringLiteral("08:30:00.000"));
    QCOMPARE(row.getField<LatLng>(QStringLiteral("pos")), std::optional<LatLng>(LatLng{1.5, 2.0}));
}

void TestTableLayer::wrongJsonTypeThrows_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("type"); // 0 int, 1 double, 2 date-time, 3 string, 4 bool, 5 map, 6 LatLng, 7 time
    QTest::newRow("string as int") << QByteArray(R"("7")") << 0;
    QTest::newRow("bool as double") << QByteArray("true") << 1;
    QTest::newRow("number as date-time") << QByteArray("5") << 2;
    QTest::newRow("number as string") << QByteArray("5") << 3;
    QTest::newRow("string as bool") << QByteArray(R"("true")") << 4;
    QTest::newRow("list as map") << QByteArray("[1]") << 5;
    QTest::newRow("number as LatLng") << QByteArray("5") << 6;
    QTest::newRow("number as time") << QByteArray("5") << 7;
}

// A present value of the wrong JSON type throws RowFieldError for each target type. A null or
// absent value gives an empty optional instead.
void TestTableLayer::wrongJsonTypeThrows()
{
    QFETCH(QByteArray, json);
    QFETCH(int, type);
    const SupabaseDataRow row(QStringLiteral("t"), QJsonDocument::fromJson("{\"v\":" + json + "}").object());
    const QString v = QStringLiteral("v");
    switch (type) {
    case 0: QVERIFY_THROWS_EXCEPTION(RowFieldError, row.getField<qint64>(v)); break;
    case 1: QVERIFY_THROWS_EXCEPTION(RowFieldError, row.getField<double>(v)); break;
    case 2: QVERIFY_THROWS_EXCEPTION(RowFieldError, row.getField<QDateTime>(v)); break;
    case 3: QVERIFY_THROWS_EXCEPTION(RowFieldError, row.getField<QString>(v)); break;
    case 4: QVERIFY_THROWS_EXCEPTION(RowFieldError, row.getField<bool>(v)); break;
    case 5: QVERIFY_THROWS_EXCEPTION(RowFieldError, row.getField<QJsonObject>(v)); break;
    case 6: QVERIFY_THROWS_EXCEPTION(RowFieldError, row.getField<LatLng>(v)); break;
    case 7: QVERIFY_THROWS_EXCEPTION(RowFieldError, row.getField<PostgresTime>(v)); break;
    }
}

// Checks LatLng decoding of an object value. "lat" is preferred over "latitude", and a null "lat"
// falls back to it. Longitude comes from "lng" or "longitude". A string "lat" or a missing
// longitude gives an empty optional here, not an exception.
void TestTableLayer::latLng_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("present");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lng");
    QTest::newRow("latitude and lng") << QByteArray(R"({"latitude": 52.2, "lng": 21.0})") << true << 52.2 << 21.0;
    QTest::newRow("lat wins over latitude") << QByteArray(R"({"lat": 1, "latitude": 2, "longitude": 3})") << true << 1.0 << 3.0;
    QTest::newRow("null lat falls back") << QByteArray(R"({"lat": null, "latitude": 2, "lng": 3})") << true << 2.0 << 3.0;
    QTest::newRow("lat as string") << QByteArray(R"({"lat": "52.2", "lng": 21.0})") << false << 0.0 << 0.0;
    QTest::newRow("no longitude") << QByteArray(R"({"lat": 1})") << false << 0.0 << 0.0;
}

void TestTableLayer::latLng()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, present);
    const SupabaseDataRow row(QStringLiteral("t"), QJsonDocument::fromJson("{\"v\":" + json + "}").object());
    const std::optional<LatLng> value = row.getField<LatLng>(QStringLiteral("v"));
    QCOMPARE(value.has_value(), present);
    if (present) {
        QFETCH(double, lat);
        QFETCH(double, lng);
        QCOMPARE(*value, (LatLng{lat, lng}));
    }
    // toString prints each coordinate with at least one decimal, and equal values hash the same.
    QCOMPARE((LatLng{52.2, 21.0}).toString(), QStringLiteral("LatLng(lat: 52.2, lng: 21.0)"));
    QCOMPARE(qHash(LatLng{1, 2}), qHash(LatLng{1, 2}));
}

void TestTableLayer::dateTimes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    // Reference instant, 10:00 UTC. Each row with an offset is expected as that instant in local
    // time.
    const QDateTime utc10(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    QTest::newRow("offset +00:00") << "2024-05-01T10:00:00+00:00" << utc10.toLocalTime();
    // Microseconds are cut to milliseconds: .123456 gives 123 ms.
    QTest::newRow("Z with microseconds") << "2024-05-01T10:00:00.123456Z" << utc10.addMSecs(123).toLocalTime();
    // A space separator and an hour-only offset are accepted: 12:00 at +02 is 10:00 UTC.
    QTest::newRow("hour-only offset") << "2024-05-01 12:00:00+02" << utc10.toLocalTime();
    // Text without an offset is read as local time, and a date alone as local midnight.
    QTest::newRow("no offset is local") << "2024-05-01T10:00:00" << QDateTime(QDate(2024, 5, 1), QTime(10, 0));
    QTest::newRow("date only") << "2024-05-01" << QDateTime(QDate(2024, 5, 1), QTime(0, 0));
    // Text that cannot be parsed, or names a day that does not exist, gives an empty optional
    // rather than an exception.
    QTest::newRow("no date") << "yesterday" << QDateTime();
    QTest::newRow("impossible day") << "2024-02-30T10:00:00Z" << QDateTime();
}

void TestTableLayer::dateTimes()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const SupabaseDataRow row(QStringLiteral("t"), QJsonObject{{"v", text}});
    const std::optional<QDateTime> value = row.getField<QDateTime>(QStringLiteral("v"));
    QCOMPARE(value.has_value(), expected.isValid());
    if (value) {
        QCOMPARE(*value, expected);
        // Every parsed value is returned in local time, whatever offset the text had.
        QCOMPARE(value->timeSpec(), Qt::LocalTime);
    }
}

void TestTableLayer::postgresTime()
{
    // A time of day is given the current date.
    const PostgresTime time = PostgresTime::tryParse(QStringLiteral("08:30:00"));
    QVERIFY(time.time());
    QCOMPARE(time.time()->date(), QDate::currentDate());
    QCOMPARE(time.time()->time(), QTime(8, 30));
    QCOMPARE(time.toIso8601String(), std::optional<QString>(QStringLiteral("08:30:00.000")));
    QCOMPARE(time.toString(), QStringLiteral("08:30:00.000"));

    // A failed parse gives an object with no time, no ISO string and an empty text, and does not
    // throw.
    const PostgresTime nothing = PostgresTime::tryParse(QStringLiteral("half past eight"));
    QVERIFY(!nothing.time());
    QVERIFY(!nothing.toIso8601String());
    QCOMPARE(nothing.toString(), QString());
}

void TestTableLayer::rowEqualityHashAndText()
{
    const QJsonObject data{{"alias", "Bob"}, {"id", 7}, {"avg", 2.5}, {"ok", true}, {"x", QJsonValue()}};
    const BookRow book(data);
    const TagRow tag(data);
    // Comparing the rows as the base type compares their data only, so a book row and a tag row
    // with the same fields are equal.
    QVERIFY(SupabaseDataRow(book) == SupabaseDataRow(tag)); // the table is not compared
    QVERIFY(!(book == BookRow(QJsonObject{{"alias", "Bob"}})));
    // The table name is part of the hash, so equal data from the two tables hashes differently
    // here.
    QVERIFY(qHash(book) != qHash(tag)); // the table name is part of the hash
    QCOMPARE(qHash(book), qHash(BookRow(data)));

    // Keys print in alphabetical order, as QJsonObject keeps them, each with a type label. 7 is
    // labelled int and 2.5 double, and every entry ends with a comma.
    QCOMPARE(book.toString(), QStringLiteral("Table: book\nRow Data: {\n"
                                             "  (String) \"alias\": Bob,\n"
                                             "  (double) \"avg\": 2.5,\n"
                                             "  (int) \"id\": 7,\n"
                                             "  (bool) \"ok\": true,\n"
                                             "  (Null) \"x\": null,\n"
                                             "}"));
    // A row without data prints "{}" on the same line.
    QCOMPARE(TagRow().toString(), QStringLiteral("Table: tag\nRow Data: {}"));
}

void TestTableLayer::neverNullGetterThrows()
{
    // A present id reads back, and a null group_id gives an empty optional. A null alias and an
    // absent cid both throw, because those getters never return empty.
    const ContactRow contact(QJsonObject{{"id", 1}, {"alias", QJsonValue()}, {"group_id", QJsonValue()}});
    QCOMPARE(contact.id(), 1);
    QVERIFY(!contact.groupId());
    QVERIFY_THROWS_EXCEPTION(RowFieldError, contact.alias());
    QVERIFY_THROWS_EXCEPTION(RowFieldError, contact.cid());
    QCOMPARE(BookRow(QJsonObject{{"default", true}}).defaultField(), true);
}

void TestTableLayer::errorDecoding_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    // The Source enum travels through the int columns and is converted back in errorDecoding.
    const int rest = int(BackendError::Source::Rest);
    const int auth = int(BackendError::Source::Auth);
    const int storage = int(BackendError::Source::Storage);
    QTest::newRow("rest") << rest << 406
                          << QByteArray(R"({"code":"PGRST116","details":"The result contains 0 rows","hint":null,"message":"Cannot coerce the result to a single JSON object"})")
                          << 406 << "PGRST116" << "Cannot coerce the result to a single JSON object";
    QTest::newRow("auth, versioned") << auth << 400 << QByteArray(R"({"code":"invalid_credentials","message":"Invalid login credentials"})")
                                     << 400 << "invalid_credentials" << "Invalid login credentials";
    // Here "code" is the HTTP number, so the text code comes from "error_code" and the message
    // from "msg".
    QTest::newRow("auth, unversioned") << auth << 422 << QByteArray(R"({"code":422,"error_code":"user_already_exists","msg":"User already registered"})")
                                       << 422 << "user_already_exists" << "User already registered";
    // The token endpoint form uses "error" as the code and "error_description" as the message.
    QTest::newRow("auth, token endpoint") << auth << 400 << QByteArray(R"({"error":"invalid_grant","error_description":"Invalid Refresh Token"})")
                                          << 400 << "invalid_grant" << "Invalid Refresh Token";
    // The "statusCode" string in the body, "409", replaces the HTTP status 400.
    QTest::newRow("storage names its status") << storage << 400 << QByteArray(R"({"statusCode":"409","error":"Duplicate","message":"The resource already exists"})")
                                              << 409 << "Duplicate" << "The resource already exists";
    // A body that is not valid JSON, including cut-off JSON, gives an empty code and a message
    // built from the HTTP status.
    QTest::newRow("not JSON") << rest << 500 << QByteArray("<html>Bad gateway</html>") << 500 << ""
                              << "The backend answered with status 500 and no readable error";
    QTest::newRow("truncated JSON") << rest << 500 << QByteArray(R"({"code":"XX","mess)") << 500 << ""
                                    << "The backend answered with status 500 and no readable error";
}

void TestTableLayer::errorDecoding()
{
    QFETCH(int, source);
    QFETCH(int, httpStatus);
    QFETCH(QByteArray, body);
    const BackendError error = BackendError::fromHttpReply(BackendError::Source(source), httpStatus, body);
    // QTEST compares each value with the column of that name in the current row.
    QTEST(error.status(), "status");
    QTEST(error.code(), "code");
    QTEST(error.message(), "message");
    QCOMPARE(QString::fromUtf8(error.what()), error.message());
    // isAuthError follows the source alone: it is true only for auth replies.
    QCOMPARE(error.isAuthError(), source == int(BackendError::Source::Auth));
}

QTEST_GUILESS_MAIN(TestTableLayer)
#include "test_table_layer.moc"
