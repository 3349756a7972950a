// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/supabase/database/iso8601.h"

#include <QRegularExpression>

namespace vantrel {

std::optional<QDateTime> parseIso8601(const QString &text)
{
    // Accepts a signed 4–6 digit year, an optional time with optional colons, a fraction after "."
    // or ",", and an optional Z or ±hh[:mm] offset, with whitespace around. The pattern is static
    // so it is compiled once.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*([+-]?\d{4,6})-(\d{2})-(\d{2})(?:[Tt ](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d+))?)?)?)?\s*(?:([Zz])|([+-])(\d{2})(?::?(\d{2}))?)?\s*$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;

    // QDate rejects impossible days such as 2023-02-30, which the pattern alone lets through.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    qint64 msecs = 0;
    if (m.hasCaptured(7)) {
        // The fraction is cut or padded to three digits: ".5" gives 500 ms, ".611789" gives 611.
        msecs = m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    }
    // 24:00:00 is allowed as the end of a day and becomes 00:00 of the next day; 24:00:01 is
    // refused.
    if (hour > 24 || minute > 59 || second > 59 || (hour == 24 && (minute || second || msecs)))
        return std::nullopt;

    QDate day = date;
    QTime time(hour == 24 ? 0 : hour, minute, second);
    if (hour == 24)
        day = day.addDays(1);
    QDateTime dateTime(day, time, (m.hasCaptured(8) || m.hasCaptured(9)) ? Qt::UTC : Qt::LocalTime);
    dateTime = dateTime.addMSecs(msecs);
    if (!dateTime.isValid())
        return std::nullopt;
    if (dateTime.timeSpec() == Qt::LocalTime)
        return dateTime;
    if (m.hasCaptured(9)) {
        int offsetSecs = m.captured(10).toInt() * 3600 + m.captured(11).toInt() * 60;
        if (m.captured(9) == QLatin1String("-"))
            offsetSecs = -offsetSecs;
        // The offset is subtracted to reach UTC, e.g. 10:00+02:00 becomes 08:00 UTC before
        // conversion to local time.
        dateTime = dateTime.addSecs(-offsetSecs);
    }
    return dateTime.toLocalTime();
}

}
