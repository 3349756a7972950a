// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/database/table.h"

namespace vantrel {

/// `book_share_list_view`: one row per book_share row, joined with the book and the user.
class BookShareListViewRow : public SupabaseDataRow
{
public:
    // Read through SupabaseTable<BookShareListViewRow>; compared with book_share it adds the
    // user's email and the book's name and flags.
    static constexpr char kTableName[] = "book_share_list_view";

    explicit BookShareListViewRow(QJsonObject data = {})
        : SupabaseDataRow(QString::fromLatin1(kTableName), std::move(data))
    {
    }

    // All columns are optional here, including the rights that BookShareRow reads as required.
    std::optional<qint64> bookId() const { return getField<qint64>(QStringLiteral("book_id")); }
    std::optional<QString> userId() const { return getField<QString>(QStringLiteral("user_id")); }
    std::optional<QString> email() const { return getField<QString>(QStringLiteral("email")); }
    std::optional<QString> bookName() const { return getField<QString>(QStringLiteral("book_name")); }
    std::optional<bool> bookShared() const { return getField<bool>(QStringLiteral("book_shared")); }
    // has_password and book_shared describe the joined book, not the share.
    std::optional<bool> hasPassword() const { return getField<bool>(QStringLiteral("has_password")); }
    std::optional<bool> contactAdd() const { return getField<bool>(QStringLiteral("contact_add")); }
    std::optional<bool> contactEdit() const { return getField<bool>(QStringLiteral("contact_edit")); }
    std::optional<bool> contactRemove() const { return getField<bool>(QStringLiteral("contact_remove")); }
};

// E.g. queryRows([&](auto q){ return q.eq("book_id", bookId).order("email", true); }) lists one
// book's shares by email, ascending.
class BookShareListViewTable : public SupabaseTable<BookShareListViewRow>
{
};

}
