// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/database/table.h"

namespace vantrel {

/// `tag`: a label of the user's, usable on contacts of any of the user's books.
class TagRow : public SupabaseDataRow
{
public:
    static constexpr char kTableName[] = "tag";

    explicit TagRow(QJsonObject data = {})
        : SupabaseDataRow(QString::fromLatin1(kTableName), std::move(data))
    {
    }

    qint64 id() const { return getRequiredField<qint64>(QStringLiteral("id")); }
    std::optional<QString> userId() const { return getField<QString>(QStringLiteral("user_id")); }
    QString name() const { return getRequiredField<QString>(QStringLiteral("name")); }
};

class TagTable : public SupabaseTable<TagRow>
{
};

}
