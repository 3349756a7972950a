// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fake_http_peer.h"

#include <QTcpSocket>

namespace vantrel::testing {

FakeHttpPeer::FakeHttpPeer()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
    answer(200, "[]");
}

QString FakeHttpPeer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void FakeHttpPeer::answer(int status, const QByteArray &body, const QByteArray &contentType)
{
    m_silent = false;
    m_answer = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: " + contentType
               + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void FakeHttpPeer::answerRaw(const QByteArray &bytes)
{
    m_silent = false;
    m_answer = bytes;
}

void FakeHttpPeer::answerNothing()
{
    m_silent = true;
}

void FakeHttpPeer::serve(QTcpSocket *socket)
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        QByteArray *buffer = &m_buffers[socket];
        buffer->append(socket->readAll());
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray &line : buffer->left(headerEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer->size() < headerEnd + 4 + length)
            return;
        requests.append(*buffer);
        buffer->clear();
        if (m_silent)
            return;
        socket->write(m_answer);
        socket->disconnectFromHost();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        socket->deleteLater();
    });
}

}
