// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brisk/message_sink.h"

#include <QList>
#include <QStringList>

namespace vantrel::testing {

/**
 * A MessageSink that records what would be shown. Constructing one installs it as the program's
 * sink; destroying it removes it.
 *
 * @code
 * FakeMessageSink sink;
 * awaitTask(authManager().signInWithEmail(email, "wrong-password"));
 * QCOMPARE(sink.texts(), QStringList{"Błąd: Invalid login credentials"});
 * @endcode
 */
class FakeMessageSink : public MessageSink
{
public:
    struct Message
    {
        QString text;
        SnackKind kind;
        int durationMs;
        bool showLoading;
    };

    FakeMessageSink();
    ~FakeMessageSink() override;
    FakeMessageSink(const FakeMessageSink &) = delete;
    FakeMessageSink &operator=(const FakeMessageSink &) = delete;

    void hideCurrentSnackBar() override;
    void showSnackMessage(const QString &text, SnackKind kind, int durationMs, bool showLoading) override;

    /// The texts of the shown messages, in order.
    QStringList texts() const;
    /// Everything in order: "hide" for a hide, "show: <text>" for a message.
    QStringList events;
    QList<Message> messages;
    int hideCount = 0;

    void clear();
};

}
