// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brisk/widgets/brisk_task.h"

#include <QJSValue>
#include <QObject>
#include <QQmlEngine>

#include <functional>

namespace vantrel {

/**
 * The busy protocol of BriskButtonWidget and BriskIconButton: a press while `loading` is ignored;
 * otherwise `loading` is set, the action runs, and `loading` clears when it ends, completed or
 * failed. The runner lives inside its button, so an action that outlives its page changes nothing.
 */
class BriskActionRunner : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    explicit BriskActionRunner(QObject *parent = nullptr);

    bool loading() const { return m_loading; }

    /// Runs @p action, a function that returns a BriskTask (a page action) or nothing.
    Q_INVOKABLE void run(const QJSValue &action);
    /// The same for C++ callers.
    void run(const std::function<BriskTask()> &action);

Q_SIGNALS:
    void loadingChanged();
    /// The action ended (after `loading` cleared).
    void finished(bool succeeded);

private:
    void begin();
    void track(const BriskTask &task);

    bool m_loading = false;
};

}
