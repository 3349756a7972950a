// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "pages/contact_list_page/contact_entry.h"

namespace vantrel {

/// Lengths to which aliases are cut in the presentations.
inline constexpr int kCardAliasLength = 100;
inline constexpr int kThumbnailAliasLength = 10;

/// The alias cut to \a length characters, or the placeholder "alias" when it is empty.
QString contactAliasText(const ContactEntry &entry, int length);
/// The contact ID in decimal, or the placeholder "ID" when it is missing.
QString contactCidText(const ContactEntry &entry);

}
