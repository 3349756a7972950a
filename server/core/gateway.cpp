// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/gateway.h"

#include "core/http_server.h"
#include "core/http_util.h"

#include <nlohmann/json.hpp>

namespace vantrel::server {

Gateway::Gateway(const JwtCodec &codec)
    : m_codec(codec)
{
}

std::shared_ptr<const JwtCheck> Gateway::requireApiKey(const http::Request &req, http::Response &res) const
{
    // The header is read first; the query string is searched only when the header is missing or
    // empty, and if `apikey` appears there more than once, the last value is used.
    std::string key = req.header("apikey");
    if (key.empty()) {
        if (auto items = parseQuery(rawQuery(req.target))) {
            for (const auto &[name, value] : *items)
                if (name == "apikey")
                    key = value;
        }
    }
    if (key.empty()) {
        sendJson(res, 401,
                 nlohmann::json{{"message", "No API key found in request"},
                                {"hint", "No `apikey` request header or url param was found."}}
                     .dump());
        return nullptr;
    }
    // A key that fails verification and a valid key whose role is neither anon nor service_role
    // get the same 401 body, so the answer does not say which check failed.
    auto check = m_codec.verifyCached(key);
    if (!check->ok() || (check->role != "anon" && check->role != "service_role")) {
        sendJson(res, 401,
                 nlohmann::json{{"message", "Invalid API key"},
                                {"hint", "Double check your Supabase `anon` or `service_role` API key."}}
                     .dump());
        return nullptr;
    }
    return check;
}

}
