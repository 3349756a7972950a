// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/log_capture.h"

#include <QLoggingCategory>

#include <atomic>

namespace vantrel::testing {

namespace {
std::atomic<LogCapture *> g_active{nullptr};
}

LogCapture::LogCapture()
{
    g_active = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true\nqt.*.debug=false"));
}

LogCapture::~LogCapture()
{
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(m_previous);
    g_active = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogCapture *capture = g_active;
    if (capture) {
        QMutexLocker lock(&capture->m_mutex);
        capture->m_lines << QString::fromLatin1(context.category ? context.category : "default") + QStringLiteral(": ")
                                + message;
    }
    if ((type == QtCriticalMsg || type == QtFatalMsg) && capture && capture->m_previous)
        capture->m_previous(type, context, message);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

QString LogCapture::text() const
{
    return lines().join(QLatin1Char('\n'));
}

bool LogCapture::contains(const QString &needle) const
{
    return !needle.isEmpty() && text().contains(needle);
}

}
