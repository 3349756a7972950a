// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vantrel {

/// Runs the start-up sequence and the event loop; returns the process exit status.
int runApplication(int argc, char *argv[]);

}
