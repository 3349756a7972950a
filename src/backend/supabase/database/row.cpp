// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/supabase/database/row.h"

#include "backend/supabase/database/iso8601.h"

#include <QHash>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>

namespace vantrel {

namespace {

// A number stored as an integer reports LongLong through toVariant; one stored as a double does
// not.
bool isWholeNumber(const QJsonValue &value)
{
    return value.toVariant().typeId() == QMetaType::LongLong;
}

// These names appear in RowFieldError messages and in toString. Numbers are reported as int or
// double depending on how they were stored.
QString jsonTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return QStringLiteral("String");
    case QJsonValue::Double:
        return isWholeNumber(value) ? QStringLiteral("int") : QStringLiteral("double");
    case QJsonValue::Bool:
        return QStringLiteral("bool");
    case QJsonValue::Object:
        return QStringLiteral("Map<String, dynamic>");
    case QJsonValue::Array:
        return QStringLiteral("List<dynamic>");
    default:
        return QStringLiteral("Null");
    }
}

// Whole numbers print without a decimal point, other numbers in shortest exact form, objects and
// arrays as compact JSON, and null or undefined as "null".
QString jsonValueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        if (isWholeNumber(value))
            return QString::number(value.toInteger());
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    default:
        return QStringLiteral("null");
    }
}

// Throws in every case, so code after a call runs only when the type was right.
[[noreturn]] void wrongType(const QJsonValue &value, const QString &column, const char *wanted)
{
    throw RowFieldError(QStringLiteral("Column \"%1\": expected %2, got %3")
                            .arg(column, QLatin1String(wanted), jsonTypeName(value)));
}

// Returns the reference it was given, so the check and the read can be chained, as the double
// conversion does.
const QJsonValue &requireNumber(const QJsonValue &value, const QString &column)
{
    if (!value.isDouble())
        wrongType(value, column, "a number");
    return value;
}

// Only an absent or null first key falls back to the second. A present non-number under the first
// key gives nothing without trying the fallback.
std::optional<double> numberEntry(const QJsonObject &object, const char *key, const char *fallbackKey)
{
    QJsonValue entry = object.value(QLatin1String(key));
    if (entry.isUndefined() || entry.isNull())
        entry = object.value(QLatin1String(fallbackKey));
    if (!entry.isDouble())
        return std::nullopt;
    return entry.toDouble();
}

}

template<>
std::optional<qint64> supaDeserialize<qint64>(const QJsonValue &value, const QString &column)
{
    requireNumber(value, column);
    // Values stored as integers are taken exactly. Only fractional doubles are rounded: 2.5 gives
    // 3, -2.5 gives -3.
    if (isWholeNumber(value))
        return value.toInteger(); // exact, also beyond 2^53
    const double number = value.toDouble();
    // NaN and infinity have no qint64 value, so they are refused instead of being cast.
    if (!std::isfinite(number))
        wrongType(value, column, "a finite number");
    return static_cast<qint64>(std::round(number)); // halves away from zero
}

template<>
std::optional<double> supaDeserialize<double>(const QJsonValue &value, const QString &column)
{
    return requireNumber(value, column).toDouble();
}

template<>
std::optional<QDateTime> supaDeserialize<QDateTime>(const QJsonValue &value, const QString &column)
{
    // A string that is no date-time is not an error here: the result is empty, which
    // getRequiredField then reports as null.
    if (!value.isString())
        wrongType(value, column, "a date-time string");
    return parseIso8601(value.toString());
}

template<>
std::optional<PostgresTime> supaDeserialize<PostgresTime>(const QJsonValue &value, const QString &column)
{
    if (!value.isString())
        wrongType(value, column, "a time string");
    return PostgresTime::tryParse(value.toString());
}

template<>
std::optional<LatLng> supaDeserialize<LatLng>(const QJsonValue &value, const QString &column)
{
    // The position may come as an object or as a string of JSON object text, e.g.
    // "{\"lat\":52.2,\"lng\":21}". Both paths end in the same object lookup.
    QJsonObject object;
    if (value.isObject()) {
        object = value.toObject();
    } else if (value.isString()) {
        const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8());
        if (!document.isObject())
            wrongType(value, column, "a JSON object text");
        object = document.object();
    } else {
        wrongType(value, column, "a map or its JSON text");
    }
    const std::optional<double> latitude = numberEntry(object, "lat", "latitude");
    const std::optional<double> longitude = numberEntry(object, "lng", "longitude");
    // A missing or non-numeric coordinate gives nothing rather than an error.
    if (!latitude || !longitude)
        return std::nullopt;
    return LatLng{*latitude, *longitude};
}

template<>
std::optional<QString> supaDeserialize<QString>(const QJsonValue &value, const QString &column)
{
    if (!value.isString())
        wrongType(value, column, "a string");
    return value.toString();
}

template<>
std::optional<bool> supaDeserialize<bool>(const QJsonValue &value, const QString &column)
{
    if (!value.isBool())
        wrongType(value, column, "a bool");
    return value.toBool();
}

template<>
std::optional<QJsonObject> supaDeserialize<QJsonObject>(const QJsonValue &value, const QString &column)
{
    if (!value.isObject())
        wrongType(value, column, "a map");
    return value.toObject();
}

template<>
std::optional<QJsonArray> supaDeserialize<QJsonArray>(const QJsonValue &value, const QString &column)
{
    if (!value.isArray())
        wrongType(value, column, "a list");
    return value.toArray();
}

template<>
std::optional<QJsonValue> supaDeserialize<QJsonValue>(const QJsonValue &value, const QString &)
{
    // No type check is made: every non-null value passes through, and getField has already turned
    // null into nothing.
    return value;
}

SupabaseDataRow::SupabaseDataRow(QString tableName, QJsonObject data)
    : m_tableName(std::move(tableName))
    , m_data(std::move(data))
{
}

QString SupabaseDataRow::toString() const
{
    // Example: table contact with {alias: "Bob"} gives "Table: contact\nRow Data: {\n  (String)
    // \"alias\": Bob,\n}". An empty row gives "Row Data: {}".
    QString text = QStringLiteral("Table: ") + m_tableName + QStringLiteral("\nRow Data: {");
    if (!m_data.isEmpty())
        text += QLatin1Char('\n');
    // QJsonObject iterates keys in sorted order, so the text does not depend on the order in which
    // the backend sent the columns.
    for (auto it = m_data.constBegin(); it != m_data.constEnd(); ++it) {
        text += QStringLiteral("  (%1) \"%2\": %3,\n").arg(jsonTypeName(it.value()), it.key(), jsonValueText(it.value()));
    }
    return text + QLatin1Char('}');
}

size_t qHash(const SupabaseDataRow &row, size_t seed)
{
    size_t pairs = 0;
    const QJsonObject &data = row.data();
    for (auto it = data.constBegin(); it != data.constEnd(); ++it)
        pairs += ::qHash(it.key(), 0) * 31 + ::qHash(it.value(), 0);
    return qHashMulti(seed, row.tableName(), pairs);
}

}
