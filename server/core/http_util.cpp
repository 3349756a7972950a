// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/http_util.h"

#include "core/http_server.h"
#include "core/jwt.h"

#include <algorithm>
#include <cctype>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sstream>
#include <stdexcept>

namespace vantrel::server {

namespace {
// Maps one hex digit of either case to 0–15, and any other character to -1 so the caller can
// reject the escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}

// Copies characters into a buffer sized for the case with no escapes, turning each "%XX" into one
// byte, so "a%2Fb" becomes "a/b". A '%' followed by fewer than two characters, or by a non-hex
// digit, fails the whole string instead of passing the '%' through.
std::optional<std::string> percentDecode(std::string_view in, bool plusIsSpace)
{
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '%') {
            // Both in[i+1] and in[i+2] must exist: for "%4" the size is 2 and i+2 is 2, so it
            // fails.
            if (i + 2 >= in.size())
                return std::nullopt;
            const int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            // Skips the two hex digits; the loop's ++i then steps past the second one.
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Keeps only letters, digits and - _ . ~ and writes every other byte as uppercase "%XX", so a
// space becomes "%20" and '+' becomes "%2B"; percentDecode reverses this.
std::string percentEncode(std::string_view in)
{
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    // Reading the bytes as unsigned char keeps bytes above 127 non-negative for isalnum and the
    // shifts.
    for (unsigned char c : in) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string_view rawQuery(std::string_view target)
{
    // Only the first '?' splits; any later '?' stays inside the query.
    const auto q = target.find('?');
    return q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
}

std::string_view rawPath(std::string_view target)
{
    const auto q = target.find('?');
    return q == std::string_view::npos ? target : target.substr(0, q);
}

// Splits on '&' and skips empty pieces, so "a=1&&b" gives two items. A piece without '=' becomes a
// name with an empty value, and only the first '=' splits, so "x=a=b" gives value "a=b". Repeated
// names are kept in order.
std::optional<QueryItems> parseQuery(std::string_view query)
{
    QueryItems items;
    std::size_t start = 0;
    // The "<=" lets the last piece after the final '&' (or the whole string when there is none) be
    // read; start then moves past the size and the loop ends.
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const auto part = query.substr(start, end - start);
        if (!part.empty()) {
            const auto eq = part.find('=');
            auto name = percentDecode(part.substr(0, eq), true);
            auto value = eq == std::string_view::npos ? std::optional<std::string>("") : percentDecode(part.substr(eq + 1), true);
            if (!name || !value)
                return std::nullopt;
            items.emplace_back(std::move(*name), std::move(*value));
        }
        start = end + 1;
    }
    return items;
}

// The scheme match is case-insensitive over the first seven characters including the space, so
// "BEARER abc" is accepted. Whitespace around the token is trimmed, and a blank token counts as
// none.
std::optional<std::string> bearerToken(const http::Request &req)
{
    const std::string value = req.header("Authorization");
    if (value.size() < 7)
        return std::nullopt;
    if (toLower(value.substr(0, 7)) != "bearer ")
        return std::nullopt;
    std::string token = trim(value.substr(7));
    if (token.empty())
        return std::nullopt;
    return token;
}

// Reads every Prefer header in turn and splits each on commas, so "a, b" plus a second header "c"
// gives three items in that order; empty items are dropped.
std::vector<std::string> preferences(const http::Request &req)
{
    std::vector<std::string> out;
    const auto count = req.headerCount("Prefer");
    for (std::size_t i = 0; i < count; ++i) {
        std::stringstream ss(req.header("Prefer", i));
        for (std::string item; std::getline(ss, item, ',');) {
            item = trim(item);
            if (!item.empty())
                out.push_back(item);
        }
    }
    return out;
}

void sendJson(http::Response &res, int status, const std::string &body)
{
    res.status = status;
    res.setContent(body, "application/json; charset=utf-8");
}

std::string trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

std::string toLower(std::string_view s)
{
    std::string out(s);
    // The unsigned char parameter keeps tolower's argument in range for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    // substr clamps to the length of s, so a prefix longer than s just compares unequal.
    return s.substr(0, prefix.size()) == prefix;
}

// SHA-256 fills 32 bytes, which become 64 lowercase hex characters.
std::string sha256Hex(std::string_view data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
    static const char *hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// Throws when the generator cannot supply bytes. The base64url text is unpadded, so 32 bytes give
// 43 characters.
std::string randomToken(std::size_t bytes)
{
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(raw.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("no random bytes");
    return base64UrlEncode(raw);
}

std::string randomUuid()
{
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1)
        throw std::runtime_error("no random bytes");
    // Sets the version nibble to 4 and the top two bits of byte 8 to binary 10, the RFC 4122
    // variant.
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    static const char *hex = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 15];
    }
    return out;
}

}
