// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/database/table.h"
#include <QDateTime>

namespace vantrel {

/// `session_list_view`: sessions for the history page.
class SessionListViewRow : public SupabaseDataRow
{
public:
    // Read through SupabaseTable<SessionListViewRow>; e.g. eq("user_id", uid).order("added") lists
    // a user's sessions newest first, since order() is descending by default.
    static constexpr char kTableName[] = "session_list_view";

    explicit SessionListViewRow(QJsonObject data = {})
        : SupabaseDataRow(QString::fromLatin1(kTableName), std::move(data))
    {
    }

    std::optional<QString> userId() const { return getField<QString>(QStringLiteral("user_id")); }
    // Read as a QDateTime; a filter on this column is sent as ISO text by postgrestValueText.
    std::optional<QDateTime> added() const { return getField<QDateTime>(QStringLiteral("added")); }
    std::optional<QString> alias() const { return getField<QString>(QStringLiteral("alias")); }
};

class SessionListViewTable : public SupabaseTable<SessionListViewRow>
{
};

}
