// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/config.h"

#include <cstdlib>
#include <sstream>

namespace vantrel::server {

namespace {

// Unset and empty variables both give the fallback.
std::string env(const char *name, const std::string &fallback = {})
{
    const char *v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// std::stoll reads a leading number, so "30s" gives 30; text with no number, or a value out of
// range, gives the fallback.
long long envInt(const char *name, long long fallback)
{
    const std::string v = env(name);
    if (v.empty())
        return fallback;
    try {
        return std::stoll(v);
    } catch (...) {
        return fallback;
    }
}

bool envBool(const char *name, bool fallback)
{
    const std::string v = env(name);
    if (v.empty())
        return fallback;
    // Any other non-empty value, such as "TRUE" or "0", is false; only an unset or empty variable
    // gives the fallback.
    return v == "1" || v == "true" || v == "yes" || v == "on";
}

}

ServerConfig ServerConfig::fromEnvironment()
{
    // Defaults come from the member initializers of ServerConfig; each variable only overrides
    // them.
    ServerConfig c;
    c.host = env("VANTREL_SERVER_HOST", c.host);
    // Port 0 stays until finalize replaces it with the port actually bound.
    c.port = static_cast<int>(envInt("VANTREL_SERVER_PORT", 0));
    c.portFile = env("VANTREL_SERVER_PORT_FILE");
    c.dataDir = env("VANTREL_LOCAL_DIR", ".");
    c.dbUri = env("VANTREL_DB_URI");
    // Without its own variable the admin connection uses the same URI as the normal one.
    c.dbAdminUri = env("VANTREL_DB_ADMIN_URI", c.dbUri);
    // Secret files default to paths under dataDir, which itself defaults to the working directory.
    c.jwtSecretFile = env("VANTREL_JWT_SECRET_FILE", c.dataDir + "/secrets/jwt_secret");
    c.importTokenFile = env("VANTREL_IMPORT_TOKEN_FILE", c.dataDir + "/secrets/import_token");
    c.publicUrl = env("VANTREL_PUBLIC_URL");
    c.siteUrl = env("VANTREL_AUTH_SITE_URL");
    // The program registers itself for vantrel:// and opens its new-password form from this link.
    c.recoveryUrl = env("VANTREL_AUTH_RECOVERY_URL", "vantrel://password/reset");
    // Comma-separated with empty items skipped; entries are not trimmed, so a space after a comma
    // becomes part of the prefix.
    std::stringstream extra(env("VANTREL_AUTH_REDIRECT_URLS"));
    for (std::string item; std::getline(extra, item, ',');)
        if (!item.empty())
            c.redirectUrls.push_back(item);
    c.autoConfirm = envBool("VANTREL_AUTH_AUTOCONFIRM", false);
    c.minPasswordLength = static_cast<int>(envInt("VANTREL_AUTH_MIN_PASSWORD_LENGTH", c.minPasswordLength));
    c.jwtExpiry = static_cast<int>(envInt("VANTREL_AUTH_JWT_EXPIRY", c.jwtExpiry));
    c.otpExpiry = static_cast<int>(envInt("VANTREL_AUTH_OTP_EXPIRY", c.otpExpiry));
    c.mailInterval = static_cast<int>(envInt("VANTREL_AUTH_MAIL_INTERVAL", c.mailInterval));
    c.refreshReuseInterval = static_cast<int>(envInt("VANTREL_AUTH_REFRESH_REUSE_INTERVAL", c.refreshReuseInterval));
    c.refreshTokenTtl = static_cast<int>(envInt("VANTREL_AUTH_REFRESH_TOKEN_TTL", c.refreshTokenTtl));
    c.storageMaxFileSize = envInt("VANTREL_STORAGE_MAX_FILE_SIZE", c.storageMaxFileSize);
    c.maxConnections = static_cast<int>(envInt("VANTREL_SERVER_MAX_CONNECTIONS", c.maxConnections));
    c.poolSize = static_cast<int>(envInt("VANTREL_DB_POOL_SIZE", c.poolSize));
    c.adminPoolSize = static_cast<int>(envInt("VANTREL_DB_ADMIN_POOL_SIZE", c.adminPoolSize));
    c.accessLog = envBool("VANTREL_SERVER_ACCESS_LOG", c.accessLog);
    // Counts below 1, including negative values, are raised to 1.
    if (c.maxConnections < 1)
        c.maxConnections = 1;
    if (c.poolSize < 1)
        c.poolSize = 1;
    if (c.adminPoolSize < 1)
        c.adminPoolSize = 1;
    return c;
}

void ServerConfig::finalize(int boundPort)
{
    port = boundPort;
    if (publicUrl.empty())
        publicUrl = "http://" + host + ":" + std::to_string(port);
    // Trailing slashes are removed so paths can be appended with a single '/'.
    while (!publicUrl.empty() && publicUrl.back() == '/')
        publicUrl.pop_back();
    if (siteUrl.empty())
        siteUrl = publicUrl + "/";
}

}
