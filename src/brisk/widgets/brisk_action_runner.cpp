// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/widgets/brisk_action_runner.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAction)

namespace vantrel {

BriskActionRunner::BriskActionRunner(QObject *parent)
    : QObject(parent)
{
}

void BriskActionRunner::begin()
{
    m_loading = true;
    Q_EMIT loadingChanged();
}

// Loading is cleared before finished is emitted, so a finished handler already sees loading false.
void BriskActionRunner::track(const BriskTask &task)
{
    task.onFinished(this, [this](bool ok) {
        m_loading = false;
        Q_EMIT loadingChanged();
        Q_EMIT finished(ok);
    });
}

void BriskActionRunner::run(const QJSValue &action)
{
    // A second press while the first action still runs is ignored.
    if (m_loading)
        return;
    if (!action.isCallable()) {
        qCWarning(lcAction) << "button without an action";
        return;
    }
    begin();
    const QJSValue result = action.call();
    // A JavaScript exception comes back as an error value rather than being thrown.
    if (result.isError()) {
        qCWarning(lcAction).noquote() << "action stopped:" << result.toString();
        // A default task is tracked, as for any other result, instead of clearing loading here.
        track(BriskTask());
        return;
    }
    const QVariant value = result.toVariant();
    // An action that returns anything other than a BriskTask, such as undefined, is tracked as a
    // default task.
    track(value.canConvert<BriskTask>() ? value.value<BriskTask>() : BriskTask());
}

void BriskActionRunner::run(const std::function<BriskTask()> &action)
{
    if (m_loading)
        return;
    begin();
    track(action());
}

}
