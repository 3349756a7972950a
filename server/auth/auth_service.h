// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "auth/mailer.h"
#include "core/config.h"
#include "core/gateway.h"
#include "core/pg.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vantrel::server::http {
class Server;
struct Request;
struct Response;
}

namespace vantrel::server::auth {

/// E-mail and password accounts at /auth/v1: sign-up with confirmation mail (or auto-confirm),
/// password and refresh-token grants, sign-out, recovery, link verification, the user record
/// and the public settings. Passwords are bcrypt hashes made by pgcrypto; refresh tokens and
/// one-time tokens are stored only as sha256 digests.
class AuthService {
public:
    AuthService(const ServerConfig &config, pg::Pool &pool, const Gateway &gateway, Mailer &mailer);

    void registerRoutes(http::Server &server);

private:
    struct Reply;
    struct UserRow;

    void signup(const http::Request &req, http::Response &res);
    void token(const http::Request &req, http::Response &res);
    void logout(const http::Request &req, http::Response &res);
    void recover(const http::Request &req, http::Response &res);
    void verifyGet(const http::Request &req, http::Response &res);
    void verifyPost(const http::Request &req, http::Response &res);
    void getUser(const http::Request &req, http::Response &res);
    void putUser(const http::Request &req, http::Response &res);
    void settings(const http::Request &req, http::Response &res);

    /// Checks the bearer token of a user request: signed, a user, a live session.
    std::optional<nlohmann::json> requireUser(const http::Request &req, http::Response &res, pg::Connection &conn);

    /// Verifies a one-time token and opens a session; nothing when the token is unknown or expired.
    std::optional<nlohmann::json> redeem(pg::Connection &conn, const std::string &type, const std::string &token);
    nlohmann::json createSession(pg::Connection &conn, const std::string &userId, const std::string &method);
    nlohmann::json sessionJson(pg::Connection &conn, const std::string &userId, const std::string &sessionId,
                               const std::string &refreshToken, long long authTime, const std::string &method);
    std::optional<nlohmann::json> loadUser(pg::Connection &conn, const std::string &userId);
    std::string verifyLink(const std::string &token, const std::string &type, const std::string &redirect) const;
    /// The checked redirect_to of @p req; without one, @p fallback when given, else the site address.
    std::string redirectFor(const http::Request &req, const std::string &fallback = {}) const;

    const ServerConfig &m_config;
    pg::Pool &m_pool;
    const Gateway &m_gateway;
    Mailer &m_mailer;
};

}
