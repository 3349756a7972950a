// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace httplib {
class Server;
}

namespace vantrel::server {

/// Serves the contact-import endpoint `POST /contacts.php`, guarded by `bearerToken`.
void registerImportService(httplib::Server &server, std::string bearerToken);

}
