// SPDX-License-Identifier: GPL-3.0-or-later
#include "rest/pg_errors.h"

namespace vantrel::server::rest {

// The first matching rule wins; any SQLSTATE not matched below answers 400.
int statusForSqlState(const std::string &s, bool anonymous)
{
    if (s == "23503" || s == "23505" || s == "40001" || s == "40P01")
        return 409;
    // Insufficient privilege answers 401 for an anonymous request and 403 otherwise.
    if (s == "42501")
        return anonymous ? 401 : 403;
    if (s == "42P01" || s == "42883")
        return 404;
    if (s == "25006")
        return 405;
    // Class 08 (connection) and class 53 (resources) answer 503.
    if (s == "53400" || s.rfind("08", 0) == 0 || s.rfind("53", 0) == 0)
        return 503;
    if (s == "57014")
        return 504;
    if (s.rfind("XX", 0) == 0 || s.rfind("58", 0) == 0 || s == "42P17")
        return 500;
    if (s.size() == 5 && s.rfind("PT", 0) == 0) {
        // RAISE sqlstate 'PT404' answers with that status, as the hosted service does.
        const int code = std::atoi(s.c_str() + 2);
        if (code >= 400 && code <= 599)
            return code;
    }
    return 400;
}

ApiError fromDatabaseError(const pg::Error &e, bool anonymous)
{
    // A lost connection ignores the SQLSTATE and always answers 503.
    if (e.connectionLost)
        return ApiError(503, "PGRST001", "Could not connect with the database due to an internal error",
                        std::nullopt, std::nullopt);
    // Empty detail or hint becomes absent, so the JSON body shows null.
    auto opt = [](const std::string &v) { return v.empty() ? std::nullopt : std::optional<std::string>(v); };
    return ApiError(statusForSqlState(e.sqlstate, anonymous), e.sqlstate, e.message, opt(e.detail), opt(e.hint));
}

}
