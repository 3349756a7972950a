// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fake_message_sink.h"

namespace vantrel::testing {

FakeMessageSink::FakeMessageSink()
{
    setMessageSink(this);
}

FakeMessageSink::~FakeMessageSink()
{
    if (messageSink() == this)
        setMessageSink(nullptr);
}

void FakeMessageSink::hideCurrentSnackBar()
{
    ++hideCount;
    events << QStringLiteral("hide");
}

void FakeMessageSink::showSnackMessage(const QString &text, SnackKind kind, int durationMs, bool showLoading)
{
    messages.append(Message{text, kind, durationMs, showLoading});
    events << QStringLiteral("show: ") + text;
}

QStringList FakeMessageSink::texts() const
{
    QStringList result;
    for (const Message &message : messages)
        result << message.text;
    return result;
}

void FakeMessageSink::clear()
{
    events.clear();
    messages.clear();
    hideCount = 0;
}

}
