// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/csv_reader.h"
#include "import/import_service.h"

#include <QTest>

using vantrel::server::import::CsvError;
using vantrel::server::import::readContactsCsv;

// Registers CsvError with Qt's meta-type system, so QTest::addColumn<CsvError> and QFETCH in the
// refusal table can carry it.
Q_DECLARE_METATYPE(CsvError)

class TestCsvReader : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs each test slot once per row of the table that its same-named *_data slot fills.
    void readsContacts_data();
    void readsContacts();
    void refusesFiles_data();
    void refusesFiles();
    void comparesSecrets();
};

// Expected contacts are written as "cid|name|description" lines.
static QStringList contactsOf(const std::string &csv)
{
    QStringList out;
    // The raw std::string goes straight to the reader, so the bytes seen are exactly those of the
    // test row.
    const auto result = readContactsCsv(csv);
    // A refusal becomes one entry naming the error and line. A row that expected contacts then
    // fails with a readable mismatch in the QCOMPARE output rather than with an empty list.
    if (!result.ok())
        return {QStringLiteral("error %1 at line %2").arg(int(result.error)).arg(result.line)};
    for (const auto &c : result.contacts)
        out << QString::fromStdString(c.cid + "|" + c.name + "|" + c.description);
    return out;
}

void TestCsvReader::readsContacts_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("contacts");

    // The BOM must be dropped before the header is matched, or the first column would not read as
    // "cid". Bob's empty last field gives an empty description.
    QTest::newRow("comma, CRLF, BOM") << QByteArray("\xEF\xBB\xBF" "cid,name,description\r\n123,Alice,Office\r\n456,Bob,\r\n")
                                      << QStringList{"123|Alice|Office", "456|Bob|"};
    QTest::newRow("semicolon, no final line end") << QByteArray("cid;name;description\n1;A;x\n2;B;y")
                                                  << QStringList{"1|A|x", "2|B|y"};
    // A bare CR ends a line just as LF and CRLF do. A header without a description column gives
    // every contact an empty description.
    QTest::newRow("lone CR line ends") << QByteArray("cid,name\r7,Seven\r8,Eight\r")
                                       << QStringList{"7|Seven|", "8|Eight|"};
    // Columns are found by name, ignoring case and order. Unknown columns such as Phone are read
    // and ignored, so the cid comes from the fourth field.
    QTest::newRow("header in any case and order, extra columns")
        << QByteArray("Phone,NAME,Description,CID\n555,Ann,desc,42\n")
        << QStringList{"42|Ann|desc"};
    QTest::newRow("no description column") << QByteArray("cid,name\n9,Nine\n") << QStringList{"9|Nine|"};
    // Inside quotes the comma and the line break stay part of the value, and a doubled quote
    // becomes one quote character.
    QTest::newRow("quoted separator, doubled quote, line break")
        << QByteArray("cid,name,description\n1,\"Doe, John\",\"say \"\"hi\"\"\nand bye\"\n")
        << QStringList{"1|Doe, John|say \"hi\"\nand bye"};
    QTest::newRow("quoted semicolon header") << QByteArray("\"cid\";\"name\"\n\"5\";\"Five; or so\"\n")
                                             << QStringList{"5|Five; or so|"};
    // A record made only of separators (";;") and a line of blanks are skipped like empty lines,
    // instead of failing as an empty cid.
    QTest::newRow("blank lines and empty records skipped")
        << QByteArray("\n\ncid;name;description\n\n1;A;\n;;\n  \n2;B;\n\n")
        << QStringList{"1|A|", "2|B|"};
    // Blanks outside the quotes are trimmed, while the comma inside the quoted name is kept.
    QTest::newRow("blanks around values and quotes trimmed")
        << QByteArray("cid, name\n 12 , \"Name, Inc\" \n") << QStringList{"12|Name, Inc|"};
    // Extra fields beyond the header are accepted when empty. Compare the TooManyFields row below,
    // where the extra field holds text.
    QTest::newRow("trailing empty fields") << QByteArray("cid,name\n3,C,,\n") << QStringList{"3|C|"};
    // A record shorter than the header leaves the missing columns empty.
    QTest::newRow("missing trailing fields") << QByteArray("cid,name,description\n3,C\n") << QStringList{"3|C|"};
    QTest::newRow("header only") << QByteArray("cid,name\n") << QStringList{};
    QTest::newRow("UTF-8 text") << QByteArray("cid,name\n1,Zażółć gęślą jaźń 😀\n")
                                << QStringList{QString::fromUtf8("1|Zażółć gęślą jaźń 😀|")};
    // Eighteen digits is the longest cid accepted; the 19-digit row below is refused.
    QTest::newRow("18-digit cid") << QByteArray("cid,name\n123456789012345678,Max\n")
                                  << QStringList{"123456789012345678|Max|"};
}

void TestCsvReader::readsContacts()
{
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, contacts);
    QCOMPARE(contactsOf(csv.toStdString()), contacts);
}

void TestCsvReader::refusesFiles_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<CsvError>("error");
    QTest::addColumn<int>("line");

    QTest::newRow("no bytes") << QByteArray() << CsvError::Empty << 0;
    QTest::newRow("BOM and blanks") << QByteArray("\xEF\xBB\xBF \r\n\n") << CsvError::Empty << 0;
    // The explicit length keeps the embedded NUL and the bytes after it, which the plain char*
    // constructor would cut off.
    QTest::newRow("NUL byte") << QByteArray("cid,name\n1,A\0B\n", 16) << CsvError::NotText << 0;
    QTest::newRow("PNG header") << QByteArray("\x89PNG\r\n\x1a\n") << CsvError::NotText << 0;
    // Any byte sequence that is not valid UTF-8 is refused as NotText. Files in other encodings
    // are not converted.
    QTest::newRow("Latin-2 text") << QByteArray("cid,name\n1,\xb1\xe6\n") << CsvError::NotText << 0;
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE" "c\0i\0d\0", 8) << CsvError::NotText << 0;
    // Overlong UTF-8 forms count as invalid text, not as the character they would spell.
    QTest::newRow("overlong UTF-8") << QByteArray("cid,name\n1,\xC0\xAF\n") << CsvError::NotText << 0;
    // The first non-blank line is always taken as the header, so a file of data only fails because
    // "123" and "Alice" name no required column.
    QTest::newRow("no header") << QByteArray("123,Alice\n") << CsvError::MissingColumns << 0;
    QTest::newRow("name column missing") << QByteArray("cid,alias\n1,A\n") << CsvError::MissingColumns << 0;
    QTest::newRow("letters in cid") << QByteArray("cid,name\n1,A\n12a,B\n") << CsvError::BadCid << 3;
    QTest::newRow("negative cid") << QByteArray("cid;name\n-5;A\n") << CsvError::BadCid << 2;
    QTest::newRow("empty cid") << QByteArray("cid,name\n,A\n") << CsvError::BadCid << 2;
    QTest::newRow("19-digit cid") << QByteArray("cid,name\n1234567890123456789,A\n") << CsvError::BadCid << 2;
    QTest::newRow("missing name") << QByteArray("cid,name\n1,A\n2,  \n") << CsvError::MissingName << 3;
    QTest::newRow("line count after multi-line field")
        << QByteArray("cid,name,description\n1,A,\"two\r\nlines\"\n\n2,B,ok\nx,C,\n") << CsvError::BadCid << 6;
    QTest::newRow("unclosed quote names its record's line")
        << QByteArray("cid,name\n1,A\n2,\"B\n3,C\n") << CsvError::UnclosedQuote << 3;
    QTest::newRow("text after closing quote") << QByteArray("cid,name\n1,\"A\"x\n") << CsvError::TextAfterQuote << 2;
    // The unquoted comma splits "Doe, John" into a third, non-empty field, one more than the two
    // header columns.
    QTest::newRow("more fields than header") << QByteArray("cid,name\n1,Doe, John\n") << CsvError::TooManyFields << 2;
}

void TestCsvReader::refusesFiles()
{
    QFETCH(QByteArray, csv);
    QFETCH(CsvError, error);
    QFETCH(int, line);
    // The view takes its size from the array, so embedded NUL bytes reach the reader.
    const auto result = readContactsCsv(std::string_view(csv.constData(), size_t(csv.size())));
    QCOMPARE(result.error, error);
    QCOMPARE(int(result.line), line);
    // A refused file yields no contacts at all, even for records read before the failing line.
    QVERIFY(result.contacts.empty());
}

void TestCsvReader::comparesSecrets()
{
    using vantrel::server::constantTimeEquals;
    // Equal strings compare equal; a difference in the last byte alone must be caught.
    QVERIFY(constantTimeEquals("abcdefghijklm", "abcdefghijklm"));
    QVERIFY(!constantTimeEquals("abcdefghijklm", "abcdefghijklX"));
    // Strings of different length are unequal, even when one is a prefix of the other.
    QVERIFY(!constantTimeEquals("abcdefghijklm", "abcdefghijkl"));
    // A trailing NUL is an ordinary byte here, so lengths are compared, not C-string ends.
    QVERIFY(!constantTimeEquals("abc", std::string_view("abc\0", 4)));
    QVERIFY(!constantTimeEquals("", "a"));
}

// Runs without a QCoreApplication, as neither the reader nor the comparison needs an event loop.
QTEST_APPLESS_MAIN(TestCsvReader)
#include "test_csv_reader.moc"
