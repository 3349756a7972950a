// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::server::http {
struct Request;
struct Response;
}

namespace vantrel::server {

using QueryItems = std::vector<std::pair<std::string, std::string>>;

/// Decodes %XX escapes (and '+' as a space when `plusIsSpace`). Returns nothing for a broken escape.
std::optional<std::string> percentDecode(std::string_view in, bool plusIsSpace);
std::string percentEncode(std::string_view in);

/// The raw query string of a request target (after '?'), or "".
std::string_view rawQuery(std::string_view target);
/// The raw path of a request target (before '?'), still percent-encoded.
std::string_view rawPath(std::string_view target);

/// Splits a query string into decoded (name, value) pairs in their order. Returns nothing when
/// an escape is broken.
std::optional<QueryItems> parseQuery(std::string_view query);

/// The token of an `Authorization: Bearer <token>` header, or nothing.
std::optional<std::string> bearerToken(const http::Request &req);

/// Comma-separated `Prefer` values, trimmed, lower-cased names kept as sent.
std::vector<std::string> preferences(const http::Request &req);

void sendJson(http::Response &res, int status, const std::string &body);

std::string trim(std::string_view s);
std::string toLower(std::string_view s);
bool startsWith(std::string_view s, std::string_view prefix);

/// Hex-encoded sha256 of `data`.
std::string sha256Hex(std::string_view data);
/// `bytes` random bytes from the system's CSPRNG, base64url-encoded.
std::string randomToken(std::size_t bytes);
/// A random version-4 UUID text.
std::string randomUuid();

}
