// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/database/table.h"

namespace vantrel {

/// `session`: one row per connection made from the program.
class SessionRow : public SupabaseDataRow
{
public:
    // Table name for SupabaseTable<SessionRow>; a row records which contact a user connected to.
    static constexpr char kTableName[] = "session";

    explicit SessionRow(QJsonObject data = {})
        : SupabaseDataRow(QString::fromLatin1(kTableName), std::move(data))
    {
    }

    // Only contact_id and user_id are read; e.g. insert({{"contact_id", id}, {"user_id",
    // currentUserUid()}}) records one connection.
    std::optional<qint64> contactId() const { return getField<qint64>(QStringLiteral("contact_id")); }
    std::optional<QString> userId() const { return getField<QString>(QStringLiteral("user_id")); }
};

class SessionTable : public SupabaseTable<SessionRow>
{
};

}
