// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/nav/startup_timing.h"

#include <QFile>
#include <QSet>

#include <ctime>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcStartup, "vantrel.startup")

namespace vantrel {

namespace {

qint64 nowNs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

/// The process's start, in ns of the boot-time clock (from /proc; 10 ms steps), or -1.
qint64 processStartNs()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name (which may hold spaces) start after the last ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    const qint64 ticks = fields.at(19).toLongLong(); // field 22: starttime
    return ticks * (1000000000 / sysconf(_SC_CLK_TCK));
}

}

void reportStartupMark(const char *what)
{
    static QSet<QByteArray> reported;
    if (reported.contains(what))
        return;
    reported.insert(what);
    static const qint64 start = processStartNs();
    const qint64 elapsedMs = start < 0 ? -1 : (nowNs(CLOCK_BOOTTIME) - start) / 1000000;
    qCInfo(lcStartup, "%s after %lld ms (monotonic %lld)", what, static_cast<long long>(elapsedMs),
           static_cast<long long>(nowNs(CLOCK_MONOTONIC)));
}

}
