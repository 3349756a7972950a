// SPDX-License-Identifier: GPL-3.0-or-later
// vantrel-server: the local backend. Settings come from VANTREL_* environment variables
// (see core/config.h); scripts/local-backend sets them.
#include "app.h"
#include "core/config.h"
#include "core/log.h"

#include <csignal>
#include <exception>
#include <pthread.h>
#include <thread>

int main()
{
    using namespace vantrel::server;
    // Signals are taken by one thread that stops the server cleanly.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        ServerConfig config = ServerConfig::fromEnvironment();
        App app(config);
        std::thread waiter([&] {
            int sig = 0;
            sigwait(&signals, &sig);
            logLine("stopping on signal " + std::to_string(sig));
            app.stop();
        });
        waiter.detach();
        return app.run() ? 0 : 1;
    } catch (const std::exception &e) {
        logLine(std::string("fatal: ") + e.what());
        return 1;
    }
}
