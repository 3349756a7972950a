// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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
    std::string claimsText;    ///< the payload as compact JSON, for request.jwt.claims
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
    /// verify() with a memory of tokens already found good (their time limits are checked
    /// again on every use), so a client's repeated requests skip the decoding.
    std::shared_ptr<const JwtCheck> verifyCached(std::string_view token) const;

    static bool knownRole(std::string_view role);
    static std::int64_t now();

private:
    struct Remembered {
        std::shared_ptr<const JwtCheck> check;
        std::optional<double> exp, nbf, iat;
    };

    std::string m_secret;
    mutable std::mutex m_cacheMutex;
    mutable std::unordered_map<std::string, Remembered> m_cache;
};

std::string base64UrlEncode(std::string_view data);
bool base64UrlDecode(std::string_view in, std::string &out);

}
