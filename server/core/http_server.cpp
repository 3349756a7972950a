// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/http_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <set>
#include <sys/socket.h>
#include <sys/uio.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace vantrel::server::http {

namespace {

// A head longer than 64 KiB, counting any leading blank lines and the final empty line, is
// answered with 431.
constexpr std::size_t kMaxHead = 64 * 1024;
// At most 100 header lines are accepted; the 101st makes the head fail with 431.
constexpr std::size_t kMaxHeaders = 100;
// A chunk-size or trailer line of 4096 bytes or more makes the chunked body Malformed, so the
// buffer cannot grow without a line end.
constexpr std::size_t kMaxChunkLine = 4096;
constexpr std::size_t kReadSize = 16 * 1024;
// After refusing a body, what the connection still reads (and drops) so that the client sees
// the answer instead of a reset.
constexpr std::size_t kMaxDrain = 64 * 1024 * 1024;
// Draining ends after 2 seconds or kMaxDrain bytes, whichever comes first; each recv can still
// block up to the socket's idle timeout.
constexpr auto kDrainTime = std::chrono::seconds(2);

bool isTokenChar(unsigned char c)
{
    return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(std::string_view s)
{
    if (s.empty())
        return false;
    // The explicit NUL test is needed because strchr finds the string's own terminator for c == 0
    // and would count NUL as a token character.
    for (unsigned char c : s)
        if (!c || !isTokenChar(c))
            return false;
    return true;
}

char lower(char c)
{
    // Lowers ASCII only and does not depend on the locale, which is enough for header names and
    // tokens.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

std::string_view trimSpace(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

/// Calls `f` with every comma-separated, trimmed item of a header value.
template <typename F>
void forEachItem(std::string_view value, F f)
{
    while (!value.empty()) {
        // Empty items in the middle are passed on, so "a, ,b" gives "a", "" and "b". A trailing
        // comma adds no item: after "a," the rest is empty and the loop ends.
        const auto comma = value.find(',');
        f(trimSpace(value.substr(0, comma)));
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
}

bool sendAll(int fd, std::string_view head, std::string_view body)
{
    // Head and body go out through a single sendmsg. The const_cast only satisfies iovec's type,
    // since sendmsg only reads the buffers.
    iovec parts[2] = {{const_cast<char *>(head.data()), head.size()}, {const_cast<char *>(body.data()), body.size()}};
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = body.empty() ? 1 : 2;
    while (msg.msg_iovlen > 0) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE,
        // which would end the process.
        const ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        auto left = static_cast<std::size_t>(n);
        // After a partial write, parts sent in full are dropped and the next one is advanced. With
        // a 100-byte head, a 1000-byte body and n = 150, the head is dropped (left = 50) and the
        // body resumes at offset 50 with 950 bytes left.
        while (msg.msg_iovlen > 0 && left >= msg.msg_iov->iov_len) {
            left -= msg.msg_iov->iov_len;
            ++msg.msg_iov;
            --msg.msg_iovlen;
        }
        if (msg.msg_iovlen > 0) {
            msg.msg_iov->iov_base = static_cast<char *>(msg.msg_iov->iov_base) + left;
            msg.msg_iov->iov_len -= left;
        }
    }
    return true;
}

/// Appends what arrives to `buffer`; false on end of stream, error or timeout.
bool readMore(int fd, std::string &buffer)
{
    char chunk[kReadSize];
    for (;;) {
        // A receive timeout from SO_RCVTIMEO makes recv fail, and it counts as a failure here, so
        // an idle keep-alive connection ends.
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
}

/// Stops sending, then reads and drops what the client still sends for a short while, so that
/// closing with unread bytes does not reset the connection before the client read the answer.
void lingeringClose(int fd)
{
    ::shutdown(fd, SHUT_WR);
    char sink[16 * 1024];
    std::size_t drained = 0;
    const auto until = std::chrono::steady_clock::now() + kDrainTime;
    while (drained < kMaxDrain && std::chrono::steady_clock::now() < until) {
        const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        drained += static_cast<std::size_t>(n);
    }
}

void setTimeouts(int fd, int seconds)
{
    // Applies to every later recv and send on the socket, so a stalled client ends its connection
    // through a failed read or write instead of holding its thread.
    timeval tv{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}

// ---- requests and responses ----

std::string Request::header(std::string_view name, std::size_t index) const
{
    // Matching names are counted down by `index`, so header("Accept", 1) returns the value of the
    // second Accept line.
    for (const auto &h : headers)
        if (equalsNoCase(h.name, name) && index-- == 0)
            return h.value;
    return {};
}

bool Request::hasHeader(std::string_view name) const
{
    return headerCount(name) > 0;
}

std::size_t Request::headerCount(std::string_view name) const
{
    std::size_t n = 0;
    for (const auto &h : headers)
        n += equalsNoCase(h.name, name) ? 1 : 0;
    return n;
}

void Response::setHeader(std::string name, std::string value)
{
    // Only the first header with a matching name is replaced; the new value keeps that header's
    // position and spelling of the name.
    for (auto &h : headers) {
        if (equalsNoCase(h.name, name)) {
            h.value = std::move(value);
            return;
        }
    }
    headers.push_back({std::move(name), std::move(value)});
}

void Response::setContent(std::string content, std::string contentType)
{
    body = std::move(content);
    setHeader("Content-Type", std::move(contentType));
}

const Header *Response::findHeader(std::string_view name) const
{
    for (const auto &h : headers)
        if (equalsNoCase(h.name, name))
            return &h;
    return nullptr;
}

std::string_view reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    // Codes not listed get a phrase for their class: 418 gives "Bad Request", 299 gives "OK", 599
    // gives "Internal Server Error".
    default: return status < 400 ? "OK" : status < 500 ? "Bad Request" : "Internal Server Error";
    }
}

// ---- parsing ----

std::optional<RequestHead> parseRequestHead(std::string_view data, int &status)
{
    // Returning nothing with status 0 tells the caller the head is incomplete and more must be
    // read.
    status = 0;
    std::size_t skipped = 0;
    // Empty lines before a request are ignored.
    while (data.substr(skipped, 2) == "\r\n")
        skipped += 2;
    const auto end = data.find("\r\n\r\n", skipped);
    // An incomplete head is 431 only once the buffer is over the limit. A complete head whose end
    // lies past the limit is 431 at once.
    if (end == std::string_view::npos || end + 4 > kMaxHead) {
        if (data.size() > kMaxHead || end != std::string_view::npos)
            status = 431;
        return std::nullopt;
    }
    // The slice keeps the last header's CRLF, so nextLine always finds one. A bare LF stays inside
    // a line and is refused later as a control character.
    std::string_view head = data.substr(skipped, end + 2 - skipped); // every line ends in CRLF

    auto nextLine = [&head]() {
        const auto eol = head.find("\r\n");
        std::string_view line = head.substr(0, eol);
        head.remove_prefix(eol + 2);
        return line;
    };
    auto bad = [&status](int code) {
        status = code;
        return std::nullopt;
    };

    RequestHead out;
    out.headSize = end + 4;
    Request &req = out.request;

    const std::string_view line = nextLine();
    const auto sp1 = line.find(' ');
    const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    // The request line must have exactly two spaces. With "GET  / HTTP/1.1", sp2 is the second
    // space and another space follows it, so the answer is 400.
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
        return bad(400);
    const std::string_view method = line.substr(0, sp1);
    const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = line.substr(sp2 + 1);
    // Only origin-form targets are taken: "*" and absolute URLs get 400.
    if (!isToken(method) || target.empty() || target.front() != '/')
        return bad(400);
    for (unsigned char c : target)
        if (c <= 0x20 || c >= 0x7f)
            return bad(400);
    // The version must be exactly "HTTP/d.d". A major version other than 1 (such as HTTP/2.0) gets
    // 505, and a minor version of 0 marks HTTP/1.0.
    if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || !std::isdigit(static_cast<unsigned char>(version[5]))
        || version[6] != '.' || !std::isdigit(static_cast<unsigned char>(version[7])))
        return bad(400);
    if (version[5] != '1')
        return bad(505);
    const bool http10 = version[7] == '0';
    req.method = method;
    req.target = target;

    while (!head.empty()) {
        const std::string_view h = nextLine();
        if (req.headers.size() == kMaxHeaders)
            return bad(431);
        const auto colon = h.find(':');
        // No folded lines, no space before the colon, nothing but tabs and visible text in values.
        if (colon == std::string_view::npos || !isToken(h.substr(0, colon)))
            return bad(400);
        const std::string_view value = trimSpace(h.substr(colon + 1));
        for (unsigned char c : value)
            if ((c < 0x20 && c != '\t') || c == 0x7f)
                return bad(400);
        req.headers.push_back({std::string(h.substr(0, colon)), std::string(value)});
    }

    bool sawTransferEncoding = false;
    bool closeAsked = false, keepAliveAsked = false;
    for (const auto &h : req.headers) {
        if (equalsNoCase(h.name, "Content-Length")) {
            std::size_t n = 0;
            const char *first = h.value.data(), *last = first + h.value.size();
            const auto [ptr, ec] = std::from_chars(first, last, n);
            // Rejects "", "12abc", "5, 5", signs and values that overflow size_t (from_chars then
            // reports out of range).
            if (h.value.empty() || ec != std::errc() || ptr != last || !std::isdigit(static_cast<unsigned char>(h.value[0])))
                return bad(400);
            // Repeated Content-Length headers with the same value are accepted ("10" and "10");
            // different values ("10" and "11") get 400.
            if (out.contentLength && *out.contentLength != n)
                return bad(400);
            out.contentLength = n;
        } else if (equalsNoCase(h.name, "Transfer-Encoding")) {
            // Only one Transfer-Encoding header with exactly "chunked" is accepted. An empty value
            // gets 400, while "gzip, chunked" or a second header gets 501.
            if (sawTransferEncoding || !equalsNoCase(h.value, "chunked"))
                return bad(h.value.empty() ? 400 : 501);
            sawTransferEncoding = true;
        } else if (equalsNoCase(h.name, "Connection")) {
            forEachItem(h.value, [&](std::string_view item) {
                closeAsked = closeAsked || equalsNoCase(item, "close");
                keepAliveAsked = keepAliveAsked || equalsNoCase(item, "keep-alive");
            });
        } else if (equalsNoCase(h.name, "Expect")) {
            // The last Expect header decides; any other expectation leaves expectContinue false
            // and is otherwise ignored.
            out.expectContinue = equalsNoCase(h.value, "100-continue");
        }
    }
    // Both framings at once is how requests get smuggled past a proxy: refuse it.
    if (sawTransferEncoding && out.contentLength)
        return bad(400);
    out.chunked = sawTransferEncoding;
    // HTTP/1.1 stays open unless "close" is asked. HTTP/1.0 stays open only with "keep-alive" and
    // without "close".
    out.keepAlive = !closeAsked && (!http10 || keepAliveAsked);
    return out;
}

ChunkedDecoder::Status ChunkedDecoder::feed(std::string_view data, std::size_t &used, std::string &body)
{
    // `used` counts from the start of this call's data. The parse position inside the body (state
    // and remaining bytes) lives in the members, so feed can resume across calls.
    used = 0;
    // A size or trailer line: Done when taken, NeedMore while incomplete, Malformed when too long.
    auto takeLine = [&](std::string_view &line) {
        const auto eol = data.find("\r\n", used);
        if (eol == std::string_view::npos)
            return data.size() - used > kMaxChunkLine ? Status::Malformed : Status::NeedMore;
        if (eol - used >= kMaxChunkLine)
            return Status::Malformed;
        line = data.substr(used, eol - used);
        used = eol + 2;
        return Status::Done;
    };
    for (;;) {
        switch (m_state) {
        case State::Size: {
            std::string_view line;
            if (const Status taken = takeLine(line); taken != Status::Done)
                return taken;
            // Chunk extensions after ';' are dropped. At most 15 hex digits are accepted, so a
            // size stays below 2^60.
            const std::string_view size = trimSpace(line.substr(0, line.find(';')));
            std::size_t n = 0;
            const auto [ptr, ec] = std::from_chars(size.data(), size.data() + size.size(), n, 16);
            if (size.empty() || size.size() > 15 || ec != std::errc() || ptr != size.data() + size.size())
                return Status::Malformed;
            // The min keeps the subtraction from wrapping once the body has reached the limit.
            // With a limit of 100, 80 bytes already read and a 30-byte chunk, 30 > 20 gives
            // TooLarge before any of the chunk is read.
            if (n > m_maxBody - std::min(m_maxBody, body.size()))
                return Status::TooLarge;
            m_remaining = n;
            m_state = n == 0 ? State::Trailer : State::Data;
            break;
        }
        case State::Data: {
            // Takes whatever part of the chunk has arrived. NeedMore then means every byte of
            // `data` was used.
            const std::size_t n = std::min(m_remaining, data.size() - used);
            body.append(data.substr(used, n));
            used += n;
            m_remaining -= n;
            if (m_remaining > 0)
                return Status::NeedMore;
            m_state = State::DataEnd;
            break;
        }
        case State::DataEnd:
            if (data.size() - used < 2)
                return Status::NeedMore;
            if (data.substr(used, 2) != "\r\n")
                return Status::Malformed;
            used += 2;
            m_state = State::Size;
            break;
        // Trailer lines are checked for length and dropped; the empty line ends the body.
        case State::Trailer: {
            std::string_view line;
            if (const Status taken = takeLine(line); taken != Status::Done)
                return taken;
            if (line.empty())
                return Status::Done;
            break;
        }
        }
    }
}

// ---- the server ----

struct Server::Live {
    // `fds` holds every open connection and is guarded by `mutex`. `changed` is signalled when a
    // connection ends or stop() is called.
    std::mutex mutex;
    std::condition_variable changed;
    std::set<int> fds;
};

// Live sits behind a shared pointer because each detached connection thread holds its own copy and
// still unlocks the mutex after the destructor may have been woken.
Server::Server()
    : m_live(std::make_shared<Live>())
{
}

Server::~Server()
{
    // Connection threads call serve on this object, so the destructor must not return while any
    // connection is still in the set.
    stop();
    std::unique_lock lock(m_live->mutex);
    m_live->changed.wait(lock, [this] { return m_live->fds.empty(); });
    lock.unlock();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

Route &Server::add(std::string method, std::string path, Handler h)
{
    Route route;
    route.method = std::move(method);
    route.path = std::move(path);
    route.handler = std::move(h);
    return m_routes.emplace_back(std::move(route));
}

Route &Server::addPrefix(std::string method, std::string prefix, Handler h)
{
    Route &route = add(std::move(method), std::move(prefix), std::move(h));
    route.prefix = true;
    return route;
}

int Server::bind(const std::string &host, int port)
{
    addrinfo hints{};
    // Tries every address getaddrinfo returns, IPv6 or IPv4, and keeps the first that binds and
    // listens. Port 0 makes the system choose a free port.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return -1;
    int fd = -1;
    for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0)
        return -1;
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &len);
    m_listenFd = fd;
    return ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port
                                             : reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
}

bool Server::listen()
{
    if (m_listenFd < 0)
        return false;
    auto live = m_live;
    while (!m_stopping) {
        {
            std::unique_lock lock(live->mutex);
            live->changed.wait(lock, [&] {
                // With maxConnections threads busy, accepting waits and further clients queue in
                // the listen backlog. max(1, ...) still allows one connection when the option is 0
                // or negative.
                return m_stopping || live->fds.size() < static_cast<std::size_t>(std::max(1, m_options.maxConnections));
            });
        }
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (m_stopping)
                break;
            // Out-of-descriptor and out-of-memory errors back off for 50 ms so the loop does not
            // spin. After stop(), the shut-down listen socket makes accept fail and the loop ends.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        setTimeouts(fd, m_options.idleTimeoutSeconds);
        {
            std::lock_guard lock(live->mutex);
            // Checked under the same lock stop() takes: either stop() sees this fd and shuts it
            // down, or this loop sees m_stopping and closes it.
            if (m_stopping) {
                ::close(fd);
                break;
            }
            live->fds.insert(fd);
        }
        try {
            std::thread([this, live, fd] {
                try {
                    serve(fd);
                } catch (...) {
                    // Only the error, exception and too-large handlers or the logger can get here
                    // (out of memory); the connection ends, the server goes on.
                }
                // Erase and close happen under the lock, so stop() never calls shutdown on a
                // descriptor number already closed and possibly reused.
                std::lock_guard lock(live->mutex);
                live->fds.erase(fd);
                ::close(fd);
                live->changed.notify_all();
            }).detach();
        } catch (const std::system_error &) {
            std::lock_guard lock(live->mutex);
            live->fds.erase(fd);
            ::close(fd);
        }
    }
    // listen returns only after every connection thread has finished with the server.
    std::unique_lock lock(live->mutex);
    live->changed.wait(lock, [&] { return live->fds.empty(); });
    return true;
}

void Server::stop()
{
    std::lock_guard lock(m_live->mutex);
    m_stopping = true;
    if (m_listenFd >= 0)
        ::shutdown(m_listenFd, SHUT_RDWR);
    for (int fd : m_live->fds)
        ::shutdown(fd, SHUT_RDWR);
    m_live->changed.notify_all();
}

const Route *Server::match(const std::string &method, std::string_view path) const
{
    for (const auto &route : m_routes) {
        // GET routes also take HEAD. Prefix matching is a plain string prefix, so "/rest" also
        // matches "/restore". The first route added that fits wins.
        if (route.method != method && !(method == "HEAD" && route.method == "GET"))
            continue;
        if (route.prefix ? path.substr(0, route.path.size()) == route.path : path == route.path)
            return &route;
    }
    return nullptr;
}

void Server::dispatch(const Route *route, const Request &request, Response &response)
{
    if (!route)
        return fail(request, response, 404);
    try {
        route->handler(request, response);
    } catch (...) {
        // Whatever the handler set before throwing is dropped. The preset 500 stands unless the
        // exception handler changes it.
        response = Response{};
        response.status = 500;
        if (m_exceptionHandler)
            m_exceptionHandler(request, response, std::current_exception());
    }
    // Any error status left without a body, from a handler or the exception handler, is passed
    // through fail. For example, a handler that sets 403 and no body gets the error handler's
    // body.
    if (response.status >= 400 && response.body.empty())
        fail(request, response, response.status);
}

void Server::fail(const Request &request, Response &response, int status)
{
    // Answers without a body get one in the shape of the service they belong to.
    response.status = status;
    if (m_errorHandler)
        m_errorHandler(request, response);
    // Fallback text is added only when the error handler left the body empty, and never for HEAD.
    if (response.body.empty() && request.method != "HEAD")
        response.setContent(std::string(reasonPhrase(status)) + "\n", "text/plain; charset=utf-8");
}

bool Server::reply(int fd, const Request &request, Response &response, bool keepAlive)
{
    // A handler can end the connection after this answer by setting "Connection: close".
    if (const Header *connection = response.findHeader("Connection"); connection && equalsNoCase(connection->value, "close"))
        keepAlive = false;
    // 1xx, 204 and 304 answers get neither Content-Length nor body.
    const bool noBody = response.status == 204 || response.status == 304 || response.status < 200;
    std::string head;
    head.reserve(256);
    head += "HTTP/1.1 ";
    head += std::to_string(response.status);
    head += ' ';
    head += reasonPhrase(response.status);
    head += "\r\n";
    for (const auto &h : response.headers) {
        // Content-Length and Connection headers set by handlers are dropped; the server writes
        // them from the body size and keepAlive. For HEAD, Content-Length still reports the body
        // size although no body is sent.
        if (equalsNoCase(h.name, "Content-Length") || equalsNoCase(h.name, "Connection"))
            continue;
        head += h.name;
        head += ": ";
        head += h.value;
        head += "\r\n";
    }
    if (!noBody) {
        head += "Content-Length: ";
        head += std::to_string(response.body.size());
        head += "\r\n";
    }
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    const bool sent = sendAll(fd, head, noBody || request.method == "HEAD" ? std::string_view() : std::string_view(response.body));
    // The logger runs even when sending failed.
    if (m_logger)
        m_logger(request, response);
    return sent && keepAlive;
}

void Server::serve(int fd)
{
    std::string in;
    // Pipelined requests are parsed in place from `start`; the buffer is compacted only before
    // more must be read.
    std::size_t start = 0; // where the next request begins in `in`
    // Answers a request the connection cannot go on after, then ends the connection.
    auto refuse = [&](const Request &request, int status, const Handler &answer = {}) {
        Response response;
        if (answer)
            answer(request, response);
        else
            fail(request, response, status);
        reply(fd, request, response, false);
        lingeringClose(fd);
    };
    for (;;) {
        // The head.
        int status = 0;
        std::optional<RequestHead> head;
        while (!(head = parseRequestHead(std::string_view(in).substr(start), status))) {
            if (status) {
                // A head that cannot be parsed has no usable request, so a GET of "/" stands in
                // for the error handler and the logger. GET also lets fail add its fallback body.
                Request unreadable;
                unreadable.method = "GET";
                unreadable.target = "/";
                return refuse(unreadable, status);
            }
            if (start > 0) {
                in.erase(0, start);
                start = 0;
            }
            // m_stopping is checked between reads; a read already blocked is woken by the shutdown
            // in stop().
            if (m_stopping || !readMore(fd, in))
                return;
        }
        start += head->headSize;
        Request &request = head->request;
        const auto query = request.target.find('?');
        // The route is matched on the path without the query, before any body is read, so the
        // route's own limit applies to that body.
        const Route *route = match(request.method, std::string_view(request.target).substr(0, query));
        const std::size_t limit = route && route->maxBody ? route->maxBody : m_options.maxBody;

        auto refuseTooLarge = [&]() {
            request.body.clear();
            refuse(request, 413, route ? route->onTooLarge : Handler());
        };

        // The body.
        const bool hasBody = head->chunked || head->contentLength.value_or(0) > 0;
        // A declared length over the limit is refused before any body is read and before 100
        // Continue is sent.
        if (head->contentLength && *head->contentLength > limit)
            return refuseTooLarge();
        // 100 Continue is sent only when a body will be read; with Content-Length 0 the client
        // gets the final answer directly.
        if (hasBody && head->expectContinue && !sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n", {}))
            return;
        if (head->contentLength) {
            const std::size_t length = *head->contentLength;
            if (in.size() - start < length)
                in.reserve(start + length);
            while (in.size() - start < length) {
                if (m_stopping || !readMore(fd, in))
                    return;
            }
            // Only the body is copied out; bytes of a pipelined next request stay in the buffer
            // after it.
            request.body.assign(in, start, length);
            start += length;
        } else if (head->chunked) {
            ChunkedDecoder decoder(limit);
            for (;;) {
                std::size_t used = 0;
                const auto result = decoder.feed(std::string_view(in).substr(start), used, request.body);
                start += used;
                if (result == ChunkedDecoder::Status::Done)
                    break;
                if (result == ChunkedDecoder::Status::TooLarge)
                    return refuseTooLarge();
                if (result == ChunkedDecoder::Status::Malformed)
                    return refuse(request, 400);
                // After NeedMore, the decoder has used everything it could, so what remains is a
                // partial line or data not yet read.
                in.erase(0, start);
                start = 0;
                if (m_stopping || !readMore(fd, in))
                    return;
            }
        }

        Response response;
        dispatch(route, request, response);
        // The connection stays open only when the client allowed it, the handler did not ask to
        // close, and the server is not stopping.
        if (!reply(fd, request, response, head->keepAlive && !m_stopping))
            return;
        // When all buffered input has been used, the buffer is reset; otherwise a pipelined
        // request waits at `start`.
        if (start == in.size()) {
            in.clear();
            start = 0;
        }
    }
}

}
