// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace vantrel {

/**
 * Where the backend client keeps its session (tokens and user) between runs. A credential:
 * implementations keep it in a secret store or in memory, never in a plain file.
 */
class TokenStore
{
public:
    virtual ~TokenStore() = default;
    /// The stored secret; nothing when none is stored or the store cannot be read.
    virtual QCoro::Task<std::optional<QByteArray>> load() = 0;
    /// Stores @p secret; false when no store took it (the sign-in then lasts for this run only).
    virtual QCoro::Task<bool> save(QByteArray secret) = 0;
    virtual QCoro::Task<> remove() = 0;
};

/// Keeps the secret in memory: for tests, and shared by several clients to simulate a restart.
class MemoryTokenStore : public TokenStore
{
public:
    QCoro::Task<std::optional<QByteArray>> load() override;
    QCoro::Task<bool> save(QByteArray secret) override;
    QCoro::Task<> remove() override;

    const std::optional<QByteArray> &secret() const { return m_secret; }

private:
    std::optional<QByteArray> m_secret;
};

/**
 * The desktop's secret store (Secret Service or KWallet, through QtKeychain), service "vantrel".
 * When no store answers, the secret is not kept anywhere and the log says so once per run.
 */
class KeychainTokenStore : public TokenStore
{
public:
    explicit KeychainTokenStore(QString key);

    QCoro::Task<std::optional<QByteArray>> load() override;
    QCoro::Task<bool> save(QByteArray secret) override;
    QCoro::Task<> remove() override;

private:
    QString m_key;
};

}
