// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/widgets/brisk_messenger.h"

#include <QCoroSignal>

namespace vantrel {

BriskDialogRequest::BriskDialogRequest(QString title, QString text, QStringList buttons, QObject *parent)
    : QObject(parent)
    , m_title(std::move(title))
    , m_text(std::move(text))
    , m_buttons(std::move(buttons))
{
}

// Example: with the buttons {"No", "Yes"}, press(0) answers false and press(1) answers true; any
// index above 0 also answers true, and a notice's single "Ok" answers nothing whatever the index.
void BriskDialogRequest::press(int index)
{
    // A notice's only button closes it without an answer; a question's buttons answer false, true.
    finish(m_buttons.size() < 2 ? std::nullopt : std::optional<bool>(index > 0));
}

void BriskDialogRequest::dismiss()
{
    finish(std::nullopt);
}

// Only the first close counts: a press after a dismissal, or a second press, is ignored, so the
// answer is set and finished is emitted only once.
void BriskDialogRequest::finish(std::optional<bool> answer)
{
    if (m_finished)
        return;
    m_finished = true;
    m_answer = answer;
    Q_EMIT finished();
}

// The timer fires once per snack, and its timeout drops the current snack and moves on to the next
// one in the queue.
BriskMessenger::BriskMessenger()
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &BriskMessenger::hideCurrentSnackBar);
}

// Built on the first call and kept in a function-local static, so every later call, from C++ or
// through create(), returns the same object.
BriskMessenger *BriskMessenger::instance()
{
    static BriskMessenger *messenger = new BriskMessenger;
    return messenger;
}

// The QML singleton factory hands out that same instance, and C++ ownership keeps the JavaScript
// engine from deleting it.
BriskMessenger *BriskMessenger::create(QQmlEngine *, QJSEngine *)
{
    BriskMessenger *messenger = instance();
    QJSEngine::setObjectOwnership(messenger, QJSEngine::CppOwnership);
    return messenger;
}

// Does nothing when no snack is showing. Otherwise the timer is stopped so a pending timeout
// cannot cut the next snack short, and the next queued snack is shown, or the bar hides when the
// queue is empty.
void BriskMessenger::hideCurrentSnackBar()
{
    if (!m_current)
        return;
    m_timer.stop();
    m_current.reset();
    showNext();
}

// Every message goes into both the history and the queue. It is shown at once only when the bar is
// free; otherwise it waits until the current one times out or is hidden.
void BriskMessenger::showSnackMessage(const QString &text, SnackKind kind, int durationMs, bool showLoading)
{
    const Snack snack{text, kind, durationMs, showLoading};
    m_history.append(snack);
    m_queue.append(snack);
    if (!m_current)
        showNext();
}

// snackChanged is emitted even with an empty queue, because hideCurrentSnackBar has just cleared
// the current snack and the view must hide the bar.
void BriskMessenger::showNext()
{
    if (!m_queue.isEmpty()) {
        m_current = m_queue.takeFirst();
        m_timer.start(m_current->durationMs);
    }
    Q_EMIT snackChanged();
}

void BriskMessenger::clearHistory()
{
    m_history.clear();
    m_queue.clear();
    m_timer.stop();
    m_current.reset();
    Q_EMIT snackChanged();
}

// The view may answer inside the dialogRequested emission. For that reason the finished state is
// checked before waiting on the signal, which would not come again.
QCoro::Task<> BriskMessenger::showNoticeDialog(QString title, QString text)
{
    auto *request = new BriskDialogRequest(std::move(title), std::move(text), {QStringLiteral("Ok")}, this);
    Q_EMIT dialogRequested(request);
    if (!request->isFinished())
        co_await qCoro(request, &BriskDialogRequest::finished);
    // Deletion is deferred because this point may be reached from inside the request's own
    // finished emission.
    request->deleteLater();
}

QCoro::Task<std::optional<bool>> BriskMessenger::askQuestion(QString title, QString text, QString falseButton,
                                                             QString trueButton)
{
    auto *request = new BriskDialogRequest(std::move(title), std::move(text), {std::move(falseButton), std::move(trueButton)},
                                           this);
    Q_EMIT dialogRequested(request);
    if (!request->isFinished())
        co_await qCoro(request, &BriskDialogRequest::finished);
    // The answer is read before the request is scheduled for deletion; std::nullopt means the
    // dialog was dismissed.
    const std::optional<bool> answer = request->answer();
    request->deleteLater();
    co_return answer;
}

}
