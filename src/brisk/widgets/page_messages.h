// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brisk/message_sink.h"

#include <QString>

namespace vantrel {

/// Shows a snack message through the installed sink (dropped without one).
void showSnack(const QString &text, SnackKind kind, int durationMs);

/// The text of @p key in the window's current language.
QString pageText(const QString &key);

}
