// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/database/table.h"

namespace vantrel {

/// `tag_contact`: the link of a tag to a contact.
class TagContactRow : public SupabaseDataRow
{
public:
    // Table name for SupabaseTable<TagContactRow>; only the pair of tag_id and contact_id is read
    // from a row.
    static constexpr char kTableName[] = "tag_contact";

    explicit TagContactRow(QJsonObject data = {})
        : SupabaseDataRow(QString::fromLatin1(kTableName), std::move(data))
    {
    }

    std::optional<qint64> tagId() const { return getField<qint64>(QStringLiteral("tag_id")); }
    std::optional<qint64> contactId() const { return getField<qint64>(QStringLiteral("contact_id")); }
};

// Tagging inserts one pair; untagging deletes with eq on both columns, while a delete with only
// contact_id removes every tag of that contact.
class TagContactTable : public SupabaseTable<TagContactRow>
{
};

}
