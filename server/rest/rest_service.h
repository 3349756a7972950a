// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/gateway.h"
#include "core/pg.h"
#include "rest/catalog.h"
#include "rest/query.h"

namespace vantrel::server::http {
class Server;
struct Request;
struct Response;
}

namespace vantrel::server::rest {

/// Tables, views and functions of schema public at /rest/v1, run as the caller's role with the
/// caller's claims, one transaction per request.
class RestService {
public:
    RestService(pg::Pool &pool, const Gateway &gateway, std::size_t maxBody);

    void registerRoutes(http::Server &server);
    void handle(const http::Request &req, http::Response &res, Method method);

private:
    pg::Pool &m_pool;
    const Gateway &m_gateway;
    std::size_t m_maxBody;
    CatalogCache m_catalog;
};

}
