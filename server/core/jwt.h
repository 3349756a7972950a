// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vantrel::server {

enum class JwtFailure {
    None,
    Malformed,     ///< not three base64url parts of JSON
    Algorithm,     ///< anything but HS256 (including "none")
    Signature,
    Expired,
    NotYetValid,
    UnknownRole,
};

struct JwtCheck {
    JwtFailure failure = JwtFailure::None;
    std::string message;       ///< safe to show: never contains the token
    nlohmann::json claims;     ///< the payload, when the signature is good
    std::string role;          ///< anon when the token names none

    bool ok() const { return failure == JwtFailure::None; }
};

/// Signs and checks HS256 tokens with the project's secret. Only HS256 is accepted, the
/// signature is compared in constant time, `exp`/`nbf`/`iat` allow 30 s of clock skew, and
/// the role must be one the database knows (anon, authenticated, service_role).
class JwtCodec {
public:
    static constexpr std::int64_t clockSkew = 30;

    explicit JwtCodec(std::string secret);

    std::string sign(const nlohmann::json &claims) const;
    JwtCheck verify(std::string_view token, std::int64_t now) const;
    JwtCheck verify(std::string_view token) const;

    static bool knownRole(std::string_view role);
    static std::int64_t now();

private:
    std::string m_secret;
};

std::string base64UrlEncode(std::string_view data);
bool base64UrlDecode(std::string_view in, std::string &out);

}
