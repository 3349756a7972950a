// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace vantrel::server::rest {

/// A refusal in the REST interface's error shape: {code, details, hint, message}.
struct ApiError : std::runtime_error {
    // The runtime_error base gets the same message text, so what() and the message field agree.
    ApiError(int status, std::string code, std::string message, std::optional<std::string> details = std::nullopt,
             std::optional<std::string> hint = std::nullopt)
        : std::runtime_error(message)
        , status(status)
        , code(std::move(code))
        , message(std::move(message))
        , details(std::move(details))
        , hint(std::move(hint))
    {
    }

    // The HTTP status to answer with; json() does not include it in the body.
    int status;
    std::string code;
    std::string message;
    std::optional<std::string> details;
    // Both details and hint are optional; json() writes null for whichever is absent.
    std::optional<std::string> hint;

    std::string json() const;
};

}
