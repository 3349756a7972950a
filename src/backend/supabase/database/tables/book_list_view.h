// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/database/table.h"

namespace vantrel {

/// `book_list_view`: books with facts about their content, one row per book.
class BookListViewRow : public SupabaseDataRow
{
public:
    // The view's name, used as the table by SupabaseTable<BookListViewRow>; queryRows against it
    // gives one row per book.
    static constexpr char kTableName[] = "book_list_view";

    explicit BookListViewRow(QJsonObject data = {})
        : SupabaseDataRow(QString::fromLatin1(kTableName), std::move(data))
    {
    }

    // Every accessor here is optional, even id and name, so callers handle the case of no value.
    std::optional<qint64> id() const { return getField<qint64>(QStringLiteral("id")); }
    std::optional<QString> userId() const { return getField<QString>(QStringLiteral("user_id")); }
    std::optional<QString> name() const { return getField<QString>(QStringLiteral("name")); }
    std::optional<bool> defaultField() const { return getField<bool>(QStringLiteral("default")); }
    std::optional<bool> hasPassword() const { return getField<bool>(QStringLiteral("has_password")); }
    std::optional<bool> shared() const { return getField<bool>(QStringLiteral("shared")); }
    std::optional<QString> shareUserDomain() const { return getField<QString>(QStringLiteral("share_user_domain")); }
    // hasContacts and hasGroups come from the view itself; nothing here counts contacts or groups.
    std::optional<bool> hasContacts() const { return getField<bool>(QStringLiteral("has_contacts")); }
    std::optional<bool> hasGroups() const { return getField<bool>(QStringLiteral("has_groups")); }
};

// Only the table name differs from SupabaseTable; e.g. queryRows([&](auto q){ return
// q.eq("user_id", uid).order("name", true); }) lists a user's books by name, ascending.
class BookListViewTable : public SupabaseTable<BookListViewRow>
{
};

}
