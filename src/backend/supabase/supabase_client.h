// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/backend_error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace vantrel {

class SupabaseAuthClient;
class TokenStore;

/// One HTTP request to the backend, relative to its base address.
struct HttpRequest
{
    QByteArray method = "GET";
    /// Path under the base address, already percent-encoded: "/rest/v1/contact".
    QString path;
    /// Encoded query without "?": "select=*&user_id=eq.abc".
    QString query;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    void setHeader(const QByteArray &name, const QByteArray &value) { headers.append(std::pair(name, value)); }
};

/// An HTTP answer with a success status.
struct HttpReply
{
    int status = 0;
    QByteArray body;
};

/**
 * The program's one backend client: the base address, the anonymous key, the network access and
 * the signed-in session (auth()). Every request carries `apikey` and a bearer token: the user's
 * access token while signed in, else the anonymous key. Nothing is retried or cached.
 */
class SupabaseClient : public QObject
{
    Q_OBJECT

public:
    /// @p backendUrl without trailing slashes is kept; @p tokenStore keeps the session between runs.
    SupabaseClient(const QString &backendUrl, const QString &anonKey, std::shared_ptr<TokenStore> tokenStore,
                   QObject *parent = nullptr);
    ~SupabaseClient() override;

    /// The base address, e.g. "https://abc.supabase.co" (no trailing slash).
    const QString &backendUrl() const { return m_backendUrl; }
    SupabaseAuthClient *auth() const { return m_auth; }
    QNetworkAccessManager *network() const { return m_network; }

    /// Gives up on a request that transfers nothing for this long (default 30 s).
    void setTransferTimeout(int milliseconds) { m_transferTimeoutMs = milliseconds; }
    int transferTimeout() const { return m_transferTimeoutMs; }

    /**
     * Sends @p request with the bearer @p accessToken (the anonymous key when absent). Throws
     * BackendError: Source::Network when no complete HTTP answer came, @p source with the
     * service's code and message for an error status.
     */
    QCoro::Task<HttpReply> send(HttpRequest request, BackendError::Source source,
                                std::optional<QString> accessToken = std::nullopt);

    /// send() with the signed-in user's access token (refreshed first when it is about to expire),
    /// or the anonymous key when nobody is signed in.
    QCoro::Task<HttpReply> sendAsUser(HttpRequest request, BackendError::Source source);

private:
    QString m_backendUrl;
    QString m_anonKey;
    QNetworkAccessManager *m_network;
    SupabaseAuthClient *m_auth;
    int m_transferTimeoutMs = 30000;
};

/// Percent-encodes @p text for a query value or path segment: everything but A-Z a-z 0-9 - . _ ~
/// (so "+" goes as %2B and never turns into a space).
QString percentEncoded(const QString &text);

}
