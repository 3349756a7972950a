// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/configuration.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

namespace vantrel {
class TokenStore;
}

namespace vantrel::testing {

/// An HTTP answer of rawHttp().
struct RawReply
{
    int status = 0; ///< 0 when no answer came
    QByteArray body;
    QMap<QByteArray, QByteArray> headers; ///< names in lower case
};

/// One request with its own network access (not the program's client), redirects not followed.
RawReply rawHttp(const QByteArray &method, const QUrl &url, const QList<std::pair<QByteArray, QByteArray>> &headers = {},
                 const QByteArray &body = {});

/// An account created for a test: a unique address, its password and its user id.
struct TestUser
{
    QString email;
    QString password;
    QString uid;
};

/**
 * The local stack the integration tests run against ($VANTREL_TEST_STACK, started by the ctest
 * fixture `stack`): its settings, secrets and mail outbox, and helpers for test accounts.
 *
 * @code
 * const TestStack &stack = TestStack::get();        // in initTestCase(); fails when no stack runs
 * stack.installConfiguration();                     // configuration() = the stack's settings
 * stack.initializeSupaFlow();                       // SupaFlow over an in-memory token store
 * const TestUser user = stack.signedInUser();       // new confirmed account, signed in through
 *                                                   // authManager(): currentUserUid() == user.uid
 * @endcode
 */
class TestStack
{
public:
    /// The running stack; throws std::runtime_error when $VANTREL_TEST_STACK is not set or unreadable.
    static const TestStack &get();

    QString dir;
    QString backendUrl;
    QString anonKey;
    QString importServiceUrl;
    QString importServiceToken;
    QString passwordResetPageUrl;

    /// The text of secrets/<name> (jwt_secret, anon_key, service_role_key, import_token).
    QString secret(const QString &name) const;
    QString mailDir() const { return dir + QStringLiteral("/mail"); }

    /// The program's settings pointing at this stack.
    Configuration configuration() const;
    /// setConfiguration(configuration()).
    void installConfiguration() const;

    /**
     * SupaFlow::initialize() against @p backendUrlOverride (default: this stack), with @p store
     * (default: a new in-memory store), and waits until the stored sign-in has been looked at.
     */
    void initializeSupaFlow(std::shared_ptr<TokenStore> store = nullptr, const QString &backendUrlOverride = {}) const;

    /// The program's state as at start-up, against this stack: installConfiguration(),
    /// initializeSupaFlow(), and the persisted preferences kept in @p preferencesDir.
    void startProgramState(const QString &preferencesDir) const;

    /**
     * Runs SQL as the database's superuser (scripts/local-backend psql), e.g. to make a fixture
     * table or a settings row; stops at the first error. Throws std::runtime_error on failure.
     * Objects created here are found by the server on first use.
     */
    void runSql(const QString &sql) const;

    /// A new unique address under example.com ("<prefix>-<random>@example.com").
    static QString uniqueEmail(const QString &prefix = QStringLiteral("user"));

    /**
     * The link of the newest e-mail of @p kind ("signup" or "recovery") to @p email written at or
     * after @p since, waiting up to @p timeoutMs for it.
     */
    std::optional<QUrl> waitForMailLink(const QString &email, const QString &kind, const QDateTime &since,
                                        int timeoutMs = 10000) const;

    /// Follows a mailed link (GET, not redirected) and gives the address it redirects to (with the
    /// session or error in its fragment).
    QUrl followMailLink(const QUrl &link) const;

    /// Signs up a new address over plain HTTP and confirms it through the mailed link; the
    /// program's client is not touched. Throws std::runtime_error on any failure.
    TestUser createConfirmedUser(const QString &prefix = QStringLiteral("user")) const;

    /// createConfirmedUser(), then signs in with authManager().signInWithEmail() (SupaFlow must be
    /// initialised): currentAuthUser(), currentUserUid() and the client's session are that user's.
    TestUser signedInUser(const QString &prefix = QStringLiteral("user")) const;
};

/**
 * A second vantrel-server over the stack's database, storage and mail folder, with settings of
 * its own (e.g. {"VANTREL_AUTH_AUTOCONFIRM", "true"} or {"VANTREL_AUTH_JWT_EXPIRY", "15"}).
 * Stopped when destroyed.
 */
class ExtraServer
{
public:
    ExtraServer(const TestStack &stack, const QMap<QString, QString> &settings);
    ~ExtraServer();
    ExtraServer(const ExtraServer &) = delete;
    ExtraServer &operator=(const ExtraServer &) = delete;

    QString backendUrl() const { return m_backendUrl; }

private:
    QTemporaryDir m_runDir;
    QProcess m_process;
    QString m_backendUrl;
};

}
