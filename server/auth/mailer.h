// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace vantrel::server::auth {

enum class MailKind { Signup, Recovery };

/// Writes outgoing e-mails as .eml files into <data dir>/mail/ (one file per mail, the action
/// link on a line of its own) and announces them in the log without the link's token.
class Mailer {
public:
    explicit Mailer(std::string mailDir);

    /// Returns the path written, or "" when the file could not be written.
    std::string send(MailKind kind, const std::string &to, const std::string &link);

    /// Remaining seconds before another mail may go to `address` (0 when it may go now); a
    /// positive answer leaves the record unchanged, 0 records the send.
    int reserve(const std::string &address, int intervalSeconds);

private:
    std::string m_dir;
    std::mutex m_mutex;
    std::map<std::string, std::chrono::steady_clock::time_point> m_lastSent;
};

/// The link with the value of its `token` parameter replaced, for logs.
std::string redactToken(const std::string &link);

}
