// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/config.h"

#include <memory>

namespace vantrel::server {

/// The whole server: its database pools, the REST, auth and storage services, the import
/// service, and the HTTP listener.
class App {
public:
    explicit App(ServerConfig config);
    ~App();

    /// Binds, announces the port and serves until stop(); false when binding fails.
    bool run();
    void stop();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}
