// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/database/table.h"

namespace vantrel {

/// `tag_contact_list_view`: links with the tag's name.
class TagContactListViewRow : public SupabaseDataRow
{
public:
    // Read through SupabaseTable<TagContactListViewRow>; name is the tag's name, so
    // eq("contact_id", id) gives a contact's tag names without reading `tag`.
    static constexpr char kTableName[] = "tag_contact_list_view";

    explicit TagContactListViewRow(QJsonObject data = {})
        : SupabaseDataRow(QString::fromLatin1(kTableName), std::move(data))
    {
    }

    // Both accessors are optional, and the view gives no tag id here.
    std::optional<qint64> contactId() const { return getField<qint64>(QStringLiteral("contact_id")); }
    std::optional<QString> name() const { return getField<QString>(QStringLiteral("name")); }
};

class TagContactListViewTable : public SupabaseTable<TagContactListViewRow>
{
};

}
