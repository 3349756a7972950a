// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/contact_list_page/contact_texts.h"

#include "brisk/brisk_util.h"

namespace vantrel {

QString contactAliasText(const ContactEntry &entry, int length)
{
    // Only an empty alias takes the placeholder. A non-empty one goes through maybeHandleOverflow
    // with the caller's length, for example kCardAliasLength or kThumbnailAliasLength.
    return entry.alias.isEmpty() ? QStringLiteral("alias") : maybeHandleOverflow(entry.alias, length);
}

QString contactCidText(const ContactEntry &entry)
{
    return entry.cid ? QString::number(*entry.cid) : QStringLiteral("ID");
}

}
