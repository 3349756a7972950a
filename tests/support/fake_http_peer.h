// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

namespace vantrel::testing {

/**
 * A one-address HTTP peer on 127.0.0.1 for faults the real backend cannot produce: a 500, a
 * truncated or non-JSON body, no answer at all. Every connection gets the same answer; the raw
 * requests are recorded. Use the local stack for everything else.
 *
 * @code
 * FakeHttpPeer peer;
 * peer.answer(500, "<html>oops</html>", "text/html");
 * SupaFlow::initialize(peer.url(), "key", std::make_shared<MemoryTokenStore>());
 * @endcode
 */
class FakeHttpPeer : public QObject
{
    Q_OBJECT

public:
    FakeHttpPeer();

    /// "http://127.0.0.1:<port>".
    QString url() const;

    /// A complete answer with this status, body and content type.
    void answer(int status, const QByteArray &body, const QByteArray &contentType = "application/json");
    /// Exactly these bytes, then the connection is closed (e.g. a body shorter than its length).
    void answerRaw(const QByteArray &bytes);
    /// Reads the request and never answers (a time-out).
    void answerNothing();

    /// Every complete request received: request line, headers and body, as sent.
    QList<QByteArray> requests;

private:
    void serve(class QTcpSocket *socket);

    QTcpServer m_server;
    QHash<class QTcpSocket *, QByteArray> m_buffers; // a request read so far, per connection
    QByteArray m_answer;
    bool m_silent = false;
};

}
