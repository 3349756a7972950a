// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding of contact_list_view answers straight into list entries.
#include "backend/supabase/backend_error.h"
#include "backend/supabase/database/row.h"
#include "pages/contact_list_page/contact_list_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

using namespace vantrel;

namespace {
/// JSON written with single quotes, for readable fixtures.
QByteArray json(const char *text)
{
    // Every single quote becomes a double quote, so a backslash before a single quote in a fixture
    // turns into an escaped double quote inside a JSON string.
    return QByteArray(text).replace('\'', '"');
}
}

class TestContactListReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void columnsAndConversions()
    {
        // The first row adds an unknown field whose string holds brackets, and the whole field
        // must be skipped. The later rows carry fractions, a negative value, exponent notation, a
        // cid past 2^53, and no fields at all.
        const QByteArray answer = json(
            " [ {'id': 7, 'user_id': 'u', 'book_id': 2, 'group_id': null, 'tag_id': 9, 'cid': 123456789,"
            "    'alias': 'Biuro \\'A\\' \\\\ \\u0105\\ud83d\\ude00\\n', 'avatar_url': 'http://x/img/a.png',"
            "    'favourite': true, 'hidden': false, 'extra': {'a': [1, {'b': ']}'}]}},"
            "  {'id': 2.5, 'group_id': -2.5, 'cid': 1e3, 'alias': '', 'avatar_url': 'http://x/img/a.png'},"
            "  {'cid': 9007199254740993},"
            "  {} ] ");
        const std::vector<ContactEntry> rows = decodeContactList(answer);
        QCOMPARE(rows.size(), size_t(4));
        QCOMPARE(rows[0].id, 7);
        QCOMPARE(rows[0].bookId, 2);
        // A null group_id reads as 0.
        QCOMPARE(rows[0].groupId, 0);
        QCOMPARE(rows[0].tagId, 9);
        QCOMPARE(rows[0].cid, std::optional<qint64>(123456789));
        QCOMPARE(rows[0].alias, QString::fromUtf8("Biuro \"A\" \\ ą😀\n"));
        QVERIFY(rows[0].favourite);
        QVERIFY(!rows[0].hidden);
        QCOMPARE(rows[1].id, 3);        // halves away from zero
        QCOMPARE(rows[1].groupId, -3);
        // 1e3 is accepted as the integer 1000.
        QCOMPARE(rows[1].cid, std::optional<qint64>(1000));
        // The same avatar text in a later row reuses the first row's string data instead of making
        // a new copy.
        QVERIFY(rows[1].avatarUrl.isSharedWith(rows[0].avatarUrl));
        QCOMPARE(rows[2].cid, std::optional<qint64>(9007199254740993LL)); // exact beyond 2^53
        // A row without a cid leaves the optional empty, and a missing alias gives an empty
        // string.
        QCOMPARE(rows[3].cid, std::optional<qint64>());
        QCOMPARE(rows[3].alias, QString());
    }

    // A field of the wrong JSON type throws RowFieldError instead of being converted, so the text
    // '7' is not accepted as an id.
    void wrongTypes_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("alias as number") << json("[{'alias': 5}]");
        QTest::newRow("id as text") << json("[{'id': '7'}]");
        QTest::newRow("favourite as text") << json("[{'favourite': 'true'}]");
        QTest::newRow("cid as object") << json("[{'cid': {'x': 1}}]");
    }
    void wrongTypes()
    {
        QFETCH(QByteArray, answer);
        QVERIFY_THROWS_EXCEPTION(RowFieldError, decodeContactList(answer));
    }

    void malformedAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        for (const char *text : {"", "{}", "[", "[1]", "[{'id':1}", "[{'id':1},]", "[{'id' 1}]", "[{'alias':'a\nb'}]", "[]x",
                                 "[{'alias':'\\x'}]", "[{'id':-}]", "[{'id':tru}]", "[{'alias':'\\u12'}]"})
            QTest::newRow(text) << json(text);
    }
    void malformedAnswers()
    {
        QFETCH(QByteArray, answer);
        QVERIFY_THROWS_EXCEPTION(BackendError, decodeContactList(answer));
    }

    // Whatever the JSON writer produces for any alias, the reader gives back the same text.
    void agreesWithTheJsonWriter()
    {
        // A fixed seed keeps the 500 aliases the same on every run. The pool mixes characters that
        // JSON must escape with characters outside the Basic Multilingual Plane, which UTF-16
        // stores as surrogate pairs.
        QRandomGenerator random(7);
        QJsonArray rows;
        QStringList aliases;
        for (int i = 0; i < 500; ++i) {
            QString alias;
            const int length = random.bounded(12);
            for (int c = 0; c < length; ++c) {
                const char32_t pool[] = {U'a', U'Z', U' ', U'"', U'\\', U'/', U'\n', U'\t', U'\x01', U'ą', U'Ł', U'€', U'😀', U'𝄞'};
                const char32_t code = pool[random.bounded(int(std::size(pool)))];
                alias += QString::fromUcs4(&code, 1);
            }
            aliases.append(alias);
            rows.append(QJsonObject{{"id", i + 1}, {"alias", alias}, {"cid", qint64(random.bounded(1000000))}});
        }
        // toJson writes indented output by default, so the reader also meets newlines and spaces
        // between tokens.
        const std::vector<ContactEntry> decoded = decodeContactList(QJsonDocument(rows).toJson());
        QCOMPARE(decoded.size(), size_t(500));
        for (int i = 0; i < 500; ++i) {
            QCOMPARE(decoded[size_t(i)].alias, aliases[i]);
            QCOMPARE(decoded[size_t(i)].cid, std::optional<qint64>(rows[i].toObject().value("cid").toInteger()));
        }
    }
};

QTEST_GUILESS_MAIN(TestContactListReader)
#include "test_contact_list_reader.moc"
