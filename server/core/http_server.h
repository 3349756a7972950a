// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::server::http {

struct Header {
    std::string name;
    std::string value;
};

struct Request {
    std::string method;
    std::string target; ///< path and query as sent, still percent-encoded
    std::vector<Header> headers;
    std::string body;   ///< de-chunked; empty when the body was over the route's limit

    /// The `index`-th value of a header (case-insensitive name), or "".
    std::string header(std::string_view name, std::size_t index = 0) const;
    bool hasHeader(std::string_view name) const;
    std::size_t headerCount(std::string_view name) const;
};

struct Response {
    int status = 200;
    std::vector<Header> headers;
    std::string body;

    /// Sets a header, replacing any of the same name.
    void setHeader(std::string name, std::string value);
    void setContent(std::string content, std::string contentType);
    const Header *findHeader(std::string_view name) const;
};

using Handler = std::function<void(const Request &, Response &)>;

struct Route {
    std::string method;         ///< GET routes also answer HEAD (without the body)
    std::string path;
    bool prefix = false;        ///< match every path that starts with `path`
    Handler handler;
    std::size_t maxBody = 0;    ///< 0: the server's limit
    Handler onTooLarge;         ///< answers a body over the limit; default: the error handler with 413
};

/// One parsed request head; what the connection loop and the tests share.
struct RequestHead {
    Request request;
    std::size_t headSize = 0;               ///< bytes up to and including the empty line
    std::optional<std::size_t> contentLength;
    bool chunked = false;
    bool keepAlive = true;
    bool expectContinue = false;
};

/// Parses a request head from `data`. Returns nothing while the head is incomplete; sets
/// `status` (400, 431, 501, 505) when it is malformed and the connection must answer and close.
std::optional<RequestHead> parseRequestHead(std::string_view data, int &status);

/// Decodes a chunked request body as its bytes arrive.
class ChunkedDecoder {
public:
    enum class Status { NeedMore, Done, Malformed, TooLarge };
    explicit ChunkedDecoder(std::size_t maxBody) : m_maxBody(maxBody) {}

    /// Takes what it can of `data` (`used` tells how much) and appends the payload to `body`.
    Status feed(std::string_view data, std::size_t &used, std::string &body);

private:
    enum class State { Size, Data, DataEnd, Trailer };
    State m_state = State::Size;
    std::size_t m_remaining = 0;
    std::size_t m_maxBody;
};

std::string_view reasonPhrase(int status);

/// A small HTTP/1.1 server: one thread per connection with blocking sockets, keep-alive, pipelined
/// requests, chunked request bodies and `Expect: 100-continue`. Routes are matched on the raw path
/// in the order they were added.
class Server {
public:
    struct Options {
        std::size_t maxBody = 8 * 1024 * 1024;
        int maxConnections = 256;      ///< further clients wait in the listen queue
        int idleTimeoutSeconds = 5;    ///< keep-alive and per-read/per-write timeout
    };

    Server();
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    Options &options() { return m_options; }

    /// Adds a route for one path, or for every path under `prefix`; the reference may be used to
    /// adjust it until the next route is added.
    Route &add(std::string method, std::string path, Handler h);
    Route &addPrefix(std::string method, std::string prefix, Handler h);
    void get(std::string path, Handler h) { add("GET", std::move(path), std::move(h)); }
    void post(std::string path, Handler h) { add("POST", std::move(path), std::move(h)); }
    void put(std::string path, Handler h) { add("PUT", std::move(path), std::move(h)); }

    /// Called for answers the server makes itself (400, 404, 413, ...) with `status` set and
    /// no body; may fill the body in the shape of the service the path belongs to.
    void setErrorHandler(Handler h) { m_errorHandler = std::move(h); }
    /// Called when a handler throws; the response is reset first.
    void setExceptionHandler(std::function<void(const Request &, Response &, std::exception_ptr)> h)
    {
        m_exceptionHandler = std::move(h);
    }
    /// Called after every answer.
    void setLogger(std::function<void(const Request &, const Response &)> h) { m_logger = std::move(h); }

    /// Binds and listens; returns the bound port (a free one for `port` 0) or -1.
    int bind(const std::string &host, int port);
    /// Accepts connections until stop(); returns false when not bound.
    bool listen();
    /// Stops accepting, closes every connection and waits for their threads.
    void stop();

private:
    struct Live;
    void serve(int fd);
    void dispatch(const Route *route, const Request &request, Response &response);
    void fail(const Request &request, Response &response, int status);
    const Route *match(const std::string &method, std::string_view path) const;
    bool reply(int fd, const Request &request, Response &response, bool keepAlive);

    Options m_options;
    std::vector<Route> m_routes;
    Handler m_errorHandler;
    std::function<void(const Request &, Response &, std::exception_ptr)> m_exceptionHandler;
    std::function<void(const Request &, const Response &)> m_logger;

    int m_listenFd = -1;
    std::atomic<bool> m_stopping{false};
    std::shared_ptr<Live> m_live; ///< open connections; shared with their threads
};

}
