// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace vantrel {

/**
 * One running program per user and configuration. The first instance listens on a local socket
 * in the user's runtime folder; a later one hands its links to it and exits. Only connections of
 * the same user are accepted, and only the program's own links ("vantrel:") are passed on.
 */
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    /// @p key tells configurations apart (the configuration file's path).
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);

    /// The socket's path for @p key.
    static QString socketPath(const QString &key);
    /// The program's links among the command-line arguments.
    static QStringList linksIn(const QStringList &arguments);

    /// Hands @p links (possibly none) to a running instance; true when one took them.
    bool handOver(const QStringList &links, int timeoutMs = 2000) const;
    /// Starts listening; false when the socket cannot be made (the program then runs alone).
    bool listen();

Q_SIGNALS:
    /// A second instance asked to open @p link (empty when it had none: the window comes forward).
    void linkReceived(const QUrl &link);

private:
    void acceptConnection();

    QString m_path;
    QLocalServer m_server;
};

}
