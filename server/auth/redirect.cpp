// SPDX-License-Identifier: GPL-3.0-or-later
#include "auth/redirect.h"

#include "core/http_util.h"

#include <algorithm>
#include <optional>

namespace vantrel::server::auth {

namespace {

struct Origin {
    std::string scheme;
    std::string authority;
};

std::optional<Origin> originOf(const std::string &url)
{
    const auto sep = url.find("://");
    if (sep == std::string::npos || sep == 0)
        return std::nullopt;
    Origin o;
    o.scheme = toLower(url.substr(0, sep));
    if (!std::all_of(o.scheme.begin(), o.scheme.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }))
        return std::nullopt;
    const auto start = sep + 3;
    const auto end = url.find_first_of("/?#", start);
    o.authority = toLower(url.substr(start, end == std::string::npos ? std::string::npos : end - start));
    // Userinfo ('@') or a backslash in the authority rejects the URL.
    if (o.authority.find('@') != std::string::npos || o.authority.find('\\') != std::string::npos)
        return std::nullopt;
    return o;
}

// Rejects any control character, space, DEL or backslash anywhere in the URL.
bool plain(const std::string &url)
{
    return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f || c == '\\'; });
}

}

// Checks run in order: unusable input falls back to the site URL, then the app scheme, then the
// site's own scheme and authority, then the extra prefixes.
std::string allowedRedirect(const std::string &requested, const std::string &siteUrl, const std::vector<std::string> &extra)
{
    if (requested.empty() || !plain(requested) || requested.size() > 2048)
        return siteUrl;
    const auto target = originOf(requested);
    if (!target)
        return siteUrl;
    // Any URL with this scheme is accepted whole, with no further check of its path.
    if (target->scheme == "vantrel")
        return requested;
    if (target->scheme == "http" || target->scheme == "https") {
        const auto site = originOf(siteUrl);
        if (site && site->scheme == target->scheme && site->authority == target->authority)
            return requested;
    }
    for (const auto &allowed : extra) {
        if (allowed.empty() || requested.compare(0, allowed.size(), allowed) != 0)
            continue;
        const auto allowedOrigin = originOf(allowed);
        if (!allowedOrigin || allowedOrigin->authority != target->authority)
            continue;
        if (requested.size() == allowed.size() || allowed.back() == '/'
            || std::string("/?#").find(requested[allowed.size()]) != std::string::npos)
            return requested;
    }
    return siteUrl;
}

}
