// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/widgets/brisk_task.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAction, "vantrel.action")

namespace vantrel {

// Shared by every copy of a BriskTask and by the coroutine driving it, so the result can be read
// through any copy.
struct BriskTask::State {
    bool finished = false;
    bool succeeded = false;
    QString failure;
    std::vector<std::pair<QPointer<QObject>, std::function<void(bool)>>> callbacks;

    void finish(bool ok, const QString &why)
    {
        finished = true;
        succeeded = ok;
        failure = why;
        // Callbacks are moved out before any of them runs. A callback that registers another
        // through onFinished then finds finished already true and runs at once, instead of
        // touching the vector being walked. Callbacks whose context object is gone are skipped.
        const auto pending = std::move(callbacks);
        callbacks.clear();
        for (const auto &[context, callback] : pending) {
            if (context)
                callback(ok);
        }
    }
};

namespace {

QCoro::Task<> driveAction(QCoro::Task<> task, std::shared_ptr<BriskTask::State> state);

}

// A default-constructed task counts as already succeeded, so returning {} reports success at once.
BriskTask::BriskTask()
    : d(std::make_shared<State>())
{
    d->finished = true;
    d->succeeded = true;
}

BriskTask::BriskTask(QCoro::Task<> &&task)
    : d(std::make_shared<State>())
{
    // The driver receives its own reference to the state, so it can still record the outcome after
    // this BriskTask and its copies are gone.
    driveAction(std::move(task), d);
}

bool BriskTask::isFinished() const
{
    return d->finished;
}

bool BriskTask::succeeded() const
{
    return d->finished && d->succeeded;
}

QString BriskTask::failure() const
{
    return d->failure;
}

void BriskTask::onFinished(QObject *context, std::function<void(bool)> callback) const
{
    if (d->finished) {
        callback(d->succeeded);
        return;
    }
    d->callbacks.emplace_back(context, std::move(callback));
}

namespace {

// Only exceptions derived from std::exception are caught and turned into a failure text. An empty
// what() still counts as a failure through the placeholder text.
QCoro::Task<> driveAction(QCoro::Task<> task, std::shared_ptr<BriskTask::State> state)
{
    QString failure;
    try {
        co_await task;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        if (failure.isEmpty())
            failure = QStringLiteral("unknown failure");
    }
    if (!failure.isEmpty())
        qCWarning(lcAction).noquote() << "action stopped:" << failure;
    state->finish(failure.isEmpty(), failure);
}

}

}
