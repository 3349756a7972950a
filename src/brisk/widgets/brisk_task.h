// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoroTask>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vantrel {

/**
 * A page action handed to the views: the running coroutine and, once it ends, whether it
 * completed. A failure is logged here, once (its text never holds a token or password), and the
 * action simply stops: nothing after the failed step runs. Copies share one state.
 */
class BriskTask
{
    Q_GADGET
    Q_PROPERTY(bool finished READ isFinished)
    Q_PROPERTY(bool succeeded READ succeeded)

public:
    /// An action that has already completed.
    BriskTask();
    /// Runs @p task (already started by its call) to its end.
    BriskTask(QCoro::Task<> &&task);

    bool isFinished() const;
    /// Completed without a failure; false while running.
    bool succeeded() const;
    /// The failure's text, or "" (for tests).
    QString failure() const;

    /// Calls @p callback(succeeded) when the action ends (at once when it has), unless @p context
    /// is destroyed first.
    void onFinished(QObject *context, std::function<void(bool)> callback) const;

    struct State; ///< internal

private:
    std::shared_ptr<State> d;
};

}

Q_DECLARE_METATYPE(vantrel::BriskTask)
