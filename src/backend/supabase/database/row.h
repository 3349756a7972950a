// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/database/lat_lng.h"
#include "backend/supabase/database/postgres_time.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <stdexcept>
#include <type_traits>

namespace vantrel {

/// A column read with the wrong type, or a column that must not be null was null or missing.
class RowFieldError : public std::runtime_error
{
public:
    explicit RowFieldError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

/**
 * Converts one non-null JSON value to the requested type:
 * - qint64 (int): a number, rounded to the nearest whole number (halves away from zero);
 * - double: a number;
 * - QDateTime: an ISO 8601 string, in local time; text that is no date-time gives nothing;
 * - PostgresTime: a string, PostgresTime::tryParse;
 * - LatLng: an object, or a string holding a JSON object; "lat" (else "latitude") and "lng" (else
 *   "longitude") must be numbers, else nothing;
 * - QString, bool, QJsonObject, QJsonArray: the value unchanged, which must already be of that type;
 * - QJsonValue: the value unchanged.
 * A value of the wrong JSON type throws RowFieldError naming @p column.
 */
template<typename T>
std::optional<T> supaDeserialize(const QJsonValue &value, const QString &column);

/**
 * One row of a table or view: the JSON object the backend sent, and the name of its table.
 * Concrete row types (database/tables/) add one getter per column.
 */
class SupabaseDataRow
{
public:
    SupabaseDataRow(QString tableName, QJsonObject data);
    virtual ~SupabaseDataRow() = default;
    SupabaseDataRow(const SupabaseDataRow &) = default;
    SupabaseDataRow &operator=(const SupabaseDataRow &) = default;

    const QString &tableName() const { return m_tableName; }
    /// Column name -> value as received.
    const QJsonObject &data() const { return m_data; }

    /// The column converted to T (see supaDeserialize); nothing when absent or null.
    template<typename T>
    std::optional<T> getField(const QString &column) const
    {
        const QJsonValue value = m_data.value(column);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return supaDeserialize<T>(value, column);
    }

    /// getField() of a column that is never null: throws RowFieldError when it is.
    template<typename T>
    T getRequiredField(const QString &column) const
    {
        std::optional<T> value = getField<T>(column);
        if (!value)
            throw RowFieldError(QStringLiteral("%1.%2 must not be null").arg(m_tableName, column));
        return std::move(*value);
    }

    /// Equal when the data maps are equal entry by entry; the table is not compared.
    bool operator==(const SupabaseDataRow &other) const { return m_data == other.m_data; }

    /// "Table: <name>\nRow Data: {\n  (String) \"alias\": Bob,\n}".
    QString toString() const;

private:
    QString m_tableName;
    QJsonObject m_data;
};

/// Combines the table name with an order-independent hash of all (column, value) pairs.
size_t qHash(const SupabaseDataRow &row, size_t seed = 0);

template<>
std::optional<qint64> supaDeserialize<qint64>(const QJsonValue &value, const QString &column);
template<>
std::optional<double> supaDeserialize<double>(const QJsonValue &value, const QString &column);
template<>
std::optional<QDateTime> supaDeserialize<QDateTime>(const QJsonValue &value, const QString &column);
template<>
std::optional<PostgresTime> supaDeserialize<PostgresTime>(const QJsonValue &value, const QString &column);
template<>
std::optional<LatLng> supaDeserialize<LatLng>(const QJsonValue &value, const QString &column);
template<>
std::optional<QString> supaDeserialize<QString>(const QJsonValue &value, const QString &column);
template<>
std::optional<bool> supaDeserialize<bool>(const QJsonValue &value, const QString &column);
template<>
std::optional<QJsonObject> supaDeserialize<QJsonObject>(const QJsonValue &value, const QString &column);
template<>
std::optional<QJsonArray> supaDeserialize<QJsonArray>(const QJsonValue &value, const QString &column);
template<>
std::optional<QJsonValue> supaDeserialize<QJsonValue>(const QJsonValue &value, const QString &column);

}
