// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/database/table.h"

namespace vantrel {

/// `contact`: one remote-desktop contact.
class ContactRow : public SupabaseDataRow
{
public:
    // Table name for SupabaseTable<ContactRow>; inserts and updates send the same column names the
    // accessors read.
    static constexpr char kTableName[] = "contact";

    explicit ContactRow(QJsonObject data = {})
        : SupabaseDataRow(QString::fromLatin1(kTableName), std::move(data))
    {
    }

    // id, book_id, cid and alias are required; group_id is optional, so a row may carry no group.
    qint64 id() const { return getRequiredField<qint64>(QStringLiteral("id")); }
    qint64 bookId() const { return getRequiredField<qint64>(QStringLiteral("book_id")); }
    std::optional<qint64> groupId() const { return getField<qint64>(QStringLiteral("group_id")); }
    // cid is read as a 64-bit integer, like the ids.
    qint64 cid() const { return getRequiredField<qint64>(QStringLiteral("cid")); }
    QString alias() const { return getRequiredField<QString>(QStringLiteral("alias")); }
    std::optional<QString> description() const { return getField<QString>(QStringLiteral("description")); }
    std::optional<QString> company() const { return getField<QString>(QStringLiteral("company")); }
    std::optional<QString> person() const { return getField<QString>(QStringLiteral("person")); }
    std::optional<QString> phone() const { return getField<QString>(QStringLiteral("phone")); }
    std::optional<QString> email() const { return getField<QString>(QStringLiteral("email")); }
    // avatar_url is plain text; the storage functions give public URLs of the avatar bucket that
    // fit here.
    std::optional<QString> avatarUrl() const { return getField<QString>(QStringLiteral("avatar_url")); }
    // The three flags are required booleans; e.g. update({{"favourite", true}}, [&](auto q){
    // return q.eq("id", id); }) marks one contact.
    bool favourite() const { return getRequiredField<bool>(QStringLiteral("favourite")); }
    bool hidden() const { return getRequiredField<bool>(QStringLiteral("hidden")); }
    bool active() const { return getRequiredField<bool>(QStringLiteral("active")); }
};

// Holds no state; a deleteRows or update whose query function adds no filter sends a request with
// no filter at all.
class ContactTable : public SupabaseTable<ContactRow>
{
};

}
