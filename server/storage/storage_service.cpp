// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/storage_service.h"

#include "core/http_server.h"
#include "core/http_util.h"
#include "core/log.h"
#include "core/multipart.h"
#include "storage/storage_path.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::server::storage {

using nlohmann::json;

namespace {

// The third argument true makes both settings local to the current transaction.
constexpr const char *kClaimsSql = "select set_config('role', $1, true), set_config('request.jwt.claims', $2, true)";
// Switches to service_role for reads that must not depend on the caller's own role.
constexpr const char *kServiceRoleSql = "select set_config('role', 'service_role', true)";

// statusCode only appears in the JSON body. http, 400 unless set, is the status that send uses for
// the response.
struct StorageError {
    std::string statusCode;
    std::string code;
    std::string error;
    std::string message;
    int http = 400;
};

void send(http::Response &res, const StorageError &e)
{
    // The replace error handler substitutes invalid UTF-8, such as in a key echoed from the path,
    // instead of letting dump throw.
    sendJson(res, e.http,
             json{{"statusCode", e.statusCode}, {"code", e.code}, {"error", e.error}, {"message", e.message}}.dump(
                 -1, ' ', false, json::error_handler_t::replace));
}

StorageError notFound()
{
    return {"404", "NoSuchKey", "not_found", "Object not found"};
}

StorageError bucketNotFound()
{
    return {"404", "NoSuchBucket", "Bucket not found", "Bucket not found"};
}

StorageError invalidKey(const std::string &what)
{
    return {"400", "InvalidKey", "Invalid Input", "Invalid key: " + what};
}

StorageError internal()
{
    return {"500", "InternalError", "internal", "Internal Server Error", 500};
}

// Maps by SQLSTATE: 42501 becomes AccessDenied, 23505 becomes Duplicate and 23503 becomes bucket
// not found. Every other error is logged and answered with a bare internal error.
StorageError fromDatabase(const pg::Error &e)
{
    if (e.sqlstate == "42501")
        return {"403", "AccessDenied", "Unauthorized", "new row violates row-level security policy"};
    if (e.sqlstate == "23505")
        return {"409", "Duplicate", "Duplicate", "The resource already exists"};
    if (e.sqlstate == "23503")
        return bucketNotFound();
    logLine("storage: database error " + e.sqlstate + ": " + e.message);
    return internal();
}

// Lowercase hex, two characters per digest byte, stored as the object's eTag.
std::string md5Hex(const std::string &data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), digest, &len, EVP_md5(), nullptr);
    static const char *hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// Refuses control bytes, DEL and anything over 255 bytes, because these values end up in response
// headers.
bool plainHeaderValue(const std::string &v)
{
    for (unsigned char c : v)
        if (c < 0x20 || c == 0x7f)
            return false;
    return v.size() <= 255;
}

// O_EXCL makes the create fail if the file already exists, so an existing version file is never
// overwritten. Short writes loop, and a failed write closes and removes the partial file. The
// result is true only if fsync succeeds.
bool writeFile(const std::string &path, const std::string &data)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) {
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Clears out first, then appends 64 KiB chunks until EOF. It returns false if the file cannot be
// opened or a read error occurred.
bool readFile(const std::string &path, std::string &out)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out.clear();
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Only the lowercase canonical form matches. This is checked before any version read from the
// database is joined into a file path.
bool isUuid(const std::string &s)
{
    static const std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    return std::regex_match(s, uuid);
}

/// The part of the request path after `prefix`, still percent-encoded.
std::string remainder(const http::Request &req, std::string_view prefix)
{
    // Returns empty when the path is no longer than the prefix.
    const std::string_view path = rawPath(req.target);
    return path.size() > prefix.size() ? std::string(path.substr(prefix.size())) : std::string();
}

}

bool mimeAllowed(const std::string &mime, const std::string &allowedJson)
{
    const json allowed = json::parse(allowedJson.empty() ? std::string("null") : allowedJson, nullptr, false);
    if (!allowed.is_array() || allowed.empty())
        return true;
    const std::string type = toLower(trim(mime.substr(0, mime.find(';'))));
    for (const auto &entry : allowed) {
        if (!entry.is_string())
            continue;
        const std::string a = toLower(entry.get<std::string>());
        if (a == type)
            return true;
        if (a.size() > 2 && a.substr(a.size() - 2) == "/*" && type.compare(0, a.size() - 1, a, 0, a.size() - 1) == 0)
            return true;
    }
    return false;
}

StorageService::StorageService(pg::Pool &pool, const Gateway &gateway, std::string storageDir, std::int64_t maxFileSize)
    : m_pool(pool)
    , m_gateway(gateway)
    , m_dir(std::move(storageDir))
    , m_maxFileSize(maxFileSize)
{
    ::mkdir(m_dir.c_str(), 0700);
}

void StorageService::registerRoutes(http::Server &server)
{
    const std::string objects = "/storage/v1/object/";
    // Public downloads skip the caller check and read only from buckets marked public.
    server.addPrefix("GET", objects + "public/", [this](const http::Request &req, http::Response &res) { download(req, res, true); });
    server.addPrefix("GET", objects, [this](const http::Request &req, http::Response &res) { download(req, res, false); });
    server.addPrefix("POST", objects, [this](const http::Request &req, http::Response &res) { upload(req, res, false); });
    server.addPrefix("PUT", objects, [this](const http::Request &req, http::Response &res) { upload(req, res, true); });
    // If no '/' follows the object prefix (just "<bucket>"), the body's list of keys is deleted. A
    // path with a key deletes that one object.
    server.addPrefix("DELETE", objects, [this, objects](const http::Request &req, http::Response &res) {
        if (rawPath(req.target).find('/', objects.size()) == std::string_view::npos)
            removeMany(req, res);
        else
            remove(req, res);
    });
}

namespace {

/// The caller's checked claims: the bearer token, else the key. Answers and returns nothing
/// when the key or the token is refused.
std::shared_ptr<const JwtCheck> caller(const Gateway &gateway, const http::Request &req, http::Response &res)
{
    // A refused token answers 403, with "jwt expired" for expiry and "invalid signature" for every
    // other failure.
    auto key = gateway.requireApiKey(req, res);
    if (!key)
        return nullptr;
    if (auto token = bearerToken(req)) {
        auto check = gateway.codec().verifyCached(*token);
        if (!check->ok()) {
            send(res, {"403", "InvalidJWT", "Unauthorized", check->failure == JwtFailure::Expired ? "jwt expired" : "invalid signature"});
            return nullptr;
        }
        return check;
    }
    return key;
}

std::string claimsText(const JwtCheck &c)
{
    return c.claimsText;
}

}

// upsertAlways is set by the PUT route. POST replaces an existing object only when "x-upsert" is
// exactly "true".
void StorageService::upload(const http::Request &req, http::Response &res, bool upsertAlways)
{
    const auto who = caller(m_gateway, req, res);
    if (!who)
        return;
    const auto path = parseObjectPath(remainder(req, "/storage/v1/object/"));
    if (!path) {
        // Echoes the path after its first 19 characters, the length of "/storage/v1/object/".
        send(res, invalidKey(std::string(rawPath(req.target).substr(std::min<std::size_t>(rawPath(req.target).size(), 19)))));
        return;
    }

    std::string bytes, contentType, cacheControl = "no-cache", userMetadata = "{}";
    // The part named cacheControl becomes "max-age=<value>", and metadata becomes the user
    // metadata. The first part with no name or with a filename is the file, and later such parts
    // are ignored.
    if (http::isMultipartForm(req)) {
        auto parts = http::parseMultipartForm(req.header("Content-Type"), req.body);
        if (!parts) {
            send(res, {"400", "InvalidRequest", "Invalid Input", "The multipart body is malformed"});
            return;
        }
        bool found = false;
        for (auto &part : *parts) {
            const std::string &name = part.name;
            if (name == "cacheControl") {
                cacheControl = "max-age=" + part.content;
            } else if (name == "metadata") {
                userMetadata = part.content;
            } else if (!found && (name.empty() || !part.filename.empty())) {
                bytes = std::move(part.content);
                contentType = std::move(part.contentType);
                found = true;
            }
        }
        if (!found) {
            send(res, {"400", "InvalidRequest", "Invalid Input", "The upload holds no file"});
            return;
        }
    } else {
        bytes = req.body;
        contentType = req.header("Content-Type");
        if (req.hasHeader("Cache-Control"))
            cacheControl = req.header("Cache-Control");
        // '+' and '/' are mapped to '-' and '_' so standard base64 also passes the URL-safe
        // decoder. An undecodable value leaves the metadata at "{}".
        if (req.hasHeader("x-metadata")) {
            std::string decoded;
            std::string raw = req.header("x-metadata");
            std::replace(raw.begin(), raw.end(), '+', '-');
            std::replace(raw.begin(), raw.end(), '/', '_');
            if (base64UrlDecode(raw, decoded))
                userMetadata = decoded;
        }
    }
    if (contentType.empty())
        contentType = "application/octet-stream";
    // Parsing without exceptions yields a discarded value on bad JSON, which then fails is_object.
    const json metadataJson = json::parse(userMetadata, nullptr, false);
    if (!metadataJson.is_object() || !plainHeaderValue(contentType) || !plainHeaderValue(cacheControl)) {
        send(res, {"400", "InvalidRequest", "Invalid Input", "Invalid content type, cache control or metadata"});
        return;
    }
    // This is the server-wide limit; the bucket's own limit is checked after its row is read.
    if (static_cast<std::int64_t>(bytes.size()) > m_maxFileSize) {
        send(res, {"413", "EntityTooLarge", "Payload too large", "The object exceeded the maximum allowed size"});
        return;
    }
    bool upsert = upsertAlways || req.header("x-upsert") == "true";

    auto lease = m_pool.acquire();
    auto &conn = *lease;
    std::vector<pg::Result> results;
    // Bucket facts are read with the service role; the object row is written as the caller.
    auto failure = conn.pipeline({{"begin", {}, false},
                                  {kServiceRoleSql, {}, true},
                                  {"select b.file_size_limit, array_to_json(b.allowed_mime_types)::text, "
                                   "(select o.version from storage.objects o where o.bucket_id = b.id and o.name = $2) "
                                   "from storage.buckets b where b.id = $1",
                                   {path->bucket, path->name}, true}},
                                 results);
    // Every exit after begin rolls back, so the leased connection is not left in an open
    // transaction.
    auto rollback = [&] { conn.exec("rollback"); };
    if (failure) {
        rollback();
        send(res, fromDatabase(*failure));
        return;
    }
    const pg::Result &bucket = results.back();
    if (bucket.rows() == 0) {
        rollback();
        send(res, bucketNotFound());
        return;
    }
    // A null limit means the bucket sets none.
    if (!bucket.isNull(0, 0) && static_cast<std::int64_t>(bytes.size()) > std::stoll(bucket.text(0, 0))) {
        rollback();
        send(res, {"413", "EntityTooLarge", "Payload too large", "The object exceeded the maximum allowed size"});
        return;
    }
    if (!mimeAllowed(contentType, bucket.text(0, 1))) {
        rollback();
        send(res, {"415", "InvalidMimeType", "invalid_mime_type", "mime type " + contentType + " is not supported"});
        return;
    }
    const std::string oldVersion = bucket.text(0, 2);

    // Each upload gets a fresh random version file, so the previous file stays in place until the
    // new row commits.
    const std::string version = randomUuid();
    // sub fills owner only when it is a UUID, but fills owner_id whenever it is non-empty. A
    // missing sub leaves both null.
    const std::string sub = who->claims.contains("sub") && who->claims["sub"].is_string() ? who->claims["sub"].get<std::string>() : "";
    const json metadata = {{"eTag", "\"" + md5Hex(bytes) + "\""},
                           {"size", bytes.size()},
                           {"mimetype", contentType},
                           {"cacheControl", cacheControl},
                           {"lastModified", ""},
                           {"contentLength", bytes.size()},
                           {"httpStatusCode", 200}};
    // The empty lastModified is replaced in SQL by the database's current UTC time, formatted with
    // milliseconds and a trailing Z.
    std::string insert = "insert into storage.objects (bucket_id, name, owner, owner_id, metadata, version, user_metadata) "
                         "values ($1, $2, $3::uuid, $4, jsonb_set($5::jsonb, '{lastModified}', to_jsonb(to_char(now() at time zone 'UTC', "
                         "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'))), $6, $7::jsonb)";
    // Without upsert, an existing (bucket_id, name) row makes the insert fail, and fromDatabase
    // answers it as Duplicate on 23505.
    if (upsert)
        insert += " on conflict (bucket_id, name) do update set owner = excluded.owner, owner_id = excluded.owner_id, "
                  "metadata = excluded.metadata, version = excluded.version, user_metadata = excluded.user_metadata, "
                  "updated_at = now(), last_accessed_at = now()";
    insert += " returning id::text";

    // Bytes go to their own version file first; the row decides whether they become visible.
    const std::string bucketDir = m_dir + "/" + path->bucket;
    ::mkdir(bucketDir.c_str(), 0700);
    const std::string file = bucketDir + "/" + version;
    if (!writeFile(file, bytes)) {
        rollback();
        logLine("storage: cannot write an object file in " + bucketDir);
        send(res, internal());
        return;
    }
    // The caller's role and claims are set only after the service-role read, so the insert runs as
    // the caller inside the same transaction.
    failure = conn.pipeline({{kClaimsSql, {who->role, claimsText(*who)}, true},
                             {insert,
                              {path->bucket, path->name, isUuid(sub) ? pg::Param(sub) : pg::Param(), sub.empty() ? pg::Param() : pg::Param(sub),
                               metadata.dump(), version, metadataJson.dump()},
                              true}},
                            results);
    // A failed commit is handled like a failed insert: rollback, removal of the new file, and the
    // error answer.
    if (!failure)
        if (auto err = conn.exec("commit"))
            failure = err;
    if (failure) {
        rollback();
        ::unlink(file.c_str());
        send(res, fromDatabase(*failure));
        return;
    }
    // The old file is removed only after the commit succeeds, and only when its stored version is
    // a UUID.
    if (!oldVersion.empty() && isUuid(oldVersion))
        ::unlink((bucketDir + "/" + oldVersion).c_str());
    sendJson(res, 200, json{{"Id", results.back().text(0, 0)}, {"Key", path->bucket + "/" + path->name}}.dump());
}

void StorageService::download(const http::Request &req, http::Response &res, bool publicRoute)
{
    std::shared_ptr<const JwtCheck> who;
    std::string raw;
    // The authenticated route also accepts an optional "authenticated/" segment before the bucket.
    if (publicRoute) {
        raw = remainder(req, "/storage/v1/object/public/");
    } else {
        who = caller(m_gateway, req, res);
        if (!who)
            return;
        raw = remainder(req, "/storage/v1/object/");
        if (startsWith(raw, "authenticated/"))
            raw.erase(0, 14);
    }
    const auto path = parseObjectPath(raw);
    if (!path) {
        send(res, invalidKey(raw));
        return;
    }
    auto lease = m_pool.acquire();
    std::vector<pg::Result> results;
    std::optional<pg::Error> failure;
    // The join requires b.public, so an object in a private bucket reads as not found.
    if (publicRoute) {
        failure = lease->pipeline({{kServiceRoleSql, {}, true},
                                   {"select o.metadata::text, o.version from storage.objects o join storage.buckets b on b.id = o.bucket_id "
                                    "where b.id = $1 and b.public and o.name = $2",
                                    {path->bucket, path->name}, true}},
                                  results);
    } else {
        failure = lease->pipeline({{kClaimsSql, {who->role, claimsText(*who)}, true},
                                   {"select metadata::text, version from storage.objects where bucket_id = $1 and name = $2",
                                    {path->bucket, path->name}, true}},
                                  results);
    }
    if (failure) {
        send(res, fromDatabase(*failure));
        return;
    }
    const pg::Result &row = results.back();
    // A version that is not a UUID is treated as a missing object rather than used as a file name.
    if (row.rows() == 0 || !isUuid(row.text(0, 1))) {
        send(res, notFound());
        return;
    }
    const json metadata = json::parse(row.text(0, 0), nullptr, false);
    std::string mime = "application/octet-stream", cache = "no-cache", etag;
    if (metadata.is_object()) {
        if (metadata.contains("mimetype") && metadata["mimetype"].is_string())
            mime = metadata["mimetype"].get<std::string>();
        if (metadata.contains("cacheControl") && metadata["cacheControl"].is_string())
            cache = metadata["cacheControl"].get<std::string>();
        if (metadata.contains("eTag") && metadata["eTag"].is_string())
            etag = metadata["eTag"].get<std::string>();
    }
    // Stored metadata is checked again before it becomes headers, and bad values fall back to the
    // defaults.
    if (!plainHeaderValue(mime))
        mime = "application/octet-stream";
    res.setHeader("Cache-Control", plainHeaderValue(cache) ? cache : "no-cache");
    res.setHeader("X-Content-Type-Options", "nosniff");
    res.setHeader("Content-Security-Policy", "default-src 'none'; sandbox");
    if (!etag.empty() && plainHeaderValue(etag)) {
        res.setHeader("ETag", etag);
        // An exact string comparison: a match answers 304 with no body, after the ETag header is
        // set.
        if (req.header("If-None-Match") == etag) {
            res.status = 304;
            return;
        }
    }
    std::string bytes;
    // A row whose file cannot be read is answered as not found.
    if (!readFile(m_dir + "/" + path->bucket + "/" + row.text(0, 1), bytes)) {
        send(res, notFound());
        return;
    }
    res.status = 200;
    res.setContent(std::move(bytes), mime);
}

void StorageService::remove(const http::Request &req, http::Response &res)
{
    const auto who = caller(m_gateway, req, res);
    if (!who)
        return;
    const auto path = parseObjectPath(remainder(req, "/storage/v1/object/"));
    if (!path) {
        send(res, invalidKey(remainder(req, "/storage/v1/object/")));
        return;
    }
    auto lease = m_pool.acquire();
    std::vector<pg::Result> results;
    auto failure = lease->pipeline({{kClaimsSql, {who->role, claimsText(*who)}, true},
                                    {"delete from storage.objects where bucket_id = $1 and name = $2 returning version",
                                     {path->bucket, path->name}, true}},
                                   results);
    if (failure) {
        send(res, fromDatabase(*failure));
        return;
    }
    // Zero deleted rows answer 404.
    if (results.back().rows() == 0) {
        send(res, notFound());
        return;
    }
    const std::string version = results.back().text(0, 0);
    // The file is unlinked only for a UUID version, after the row's delete has returned.
    if (isUuid(version))
        ::unlink((m_dir + "/" + path->bucket + "/" + version).c_str());
    sendJson(res, 200, R"({"message":"Successfully deleted"})");
}

void StorageService::removeMany(const http::Request &req, http::Response &res)
{
    const auto who = caller(m_gateway, req, res);
    if (!who)
        return;
    // With requireName false, the path may be just the bucket, which is all that is used here.
    const auto path = parseObjectPath(remainder(req, "/storage/v1/object/"), false);
    const json body = json::parse(req.body.empty() ? std::string("{}") : req.body, nullptr, false);
    if (!path || !body.is_object() || !body.contains("prefixes") || !body["prefixes"].is_array()) {
        send(res, {"400", "InvalidRequest", "Invalid Input", "body must have required property 'prefixes'"});
        return;
    }
    std::vector<std::string> names;
    for (const auto &p : body["prefixes"]) {
        if (!p.is_string() || !validObjectName(p.get<std::string>())) {
            send(res, invalidKey(p.is_string() ? p.get<std::string>() : p.dump()));
            return;
        }
        names.push_back(p.get<std::string>());
    }
    // Builds a text-array literal by double-quoting each name and backslash-escaping '"' and '\'.
    // For example, names a"b and c become {"a\"b","c"}, bound as $2::text[].
    std::string literal = "{";
    for (std::size_t i = 0; i < names.size(); ++i) {
        literal += (i ? ",\"" : "\"");
        for (char c : names[i]) {
            if (c == '"' || c == '\\')
                literal += '\\';
            literal += c;
        }
        literal += '"';
    }
    literal += "}";
    auto lease = m_pool.acquire();
    std::vector<pg::Result> results;
    // The first column is the response body, '[]' when nothing matched. The second lists the
    // deleted versions as JSON for file removal.
    auto failure = lease->pipeline(
        {{kClaimsSql, {who->role, claimsText(*who)}, true},
         {"with d as (delete from storage.objects where bucket_id = $1 and name = any($2::text[]) returning *) "
          "select coalesce(json_agg(json_build_object('bucket_id', bucket_id, 'name', name, 'id', id, 'version', version, "
          "'metadata', metadata, 'owner', owner, 'created_at', created_at, 'updated_at', updated_at)), '[]')::text, "
          "coalesce(array_to_json(array_agg(version))::text, '[]') from d",
          {path->bucket, literal}, true}},
        results);
    if (failure) {
        send(res, fromDatabase(*failure));
        return;
    }
    // Only versions in UUID form are unlinked.
    for (const auto &v : json::parse(results.back().text(0, 1), nullptr, false))
        if (v.is_string() && isUuid(v.get<std::string>()))
            ::unlink((m_dir + "/" + path->bucket + "/" + v.get<std::string>()).c_str());
    sendJson(res, 200, results.back().text(0, 0));
}

}
