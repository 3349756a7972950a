// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/storage_path.h"

#include "core/http_util.h"

#include <cctype>

namespace vantrel::server::storage {

namespace {

// Allows letters, digits, '_' and the listed punctuation including space. '/' is not in the set,
// so validObjectName splits on it first and validBucketId refuses it outright.
bool allowedChar(unsigned char c)
{
    if (std::isalnum(c) || c == '_')
        return true;
    switch (c) {
    case '!': case '-': case '.': case '*': case '\'': case '(': case ')': case ' ': case '&':
    case '$': case '@': case '=': case ';': case ':': case '+': case ',': case '?':
        return true;
    default:
        return false;
    }
}

}

// Checks one '/'-separated segment at a time. A leading, trailing or doubled slash yields an empty
// segment and fails, as in "a//b" or "a/".
bool validObjectName(std::string_view name)
{
    if (name.empty() || name.size() > 1024)
        return false;
    std::size_t start = 0;
    while (true) {
        const auto slash = name.find('/', start);
        const auto segment = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        for (unsigned char c : segment)
            if (!allowedChar(c))
                return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

bool validBucketId(std::string_view id)
{
    if (id.empty() || id.size() > 100 || id == "." || id == "..")
        return false;
    for (unsigned char c : id)
        if (!allowedChar(c))
            return false;
    // Besides the character check, the id may not begin or end with a space.
    return id.front() != ' ' && id.back() != ' ';
}

std::optional<ObjectPath> parseObjectPath(std::string_view raw, bool requireName)
{
    // The encoded separators are searched case-insensitively in the undecoded text, so both "%2F"
    // and "%2f" are refused before any decoding.
    const std::string lowered = toLower(raw);
    for (const char *forbidden : {"%2f", "%5c", "%00"})
        if (lowered.find(forbidden) != std::string::npos)
            return std::nullopt;
    // Only the first '/' splits bucket from key, and every later slash stays inside the key. "b/"
    // counts as the bucket alone when requireName is false.
    const auto slash = raw.find('/');
    auto bucket = percentDecode(raw.substr(0, slash), false);
    if (!bucket || !validBucketId(*bucket))
        return std::nullopt;
    ObjectPath path{*bucket, {}};
    if (slash == std::string_view::npos)
        return requireName ? std::nullopt : std::optional<ObjectPath>(path);
    auto name = percentDecode(raw.substr(slash + 1), false);
    if (!name)
        return std::nullopt;
    if (name->empty() && !requireName)
        return path;
    if (!validObjectName(*name))
        return std::nullopt;
    path.name = std::move(*name);
    return path;
}

}
