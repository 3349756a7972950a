// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/database/table.h"

namespace vantrel {

/// `user`: users: one row per registered account, keyed by the authentication user id.
class UserRow : public SupabaseDataRow
{
public:
    static constexpr char kTableName[] = "user";

    explicit UserRow(QJsonObject data = {})
        : SupabaseDataRow(QString::fromLatin1(kTableName), std::move(data))
    {
    }

    QString id() const { return getRequiredField<QString>(QStringLiteral("id")); }
    std::optional<QString> email() const { return getField<QString>(QStringLiteral("email")); }
    QString connectionUrlPrefix() const { return getRequiredField<QString>(QStringLiteral("connection_url_prefix")); }
};

class UserTable : public SupabaseTable<UserRow>
{
};

}
