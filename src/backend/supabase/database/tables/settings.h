// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/database/table.h"

namespace vantrel {

/// `settings`: global named values, read by name ("MIN_VERSION", "CURRENT_VERSION").
class SettingsRow : public SupabaseDataRow
{
public:
    // Rows are looked up by name, e.g. queryRows([&](auto q){ return q.eq("name", "MIN_VERSION");
    // }, 1).
    static constexpr char kTableName[] = "settings";

    explicit SettingsRow(QJsonObject data = {})
        : SupabaseDataRow(QString::fromLatin1(kTableName), std::move(data))
    {
    }

    std::optional<QString> name() const { return getField<QString>(QStringLiteral("name")); }
    // integer is a required 64-bit value and string optional text, so each row carries a number
    // and may carry text.
    qint64 integer() const { return getRequiredField<qint64>(QStringLiteral("integer")); }
    std::optional<QString> string() const { return getField<QString>(QStringLiteral("string")); }
};

class SettingsTable : public SupabaseTable<SettingsRow>
{
};

}
