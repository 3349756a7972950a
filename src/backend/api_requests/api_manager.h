// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoroTask>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>

#include <optional>

class QNetworkAccessManager;

namespace vantrel {

/// The HTTP method of a call.
enum class ApiCallType { GET, POST, DELETE, PUT, PATCH };
/// "ApiCallType.POST"; the method sent is the part after the last ".".
QString toString(ApiCallType type);

/// How the request body is built.
enum class BodyType { NONE, JSON, TEXT, X_WWW_FORM_URL_ENCODED, MULTIPART };
/// "BodyType.MULTIPART".
QString toString(BodyType type);

/// The description of one call, compared by value.
struct ApiCallOptions
{
    QString callName;
    ApiCallType callType = ApiCallType::GET;
    QString apiUrl;
    QVariantMap headers;
    QVariantMap params;
    BodyType bodyType = BodyType::NONE;
    std::optional<QString> body;
    bool returnBody = true;
    bool encodeBodyUtf8 = false;
    bool decodeUtf8 = false;
    bool cache = false;
    bool isStreamingApi = false;
    bool alwaysAllowBody = false;

    bool operator==(const ApiCallOptions &) const = default;
};

/// The result of a call.
struct ApiCallResponse
{
    /// The body decoded as JSON; absent when it could not be read or is no JSON.
    std::optional<QJsonValue> jsonBody;
    /// The HTTP status, or -1 when no answer came.
    int statusCode = -1;

    /// Status 200..299.
    bool succeeded() const { return statusCode >= 200 && statusCode <= 299; }

    /// Decodes @p body as JSON and keeps @p statusCode.
    static ApiCallResponse fromHttpResponse(int statusCode, const QByteArray &body);
};

/**
 * The HTTP layer of the import service: one multipart request per call, nothing cached or
 * retried. makeApiCall() never throws: every failure gives status -1 and no JSON. The values of
 * Authorization headers never reach the log.
 */
class ApiManager
{
public:
    static ApiManager &instance();

    /// Gives up on a call that transfers nothing for this long (default 60 s).
    void setTransferTimeout(int milliseconds) { m_transferTimeoutMs = milliseconds; }

    QCoro::Task<ApiCallResponse> makeApiCall(ApiCallOptions options);

    /// createBody(), then multipartRequest(). Throws on failure.
    QCoro::Task<ApiCallResponse> requestWithBody(ApiCallType type, QString url, QVariantMap headers,
                                                 QVariantMap params, BodyType bodyType);
    /// Sends @p params as multipart/form-data: files (isFile()) as file parts, the rest as fields.
    /// Throws on failure.
    QCoro::Task<ApiCallResponse> multipartRequest(ApiCallType type, QString url, QVariantMap headers,
                                                  QVariantMap params);

    /// For MULTIPART, adds "Content-Type": "multipart/form-data" unless a header of that name
    /// (in any letter case) is present.
    static void createBody(QVariantMap &headers, const QVariantMap &params, BodyType bodyType);
    /// Every key and value in text form.
    static QMap<QString, QString> toStringMap(const QVariantMap &map);

private:
    ApiManager() = default;
    QNetworkAccessManager *network();

    QNetworkAccessManager *m_network = nullptr;
    int m_transferTimeoutMs = 60000;
};

/// A BriskUploadedFile, a list of them, or a list whose first element is one.
bool isFile(const QVariant &value);

}
