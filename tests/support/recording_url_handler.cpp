// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/recording_url_handler.h"

namespace vantrel::testing {

QCoro::Task<std::optional<QString>> RecordingUrlHandler::open(const QUrl &url)
{
    urls.append(url.toString());
    // A copy: QCoro 0.8 moves from a named value given to co_return, which would empty the member.
    co_return std::optional<QString>(failure);
}

std::shared_ptr<RecordingUrlHandler> RecordingUrlHandler::install()
{
    auto handler = std::make_shared<RecordingUrlHandler>();
    setUrlHandler(handler);
    return handler;
}

}
