// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/database/table.h"

namespace vantrel {

/// `contact_list_view`: contacts as the contact list reads them: listed under the reading user's id, once per tag of theirs (tag_id null when untagged).
class ContactListViewRow : public SupabaseDataRow
{
public:
    // queryRows can give several rows with one id; e.g. a contact with tags 4 and 9 comes back as
    // two rows, and an untagged one as one row whose tagId() is empty.
    static constexpr char kTableName[] = "contact_list_view";

    explicit ContactListViewRow(QJsonObject data = {})
        : SupabaseDataRow(QString::fromLatin1(kTableName), std::move(data))
    {
    }

    std::optional<qint64> id() const { return getField<qint64>(QStringLiteral("id")); }
    // user_id is the reading user's id, so listing one's own contacts filters with
    // eqOrNull("user_id", uid).
    std::optional<QString> userId() const { return getField<QString>(QStringLiteral("user_id")); }
    std::optional<qint64> bookId() const { return getField<qint64>(QStringLiteral("book_id")); }
    std::optional<qint64> groupId() const { return getField<qint64>(QStringLiteral("group_id")); }
    // Every accessor is optional here, even id and cid, unlike ContactRow.
    std::optional<qint64> tagId() const { return getField<qint64>(QStringLiteral("tag_id")); }
    std::optional<qint64> cid() const { return getField<qint64>(QStringLiteral("cid")); }
    std::optional<QString> alias() const { return getField<QString>(QStringLiteral("alias")); }
    std::optional<QString> avatarUrl() const { return getField<QString>(QStringLiteral("avatar_url")); }
    std::optional<bool> favourite() const { return getField<bool>(QStringLiteral("favourite")); }
    std::optional<bool> hidden() const { return getField<bool>(QStringLiteral("hidden")); }
};

// The view carries no description, company, person, phone or email; read those through
// ContactTable.
class ContactListViewTable : public SupabaseTable<ContactListViewRow>
{
};

}
