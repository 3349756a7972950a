// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/uploaded_file.h"

#include <QHash>
#include <QLocale>

namespace vantrel {

namespace {

// Compares identity, not content: both absent are equal, only one absent is unequal, and two
// buffers are equal only when they share the same data pointer and size, as implicitly shared
// copies of one QByteArray do.
bool sameBuffer(const std::optional<QByteArray> &a, const std::optional<QByteArray> &b)
{
    if (!a || !b)
        return a.has_value() == b.has_value();
    return a->constData() == b->constData() && a->size() == b->size();
}

QString textOf(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("null");
}

QString textOf(const std::optional<double> &value)
{
    // The shortest text that reads back as the same double, or "null" when absent.
    return value ? QString::number(*value, 'g', QLocale::FloatingPointShortest) : QStringLiteral("null");
}

}

bool BriskUploadedFile::operator==(const BriskUploadedFile &other) const
{
    return name == other.name && sameBuffer(bytes, other.bytes) && height == other.height && width == other.width
           && blurHash == other.blurHash;
}

QString BriskUploadedFile::toString() const
{
    // The trailing comma inside the parentheses is part of the format; bytes shows only the size.
    return QStringLiteral("BriskUploadedFile(name: %1, bytes: %2, height: %3, width: %4, blurHash: %5,)")
        .arg(textOf(name), bytes ? QString::number(bytes->size()) : QStringLiteral("null"), textOf(height),
             textOf(width), textOf(blurHash));
}

// Kept consistent with operator==: the bytes are hashed by data pointer and size, not content, and
// every absent field adds 0.
size_t qHash(const BriskUploadedFile &file, size_t seed) noexcept
{
    const auto optionalHash = [](const auto &value) -> size_t { return value ? ::qHash(*value) : 0; };
    const size_t bytesHash = file.bytes ? ::qHash(quintptr(file.bytes->constData())) ^ ::qHash(file.bytes->size()) : 0;
    return qHashMulti(seed, optionalHash(file.name), bytesHash, optionalHash(file.height), optionalHash(file.width),
                      optionalHash(file.blurHash));
}

}
