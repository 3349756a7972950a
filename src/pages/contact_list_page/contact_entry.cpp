// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/contact_list_page/contact_entry.h"

#include "backend/supabase/database/tables/contact_list_view.h"

namespace vantrel {

ContactEntry contactEntryFromRow(const ContactListViewRow &row)
{
    // One pass over the object's members: the fill converts every row of large address books.
    ContactEntry e;
    const QJsonObject &data = row.data();
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        const QJsonValue value = it.value();
        if (value.isNull())
            continue;
        const QString column = it.key();
        if (column == u"id")
            e.id = supaDeserialize<qint64>(value, column).value_or(0);
        else if (column == u"cid")
            e.cid = supaDeserialize<qint64>(value, column);
        else if (column == u"alias")
            e.alias = supaDeserialize<QString>(value, column).value_or(QString());
        else if (column == u"book_id")
            e.bookId = supaDeserialize<qint64>(value, column).value_or(0);
        else if (column == u"group_id")
            e.groupId = supaDeserialize<qint64>(value, column).value_or(0);
        else if (column == u"tag_id")
            e.tagId = supaDeserialize<qint64>(value, column).value_or(0);
        else if (column == u"avatar_url")
            e.avatarUrl = supaDeserialize<QString>(value, column).value_or(QString());
        else if (column == u"favourite")
            e.favourite = supaDeserialize<bool>(value, column).value_or(false);
        else if (column == u"hidden")
            e.hidden = supaDeserialize<bool>(value, column).value_or(false);
    }
    return e;
}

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
    if (entry.id == m_lastAddedContactID)
        return false;
    if (m_selection.shared && entry.hidden)
        return false;
    m_lastAddedContactID = entry.id;
    return true;
}

}
