// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vantrel {

/**
 * Parses an ISO 8601 date or date-time as the backend sends them ("2024-05-01",
 * "2024-05-01T10:00:00", "2023-10-18T12:37:59.611+00:00", "...Z", "... 10:00:00.123456+02").
 * A text with an offset (or Z) is that instant; one without is local time. The result is in
 * local time; nothing for text that is no date-time. Digits beyond milliseconds are dropped.
 */
std::optional<QDateTime> parseIso8601(const QString &text);

}
