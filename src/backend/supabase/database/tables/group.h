// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/database/table.h"

namespace vantrel {

/// `group`: a group of contacts inside a book.
class GroupRow : public SupabaseDataRow
{
public:
    // Table name for SupabaseTable<GroupRow>; contacts point to a group through
    // ContactRow::groupId().
    static constexpr char kTableName[] = "group";

    explicit GroupRow(QJsonObject data = {})
        : SupabaseDataRow(QString::fromLatin1(kTableName), std::move(data))
    {
    }

    // id, book_id and name are required; description and active may be absent.
    qint64 id() const { return getRequiredField<qint64>(QStringLiteral("id")); }
    qint64 bookId() const { return getRequiredField<qint64>(QStringLiteral("book_id")); }
    QString name() const { return getRequiredField<QString>(QStringLiteral("name")); }
    std::optional<QString> description() const { return getField<QString>(QStringLiteral("description")); }
    std::optional<bool> active() const { return getField<bool>(QStringLiteral("active")); }
};

// Holds no state; e.g. queryRows([&](auto q){ return q.eq("book_id", bookId).order("name", true);
// }) lists one book's groups by name, ascending.
class GroupTable : public SupabaseTable<GroupRow>
{
};

}
