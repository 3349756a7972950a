// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brisk/file_chooser.h"

#include <QList>

#include <optional>

namespace vantrel::testing {

/**
 * A FileChooser answering from a list: each request takes the next answer (a local path, or
 * nothing for "cancelled"); with no answers left it cancels. Constructing one installs it;
 * destroying it restores the window's chooser.
 *
 * @code
 * FakeFileChooser chooser;
 * chooser.answers << QStringLiteral("/tmp/x/avatar.png");
 * const auto files = awaitTask(selectMedia());
 * @endcode
 */
class FakeFileChooser : public FileChooser
{
public:
    FakeFileChooser();
    ~FakeFileChooser() override;
    FakeFileChooser(const FakeFileChooser &) = delete;
    FakeFileChooser &operator=(const FakeFileChooser &) = delete;

    QCoro::Task<std::optional<QString>> chooseFile(FileChooserKind kind) override;

    QList<std::optional<QString>> answers;
    /// The kind of every request, in order.
    QList<FileChooserKind> requests;
};

}
