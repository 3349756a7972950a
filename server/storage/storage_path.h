// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::server::storage {

struct ObjectPath {
    std::string bucket;
    std::string name; ///< object key inside the bucket, e.g. "img/1712.png"
};

/// Object keys as the storage service accepts them: relative, '/'-separated, no empty, "." or ".."
/// segment, at most 1024 bytes, and only letters, digits and _ / ! - . * ' ( ) space & $ @ = ; : + , ?
bool validObjectName(std::string_view name);
/// Bucket ids: 1 to 100 of the same characters without '/', and not "." or "..".
bool validBucketId(std::string_view id);

/// Splits the still percent-encoded "<bucket>/<key>" part of a request path. Encoded separators
/// (%2F, %5C), encoded NUL and broken escapes are refused before decoding; the decoded parts must
/// then pass validBucketId and validObjectName. `requireName` = false accepts "<bucket>" alone.
std::optional<ObjectPath> parseObjectPath(std::string_view raw, bool requireName = true);

}
