// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP/1.1 layer on its own: request heads, chunked bodies, multipart forms, and a live server
// spoken to over a raw socket with the exact bytes a client would send.
#include "core/http_server.h"
#include "core/multipart.h"

#include <QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace vantrel::server::http;

namespace {

std::string_view view(const QByteArray &bytes)
{
    // The view borrows the array's storage without copying, so it stays valid only while that
    // QByteArray lives.
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QByteArray bytes(std::string_view s)
{
    // Copies the result back into a QByteArray, so QCOMPARE against string literals prints
    // readable values on failure.
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

/// `count` headers named, ...
QByteArray manyHeaders(int count)
{
    QByteArray out;
    // The names run X-0, X-1, … up to X-<count-1>, all distinct and each with value "v". This lets
    // the header-count limit be probed without duplicate-name merging.
    for (int i = 0; i < count; ++i)
        out += "X-" + QByteArray::number(i) + ": v\r\n";
    return out;
}

// ---- a live server ----

/// A server on a free loopback port with a few routes, listening on its own thread.
struct LiveServer {
    // Declared before the thread, so the server outlives the thread. The destructor also stops and
    // joins the thread before any member is destroyed.
    Server server;
    std::thread thread;
    int port = -1;

    explicit LiveServer(int idleTimeoutSeconds = 30)
    {
        // Options are set before bind() and listen() start.
        server.options().idleTimeoutSeconds = idleTimeoutSeconds;
        // The server-wide body limit is 64 KiB. "/small" lowers it to 8 bytes for its route, and
        // the 256 KiB bodies in answersThenCloses exceed both.
        server.options().maxBody = 64 * 1024;

        // Answers "<method>|<X-Tag>|<body>".
        const Handler echo = [](const Request &req, Response &res) {
            // The header is looked up in lower case while clients send "X-Tag"; lookup ignores
            // case, as requestHeadFields checks. A request without body or tag gives "GET||".
            res.setContent(req.method + "|" + req.header("x-tag") + "|" + req.body, "text/plain");
        };
        server.get("/echo", echo);
        server.post("/echo", echo);
        // add() returns the Route it registered, so per-route limits and handlers can be changed
        // after registration.
        Route &small = server.add("POST", "/small", echo);
        small.maxBody = 8;
        // This route's own too-large handler replaces the generic error handler's answer, which is
        // how tests tell "too large for /small" from "error 413 at /echo".
        small.onTooLarge = [](const Request &, Response &res) {
            res.status = 413;
            res.setContent("too large for /small", "text/plain");
        };
        // The header is set before throwing, so the test can check that a thrown handler's partial
        // response is discarded.
        server.get("/throw", [](const Request &, Response &res) {
            res.setHeader("X-Partial", "1");
            throw std::runtime_error("boom");
        });
        // Matches every GET target that starts with "/files/", query included, and the handler
        // sees the whole target, e.g. "file:/files/a/b?c=1".
        server.addPrefix("GET", "/files/", [](const Request &req, Response &res) {
            res.setContent("file:" + req.target, "text/plain");
        });
        // Receives the response with its status already set. For heads that could not be parsed,
        // the expected answers show the target as "/".
        server.setErrorHandler([](const Request &req, Response &res) {
            res.setContent("error " + std::to_string(res.status) + " at " + req.target, "text/plain");
        });
        server.setExceptionHandler([](const Request &, Response &res, std::exception_ptr e) {
            try {
                // Rethrowing the captured exception_ptr is the only way to get at the exception
                // object and its message.
                std::rethrow_exception(e);
            } catch (const std::exception &ex) {
                res.setContent(std::string("exception: ") + ex.what(), "text/plain");
            }
        });

        // Port 0 makes the system choose a free port; bind returns the one chosen. The listener
        // thread starts only when bind returned a positive port, and tests check port > 0.
        port = server.bind("127.0.0.1", 0);
        if (port > 0)
            thread = std::thread([this] { server.listen(); });
    }

    ~LiveServer() { stop(); }

    void stop()
    {
        // Per stopClosesIdleConnections, stop() ends listen() and closes open connections. The
        // join then waits for the listener thread, so it never runs past this object.
        server.stop();
        if (thread.joinable())
            thread.join();
    }
};

// One parsed response. Headers keep their order and duplicates as received.
struct Answer {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Returns the first header of that name, matched ignoring case, or an empty array when absent.
    // hasHeader tells an absent header from an empty one.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }
    bool hasHeader(const QByteArray &name) const
    {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
};

/// A raw TCP client: writes exact bytes, reads answers with a timeout.
class Client {
public:
    // Used both as the send timeout and as the wait in each fill(). A server that stops answering
    // fails the test after a few seconds instead of hanging it.
    static constexpr int kTimeoutMs = 5000;

    explicit Client(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // 5000 ms becomes 5 seconds and 0 microseconds.
        timeval tv{kTimeoutMs / 1000, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        // On failure the descriptor is closed and marked -1; connected() reports it, and tests
        // check it before writing.
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Client()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    bool connected() const { return m_fd >= 0; }

    // send() may write only part of the data, so the loop continues from where it stopped.
    bool write(const QByteArray &data)
    {
        qsizetype done = 0;
        while (done < data.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return rather than a
            // SIGPIPE that would end the test process.
            const ssize_t n = ::send(m_fd, data.constData() + done, static_cast<std::size_t>(data.size() - done), MSG_NOSIGNAL);
            // A send interrupted by a signal wrote nothing and is simply retried.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    /// The next answer; without a body for HEAD, 1xx, 204 and 304. Nothing on timeout or end.
    std::optional<Answer> read(bool toHead = false)
    {
        qsizetype end;
        // Reads until a blank line ends the head. Bytes of later pipelined answers stay buffered
        // in m_in.
        while ((end = m_in.indexOf("\r\n\r\n")) < 0)
            if (!fill())
                return std::nullopt;
        // Split on LF and trim each line, which also drops its CR.
        const QList<QByteArray> lines = m_in.left(end).split('\n');
        Answer answer;
        // "HTTP/1.1 200 OK" splits into three tokens, and the status is the second one. Any other
        // version string counts as a failed read.
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        if (statusLine.size() < 2 || statusLine.first() != "HTTP/1.1")
            return std::nullopt;
        answer.status = statusLine.at(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            // A line with no colon, or one starting with a colon, is not a valid header and fails
            // the read.
            if (colon <= 0)
                return std::nullopt;
            answer.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        // Drops the head and its 4-byte blank line, so m_in now starts at the body or at the next
        // answer.
        m_in.remove(0, end + 4);
        // A HEAD answer carries the Content-Length of the body it would have had but no body. The
        // response alone does not show this, so the caller passes toHead.
        const bool noBody = toHead || answer.status < 200 || answer.status == 204 || answer.status == 304;
        if (!noBody) {
            bool ok = false;
            // Every answer with a body must state Content-Length; a chunked or length-less answer
            // is reported as nothing.
            const qsizetype length = answer.header("Content-Length").toLongLong(&ok);
            if (!ok)
                return std::nullopt;
            while (m_in.size() < length)
                if (!fill())
                    return std::nullopt;
            answer.body = m_in.left(length);
            m_in.remove(0, length);
        }
        return answer;
    }

    /// True when the server ends the connection (a clean end, not a reset) and sent nothing more.
    bool closedByPeer()
    {
        if (!m_in.isEmpty())
            return false;
        fill();
        return m_eof && m_in.isEmpty();
    }

private:
    /// Waits for more bytes; false on end of stream, error or timeout.
    bool fill()
    {
        // poll with a timeout keeps a silent server from blocking recv forever.
        pollfd p{m_fd, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&p, 1, kTimeoutMs);
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0)
            return false;
        char buffer[16 * 1024];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        // A zero-byte recv is an orderly shutdown by the peer; remembering it lets closedByPeer
        // tell it from a timeout or an error.
        if (n == 0)
            m_eof = true;
        if (n <= 0)
            return false;
        m_in.append(buffer, n);
        return true;
    }

    int m_fd = -1;
    // Bytes received but not yet taken by read(), possibly covering several answers.
    QByteArray m_in;
    bool m_eof = false;
};

}

class TestHttpServer : public QObject {
    Q_OBJECT

private slots:
    // ---- request heads ----

    void requestHeadFields()
    {
        // Leading CRLFs before the request line are skipped. The bytes of the following request
        // must stay unparsed, so headSize must equal the offset of "POST".
        const QByteArray data = "\r\n\r\nGET /items?id=1&x=%20 HTTP/1.1\r\n"
                                "Host: example\r\n"
                                "X-Twice: a\r\n"
                                "x-twice: \t b c \r\n"
                                "Accept:\r\n"
                                "\r\n"
                                "POST /next HTTP/1.1\r\n";
        int status = -1;
        // status stays 0 both when the head parsed and when more bytes are needed; a refusal sets
        // it to the HTTP status to answer with.
        const auto head = parseRequestHead(view(data), status);
        QVERIFY(head);
        QCOMPARE(status, 0);
        QCOMPARE(head->headSize, static_cast<std::size_t>(data.indexOf("POST")));
        const Request &req = head->request;
        QCOMPARE(bytes(req.method), "GET");
        QCOMPARE(bytes(req.target), "/items?id=1&x=%20");
        QCOMPARE(bytes(req.header("HOST")), "example");
        // Duplicate headers are kept in order and reachable by index. The second value loses its
        // surrounding spaces and tab but keeps the inner space.
        QCOMPARE(bytes(req.header("X-TWICE")), "a");
        QCOMPARE(bytes(req.header("x-Twice", 1)), "b c");
        QCOMPARE(req.headerCount("x-twice"), std::size_t(2));
        QVERIFY(req.hasHeader("accept"));
        QCOMPARE(bytes(req.header("accept")), "");
        QVERIFY(!req.hasHeader("missing"));
        // An index past the last occurrence gives an empty value.
        QCOMPARE(bytes(req.header("x-twice", 2)), "");
        QVERIFY(req.body.empty());
        QVERIFY(head->keepAlive);
        QVERIFY(!head->chunked);
        // No Content-Length header leaves the optional empty, which differs from a length of 0.
        QVERIFY(!head->contentLength);
    }

    void requestHeads_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("status");        // 0: parsed or incomplete
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<bool>("keepAlive");
        QTest::addColumn<bool>("expectContinue");
        QTest::addColumn<qlonglong>("contentLength"); // -1: none
        QTest::addColumn<bool>("chunked");

        auto ok = [](const char *name, const QByteArray &data, bool keepAlive = true, bool expect = false,
                     qlonglong contentLength = -1, bool chunked = false) {
            // Status 0 marks a parsed row; the defaults describe a bodiless keep-alive request.
            QTest::newRow(name) << data << 0 << true << keepAlive << expect << contentLength << chunked;
        };
        auto refused = [](const char *name, const QByteArray &data, int status) {
            // Every refused row expects no head, so the flag columns are placeholders.
            QTest::newRow(name) << data << status << false << false << false << qlonglong(-1) << false;
        };
        // Wraps header lines in a GET request line and the blank line that ends the head.
        auto get = [](const QByteArray &headers) -> QByteArray { return "GET / HTTP/1.1\r\n" + headers + "\r\n"; };

        ok("plain GET", get("Host: x\r\n"));
        ok("no headers", "GET / HTTP/1.1\r\n\r\n");
        ok("leading empty lines", "\r\n\r\n" + get("Host: x\r\n"));
        // A head without its blank line is not an error: no head, status 0, and the caller reads
        // more.
        QTest::newRow("incomplete") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n") << 0 << false << false << false << qlonglong(-1) << false;
        QTest::newRow("only empty lines") << QByteArray("\r\n\r\n\r\n") << 0 << false << false << false << qlonglong(-1) << false;
        // 70000 bytes exceed 64 KiB (65536). The head is refused with 431 before its end arrives,
        // so a client cannot make the buffer grow without bound.
        refused("incomplete head over 64 KiB", "GET / HTTP/1.1\r\nX: " + QByteArray(70000, 'a'), 431);
        refused("complete head over 64 KiB", get("X: " + QByteArray(70000, 'a') + "\r\n"), 431);

        refused("missing version", "GET /\r\n\r\n", 400);
        // The request line must be exactly method, target and version separated by single spaces.
        refused("extra space", "GET  / HTTP/1.1\r\n\r\n", 400);
        refused("trailing space", "GET / HTTP/1.1 \r\n\r\n", 400);
        // Only origin-form targets starting with '/' are accepted; absolute URLs are refused.
        refused("target without slash", "GET index.html HTTP/1.1\r\n\r\n", 400);
        refused("absolute target", "GET http://x/ HTTP/1.1\r\n\r\n", 400);
        refused("control character in target", "GET /a\x01" "b HTTP/1.1\r\n\r\n", 400);
        refused("DEL in target", "GET /a\x7f HTTP/1.1\r\n\r\n", 400);
        refused("tab in target", "GET /a\tb HTTP/1.1\r\n\r\n", 400);
        refused("method not a token", "G(T / HTTP/1.1\r\n\r\n", 400);
        refused("lowercase version", "GET / http/1.1\r\n\r\n", 400);
        // A malformed version such as "HTTP/1.10" gets 400, while a well-formed but unsupported
        // one gets 505.
        refused("version with two digits", "GET / HTTP/1.10\r\n\r\n", 400);
        refused("HTTP/2.0", "GET / HTTP/2.0\r\n\r\n", 505);

        refused("header without colon", get("Host x\r\n"), 400);
        // A continuation line starting with a space (obsolete folding) is refused rather than
        // joined to the previous value.
        refused("folded header", get("X-A: one\r\n two\r\n"), 400);
        refused("space before colon", get("Host : x\r\n"), 400);
        refused("empty header name", get(": x\r\n"), 400);
        refused("NUL in value", get(QByteArray("X-A: a\0b\r\n", 10)), 400);
        refused("CR in value", get("X-A: a\rb\r\n"), 400);
        refused("LF in value", get("X-A: a\nb\r\n"), 400);
        // Tabs and bytes above 0x7F are allowed in values, unlike NUL, CR and LF.
        ok("tab and high bytes in value", get("X-A: a\tb \xc3\xa9\r\n"));

        ok("content length", "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\n", true, false, 5);
        // Repeated Content-Length headers with the same value count as one, with names matched
        // ignoring case; differing values are refused.
        ok("two equal content lengths", "POST / HTTP/1.1\r\nContent-Length: 5\r\ncontent-length: 5\r\n\r\n", true, false, 5);
        refused("two different content lengths", "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", 400);
        refused("content length not digits", "POST / HTTP/1.1\r\nContent-Length: abc\r\n\r\n", 400);
        refused("content length negative", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400);
        refused("content length with plus", "POST / HTTP/1.1\r\nContent-Length: +5\r\n\r\n", 400);
        refused("content length as hex", "POST / HTTP/1.1\r\nContent-Length: 0x5\r\n\r\n", 400);
        refused("content length empty", "POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", 400);
        // A length too large to represent is refused rather than wrapped around.
        refused("content length overflowing", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 400);
        ok("chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n", true, false, -1, true);
        // Content-Length together with chunked is refused in either order.
        refused("content length and chunked", "POST / HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", 400);
        refused("chunked and content length", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n", 400);
        // Any transfer coding besides chunked gets 501, even when chunked comes last in the list.
        refused("gzip transfer coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 501);
        refused("gzip then chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501);

        // HTTP/1.0 closes unless it asks for keep-alive. HTTP/1.1 stays open unless "close"
        // appears anywhere in the comma list, surrounding spaces allowed.
        ok("HTTP/1.0 closes", "GET / HTTP/1.0\r\n\r\n", false);
        ok("HTTP/1.0 keep-alive", "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true);
        ok("HTTP/1.1 close", get("Connection: close\r\n"), false);
        ok("close among other options", get("Connection: upgrade , close\r\n"), false);
        // The expectation is matched ignoring case; any other expectation is ignored rather than
        // refused.
        ok("Expect 100-continue", "POST / HTTP/1.1\r\nContent-Length: 3\r\nExpect: 100-Continue\r\n\r\n", true, true, 3);
        ok("other expectation", get("Expect: something\r\n"));

        // 100 header lines is the most accepted; the 101st gives 431.
        ok("100 headers", get(manyHeaders(100)));
        refused("101 headers", get(manyHeaders(101)), 431);
    }

    void requestHeads()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, parsed);
        int status = -1;
        const auto head = parseRequestHead(view(data), status);
        QTEST(status, "status");
        QCOMPARE(head.has_value(), parsed);
        if (!head)
            return;
        // Each parsed row ends exactly at its blank line, so the whole input is the head.
        QCOMPARE(head->headSize, static_cast<std::size_t>(data.size()));
        QTEST(head->keepAlive, "keepAlive");
        QTEST(head->expectContinue, "expectContinue");
        // An absent Content-Length is compared as -1, as the table encodes it.
        QTEST(head->contentLength ? qlonglong(*head->contentLength) : qlonglong(-1), "contentLength");
        QTEST(head->chunked, "chunked");
    }

    // ---- chunked bodies ----

    void chunked_data()
    {
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("limit");

        QTest::newRow("one chunk") << QByteArray("5\r\nhello\r\n0\r\n\r\n") << QByteArray("hello") << 1000;
        QTest::newRow("several chunks") << QByteArray("3\r\nabc\r\n1\r\nd\r\n4\r\nefgh\r\n0\r\n\r\n") << QByteArray("abcdefgh") << 1000;
        QTest::newRow("empty body") << QByteArray("0\r\n\r\n") << QByteArray() << 1000;
        // Chunk extensions after ';', quoted ones too, are skipped on data chunks and on the last
        // chunk.
        QTest::newRow("extensions") << QByteArray("5;name=value;q=\"x\"\r\nhello\r\n0;last\r\n\r\n") << QByteArray("hello") << 1000;
        // Trailer lines after the last chunk are consumed and kept out of the body.
        QTest::newRow("trailers") << QByteArray("2\r\nhi\r\n0\r\nX-Sum: 1\r\nY: 2\r\n\r\n") << QByteArray("hi") << 1000;
        QTest::newRow("hex upper case") << QByteArray("1A\r\n" + QByteArray(26, 'u') + "\r\n0\r\n\r\n") << QByteArray(26, 'u') << 1000;
        QTest::newRow("hex lower case") << QByteArray("1a\r\n" + QByteArray(26, 'l') + "\r\n0\r\n\r\n") << QByteArray(26, 'l') << 1000;
        QTest::newRow("leading zeros") << QByteArray("0005\r\nhello\r\n0\r\n\r\n") << QByteArray("hello") << 1000;
        // Size 7 covers "\r\n0\r\n\r\n" (2+1+2+2 bytes). The decoder counts bytes rather than
        // scanning for line ends inside the data.
        QTest::newRow("data with CRLFs") << QByteArray("7\r\n\r\n0\r\n\r\n\r\n0\r\n\r\n") << QByteArray("\r\n0\r\n\r\n") << 1000;
        // The size line is "5;" plus 4093 bytes, 4095 before its CRLF, and is accepted; the
        // refused row with 4094 makes 4096.
        QTest::newRow("size line just under 4 KiB") << QByteArray("5;" + QByteArray(4093, 'x') + "\r\nhello\r\n0\r\n\r\n") << QByteArray("hello") << 1000;
        // "X-A: " is 5 bytes, so the trailer line is 4095 bytes and accepted; the refused row with
        // 4091 makes 4096.
        QTest::newRow("trailer line just under 4 KiB") << QByteArray("0\r\nX-A: " + QByteArray(4090, 'x') + "\r\n\r\n") << QByteArray() << 1000;
        // The limit is inclusive: 4+4 bytes fit a limit of 8.
        QTest::newRow("exactly the limit") << QByteArray("4\r\nabcd\r\n4\r\nefgh\r\n0\r\n\r\n") << QByteArray("abcdefgh") << 8;
    }

    void chunked()
    {
        QFETCH(QByteArray, encoded);
        QFETCH(QByteArray, payload);
        QFETCH(int, limit);

        // Whole, followed by the next request's bytes, which the decoder must leave alone.
        {
            // The constructor argument is the largest decoded body accepted.
            ChunkedDecoder decoder(limit);
            const QByteArray data = encoded + "GET / HTTP/1.1\r\n";
            std::string body;
            std::size_t used = 0;
            // used must stop at the end of the encoded body, leaving the appended request's bytes
            // untouched.
            QCOMPARE(decoder.feed(view(data), used, body), ChunkedDecoder::Status::Done);
            QCOMPARE(used, static_cast<std::size_t>(encoded.size()));
            QCOMPARE(bytes(body), payload);
        }
        // One byte at a time, keeping what was not used as a connection does: done on the last byte.
        {
            ChunkedDecoder decoder(limit);
            std::string buffer, body;
            std::size_t start = 0;
            for (qsizetype i = 0; i < encoded.size(); ++i) {
                buffer += encoded.at(i);
                std::size_t used = 0;
                // Only the not-yet-used bytes are offered. A partial line the decoder did not take
                // comes back with the next byte appended, as a connection's buffer would.
                const auto result = decoder.feed(std::string_view(buffer).substr(start), used, body);
                start += used;
                // NeedMore until the final byte, so the decoder must not report Done before the
                // last CRLF of the trailer section.
                QCOMPARE(result, i + 1 == encoded.size() ? ChunkedDecoder::Status::Done : ChunkedDecoder::Status::NeedMore);
            }
            // By the end every byte has been consumed.
            QCOMPARE(start, buffer.size());
            QCOMPARE(bytes(body), payload);
        }
    }

    void chunkedRefused_data()
    {
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("status");

        // The statuses are carried as int in the table and converted back in chunkedRefused.
        const int malformed = int(ChunkedDecoder::Status::Malformed);
        const int tooLarge = int(ChunkedDecoder::Status::TooLarge);
        QTest::newRow("non-hex size") << QByteArray("g\r\nhello\r\n0\r\n\r\n") << 1000 << malformed;
        QTest::newRow("0x prefix") << QByteArray("0x5\r\nhello\r\n0\r\n\r\n") << 1000 << malformed;
        QTest::newRow("negative size") << QByteArray("-5\r\nhello\r\n0\r\n\r\n") << 1000 << malformed;
        QTest::newRow("empty size line") << QByteArray("\r\nhello\r\n0\r\n\r\n") << 1000 << malformed;
        QTest::newRow("missing CRLF after data") << QByteArray("5\r\nhelloX\r\n0\r\n\r\n") << 1000 << malformed;
        // After the 3 data bytes "hel" the decoder expects CRLF but finds "lo".
        QTest::newRow("data longer than its size") << QByteArray("3\r\nhello\r\n0\r\n\r\n") << 1000 << malformed;
        // A size line with no line end is refused once it passes 4 KiB, without waiting for its
        // CRLF.
        QTest::newRow("size line over 4 KiB") << QByteArray("5;" + QByteArray(5000, 'x')) << 1000 << malformed;
        // A line is refused alike whether it arrives whole or in pieces.
        QTest::newRow("complete size line of 4 KiB") << QByteArray("5;" + QByteArray(4094, 'x') + "\r\nhello\r\n0\r\n\r\n") << 1000 << malformed;
        QTest::newRow("complete trailer line of 4 KiB") << QByteArray("0\r\nX-A: " + QByteArray(4091, 'x') + "\r\n\r\n") << 1000 << malformed;
        QTest::newRow("trailer line over 4 KiB") << QByteArray("0\r\nX-A: " + QByteArray(5000, 'x')) << 1000 << malformed;
        QTest::newRow("one chunk over the limit") << QByteArray("9\r\n123456789\r\n0\r\n\r\n") << 8 << tooLarge;
        QTest::newRow("chunks adding up over the limit") << QByteArray("5\r\n12345\r\n4\r\n6789\r\n0\r\n\r\n") << 8 << tooLarge;
        // Fifteen hex digits give 2^60−1, refused as TooLarge at the size line before any data
        // arrives.
        QTest::newRow("huge size") << QByteArray("fffffffffffffff\r\n") << 1000 << tooLarge;
    }

    void chunkedRefused()
    {
        QFETCH(QByteArray, encoded);
        QFETCH(int, limit);
        QFETCH(int, status);
        const auto expected = ChunkedDecoder::Status(status);

        {
            ChunkedDecoder decoder(limit);
            std::string body;
            std::size_t used = 0;
            QCOMPARE(decoder.feed(view(encoded), used, body), expected);
            // Even on refusal the body never holds more than the limit.
            QVERIFY(body.size() <= static_cast<std::size_t>(limit));
        }
        {
            ChunkedDecoder decoder(limit);
            std::string buffer, body;
            std::size_t start = 0;
            auto result = ChunkedDecoder::Status::NeedMore;
            // Feeding stops at the first status other than NeedMore. Fed byte by byte, the decoder
            // must reach the same status as when given the whole input.
            for (qsizetype i = 0; i < encoded.size() && result == ChunkedDecoder::Status::NeedMore; ++i) {
                buffer += encoded.at(i);
                std::size_t used = 0;
                result = decoder.feed(std::string_view(buffer).substr(start), used, body);
                start += used;
            }
            QCOMPARE(result, expected);
            QVERIFY(body.size() <= static_cast<std::size_t>(limit));
        }
    }

    // ---- multipart forms ----

    void multipart_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArrayList>("parts"); // name, filename, content type, content; per part

        const QByteArray type = "multipart/form-data; boundary=XyZ";
        QTest::newRow("field and file")
            << type
            << QByteArray("--XyZ\r\n"
                          "Content-Disposition: form-data; name=\"title\"\r\n"
                          "\r\n"
                          "Hello\r\n"
                          "--XyZ\r\n"
                          "Content-Disposition: form-data; name=\"file\"; filename=\"a.csv\"\r\n"
                          "Content-Type: text/csv\r\n"
                          "\r\n"
                          "a,b\r\n1,2\r\n"
                          "\r\n--XyZ--\r\n")
            << true
            << QByteArrayList{"title", "", "", "Hello", "file", "a.csv", "text/csv", "a,b\r\n1,2\r\n"};
        // Media type and parameter names match ignoring case; a quoted boundary may hold a space
        // and a semicolon. The closing delimiter may end the body without a CRLF.
        QTest::newRow("quoted boundary among other parameters")
            << QByteArray("Multipart/Form-Data; charset=utf-8; boundary=\"a b;c\"")
            << QByteArray("--a b;c\r\ncontent-disposition: FORM-DATA; NAME=x\r\n\r\n1\r\n--a b;c--")
            << true << QByteArrayList{"x", "", "", "1"};
        // Text before the first delimiter and after the closing one is ignored.
        QTest::newRow("preamble and epilogue")
            << type
            << QByteArray("This is a preamble.\r\n--XyZ\r\n"
                          "Content-Disposition: form-data; name=\"f\"\r\n\r\nv\r\n--XyZ--\r\nand an epilogue")
            << true << QByteArrayList{"f", "", "", "v"};
        // Lines that only resemble the delimiter ("-- XyZ", "--Xy") are ordinary content.
        QTest::newRow("content with dashes and CRLFs")
            << type
            << QByteArray("--XyZ\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n"
                          "--\r\n\r\n-- XyZ\r\n--Xy\r\n\r\n--XyZ--")
            << true << QByteArrayList{"f", "", "", "--\r\n\r\n-- XyZ\r\n--Xy\r\n"};
        // Backslash escapes inside quoted values are undone, and a quoted semicolon does not end
        // the parameter.
        QTest::newRow("escaped quote and semicolon in quoted values")
            << type
            << QByteArray("--XyZ\r\nContent-Disposition: form-data; name=\"a;b\"; filename=\"say \\\"hi\\\".txt\"\r\n\r\n"
                          "x\r\n--XyZ--")
            << true << QByteArrayList{"a;b", "say \"hi\".txt", "", "x"};
        // Spaces and tabs after a delimiter are allowed. A part whose blank line is followed
        // directly by the next delimiter has empty content.
        QTest::newRow("transport padding and empty content")
            << type
            << QByteArray("--XyZ \t\r\nContent-Disposition: form-data; name=\"e\"\r\n\r\n\r\n--XyZ--")
            << true << QByteArrayList{"e", "", "", ""};

        auto refused = [](const char *name, const QByteArray &contentType, const QByteArray &body) {
            QTest::newRow(name) << contentType << body << false << QByteArrayList{};
        };
        // Has no delimiter after the content, so each refused row supplies its own ending.
        const QByteArray onePart = "--XyZ\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nv";
        refused("no boundary parameter", "multipart/form-data", onePart + "\r\n--XyZ--");
        refused("empty boundary", "multipart/form-data; boundary=\"\"", onePart + "\r\n--XyZ--");
        refused("unterminated quoted boundary", "multipart/form-data; boundary=\"XyZ", onePart + "\r\n--XyZ--");
        refused("no delimiter at all", type, "just text");
        refused("missing closing delimiter", type, onePart);
        refused("delimiter without closing dashes", type, onePart + "\r\n--XyZ");
        refused("part without Content-Disposition", type, "--XyZ\r\nContent-Type: text/plain\r\n\r\nv\r\n--XyZ--");
        refused("part with empty headers", type, "--XyZ\r\n\r\nv\r\n--XyZ--");
        refused("header line without colon", type,
                "--XyZ\r\nContent-Disposition: form-data; name=\"f\"\r\nbroken\r\n\r\nv\r\n--XyZ--");
        refused("not form-data", type, "--XyZ\r\nContent-Disposition: attachment; name=\"f\"\r\n\r\nv\r\n--XyZ--");
        refused("unterminated quoted name", type, "--XyZ\r\nContent-Disposition: form-data; name=\"f\r\n\r\nv\r\n--XyZ--");
        // A delimiter followed by anything other than padding, CRLF or "--" is refused.
        refused("text after a delimiter", type, onePart + "\r\n--XyZjunk\r\n\r\n--XyZ--");
    }

    void multipart()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        QFETCH(QByteArrayList, parts);

        const auto form = parseMultipartForm(view(contentType), view(body));
        QCOMPARE(form.has_value(), accepted);
        if (!form)
            return;
        // The table lists four entries per part, so its size must be four times the part count.
        QCOMPARE(qsizetype(form->size()) * 4, parts.size());
        for (std::size_t i = 0; i < form->size(); ++i) {
            const FormPart &part = form->at(i);
            QCOMPARE(bytes(part.name), parts.at(4 * i));
            QCOMPARE(bytes(part.filename), parts.at(4 * i + 1));
            QCOMPARE(bytes(part.contentType), parts.at(4 * i + 2));
            QCOMPARE(bytes(part.content), parts.at(4 * i + 3));
        }
    }

    void multipartDetected()
    {
        Request req;
        // A request with no Content-Type header is not multipart.
        QVERIFY(!isMultipartForm(req));
        // Detection ignores case and leading blanks in the value and the parameters after the
        // media type.
        req.headers.push_back({"content-type", " Multipart/Form-Data; boundary=x"});
        QVERIFY(isMultipartForm(req));
        req.headers.front().value = "application/json";
        QVERIFY(!isMultipartForm(req));
    }

    // ---- a live server ----

    void pipelined()
    {
        LiveServer live;
        QVERIFY(live.port > 0);
        Client client(live.port);
        QVERIFY(client.connected());
        // All four requests are written in one go, so the server must split them and answer in
        // order.
        QVERIFY(client.write("GET /echo HTTP/1.1\r\nHost: x\r\nX-Tag: one\r\n\r\n"
                             "POST /echo HTTP/1.1\r\nHost: x\r\nX-Tag: two\r\nContent-Length: 5\r\n\r\nhello"
                             "POST /small HTTP/1.1\r\nHost: x\r\nContent-Length: 8\r\n\r\n12345678"
                             "GET /files/a/b?c=1 HTTP/1.1\r\nHost: x\r\n\r\n"));
        // The 8-byte body to "/small" sits exactly at its limit and is accepted; no X-Tag gives
        // the empty middle field.
        const QByteArrayList expected{"GET|one|", "POST|two|hello", "POST||12345678", "file:/files/a/b?c=1"};
        for (const QByteArray &body : expected) {
            const auto answer = client.read();
            QVERIFY2(answer, body.constData());
            QCOMPARE(answer->status, 200);
            QCOMPARE(answer->body, body);
            // Every answer on a persistent connection says keep-alive.
            QCOMPARE(answer->header("Connection"), "keep-alive");
            QCOMPARE(answer->header("Content-Type"), "text/plain");
        }
    }

    void expectContinue()
    {
        LiveServer live;
        Client client(live.port);
        // The body is held back: the server must send 100 Continue before it has any body bytes.
        QVERIFY(client.write("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n"));
        // An interim 100 answer has no body, which read() knows from the status.
        const auto interim = client.read();
        QVERIFY(interim);
        QCOMPARE(interim->status, 100);
        QVERIFY(client.write("hello"));
        const auto answer = client.read();
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
        QCOMPARE(answer->body, "POST||hello");
    }

    void headHasNoBody()
    {
        LiveServer live;
        Client client(live.port);
        QVERIFY(client.write("HEAD /echo HTTP/1.1\r\nHost: x\r\nX-Tag: h\r\n\r\n"
                             "GET /echo HTTP/1.1\r\nHost: x\r\nX-Tag: g\r\n\r\n"));
        // Reading as HEAD stops read() from waiting for a body that never comes.
        const auto head = client.read(true);
        QVERIFY(head);
        QCOMPARE(head->status, 200);
        // Content-Length is the length the body would have had: "HEAD|h|" is 7 bytes.
        QCOMPARE(head->header("Content-Length"), QByteArray::number(qsizetype(strlen("HEAD|h|"))));
        // Had the HEAD answer carried a body, it would stand where the next answer's status line is.
        const auto next = client.read();
        QVERIFY(next);
        QCOMPARE(next->status, 200);
        QCOMPARE(next->body, "GET|g|");
    }

    void chunkedRequest()
    {
        LiveServer live;
        Client client(live.port);
        // The first chunk's data is split across two writes ("hel" / "lo"), so the server must
        // keep decoding across reads.
        QVERIFY(client.write("POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nX-Tag: c\r\n\r\n5\r\nhel"));
        QVERIFY(client.write("lo\r\n7;ext=1\r\n, world\r\n0\r\nX-Trailer: t\r\n\r\n"
                             "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n"));
        const auto answer = client.read();
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
        // The extension and the trailer stay out of the body.
        QCOMPARE(answer->body, "POST|c|hello, world");
        const auto next = client.read();
        QVERIFY(next);
        // The request written right after the trailers is parsed as the next request.
        QCOMPARE(next->body, "GET||");
    }

    void unknownPathAndThrowingHandler()
    {
        LiveServer live;
        Client client(live.port);
        QVERIFY(client.write("GET /nope?x=1 HTTP/1.1\r\nHost: x\r\n\r\n"
                             "DELETE /echo HTTP/1.1\r\nHost: x\r\n\r\n"
                             "GET /throw HTTP/1.1\r\nHost: x\r\n\r\n"
                             "GET /echo HTTP/1.1\r\nHost: x\r\nX-Tag: after\r\n\r\n"));
        const auto notFound = client.read();
        QVERIFY(notFound);
        QCOMPARE(notFound->status, 404);
        // The error handler sees the full target, query included.
        QCOMPARE(notFound->body, "error 404 at /nope?x=1");
        const auto wrongMethod = client.read();
        QVERIFY(wrongMethod);
        QCOMPARE(wrongMethod->status, 404);
        // The path exists only for GET and POST, and another method also gets 404.
        QCOMPARE(wrongMethod->body, "error 404 at /echo");
        const auto thrown = client.read();
        QVERIFY(thrown);
        QCOMPARE(thrown->status, 500);
        QCOMPARE(thrown->body, "exception: boom");
        QVERIFY(!thrown->hasHeader("X-Partial")); // what the handler set before throwing is gone
        // A thrown handler does not end the connection; the next pipelined request is still
        // answered.
        QCOMPARE(thrown->header("Connection"), "keep-alive");
        const auto after = client.read();
        QVERIFY(after);
        QCOMPARE(after->status, 200);
        QCOMPARE(after->body, "GET|after|");

        // A second connection is still served, so the listener survived the exception.
        Client other(live.port);
        QVERIFY(other.write("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n"));
        const auto fresh = other.read();
        QVERIFY(fresh);
        QCOMPARE(fresh->status, 200);
    }

    /// Requests after which the server answers once and ends the connection.
    void answersThenCloses_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        // 256 KiB exceeds both the 8-byte route limit and the 64 KiB server limit.
        const QByteArray big(256 * 1024, 'b');
        QTest::newRow("Connection: close") << QByteArray("GET /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n") << 200 << QByteArray("GET||");
        QTest::newRow("HTTP/1.0") << QByteArray("GET /echo HTTP/1.0\r\n\r\n") << 200 << QByteArray("GET||");
        // The extra space makes the request line invalid, and the error handler's target is "/".
        QTest::newRow("malformed request line") << QByteArray("GET /a b HTTP/1.1\r\nHost: x\r\n\r\n") << 400 << QByteArray("error 400 at /");
        QTest::newRow("malformed header") << QByteArray("GET /echo HTTP/1.1\r\nHost x\r\n\r\n") << 400 << QByteArray("error 400 at /");
        QTest::newRow("unsupported version") << QByteArray("GET /echo HTTP/2.0\r\n\r\n") << 505 << QByteArray("error 505 at /");
        QTest::newRow("unsupported transfer coding")
            << QByteArray("POST /echo HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\nxxxx") << 501 << QByteArray("error 501 at /");
        QTest::newRow("head over 64 KiB") << QByteArray("GET /echo HTTP/1.1\r\nX-A: " + QByteArray(70000, 'a')) << 431
                                          << QByteArray("error 431 at /");
        QTest::newRow("malformed chunk")
            << QByteArray("POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n") << 400
            << QByteArray("error 400 at /echo");
        QTest::newRow("body over the route's limit")
            << QByteArray("POST /small HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(big.size()) + "\r\n\r\n" + big)
            << 413 << QByteArray("too large for /small");
        // Two chunks of 5 bytes add up to 10, past the 8-byte route limit.
        QTest::newRow("chunked body over the route's limit")
            << QByteArray("POST /small HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n12345\r\n5\r\n67890\r\n0\r\n\r\n") << 413
            << QByteArray("too large for /small");
        QTest::newRow("body over the server's limit")
            << QByteArray("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(big.size()) + "\r\n\r\n" + big)
            << 413 << QByteArray("error 413 at /echo");
        // A body announced as too large is refused with 413 instead of 100 Continue, before any
        // body is sent.
        QTest::newRow("expecting to send a body over the limit")
            << QByteArray("POST /small HTTP/1.1\r\nContent-Length: 100\r\nExpect: 100-continue\r\n\r\n") << 413
            << QByteArray("too large for /small");
    }

    void answersThenCloses()
    {
        QFETCH(QByteArray, request);
        LiveServer live;
        Client client(live.port);
        // Everything is written before anything is read: the answer must survive the unread body.
        QVERIFY(client.write(request));
        const auto answer = client.read();
        QVERIFY(answer);
        QTEST(answer->status, "status");
        QTEST(answer->body, "body");
        // Every answer here announces the close.
        QCOMPARE(answer->header("Connection"), "close");
        // Passes only if recv sees an orderly end with no bytes after the answer, not a reset or a
        // timeout.
        QVERIFY(client.closedByPeer());
    }

    void stopClosesIdleConnections()
    {
        // Long idle timeout: only stop() can end these connections within the bound below.
        LiveServer live(60);
        // silent connects and sends nothing, partial stops inside a header name, and idle has a
        // finished request behind it.
        Client silent(live.port);
        Client partial(live.port);
        QVERIFY(partial.write("GET /echo HTTP/1.1\r\nHos"));
        Client idle(live.port);
        QVERIFY(idle.write("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n"));
        const auto answer = idle.read();
        QVERIFY(answer);
        QCOMPARE(answer->header("Connection"), "keep-alive");
        // Connections are accepted in order, so the first two are being served by now.

        const auto started = std::chrono::steady_clock::now();
        live.stop();
        const auto took = std::chrono::steady_clock::now() - started;
        // The 4-second bound sits below the client's 5-second read timeout and far below the
        // 60-second idle timeout, so the closes seen next can only come from stop().
        QVERIFY2(took < std::chrono::seconds(4),
                 qPrintable(QString("stop() took %1 ms").arg(std::chrono::duration_cast<std::chrono::milliseconds>(took).count())));
        QVERIFY(idle.closedByPeer());
        QVERIFY(partial.closedByPeer());
        QVERIFY(silent.closedByPeer());
    }
};

// Creates a QCoreApplication without a GUI before running the tests.
QTEST_GUILESS_MAIN(TestHttpServer)
#include "test_http_server.moc"
