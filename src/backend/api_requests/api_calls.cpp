// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/api_requests/api_calls.h"

#include "app/configuration.h"
#include "brisk/brisk_util.h"

using namespace Qt::StringLiterals;

namespace vantrel {

namespace {

std::optional<QString> stringField(const QJsonValue &json, const QString &path)
{
    const QJsonValue value = getJsonField(json, path);
    // A null or missing field gives nothing rather than an error.
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    // Example: {"type": 3} throws JsonFieldError with the message "\"$.type\" of the import reply
    // is not a string".
    if (!value.isString())
        throw JsonFieldError(QStringLiteral("\"%1\" of the import reply is not a string").arg(path).toStdString());
    return value.toString();
}

}

ApiCallOptions ImportContactsApiCallCall::options(const BriskUploadedFile &uploadedFile)
{
    const Configuration &config = configuration();
    ApiCallOptions options;
    options.callName = u"importContactsApiCall"_s;
    options.callType = ApiCallType::POST;
    QString address = config.importServiceUrl;
    while (address.endsWith(u'/'))
        address.chop(1);
    options.apiUrl = address + "/contacts.php"_L1;
    // The content type carries no boundary; buildRequest appends the boundary of the body it
    // builds. An empty token gives the header "Bearer ".
    options.headers = QVariantMap{{u"Content-Type"_s, u"multipart/form-data"_s},
                                  {u"Authorization"_s, QString("Bearer "_L1 + config.importServiceToken)}};
    // The file value makes isFile() true, so multipartRequest sends it as a file part named
    // "uploaded_file".
    options.params = QVariantMap{{u"uploaded_file"_s, QVariant::fromValue(uploadedFile)}};
    options.bodyType = BodyType::MULTIPART;
    options.returnBody = true;
    return options;
}

QCoro::Task<ApiCallResponse> ImportContactsApiCallCall::call(BriskUploadedFile uploadedFile)
{
    // makeApiCall catches every failure, so the task always yields a response.
    return ApiManager::instance().makeApiCall(options(uploadedFile));
}

std::optional<QJsonArray> ImportContactsApiCallCall::data(const QJsonValue &json)
{
    const QJsonValue value = getJsonField(json, u"$.data"_s, true);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    // Example: "data": {"cid": 1} gives [{"cid": 1}], and "data": [] stays an empty list.
    return value.isArray() ? value.toArray() : QJsonArray{value};
}

std::optional<QString> ImportContactsApiCallCall::type(const QJsonValue &json)
{
    return stringField(json, u"$.type"_s);
}

std::optional<QString> ImportContactsApiCallCall::message(const QJsonValue &json)
{
    return stringField(json, u"$.message"_s);
}

std::optional<QString> ImportContactsApiCallCall::filename(const QJsonValue &json)
{
    return stringField(json, u"$.filename"_s);
}

}
