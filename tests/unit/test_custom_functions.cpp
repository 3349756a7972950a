// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/custom_functions.h"

#include <QJsonDocument>
#include <QTest>

using namespace vantrel;

class TestCustomFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty search always matches. Otherwise the search must occur in the text, ignoring case
    // but keeping spaces, and a letter with a diacritic matches only its own upper or lower case
    // form.
    void searchResult_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("found");
        QTest::newRow("empty search") << "Office PC" << "" << true;
        QTest::newRow("case-insensitive") << "Office PC" << "pc" << true;
        QTest::newRow("not contained") << "Office PC" << "pc2" << false;
        QTest::newRow("not trimmed") << "Office PC" << " pc " << false;
        QTest::newRow("inner space") << "Office PC" << "e p" << true;
        QTest::newRow("Polish case") << "ŻÓŁW" << "żół" << true;
        QTest::newRow("no folding") << "ąbc" << "a" << false;
        QTest::newRow("empty text") << "" << "a" << false;
    }

    void searchResult()
    {
        QFETCH(QString, text);
        QFETCH(QString, search);
        QFETCH(bool, found);
        QCOMPARE(vantrel::searchResult(text, search), found);
    }

    void getContactCID_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QVariant>("expected"); // qint64, null for nothing, or the exception's kind
        QTest::newRow("text") << 0 << QVariant(qint64(123456789));
        QTest::newRow("null record") << 1 << QVariant();
        QTest::newRow("no cid") << 2 << QVariant();
        QTest::newRow("null cid") << 3 << QVariant();
        QTest::newRow("number cid") << 4 << QVariant("invalid_argument");
        QTest::newRow("not an integer") << 5 << QVariant("invalid_argument");
        QTest::newRow("negative") << 6 << QVariant(qint64(-5));
        // This row checks that the text is read exactly, past the 2^53 limit of a double.
        QTest::newRow("large") << 7 << QVariant(qint64(9007199254740993));
        QTest::newRow("not an object") << 8 << QVariant("invalid_argument");
        QTest::newRow("empty text") << 9 << QVariant("invalid_argument");
        // Index 10 is one past the last record and -1 is before the first, so both throw
        // out_of_range.
        QTest::newRow("past the end") << 10 << QVariant("out_of_range");
        QTest::newRow("negative index") << -1 << QVariant("out_of_range");
    }

    void getContactCID()
    {
        QFETCH(int, index);
        QFETCH(QVariant, expected);
        // Indexes 0 to 9 each pick one record. A cid counts only as a JSON string holding an
        // integer, so the number 42, 12a, an empty string and a record that is not an object all
        // throw invalid_argument. A null record, a missing cid and a null cid give no value.
        const QJsonArray records = QJsonDocument::fromJson(R"([
            {"cid": "123456789", "alias": "Office"}, null, {"alias": "x"}, {"cid": null}, {"cid": 42},
            {"cid": "12a"}, {"cid": "-5"}, {"cid": "9007199254740993"}, "text", {"cid": ""}
        ])").array();
        QString thrown;
        std::optional<qint64> cid;
        try {
            cid = vantrel::getContactCID(records, index);
        } catch (const std::out_of_range &) {
            thrown = "out_of_range";
        } catch (const std::invalid_argument &) {
            thrown = "invalid_argument";
        }
        // A string in expected names the exception. Any other value means nothing was thrown, and
        // an invalid QVariant stands for an empty result.
        if (expected.typeId() == QMetaType::QString) {
            QCOMPARE(thrown, expected.toString());
        } else {
            QCOMPARE(thrown, QString());
            QCOMPARE(cid.has_value(), expected.isValid());
            if (cid)
                QCOMPARE(*cid, expected.toLongLong());
        }
    }

    void getEmailDomain_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("domain");
        QTest::newRow("plain") << "jan@firma.pl" << "firma.pl";
        // The domain is what follows the first @, up to any later @, and it is empty when there is
        // no @.
        QTest::newRow("two at signs") << "a@b@c" << "b";
        QTest::newRow("no at sign") << "nobody" << "";
    }

    void getEmailDomain()
    {
        QFETCH(QString, email);
        QFETCH(QString, domain);
        QCOMPARE(vantrel::getEmailDomain(email), domain);
    }
};

QTEST_GUILESS_MAIN(TestCustomFunctions)
#include "test_custom_functions.moc"
