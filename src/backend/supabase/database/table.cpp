// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/supabase/database/table.h"

#include "backend/supabase/supabase.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace vantrel {

namespace {

// A value inside in.(...): quoted, with \ and " escaped, so commas and parentheses stay data.
QString quotedListItem(const QString &text)
{
    // Backslashes are doubled before quotes are escaped; the reverse order would double the
    // backslashes added for quotes. Example: a"b becomes "a\"b".
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), u"\\\\"_s);
    escaped.replace(QLatin1Char('"'), u"\\\""_s);
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString restPath(const QString &table)
{
    return u"/rest/v1/"_s + percentEncoded(table);
}

QJsonDocument parseJson(const HttpReply &reply, const QString &what)
{
    QJsonParseError error;
    // Only a parse failure throws here. Whether the document is an array or an object is checked
    // by each caller.
    QJsonDocument document = QJsonDocument::fromJson(reply.body, &error);
    if (error.error != QJsonParseError::NoError)
        throw BackendError(BackendError::Source::Rest, reply.status, u"invalid_response"_s,
                           u"The answer for %1 is not valid JSON"_s.arg(what));
    return document;
}

}

QString postgrestValueText(const QVariant &value)
{
    // Builds filter text: booleans as true/false, floating point in shortest form, date-times in
    // ISO 8601 with milliseconds, dates as ISO dates. Every other type, such as integers and
    // strings, uses QVariant's own string conversion.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    default:
        return value.toString();
    }
}

PostgrestFilter &PostgrestFilter::filter(const QString &column, const char *op, const QVariant &value)
{
    // Stored unencoded as "op.value", e.g. filter("age", "gte", 18) gives ("age", "gte.18").
    // queryString encodes it later.
    m_filters.append({column, QLatin1String(op) + QLatin1Char('.') + postgrestValueText(value)});
    return *this;
}

PostgrestFilter &PostgrestFilter::is(const QString &column, std::optional<bool> value)
{
    // nullopt stands for SQL null, so is(column, std::nullopt) gives is.null.
    m_filters.append({column, value ? (*value ? u"is.true"_s : u"is.false"_s)
                                    : u"is.null"_s});
    return *this;
}

PostgrestFilter &PostgrestFilter::in(const QString &column, const QVariantList &values)
{
    QStringList items;
    // Every item is quoted, e.g. {1, "a,b"} gives in.("1","a,b"). An empty list gives in.().
    for (const QVariant &value : values)
        items << quotedListItem(postgrestValueText(value));
    m_filters.append({column, u"in.("_s + items.join(QLatin1Char(',')) + QLatin1Char(')')});
    return *this;
}

PostgrestFilter &PostgrestFilter::eqOrNull(const QString &column, const QVariant &value)
{
    // An invalid or null value adds no condition at all, leaving the column unrestricted. It does
    // not filter for null.
    if (!value.isValid() || value.isNull())
        return *this;
    return eq(column, value);
}

PostgrestFilter &PostgrestFilter::order(const QString &column, bool ascending)
{
    // Nulls sort last in both directions. Repeated calls add orderings in call order, later joined
    // by commas into one order parameter.
    m_orderings << percentEncoded(column) + (ascending ? u".asc.nullslast"_s : u".desc.nullslast"_s);
    return *this;
}

PostgrestFilter &PostgrestFilter::limit(int rows)
{
    // Repeated calls keep only the last limit.
    m_limit = rows;
    return *this;
}

QString PostgrestFilter::queryString() const
{
    QStringList parts;
    // Conditions come first, in the order they were added, with column and condition each
    // percent-encoded. Then come order and limit.
    for (const auto &[column, condition] : m_filters)
        parts << percentEncoded(column) + QLatin1Char('=') + percentEncoded(condition);
    if (!m_orderings.isEmpty())
        parts << u"order="_s + m_orderings.join(QLatin1Char(','));
    // The optional is tested, not the number, so limit(0) still writes limit=0.
    if (m_limit)
        parts << u"limit=%1"_s.arg(*m_limit);
    return parts.join(QLatin1Char('&'));
}

QCoro::Task<QJsonArray> postgrestSelect(QString table, QString query)
{
    HttpRequest request;
    request.path = restPath(table);
    // select=* always comes first; a non-empty query is appended after "&".
    request.query = u"select=*"_s + (query.isEmpty() ? QString() : QLatin1Char('&') + query);
    const HttpReply reply = co_await SupaFlow::client().sendAsUser(std::move(request), BackendError::Source::Rest);
    const QJsonDocument document = parseJson(reply, table);
    // A single-object answer is refused here; a select must give a JSON array of rows.
    if (!document.isArray())
        throw BackendError(BackendError::Source::Rest, reply.status, u"invalid_response"_s,
                           u"The answer for %1 is not a list of rows"_s.arg(table));
    co_return document.array();
}

QCoro::Task<QJsonObject> postgrestInsertOne(QString table, QJsonObject values)
{
    HttpRequest request;
    request.method = "POST";
    request.path = restPath(table);
    request.query = u"select=*"_s;
    request.setHeader("Content-Type", "application/json");
    // return=representation asks PostgREST to send the inserted row back in the reply body.
    request.setHeader("Prefer", "return=representation");
    // Exactly one row as one object, else 406 and the insert is rolled back.
    request.setHeader("Accept", "application/vnd.pgrst.object+json");
    request.body = QJsonDocument(values).toJson(QJsonDocument::Compact);
    const HttpReply reply = co_await SupaFlow::client().sendAsUser(std::move(request), BackendError::Source::Rest);
    const QJsonDocument document = parseJson(reply, table);
    if (!document.isObject())
        throw BackendError(BackendError::Source::Rest, reply.status, u"invalid_response"_s,
                           u"The insert into %1 did not give back one row"_s.arg(table));
    co_return document.object();
}

QCoro::Task<> postgrestUpdate(QString table, QJsonObject values, QString query)
{
    HttpRequest request;
    request.method = "PATCH";
    request.path = restPath(table);
    request.query = query;
    request.setHeader("Content-Type", "application/json");
    // return=minimal asks for an empty body, and nothing is read from the reply.
    request.setHeader("Prefer", "return=minimal");
    request.body = QJsonDocument(values).toJson(QJsonDocument::Compact);
    co_await SupaFlow::client().sendAsUser(std::move(request), BackendError::Source::Rest);
}

QCoro::Task<> postgrestDelete(QString table, QString query)
{
    HttpRequest request;
    request.method = "DELETE";
    request.path = restPath(table);
    request.query = query;
    // Row selection comes only from query, e.g. a PostgrestFilter::queryString result.
    request.setHeader("Prefer", "return=minimal");
    co_await SupaFlow::client().sendAsUser(std::move(request), BackendError::Source::Rest);
}

QCoro::Task<QJsonValue> supabaseRpc(QString function, QJsonObject arguments)
{
    HttpRequest request;
    request.method = "POST";
    request.path = u"/rest/v1/rpc/"_s + percentEncoded(function);
    request.setHeader("Content-Type", "application/json");
    request.body = QJsonDocument(arguments).toJson(QJsonDocument::Compact);
    const HttpReply reply = co_await SupaFlow::client().sendAsUser(std::move(request), BackendError::Source::Rest);
    // An empty or whitespace-only body gives a JSON null value instead of a parse error.
    if (reply.body.trimmed().isEmpty())
        co_return QJsonValue();
    // A scalar result ("true", "\"uuid\"", "null") is valid JSON but no document for QJsonDocument.
    const QJsonDocument document = QJsonDocument::fromJson("[" + reply.body + "]");
    // The brackets turn "true" into [true]. Exactly one element must result, so a body such as
    // "1,2" or invalid JSON is refused.
    if (!document.isArray() || document.array().size() != 1)
        throw BackendError(BackendError::Source::Rest, reply.status, u"invalid_response"_s,
                           u"The answer of %1 is not valid JSON"_s.arg(function));
    co_return document.array().first();
}

}
