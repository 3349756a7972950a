// SPDX-License-Identifier: GPL-3.0-or-later
#include "app.h"

#include "auth/auth_service.h"
#include "auth/mailer.h"
#include "core/gateway.h"
#include "core/http_server.h"
#include "core/http_util.h"
#include "core/jwt.h"
#include "core/log.h"
#include "core/pg.h"
#include "import/import_service.h"
#include "rest/rest_service.h"
#include "storage/storage_service.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vantrel::server {

namespace {

// Reads the whole file and trims it, throwing a runtime_error if the file cannot be opened or
// holds only whitespace. Private's constructor calls it for the JWT secret and the import token,
// so a missing or blank file stops App from being built before any pool or listener exists.
std::string readSecret(const std::string &path, const char *what)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error(std::string("cannot read the ") + what + " file " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string value = trim(ss.str());
    if (value.empty())
        throw std::runtime_error(std::string("the ") + what + " file " + path + " is empty");
    return value;
}

// Where the confirmation link lands when the request named no redirect target.
constexpr const char *kLandingPage = R"(<!doctype html>
<html lang="pl"><head><meta charset="utf-8"><title>Vantrel</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>body{font-family:sans-serif;max-width:36em;margin:4em auto;padding:0 1em;color:#222}</style></head>
<body><h1>Vantrel</h1>
<p id="pl">Lokalny serwer Vantrel działa.</p><p id="en">The local Vantrel server is running.</p>
<script>
var h = new URLSearchParams(location.hash.slice(1));
if (h.get('error')) {
  document.getElementById('pl').textContent = 'Link jest nieprawidłowy lub wygasł.';
  document.getElementById('en').textContent = 'The link is invalid or has expired.';
} else if (h.get('access_token')) {
  document.getElementById('pl').textContent = 'Adres e-mail potwierdzony. Możesz wrócić do programu Vantrel i się zalogować.';
  document.getElementById('en').textContent = 'Your e-mail address is confirmed. You can return to Vantrel and sign in.';
  history.replaceState(null, '', location.pathname);
}
</script></body></html>
)";

}

// Members are initialised in declaration order, so config is moved in first and the initialisers
// below can read config.jwtSecretFile and the other settings from it. codec must stay declared
// before gateway, which is built from it. The three services are left empty until run() and, being
// declared last, are destroyed before the server, mailer and pools they were given references to.
struct App::Private {
    explicit Private(ServerConfig c)
        : config(std::move(c))
        , codec(readSecret(config.jwtSecretFile, "JWT secret"))
        , importToken(readSecret(config.importTokenFile, "import token"))
        , gateway(codec)
        , pool(config.dbUri, config.poolSize)
        , adminPool(config.dbAdminUri, config.adminPoolSize)
        , mailer(config.dataDir + "/mail")
    {
    }

    ServerConfig config;
    JwtCodec codec;
    std::string importToken;
    Gateway gateway;
    pg::Pool pool;
    pg::Pool adminPool;
    auth::Mailer mailer;
    http::Server server;
    std::unique_ptr<rest::RestService> rest;
    std::unique_ptr<auth::AuthService> auth;
    std::unique_ptr<storage::StorageService> storage;
};

// The URI check runs only after Private is built, so an unreadable secret or token file is
// reported before an unset database URI.
App::App(ServerConfig config)
    : d(std::make_unique<Private>(std::move(config)))
{
    if (d->config.dbUri.empty())
        throw std::runtime_error("VANTREL_DB_URI is not set");
}

App::~App() = default;

// Only forwards to the listener; run() then returns from server.listen() and logs that the server
// stopped.
void App::stop()
{
    d->server.stop();
}

// The order matters: limits and handlers are set first, then services are built, then the port is
// bound, config is finalised with it, routes are registered, the database is checked, the port
// file is written, and only then does listen() block.
bool App::run()
{
    auto &server = d->server;
    server.options().maxConnections = d->config.maxConnections;
    // Leaves 1 MiB of headroom over the largest stored file; for example a storageMaxFileSize of
    // 10485760 gives a maxBody of 11534336 bytes.
    server.options().maxBody = static_cast<std::size_t>(d->config.storageMaxFileSize) + 1024 * 1024;

    // Any exception escaping a handler ends up here, including any the auth wrapper does not
    // catch. Only the method, the path without its query and the exception text are logged, and
    // the client always gets the same generic 500 body. A non-standard exception is logged as
    // "unknown".
    server.setExceptionHandler([](const http::Request &req, http::Response &res, std::exception_ptr ep) {
        std::string what = "unknown";
        try {
            if (ep)
                std::rethrow_exception(ep);
        } catch (const std::exception &e) {
            what = e.what();
        } catch (...) {
        }
        logLine("error: " + req.method + " " + std::string(rawPath(req.target)) + ": " + what);
        sendJson(res, 500, R"({"code":"unexpected_failure","message":"Internal server error"})");
    });
    // Answers the handlers left without a body (unknown routes, oversized or malformed requests).
    server.setErrorHandler([](const http::Request &req, http::Response &res) {
        // A HEAD reply carries no body, so the status set by the server is left as it is.
        if (req.method == "HEAD")
            return;
        const std::string_view path = rawPath(req.target);
        const bool tooLarge = res.status == 413;
        const bool notFound = res.status == 404;
        // Each API prefix gets an error body in its own shape, while the status set by the server
        // stays unchanged. Outside the three prefixes only a 404 gets a body; any other status is
        // sent without one.
        if (startsWith(path, "/storage/v1")) {
            sendJson(res, res.status,
                     tooLarge   ? R"({"statusCode":"413","code":"EntityTooLarge","error":"Payload too large","message":"The object exceeded the maximum allowed size"})"
                     : notFound ? R"({"statusCode":"404","code":"NotFound","error":"not_found","message":"Route not found"})"
                                : R"({"statusCode":"400","code":"InvalidRequest","error":"Bad Request","message":"Malformed request"})");
        } else if (startsWith(path, "/auth/v1")) {
            sendJson(res, res.status, tooLarge   ? R"({"code":"request_too_large","message":"Request body too large"})"
                                      : notFound ? R"({"code":"not_found","message":"Not found"})"
                                                 : R"({"code":"bad_request","message":"Malformed request"})");
        } else if (startsWith(path, "/rest/v1")) {
            sendJson(res, res.status, tooLarge   ? R"({"code":"PGRST413","details":null,"hint":null,"message":"Payload Too Large"})"
                                      : notFound ? R"({"code":"PGRST125","details":null,"hint":null,"message":"Invalid path specified in request URL"})"
                                                 : R"({"code":"PGRST100","details":null,"hint":null,"message":"Malformed request"})");
        } else if (notFound) {
            sendJson(res, 404, R"({"message":"no Route matched with those values"})");
        }
    });
    if (d->config.accessLog) {
        server.setLogger([](const http::Request &req, const http::Response &res) {
            // Only the path: query strings can hold one-time tokens and addresses.
            logLine(req.method + " " + std::string(rawPath(req.target)) + " " + std::to_string(res.status));
        });
    }

    // The REST and storage services share the ordinary pool, while auth gets the admin pool. All
    // three hold references into Private, which outlives them.
    d->rest = std::make_unique<rest::RestService>(d->pool, d->gateway, d->config.restMaxBody);
    d->auth = std::make_unique<auth::AuthService>(d->config, d->adminPool, d->gateway, d->mailer);
    d->storage = std::make_unique<storage::StorageService>(d->pool, d->gateway, d->config.dataDir + "/storage", d->config.storageMaxFileSize);

    // bind returns the port actually bound; zero or a negative value means failure, and run()
    // returns false before anything else is set up.
    const int port = server.bind(d->config.host, d->config.port);
    if (port <= 0) {
        logLine("cannot bind to " + d->config.host + ":" + std::to_string(d->config.port));
        return false;
    }
    // config is finalised with the bound port before any route is registered and before publicUrl
    // is logged below.
    d->config.finalize(port);

    d->rest->registerRoutes(server);
    d->auth->registerRoutes(server);
    d->storage->registerRoutes(server);
    registerImportService(server, d->importToken);
    server.get("/", [](const http::Request &, http::Response &res) {
        // The policy allows only inline script and style, which is exactly what kLandingPage uses
        // to read the link's fragment.
        res.setHeader("Content-Security-Policy", "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'");
        res.setContent(kLandingPage, "text/html; charset=utf-8");
    });

    // Fail early and clearly when the database cannot be reached.
    {
        // The lease is held inside this block, so the connection goes back to the pool before
        // listen() starts.
        auto lease = d->pool.acquire();
        if (auto err = lease->ensureConnected()) {
            logLine("cannot connect to the database: " + *err);
            return false;
        }
    }

    // The port is written to a side file and then renamed into place, so a reader polling portFile
    // sees either no file or a complete one. This happens only after the database check, so the
    // file appears only when the server is about to listen.
    if (!d->config.portFile.empty()) {
        const std::string tmp = d->config.portFile + ".tmp";
        std::ofstream(tmp) << port << "\n";
        std::rename(tmp.c_str(), d->config.portFile.c_str());
    }
    logLine("vantrel-server listening on " + d->config.publicUrl + (d->config.autoConfirm ? " (sign-ups confirmed automatically)" : ""));
    // Blocks until stop() is called or the listener fails; its result is what run() returns.
    const bool ok = server.listen();
    logLine("vantrel-server stopped");
    return ok;
}

}
