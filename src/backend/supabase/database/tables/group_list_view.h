// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/database/table.h"

namespace vantrel {

/// `group_list_view`: groups with facts about their content.
class GroupListViewRow : public SupabaseDataRow
{
public:
    // Read through SupabaseTable<GroupListViewRow>; unlike GroupRow it also carries user_id, so a
    // user's groups can be filtered without naming a book.
    static constexpr char kTableName[] = "group_list_view";

    explicit GroupListViewRow(QJsonObject data = {})
        : SupabaseDataRow(QString::fromLatin1(kTableName), std::move(data))
    {
    }

    // All accessors are optional, including id and name.
    std::optional<qint64> id() const { return getField<qint64>(QStringLiteral("id")); }
    std::optional<qint64> bookId() const { return getField<qint64>(QStringLiteral("book_id")); }
    std::optional<QString> userId() const { return getField<QString>(QStringLiteral("user_id")); }
    std::optional<QString> name() const { return getField<QString>(QStringLiteral("name")); }
    // The flag comes from the view; nothing here counts contacts.
    std::optional<bool> hasContacts() const { return getField<bool>(QStringLiteral("has_contacts")); }
};

class GroupListViewTable : public SupabaseTable<GroupListViewRow>
{
};

}
