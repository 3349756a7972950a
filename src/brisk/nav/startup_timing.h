// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcStartup)

namespace vantrel {

/// Logs, once per @p what, the time since the process started under "vantrel.startup":
/// "<what> after <ms> ms (monotonic <ns>)". The monotonic clock reading lets a harness that
/// started the process compute the same span with its own clock.
void reportStartupMark(const char *what);

}
