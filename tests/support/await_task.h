// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>

#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>

namespace vantrel::testing {

/**
 * Runs the event loop until @p task has finished and gives its result; an exception of the task
 * is rethrown here (QCoro::waitFor would hang instead). A task still running after @p timeout
 * aborts the test process: a hang is a failure, and its frame still refers to this call.
 *
 * @code
 * const auto rows = awaitTask(ContactTable().queryRows([](auto q) { return q.eq("id", 1); }));
 * QVERIFY_THROWS_EXCEPTION(BackendError, awaitTask(TagTable().insert({{"bad", 1}})));
 * @endcode
 */
template<typename T>
T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr failure;
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> result;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                result = true;
            } else {
                result.emplace(co_await task);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) {
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done)
        qFatal("awaitTask: the task did not finish within %lld ms", static_cast<long long>(timeout.count()));
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

/// Runs the event loop for @p ms milliseconds (lets timers and queued work run).
void spinEventLoop(int ms);

}
