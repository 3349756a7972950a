// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/api_requests/api_manager.h"

#include "backend/supabase/backend_log.h"
#include "brisk/upload_data.h"
#include "brisk/uploaded_file.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include <exception>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace vantrel {

namespace {

QString textOf(const QVariant &value)
{
    // An uploaded file is turned into text with its own toString(); every other value uses
    // QVariant's string conversion.
    if (value.metaType() == QMetaType::fromType<BriskUploadedFile>())
        return value.value<BriskUploadedFile>().toString();
    return value.toString();
}

QList<BriskUploadedFile> filesOf(const QVariant &value)
{
    // A single file becomes a list of one. In a list, only the file items are kept and the rest
    // are dropped.
    if (value.metaType() == QMetaType::fromType<BriskUploadedFile>())
        return {value.value<BriskUploadedFile>()};
    QList<BriskUploadedFile> files;
    for (const QVariant &item : value.toList()) {
        if (item.metaType() == QMetaType::fromType<BriskUploadedFile>())
            files << item.value<BriskUploadedFile>();
    }
    return files;
}

// A quoted-string of a Content-Disposition parameter.
QByteArray quoted(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // Backslashes are escaped first, so the backslashes added for quotes are not doubled. CR and
    // LF are removed so the value stays on one header line. Example: a"b gives "a\"b".
    bytes.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', "").replace('\n', "");
    return '"' + bytes + '"';
}

// The MIME type of the file name's extension when it has exactly the form type/subtype, else "".
QByteArray partContentType(const QString &fileName)
{
    // Compiled once. "application/pdf" matches; an empty type, or one with spaces or a second
    // slash, does not, and the part then gets no Content-Type.
    static const QRegularExpression typeSubtype(u"^[^/\\s]+/[^/\\s]+$"_s);
    const QString mimeType = mimeTypeForFileName(fileName);
    return typeSubtype.match(mimeType).hasMatch() ? mimeType.toLatin1() : QByteArray();
}

QNetworkRequest buildRequest(const QString &url, const QMap<QString, QString> &headers, const QByteArray &boundary,
                             int timeoutMs)
{
    QNetworkRequest request{QUrl(url)};
    // The timeout limits each transfer: it aborts when no data moves for that long.
    request.setTransferTimeout(timeoutMs);
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        QByteArray value = it.value().toUtf8();
        // The boundary belongs to the body; the client adds it to a bare multipart content type.
        if (it.key().compare("content-type"_L1, Qt::CaseInsensitive) == 0 && value.startsWith("multipart/")
            && !value.contains("boundary="))
            value += "; boundary=" + boundary;
        request.setRawHeader(it.key().toUtf8(), value);
    }
    return request;
}

}

// The text after the last dot is used as the HTTP method in multipartRequest, e.g.
// "ApiCallType.PATCH" gives PATCH. A value outside the enum gives "".
QString toString(ApiCallType type)
{
    switch (type) {
    case ApiCallType::GET:
        return u"ApiCallType.GET"_s;
    case ApiCallType::POST:
        return u"ApiCallType.POST"_s;
    case ApiCallType::DELETE:
        return u"ApiCallType.DELETE"_s;
    case ApiCallType::PUT:
        return u"ApiCallType.PUT"_s;
    case ApiCallType::PATCH:
        return u"ApiCallType.PATCH"_s;
    }
    return {};
}

QString toString(BodyType type)
{
    switch (type) {
    case BodyType::NONE:
        return u"BodyType.NONE"_s;
    case BodyType::JSON:
        return u"BodyType.JSON"_s;
    case BodyType::TEXT:
        return u"BodyType.TEXT"_s;
    case BodyType::X_WWW_FORM_URL_ENCODED:
        return u"BodyType.X_WWW_FORM_URL_ENCODED"_s;
    case BodyType::MULTIPART:
        return u"BodyType.MULTIPART"_s;
    }
    return {};
}

ApiCallResponse ApiCallResponse::fromHttpResponse(int statusCode, const QByteArray &body)
{
    ApiCallResponse response;
    response.statusCode = statusCode;
    // Wrapped so a bare JSON value ("ok", 3, null) decodes too.
    QJsonParseError error;
    // The body is wrapped in brackets. Example: "3" parses as [3] and gives 3; "1,2" parses as two
    // items and is dropped; an empty body leaves jsonBody unset.
    const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &error);
    if (!body.trimmed().isEmpty() && error.error == QJsonParseError::NoError && document.array().size() == 1)
        response.jsonBody = document.array().first();
    return response;
}

bool isFile(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<BriskUploadedFile>())
        return true;
    if (value.metaType() != QMetaType::fromType<QVariantList>())
        return false;
    const QVariantList list = value.toList();
    // A list counts as files when its first item is a file; filesOf then keeps only the file items
    // from it.
    return !list.isEmpty() && list.first().metaType() == QMetaType::fromType<BriskUploadedFile>();
}

ApiManager &ApiManager::instance()
{
    static ApiManager manager;
    return manager;
}

QNetworkAccessManager *ApiManager::network()
{
    // Created on first use with no parent, and kept for the lifetime of the manager.
    if (!m_network)
        m_network = new QNetworkAccessManager;
    return m_network;
}

void ApiManager::createBody(QVariantMap &headers, const QVariantMap &, BodyType bodyType)
{
    // Only a multipart body gets a default Content-Type, and only when no header of that name
    // exists in any letter case. The params are not read.
    if (bodyType != BodyType::MULTIPART)
        return;
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        if (it.key().compare("content-type"_L1, Qt::CaseInsensitive) == 0)
            return;
    }
    headers.insert(u"Content-Type"_s, u"multipart/form-data"_s);
}

QMap<QString, QString> ApiManager::toStringMap(const QVariantMap &map)
{
    QMap<QString, QString> result;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        result.insert(it.key(), textOf(it.value()));
    return result;
}

QCoro::Task<ApiCallResponse> ApiManager::makeApiCall(ApiCallOptions options)
{
    const QString url = options.apiUrl.startsWith("http"_L1) ? options.apiUrl : "https://"_L1 + options.apiUrl;
    std::optional<ApiCallResponse> response;
    try {
        // Every exception, including an invalid address or no answer, is logged under the call
        // name and turned into the default response, which per the import call's description has
        // status -1.
        response = co_await requestWithBody(options.callType, url, options.headers, options.params, options.bodyType);
    } catch (const std::exception &error) {
        qCInfo(lcBackend).noquote() << options.callName << "failed:" << error.what();
    } catch (...) {
        qCInfo(lcBackend).noquote() << options.callName << "failed";
    }
    co_return response.value_or(ApiCallResponse{});
}

QCoro::Task<ApiCallResponse> ApiManager::requestWithBody(ApiCallType type, QString url, QVariantMap headers,
                                                         QVariantMap params, BodyType bodyType)
{
    createBody(headers, params, bodyType);
    // Every body type takes the multipart path; only a multipart call gets the default content
    // type from createBody.
    co_return co_await multipartRequest(type, url, headers, params);
}

QCoro::Task<ApiCallResponse> ApiManager::multipartRequest(ApiCallType type, QString url, QVariantMap headers,
                                                          QVariantMap params)
{
    auto multiPart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    // Two passes: all file parts come first, then all text fields, each in the key order of the
    // map.
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        if (!isFile(it.value()))
            continue;
        for (const BriskUploadedFile &file : filesOf(it.value())) {
            // A file without a name gets filename=""; one without bytes gets an empty body.
            const QString name = file.name.value_or(QString());
            QHttpPart part;
            part.setRawHeader("Content-Disposition",
                              "form-data; name=" + quoted(it.key()) + "; filename=" + quoted(name));
            const QByteArray contentType = partContentType(name);
            if (!contentType.isEmpty())
                part.setRawHeader("Content-Type", contentType);
            part.setBody(file.bytes.value_or(QByteArray()));
            multiPart->append(part);
        }
    }
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        if (isFile(it.value()))
            continue;
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quoted(it.key()));
        part.setBody(textOf(it.value()).toUtf8());
        multiPart->append(part);
    }

    // The boundary comes from the multipart object itself, so the Content-Type header matches the
    // body that is sent.
    const QNetworkRequest request = buildRequest(url, toStringMap(headers), multiPart->boundary(), m_transferTimeoutMs);
    if (!request.url().isValid() || request.url().scheme().isEmpty() || request.url().host().isEmpty())
        throw std::invalid_argument("the import service address is not a valid URL");
    const QByteArray method = toString(type).section(u'.', -1).toLatin1();
    qCDebug(lcBackend).noquote() << method << loggableUrl(request.url()) << '{' + redactedHeaders(request) + '}';
    QElapsedTimer timer;
    timer.start();

    // The reply is freed with deleteLater when the coroutine ends, whichever way it ends.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        network()->sendCustomRequest(request, method, multiPart.get()), [](QNetworkReply *r) { r->deleteLater(); });
    // Released only after the send, then given to the reply as its parent, so the body lives
    // exactly as long as the reply and has one owner.
    multiPart.release()->setParent(reply.get());
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Network error codes below ContentAccessDenied are connection and proxy failures. An HTTP
    // error such as 404 has a code at or above it and still returns status 404 with its body.
    const bool transportFailure = reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied;
    if (!status.isValid() || transportFailure) {
        qCDebug(lcBackend).noquote() << method << loggableUrl(request.url()) << "failed after" << timer.elapsed()
                                     << "ms:" << reply->errorString();
        throw std::runtime_error("no answer from the import service: " + reply->errorString().toStdString());
    }
    qCDebug(lcBackend).noquote() << method << loggableUrl(request.url()) << "->" << status.toInt() << "in"
                                 << timer.elapsed() << "ms";
    // The body is read in one go after the reply has finished.
    co_return ApiCallResponse::fromHttpResponse(status.toInt(), reply->readAll());
}

}
