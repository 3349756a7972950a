// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/widgets/page_messages.h"

#include "brisk/internationalization.h"

namespace vantrel {

void showSnack(const QString &text, SnackKind kind, int durationMs)
{
    // With no sink installed the message is dropped, so callers need not check for a sink first.
    if (MessageSink *sink = messageSink())
        sink->showSnackMessage(text, kind, durationMs);
}

QString pageText(const QString &key)
{
    return BriskLocalizations::of()->getText(key);
}

}
