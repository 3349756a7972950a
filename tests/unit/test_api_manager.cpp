// SPDX-License-Identifier: GPL-3.0-or-later
// The import service client: its call description, body rules, reply decoding, the multipart
// request it sends, and failures that become status -1.
#include "app/configuration.h"
#include "backend/api_requests/api_calls.h"
#include "backend/api_requests/api_manager.h"
#include "support/await_task.h"
#include "support/fake_http_peer.h"
#include "support/log_capture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// Sent as the import service's bearer token; multipartRequestAsSent checks that it reaches the
// Authorization header but never the captured log.
const QString kToken = QStringLiteral("tok-123456789");

// Only the name and bytes are set; the three empty optionals print as null in toStringMap (height,
// width, blurHash).
BriskUploadedFile fileNamed(const QString &name, const QByteArray &bytes)
{
    return BriskUploadedFile{name, bytes, std::nullopt, std::nullopt, std::nullopt};
}

// Replaces the whole configuration, so backend and import service share one address and every
// field not set here keeps its default. Each test calls it before a call, since options() reads
// the import URL and token from the configuration in force.
void configureImport(const QString &url)
{
    Configuration config;
    config.backendUrl = url;
    config.backendAnonKey = QStringLiteral("anon");
    config.importServiceUrl = url;
    config.importServiceToken = kToken;
    setConfiguration(config);
}

}

class TestApiManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void texts();
    void callOptions();
    void createBodyAndMaps();
    void isFile();
    void replyDecoding_data();
    void replyDecoding();
    void replyFields();
    void multipartRequestAsSent();
    void statuses_data();
    void statuses();
    void failuresGiveMinusOne();
};

// Keeps the calls to the silent and truncated peers in failuresGiveMinusOne short instead of
// waiting on a peer that never finishes.
void TestApiManager::initTestCase()
{
    ApiManager::instance().setTransferTimeout(500);
}

void TestApiManager::texts()
{
    QCOMPARE(toString(ApiCallType::POST), QStringLiteral("ApiCallType.POST"));
    QCOMPARE(toString(BodyType::MULTIPART), QStringLiteral("BodyType.MULTIPART"));
}

void TestApiManager::callOptions()
{
    configureImport(QStringLiteral("https://import.example.com/"));
    const BriskUploadedFile file = fileNamed(QStringLiteral("1.csv"), "cid,name\n");
    const ApiCallOptions options = ImportContactsApiCallCall::options(file);
    QCOMPARE(options.callName, QStringLiteral("importContactsApiCall"));
    QVERIFY(options.callType == ApiCallType::POST);
    QCOMPARE(options.apiUrl, QStringLiteral("https://import.example.com/contacts.php"));
    QCOMPARE(options.headers.value(QStringLiteral("Authorization")).toString(), QStringLiteral("Bearer ") + kToken);
    QCOMPARE(options.headers.value(QStringLiteral("Content-Type")).toString(), QStringLiteral("multipart/form-data"));
    QCOMPARE(options.params.value(QStringLiteral("uploaded_file")).value<BriskUploadedFile>(), file);
    QVERIFY(options.bodyType == BodyType::MULTIPART);
    QVERIFY(!options.body);
    QVERIFY(options.returnBody && !options.encodeBodyUtf8 && !options.decodeUtf8 && !options.cache
            && !options.isStreamingApi && !options.alwaysAllowBody);
    // Options compare field by field: changing only cache is enough to make them unequal.
    QVERIFY(options == ImportContactsApiCallCall::options(file)); // compared by value
    ApiCallOptions other = options;
    other.cache = true;
    QVERIFY(!(options == other));
}

// createBody adds a multipart Content-Type only when no such header exists, matching the name
// without regard to case: "content-TYPE" is kept and no second entry appears. A JSON body type
// with no body adds nothing.
void TestApiManager::createBodyAndMaps()
{
    QVariantMap headers{{"Authorization", "Bearer x"}};
    ApiManager::createBody(headers, {}, BodyType::MULTIPART);
    QCOMPARE(headers.value(QStringLiteral("Content-Type")).toString(), QStringLiteral("multipart/form-data"));

    QVariantMap own{{"content-TYPE", "multipart/mixed"}};
    ApiManager::createBody(own, {}, BodyType::MULTIPART);
    QCOMPARE(own.size(), 1);

    QVariantMap json;
    ApiManager::createBody(json, {}, BodyType::JSON);
    QVERIFY(json.isEmpty());

    // Numbers and booleans become plain text; a file becomes a description with its byte count (2
    // for "xy"), not its contents.
    const QMap<QString, QString> texts = ApiManager::toStringMap(
        {{"n", 3}, {"b", true}, {"f", QVariant::fromValue(fileNamed(QStringLiteral("a.csv"), "xy"))}});
    QCOMPARE(texts.value(QStringLiteral("n")), QStringLiteral("3"));
    QCOMPARE(texts.value(QStringLiteral("b")), QStringLiteral("true"));
    QCOMPARE(texts.value(QStringLiteral("f")),
             QStringLiteral("BriskUploadedFile(name: a.csv, bytes: 2, height: null, width: null, blurHash: null,)"));
}

// A list counts as a file by its first element only: {file, 3} is a file, {3, file} is not, and an
// empty list is not. A string that looks like a file name is not a file.
void TestApiManager::isFile()
{
    const QVariant file = QVariant::fromValue(fileNamed(QStringLiteral("a"), "x"));
    QVERIFY(vantrel::isFile(file));
    QVERIFY(vantrel::isFile(QVariantList{file, file}));
    QVERIFY(vantrel::isFile(QVariantList{file, 3}));
    QVERIFY(!vantrel::isFile(QVariantList{3, file}));
    QVERIFY(!vantrel::isFile(QVariantList{}));
    QVERIFY(!vantrel::isFile(QStringLiteral("a.csv")));
}

// Success depends on the status alone, 200 to 299 inclusive: 299 succeeds, 300 and 500 fail even
// with a success body. jsonBody is set whenever the body parses, "[]" included, and is empty for
// HTML or no body.
void TestApiManager::replyDecoding_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("hasJson");
    QTest::addColumn<bool>("succeeded");
    QTest::newRow("200 JSON") << 200 << QByteArray(R"({"type":"success"})") << true << true;
    QTest::newRow("299") << 299 << QByteArray("[]") << true << true;
    QTest::newRow("500 saying success still failed") << 500 << QByteArray(R"({"type":"success"})") << true << false;
    QTest::newRow("200 not JSON") << 200 << QByteArray("<html>") << false << true;
    QTest::newRow("empty body") << 204 << QByteArray() << false << true;
    QTest::newRow("300") << 300 << QByteArray("{}") << true << false;
}

void TestApiManager::replyDecoding()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    const ApiCallResponse response = ApiCallResponse::fromHttpResponse(status, body);
    QCOMPARE(response.statusCode, status);
    QTEST(response.jsonBody.has_value(), "hasJson");
    QTEST(response.succeeded(), "succeeded");
}

// A missing field gives an empty optional, a field of the wrong type throws JsonFieldError, and a
// single object under data is treated as a one-element list. A value that is not an object gives
// no type at all.
void TestApiManager::replyFields()
{
    const QJsonValue success = QJsonDocument::fromJson(
        R"({"type":"success","filename":"c.csv","data":[{"cid":"1","name":"a","description":""},{"cid":"2","name":"b","description":"x"}]})")
                                   .object();
    QCOMPARE(ImportContactsApiCallCall::type(success), std::optional<QString>("success"));
    QCOMPARE(ImportContactsApiCallCall::filename(success), std::optional<QString>("c.csv"));
    QVERIFY(!ImportContactsApiCallCall::message(success));
    QCOMPARE(ImportContactsApiCallCall::data(success)->size(), 2);

    const QJsonValue single = QJsonDocument::fromJson(R"({"data":{"cid":"7","name":"n"}})").object();
    QCOMPARE(ImportContactsApiCallCall::data(single)->size(), 1);
    QCOMPARE(ImportContactsApiCallCall::data(single)->first().toObject().value("cid").toString(), QStringLiteral("7"));

    const QJsonValue wrong = QJsonDocument::fromJson(R"({"type":5,"message":["x"]})").object();
    QVERIFY_THROWS_EXCEPTION(JsonFieldError, ImportContactsApiCallCall::type(wrong));
    QVERIFY_THROWS_EXCEPTION(JsonFieldError, ImportContactsApiCallCall::message(wrong));
    QVERIFY(!ImportContactsApiCallCall::data(wrong));
    QVERIFY(!ImportContactsApiCallCall::type(QJsonValue()));
}

// FakeHttpPeer keeps each raw request, so the test checks the bytes on the wire: path, bearer
// token, boundary, the one part with its file name, and text/csv taken from the .csv extension.
void TestApiManager::multipartRequestAsSent()
{
    FakeHttpPeer peer;
    peer.answer(200, R"({"type":"success","filename":"x.csv","data":[]})");
    configureImport(peer.url());
    LogCapture log;

    const ApiCallResponse response = awaitTask(ImportContactsApiCallCall::call(fileNamed(QStringLiteral("1700.csv"), "cid,name\n1,a\n")));
    QCOMPARE(response.statusCode, 200);
    QVERIFY(response.succeeded());
    QCOMPARE(ImportContactsApiCallCall::type(*response.jsonBody), std::optional<QString>("success"));

    const QByteArray request = peer.requests.first();
    QVERIFY(request.startsWith("POST /contacts.php HTTP/1.1\r\n"));
    QVERIFY(request.contains("Authorization: Bearer " + kToken.toUtf8()));
    QVERIFY(request.contains("Content-Type: multipart/form-data; boundary="));
    QVERIFY(request.contains("Content-Disposition: form-data; name=\"uploaded_file\"; filename=\"1700.csv\""));
    QVERIFY(request.contains("Content-Type: text/csv"));
    // The file bytes end with CRLF followed by the next boundary line, so the content is sent
    // unchanged.
    QVERIFY(request.contains("\r\n\r\ncid,name\n1,a\n\r\n--"));
    QCOMPARE(request.count("Content-Disposition"), 1);
    QVERIFY(!log.contains(kToken));

    // An extension without a known type: no content type of its own.
    awaitTask(ImportContactsApiCallCall::call(fileNamed(QStringLiteral("1700.zzqq"), "x")));
    const QByteArray second = peer.requests.last();
    // Only the part's own headers are searched, up to the blank line that ends them, since the
    // request's Content-Type comes earlier in the request.
    const QByteArray part = second.mid(second.indexOf("Content-Disposition"));
    QVERIFY(!part.left(part.indexOf("\r\n\r\n")).contains("Content-Type"));
}

// The same status rules as replyDecoding, but through the real transport. The peer labels every
// reply text/plain, so JSON is decoded whatever the content type says.
void TestApiManager::statuses_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<bool>("hasJson");
    QTest::newRow("500 with a success body") << 500 << QByteArray(R"({"type":"success"})") << false << true;
    QTest::newRow("200 not JSON") << 200 << QByteArray("oops") << true << false;
    QTest::newRow("401") << 401 << QByteArray(R"({"type":"error","message":"Unauthorized"})") << false << true;
}

void TestApiManager::statuses()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    FakeHttpPeer peer;
    peer.answer(status, body, "text/plain");
    configureImport(peer.url());
    const ApiCallResponse response = awaitTask(ImportContactsApiCallCall::call(fileNamed(QStringLiteral("1.csv"), "x")));
    QCOMPARE(response.statusCode, status);
    QTEST(response.succeeded(), "succeeded");
    QTEST(response.jsonBody.has_value(), "hasJson");
    // With no JSON body, callers can pass an empty QJsonValue to the field accessors and get no
    // type instead of an exception.
    if (!response.jsonBody)
        QVERIFY(!ImportContactsApiCallCall::type(QJsonValue()));
}

// Every kind of transport failure below ends the same way: status -1, no JSON body, not succeeded.
void TestApiManager::failuresGiveMinusOne()
{
    const BriskUploadedFile file = fileNamed(QStringLiteral("1.csv"), "x");

    // Listening on port 0 takes a free port; closing it at once leaves a port that refuses
    // connections.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    configureImport(QStringLiteral("http://127.0.0.1:%1").arg(port));
    ApiCallResponse response = awaitTask(ImportContactsApiCallCall::call(file));
    QCOMPARE(response.statusCode, -1);
    QVERIFY(!response.jsonBody);
    QVERIFY(!response.succeeded());

    FakeHttpPeer silent;
    silent.answerNothing();
    configureImport(silent.url());
    QCOMPARE(awaitTask(ImportContactsApiCallCall::call(file)).statusCode, -1);

    FakeHttpPeer truncated;
    // Content-Length promises 50 bytes but fewer arrive, so the reply is reported as a failure,
    // not as a partial body.
    truncated.answerRaw("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"type\":");
    configureImport(truncated.url());
    QCOMPARE(awaitTask(ImportContactsApiCallCall::call(file)).statusCode, -1);

    // An address without a scheme is reached over https: the plain peer never sees an HTTP request.
    FakeHttpPeer plain;
    // Without a scheme the address is reached over https, so the TLS handshake fails and the peer
    // records no request.
    configureImport(QStringLiteral("127.0.0.1:%1").arg(QUrl(plain.url()).port()));
    QCOMPARE(awaitTask(ImportContactsApiCallCall::call(file)).statusCode, -1);
    QVERIFY(plain.requests.isEmpty());

    // Not a URL at all.
    configureImport(QStringLiteral("::"));
    QCOMPARE(awaitTask(ImportContactsApiCallCall::call(file)).statusCode, -1);
}

QTEST_GUILESS_MAIN(TestApiManager)
#include "test_api_manager.moc"
