// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brisk/widgets/brisk_task.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace vantrel {

Q_DECLARE_LOGGING_CATEGORY(lcContactList)

/**
 * A pending result of one list query, kept so that showing the list again does not query again.
 * Empty until start(); finished once the rows (or a failure) have arrived; clear() makes it empty
 * again, and a result still on its way for the cleared query is dropped.
 */
template<typename Row>
class PendingRows
{
public:
    bool isEmpty() const { return !m_state; }
    bool isFinished() const { return m_state && m_state->finished; }
    bool hasRows() const { return isFinished() && !m_state->failed; }
    const QList<Row> &rows() const
    {
        static const QList<Row> none;
        return hasRows() ? m_state->rows : none;
    }

    /// Keeps the pending result of @p query; @p arrived runs when it has finished, unless
    /// @p context is gone or the cache was cleared meanwhile.
    void start(QCoro::Task<QList<Row>> &&query, QObject *context, std::function<void()> arrived)
    {
        auto state = std::make_shared<State>();
        m_state = state;
        BriskTask(receive(std::move(query), state, context, std::move(arrived)));
    }

    void clear() { m_state.reset(); }

    /// Waits in steps of 50 ms until the cache holds a finished result (rows or a failure).
    /// Gives false when @p context went away meanwhile.
    static QCoro::Task<bool> waitUntilFinished(QPointer<QObject> context, std::function<const PendingRows *()> cache)
    {
        QElapsedTimer stopwatch;
        stopwatch.start();
        for (;;) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            if (!context)
                co_return false;
            const PendingRows *pending = cache();
            if (pending->isFinished() && stopwatch.elapsed() > 0)
                co_return true;
        }
    }

private:
    struct State {
        bool finished = false;
        bool failed = false;
        QList<Row> rows;
    };

    static QCoro::Task<> receive(QCoro::Task<QList<Row>> query, std::shared_ptr<State> state, QPointer<QObject> context,
                                 std::function<void()> arrived)
    {
        try {
            state->rows = co_await query;
        } catch (const std::exception &e) {
            state->failed = true;
            qCWarning(lcContactList).noquote() << "a list of the panel could not be read:" << e.what();
        }
        state->finished = true;
        if (context && state.use_count() > 1)
            arrived();
    }

    std::shared_ptr<State> m_state;
};

}
