// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/gateway.h"
#include "core/pg.h"

#include <cstdint>
#include <string>

namespace vantrel::server::http {
class Server;
struct Request;
struct Response;
}

namespace vantrel::server::storage {

/// Objects in buckets at /storage/v1. Rows of storage.objects are written and read with the
/// caller's role and claims, so the row rules on storage.objects decide; the bytes are files
/// named by a server-made version id under <data dir>/storage/<bucket>/.
class StorageService {
public:
    StorageService(pg::Pool &pool, const Gateway &gateway, std::string storageDir, std::int64_t maxFileSize);

    void registerRoutes(http::Server &server);

private:
    void upload(const http::Request &req, http::Response &res, bool upsertAlways);
    void download(const http::Request &req, http::Response &res, bool publicRoute);
    void remove(const http::Request &req, http::Response &res);
    void removeMany(const http::Request &req, http::Response &res);

    pg::Pool &m_pool;
    const Gateway &m_gateway;
    std::string m_dir;
    std::int64_t m_maxFileSize;
};

/// True when `mime` is accepted by a bucket's allowed types ("image/png", "image/*").
bool mimeAllowed(const std::string &mime, const std::string &allowedArrayLiteral);

}
