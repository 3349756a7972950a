// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/supabase/supabase_client.h"

#include "auth/token_store.h"
#include "backend/supabase/auth_client.h"
#include "backend/supabase/backend_log.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;

namespace vantrel {

namespace {

QString withoutTrailingSlashes(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

// Builds a Network-sourced BackendError with HTTP status 0. The code is the enumerator's name, and
// the message is chosen by error kind, falling back to Qt's own error text.
BackendError networkFailure(const QNetworkReply &reply, int timeoutMs)
{
    const QNetworkReply::NetworkError error = reply.error();
    // valueToKey gives the enumerator's name, e.g. "HostNotFoundError". A value the enumeration
    // does not name gives a null key and an empty code.
    const QString code = QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
    QString message;
    switch (error) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        // Both kinds are worded as the timeout running out. Dividing by 1000.0 renders 30000 ms as
        // "30" and 1500 ms as "1.5".
        message = u"The backend did not answer within %1 seconds"_s.arg(timeoutMs / 1000.0);
        break;
    case QNetworkReply::ConnectionRefusedError:
        message = u"The backend refused the connection"_s;
        break;
    case QNetworkReply::HostNotFoundError:
        message = u"The backend's host was not found"_s;
        break;
    case QNetworkReply::RemoteHostClosedError:
        message = u"The backend closed the connection before answering completely"_s;
        break;
    default:
        message = u"The backend could not be reached: "_s + reply.errorString();
        break;
    }
    return BackendError(BackendError::Source::Network, 0, code, message);
}

}

// The text is UTF-8 encoded before escaping, e.g. "a b+é" becomes "a%20b%2B%C3%A9".
QString percentEncoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The network manager and the auth client are both children of this object, so Qt deletes them
// with it. The auth client receives this client and the token store.
SupabaseClient::SupabaseClient(const QString &backendUrl, const QString &anonKey,
                               std::shared_ptr<TokenStore> tokenStore, QObject *parent)
    : QObject(parent)
    , m_backendUrl(withoutTrailingSlashes(backendUrl))
    , m_anonKey(anonKey)
    , m_network(new QNetworkAccessManager(this))
    , m_auth(new SupabaseAuthClient(this, std::move(tokenStore)))
{
}

SupabaseClient::~SupabaseClient() = default;

QCoro::Task<HttpReply> SupabaseClient::send(HttpRequest request, BackendError::Source source,
                                            std::optional<QString> accessToken)
{
    const QString address = m_backendUrl + request.path
                            + (request.query.isEmpty() ? QString() : QLatin1Char('?') + request.query);
    // The path and query must already be percent-encoded. Strict parsing makes malformed text fail
    // here instead of being reinterpreted, and the error message shows only the base address.
    const QUrl url = QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode);
    if (!url.isValid())
        throw BackendError(BackendError::Source::Client, 0, u"invalid_url"_s,
                           u"The backend address is not valid: "_s + loggableUrl(QUrl(m_backendUrl)));

    QNetworkRequest networkRequest(url);
    networkRequest.setTransferTimeout(m_transferTimeoutMs);
    networkRequest.setRawHeader("apikey", m_anonKey.toUtf8());
    networkRequest.setRawHeader("Authorization", "Bearer " + accessToken.value_or(m_anonKey).toUtf8());
    networkRequest.setRawHeader("X-Client-Info", "vantrel/" VANTREL_VERSION_TEXT);
    // These run after the fixed headers, and setRawHeader replaces a header of the same name. So a
    // caller can override apikey, Authorization or X-Client-Info.
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    qCDebug(lcBackend).noquote() << request.method << loggableUrl(url) << '{' + redactedHeaders(networkRequest) + '}';
    QElapsedTimer timer;
    timer.start();

    // The deleter calls deleteLater instead of deleting. The reply is then freed by the event loop
    // after this coroutine is done with it, including when one of the throws below leaves the
    // function.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        m_network->sendCustomRequest(networkRequest, request.method, request.body),
        [](QNetworkReply *r) { r->deleteLater(); });
    // Copied before suspending, so the error message reports the timeout this request was sent
    // with, even if setTransferTimeout is called while it waits.
    const int timeoutMs = m_transferTimeoutMs;
    co_await reply.get();

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Transport errors (below 200 in the enumeration) mean no complete answer, even after a status line.
    const bool transportFailure = error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
    // Without a status attribute, no HTTP status line arrived at all.
    if (!statusAttribute.isValid() || transportFailure) {
        qCDebug(lcBackend).noquote() << request.method << loggableUrl(url) << "failed after" << timer.elapsed()
                                     << "ms:" << reply->errorString();
        throw networkFailure(*reply, timeoutMs);
    }
    HttpReply result{statusAttribute.toInt(), reply->readAll()};
    qCDebug(lcBackend).noquote() << request.method << loggableUrl(url) << "->" << result.status << "in"
                                 << timer.elapsed() << "ms";
    // Statuses below 400, redirects included, are returned as success. Error bodies go to
    // fromHttpReply for the service's code and message.
    if (result.status >= 400)
        throw BackendError::fromHttpReply(source, result.status, result.body);
    co_return result;
}

QCoro::Task<HttpReply> SupabaseClient::sendAsUser(HttpRequest request, BackendError::Source source)
{
    // The token is fetched first, so any refresh completes before the request is sent. A nullopt
    // token makes send() use the anonymous key.
    const std::optional<QString> token = co_await m_auth->accessTokenForRequest();
    co_return co_await send(std::move(request), source, token);
}

}
