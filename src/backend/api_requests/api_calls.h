// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/api_requests/api_manager.h"
#include "brisk/uploaded_file.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <stdexcept>

namespace vantrel {

/// A field of a reply that is present but of the wrong type.
class JsonFieldError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/**
 * The contact import: the chosen file goes to `importServiceUrl` + "/contacts.php" as the one
 * multipart part "uploaded_file", with the bearer `importServiceToken`; the service answers with
 * {"type", "message", "filename", "data": [{"cid", "name", "description"}, ...]}.
 */
class ImportContactsApiCallCall
{
public:
    /// Sends the file; never throws (no answer gives status -1).
    static QCoro::Task<ApiCallResponse> call(BriskUploadedFile uploadedFile);
    /// The options call() sends for @p uploadedFile with the configured address and token.
    static ApiCallOptions options(const BriskUploadedFile &uploadedFile);

    /// The list under "data" (a single value comes back as a list of one); nothing when absent.
    static std::optional<QJsonArray> data(const QJsonValue &json);
    /// The string under "type"; nothing when absent; throws JsonFieldError when not a string.
    static std::optional<QString> type(const QJsonValue &json);
    static std::optional<QString> message(const QJsonValue &json);
    static std::optional<QString> filename(const QJsonValue &json);
};

}
