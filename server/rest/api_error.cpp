// SPDX-License-Identifier: GPL-3.0-or-later
#include "rest/api_error.h"

#include <nlohmann/json.hpp>

namespace vantrel::server::rest {

// Builds a compact one-line JSON object; an absent details or hint is written as JSON null rather
// than left out.
std::string ApiError::json() const
{
    nlohmann::json j;
    j["code"] = code;
    j["details"] = details ? nlohmann::json(*details) : nlohmann::json(nullptr);
    j["hint"] = hint ? nlohmann::json(*hint) : nlohmann::json(nullptr);
    j["message"] = message;
    // Invalid UTF-8 in any field is replaced rather than making dump throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}
