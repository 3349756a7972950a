// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace vantrel::server {

/// Writes one time-stamped line to standard error. Callers never pass secrets or tokens.
void logLine(std::string_view text);

}
