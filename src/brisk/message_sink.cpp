// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/message_sink.h"

namespace vantrel {

namespace {
// Not owned; setMessageSink(nullptr) clears it, so callers must check messageSink() for null.
MessageSink *g_sink = nullptr;
}

void setMessageSink(MessageSink *sink)
{
    g_sink = sink;
}

MessageSink *messageSink()
{
    return g_sink;
}

}
