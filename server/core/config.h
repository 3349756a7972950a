// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::server {

/// Settings of one vantrel-server process, read from VANTREL_* environment variables.
struct ServerConfig {
    std::string host = "127.0.0.1";
    int port = 0;                 ///< 0 picks a free port (written to portFile)
    std::string portFile;
    std::string dataDir;          ///< holds secrets/, mail/, storage/
    std::string dbUri;            ///< libpq conninfo of the request role (authenticator)
    std::string dbAdminUri;       ///< libpq conninfo of the auth service's role
    std::string jwtSecretFile;
    std::string importTokenFile;
    std::string publicUrl;        ///< base address clients use; default http://host:port
    std::string siteUrl;          ///< where confirmation links land without redirect_to
    std::string recoveryUrl;      ///< where password-reset links land without redirect_to
    std::vector<std::string> redirectUrls; ///< further allowed redirect targets (prefixes)
    bool autoConfirm = false;
    int minPasswordLength = 6;
    int jwtExpiry = 3600;
    int otpExpiry = 86400;
    int mailInterval = 60;
    int refreshReuseInterval = 10;
    int refreshTokenTtl = 30 * 86400;
    std::int64_t storageMaxFileSize = 50LL * 1024 * 1024;
    std::size_t restMaxBody = 8 * 1024 * 1024;
    int maxConnections = 256;      ///< served at once, a thread each
    int poolSize = 6;
    int adminPoolSize = 2;
    bool accessLog = true;

    static ServerConfig fromEnvironment();
    /// Fills the defaults that depend on the bound port.
    void finalize(int boundPort);
};

}
