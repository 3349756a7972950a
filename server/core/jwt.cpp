// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/jwt.h"

#include <chrono>
#include <cstdlib>
#include <jwt.h>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdexcept>

namespace vantrel::server {

namespace {

// Each position is a 6-bit value; the last two entries make this the URL-safe base64 alphabet.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Inverse of kAlphabet; returns -1 for anything else, including '+', '/' and '='.
int decodeChar(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '-')
        return 62;
    if (c == '_')
        return 63;
    return -1;
}

// Builds a failed check whose claims, claimsText and role are left empty.
JwtCheck fail(JwtFailure f, std::string message)
{
    JwtCheck r;
    r.failure = f;
    r.message = std::move(message);
    return r;
}

// Returns the raw MAC bytes (32 for SHA-256), not hex, so the result can be compared directly with
// the decoded signature.
std::string hmacSha256(const std::string &key, std::string_view data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char *>(data.data()), data.size(), out, &len);
    return std::string(reinterpret_cast<char *>(out), len);
}

// An absent or non-numeric claim counts as no limit. Entries reach here only from tokens verify
// accepted, and verify rejects non-numeric time claims.
std::optional<double> timeClaim(const nlohmann::json &claims, const char *name)
{
    auto it = claims.find(name);
    if (it == claims.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

/// Checks exp, nbf and iat against `now`; empty when they allow the token.
std::optional<JwtCheck> timeFailure(std::optional<double> exp, std::optional<double> nbf, std::optional<double> iat, std::int64_t now)
{
    // Runs the same three tests with the same messages as verify, so a cached token fails exactly
    // when a fresh verify would.
    const double t = static_cast<double>(now);
    // With clockSkew 30 and exp 1000, now 1030 still passes and 1031 fails.
    if (exp && t > *exp + JwtCodec::clockSkew)
        return fail(JwtFailure::Expired, "JWT expired");
    if (nbf && t + JwtCodec::clockSkew < *nbf)
        return fail(JwtFailure::NotYetValid, "JWT not yet valid");
    if (iat && t + JwtCodec::clockSkew < *iat)
        return fail(JwtFailure::NotYetValid, "JWT issued at future");
    return std::nullopt;
}

// A missing or null claim returns false (no limit). A present non-number throws with the claim
// name, which verify turns into Malformed.
bool numericClaim(const nlohmann::json &claims, const char *name, double &value)
{
    auto it = claims.find(name);
    if (it == claims.end() || it->is_null())
        return false;
    if (!it->is_number())
        throw std::invalid_argument(name);
    value = it->get<double>();
    return true;
}

}

// Output is unpadded: every 3 bytes give 4 characters, a trailing single byte gives 2 and a
// trailing pair gives 3. For "M" (0x4D), 0x4D>>2 is 19, giving 'T', and (0x4D&3)<<4 is 16, giving
// 'Q', so the result is "TQ".
std::string base64UrlEncode(std::string_view data)
{
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8)
            | static_cast<unsigned char>(data[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i + 1 == data.size()) {
        const unsigned v = static_cast<unsigned char>(data[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
    } else if (i + 2 == data.size()) {
        const unsigned v = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
    }
    return out;
}

// Accepts input with or without '=' padding. A length of 1 mod 4 leaves only 6 bits in the last
// group, never a whole byte, so it is rejected. Bits left over at the end are dropped without
// checking that they are zero.
bool base64UrlDecode(std::string_view in, std::string &out)
{
    while (!in.empty() && in.back() == '=')
        in.remove_suffix(1);
    if (in.size() % 4 == 1)
        return false;
    out.clear();
    out.reserve(in.size() * 3 / 4);
    unsigned acc = 0;
    int bits = 0;
    for (char c : in) {
        const int d = decodeChar(c);
        if (d < 0)
            return false;
        // Each character adds 6 bits; once 8 are pending, the top 8 of them form the next byte and
        // the rest stay in acc for the next round.
        acc = (acc << 6) | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xff);
        }
    }
    return true;
}

JwtCodec::JwtCodec(std::string secret)
    : m_secret(std::move(secret))
{
}

// Whole seconds since the Unix epoch, the same unit as exp, nbf and iat.
std::int64_t JwtCodec::now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool JwtCodec::knownRole(std::string_view role)
{
    return role == "anon" || role == "authenticated" || role == "service_role";
}

// Passes the claims to libjwt as JSON and signs them with HS256 under the stored secret. The
// unique_ptr frees the jwt_t on every throw path, and the library-allocated encoded string is
// copied and then released with free.
std::string JwtCodec::sign(const nlohmann::json &claims) const
{
    jwt_t *raw = nullptr;
    if (jwt_new(&raw) != 0)
        throw std::runtime_error("jwt_new failed");
    std::unique_ptr<jwt_t, void (*)(jwt_t *)> token(raw, jwt_free);
    const std::string payload = claims.dump();
    if (jwt_add_grants_json(token.get(), payload.c_str()) != 0)
        throw std::runtime_error("cannot add claims");
    if (jwt_set_alg(token.get(), JWT_ALG_HS256, reinterpret_cast<const unsigned char *>(m_secret.data()),
                    static_cast<int>(m_secret.size()))
        != 0)
        throw std::runtime_error("cannot set algorithm");
    char *encoded = jwt_encode_str(token.get());
    if (!encoded)
        throw std::runtime_error("cannot encode token");
    std::string result(encoded);
    std::free(encoded);
    return result;
}

JwtCheck JwtCodec::verify(std::string_view token) const
{
    return verify(token, now());
}

// Order matters here. The header is parsed only to read alg, then the HMAC over the raw
// "header.payload" text is checked, and only after that is the payload parsed, so content without
// a valid signature never reaches the claim checks.
JwtCheck JwtCodec::verify(std::string_view token, std::int64_t now) const
{
    const auto dot1 = token.find('.');
    const auto dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
    // Requires exactly two dots; a missing part or a fourth part is Malformed.
    if (dot1 == std::string_view::npos || dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos)
        return fail(JwtFailure::Malformed, "Expected 3 parts in JWT");

    std::string headerText, payloadText, signature;
    if (!base64UrlDecode(token.substr(0, dot1), headerText) || !base64UrlDecode(token.substr(dot1 + 1, dot2 - dot1 - 1), payloadText)
        || !base64UrlDecode(token.substr(dot2 + 1), signature))
        return fail(JwtFailure::Malformed, "JWT cryptographic operation failed");

    // With exceptions off, bad JSON parses to a discarded value, which is not an object and so is
    // rejected.
    nlohmann::json header = nlohmann::json::parse(headerText, nullptr, false);
    if (!header.is_object())
        return fail(JwtFailure::Malformed, "JWT header is not valid JSON");
    auto alg = header.find("alg");
    // Only the exact string "HS256" passes; "none" and every other algorithm are rejected before
    // the signature step.
    if (alg == header.end() || !alg->is_string() || alg->get<std::string>() != "HS256")
        return fail(JwtFailure::Algorithm, "Wrong or unsupported encoding algorithm");

    // The signing input is the token's own bytes up to the second dot, not a re-encoding of the
    // decoded parts.
    const std::string expected = hmacSha256(m_secret, token.substr(0, dot2));
    // The sizes are compared first because CRYPTO_memcmp needs equal lengths; its own running time
    // does not depend on where the bytes differ.
    if (signature.size() != expected.size() || CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0)
        return fail(JwtFailure::Signature, "JWSError JWSInvalidSignature");

    JwtCheck r;
    r.claims = nlohmann::json::parse(payloadText, nullptr, false);
    if (!r.claims.is_object())
        return fail(JwtFailure::Malformed, "JWT payload is not a JSON object");
    try {
        double v = 0;
        if (numericClaim(r.claims, "exp", v) && static_cast<double>(now) > v + clockSkew)
            return fail(JwtFailure::Expired, "JWT expired");
        if (numericClaim(r.claims, "nbf", v) && static_cast<double>(now) + clockSkew < v)
            return fail(JwtFailure::NotYetValid, "JWT not yet valid");
        if (numericClaim(r.claims, "iat", v) && static_cast<double>(now) + clockSkew < v)
            return fail(JwtFailure::NotYetValid, "JWT issued at future");
    } catch (const std::invalid_argument &) {
        return fail(JwtFailure::Malformed, "JWT time claims must be numbers");
    }
    // Invalid UTF-8 inside strings is replaced instead of throwing, so the compact text can always
    // be produced.
    r.claimsText = r.claims.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto role = r.claims.find("role");
    // A missing or null role means anon. A non-string role, or a name other than knownRole's
    // three, rejects the token.
    if (role == r.claims.end() || role->is_null())
        r.role = "anon";
    else if (role->is_string() && knownRole(role->get<std::string>()))
        r.role = role->get<std::string>();
    else
        return fail(JwtFailure::UnknownRole, "JWT role is not allowed");
    return r;
}

// Reads the clock once and uses that time both for the cached-entry check and for a fresh verify.
// The mutex is released during verify, so two threads may verify the same token at once; emplace
// keeps whichever entry was stored first.
std::shared_ptr<const JwtCheck> JwtCodec::verifyCached(std::string_view token) const
{
    const std::int64_t t = now();
    const std::string key(token);
    {
        std::lock_guard lock(m_cacheMutex);
        auto it = m_cache.find(key);
        if (it != m_cache.end()) {
            // A hit still re-checks the time limits, and an entry that is no longer valid is
            // erased and answered with the failure.
            if (auto failure = timeFailure(it->second.exp, it->second.nbf, it->second.iat, t)) {
                m_cache.erase(it);
                return std::make_shared<const JwtCheck>(std::move(*failure));
            }
            return it->second.check;
        }
    }
    auto check = std::make_shared<const JwtCheck>(verify(token, t));
    // Only successful checks of tokens up to 4096 characters are stored; failures are verified
    // again on every call.
    if (check->ok() && token.size() <= 4096) {
        Remembered entry{check, timeClaim(check->claims, "exp"), timeClaim(check->claims, "nbf"), timeClaim(check->claims, "iat")};
        std::lock_guard lock(m_cacheMutex);
        // At 10000 entries the whole map is emptied instead of evicting single entries, which
        // keeps the size bounded without tracking use.
        if (m_cache.size() >= 10000)
            m_cache.clear();
        m_cache.emplace(key, std::move(entry));
    }
    return check;
}

}
