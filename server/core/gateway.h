// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/jwt.h"

#include <memory>

namespace vantrel::server::http {
struct Request;
struct Response;
}

namespace vantrel::server {

/// The project-key check that sits in front of every service: a request must carry the anon or
/// service_role key in the `apikey` header (or `apikey` query parameter).
class Gateway {
public:
    explicit Gateway(const JwtCodec &codec);

    /// The checked key's claims, or nothing after answering 401 in the gateway's shape.
    std::shared_ptr<const JwtCheck> requireApiKey(const http::Request &req, http::Response &res) const;

    const JwtCodec &codec() const { return m_codec; }

private:
    const JwtCodec &m_codec;
};

}
