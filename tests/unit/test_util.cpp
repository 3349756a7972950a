// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/brisk_util.h"
#include "support/recording_url_handler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QTimeZone>

using namespace vantrel;

namespace {

// Wrapping the text in brackets lets any JSON value, even a bare string or number, parse as a
// one-element array. On a parse error the array is empty, and at(0) then returns an undefined
// value.
QJsonValue json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

/// The error text of launchURL(url), or "" when it succeeded. (QCoro::waitFor itself would hang on a
/// task that throws, so the exception is caught inside a coroutine.)
QString launchFailure(const QString &url)
{
    // The lambda takes url by value, so the coroutine keeps its own copy across the suspension.
    const auto attempt = [](QString url) -> QCoro::Task<QString> {
        try {
            co_await launchURL(url);
        } catch (const LaunchUrlError &e) {
            co_return e.message();
        }
        co_return QString();
    };
    // waitFor runs an event loop until the task finishes.
    return QCoro::waitFor(attempt(url));
}

}

class TestUtil : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Removes any handler a test installed, so the next test starts with none.
    void cleanup() { setUrlHandler(nullptr); }

    // A format is either a skeleton such as yMMMd, which each locale expands its own way, or an
    // explicit pattern used as written.
    void dateTimeFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("yMMMd en") << "yMMMd" << "en" << "Feb 5, 2025";
        QTest::newRow("yMMMd pl") << "yMMMd" << "pl" << "5 lut 2025";
        QTest::newRow("Hm en") << "Hm" << "en" << "14:07";
        QTest::newRow("Hm pl") << "Hm" << "pl" << "14:07";
        QTest::newRow("explicit pattern pl") << "d MMMM y" << "pl" << "5 lutego 2025";
        QTest::newRow("explicit pattern en") << "d MMM y" << "en" << "5 Feb 2025";
        QTest::newRow("yMd en") << "yMd" << "en" << "2/5/2025";
        QTest::newRow("yMd pl") << "yMd" << "pl" << "5.02.2025";
    }

    void dateTimeFormat()
    {
        QFETCH(QString, format);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // The time is 2025-02-05 14:07:30 UTC. Every format here drops the seconds.
        const QDateTime when(QDate(2025, 2, 5), QTime(14, 7, 30), Qt::UTC);
        QCOMPARE(vantrel::dateTimeFormat(format, when, locale), expected);
        // The wall clock of the value is shown, whatever its zone.
        const QDateTime warsaw(QDate(2025, 2, 5), QTime(14, 7, 30), QTimeZone("Europe/Warsaw"));
        QCOMPARE(vantrel::dateTimeFormat(format, warsaw, locale), expected);
    }

    void dateTimeFormatAbsent()
    {
        // An invalid QDateTime gives an empty string, both for a skeleton and for relative.
        QCOMPARE(vantrel::dateTimeFormat("yMMMd", QDateTime(), "pl"), "");
        QCOMPARE(vantrel::dateTimeFormat("relative", QDateTime(), "en"), "");
    }

    void relative_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("now en") << qint64(5) << "en" << "now";
        QTest::newRow("now pl") << qint64(5) << "pl" << "teraz";
        QTest::newRow("minutes en") << qint64(5 * 60) << "en" << "5 minutes ago";
        QTest::newRow("minutes pl") << qint64(5 * 60) << "pl" << "5 minut temu";
        QTest::newRow("hours en") << qint64(3 * 3600) << "en" << "3 hours ago";
        QTest::newRow("days pl") << qint64(3 * 86400) << "pl" << "3 dni temu";
        QTest::newRow("years en") << qint64(800 * 86400) << "en" << "2 years ago";
        // The en_short locale uses abbreviated units.
        QTest::newRow("short en") << qint64(5 * 60) << "en_short" << "5 min. ago";
    }

    void relative()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // Times are set relative to now so the gaps hold. 800 days is about 2.19 years and is
        // shown as 2 years.
        QCOMPARE(vantrel::dateTimeFormat("relative", QDateTime::currentDateTime().addSecs(-secondsAgo), locale), expected);
    }

    void maybeHandleOverflow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fits exactly") << "Contacts" << 8 << "Contacts";
        // max counts characters, and the ellipsis is added on top of them: 7 keeps "Contact" and
        // then appends ….
        QTest::newRow("one too long") << "Contacts" << 7 << "Contact…";
        QTest::newRow("Polish") << "Łódź-Żółć" << 4 << "Łódź…";
        QTest::newRow("empty") << "" << 3 << "";
        // The emoji is one surrogate pair (two UTF-16 units) but counts as one character, so max 3
        // keeps a, b and the whole emoji.
        QTest::newRow("emoji not split") << QString::fromUtf8("ab\U0001F600cd") << 3 << QString::fromUtf8("ab\U0001F600…");
    }

    void maybeHandleOverflow()
    {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QString, expected);
        QCOMPARE(vantrel::maybeHandleOverflow(text, max), expected);
    }

    void responsiveVisibility_data()
    {
        // The breakpoints: below 479 is phone, 479 up to below 767 is tablet, 767 to 990 is
        // tabletLandscape, and 991 and above is desktop. 766.5 shows the bounds are compared as
        // real numbers.
        QTest::addColumn<qreal>("width");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("478") << 478.0 << "phone";
        QTest::newRow("479") << 479.0 << "tablet";
        QTest::newRow("766.5") << 766.5 << "tablet";
        QTest::newRow("767") << 767.0 << "tabletLandscape";
        QTest::newRow("990") << 990.0 << "tabletLandscape";
        QTest::newRow("991") << 991.0 << "desktop";
    }

    void responsiveVisibility()
    {
        QFETCH(qreal, width);
        QFETCH(QString, chosen);
        // Only the chosen flag is false, so the result tells which one was used.
        const bool result = vantrel::responsiveVisibility(width, chosen != "phone", chosen != "tablet", chosen != "tabletLandscape",
                                                          chosen != "desktop");
        QVERIFY(!result);
        // With no flags given, every width is visible.
        QVERIFY(vantrel::responsiveVisibility(width));
    }

    void responsiveVisibilityFromQml()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // Width 500 falls in the tablet range and the tablet flag is false, so shown starts false.
        // At 400 the phone flag (true) applies, and the binding re-evaluates when width changes.
        component.setData("import QtQml\nimport Vantrel\nQtObject {\n  property real width: 500\n"
                          "  property bool shown: BriskUtil.responsiveVisibility(width, true, false)\n"
                          "  property string cut: BriskUtil.maybeHandleOverflow(\"Contacts\", 7)\n}\n",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("shown").toBool(), false);
        object->setProperty("width", 400);
        QCOMPARE(object->property("shown").toBool(), true);
        QCOMPARE(object->property("cut").toString(), "Contact…");
    }

    void getJsonField_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isForList");
        QTest::addColumn<QString>("expected"); // compact JSON
        // Results are compared as compact JSON. QJsonObject prints keys in sorted order, so the
        // root appears as a, message, n rather than in source order.
        QTest::newRow("root") << "$" << false << R"({"a":{"b":[1,2,{"c":"x"}]},"message":"ok","n":null})";
        QTest::newRow("name") << "$.message" << false << R"("ok")";
        QTest::newRow("bracket name") << "$['message']" << false << R"("ok")";
        QTest::newRow("nested") << "$.a.b[2].c" << false << R"("x")";
        QTest::newRow("index") << "$.a.b[0]" << false << "1";
        QTest::newRow("negative index") << "$.a.b[-1].c" << false << R"("x")";
        QTest::newRow("wildcard") << "$.a.b[*]" << false << R"([1,2,{"c":"x"}])";
        // Recursive descent finds one c here, which is returned as a plain value, not an array.
        QTest::newRow("recursive") << "$..c" << false << R"("x")";
        // The list flag wraps a single match in an array but leaves a match that is already an
        // array alone.
        QTest::newRow("list flag wraps a single value") << "$.message" << true << R"(["ok"])";
        QTest::newRow("list flag keeps a list") << "$.a.b" << true << R"([1,2,{"c":"x"}])";
        // Every failure gives JSON null: a missing key, a null value, an index out of range, a
        // name used on an array, a missing leading $, or an unclosed bracket. With the list flag,
        // no match is null, not an empty array.
        QTest::newRow("no match") << "$.missing" << false << "null";
        QTest::newRow("no match with list flag") << "$.missing.deeper" << true << "null";
        QTest::newRow("null value") << "$.n" << false << "null";
        QTest::newRow("index out of range") << "$.a.b[3]" << false << "null";
        QTest::newRow("name on an array") << "$.a.b.c" << false << "null";
        QTest::newRow("malformed") << "message" << false << "null";
        QTest::newRow("unclosed bracket") << "$.a[0" << false << "null";
    }

    void getJsonField()
    {
        QFETCH(QString, path);
        QFETCH(bool, isForList);
        QFETCH(QString, expected);
        const QJsonValue response = json(R"({"message":"ok","n":null,"a":{"b":[1,2,{"c":"x"}]}})");
        const QJsonValue result = vantrel::getJsonField(response, path, isForList);
        // A bare value cannot be a JSON document, so it is wrapped in an array and the outer
        // brackets are cut off: ["ok"] becomes "ok".
        const QByteArray compact = QJsonDocument(QJsonArray{result}).toJson(QJsonDocument::Compact);
        QCOMPARE(QString::fromUtf8(compact.mid(1, compact.size() - 2)), expected);
    }

    // Several matches come back as one array in document order. Recursive descent also finds the
    // cid nested inside x.
    void getJsonFieldSeveralMatches()
    {
        const QJsonValue records = json(R"({"rows":[{"cid":"1"},{"cid":"2"},{"x":{"cid":"3"}}]})");
        QCOMPARE(vantrel::getJsonField(records, "$.rows[*].cid"), QJsonValue(QJsonArray{"1", "2"}));
        QCOMPARE(vantrel::getJsonField(records, "$..cid"), QJsonValue(QJsonArray{"1", "2", "3"}));
        QCOMPARE(vantrel::getJsonField(records, "$..['cid']"), QJsonValue(QJsonArray{"1", "2", "3"}));
    }

    // A whole double becomes an int. A fraction or a string is returned unchanged rather than
    // forced, and a null stays null.
    void castToType_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("null") << QVariant() << int(QMetaType::Int) << QVariant();
        QTest::newRow("int to double") << QVariant(3) << int(QMetaType::Double) << QVariant(3.0);
        QTest::newRow("whole double to int") << QVariant(4.0) << int(QMetaType::Int) << QVariant(4);
        QTest::newRow("fraction stays") << QVariant(4.5) << int(QMetaType::Int) << QVariant(4.5);
        QTest::newRow("text stays") << QVariant("4") << int(QMetaType::Int) << QVariant("4");
    }

    void castToType()
    {
        QFETCH(QVariant, value);
        QFETCH(int, type);
        QFETCH(QVariant, expected);
        const QVariant result = vantrel::castToType(value, QMetaType(type));
        // The type id is compared first because QVariant equality compares numbers by value, so 4
        // and 4.0 alone would compare equal.
        QCOMPARE(result.typeId(), expected.typeId());
        QCOMPARE(result, expected);
    }

    void lists()
    {
        // divide puts the separator between elements, so an empty or one-element list gets none.
        QCOMPARE(divide(QList<int>{}, 0), QList<int>{});
        QCOMPARE(divide(QList<int>{1}, 0), QList<int>{1});
        QCOMPARE(divide(QList<int>{1, 2, 3}, 0), (QList<int>{1, 0, 2, 0, 3}));
        QCOMPARE(withoutNulls(QList<std::optional<int>>{1, std::nullopt, 3}), (QList<int>{1, 3}));
        // Both an invalid QVariant and one holding nullptr count as null.
        QCOMPARE(withoutNulls(QVariantList{1, QVariant(), QVariant::fromValue(nullptr), "a"}), (QVariantList{1, "a"}));
        const auto pairs = enumerate(QStringList{"a", "b"});
        QCOMPARE(pairs.size(), 2);
        QCOMPARE(pairs.at(1).first, 1);
        QCOMPARE(pairs.at(1).second, "b");
    }

    // safeSetState runs the callback only while the guarded object exists and returns whether it
    // ran. QPointer becomes null once the object is deleted.
    void safeSetStateSkipsAClosedPage()
    {
        auto *page = new QObject;
        QPointer<QObject> guard(page);
        int changes = 0;
        QVERIFY(safeSetState(guard, [&] { ++changes; }));
        delete page;
        QVERIFY(!safeSetState(guard, [&] { ++changes; }));
        QCOMPARE(changes, 1);
    }

    void launchUrlHandsTheUrlOver()
    {
        // The recording handler replaces the real one and keeps every URL it is given; cleanup
        // removes it.
        const auto handler = testing::RecordingUrlHandler::install();
        QCOMPARE(launchFailure("vantrel-remote://connect/123456789"), "");
        QCOMPARE(launchFailure("mailto:support@example.com"), "");
        QCOMPARE(handler->urls, (QStringList{"vantrel-remote://connect/123456789", "mailto:support@example.com"}));
    }

    void launchUrlFailures_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("handlerError");
        QTest::addColumn<QString>("expected");
        QTest::newRow("handler refuses") << "https://example.com" << "no handler for https"
                                         << "Could not launch https://example.com: no handler for https";
        // Text without a scheme is rejected before the handler is asked, so no URL is recorded.
        QTest::newRow("relative text never reaches the handler") << "--help" << ""
                                                                 << "Could not launch --help: not an absolute URL";
        // A space in the host makes the URL invalid.
        QTest::newRow("invalid") << "http://exa mple.com" << "" << "Could not launch http://exa mple.com: not a valid URL";
    }

    void launchUrlFailures()
    {
        QFETCH(QString, url);
        QFETCH(QString, handlerError);
        QFETCH(QString, expected);
        const auto handler = testing::RecordingUrlHandler::install();
        if (!handlerError.isEmpty())
            handler->failure = handlerError;
        QCOMPARE(launchFailure(url), expected);
        // The handler receives the URL only in the refusing case.
        QCOMPARE(handler->urls.size(), handlerError.isEmpty() ? 0 : 1);
    }

    /// The real handler: the program gets the URL as its one argument, and its failure text comes back.
    void xdgOpenHandler_data()
    {
        // true exits with 0, false exits with 1, and a missing path cannot be started at all.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("expectedError");
        QTest::newRow("accepts") << "true" << "";
        QTest::newRow("exits non-zero") << "false" << "false exited with status 1";
        QTest::newRow("missing program") << "/nonexistent/xdg-open" << "No such file or directory";
    }

    void xdgOpenHandler()
    {
        QFETCH(QString, program);
        QFETCH(QString, expectedError);
        XdgOpenUrlHandler handler(program);
        // The handler returns nullopt on success and the error text otherwise. The space in the
        // path checks that the URL is encoded.
        const std::optional<QString> error = QCoro::waitFor(handler.open(QUrl("https://example.com/a b")));
        if (expectedError.isEmpty())
            QVERIFY2(!error, qPrintable(error.value_or(QString())));
        else
            QVERIFY2(error && error->contains(expectedError), qPrintable(error.value_or("(accepted)")));
    }

    void xdgOpenReportsTheHandlersMessage()
    {
        QTemporaryDir dir;
        const QString script = dir.filePath("opener");
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The script writes its argument to stderr and exits with 4. The handler returns that
        // stderr text as the error.
        file.write("#!/bin/sh\necho \"cannot open $1\" >&2\nexit 4\n");
        file.close();
        // Owner read and execute permissions are enough for the script to be run.
        file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        XdgOpenUrlHandler handler(script);
        const auto error = QCoro::waitFor(handler.open(QUrl("https://example.com/x;rm -rf y")));
        // QUrl encodes the spaces as %20 and keeps the semicolon. The echoed text shows the whole
        // URL arrived as one argument, with no shell splitting it.
        QCOMPARE(error.value_or(QString()), "cannot open https://example.com/x;rm%20-rf%20y");
    }
};

QTEST_MAIN(TestUtil)
#include "test_util.moc"
