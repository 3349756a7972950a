// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/import_service.h"

#include <httplib.h>

namespace vantrel::server {

void registerImportService(httplib::Server &server, std::string bearerToken)
{
    (void)bearerToken;
    server.Post("/contacts.php", [](const httplib::Request &, httplib::Response &res) {
        res.status = 501;
        res.set_content(R"({"type":"error","message":"Import service not available"})", "application/json");
    });
}

}
