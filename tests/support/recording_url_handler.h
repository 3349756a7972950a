// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brisk/brisk_util.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace vantrel::testing {

/// A URL handler for tests: records every URL it is given and answers with `failure` (nothing
/// means accepted). install() makes a new one the program's handler; setUrlHandler(nullptr) puts
/// xdg-open back.
class RecordingUrlHandler : public UrlHandler
{
public:
    QCoro::Task<std::optional<QString>> open(const QUrl &url) override;

    QStringList urls;
    std::optional<QString> failure;

    static std::shared_ptr<RecordingUrlHandler> install();
};

}
