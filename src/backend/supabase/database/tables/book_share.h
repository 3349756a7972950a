// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/database/table.h"

namespace vantrel {

/// `book_share`: a book shared with one user, with that user's rights.
class BookShareRow : public SupabaseDataRow
{
public:
    // Table name for SupabaseTable<BookShareRow>; one row links a book_id to a user_id.
    static constexpr char kTableName[] = "book_share";

    explicit BookShareRow(QJsonObject data = {})
        : SupabaseDataRow(QString::fromLatin1(kTableName), std::move(data))
    {
    }

    std::optional<qint64> bookId() const { return getField<qint64>(QStringLiteral("book_id")); }
    std::optional<QString> userId() const { return getField<QString>(QStringLiteral("user_id")); }
    // The three rights are required booleans; e.g. update({{"contact_edit", true}}, [&](auto q){
    // return q.eq("book_id", id).eq("user_id", uid); }) changes one right of one share.
    bool contactAdd() const { return getRequiredField<bool>(QStringLiteral("contact_add")); }
    bool contactEdit() const { return getRequiredField<bool>(QStringLiteral("contact_edit")); }
    bool contactRemove() const { return getRequiredField<bool>(QStringLiteral("contact_remove")); }
};

// Holds no state; deleteRows with book_id and user_id filters ends one share.
class BookShareTable : public SupabaseTable<BookShareRow>
{
};

}
