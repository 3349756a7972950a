// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace vantrel::server::auth {

/// The redirect target to use for `requested`: itself when it is on the allow-list (the site
/// URL's origin, the vantrel:// scheme, or one of `extra` as a prefix), else the site URL.
std::string allowedRedirect(const std::string &requested, const std::string &siteUrl, const std::vector<std::string> &extra);

}
