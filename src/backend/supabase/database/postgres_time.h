// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vantrel {

/// A time of day as the database sends a `time` column, held as today's date at that time.
class PostgresTime
{
public:
    PostgresTime() = default;
    explicit PostgresTime(std::optional<QDateTime> time)
        : m_time(std::move(time))
    {
    }

    /// Today's local date, "T" and @p text, parsed as ISO 8601 and turned into local time;
    /// holds nothing when that fails.
    static PostgresTime tryParse(const QString &text);

    const std::optional<QDateTime> &time() const { return m_time; }

    /// The time part (after "T") of the held date-time's ISO 8601 text ("08:30:00.000"), or
    /// nothing when nothing is held.
    std::optional<QString> toIso8601String() const;
    /// toIso8601String(), or "" when nothing is held.
    QString toString() const;

    bool operator==(const PostgresTime &) const = default;

private:
    std::optional<QDateTime> m_time;
};

}
