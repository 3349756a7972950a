// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/supabase/auth_client.h"

#include "auth/token_store.h"
#include "backend/supabase/backend_log.h"
#include "backend/supabase/supabase_client.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QJsonDocument>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace vantrel {

namespace {

// Requests within this many seconds of the access token's expiry refresh it first.
constexpr qint64 kExpiryMarginSecs = 10;
// A background refresh that could not reach the service is tried again after this long.
constexpr int kRefreshRetryMs = 30000;

qint64 nowSecs()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Every auth call goes through here. The path gets the /auth/v1 prefix and the JSON headers are
// set. Any method but GET gets a compact JSON body, so a POST made without a body argument, such
// as /logout, sends "{}".
HttpRequest authRequest(QByteArray method, const QString &path, const QJsonObject &body = {})
{
    HttpRequest request;
    request.method = std::move(method);
    request.path = u"/auth/v1"_s + path;
    request.setHeader("Content-Type", "application/json;charset=UTF-8");
    request.setHeader("X-Supabase-Api-Version", "2024-01-01");
    if (request.method != "GET")
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return request;
}

// This parses the reply body. Malformed JSON, or a top-level array or scalar, becomes an Auth
// BackendError that carries the reply's status, so callers always work with an object.
QJsonObject jsonObjectOf(const HttpReply &reply)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw BackendError(BackendError::Source::Auth, reply.status, u"invalid_response"_s,
                           u"The authentication service's answer is not a JSON object"_s);
    return document.object();
}

// Builds a JSON object from name/value pairs. (A braced list inside a coroutine body trips GCC 12.)
QJsonObject jsonOf(std::initializer_list<std::pair<QString, QJsonValue>> entries)
{
    QJsonObject object;
    for (const auto &[name, value] : entries)
        object.insert(name, value);
    return object;
}

// Builds a one-field body, used for the email, password and refresh_token requests.
QJsonObject single(const QString &name, const QString &value)
{
    QJsonObject object;
    object.insert(name, value);
    return object;
}

QJsonObject credentials(const QString &email, const QString &password)
{
    return jsonOf({{u"email"_s, email}, {u"password"_s, password}});
}

// Shapes the link's values like a token answer so AuthSession::fromJson can read them the same
// way; the caller adds the expiry fields.
QJsonObject linkSession(const QString &accessToken, const QString &refreshToken, const QString &tokenType,
                        const SupabaseUser &user)
{
    return jsonOf({{u"access_token"_s, accessToken},
                   {u"refresh_token"_s, refreshToken},
                   {u"token_type"_s, tokenType},
                   {u"user"_s, user.json}});
}

// The error thrown by calls that need a signed-in session, marked as a Client error with status
// 401.
BackendError sessionMissing()
{
    return BackendError(BackendError::Source::Client, 401, u"session_missing"_s,
                        u"Auth session missing!"_s);
}

}

// The client is also the QObject parent, so this object is destroyed together with it.
SupabaseAuthClient::SupabaseAuthClient(SupabaseClient *client, std::shared_ptr<TokenStore> tokenStore)
    : QObject(client)
    , m_client(client)
    , m_store(std::move(tokenStore))
{
    // Single-shot: scheduleRefresh() restarts it after each session change, and
    // refreshInBackground() restarts it after a failed refresh.
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { refreshInBackground(); });
}

// Detached coroutines hold a weak_ptr to m_alive and test expired(). The shared pointer is
// released when the members are destroyed right after this body, so any coroutine resuming later
// sees it expired and stops.
SupabaseAuthClient::~SupabaseAuthClient()
{
    *m_alive = false;
}

std::optional<SupabaseUser> SupabaseAuthClient::currentUser() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

// Example: 3600 s left is more than 120, so the delay is 3540 s (3,540,000 ms). With 100 s left
// the delay is 50 s. With 0 or a negative value it is 0, so the timer fires at once.
int SupabaseAuthClient::refreshDelayMs(qint64 remainingSecs)
{
    if (remainingSecs <= 0)
        return 0;
    // Long-lived tokens are refreshed a minute ahead; short-lived ones half-way.
    const qint64 delaySecs = remainingSecs > 2 * kRefreshMarginSecs ? remainingSecs - kRefreshMarginSecs
                                                                    : remainingSecs / 2;
    // Clamped because the timer takes an int: 10,000,000 s left would be 10^10 ms, which is cut to
    // INT_MAX.
    return int(qMin<qint64>(delaySecs * 1000, std::numeric_limits<int>::max()));
}

void SupabaseAuthClient::startRestore()
{
    restore();
}

QCoro::Task<> SupabaseAuthClient::restore()
{
    // Everything used after the load is copied first, because the object may be destroyed, or a
    // sign-in may happen, while the store is read.
    const std::weak_ptr<bool> alive = m_alive;
    const quint64 generation = m_generation;
    std::shared_ptr<TokenStore> store = m_store;
    const std::optional<QByteArray> stored = co_await store->load();
    if (alive.expired())
        co_return;

    std::optional<AuthSession> session;
    if (stored) {
        // A stored value that is not a JSON object, or that fromJson rejects, leaves session
        // empty.
        const QJsonDocument document = QJsonDocument::fromJson(*stored);
        if (document.isObject())
            session = AuthSession::fromJson(document.object(), nowSecs());
        if (!session)
            qCWarning(lcBackend) << "the stored sign-in is unreadable and is forgotten";
    }

    // A sign-in or sign-out made while the store loaded has a newer generation and wins; the
    // restored session is then dropped.
    if (generation == m_generation && session) {
        m_session = session;
        // Expired or within 10 s of expiry: it is refreshed before InitialSession is announced, so
        // the announced state holds fresh tokens when the service answers.
        if (session->expiresAt - nowSecs() <= kExpiryMarginSecs) {
            bool signedOut = false;
            try {
                co_await refreshSession();
            } catch (const BackendError &error) {
                // A refused refresh token has already ended the sign-in; an unreachable service
                // keeps it, and the next request or the background refresh tries again.
                signedOut = !m_session;
                qCInfo(lcBackend).noquote() << "refreshing the stored sign-in failed:" << error.toString();
            }
            if (alive.expired())
                co_return;
            // After a network failure the expired session stays. refreshDelayMs() of a negative
            // remainder is 0, so the background refresh runs at once and then retries every 30 s.
            if (!signedOut && m_session && generation == m_generation)
                scheduleRefresh();
        } else {
            scheduleRefresh();
        }
        if (generation == m_generation)
            announce(AuthChangeEvent::InitialSession);
    } else if (generation == m_generation) {
        // An unreadable stored value is overwritten: persist() with no session queues an empty
        // array, which writeStore() turns into remove().
        if (stored && !session)
            persist();
        announce(AuthChangeEvent::InitialSession);
    }
    // Reached whether or not a session was found, and also when the generation changed, so anyone
    // waiting on restoreFinished() is always released unless the object is gone.
    m_restoreFinished = true;
    Q_EMIT restoreFinished();
}

QCoro::Task<SupabaseAuthClient::AuthResponse> SupabaseAuthClient::signInWithPassword(QString email, QString password)
{
    // postToken() throws on a refusal, so setSession() only ever receives a complete session;
    // SignedIn starts a new generation.
    AuthSession session = co_await postToken(u"password"_s, credentials(email, password));
    setSession(session, AuthChangeEvent::SignedIn);
    co_return AuthResponse{session.user, session};
}

QCoro::Task<SupabaseAuthClient::AuthResponse> SupabaseAuthClient::signUp(QString email, QString password)
{
    const std::weak_ptr<bool> alive = m_alive;
    SupabaseClient *client = m_client;
    // m_client is copied because the object may be destroyed during the await.
    const HttpReply reply = co_await client->send(
        authRequest("POST", u"/signup"_s,
                    credentials(email, password)),
        BackendError::Source::Auth);
    const QJsonObject object = jsonObjectOf(reply);
    // An access_token means the service signed the user in right away, with no e-mail
    // confirmation.
    if (object.contains(QLatin1String("access_token"))) {
        std::optional<AuthSession> session = AuthSession::fromJson(object, nowSecs());
        if (!session)
            throw BackendError(BackendError::Source::Auth, reply.status, u"invalid_response"_s,
                               u"The sign-up answer holds an incomplete session"_s);
        if (!alive.expired())
            setSession(*session, AuthChangeEvent::SignedIn);
        co_return AuthResponse{session->user, session};
    }
    // With e-mail confirmation the answer is the bare user.
    const QJsonObject user = object.contains(QLatin1String("user")) ? object.value(QLatin1String("user")).toObject()
                                                                    : object;
    // An answer without a user id yields an empty AuthResponse rather than an error.
    if (user.value(QLatin1String("id")).toString().isEmpty())
        co_return AuthResponse{};
    co_return AuthResponse{SupabaseUser{user}, std::nullopt};
}

QCoro::Task<> SupabaseAuthClient::signOut()
{
    const std::weak_ptr<bool> alive = m_alive;
    if (m_session) {
        const quint64 generation = m_generation;
        std::optional<QString> token;
        try {
            // Getting the token may need a refresh. Only a Network error aborts the sign-out. If
            // the service refuses the refresh, refreshSession() has already ended the sign-in and
            // bumped the generation, so the check below returns.
            token = co_await accessTokenForRequest();
        } catch (const BackendError &error) {
            if (error.source() == BackendError::Source::Network)
                throw;
        }
        if (alive.expired())
            co_return;
        if (token) {
            try {
                co_await m_client->send(authRequest("POST", u"/logout"_s), BackendError::Source::Auth, token);
            } catch (const BackendError &error) {
                // The service no longer knows the session: it is over anyway.
                if (!(error.status() == 401 || error.status() == 403 || error.status() == 404))
                    throw;
            }
            if (alive.expired())
                co_return;
        }
        // A sign-in or sign-out made during the awaits is newer, so this call leaves it alone and
        // announces nothing.
        if (generation != m_generation)
            co_return;
    }
    // Also reached when nobody was signed in, so SignedOut is announced in that case too.
    clearSession();
    announce(AuthChangeEvent::SignedOut);
}

QCoro::Task<> SupabaseAuthClient::resetPasswordForEmail(QString email)
{
    co_await m_client->send(authRequest("POST", u"/recover"_s, single(u"email"_s, email)),
                            BackendError::Source::Auth);
}

QCoro::Task<SupabaseUser> SupabaseAuthClient::updatePassword(QString password)
{
    const std::weak_ptr<bool> alive = m_alive;
    if (!m_session)
        throw sessionMissing();
    const quint64 generation = m_generation;
    const std::optional<QString> token = co_await accessTokenForRequest();
    if (!token)
        throw sessionMissing();
    HttpRequest request = authRequest("PUT", u"/user"_s, single(u"password"_s, password));
    const HttpReply reply = co_await m_client->send(std::move(request), BackendError::Source::Auth, token);
    const SupabaseUser user{jsonObjectOf(reply)};
    // The new user is merged only into the same sign-in (same generation) and only for the same
    // user id. UserUpdated keeps the generation, then persists and announces.
    if (!alive.expired() && m_session && generation == m_generation && m_session->user.id() == user.id()) {
        AuthSession session = *m_session;
        session.user = user;
        setSession(session, AuthChangeEvent::UserUpdated);
    }
    co_return user;
}

QCoro::Task<AuthSession> SupabaseAuthClient::postToken(QString grantType, QJsonObject body)
{
    HttpRequest request = authRequest("POST", u"/token"_s, body);
    // The grant type travels in the query string and the credentials in the JSON body.
    request.query = u"grant_type="_s + grantType;
    const HttpReply reply = co_await m_client->send(std::move(request), BackendError::Source::Auth);
    // Any answer that fromJson cannot turn into a complete session counts as a failure, even with
    // a 2xx status.
    std::optional<AuthSession> session = AuthSession::fromJson(jsonObjectOf(reply), nowSecs());
    if (!session)
        throw BackendError(BackendError::Source::Auth, reply.status, u"invalid_response"_s,
                           u"The authentication service's answer holds no complete session"_s);
    co_return *session;
}

QCoro::Task<AuthSession> SupabaseAuthClient::refreshSession()
{
    const std::weak_ptr<bool> alive = m_alive;
    if (m_refreshing) {
        // One refresh at a time: a refresh token is valid once.
        co_await qCoro(this, &SupabaseAuthClient::refreshSettled);
        if (alive.expired())
            throw sessionMissing();
        // A waiter shares the outcome of the refresh that was running: its stored error, or the
        // session it produced.
        if (m_refreshError)
            throw *m_refreshError;
        if (!m_session)
            throw sessionMissing();
        co_return AuthSession(*m_session);
    }
    if (!m_session)
        throw sessionMissing();

    // Set before the first await, so concurrent callers and accessTokenForRequest() wait for this
    // refresh.
    m_refreshing = true;
    m_refreshError.reset();
    const quint64 generation = m_generation;
    // Copied because m_session may change during the request.
    const QString refreshToken = m_session->refreshToken;
    std::optional<AuthSession> refreshed;
    try {
        refreshed = co_await postToken(u"refresh_token"_s,
                                       single(u"refresh_token"_s, refreshToken));
    } catch (const BackendError &error) {
        m_refreshError = error;
    }
    if (alive.expired())
        throw sessionMissing();
    // A sign-in or sign-out made during the request makes this result stale: it is neither stored,
    // nor does its failure end the newer sign-in.
    if (generation == m_generation) {
        if (refreshed) {
            setSession(*refreshed, AuthChangeEvent::TokenRefreshed);
        } else if (m_refreshError->isAuthError() && m_refreshError->status() >= 400 && m_refreshError->status() < 500) {
            // The refresh token is no longer valid: the sign-in is over.
            clearSession();
            announce(AuthChangeEvent::SignedOut);
        }
    }
    // Cleared before the signal, so resumed waiters see no refresh running. The error is copied
    // first because a waiter that starts a new refresh resets m_refreshError.
    m_refreshing = false;
    const std::optional<BackendError> failure = m_refreshError;
    Q_EMIT refreshSettled();
    if (failure)
        throw *failure;
    if (!m_session)
        throw sessionMissing();
    co_return AuthSession(*m_session);
}

QCoro::Task<> SupabaseAuthClient::refreshInBackground()
{
    const std::weak_ptr<bool> alive = m_alive;
    if (!m_session)
        co_return;
    try {
        co_await refreshSession();
    } catch (const BackendError &error) {
        if (alive.expired())
            co_return;
        qCInfo(lcBackend).noquote() << "refreshing the sign-in failed:" << error.toString();
        // A retry is scheduled only while still signed in; a refused token has already cleared the
        // session. On success, setSession() schedules the next refresh.
        if (m_session) {
            m_refreshTimer.start(kRefreshRetryMs);
        }
    }
}

QCoro::Task<std::optional<QString>> SupabaseAuthClient::accessTokenForRequest()
{
    if (!m_session)
        co_return std::nullopt;
    // Example: with 11 s left the stored token is returned; with 10 s left it is refreshed. While
    // a refresh is running, the caller waits for its token instead of taking the one about to be
    // replaced.
    if (m_session->expiresAt - nowSecs() > kExpiryMarginSecs && !m_refreshing)
        co_return QString(m_session->accessToken); // a copy: co_return moves from lvalues
    const AuthSession session = co_await refreshSession();
    co_return session.accessToken;
}

QCoro::Task<SupabaseUser> SupabaseAuthClient::fetchUser(QString accessToken)
{
    const HttpReply reply = co_await m_client->send(authRequest("GET", u"/user"_s),
                                                    BackendError::Source::Auth, accessToken);
    co_return SupabaseUser{jsonObjectOf(reply)};
}

QCoro::Task<AuthSession> SupabaseAuthClient::setSessionFromUrl(QUrl url)
{
    const std::weak_ptr<bool> alive = m_alive;
    // The fragment is read as a query string, so queryItemValue() decodes each value once.
    const QUrlQuery fragment(url.fragment(QUrl::FullyEncoded));
    auto item = [&fragment](const char *key) {
        return fragment.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    };
    if (fragment.hasQueryItem(u"error"_s) || fragment.hasQueryItem(u"error_description"_s)) {
        // error_code is preferred to error as the code of the thrown error.
        const QString code = item("error_code").isEmpty() ? item("error") : item("error_code");
        QString description = item("error_description");
        // '+' stands for a space in form encoding, and QUrlQuery does not turn it back.
        description.replace(QLatin1Char('+'), QLatin1Char(' '));
        throw BackendError(BackendError::Source::Auth, 403, code,
                           description.isEmpty() ? u"The link was refused"_s : description);
    }
    const QString accessToken = item("access_token");
    const QString refreshToken = item("refresh_token");
    if (accessToken.isEmpty() || refreshToken.isEmpty())
        throw BackendError(BackendError::Source::Client, 400, u"invalid_link"_s,
                           u"The link carries no sign-in"_s);

    // The user is fetched with the link's own token; if the service rejects that token this
    // throws, and nothing is stored.
    const SupabaseUser user = co_await fetchUser(accessToken);
    QJsonObject object = linkSession(accessToken, refreshToken, item("token_type"), user);
    bool ok = false;
    // An absolute expires_at is used when it parses as a number; otherwise expires_in is passed on
    // for fromJson to combine with nowSecs().
    const qint64 expiresAt = item("expires_at").toLongLong(&ok);
    if (ok)
        object.insert(u"expires_at"_s, expiresAt);
    else
        object.insert(u"expires_in"_s, item("expires_in").toLongLong());
    const std::optional<AuthSession> session = AuthSession::fromJson(object, nowSecs());
    if (!session)
        throw BackendError(BackendError::Source::Client, 400, u"invalid_link"_s,
                           u"The link carries no sign-in"_s);
    if (!alive.expired()) {
        // A recovery link signs the user in but announces PasswordRecovery, not SignedIn.
        const bool recovery = item("type") == QLatin1String("recovery");
        setSession(*session, recovery ? AuthChangeEvent::PasswordRecovery : AuthChangeEvent::SignedIn);
    }
    co_return *session;
}

void SupabaseAuthClient::setSession(AuthSession session, AuthChangeEvent event)
{
    // Only events that start a new sign-in bump the generation. Refreshes and user updates keep
    // it, so in-flight work of the same sign-in stays valid.
    if (event != AuthChangeEvent::TokenRefreshed && event != AuthChangeEvent::UserUpdated)
        ++m_generation;
    m_session = std::move(session);
    // The session is persisted and the timer set before the announcement, so listeners see state
    // that is already stored and scheduled.
    persist();
    scheduleRefresh();
    announce(event);
}

void SupabaseAuthClient::clearSession()
{
    // Bumping the generation makes pending restores, refreshes and sign-outs of the old sign-in
    // drop their results.
    ++m_generation;
    m_session.reset();
    m_refreshTimer.stop();
    persist();
}

void SupabaseAuthClient::announce(AuthChangeEvent event)
{
    // Stored before the emit, so a slot that reads latestState() sees this event.
    m_latestState = AuthState{event, m_session};
    Q_EMIT authStateChanged(*m_latestState);
}

void SupabaseAuthClient::scheduleRefresh()
{
    if (!m_session) {
        m_refreshTimer.stop();
        return;
    }
    // start() restarts a running timer, so only the newest session's schedule remains.
    m_refreshTimer.start(refreshDelayMs(m_session->expiresAt - nowSecs()));
}

void SupabaseAuthClient::persist()
{
    // Only the newest value is kept. Example: three changes during one save mean only the third is
    // written next, and the last change always wins.
    m_pendingWrite = m_session ? QJsonDocument(m_session->toJson()).toJson(QJsonDocument::Compact) : QByteArray();
    // Writes never overlap: while one is running, the loop in writeStore() picks up the pending
    // value.
    if (!m_writing)
        writeStore();
}

QCoro::Task<> SupabaseAuthClient::writeStore()
{
    const std::weak_ptr<bool> alive = m_alive;
    std::shared_ptr<TokenStore> store = m_store;
    m_writing = true;
    while (m_pendingWrite) {
        // Emptied before the await, so a persist() made during the save queues a fresh value and
        // the loop runs again.
        const QByteArray secret = *std::exchange(m_pendingWrite, std::nullopt);
        if (secret.isEmpty())
            co_await store->remove();
        else
            co_await store->save(secret);
        if (alive.expired())
            co_return;
    }
    m_writing = false;
}

}
