// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRegularExpression>
#include <QString>

namespace vantrel {

/// The e-mail pattern every e-mail field uses (compiled once).
const QRegularExpression &emailPattern();

/// Whether the whole of @p text matches the e-mail pattern.
bool matchesEmailPattern(const QString &text);

}
