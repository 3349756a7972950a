// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brisk/message_sink.h"

#include <QCoroTask>
#include <QColor>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QTimer>

#include <optional>

namespace vantrel {

/// One modal dialog waiting for its answer: a notice (one button) or a question (two buttons,
/// the first answers false, the second true).
class BriskDialogRequest : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QStringList buttons READ buttons CONSTANT)

public:
    BriskDialogRequest(QString title, QString text, QStringList buttons, QObject *parent = nullptr);

    QString title() const { return m_title; }
    QString text() const { return m_text; }
    QStringList buttons() const { return m_buttons; }
    bool isFinished() const { return m_finished; }
    /// The answer: false for the first button, true for the second, nothing when dismissed.
    std::optional<bool> answer() const { return m_answer; }

    /// The button at @p index was pressed.
    Q_INVOKABLE void press(int index);
    /// Closed without a button (tapping outside, Escape).
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void finished();

private:
    void finish(std::optional<bool> answer);

    QString m_title;
    QString m_text;
    QStringList m_buttons;
    bool m_finished = false;
    std::optional<bool> m_answer;
};

/**
 * The window's messages: the snack bar (one message at a time, later ones wait their turn, each
 * for its duration) and the modal dialogs, raised from page models and awaited as coroutines.
 * It is the program's MessageSink; BriskMessageHost.qml draws what it holds.
 */
class BriskMessenger : public QObject, public MessageSink
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool snackVisible READ snackVisible NOTIFY snackChanged)
    Q_PROPERTY(QString snackText READ snackText NOTIFY snackChanged)
    /// 0 plain, 1 confirmation (theme accent3), 2 refusal (red)
    Q_PROPERTY(int snackKind READ snackKind NOTIFY snackChanged)
    Q_PROPERTY(bool snackLoading READ snackLoading NOTIFY snackChanged)

public:
    struct Snack {
        QString text;
        SnackKind kind = SnackKind::Plain;
        int durationMs = kDefaultSnackDurationMs;
        bool showLoading = false;
    };

    static BriskMessenger *instance();
    static BriskMessenger *create(QQmlEngine *, QJSEngine *);

    void hideCurrentSnackBar() override;
    void showSnackMessage(const QString &text, SnackKind kind = SnackKind::Plain,
                          int durationMs = kDefaultSnackDurationMs, bool showLoading = false) override;

    /// A modal dialog with a title, a message and one "Ok" button; ends when it closes.
    QCoro::Task<> showNoticeDialog(QString title, QString text);
    /// A modal dialog whose first button answers false and second true; dismissing it gives nothing.
    QCoro::Task<std::optional<bool>> askQuestion(QString title, QString text, QString falseButton, QString trueButton);

    bool snackVisible() const { return m_current.has_value(); }
    QString snackText() const { return m_current ? m_current->text : QString(); }
    int snackKind() const { return m_current ? int(m_current->kind) : 0; }
    bool snackLoading() const { return m_current && m_current->showLoading; }
    std::optional<Snack> currentSnack() const { return m_current; }
    /// Every snack message shown since the last clearHistory(), oldest first (for tests).
    const QList<Snack> &history() const { return m_history; }
    /// Drops the history, the queue and the current snack message.
    void clearHistory();

Q_SIGNALS:
    void snackChanged();
    void dialogRequested(vantrel::BriskDialogRequest *request);

private:
    BriskMessenger();
    void showNext();

    std::optional<Snack> m_current;
    QList<Snack> m_queue;
    QList<Snack> m_history;
    QTimer m_timer;
};

}
