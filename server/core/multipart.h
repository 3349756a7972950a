// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::server::http {

struct Request;

struct FormPart {
    std::string name;
    std::string filename;
    std::string contentType;
    std::string content;
};

/// True when the request's body is `multipart/form-data`.
bool isMultipartForm(const Request &request);

/// The parts of a `multipart/form-data` body in the order they were sent, or nothing when the
/// content type names no boundary or the body does not follow it.
std::optional<std::vector<FormPart>> parseMultipartForm(std::string_view contentType, std::string_view body);

}
