// SPDX-License-Identifier: GPL-3.0-or-later
#include "auth/token_store.h"

#include "backend/supabase/backend_log.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace vantrel {

QCoro::Task<std::optional<QByteArray>> MemoryTokenStore::load()
{
    // A copy: QCoro moves from a named value given to co_return.
    co_return std::optional<QByteArray>(m_secret);
}

QCoro::Task<bool> MemoryTokenStore::save(QByteArray secret)
{
    // Replaces any earlier secret; saving in memory always succeeds.
    m_secret = std::move(secret);
    co_return true;
}

QCoro::Task<> MemoryTokenStore::remove()
{
    m_secret.reset();
    co_return;
}

namespace {

const QString kService = u"vantrel"_s;

void sayRunOnlyOnce(const QString &reason)
{
    // The flag is shared by every store and every operation, so only the first failure of the
    // process is logged.
    static bool said = false;
    if (said)
        return;
    said = true;
    qCWarning(lcBackend).noquote() << "No secret store answered (" + reason
                                          + "); the sign-in lasts for this run only.";
}

template<typename Job>
std::unique_ptr<Job, void (*)(Job *)> makeJob()
{
    auto *job = new Job(kService);
    // With auto-delete off, the job outlives its finished signal, so its error and data can still
    // be read after run() returns.
    job->setAutoDelete(false);
    // No insecure fallback: when no secret store answers, nothing is written anywhere else.
    job->setInsecureFallback(false);
    // The deleter uses deleteLater rather than an immediate delete when the pointer goes out of
    // scope.
    return {job, [](Job *j) { j->deleteLater(); }};
}

// Starts the job and waits for it, also when it finishes before start() returns.
QCoro::Task<> run(QKeychain::Job *job)
{
    // The flag is on the heap because the connected lambda holds a copy of it.
    auto done = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [done] { *done = true; });
    job->start();
    // A job that already finished inside start() would never emit finished again, so waiting for
    // it then would never return.
    if (!*done)
        co_await qCoro(job, &QKeychain::Job::finished);
}

}

KeychainTokenStore::KeychainTokenStore(QString key)
    : m_key(std::move(key))
{
}

QCoro::Task<std::optional<QByteArray>> KeychainTokenStore::load()
{
    auto job = makeJob<QKeychain::ReadPasswordJob>();
    job->setKey(m_key);
    co_await run(job.get());
    if (job->error() == QKeychain::NoError)
        co_return job->binaryData();
    // EntryNotFound only means nothing is stored, so it is not logged.
    if (job->error() != QKeychain::EntryNotFound)
        sayRunOnlyOnce(job->errorString());
    co_return std::nullopt;
}

QCoro::Task<bool> KeychainTokenStore::save(QByteArray secret)
{
    auto job = makeJob<QKeychain::WritePasswordJob>();
    job->setKey(m_key);
    job->setBinaryData(secret);
    co_await run(job.get());
    if (job->error() == QKeychain::NoError)
        co_return true;
    sayRunOnlyOnce(job->errorString());
    co_return false;
}

QCoro::Task<> KeychainTokenStore::remove()
{
    auto job = makeJob<QKeychain::DeletePasswordJob>();
    job->setKey(m_key);
    co_await run(job.get());
    // Deleting an entry that does not exist is not reported.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        sayRunOnlyOnce(job->errorString());
}

}
