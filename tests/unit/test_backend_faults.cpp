// SPDX-License-Identifier: GPL-3.0-or-later
// What the backend client sends, and the faults the real backend never produces: a 500 without
// JSON, a non-JSON success, a truncated answer, no answer, nobody listening.
#include "auth/token_store.h"
#include "backend/supabase/backend_error.h"
#include "backend/supabase/database/database.h"
#include "backend/supabase/storage/storage.h"
#include "backend/supabase/supabase.h"
#include "pages/contact_list_page/contact_list_reader.h"
#include "support/await_task.h"
#include "support/fake_http_peer.h"
#include "support/log_capture.h"

#include <QTcpServer>
#include <QTest>

using namespace vantrel;
using namespace vantrel::testing;

namespace {
// A distinctive value, so any leak into logs or error messages can be found by searching for it.
const QString kAnonKey = QStringLiteral("anon-key-not-for-logs");
}

// Each test gets a fresh fake peer and a newly initialized global client in init; cleanup resets
// the client before destroying the peer it points at.
class TestBackendFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void requestsCarryKeyAndRedactedLog();
    void insertAsksForOneObject();
    void failures_data();
    void failures();
    void unreachable();
    void uploadFailsAllOrNothing();
    void contactListDecodedInTheBackground();

private:
    std::unique_ptr<FakeHttpPeer> m_peer;
};

void TestBackendFaults::init()
{
    m_peer = std::make_unique<FakeHttpPeer>();
    // The extra "//" on the base address checks that trailing slashes are dropped; the 500 ms
    // transfer timeout makes the "no answer" row fail quickly.
    SupaFlow::initialize(m_peer->url() + QStringLiteral("//"), kAnonKey, std::make_shared<MemoryTokenStore>());
    SupaFlow::client().setTransferTimeout(500);
}

void TestBackendFaults::cleanup()
{
    SupaFlow::reset();
    m_peer.reset();
}

void TestBackendFaults::requestsCarryKeyAndRedactedLog()
{
    LogCapture log;
    // The answer is queued before the request that will receive it.
    m_peer->answer(200, R"([{"id": 1, "alias": "a"}, {"id": 2, "alias": "b"}])");
    const QString uid = QStringLiteral("u+1");
    const QList<ContactListViewRow> rows = awaitTask(
        ContactListViewTable().queryRows([&](auto q) { return q.eqOrNull("user_id", uid).order("alias", true); }));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1].alias(), std::optional<QString>("b"));

    QCOMPARE(m_peer->requests.size(), 1);
    const QByteArray request = m_peer->requests.first();
    // Trailing slashes of the base address are dropped; "+" travels as %2B.
    QVERIFY2(request.startsWith("GET /rest/v1/contact_list_view?select=*&user_id=eq.u%2B1&order=alias.asc.nullslast HTTP/1.1"),
             request.constData());
    QVERIFY(request.contains("apikey: " + kAnonKey.toUtf8()));
    // With an empty token store, the anon key also goes out as the bearer token.
    QVERIFY(request.contains("Authorization: Bearer " + kAnonKey.toUtf8()));

    // The request path is logged, but the key header is logged with its value replaced.
    QVERIFY(log.contains(QStringLiteral("/rest/v1/contact_list_view")));
    QVERIFY(log.contains(QStringLiteral("apikey: [redacted]")));
    QVERIFY(!log.contains(kAnonKey));
}

void TestBackendFaults::insertAsksForOneObject()
{
    // An insert asks for a single object back, so the answer is one JSON object, not a list.
    m_peer->answer(201, R"({"id": 5, "name": "n", "user_id": null})");
    const TagRow tag = awaitTask(TagTable().insert(QJsonObject{{"name", "n"}}));
    QCOMPARE(tag.id(), 5);
    const QByteArray request = m_peer->requests.first();
    QVERIFY(request.startsWith("POST /rest/v1/tag?select=* "));
    QVERIFY(request.contains("Prefer: return=representation"));
    QVERIFY(request.contains("Accept: application/vnd.pgrst.object+json"));
    QVERIFY(request.endsWith(R"({"name":"n"})"));

    // This one 204 with an empty body is expected to answer both the update and the delete, each
    // giving an empty result.
    m_peer->answer(204, "");
    QVERIFY(awaitTask(TagTable().update(QJsonObject{{"name", "m"}}, [](auto q) { return q.eq("id", 5); })).isEmpty());
    QVERIFY(m_peer->requests.last().startsWith("PATCH /rest/v1/tag?id=eq.5 "));
    QVERIFY(awaitTask(TagTable().deleteRows([](auto q) { return q.eq("id", 5); })).isEmpty());
    QVERIFY(m_peer->requests.last().startsWith("DELETE /rest/v1/tag?id=eq.5 "));
}

void TestBackendFaults::failures_data()
{
    QTest::addColumn<QByteArray>("raw"); // empty: no answer at all
    // Stored as int so the table column needs no enum metatype.
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    const QByteArray html = "<html>Internal error</html>";
    // A 500 with an HTML body is still a REST error with status 500 and no code.
    QTest::newRow("500 without JSON")
        << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\nContent-Length: "
                      + QByteArray::number(html.size()) + "\r\nConnection: close\r\n\r\n" + html)
        << int(BackendError::Source::Rest) << 500 << QString();
    QTest::newRow("success that is not JSON")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello")
        << int(BackendError::Source::Rest) << 200 << "invalid_response";
    QTest::newRow("success that is not a list")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}")
        << int(BackendError::Source::Rest) << 200 << "invalid_response";
    // The body is shorter than Content-Length and the peer closes, so the failure is a network
    // error with status 0.
    QTest::newRow("truncated answer")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n[{\"id\": 1")
        << int(BackendError::Source::Network) << 0 << "RemoteHostClosedError";
    // Without an answer, the 500 ms transfer timeout aborts the request, reported as
    // OperationCanceledError.
    QTest::newRow("no answer") << QByteArray() << int(BackendError::Source::Network) << 0 << "OperationCanceledError";
}

void TestBackendFaults::failures()
{
    QFETCH(QByteArray, raw);
    if (raw.isEmpty())
        m_peer->answerNothing();
    else
        m_peer->answerRaw(raw);
    // The read must throw BackendError; reaching QFAIL means it returned normally.
    try {
        awaitTask(BookTable().queryRows());
        QFAIL("the read did not fail");
    } catch (const BackendError &error) {
        QTEST(int(error.source()), "source");
        QTEST(error.status(), "status");
        QTEST(error.code(), "code");
        // Every error must carry a message, and none may contain the anon key.
        QVERIFY(!error.message().isEmpty());
        QVERIFY(!error.message().contains(kAnonKey));
    }
}

void TestBackendFaults::unreachable()
{
    // Listening on port 0 picks a free port; closing it leaves nothing listening there, and
    // initialize replaces the client set up in init.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    SupaFlow::initialize(QStringLiteral("http://127.0.0.1:%1").arg(port), kAnonKey, std::make_shared<MemoryTokenStore>());
    try {
        awaitTask(SessionTable().insert(QJsonObject{{"contact_id", 1}}));
        QFAIL("the insert did not fail");
    } catch (const BackendError &error) {
        QCOMPARE(error.source(), BackendError::Source::Network);
        QCOMPARE(error.status(), 0);
        QCOMPARE(error.message(), QStringLiteral("The backend refused the connection"));
    }
}

void TestBackendFaults::uploadFailsAllOrNothing()
{
    // Every upload meets the same 500: the whole call fails, after all of them ended.
    m_peer->answer(500, R"({"statusCode":"500","error":"internal","message":"disk full"})");
    // Two files, each with a path under img/, its content bytes and no third value.
    const QList<SelectedFile> files{{QStringLiteral("img/1.png"), "a", std::nullopt}, {QStringLiteral("img/2.png"), "b", std::nullopt}};
    try {
        awaitTask(uploadSupabaseStorageFiles(files));
        QFAIL("the upload did not fail");
    } catch (const BackendError &error) {
        QCOMPARE(error.source(), BackendError::Source::Storage);
        QCOMPARE(error.status(), 500);
        QCOMPARE(error.message(), QStringLiteral("disk full"));
    }
    // Both uploads were sent although the first failed; the reported message comes from the
    // storage answer's "message" field.
    QCOMPARE(m_peer->requests.size(), 2);
    QVERIFY(m_peer->requests.first().startsWith("POST /storage/v1/object/avatar/img/"));
    QVERIFY(m_peer->requests.first().contains("x-upsert: false"));
    QVERIFY(m_peer->requests.first().contains("Content-Type: image/png"));
}

// The contact list is decoded on a worker thread: its rows and its refusal come back to the caller.
void TestBackendFaults::contactListDecodedInTheBackground()
{
    m_peer->answer(200, R"([{"id": 1, "alias": "a", "cid": 7}, {"id": 2, "alias": "b", "cid": null}])");
    // A null cid in the answer becomes std::nullopt, while 7 is kept.
    const std::vector<ContactEntry> entries = awaitTask(readContactList(nullptr));
    QCOMPARE(entries.size(), size_t(2));
    QCOMPARE(entries[0].alias, QStringLiteral("a"));
    QCOMPARE(entries[0].cid, std::optional<qint64>(7));
    QCOMPARE(entries[1].cid, std::nullopt);

    // An object instead of a list is rejected with invalid_response even on the worker thread
    // path.
    m_peer->answer(200, R"({"id": 1})");
    try {
        awaitTask(readContactList(nullptr));
        QFAIL("an answer that is not a list was accepted");
    } catch (const BackendError &error) {
        QCOMPARE(error.code(), QStringLiteral("invalid_response"));
    }
}

QTEST_GUILESS_MAIN(TestBackendFaults)
#include "test_backend_faults.moc"
