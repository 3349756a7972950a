// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::server::http {
class Server;
}

namespace vantrel::server {

/// Largest import file accepted, in bytes.
inline constexpr std::size_t kImportMaxFileBytes = 10 * 1024 * 1024;

/// Serves the contact-import endpoint `POST /contacts.php`, guarded by `bearerToken`.
void registerImportService(http::Server &server, std::string bearerToken);

/// Equality of two secrets in time that does not depend on where they differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

}
