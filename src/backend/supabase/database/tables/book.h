// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/database/table.h"

namespace vantrel {

/// `book`: address books. The password is write-only: writing `password` sets ("" removes) it, reading gives `has_password`.
class BookRow : public SupabaseDataRow
{
public:
    // SupabaseTable<BookRow>::tableName() turns this into the table of every request, and the
    // constructor hands the same name to the base row.
    static constexpr char kTableName[] = "book";

    // The JSON is moved into the base row; the empty default lets a BookRow be made with no data.
    explicit BookRow(QJsonObject data = {})
        : SupabaseDataRow(QString::fromLatin1(kTableName), std::move(data))
    {
    }

    // Required columns come back as plain values, the others as std::optional; insert() gives back
    // the stored row, so id() is readable right after it.
    qint64 id() const { return getRequiredField<qint64>(QStringLiteral("id")); }
    std::optional<QString> userId() const { return getField<QString>(QStringLiteral("user_id")); }
    QString name() const { return getRequiredField<QString>(QStringLiteral("name")); }
    std::optional<QString> description() const { return getField<QString>(QStringLiteral("description")); }
    // Named defaultField because the column `default` is a C++ keyword.
    bool defaultField() const { return getRequiredField<bool>(QStringLiteral("default")); }
    bool hasPassword() const { return getRequiredField<bool>(QStringLiteral("has_password")); }
    std::optional<bool> active() const { return getField<bool>(QStringLiteral("active")); }
    bool shared() const { return getRequiredField<bool>(QStringLiteral("shared")); }
    std::optional<QString> shareUserDomain() const { return getField<QString>(QStringLiteral("share_user_domain")); }
    bool shareContactAdd() const { return getRequiredField<bool>(QStringLiteral("share_contact_add")); }
    bool shareContactEdit() const { return getRequiredField<bool>(QStringLiteral("share_contact_edit")); }
    bool shareContactRemove() const { return getRequiredField<bool>(QStringLiteral("share_contact_remove")); }
};

// Adds nothing to SupabaseTable<BookRow>; it holds no state, so make one per call.
class BookTable : public SupabaseTable<BookRow>
{
};

}
