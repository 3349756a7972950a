// SPDX-License-Identifier: GPL-3.0-or-later
#include "rest/rest_service.h"

#include "core/http_server.h"
#include "core/http_util.h"
#include "rest/pg_errors.h"

namespace vantrel::server::rest {

namespace {

// Accept media type that asks for a single JSON object instead of an array. Its presence in Accept
// sets wantObject in handle, and it is then used as the response Content-Type.
constexpr const char *kObjectType = "application/vnd.pgrst.object+json";

// A request's statements may run for at most 10 s, so no request can hold a connection for long.
const char *kClaimsSql = "select set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
                         "set_config('request.method', $3, true), set_config('request.path', $4, true), "
                         "set_config('statement_timeout', '10s', true)";
// This is kClaimsSql plus transaction_read_only, chosen when buildQuery marks the statement
// read-only. The third argument true makes each set_config local to the current transaction, so
// every setting lapses when that transaction ends.
const char *kClaimsReadOnlySql = "select set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
                                 "set_config('request.method', $3, true), set_config('request.path', $4, true), "
                                 "set_config('statement_timeout', '10s', true), set_config('transaction_read_only', 'on', true)";

void sendError(http::Response &res, const ApiError &e)
{
    sendJson(res, e.status, e.json());
}

// Gives the text stored as request.method, with Method::Head sent as "HEAD". The return after the
// switch covers values outside the enum.
const char *methodName(Method m)
{
    switch (m) {
    case Method::Get:
        return "GET";
    case Method::Head:
        return "HEAD";
    case Method::Post:
        return "POST";
    case Method::Patch:
        return "PATCH";
    case Method::Delete:
        return "DELETE";
    }
    return "GET";
}

// On these codes handle refreshes the catalog once and builds the query again. Any other ApiError
// goes to the client unchanged.
bool missingInCatalog(const ApiError &e)
{
    return e.code == "PGRST205" || e.code == "PGRST202" || e.code == "PGRST204" || e.code == "42703";
}

// Drops the outer brackets of a JSON array text without parsing it, so a one-row page "[{...}]"
// becomes "{...}". Text that does not both start with '[' and end with ']' comes back unchanged.
std::string stripArray(const std::string &arrayText)
{
    if (arrayText.size() >= 2 && arrayText.front() == '[' && arrayText.back() == ']')
        return arrayText.substr(1, arrayText.size() - 2);
    return arrayText;
}

}

RestService::RestService(pg::Pool &pool, const Gateway &gateway, std::size_t maxBody)
    : m_pool(pool)
    , m_gateway(gateway)
    , m_maxBody(maxBody)
{
}

// Each verb gets an exact route for "/rest/v1" and a prefix route for "/rest/v1/...", both with
// the same body limit. HEAD is not registered on its own: the GET handler turns a request whose
// method is "HEAD" into Method::Head.
void RestService::registerRoutes(http::Server &server)
{
    const std::pair<const char *, Method> methods[] = {
        {"GET", Method::Get}, {"POST", Method::Post}, {"PATCH", Method::Patch}, {"DELETE", Method::Delete}};
    for (const auto &[name, method] : methods) {
        auto handler = [this, method = method](const http::Request &req, http::Response &res) {
            handle(req, res, method == Method::Get && req.method == "HEAD" ? Method::Head : method);
        };
        server.add(name, "/rest/v1", handler).maxBody = m_maxBody;
        server.addPrefix(name, "/rest/v1/", handler).maxBody = m_maxBody;
    }
}

void RestService::handle(const http::Request &req, http::Response &res, Method method)
{
    // requireApiKey writes the refusal into res itself, so returning is all that is left to do.
    const auto apiKey = m_gateway.requireApiKey(req, res);
    if (!apiKey)
        return;

    // Without a bearer token, the API key's own check supplies the role and claims.
    std::shared_ptr<const JwtCheck> checked = apiKey;
    if (auto token = bearerToken(req)) {
        checked = m_gateway.codec().verifyCached(*token);
        if (!checked->ok()) {
            // Expired, not-yet-valid and unknown-role tokens get PGRST303, and any other failure
            // gets PGRST301. Both are answered with 401 and a WWW-Authenticate header that carries
            // the message.
            const bool claimsProblem = checked->failure == JwtFailure::Expired || checked->failure == JwtFailure::NotYetValid
                || checked->failure == JwtFailure::UnknownRole;
            res.setHeader("WWW-Authenticate",
                           std::string("Bearer error=\"invalid_token\", error_description=\"") + checked->message + "\"");
            sendError(res, ApiError(401, claimsProblem ? "PGRST303" : "PGRST301", checked->message));
            return;
        }
    }
    const JwtCheck &caller = *checked;
    // Passed to fromDatabaseError, which receives whether the caller runs as "anon".
    const bool anonymous = caller.role == "anon";

    // An empty header or "public" passes. Any other profile in either header is refused with 406.
    for (const char *profileHeader : {"Accept-Profile", "Content-Profile"}) {
        const std::string profile = req.header(profileHeader);
        if (!profile.empty() && profile != "public") {
            sendError(res, ApiError(406, "PGRST106", "Invalid schema: " + profile, std::nullopt,
                                    std::string("Only the following schemas are exposed: public")));
            return;
        }
    }

    // Resource: /rest/v1/<relation> or /rest/v1/rpc/<function>.
    const auto decodedPath = percentDecode(rawPath(req.target), false);
    // Skips the 8 characters of "/rest/v1". std::min keeps an exact "/rest/v1" in range and leaves
    // an empty resource. For example, "/rest/v1/rpc/f" gives "/rpc/f", then "rpc/f" once the slash
    // is dropped, then "f" with rpc set.
    std::string resource = decodedPath ? decodedPath->substr(std::min<std::size_t>(decodedPath->size(), 8)) : "";
    if (!resource.empty() && resource.front() == '/')
        resource.erase(0, 1);
    RestRequest request;
    request.method = method;
    if (resource.rfind("rpc/", 0) == 0) {
        request.rpc = true;
        resource.erase(0, 4);
    }
    // A path that fails to decode, an empty name, any further '/' (e.g. "a/b") or a NUL produced
    // by decoding answers 404.
    if (!decodedPath || resource.empty() || resource.find('/') != std::string::npos
        || resource.find('\0') != std::string::npos) {
        sendError(res, ApiError(404, "PGRST125", "Invalid path specified in request URL"));
        return;
    }
    request.target = resource;
    // Functions accept only POST, GET and HEAD.
    if (request.rpc && method != Method::Post && method != Method::Get && method != Method::Head) {
        sendError(res, ApiError(405, "PGRST101", "Only GET and POST verbs are allowed for functions"));
        return;
    }

    auto query = parseQuery(rawQuery(req.target));
    if (!query) {
        sendError(res, ApiError(400, "PGRST100", "\"failed to parse query string\"", std::string("invalid percent-encoding")));
        return;
    }
    request.query = std::move(*query);
    request.body = req.body;

    // Unknown preferences are ignored, and any of the three count modes sets countExact. If both
    // resolution preferences appear, the later one wins.
    for (const auto &pref : preferences(req)) {
        if (pref == "return=representation")
            request.representation = true;
        else if (pref == "count=exact" || pref == "count=planned" || pref == "count=estimated")
            request.countExact = true;
        else if (pref == "resolution=merge-duplicates")
            request.resolution = Resolution::MergeDuplicates;
        else if (pref == "resolution=ignore-duplicates")
            request.resolution = Resolution::IgnoreDuplicates;
    }
    const bool wantObject = req.header("Accept").find(kObjectType) != std::string::npos;

    auto lease = m_pool.acquire();
    const auto started = std::chrono::steady_clock::now();
    BuiltQuery built;
    try {
        auto catalog = m_catalog.get(*lease);
        if (!catalog) {
            sendError(res, ApiError(503, "PGRST002", "Could not query the database for the schema cache. Retrying."));
            return;
        }
        // A build that fails with one of missingInCatalog's codes gets one catalog refresh and a
        // second build. An error from the second build falls to the outer catch and is sent as is.
        try {
            built = buildQuery(*catalog, request);
        } catch (const ApiError &e) {
            if (!missingInCatalog(e))
                throw;
            catalog = m_catalog.refresh(*lease, started);
            built = buildQuery(*catalog, request);
        }
    } catch (const ApiError &e) {
        sendError(res, e);
        return;
    }

    // begin and commit are sent only when an object is wanted from a writing statement, so a row
    // count other than one can still roll the change back. In every other case no begin is sent
    // here and finish does nothing.
    const bool explicitTransaction = wantObject && !built.readOnly;
    std::vector<pg::Statement> statements;
    if (explicitTransaction)
        statements.push_back({"begin", {}, false});
    // Role, claims, method and path are set before the built statement, so the built statement's
    // result is the last one, results.back().
    statements.push_back({built.readOnly ? kClaimsReadOnlySql : kClaimsSql,
                          {caller.role, caller.claimsText,
                           methodName(method), std::string(rawPath(req.target))},
                          true});
    statements.push_back(std::move(built.statement));

    std::vector<pg::Result> results;
    auto failure = lease->pipeline(statements, results);
    // finish returns the commit's error, but on rollback it drops any error, because an error
    // response is already being sent.
    auto finish = [&](bool commit) -> std::optional<pg::Error> {
        if (!explicitTransaction)
            return std::nullopt;
        auto err = lease->exec(commit ? "commit" : "rollback");
        return commit ? err : std::nullopt;
    };
    if (failure) {
        finish(false);
        sendError(res, fromDatabaseError(*failure, anonymous));
        return;
    }
    const pg::Result &main = results.back();

    long long rows = 0;
    std::string body;
    std::optional<long long> total;
    // Rows and Scalar read the layout described in Shape: column 0 is the total (null unless
    // counted), column 1 the page count, column 2 the JSON, and a null JSON becomes "null".
    // Affected takes the command tag's count.
    switch (built.shape) {
    case Shape::Rows:
    case Shape::Scalar:
        if (!main.isNull(0, 0))
            total = std::stoll(main.text(0, 0));
        rows = std::stoll(main.text(0, 1));
        body = main.isNull(0, 2) ? "null" : main.text(0, 2);
        break;
    case Shape::Affected:
        rows = main.affected();
        break;
    case Shape::Void:
        rows = 0;
        break;
    }

    // With the object Accept type, a Rows or Affected result must count exactly one row. For
    // example, a filter that matches 3 rows answers 406 with "The result contains 3 rows" and
    // rolls back a write.
    const bool singleRequired = wantObject && (built.shape == Shape::Rows || built.shape == Shape::Affected);
    if (singleRequired && rows != 1) {
        finish(false);
        sendError(res, ApiError(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                                "The result contains " + std::to_string(rows) + " rows"));
        return;
    }
    if (auto err = finish(true)) {
        sendError(res, fromDatabaseError(*err, anonymous));
        return;
    }

    const std::string contentType = wantObject ? std::string(kObjectType) + "; charset=utf-8" : "application/json; charset=utf-8";
    // For object requests or singular functions, a one-row array becomes the bare object and an
    // empty page becomes "null".
    if (built.shape == Shape::Rows && (wantObject || built.singular))
        body = rows == 0 ? "null" : stripArray(body);

    // A void function answers 204 and any other function or read answers 200. An insert answers
    // 201, and an update or delete answers 200 with representation, else 204.
    if (request.rpc) {
        if (built.shape == Shape::Void) {
            res.status = 204;
            return;
        }
        res.status = 200;
    } else if (method == Method::Get || method == Method::Head) {
        res.status = 200;
    } else if (method == Method::Post) {
        res.status = 201;
    } else {
        res.status = request.representation ? 200 : 204;
    }

    if (built.shape == Shape::Rows && (method == Method::Get || method == Method::Head || request.rpc)) {
        const std::string totalText = total ? std::to_string(*total) : "*";
        res.setHeader("Content-Range", rows > 0 ? std::to_string(built.offset) + "-" + std::to_string(built.offset + rows - 1) + "/" + totalText
                                                 : "*/" + totalText);
    } else {
        res.setHeader("Content-Range", "*/*");
    }
    // HEAD gets only the content type, with no body. Writes send a body only with
    // return=representation.
    if (request.representation || method == Method::Get || method == Method::Head || request.rpc) {
        if (method == Method::Head)
            res.setHeader("Content-Type", contentType);
        else
            res.setContent(body, contentType);
    }
    if (request.representation)
        res.setHeader("Preference-Applied", "return=representation");
}

}
