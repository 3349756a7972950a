// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace vantrel::testing {

/**
 * Captures every Qt log message (all categories, debug level included) while it lives; the
 * previous handler and filter rules come back on destruction. Messages are not printed, except
 * critical and fatal ones.
 *
 * @code
 * LogCapture log;
 * ... sign in, query, upload ...
 * QVERIFY(!log.contains(accessToken));
 * @endcode
 */
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    /// "<category>: <message>" per line, in order.
    QStringList lines() const;
    QString text() const;
    bool contains(const QString &needle) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    mutable QMutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

}
