// SPDX-License-Identifier: GPL-3.0-or-later
#include "auth/mailer.h"

#include "core/log.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::server::auth {

namespace {

// Each mail kind has a fixed subject and body; the kind tag also ends the file name and fills the
// X- header.
struct Template {
    const char *kind;
    const char *subject;
    const char *body;
};

Template templateFor(MailKind kind)
{
    switch (kind) {
    case MailKind::Signup:
        return {"signup", "Potwierdź rejestrację / Confirm your signup",
                "Kliknij poniższy link, aby potwierdzić adres e-mail konta Vantrel.\n"
                "Follow the link below to confirm the e-mail address of your Vantrel account.\n"};
    case MailKind::Recovery:
        return {"recovery", "Zresetuj hasło / Reset your password",
                "Kliknij poniższy link, aby ustawić nowe hasło konta Vantrel.\n"
                "Follow the link below to set a new password for your Vantrel account.\n"
                "Jeśli to nie Ty prosisz o zmianę, zignoruj tę wiadomość. / If you did not ask for this, ignore this e-mail.\n"};
    }
    // Reached only for a MailKind value outside the two enumerators; the empty body leaves the
    // link as the only text.
    return {"mail", "Vantrel", ""};
}

std::string maskAddress(const std::string &address)
{
    const auto at = address.find('@');
    if (at == std::string::npos || at == 0)
        return "***";
    return address.substr(0, 1) + "***" + address.substr(at);
}

}

// Only the first "token=" is handled, up to the next '&'; for example "x?token=abc&type=signup"
// becomes "x?token=<redacted>&type=signup", and a link without it is returned unchanged.
std::string redactToken(const std::string &link)
{
    const auto pos = link.find("token=");
    if (pos == std::string::npos)
        return link;
    const auto end = link.find('&', pos);
    return link.substr(0, pos + 6) + "<redacted>" + (end == std::string::npos ? "" : link.substr(end));
}

Mailer::Mailer(std::string mailDir)
    : m_dir(std::move(mailDir))
{
}

// Works under the mutex on a steady clock, so wall-clock changes do not shorten the wait; with an
// interval of 60 and 20 seconds since the last accepted send it returns 40 without touching the
// record.
int Mailer::reserve(const std::string &address, int intervalSeconds)
{
    std::lock_guard lock(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    auto it = m_lastSent.find(address);
    if (it != m_lastSent.end()) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - it->second).count();
        if (elapsed < intervalSeconds)
            return static_cast<int>(intervalSeconds - elapsed);
    }
    m_lastSent[address] = now;
    // Bounds the map's size; clearing it forgets every address, so each may be mailed again at
    // once.
    if (m_lastSent.size() > 10000)
        m_lastSent.clear();
    return 0;
}

std::string Mailer::send(MailKind kind, const std::string &to, const std::string &link)
{
    const Template t = templateFor(kind);
    ::mkdir(m_dir.c_str(), 0700);

    // The file name is the UTC time to the second plus microseconds, so names sort by creation
    // time.
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    gmtime_r(&ts.tv_sec, &tm);
    char stamp[40], date[64];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &tm);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    char micros[32];
    std::snprintf(micros, sizeof micros, ".%06ldZ", ts.tv_nsec / 1000);

    std::string path;
    int fd = -1;
    // O_EXCL makes open fail with EEXIST when the name is taken; later attempts append "-1" to
    // "-99", while any other error stops the loop.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        path = m_dir + "/" + stamp + micros + (attempt ? "-" + std::to_string(attempt) : std::string()) + "-" + t.kind + ".eml";
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        logLine(std::string("mail: cannot write ") + t.kind + " mail into " + m_dir);
        return {};
    }
    const std::string text = std::string("From: Vantrel <no-reply@vantrel.local>\r\n") + "To: " + to + "\r\n" + "Subject: "
        + t.subject + "\r\n" + "Date: " + date + "\r\n" + "MIME-Version: 1.0\r\n"
        + "Content-Type: text/plain; charset=utf-8\r\n" + "Content-Transfer-Encoding: 8bit\r\n" + "X-Vantrel-Kind: " + t.kind
        + "\r\n\r\n" + t.body + "\n" + link + "\n";
    // One write call; any byte count other than the full text counts as failure, and the partial
    // file stays on disk.
    const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
    if (written != static_cast<ssize_t>(text.size())) {
        logLine("mail: short write of " + path);
        return {};
    }
    // The recipient is masked and the token redacted so the log does not carry a usable link.
    logLine(std::string("mail: ") + t.kind + " mail to " + maskAddress(to) + " in " + path + " (link " + redactToken(link) + ")");
    return path;
}

}
