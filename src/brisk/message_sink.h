// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/// How a snack message looks.
enum class SnackKind {
    Plain,        ///< the toolkit's default look (auth errors, upload progress, "Invalid file format")
    Confirmation, ///< on the theme colour accent3
    Refusal,      ///< on red 0xFFEE4444
};

/// Duration of a snack message shown "with the default duration".
inline constexpr int kDefaultSnackDurationMs = 4000;

/**
 * Where the backend layer raises its snack messages (authentication errors, upload progress,
 * file-format refusals). The layer has no UI of its own: the window implements this with its
 * snack bar and installs it with setMessageSink(); tests install a recording fake.
 */
class MessageSink
{
public:
    virtual ~MessageSink() = default;

    /// Hides the snack message currently shown, if any.
    virtual void hideCurrentSnackBar() = 0;

    /**
     * Shows a snack message (replacing nothing by itself: callers hide the current one first
     * where they mean to). With @p showLoading a circular busy indicator and a 10-unit gap precede
     * the text; the indicator is white in the dark theme, else the toolkit's default colour.
     */
    virtual void showSnackMessage(const QString &text, SnackKind kind = SnackKind::Plain,
                                  int durationMs = kDefaultSnackDurationMs, bool showLoading = false) = 0;
};

/// Installs the process-wide sink (not owned; nullptr removes it). Messages without a sink are dropped.
void setMessageSink(MessageSink *sink);

/// The installed sink, or nullptr.
MessageSink *messageSink();

}
