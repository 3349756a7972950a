// SPDX-License-Identifier: GPL-3.0-or-later
// vantrel-server: the local backend. Settings come from VANTREL_* environment variables
// (see core/config.h); scripts/local-backend sets them.
#include "app.h"
#include "core/config.h"
#include "core/http_util.h"
#include "core/jwt.h"
#include "core/log.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include <csignal>
#include <exception>
#include <pthread.h>
#include <thread>

namespace {

/// `vantrel-server make-key <role> <secret file>`: prints a project key (anon or service_role).
int makeKey(const char *role, const char *secretFile)
{
    using namespace vantrel::server;
    // Exit status 2 marks a usage or input error; 0 means a key was printed.
    if (std::strcmp(role, "anon") != 0 && std::strcmp(role, "service_role") != 0) {
        std::cerr << "make-key: the role must be anon or service_role\n";
        return 2;
    }
    std::ifstream in(secretFile);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string secret = trim(ss.str());
    // !in is true when the file could not be opened; the secret is trimmed before the length
    // check, so a trailing newline is not counted.
    if (!in || secret.size() < 32) {
        std::cerr << "make-key: cannot read a secret of at least 32 characters from " << secretFile << "\n";
        return 2;
    }
    const auto now = JwtCodec::now();
    // exp is iat plus 10 * 365 * 86400 = 315,360,000 seconds.
    const nlohmann::json claims = {{"iss", "supabase"}, {"ref", "local"}, {"role", role}, {"iat", now}, {"exp", now + 10LL * 365 * 86400}};
    std::cout << JwtCodec(secret).sign(claims) << "\n";
    return 0;
}

}

int main(int argc, char **argv)
{
    using namespace vantrel::server;
    // make-key needs exactly three arguments after the program name; any other argument list
    // prints the usage text.
    if (argc == 4 && std::strcmp(argv[1], "make-key") == 0)
        return makeKey(argv[2], argv[3]);
    if (argc > 1) {
        std::cerr << "usage: vantrel-server               (settings from VANTREL_* variables)\n"
                     "       vantrel-server make-key anon|service_role SECRET_FILE\n";
        return 2;
    }
    // Signals are taken by one thread that stops the server cleanly.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Blocked before App is built, so threads it starts inherit the mask and SIGTERM and SIGINT
    // reach the process only through sigwait below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a closed socket then fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        ServerConfig config = ServerConfig::fromEnvironment();
        App app(config);
        std::thread waiter([&] {
            int sig = 0;
            sigwait(&signals, &sig);
            logLine("stopping on signal " + std::to_string(sig));
            // Stopping the app makes run() return, which ends main.
            app.stop();
        });
        waiter.detach();
        // A false result from run() gives exit status 1.
        return app.run() ? 0 : 1;
    } catch (const std::exception &e) {
        // Exceptions from reading the configuration or running the app are logged and end the
        // process with status 1.
        logLine(std::string("fatal: ") + e.what());
        return 1;
    }
}
