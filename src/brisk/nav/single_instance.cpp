// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/nav/single_instance.h"

#include "brisk/nav/vantrel_link.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcNav)

namespace vantrel {

namespace {

// Upper bound on the bytes one connection may send; past 16 × 1024 = 16384 bytes the readyRead
// handler drops everything received and aborts the socket.
constexpr qint64 kMaxMessageBytes = 16 * 1024;
// Sent as the only line when a second instance has no links; the receiver turns it into
// linkReceived with an empty QUrl.
const QByteArray kRaiseMessage = "raise";

// Asks the kernel, through SO_PEERCRED on the socket's descriptor, for the connecting process's
// credentials and compares its uid with this process's own. A failing getsockopt counts as a
// different user, so the connection is refused.
bool peerIsSameUser(QLocalSocket *socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

}

// The path is computed once here, so handOver and listen always use the same socket for the same
// key.
SingleInstance::SingleInstance(const QString &key, QObject *parent)
    : QObject(parent)
    , m_path(socketPath(key))
{
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
}

QString SingleInstance::socketPath(const QString &key)
{
    // Falls back to the temporary folder when the platform reports no runtime folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // Only the first 16 hex digits of the key's SHA-256 are kept, so any key, however long, gives
    // a short file name; the uid in the name keeps users apart when they share the temporary
    // folder.
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("%1/vantrel-%2-%3.socket").arg(folder).arg(getuid()).arg(QString::fromLatin1(hash));
}

QStringList SingleInstance::linksIn(const QStringList &arguments)
{
    QStringList links;
    for (const QString &argument : arguments) {
        if (VantrelLink::isVantrelLink(argument))
            links.append(argument);
    }
    return links;
}

// The result only says whether a connection was made within timeoutMs; it does not check whether
// the write or the disconnect succeeded.
bool SingleInstance::handOver(const QStringList &links, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    for (const QString &link : links)
        message += link.toUtf8() + '\n';
    // With no links, the message is just "raise\n", so the running instance still comes forward.
    if (links.isEmpty())
        message = kRaiseMessage + '\n';
    socket.write(message);
    socket.flush();
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    // The disconnect can finish at once when everything is already written; waiting only while
    // still connected avoids a needless wait.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool SingleInstance::listen()
{
    // UserAccessOption limits the socket file to the current user, alongside the uid check in
    // peerIsSameUser.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server.listen(m_path))
        return true;
    // A socket left behind by a program that ended without cleaning up: nobody answers on it.
    QLocalSocket probe;
    probe.connectToServer(m_path);
    // If anyone answers within 500 ms, a live instance owns the socket, so this one does not take
    // it over.
    if (probe.waitForConnected(500)) {
        qCWarning(lcNav) << "another instance is listening; this one runs alone";
        return false;
    }
    // Nobody answered, so the file is treated as left behind; it is removed before the second
    // listen attempt.
    QFile::remove(m_path);
    if (m_server.listen(m_path))
        return true;
    qCWarning(lcNav) << "cannot listen for other instances:" << m_server.errorString();
    return false;
}

void SingleInstance::acceptConnection()
{
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        if (!peerIsSameUser(socket)) {
            qCWarning(lcNav) << "refused a connection from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Shared by both handlers below, so the bytes read in readyRead are still there when
        // disconnected runs.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
            *buffer += socket->readAll();
            // Too long: the buffer is emptied so none of the oversized message is handled, and the
            // connection is cut.
            if (buffer->size() > kMaxMessageBytes) {
                qCWarning(lcNav) << "message from another instance too long, dropped";
                buffer->clear();
                socket->abort();
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
            // Reads what is left only if it still fits under the cap; otherwise only what was
            // gathered so far is parsed.
            if (buffer->size() + socket->bytesAvailable() <= kMaxMessageBytes)
                *buffer += socket->readAll();
            for (const QByteArray &line : buffer->split('\n')) {
                // The raise line is compared before trimming, so it must be exactly "raise".
                if (line == kRaiseMessage) {
                    Q_EMIT linkReceived(QUrl());
                    continue;
                }
                const QString text = QString::fromUtf8(line.trimmed());
                if (VantrelLink::isVantrelLink(text))
                    Q_EMIT linkReceived(QUrl(text));
            }
            // Deleted later because this code is running inside the socket's own signal.
            socket->deleteLater();
        });
    }
}

}
