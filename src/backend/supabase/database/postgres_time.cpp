// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/supabase/database/postgres_time.h"

#include "backend/supabase/database/iso8601.h"

namespace vantrel {

PostgresTime PostgresTime::tryParse(const QString &text)
{
    // Today's date only serves to give the parser a full date-time. An offset in the text shifts
    // the result into local time, possibly onto another day.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    return PostgresTime(parseIso8601(today + QLatin1Char('T') + text));
}

std::optional<QString> PostgresTime::toIso8601String() const
{
    if (!m_time)
        return std::nullopt;
    // A local date-time's ISO text carries milliseconds and no offset: "08:30:00.000".
    return m_time->time().toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString PostgresTime::toString() const
{
    return toIso8601String().value_or(QString());
}

}
