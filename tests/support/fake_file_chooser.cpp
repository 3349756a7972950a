// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fake_file_chooser.h"

namespace vantrel::testing {

FakeFileChooser::FakeFileChooser()
{
    setFileChooser(this);
}

FakeFileChooser::~FakeFileChooser()
{
    if (fileChooser() == this)
        setFileChooser(nullptr);
}

QCoro::Task<std::optional<QString>> FakeFileChooser::chooseFile(FileChooserKind kind)
{
    requests.append(kind);
    if (answers.isEmpty())
        co_return std::nullopt;
    co_return answers.takeFirst();
}

}
