// SPDX-License-Identifier: GPL-3.0-or-later
#include "auth/auth_service.h"

#include "auth/redirect.h"
#include "core/http_server.h"
#include "core/http_util.h"
#include "core/log.h"

#include <regex>

namespace vantrel::server::auth {

using nlohmann::json;

namespace {

// When a request carries this header, sendFailure and sendOk use the newer error-body shape and
// echo the header back with a fixed version value.
constexpr const char *kApiVersionHeader = "X-Supabase-Api-Version";

// Thrown by handlers and by the helpers below, then caught by the wrapper in registerRoutes and
// turned into a reply by sendFailure. Fields in extra are merged into the error body, as
// weakPassword does with its reasons.
struct Failure : std::runtime_error {
    Failure(int status, std::string code, std::string message)
        : std::runtime_error(message)
        , status(status)
        , code(std::move(code))
        , message(std::move(message))
    {
    }
    int status;
    std::string code;
    std::string message;
    json extra = json::object();
};

// Wraps a pg::Error from a failed statement. The route wrapper answers 503 when the connection was
// lost and 500 otherwise, while signup catches it itself to report duplicate addresses.
struct DatabaseFailure : std::runtime_error {
    explicit DatabaseFailure(pg::Error e)
        : std::runtime_error(e.message)
        , error(std::move(e))
    {
    }
    pg::Error error;
};

// Sends one statement with its parameters through the connection's pipeline. It throws
// DatabaseFailure on error, so callers never check a status, and it returns the first result, or
// an empty one if none came back.
pg::Result run(pg::Connection &conn, const std::string &sql, std::vector<pg::Param> params = {})
{
    std::vector<pg::Result> results;
    if (auto err = conn.pipeline({{sql, std::move(params), true}}, results))
        throw DatabaseFailure(*err);
    return results.empty() ? pg::Result() : results.front();
}

// Begins a transaction on construction and rolls it back on destruction unless commit() was
// called. Any Failure thrown between the two therefore undoes that request's writes. The paths
// that must keep a deletion, such as an expired session, call commit() before throwing.
class Transaction {
public:
    explicit Transaction(pg::Connection &conn)
        : m_conn(conn)
    {
        if (auto err = m_conn.exec("begin"))
            throw DatabaseFailure(*err);
    }
    ~Transaction()
    {
        if (!m_done)
            m_conn.exec("rollback");
    }
    void commit()
    {
        // m_done is set before the commit runs, so a failed commit throws without the destructor
        // also trying a rollback.
        m_done = true;
        if (auto err = m_conn.exec("commit"))
            throw DatabaseFailure(*err);
    }

private:
    pg::Connection &m_conn;
    bool m_done = false;
};

// Builds SQL that formats a timestamp column in UTC as date, a literal T, time with microseconds,
// and a trailing Z. A null column stays null, which tidyUser later removes.
std::string ts(const std::string &column)
{
    return "to_char(" + column + " at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"')";
}

// Builds the user's whole JSON document inside the database as one text value, with $1 as the user
// id. Missing strings become empty strings and missing metadata becomes {}. Identities are ordered
// by creation and fall back to [] when there are none. No row comes back for an unknown id.
std::string userJsonSql()
{
    return "select json_build_object("
           "'id', u.id, 'aud', coalesce(u.aud, ''), 'role', coalesce(u.role, ''), 'email', coalesce(u.email, ''), "
           "'phone', coalesce(u.phone, ''), "
           "'email_confirmed_at', " + ts("u.email_confirmed_at") + ", 'confirmed_at', " + ts("u.confirmed_at") + ", "
           "'confirmation_sent_at', " + ts("u.confirmation_sent_at") + ", 'recovery_sent_at', " + ts("u.recovery_sent_at") + ", "
           "'last_sign_in_at', " + ts("u.last_sign_in_at") + ", "
           "'app_metadata', coalesce(u.raw_app_meta_data, '{}'::jsonb), 'user_metadata', coalesce(u.raw_user_meta_data, '{}'::jsonb), "
           "'identities', coalesce((select json_agg(json_build_object('identity_id', i.id, 'id', i.provider_id, 'user_id', i.user_id, "
           "  'identity_data', i.identity_data, 'provider', i.provider, 'last_sign_in_at', " + ts("i.last_sign_in_at") + ", "
           "  'created_at', " + ts("i.created_at") + ", 'updated_at', " + ts("i.updated_at") + ", 'email', i.email) order by i.created_at) "
           "  from auth.identities i where i.user_id = u.id), '[]'::json), "
           "'created_at', " + ts("u.created_at") + ", 'updated_at', " + ts("u.updated_at") + ", "
           "'is_anonymous', coalesce(u.is_anonymous, false))::text "
           "from auth.users u where u.id = $1::uuid";
}

/// Drops unset timestamps, as the hosted service leaves them out.
json tidyUser(json user)
{
    for (const char *key : {"email_confirmed_at", "confirmed_at", "confirmation_sent_at", "recovery_sent_at", "last_sign_in_at"})
        if (user.contains(key) && user[key].is_null())
            user.erase(key);
    return user;
}

bool validEmail(const std::string &email)
{
    static const std::regex pattern(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)");
    return email.size() <= 255 && std::regex_match(email, pattern);
}

json parseJsonBody(const http::Request &req)
{
    // Bodies over 64 KiB are refused before parsing. An empty body counts as {}. Parsing is asked
    // not to throw, so malformed JSON, and also a valid array or scalar, both end as the same 400.
    if (req.body.size() > 64 * 1024)
        throw Failure(413, "request_too_large", "Request body too large");
    json body = json::parse(req.body.empty() ? std::string("{}") : req.body, nullptr, false);
    if (!body.is_object())
        throw Failure(400, "bad_json", "Could not parse request body as JSON");
    return body;
}

// An absent field and a JSON null both return an empty string, so callers treat them like "". Any
// other non-string value is a 400 rather than being converted.
std::string stringField(const json &body, const char *name)
{
    auto it = body.find(name);
    if (it == body.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw Failure(400, "bad_json", std::string("The field ") + name + " must be a string");
    return it->get<std::string>();
}

// Without the version header the body uses the older shape, with the numeric status in "code", the
// text code in "error_code" and the text in "msg". Extra fields are merged last and can override
// any of these.
void sendFailure(const http::Request &req, http::Response &res, const Failure &f)
{
    json body;
    if (req.hasHeader(kApiVersionHeader)) {
        res.setHeader(kApiVersionHeader, "2024-01-01");
        body = {{"code", f.code}, {"message", f.message}};
    } else {
        body = {{"code", f.status}, {"error_code", f.code}, {"msg", f.message}};
    }
    for (const auto &[k, v] : f.extra.items())
        body[k] = v;
    sendJson(res, f.status, body.dump());
}

void sendOk(const http::Request &req, http::Response &res, int status, const json &body)
{
    if (req.hasHeader(kApiVersionHeader))
        res.setHeader(kApiVersionHeader, "2024-01-01");
    // The replace error handler substitutes invalid UTF-8 instead of throwing while the reply is
    // being written, for instance from stored user metadata.
    sendJson(res, status, body.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Builds the 422 reply together with a weak_password object listing "length" as its only reason.
Failure weakPassword(int minimum)
{
    Failure f(422, "weak_password", "Password should be at least " + std::to_string(minimum) + " characters.");
    f.extra["weak_password"] = {{"reasons", json::array({"length"})}};
    return f;
}

// Counts every byte except UTF-8 continuation bytes (10xxxxxx), so each encoded character counts
// once. For example "łódź" is 7 bytes but counts as 4, and is too short for a minimum of 6.
bool passwordTooShort(const std::string &password, int minimum)
{
    // Counted in characters, not bytes.
    long count = 0;
    for (unsigned char c : password)
        if ((c & 0xC0) != 0x80)
            ++count;
    return count < minimum;
}

}

// Only references are kept, so the config, pool, gateway and mailer must outlive the service. In
// App they are members of the same Private object.
AuthService::AuthService(const ServerConfig &config, pg::Pool &pool, const Gateway &gateway, Mailer &mailer)
    : m_config(config)
    , m_pool(pool)
    , m_gateway(gateway)
    , m_mailer(mailer)
{
}

void AuthService::registerRoutes(http::Server &server)
{
    using Handler = void (AuthService::*)(const http::Request &, http::Response &);
    // Every wrapped handler first checks the API key when needsKey is set, and returns at once if
    // the gateway has already answered. It turns Failure and DatabaseFailure into JSON replies.
    // Any other exception goes on to the server's exception handler.
    auto wrap = [this](Handler h, bool needsKey) {
        return [this, h, needsKey](const http::Request &req, http::Response &res) {
            if (needsKey && !m_gateway.requireApiKey(req, res))
                return;
            try {
                (this->*h)(req, res);
            } catch (const Failure &f) {
                sendFailure(req, res, f);
            } catch (const DatabaseFailure &e) {
                logLine("auth: database error " + e.error.sqlstate + ": " + e.error.message);
                sendFailure(req, res, e.error.connectionLost ? Failure(503, "unexpected_failure", "Database unavailable")
                                                             : Failure(500, "unexpected_failure", "Database error"));
            }
        };
    };
    server.post("/auth/v1/signup", wrap(&AuthService::signup, true));
    server.post("/auth/v1/token", wrap(&AuthService::token, true));
    server.post("/auth/v1/logout", wrap(&AuthService::logout, true));
    server.post("/auth/v1/recover", wrap(&AuthService::recover, true));
    // The mailed link is opened by a browser, which sends no key.
    server.get("/auth/v1/verify", wrap(&AuthService::verifyGet, false));
    server.post("/auth/v1/verify", wrap(&AuthService::verifyPost, true));
    server.get("/auth/v1/user", wrap(&AuthService::getUser, true));
    server.put("/auth/v1/user", wrap(&AuthService::putUser, true));
    server.get("/auth/v1/settings", wrap(&AuthService::settings, true));
    // Health is registered without the wrapper, so it needs no key and cannot raise a Failure.
    server.get("/auth/v1/health", [](const http::Request &, http::Response &res) {
        sendJson(res, 200, R"({"name":"vantrel-server auth","description":"e-mail and password accounts"})");
    });
}

// If redirect_to appears more than once, the last one wins. The fallback is used only when the
// request named no target; otherwise the requested value, even when empty, is passed to
// allowedRedirect with the site URL and the allowed list.
std::string AuthService::redirectFor(const http::Request &req, const std::string &fallback) const
{
    std::string requested;
    if (auto items = parseQuery(rawQuery(req.target)))
        for (const auto &[name, value] : *items)
            if (name == "redirect_to")
                requested = value;
    if (requested.empty() && !fallback.empty())
        return fallback;
    return allowedRedirect(requested, m_config.siteUrl, m_config.redirectUrls);
}

std::string AuthService::verifyLink(const std::string &token, const std::string &type, const std::string &redirect) const
{
    // The token and the redirect are percent-encoded, but type is inserted as it is; every caller
    // in this file passes a fixed word.
    return m_config.publicUrl + "/auth/v1/verify?token=" + percentEncode(token) + "&type=" + type
        + "&redirect_to=" + percentEncode(redirect);
}

// Returns nullopt when the id matches no row, and otherwise the tidied user object parsed from the
// single text column.
std::optional<json> AuthService::loadUser(pg::Connection &conn, const std::string &userId)
{
    const auto r = run(conn, userJsonSql(), {userId});
    if (r.rows() == 0)
        return std::nullopt;
    return tidyUser(json::parse(r.text(0, 0)));
}

// The user is reloaded inside the caller's connection, so the reply reflects writes made earlier
// in the same transaction. exp is now plus jwtExpiry; for example with now = 1000 and jwtExpiry =
// 3600, exp is 4600 and expires_in is 3600. An empty stored role is signed as "authenticated".
json AuthService::sessionJson(pg::Connection &conn, const std::string &userId, const std::string &sessionId,
                              const std::string &refreshToken, long long authTime, const std::string &method)
{
    auto user = loadUser(conn, userId);
    if (!user)
        throw Failure(403, "user_not_found", "User from sub claim in JWT does not exist");
    const long long now = JwtCodec::now();
    const long long exp = now + m_config.jwtExpiry;
    json claims = {
        {"iss", m_config.publicUrl + "/auth/v1"},
        {"sub", userId},
        {"aud", "authenticated"},
        {"exp", exp},
        {"iat", now},
        {"email", (*user)["email"]},
        {"phone", (*user)["phone"]},
        {"app_metadata", (*user)["app_metadata"]},
        {"user_metadata", (*user)["user_metadata"]},
        {"role", (*user)["role"].get<std::string>().empty() ? std::string("authenticated") : (*user)["role"].get<std::string>()},
        {"aal", "aal1"},
        {"amr", json::array({{{"method", method}, {"timestamp", authTime}}})},
        {"session_id", sessionId},
        {"is_anonymous", (*user)["is_anonymous"]},
    };
    return {
        {"access_token", m_gateway.codec().sign(claims)},
        {"token_type", "bearer"},
        {"expires_in", m_config.jwtExpiry},
        {"expires_at", exp},
        {"refresh_token", refreshToken},
        {"user", *user},
    };
}

// Uses the caller's open transaction and begins none itself. The refresh token is stored only as
// its SHA-256 hash, so the plain value exists only in this reply. authTime is the session's
// creation time in epoch seconds and becomes the amr timestamp.
json AuthService::createSession(pg::Connection &conn, const std::string &userId, const std::string &method)
{
    const auto s = run(conn,
                       "insert into auth.sessions (user_id, aal, created_at, updated_at) values ($1::uuid, 'aal1', now(), now()) "
                       "returning id::text, extract(epoch from created_at)::bigint",
                       {userId});
    const std::string sessionId = s.text(0, 0);
    const long long authTime = std::stoll(s.text(0, 1));
    const std::string refresh = randomToken(32);
    run(conn,
        "insert into auth.refresh_tokens (token, user_id, revoked, session_id, created_at, updated_at) "
        "values ($1, $2, false, $3::uuid, now(), now())",
        {sha256Hex(refresh), userId, sessionId});
    run(conn, "update auth.users set last_sign_in_at = now() where id = $1::uuid", {userId});
    run(conn, "update auth.identities set last_sign_in_at = now() where user_id = $1::uuid", {userId});
    return sessionJson(conn, userId, sessionId, refresh, authTime, method);
}

void AuthService::signup(const http::Request &req, http::Response &res)
{
    // Validation order: JSON body, email format, non-empty password, minimum length in characters,
    // then at most 72 bytes, a separate limit from the character count. Any failure throws before
    // a connection is taken.
    const json body = parseJsonBody(req);
    const std::string email = toLower(trim(stringField(body, "email")));
    const std::string password = stringField(body, "password");
    json data = body.contains("data") && body["data"].is_object() ? body["data"] : json::object();
    if (email.empty() || !validEmail(email))
        throw Failure(400, "validation_failed", "Unable to validate email address: invalid format");
    if (password.empty())
        throw Failure(400, "validation_failed", "Signup requires a valid password");
    if (passwordTooShort(password, m_config.minPasswordLength))
        throw weakPassword(m_config.minPasswordLength);
    if (password.size() > 72)
        throw Failure(422, "weak_password", "Password cannot be longer than 72 characters");
    const std::string redirect = redirectFor(req);

    auto lease = m_pool.acquire();
    auto &conn = *lease;
    Transaction tx(conn);
    // The lookup is case-insensitive and locks the matching row, so two sign-ups for the same
    // existing address run one after the other.
    const auto existing = run(conn, "select id::text, email_confirmed_at is not null from auth.users where lower(email) = $1 for update", {email});
    if (existing.rows() > 0) {
        const std::string id = existing.text(0, 0);
        const bool confirmed = existing.text(0, 1) == "t";
        if (confirmed) {
            // The transaction is committed before either reply, so the follow-up timestamp query
            // runs outside it.
            tx.commit();
            if (m_config.autoConfirm)
                throw Failure(422, "user_already_exists", "User already registered");
            // Confirmations on: answer as for a new address, so the reply tells nothing.
            auto r = run(conn, "select " + ts("now()"));
            const std::string stamp = r.text(0, 0);
            sendOk(req, res, 200,
                   {{"id", randomUuid()}, {"aud", "authenticated"}, {"role", "authenticated"}, {"email", email}, {"phone", ""},
                    {"confirmation_sent_at", stamp}, {"app_metadata", {{"provider", "email"}, {"providers", json::array({"email"})}}},
                    {"user_metadata", json::object()}, {"identities", json::array()}, {"created_at", stamp},
                    {"updated_at", stamp}, {"is_anonymous", false}});
            return;
        }
        // Not yet confirmed: send the confirmation again.
        if (const int wait = m_mailer.reserve("signup:" + email, m_config.mailInterval)) {
            throw Failure(429, "over_email_send_rate_limit",
                          "For security purposes, you can only request this after " + std::to_string(wait) + " seconds.");
        }
        const std::string token = randomToken(32);
        run(conn, "update auth.users set confirmation_token = $2, confirmation_sent_at = now(), updated_at = now() where id = $1::uuid",
            {id, sha256Hex(token)});
        auto user = loadUser(conn, id);
        tx.commit();
        m_mailer.send(MailKind::Signup, email, verifyLink(token, "signup", redirect));
        sendOk(req, res, 200, *user);
        return;
    }

    // With automatic confirmation no token is made, the fourth parameter is an empty string, and
    // no mail is sent.
    const std::string token = m_config.autoConfirm ? std::string() : randomToken(32);
    pg::Result inserted;
    try {
        // $5 picks between two cases. When true, email_confirmed_at is now and
        // confirmation_sent_at is null; when false it is the other way round. The password is
        // hashed by the database with a bf salt of cost 10.
        inserted = run(conn,
                       "insert into auth.users (id, aud, role, email, encrypted_password, raw_app_meta_data, raw_user_meta_data, "
                       "confirmation_token, confirmation_sent_at, email_confirmed_at, created_at, updated_at, is_anonymous) "
                       "values (gen_random_uuid(), 'authenticated', 'authenticated', $1, extensions.crypt($2, extensions.gen_salt('bf', 10)), "
                       "'{\"provider\":\"email\",\"providers\":[\"email\"]}'::jsonb, $3::jsonb, $4, "
                       "case when $5 then null else now() end, case when $5 then now() else null end, now(), now(), false) "
                       "returning id::text",
                       {email, password, data.dump(), token.empty() ? std::string() : sha256Hex(token), m_config.autoConfirm ? "true" : "false"});
        const std::string id = inserted.text(0, 0);
        run(conn,
            "insert into auth.identities (provider_id, user_id, identity_data, provider, last_sign_in_at, created_at, updated_at) "
            "values ($1::text, $1::text::uuid, jsonb_build_object('sub', $1::text, 'email', $2::text, 'email_verified', $3::boolean, 'phone_verified', false), "
            "'email', now(), now(), now())",
            {id, email, m_config.autoConfirm ? "true" : "false"});
    } catch (const DatabaseFailure &e) {
        logLine("auth: sign-up failed in the database: " + e.error.sqlstate + " " + e.error.message);
        // A unique-key clash, for example from a concurrent sign-up that inserted the same address
        // after the lookup above, is reported as an existing user. Every other database error
        // becomes a generic 500.
        if (e.error.sqlstate == "23505")
            throw Failure(422, "user_already_exists", "User already registered");
        throw Failure(500, "unexpected_failure", "Database error saving new user");
    }
    const std::string id = inserted.text(0, 0);
    // With automatic confirmation the new user is signed in at once, and the session is created in
    // the same transaction as the user row.
    if (m_config.autoConfirm) {
        json session = createSession(conn, id, "password");
        tx.commit();
        sendOk(req, res, 200, session);
        return;
    }
    auto user = loadUser(conn, id);
    tx.commit();
    // The result is ignored: the call only starts the interval, so a repeat sign-up within
    // mailInterval is refused at the resend step above.
    m_mailer.reserve("signup:" + email, m_config.mailInterval);
    m_mailer.send(MailKind::Signup, email, verifyLink(token, "signup", redirect));
    sendOk(req, res, 200, *user);
}

void AuthService::token(const http::Request &req, http::Response &res)
{
    std::string grant;
    // grant_type comes from the query string, not the body, and an absent value falls through to
    // unsupported_grant_type.
    if (auto items = parseQuery(rawQuery(req.target)))
        for (const auto &[name, value] : *items)
            if (name == "grant_type")
                grant = value;
    const json body = parseJsonBody(req);
    auto lease = m_pool.acquire();
    auto &conn = *lease;

    if (grant == "password") {
        const std::string email = toLower(trim(stringField(body, "email")));
        const std::string password = stringField(body, "password");
        if (email.empty() || password.empty())
            throw Failure(400, "invalid_credentials", "Invalid login credentials");
        Transaction tx(conn);
        // Only undeleted rows whose stored hash begins with $2, the prefix of the bf hashes this
        // file writes, can match. Rows with any other stored value behave as unknown accounts.
        const auto r = run(conn,
                           "select id::text, encrypted_password = extensions.crypt($2, encrypted_password), "
                           "email_confirmed_at is not null, coalesce(banned_until > now(), false) "
                           "from auth.users where lower(email) = $1 and deleted_at is null and encrypted_password like '$2%'",
                           {email, password});
        if (r.rows() == 0) {
            // Hash anyway, so a failed sign-in takes as long whether or not the account exists.
            run(conn, "select extensions.crypt($1, extensions.gen_salt('bf', 10))", {password});
            throw Failure(400, "invalid_credentials", "Invalid login credentials");
        }
        // The password is checked before confirmation and ban status, so those states are
        // disclosed only to a caller who knows the password.
        if (r.text(0, 1) != "t")
            throw Failure(400, "invalid_credentials", "Invalid login credentials");
        if (r.text(0, 2) != "t")
            throw Failure(400, "email_not_confirmed", "Email not confirmed");
        if (r.text(0, 3) == "t")
            throw Failure(400, "user_banned", "User is banned");
        json session = createSession(conn, r.text(0, 0), "password");
        tx.commit();
        sendOk(req, res, 200, session);
        return;
    }

    if (grant == "refresh_token") {
        const std::string refresh = stringField(body, "refresh_token");
        if (refresh.empty())
            throw Failure(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
        Transaction tx(conn);
        // The columns are: token id, revoked flag, seconds since the token was last updated,
        // session, user, session creation in epoch seconds, seconds since the last refresh (or
        // since creation), and whether the user is banned or deleted. The token and session rows
        // stay locked until commit.
        const auto r = run(conn,
                           "select rt.id, rt.revoked, extract(epoch from now() - rt.updated_at)::bigint, rt.session_id::text, "
                           "s.user_id::text, extract(epoch from s.created_at)::bigint, "
                           "extract(epoch from now() - coalesce(s.refreshed_at at time zone 'UTC', s.created_at))::bigint, "
                           "coalesce(u.banned_until > now(), false) or u.deleted_at is not null "
                           "from auth.refresh_tokens rt join auth.sessions s on s.id = rt.session_id "
                           "join auth.users u on u.id = s.user_id where rt.token = $1 for update of rt, s",
                           {sha256Hex(refresh)});
        if (r.rows() == 0)
            throw Failure(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
        const std::string tokenId = r.text(0, 0);
        const bool revoked = r.text(0, 1) == "t";
        const long long sinceRevoked = std::stoll(r.text(0, 2));
        const std::string sessionId = r.text(0, 3);
        const std::string userId = r.text(0, 4);
        const long long authTime = std::stoll(r.text(0, 5));
        const long long idle = std::stoll(r.text(0, 6));
        // A banned or deleted user gets the same answer as an unknown token.
        if (r.text(0, 7) == "t")
            throw Failure(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
        // If the session has gone unused for longer than refreshTokenTtl seconds, it is deleted
        // and committed before the Failure is thrown, so the deletion stays even though the
        // request fails.
        if (idle > m_config.refreshTokenTtl) {
            run(conn, "delete from auth.sessions where id = $1::uuid", {sessionId});
            tx.commit();
            throw Failure(400, "session_expired", "Invalid Refresh Token: Session Expired");
        }
        // A revoked token is still accepted within refreshReuseInterval seconds of its revocation
        // and yields a fresh token. For example, with an interval of 10, reuse after 3 s succeeds,
        // while reuse after 30 s revokes every token of the session and deletes it.
        if (revoked && sinceRevoked > m_config.refreshReuseInterval) {
            // A token used again after its rotation: the chain is compromised, end the session.
            run(conn, "update auth.refresh_tokens set revoked = true, updated_at = now() where session_id = $1::uuid", {sessionId});
            run(conn, "delete from auth.sessions where id = $1::uuid", {sessionId});
            tx.commit();
            throw Failure(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
        }
        if (!revoked)
            run(conn, "update auth.refresh_tokens set revoked = true, updated_at = now() where id = $1", {tokenId});
        const std::string next = randomToken(32);
        // The new token records the hash of the token it replaces as its parent.
        run(conn,
            "insert into auth.refresh_tokens (token, user_id, revoked, session_id, parent, created_at, updated_at) "
            "values ($1, $2, false, $3::uuid, $4, now(), now())",
            {sha256Hex(next), userId, sessionId, sha256Hex(refresh)});
        run(conn, "update auth.sessions set refreshed_at = now() at time zone 'UTC', updated_at = now() where id = $1::uuid", {sessionId});
        json session = sessionJson(conn, userId, sessionId, next, authTime, "password");
        tx.commit();
        sendOk(req, res, 200, session);
        return;
    }

    throw Failure(400, "unsupported_grant_type", "unsupported_grant_type");
}

// On any failed check it sends the reply itself and returns nullopt, so callers must simply
// return. The checks are a bearer token, a valid signature, sub and session_id both in UUID form,
// and a session row belonging to that user. This means a deleted session rejects its access tokens
// here even before they expire.
std::optional<json> AuthService::requireUser(const http::Request &req, http::Response &res, pg::Connection &conn)
{
    const auto token = bearerToken(req);
    if (!token) {
        sendFailure(req, res, Failure(401, "no_authorization", "This endpoint requires a Bearer token"));
        return std::nullopt;
    }
    const JwtCheck check = m_gateway.codec().verify(*token);
    if (!check.ok()) {
        sendFailure(req, res, Failure(403, "bad_jwt", "invalid JWT: unable to parse or verify signature, " + check.message));
        return std::nullopt;
    }
    const auto &claims = check.claims;
    if (!claims.contains("sub") || !claims["sub"].is_string() || claims["sub"].get<std::string>().empty()) {
        sendFailure(req, res, Failure(403, "bad_jwt", "invalid claim: missing sub claim"));
        return std::nullopt;
    }
    static const std::regex uuid("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
    const std::string sub = claims["sub"].get<std::string>();
    const std::string sid = claims.contains("session_id") && claims["session_id"].is_string() ? claims["session_id"].get<std::string>() : "";
    if (!std::regex_match(sub, uuid)) {
        sendFailure(req, res, Failure(403, "bad_jwt", "invalid claim: sub claim must be a UUID"));
        return std::nullopt;
    }
    if (sid.empty() || !std::regex_match(sid, uuid)) {
        sendFailure(req, res, Failure(403, "session_not_found", "Session from session_id claim in JWT does not exist"));
        return std::nullopt;
    }
    const auto s = run(conn, "select 1 from auth.sessions where id = $1::uuid and user_id = $2::uuid", {sid, sub});
    if (s.rows() == 0) {
        sendFailure(req, res, Failure(403, "session_not_found", "Session from session_id claim in JWT does not exist"));
        return std::nullopt;
    }
    json out = claims;
    return out;
}

void AuthService::logout(const http::Request &req, http::Response &res)
{
    // The scope defaults to global. Local deletes only the token's own session; others keeps it
    // and deletes the user's remaining sessions.
    std::string scope = "global";
    if (auto items = parseQuery(rawQuery(req.target)))
        for (const auto &[name, value] : *items)
            if (name == "scope")
                scope = value;
    if (scope != "global" && scope != "local" && scope != "others")
        throw Failure(400, "validation_failed", "Unsupported logout scope " + scope);
    auto lease = m_pool.acquire();
    auto &conn = *lease;
    const auto claims = requireUser(req, res, conn);
    if (!claims)
        return;
    const std::string sub = (*claims)["sub"];
    const std::string sid = (*claims)["session_id"];
    if (scope == "global")
        run(conn, "delete from auth.sessions where user_id = $1::uuid", {sub});
    else if (scope == "local")
        run(conn, "delete from auth.sessions where id = $1::uuid", {sid});
    else
        run(conn, "delete from auth.sessions where user_id = $1::uuid and id <> $2::uuid", {sub, sid});
    if (req.hasHeader(kApiVersionHeader))
        res.setHeader(kApiVersionHeader, "2024-01-01");
    // A 204 with no body, which is also why no sendOk is used.
    res.status = 204;
}

void AuthService::recover(const http::Request &req, http::Response &res)
{
    const json body = parseJsonBody(req);
    const std::string email = toLower(trim(stringField(body, "email")));
    if (email.empty() || !validEmail(email))
        throw Failure(400, "validation_failed", "Unable to validate email address: invalid format");
    // The recovery URL is the fallback when no redirect_to was given.
    const std::string redirect = redirectFor(req, m_config.recoveryUrl);
    // Limited per address whether or not it is registered, so the answer tells nothing.
    if (const int wait = m_mailer.reserve("recovery:" + email, m_config.mailInterval))
        throw Failure(429, "over_email_send_rate_limit",
                      "For security purposes, you can only request this after " + std::to_string(wait) + " seconds.");
    auto lease = m_pool.acquire();
    auto &conn = *lease;
    const std::string token = randomToken(32);
    // Matching is case-insensitive, but the mail goes to the address as stored. If no row matches,
    // nothing is written and no mail is sent.
    const auto r = run(conn,
                       "update auth.users set recovery_token = $2, recovery_sent_at = now(), updated_at = now() "
                       "where lower(email) = $1 and deleted_at is null returning email",
                       {email, sha256Hex(token)});
    if (r.rows() > 0)
        m_mailer.send(MailKind::Recovery, r.text(0, 0), verifyLink(token, "recovery", redirect));
    // The reply is always an empty object, whether or not the address exists.
    sendOk(req, res, 200, json::object());
}

// Hashes the given value and looks for an undeleted user whose stored token matches and was sent
// less than otpExpiry seconds ago. The matched token is cleared in the same update, so each link
// works once. Recovery also confirms the address. Unknown types, empty tokens and tokens over 256
// bytes return nullopt without touching the database; a miss leaves the transaction to roll back.
std::optional<json> AuthService::redeem(pg::Connection &conn, const std::string &type, const std::string &token)
{
    if (token.empty() || token.size() > 256)
        return std::nullopt;
    const std::string hash = sha256Hex(token);
    const std::string expiry = std::to_string(m_config.otpExpiry);
    Transaction tx(conn);
    pg::Result r;
    // signup, email, invite and magiclink all redeem the confirmation token; only recovery uses
    // the recovery token.
    if (type == "signup" || type == "email" || type == "invite" || type == "magiclink") {
        r = run(conn,
                "update auth.users set confirmation_token = '', email_confirmed_at = coalesce(email_confirmed_at, now()), updated_at = now() "
                "where confirmation_token = $1 and confirmation_sent_at > now() - make_interval(secs => $2::int) and deleted_at is null "
                "returning id::text",
                {hash, expiry});
    } else if (type == "recovery") {
        r = run(conn,
                "update auth.users set recovery_token = '', email_confirmed_at = coalesce(email_confirmed_at, now()), updated_at = now() "
                "where recovery_token = $1 and recovery_sent_at > now() - make_interval(secs => $2::int) and deleted_at is null "
                "returning id::text",
                {hash, expiry});
    } else {
        return std::nullopt;
    }
    if (r.rows() == 0)
        return std::nullopt;
    const std::string id = r.text(0, 0);
    run(conn, "update auth.identities set identity_data = identity_data || '{\"email_verified\": true}'::jsonb where user_id = $1::uuid", {id});
    // The session is created inside the same transaction, with "otp" as the method recorded in
    // amr.
    json session = createSession(conn, id, "otp");
    tx.commit();
    return session;
}

void AuthService::verifyGet(const http::Request &req, http::Response &res)
{
    std::string token, type;
    if (auto items = parseQuery(rawQuery(req.target)))
        for (const auto &[name, value] : *items) {
            if (name == "token")
                token = value;
            else if (name == "type")
                type = value;
        }
    // Unlike recover, no fallback is passed, so redirectFor always goes through allowedRedirect.
    const std::string redirect = redirectFor(req);
    auto lease = m_pool.acquire();
    const auto session = redeem(*lease, type, token);
    std::string fragment;
    // The session travels in the URL fragment, which browsers do not send in requests. The landing
    // page in app.cpp reads it from there and then removes it from the address bar.
    if (session) {
        fragment = "access_token=" + percentEncode((*session)["access_token"].get<std::string>())
            + "&expires_at=" + std::to_string((*session)["expires_at"].get<long long>())
            + "&expires_in=" + std::to_string((*session)["expires_in"].get<long long>())
            + "&refresh_token=" + percentEncode((*session)["refresh_token"].get<std::string>()) + "&token_type=bearer&type="
            + percentEncode(type);
    } else {
        fragment = "error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired";
    }
    const std::string base = redirect.substr(0, redirect.find('#'));
    // Both success and failure answer 303, and the outcome is carried only in the fragment.
    res.status = 303;
    res.setHeader("Location", base + "#" + fragment);
    res.setHeader("Cache-Control", "no-store");
    res.setHeader("Referrer-Policy", "no-referrer");
}

void AuthService::verifyPost(const http::Request &req, http::Response &res)
{
    const json body = parseJsonBody(req);
    const std::string type = stringField(body, "type");
    // token_hash is preferred and token is the fallback. Both are hashed again inside redeem.
    std::string token = stringField(body, "token_hash");
    if (token.empty())
        token = stringField(body, "token");
    auto lease = m_pool.acquire();
    const auto session = redeem(*lease, type, token);
    // Every way redeem can fail, such as a wrong type, an expired or unknown token, or an
    // over-long token, gives the same 403.
    if (!session)
        throw Failure(403, "otp_expired", "Token has expired or is invalid");
    sendOk(req, res, 200, *session);
}

void AuthService::getUser(const http::Request &req, http::Response &res)
{
    auto lease = m_pool.acquire();
    const auto claims = requireUser(req, res, *lease);
    if (!claims)
        return;
    // The user is read again from the database rather than from the claims, so recent metadata
    // changes show up.
    auto user = loadUser(*lease, (*claims)["sub"].get<std::string>());
    if (!user)
        throw Failure(403, "user_not_found", "User from sub claim in JWT does not exist");
    sendOk(req, res, 200, *user);
}

void AuthService::putUser(const http::Request &req, http::Response &res)
{
    const json body = parseJsonBody(req);
    auto lease = m_pool.acquire();
    auto &conn = *lease;
    const auto claims = requireUser(req, res, conn);
    if (!claims)
        return;
    const std::string sub = (*claims)["sub"];
    // Only an address equal, after lowercasing, to the token's email claim is allowed through; any
    // other value is refused before the transaction starts.
    if (body.contains("email") && !body["email"].is_null() && toLower(stringField(body, "email")) != (*claims).value("email", ""))
        throw Failure(422, "validation_failed", "Changing the e-mail address is not supported");
    Transaction tx(conn);
    // Locking the user row serialises concurrent updates of the same user until commit.
    const auto current = run(conn, "select 1 from auth.users where id = $1::uuid for update", {sub});
    if (current.rows() == 0)
        throw Failure(403, "user_not_found", "User from sub claim in JWT does not exist");
    if (body.contains("password") && !body["password"].is_null()) {
        const std::string password = stringField(body, "password");
        if (passwordTooShort(password, m_config.minPasswordLength))
            throw weakPassword(m_config.minPasswordLength);
        if (password.size() > 72)
            throw Failure(422, "weak_password", "Password cannot be longer than 72 characters");
        // The new password is compared with the stored hash, and reusing it is refused before
        // anything is written.
        const auto same = run(conn, "select encrypted_password = extensions.crypt($2, encrypted_password) from auth.users where id = $1::uuid",
                              {sub, password});
        if (same.text(0, 0) == "t")
            throw Failure(422, "same_password", "New password should be different from the old password.");
        run(conn, "update auth.users set encrypted_password = extensions.crypt($2, extensions.gen_salt('bf', 10)), updated_at = now() "
                  "where id = $1::uuid",
            {sub, password});
    }
    if (body.contains("data") && body["data"].is_object()) {
        // Top-level keys are merged; a null value removes its key.
        run(conn,
            "update auth.users set raw_user_meta_data = jsonb_strip_nulls(coalesce(raw_user_meta_data, '{}'::jsonb) || $2::jsonb), "
            "updated_at = now() where id = $1::uuid",
            {sub, body["data"].dump()});
    }
    // The user is loaded before commit, inside the transaction, so the reply shows the new
    // password timestamp and the merged metadata.
    auto user = loadUser(conn, sub);
    tx.commit();
    sendOk(req, res, 200, *user);
}

void AuthService::settings(const http::Request &req, http::Response &res)
{
    // Every value is fixed except mailer_autoconfirm, which follows the server's autoConfirm
    // setting.
    sendOk(req, res, 200,
           {{"external", {{"email", true}, {"phone", false}, {"anonymous_users", false}}},
            {"disable_signup", false},
            {"mailer_autoconfirm", m_config.autoConfirm},
            {"phone_autoconfirm", false},
            {"sms_provider", ""},
            {"saml_enabled", false}});
}

}
