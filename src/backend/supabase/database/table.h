// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/database/row.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>

namespace vantrel {

/**
 * A request under construction: filters (combined with AND) and orderings, in the order added.
 * Values are sent percent-encoded ("+" as %2B); column names are the program's own.
 * Every method adds to this request and returns it, so calls chain.
 */
class PostgrestFilter
{
public:
    PostgrestFilter &eq(const QString &column, const QVariant &value) { return filter(column, "eq", value); }
    PostgrestFilter &neq(const QString &column, const QVariant &value) { return filter(column, "neq", value); }
    PostgrestFilter &gt(const QString &column, const QVariant &value) { return filter(column, "gt", value); }
    PostgrestFilter &gte(const QString &column, const QVariant &value) { return filter(column, "gte", value); }
    PostgrestFilter &lt(const QString &column, const QVariant &value) { return filter(column, "lt", value); }
    PostgrestFilter &lte(const QString &column, const QVariant &value) { return filter(column, "lte", value); }
    /// Pattern match; "*" stands for any text.
    PostgrestFilter &like(const QString &column, const QString &pattern) { return filter(column, "like", pattern); }
    PostgrestFilter &ilike(const QString &column, const QString &pattern) { return filter(column, "ilike", pattern); }
    /// column=is.true / is.false, or is.null for nothing.
    PostgrestFilter &is(const QString &column, std::optional<bool> value);
    PostgrestFilter &isTrue(const QString &column) { return is(column, true); }
    /// column=in.(v1,v2,...), each value quoted.
    PostgrestFilter &in(const QString &column, const QVariantList &values);
    /// column=<op>.<value> for an operator of the REST interface.
    PostgrestFilter &filter(const QString &column, const char *op, const QVariant &value);

    /// eq() when @p value holds something; an invalid QVariant (or std::nullopt) adds no filter.
    PostgrestFilter &eqOrNull(const QString &column, const QVariant &value);
    template<typename T>
    PostgrestFilter &eqOrNull(const QString &column, const std::optional<T> &value)
    {
        return value ? eq(column, QVariant::fromValue(*value)) : *this;
    }

    /// Adds an ordering; descending unless @p ascending, nulls last. Several orderings go, in the
    /// order added, into one `order` parameter, the first being the major key.
    PostgrestFilter &order(const QString &column, bool ascending = false);
    PostgrestFilter &limit(int rows);

    bool hasFilters() const { return !m_filters.isEmpty(); }
    /// "user_id=eq.abc&order=alias.asc.nullslast&limit=5" (encoded, no leading "?").
    QString queryString() const;

private:
    QList<std::pair<QString, QString>> m_filters;
    QStringList m_orderings;
    std::optional<int> m_limit;
};

/// The free form of PostgrestFilter::eqOrNull.
template<typename V>
PostgrestFilter &eqOrNull(PostgrestFilter &query, const QString &column, const V &value)
{
    return query.eqOrNull(column, value);
}

/// Adds filters and orderings to a request of a SupabaseTable. It runs at once, before the
/// request is sent, so it may capture local variables by reference.
using QueryFunction = std::function<PostgrestFilter(PostgrestFilter)>;

/// The text a value is sent as: true/false, whole numbers, shortest doubles, ISO date-times, text.
QString postgrestValueText(const QVariant &value);

// Requests of the REST interface (/rest/v1) for one table or view, as the signed-in user.
QCoro::Task<QJsonArray> postgrestSelect(QString table, QString query);
QCoro::Task<QJsonObject> postgrestInsertOne(QString table, QJsonObject values);
QCoro::Task<> postgrestUpdate(QString table, QJsonObject values, QString query);
QCoro::Task<> postgrestDelete(QString table, QString query);

/// POST /rest/v1/rpc/<function> with named arguments; gives the function's JSON result.
QCoro::Task<QJsonValue> supabaseRpc(QString function, QJsonObject arguments = {});

/**
 * The accessor of one table or view; Row names it (Row::kTableName) and wraps each JSON object.
 * Stateless: create one wherever needed. Every call is one request, which throws BackendError on
 * any failure (nothing is caught, retried or cached).
 *
 * @code
 * const auto rows = co_await ContactListViewTable().queryRows(
 *     [&](auto q) { return q.eqOrNull("user_id", uid).order("alias", true); });
 * const BookRow book = co_await BookTable().insert({{"name", name}, {"user_id", currentUserUid()}});
 * co_await TagTable().update({{"name", name}}, [&](auto q) { return q.eq("id", tagId); });
 * co_await TagContactTable().deleteRows([&](auto q) { return q.eq("contact_id", contactId); });
 * @endcode
 */
template<typename Row>
class SupabaseTable
{
public:
    using RowType = Row;

    QString tableName() const { return QString::fromLatin1(Row::kTableName); }
    Row createRow(QJsonObject data) const { return Row(std::move(data)); }

    /// Reads all columns of the rows the query function selects, in the backend's order.
    QCoro::Task<QList<Row>> queryRows(QueryFunction queryFn = {}, std::optional<int> limit = std::nullopt) const
    {
        PostgrestFilter query = queryFn ? queryFn(PostgrestFilter()) : PostgrestFilter();
        if (limit)
            query.limit(*limit);
        return rowsOf(postgrestSelect(tableName(), query.queryString()));
    }

    /// Inserts one row and gives it back as stored (with its generated id). Fails unless exactly
    /// one row comes back.
    QCoro::Task<Row> insert(QJsonObject values) const { return rowOf(postgrestInsertOne(tableName(), std::move(values))); }

    /// Changes the rows @p matchingRows selects; always gives an empty list.
    QCoro::Task<QList<Row>> update(QJsonObject values, QueryFunction matchingRows) const
    {
        const PostgrestFilter query = matchingRows ? matchingRows(PostgrestFilter()) : PostgrestFilter();
        return noRows(postgrestUpdate(tableName(), std::move(values), query.queryString()));
    }

    /// Deletes the rows @p matchingRows selects; always gives an empty list. (`delete` is a C++ keyword.)
    QCoro::Task<QList<Row>> deleteRows(QueryFunction matchingRows) const
    {
        const PostgrestFilter query = matchingRows ? matchingRows(PostgrestFilter()) : PostgrestFilter();
        return noRows(postgrestDelete(tableName(), query.queryString()));
    }

private:
    static QCoro::Task<QList<Row>> rowsOf(QCoro::Task<QJsonArray> request)
    {
        const QJsonArray array = co_await request;
        QList<Row> rows;
        rows.reserve(array.size());
        for (const QJsonValue &value : array)
            rows.append(Row(value.toObject()));
        co_return rows;
    }
    static QCoro::Task<Row> rowOf(QCoro::Task<QJsonObject> request) { co_return Row(co_await request); }
    static QCoro::Task<QList<Row>> noRows(QCoro::Task<> request)
    {
        co_await request;
        co_return QList<Row>();
    }
};

}
