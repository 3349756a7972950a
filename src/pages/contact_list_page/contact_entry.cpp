// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/contact_list_page/contact_entry.h"

namespace vantrel {

// A favourites selection ignores book, group and tag, and a zero id means that filter is unset.
// Example: bookId 5 with groupId 0 and tagId 0 tests only the book; with nothing set, every row
// belongs.
bool ContactSelection::includes(const ContactEntry &entry) const
{
    if (favourites)
        return entry.favourite;
    if (tagId != 0)
        return entry.tagId == tagId;
    if (groupId != 0)
        return entry.groupId == groupId;
    if (bookId != 0)
        return entry.bookId == bookId;
    return true;
}

bool ContactFillFilter::take(const ContactEntry &entry)
{
    if (!m_selection.includes(entry))
        return false;
    // Only the row accepted just before is compared, so rows of one contact collapse only when
    // adjacent. A hidden row in a shared selection is rejected without becoming the last added
    // contact.
    if (entry.id == m_lastAddedContactID)
        return false;
    if (m_selection.shared && entry.hidden)
        return false;
    m_lastAddedContactID = entry.id;
    return true;
}

}
