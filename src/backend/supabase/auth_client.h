// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/auth_session.h"
#include "backend/supabase/backend_error.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

namespace vantrel {

class SupabaseClient;
class TokenStore;

/**
 * The signed-in state of the backend client and the requests of the authentication service
 * (/auth/v1). It keeps the session, stores it in the TokenStore after every change, restores it
 * at start-up (startRestore(), in the background) and refreshes the access token before it
 * expires. Every change is announced by authStateChanged(). Tokens never reach the log.
 */
class SupabaseAuthClient : public QObject
{
    Q_OBJECT

public:
    /// A sign-in or sign-up answer: the user, and the session when the service signed the user in.
    struct AuthResponse
    {
        std::optional<SupabaseUser> user;
        std::optional<AuthSession> session;
    };

    SupabaseAuthClient(SupabaseClient *client, std::shared_ptr<TokenStore> tokenStore);
    ~SupabaseAuthClient() override;

    /// Loads the stored session (refreshing it when it has expired) without waiting; restoreFinished() follows.
    void startRestore();
    /// The stored session has been looked at (found or not).
    bool isRestoreFinished() const { return m_restoreFinished; }

    const std::optional<AuthSession> &currentSession() const { return m_session; }
    std::optional<SupabaseUser> currentUser() const;
    /// The last announced state; absent until the first change (the restore announces one).
    const std::optional<AuthState> &latestState() const { return m_latestState; }

    /// POST /token?grant_type=password. Throws BackendError (isAuthError() for a refusal).
    QCoro::Task<AuthResponse> signInWithPassword(QString email, QString password);
    /// POST /signup. Without e-mail confirmation the answer signs the user in; with it, only the user.
    QCoro::Task<AuthResponse> signUp(QString email, QString password);
    /// POST /logout for this session; the local sign-in ends also when the service no longer knows
    /// the session. A network failure throws and keeps the sign-in.
    QCoro::Task<> signOut();
    /// POST /recover: the service e-mails a password-reset link (no redirect address).
    QCoro::Task<> resetPasswordForEmail(QString email);
    /// PUT /user {password} as the signed-in user; gives the updated user.
    QCoro::Task<SupabaseUser> updatePassword(QString password);
    /// Exchanges the refresh token for new tokens now.
    QCoro::Task<AuthSession> refreshSession();
    /**
     * Signs in from the address an e-mail link led to: the fragment of the service's redirect
     * ("#access_token=...&refresh_token=...&type=recovery") or its error ("#error_description=...").
     */
    QCoro::Task<AuthSession> setSessionFromUrl(QUrl url);

    /// The access token for a request, refreshed first when it expires within a few seconds;
    /// nothing when nobody is signed in.
    QCoro::Task<std::optional<QString>> accessTokenForRequest();

    /// Seconds before expiry at which the background refresh runs (for a token living long enough).
    static constexpr int kRefreshMarginSecs = 60;
    /// The delay before the background refresh of a token that expires in @p remainingSecs.
    static int refreshDelayMs(qint64 remainingSecs);

Q_SIGNALS:
    void authStateChanged(const vantrel::AuthState &state);
    void restoreFinished();
    /// Internal: a refresh ended (success or failure).
    void refreshSettled();

private:
    QCoro::Task<> restore();
    QCoro::Task<> refreshInBackground();
    QCoro::Task<> writeStore();
    QCoro::Task<SupabaseUser> fetchUser(QString accessToken);
    QCoro::Task<AuthSession> postToken(QString grantType, QJsonObject body);

    void setSession(AuthSession session, AuthChangeEvent event);
    void clearSession();
    void announce(AuthChangeEvent event);
    void persist();
    void scheduleRefresh();

    SupabaseClient *m_client;
    std::shared_ptr<TokenStore> m_store;
    std::optional<AuthSession> m_session;
    std::optional<AuthState> m_latestState;
    /// Counts sign-ins and sign-outs, so a late restore or refresh does not undo a newer one.
    quint64 m_generation = 0;
    bool m_restoreFinished = false;
    bool m_refreshing = false;
    std::optional<BackendError> m_refreshError;
    QTimer m_refreshTimer;
    // The latest session to write (an empty array removes it); written one after another.
    std::optional<QByteArray> m_pendingWrite;
    bool m_writing = false;
    /// Set by the destructor so detached work stops touching this object.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
