// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <optional>

namespace vantrel {

/// A file held in memory for a page or a request. All fields are optional.
struct BriskUploadedFile
{
    std::optional<QString> name;
    std::optional<QByteArray> bytes;
    std::optional<double> height;
    std::optional<double> width;
    std::optional<QString> blurHash;

    /// Equal when all five fields are; the bytes must be the same buffer, not merely equal content.
    bool operator==(const BriskUploadedFile &other) const;
    /// "BriskUploadedFile(name: a.png, bytes: 3, height: null, width: null, blurHash: null,)".
    QString toString() const;
};

size_t qHash(const BriskUploadedFile &file, size_t seed = 0) noexcept;

}

Q_DECLARE_METATYPE(vantrel::BriskUploadedFile)
