// SPDX-License-Identifier: GPL-3.0-or-later
#include "rest/query.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <set>

namespace vantrel::server::rest {

namespace {

using nlohmann::json;

// Every generated statement names its target with this alias, and Scope::column prefixes every
// column with it.
constexpr const char *kTableAlias = "_t";

// Always throws a 400 whose message is wrapped in literal double quotes.
[[noreturn]] void parseError(const std::string &what, const std::string &details)
{
    throw ApiError(400, "PGRST100", "\"failed to parse " + what + "\"", details);
}

/// Collects bound parameters and hands out their placeholders.
struct Params {
    std::vector<pg::Param> values;

    // Placeholders are 1-based and numbered by count, so the first bind gives $1. Builders share
    // one Params across clauses so numbers never repeat.
    std::string bind(std::string value)
    {
        values.emplace_back(std::move(value));
        return "$" + std::to_string(values.size());
    }
};

/// Resolves column names of the target: checked against the relation's columns when the target
/// is a relation; only quoted for a function's result, whose columns the database checks.
struct Scope {
    const Relation *relation = nullptr;
    std::string name;

    // Rejects empty names and, for a relation, unknown columns (42703). The result is always
    // _t."col".
    std::string column(const std::string &col) const
    {
        if (col.empty())
            parseError("column name", "a column name is empty");
        if (relation && !relation->column(col))
            throw ApiError(400, "42703", "column " + name + "." + col + " does not exist");
        return std::string(kTableAlias) + "." + quoteIdent(col);
    }
};

/// Splits at `sep` outside double quotes (with backslash escapes) and parentheses.
std::vector<std::string> splitTopLevel(std::string_view s, char sep)
{
    std::vector<std::string> out;
    std::string current;
    int depth = 0;
    bool quoted = false;
    // Quotes and escapes are kept in the pieces for unquote to strip later. Example:
    // `a.eq.1,or(b.eq.2,c.eq.3)` gives ["a.eq.1", "or(b.eq.2,c.eq.3)"]. Empty input yields one
    // empty piece.
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted) {
            current += c;
            // A backslash copies the next character verbatim, so \" does not end the quoted span.
            if (c == '\\' && i + 1 < s.size()) {
                current += s[++i];
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // A closing parenthesis with no opener throws immediately instead of waiting for the
            // final balance check.
            if (--depth < 0)
                parseError("logic tree (" + std::string(s) + ")", "unbalanced parentheses");
        } else if (c == sep && depth == 0) {
            out.push_back(std::move(current));
            current.clear();
            continue;
        }
        current += c;
    }
    if (quoted || depth != 0)
        parseError("value (" + std::string(s) + ")", "unbalanced quotes or parentheses");
    out.push_back(std::move(current));
    return out;
}

/// Removes surrounding double quotes and their backslash escapes.
std::string unquote(std::string_view s)
{
    // Only a string that both starts and ends with a quote is unquoted; anything else comes back
    // unchanged.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"')
        return std::string(s);
    std::string out;
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        // A backslash right before the closing quote stays literal: `"a\"` gives `a\`, while
        // `"a\"b"` gives `a"b`.
        if (s[i] == '\\' && i + 2 < s.size())
            ++i;
        out += s[i];
    }
    return out;
}

std::string binaryOperator(std::string_view op)
{
    static const std::vector<std::pair<std::string_view, std::string_view>> ops{
        {"eq", "="},       {"neq", "<>"},  {"gt", ">"},     {"gte", ">="},   {"lt", "<"},   {"lte", "<="},
        {"like", "like"},  {"ilike", "ilike"}, {"match", "~"}, {"imatch", "~*"}, {"cs", "@>"}, {"cd", "<@"},
        {"ov", "&&"},      {"isdistinct", "is distinct from"},
    };
    for (const auto &[name, sql] : ops)
        if (name == op)
            return std::string(sql);
    // An empty result means an unknown operator; condition turns it into a parse error.
    return {};
}

/// One `op.value` (optionally `not.op.value`) applied to a column.
std::string condition(const Scope &scope, Params &params, const std::string &columnName, std::string_view opValue,
                      bool inLogicTree)
{
    // The column is checked first, so an unknown column is reported before any operator error.
    const std::string col = scope.column(columnName);
    bool negate = false;
    if (opValue.substr(0, 4) == "not.") {
        negate = true;
        opValue.remove_prefix(4);
    }
    const auto dot = opValue.find('.');
    if (dot == std::string_view::npos)
        parseError("filter (" + std::string(opValue) + ")", "expecting an operator and a value: op.value");
    const std::string op(opValue.substr(0, dot));
    std::string_view rawValue = opValue.substr(dot + 1);
    // Only values inside logic trees are unquoted. A top-level filter such as `name=eq."x"`
    // compares against `"x"` with its quotes.
    const std::string value = inLogicTree ? unquote(rawValue) : std::string(rawValue);

    std::string sql;
    if (op == "is") {
        // Keywords are case-insensitive: `is.NULL` works.
        const std::string v = toLower(value);
        if (v == "null")
            sql = col + " is null";
        else if (v == "not_null")
            sql = col + " is not null";
        else if (v == "true")
            sql = col + " is true";
        else if (v == "false")
            sql = col + " is false";
        else if (v == "unknown")
            sql = col + " is unknown";
        else
            parseError("filter (is." + value + ")", "is accepts null, not_null, true, false or unknown");
    } else if (op == "in") {
        if (rawValue.size() < 2 || rawValue.front() != '(' || rawValue.back() != ')')
            parseError("filter (in." + std::string(rawValue) + ")", "expecting a list: in.(a,b,c)");
        std::vector<std::string> items;
        // `in.(a,"b,c")` gives the items a and b,c, bound once as {"a","b,c"} and compared with =
        // any. `in.()` binds {} and matches nothing.
        const auto inner = rawValue.substr(1, rawValue.size() - 2);
        if (!inner.empty())
            for (const auto &item : splitTopLevel(inner, ','))
                items.push_back(unquote(item));
        sql = col + " = any(" + params.bind(arrayLiteral(items)) + ")";
    } else {
        const std::string sqlOp = binaryOperator(op);
        if (sqlOp.empty())
            parseError("filter (" + op + "." + std::string(rawValue) + ")", "unknown operator \"" + op + "\"");
        std::string bound = value;
        // Only * becomes %; a literal % or _ in the value still acts as a wildcard.
        if (op == "like" || op == "ilike")
            std::replace(bound.begin(), bound.end(), '*', '%');
        sql = col + " " + sqlOp + " " + params.bind(std::move(bound));
    }
    // not. negates the whole condition, including is and in.
    return negate ? "not (" + sql + ")" : sql;
}

/// `(a.eq.1,b.gt.2,and(c.eq.3,d.eq.4))` joined with `or`/`and`.
std::string logicTree(const Scope &scope, Params &params, bool isOr, std::string_view list)
{
    if (list.size() < 2 || list.front() != '(' || list.back() != ')')
        parseError("logic tree (" + std::string(list) + ")", "expecting a parenthesised list");
    // Items are split only at top-level commas, so nested or(...) and and(...) stay whole.
    const auto items = splitTopLevel(list.substr(1, list.size() - 2), ',');
    std::vector<std::string> parts;
    for (const auto &rawItem : items) {
        std::string_view item = rawItem;
        bool negate = false;
        if (item.substr(0, 4) == "not.") {
            negate = true;
            item.remove_prefix(4);
        }
        std::string part;
        // The substring keeps the opening parenthesis, so the recursive call sees `(...)`.
        // `or(a.eq.1,b.eq.2)` gives (_t."a" = $1 or _t."b" = $2).
        if (item.substr(0, 3) == "or(")
            part = logicTree(scope, params, true, item.substr(2));
        else if (item.substr(0, 4) == "and(")
            part = logicTree(scope, params, false, item.substr(3));
        else {
            // The column ends at the first dot; the rest is handed to condition as op.value.
            const auto dot = item.find('.');
            if (dot == std::string_view::npos)
                parseError("logic tree (" + std::string(list) + ")", "expecting column.operator.value");
            part = condition(scope, params, std::string(item.substr(0, dot)), item.substr(dot + 1), true);
        }
        parts.push_back(negate ? "not (" + part + ")" : part);
    }
    std::string sql = "(";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            sql += isOr ? " or " : " and ";
        sql += parts[i];
    }
    return sql + ")";
}

// Each non-reserved query item becomes one condition, and all are joined with and. skip holds
// names consumed as function arguments. Placeholders are bound in query-item order.
std::string whereClause(const Scope &scope, Params &params, const QueryItems &query, const std::set<std::string> &skip = {})
{
    std::vector<std::string> parts;
    for (const auto &[name, value] : query) {
        if (skip.count(name))
            continue;
        if (name == "or" || name == "and" || name == "not.or" || name == "not.and") {
            // The tree is already parenthesised, so negation is just a not prefix.
            const bool negate = name.substr(0, 4) == "not.";
            const std::string tree = logicTree(scope, params, name == "or" || name == "not.or", value);
            parts.push_back(negate ? "not " + tree : tree);
        } else if (!isReservedParam(name)) {
            parts.push_back(condition(scope, params, name, value, false));
        }
    }
    if (parts.empty())
        return {};
    std::string sql = " where ";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            sql += " and ";
        sql += parts[i];
    }
    return sql;
}

// The cast type goes into the SQL text unquoted, so only the listed names are accepted.
std::string castType(std::string_view t)
{
    static const std::set<std::string_view> allowed{"text", "int", "int2", "int4", "int8", "integer", "bigint",
                                                    "smallint", "numeric", "float4", "float8", "real", "bool",
                                                    "boolean", "json", "jsonb", "date", "timestamp", "timestamptz",
                                                    "uuid", "varchar"};
    if (!allowed.count(t))
        parseError("select cast (" + std::string(t) + ")", "unsupported cast type");
    return std::string(t);
}

// The last select item wins; a missing, empty or all-blank value means every column.
std::string selectList(const Scope &scope, const QueryItems &query, const std::string &relationName)
{
    std::string select = "*";
    for (const auto &[name, value] : query)
        if (name == "select")
            select = value;
    if (trim(select).empty())
        select = "*";
    std::string sql;
    for (const auto &rawItem : splitTopLevel(select, ',')) {
        std::string item = trim(rawItem);
        // An item containing ( requests an embedded relation, which always fails. A malformed
        // prefix gives a parse error; otherwise it gives PGRST200 naming both relations.
        if (item.find('(') != std::string::npos) {
            const std::string other = item.substr(0, item.find('('));
            if (other.empty() || other.find_first_of(" \"'.,:") != std::string::npos)
                parseError("select (" + item + ")", "unexpected \"(\"");
            throw ApiError(400, "PGRST200",
                           "Could not find a relationship between '" + relationName + "' and '" + other
                               + "' in the schema cache",
                           "Searched for a foreign key relationship between '" + relationName + "' and '" + other
                               + "' in the schema 'public', but no matches were found.");
        }
        std::string piece;
        if (item == "*") {
            piece = std::string(kTableAlias) + ".*";
        } else {
            std::string cast;
            // The cast is split off at :: before the alias at the first :. `label:name::text`
            // gives _t."name"::text as "label". A cast without an alias is named after its column.
            if (const auto c = item.find("::"); c != std::string::npos) {
                cast = castType(item.substr(c + 2));
                item = item.substr(0, c);
            }
            std::string alias;
            if (const auto c = item.find(':'); c != std::string::npos) {
                alias = unquote(item.substr(0, c));
                item = item.substr(c + 1);
            }
            const std::string col = unquote(item);
            piece = scope.column(col);
            if (!cast.empty())
                piece += "::" + cast;
            if (!alias.empty() || !cast.empty())
                piece += " as " + quoteIdent(alias.empty() ? col : alias);
        }
        if (!sql.empty())
            sql += ", ";
        sql += piece;
    }
    return sql;
}

// Each term reads col[.asc|.desc][.nullsfirst|.nullslast]. Several order parameters are appended
// in order.
std::string orderClause(const Scope &scope, const QueryItems &query)
{
    std::string sql;
    for (const auto &[name, value] : query) {
        if (name != "order")
            continue;
        for (const auto &rawTerm : splitTopLevel(value, ',')) {
            const std::string term = trim(rawTerm);
            std::vector<std::string> parts;
            std::size_t start = 0;
            while (true) {
                const auto dot = term.find('.', start);
                parts.push_back(term.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
                if (dot == std::string::npos)
                    break;
                start = dot + 1;
            }
            std::string piece = scope.column(unquote(parts[0]));
            bool seenDirection = false, seenNulls = false;
            for (std::size_t i = 1; i < parts.size(); ++i) {
                const std::string &m = parts[i];
                // The direction must come before the nulls option, and each may appear once.
                // `a.nullsfirst.desc` and `a.asc.asc` are rejected.
                if ((m == "asc" || m == "desc") && !seenDirection && !seenNulls) {
                    piece += " " + m;
                    seenDirection = true;
                } else if ((m == "nullsfirst" || m == "nullslast") && !seenNulls) {
                    piece += m == "nullsfirst" ? " nulls first" : " nulls last";
                    seenNulls = true;
                } else {
                    parseError("order (" + term + ")", "unexpected \"" + m + "\" expecting asc, desc, nullsfirst or nullslast");
                }
            }
            sql += sql.empty() ? " order by " : ", ";
            sql += piece;
        }
    }
    return sql;
}

// The last occurrence wins. Only up to 18 digits are accepted, so stoll cannot overflow. Empty
// values, signs or spaces are parse errors.
std::optional<long long> nonNegative(const QueryItems &query, const char *param)
{
    std::optional<long long> result;
    for (const auto &[name, value] : query) {
        if (name != param)
            continue;
        if (value.empty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); }))
            parseError(std::string(param) + " parameter (" + value + ")", "expecting a non-negative integer");
        result = std::stoll(value);
    }
    return result;
}

// Values are bound as text placeholders. offsetOut is written only when offset is given, so the
// caller's default otherwise stands.
std::string pagination(Params &params, const QueryItems &query, long long &offsetOut)
{
    std::string sql;
    if (auto limit = nonNegative(query, "limit"))
        sql += " limit " + params.bind(std::to_string(*limit));
    if (auto offset = nonNegative(query, "offset")) {
        sql += " offset " + params.bind(std::to_string(*offset));
        offsetOut = *offset;
    }
    return sql;
}

// Produces one row: the total (or null), the count of rows in the page, and the rows as JSON array
// text ('[]' when none). Reads, returning writes and function calls all use this three-column
// shape.
std::string rowsEnvelope(const std::string &source, const std::string &totalSql)
{
    return "select " + totalSql + ", count(*), coalesce(json_agg(_s), '[]')::text from (" + source + ") as _s";
}

// An unknown table answers 404 with PGRST205.
const Relation &requireRelation(const Catalog &catalog, const std::string &name)
{
    const Relation *rel = catalog.relation(name);
    if (!rel)
        throw ApiError(404, "PGRST205", "Could not find the table 'public." + name + "' in the schema cache");
    return *rel;
}

std::string qualified(const Relation &rel)
{
    return quoteIdent(rel.schema) + "." + quoteIdent(rel.name);
}

// An empty body counts as {}. Parsing does not throw, and invalid JSON answers 400 PGRST102.
json parseBody(const std::string &body)
{
    json parsed = json::parse(body.empty() ? std::string("{}") : body, nullptr, false);
    if (parsed.is_discarded())
        throw ApiError(400, "PGRST102", "Empty or invalid json");
    return parsed;
}

/// Columns named by the body's keys (or the `columns` parameter), each checked against the relation.
std::vector<std::string> payloadColumns(const Relation &rel, const json &rows, const QueryItems &query)
{
    std::vector<std::string> cols;
    std::set<std::string> seen;
    auto add = [&](const std::string &c) {
        if (!rel.column(c))
            throw ApiError(400, "PGRST204", "Could not find the '" + c + "' column of '" + rel.name + "' in the schema cache");
        if (seen.insert(c).second)
            cols.push_back(c);
    };
    for (const auto &[name, value] : query) {
        if (name != "columns")
            continue;
        for (const auto &c : splitTopLevel(value, ','))
            add(unquote(trim(c)));
        return cols;
    }
    for (const auto &row : rows) {
        if (!row.is_object())
            throw ApiError(400, "PGRST102", "All object keys must match", "Every item of the array must be a JSON object");
        for (const auto &[key, v] : row.items())
            add(key);
    }
    return cols;
}

std::string returningClause(const Scope &scope, const RestRequest &req, const Relation &rel)
{
    // Shares selectList, so select=, aliases and casts shape the returned rows as they do for
    // reads.
    return " returning " + selectList(scope, req.query, rel.name);
}

BuiltQuery buildRead(const Catalog &catalog, const RestRequest &req)
{
    // Clauses are built in text order: select, where, order, then pagination. This keeps the
    // placeholder numbers ascending.
    const Relation &rel = requireRelation(catalog, req.target);
    const Scope scope{&rel, rel.name};
    Params params;
    BuiltQuery out;
    const std::string from = " from " + qualified(rel) + " as " + kTableAlias;
    const std::string select = selectList(scope, req.query, rel.name);
    const std::string where = whereClause(scope, params, req.query);
    const std::string order = orderClause(scope, req.query);
    const std::string page = pagination(params, req.query, out.offset);
    // The count subquery reuses the same where text and placeholders, so it counts every matching
    // row regardless of limit and offset.
    const std::string total = req.countExact ? "(select count(*)" + from + where + ")" : "null::bigint";
    out.statement.sql = rowsEnvelope("select " + select + from + where + order + page, total);
    out.statement.params = std::move(params.values);
    out.readOnly = true;
    return out;
}

BuiltQuery buildInsert(const Catalog &catalog, const RestRequest &req)
{
    const Relation &rel = requireRelation(catalog, req.target);
    const Scope scope{&rel, rel.name};
    // A single object is wrapped into a one-element array. Anything else that is not an array is
    // rejected.
    json body = parseBody(req.body);
    if (body.is_object())
        body = json::array({body});
    if (!body.is_array())
        throw ApiError(400, "PGRST102", "Empty or invalid json");
    const auto cols = payloadColumns(rel, body, req.query);

    Params params;
    // The whole body is bound as one JSON parameter and expanded by json_populate_recordset using
    // the table's row type.
    const std::string rows = params.bind(body.dump(-1, ' ', false, json::error_handler_t::replace));
    std::string colList, selList;
    for (const auto &c : cols) {
        colList += (colList.empty() ? "" : ", ") + quoteIdent(c);
        selList += (selList.empty() ? "" : ", ") + std::string("_j.") + quoteIdent(c);
    }
    std::string sql = "insert into " + qualified(rel) + " as " + kTableAlias;
    if (!cols.empty())
        sql += " (" + colList + ")";
    sql += " select " + selList + " from json_populate_recordset(null::" + qualified(rel) + ", " + rows + "::json) as _j";

    if (req.resolution != Resolution::None) {
        std::vector<std::string> conflict;
        for (const auto &[name, value] : req.query)
            if (name == "on_conflict")
                for (const auto &c : splitTopLevel(value, ','))
                    conflict.push_back(unquote(trim(c)));
        // The conflict target defaults to the primary key; with neither, the request is refused.
        if (conflict.empty())
            conflict = rel.primaryKey;
        if (conflict.empty())
            throw ApiError(400, "PGRST100", "\"failed to parse on_conflict\"", "no conflict target and no primary key");
        std::string target;
        for (const auto &c : conflict) {
            // Called only for its check: an unknown target column throws 42703.
            scope.column(c);
            target += (target.empty() ? "" : ", ") + quoteIdent(c);
        }
        sql += " on conflict (" + target + ")";
        // Ignoring duplicates, or having no payload columns to set, gives do nothing. Otherwise
        // every payload column is taken from excluded.
        if (req.resolution == Resolution::IgnoreDuplicates || cols.empty()) {
            sql += " do nothing";
        } else {
            std::string sets;
            for (const auto &c : cols)
                sets += (sets.empty() ? "" : ", ") + quoteIdent(c) + " = excluded." + quoteIdent(c);
            sql += " do update set " + sets;
        }
    }

    BuiltQuery out;
    // With representation, the write runs in a CTE and returns the usual envelope with a null
    // total. Without it, the plain statement is marked Affected.
    if (req.representation) {
        sql += returningClause(scope, req, rel);
        out.statement.sql = "with _s as (" + sql + ") select null::bigint, count(*), coalesce(json_agg(_s), '[]')::text from _s";
    } else {
        out.statement.sql = sql;
        out.shape = Shape::Affected;
    }
    out.statement.params = std::move(params.values);
    return out;
}

BuiltQuery buildUpdate(const Catalog &catalog, const RestRequest &req)
{
    const Relation &rel = requireRelation(catalog, req.target);
    const Scope scope{&rel, rel.name};
    const json body = parseBody(req.body);
    if (!body.is_object())
        throw ApiError(400, "PGRST102", "Empty or invalid json", "The body of an update must be one JSON object");
    const auto cols = payloadColumns(rel, json::array({body}), req.query);
    // This runs after payloadColumns, so an unknown body key is reported before a limit or offset
    // error.
    if (nonNegative(req.query, "limit") || nonNegative(req.query, "offset"))
        parseError("limit parameter", "limit and offset are not supported on updates");

    Params params;
    // The body is bound first as $1, so where placeholders start at $2.
    const std::string value = params.bind(body.dump(-1, ' ', false, json::error_handler_t::replace));
    const std::string where = whereClause(scope, params, req.query);
    // An update without any filter is refused.
    if (where.empty())
        throw ApiError(400, "21000", "UPDATE requires a WHERE clause");
    BuiltQuery out;
    if (cols.empty()) {
        // Nothing to change: answer with the selected rows unchanged.
        RestRequest read = req;
        read.countExact = false;
        out = buildRead(catalog, read);
        out.readOnly = false;
        if (!req.representation)
            out.shape = Shape::Affected;
        return out;
    }
    std::string sets;
    for (const auto &c : cols)
        sets += (sets.empty() ? "" : ", ") + quoteIdent(c) + " = _j." + quoteIdent(c);
    // The single body row comes from json_populate_record; only payload columns are assigned, from
    // _j.
    std::string sql = "update " + qualified(rel) + " as " + kTableAlias + " set " + sets
        + " from (select * from json_populate_record(null::" + qualified(rel) + ", " + value + "::json)) as _j" + where;
    if (req.representation) {
        sql += returningClause(scope, req, rel);
        out.statement.sql = "with _s as (" + sql + ") select null::bigint, count(*), coalesce(json_agg(_s), '[]')::text from _s";
    } else {
        out.statement.sql = sql;
        out.shape = Shape::Affected;
    }
    out.statement.params = std::move(params.values);
    return out;
}

BuiltQuery buildDelete(const Catalog &catalog, const RestRequest &req)
{
    const Relation &rel = requireRelation(catalog, req.target);
    const Scope scope{&rel, rel.name};
    if (nonNegative(req.query, "limit") || nonNegative(req.query, "offset"))
        parseError("limit parameter", "limit and offset are not supported on deletes");
    Params params;
    const std::string where = whereClause(scope, params, req.query);
    // A delete without any filter is refused.
    if (where.empty())
        throw ApiError(400, "21000", "DELETE requires a WHERE clause");
    std::string sql = "delete from " + qualified(rel) + " as " + kTableAlias + where;
    BuiltQuery out;
    if (req.representation) {
        sql += returningClause(scope, req, rel);
        out.statement.sql = "with _s as (" + sql + ") select null::bigint, count(*), coalesce(json_agg(_s), '[]')::text from _s";
    } else {
        out.statement.sql = sql;
        out.shape = Shape::Affected;
    }
    out.statement.params = std::move(params.values);
    return out;
}

bool isJsonType(const std::string &t)
{
    return t == "json" || t == "jsonb";
}

BuiltQuery buildRpc(const Catalog &catalog, const RestRequest &req)
{
    // GET and HEAD take arguments from the query string and mark the call read-only; other methods
    // take one JSON object body.
    const bool viaGet = req.method == Method::Get || req.method == Method::Head;
    json args = json::object();
    std::set<std::string> argParams;
    if (!viaGet) {
        args = parseBody(req.body);
        if (!args.is_object())
            throw ApiError(400, "PGRST102", "Empty or invalid json", "The arguments of a function call must be one JSON object");
    }

    auto range = catalog.functions.equal_range(req.target);
    if (viaGet) {
        // Query items that name an argument of some overload are arguments; the rest are filters.
        std::set<std::string> names;
        for (auto it = range.first; it != range.second; ++it)
            for (const auto &a : it->second.args)
                names.insert(a.name);
        for (const auto &[name, value] : req.query)
            if (names.count(name) && !isReservedParam(name)) {
                // Query values go into the argument object as JSON strings, and json_to_record
                // later converts them by declared type.
                args[name] = value;
                argParams.insert(name);
            }
    }
    std::set<std::string> keys;
    for (const auto &[k, v] : args.items())
        keys.insert(k);

    const Function *chosen = nullptr;
    bool singleJson = false;
    // The first overload in multimap order wins. It must receive every argument without a default,
    // and every supplied key must name one of its arguments. For f(a, b default), {a} and {a,b}
    // match, but {b} and {a,c} do not.
    for (auto it = range.first; it != range.second && !chosen; ++it) {
        const Function &f = it->second;
        std::set<std::string> names;
        bool ok = true;
        for (std::size_t i = 0; i < f.args.size(); ++i) {
            const auto &a = f.args[i];
            names.insert(a.name);
            // defaults counts trailing arguments, so the first size minus defaults are required.
            const bool required = i < f.args.size() - static_cast<std::size_t>(f.defaults);
            if (required && !keys.count(a.name))
                ok = false;
        }
        for (const auto &k : keys)
            if (!names.count(k))
                ok = false;
        if (ok)
            chosen = &f;
    }
    // Fallback for body calls only: a function with one unnamed json or jsonb argument receives
    // the raw body.
    for (auto it = range.first; it != range.second && !chosen; ++it) {
        const Function &f = it->second;
        if (!viaGet && f.args.size() == 1 && f.args[0].name.empty() && isJsonType(f.args[0].type)) {
            chosen = &f;
            singleJson = true;
        }
    }
    if (!chosen) {
        std::string list;
        for (const auto &k : keys)
            list += (list.empty() ? "" : ", ") + k;
        // The 404 lists the supplied keys so the caller sees which signature was sought.
        throw ApiError(404, "PGRST202", "Could not find the function public." + req.target + "(" + list + ") in the schema cache",
                       "Searched for the function public." + req.target + (list.empty() ? " without parameters" : " with parameters " + list)
                           + " or with a single unnamed json/jsonb parameter, but no matches were found in the schema cache.");
    }
    const Function &f = *chosen;

    Params params;
    std::string call = quoteIdent(f.schema) + "." + quoteIdent(f.name) + "(";
    std::string from;
    if (singleJson) {
        // The raw body text is bound and cast to the argument's type; an empty body sends {}.
        call += params.bind(req.body.empty() ? "{}" : req.body) + "::" + f.args[0].type;
    } else if (!keys.empty()) {
        std::string defs, named;
        for (const auto &a : f.args) {
            if (!keys.count(a.name))
                continue;
            defs += (defs.empty() ? "" : ", ") + quoteIdent(a.name) + " " + a.type;
            named += (named.empty() ? "" : ", ") + quoteIdent(a.name) + " := _a." + quoteIdent(a.name);
        }
        call += named;
        from = "json_to_record(" + params.bind(args.dump(-1, ' ', false, json::error_handler_t::replace)) + "::json) as _a(" + defs + ")";
    }
    call += ")";

    BuiltQuery out;
    out.readOnly = viaGet;
    // A void call is a plain select marked Void; query filters and pagination are not applied.
    if (f.returnsVoid) {
        out.statement.sql = "select " + call + (from.empty() ? "" : " from " + from);
        out.shape = Shape::Void;
    } else if (!f.returnsSet && !f.returnsComposite) {
        // A scalar result is one envelope row with count 1 and the value as JSON.
        out.statement.sql = "select null::bigint, 1::bigint, to_json(" + call + ")::text" + (from.empty() ? "" : " from " + from);
        out.shape = Shape::Scalar;
    } else {
        // The call sits in FROM, laterally after the argument record, aliased _t so that filters
        // and select refer to _t.col.
        const std::string source = from.empty() ? call + " as " + kTableAlias : from + " cross join lateral " + call + " as " + kTableAlias;
        // With no relation, column names are only quoted; the database rejects unknown ones.
        const Scope scope{nullptr, f.name};
        // Filters and order apply only to composite results. Argument query items are skipped so
        // they are not also used as filters.
        const std::string where = f.returnsComposite ? whereClause(scope, params, req.query, argParams) : std::string();
        const std::string order = f.returnsComposite ? orderClause(scope, req.query) : std::string();
        const std::string page = pagination(params, req.query, out.offset);
        if (f.returnsComposite) {
            const std::string select = selectList(scope, req.query, f.name);
            const std::string total = req.countExact ? "(select count(*) from " + source + where + ")" : "null::bigint";
            out.statement.sql = rowsEnvelope("select " + select + " from " + source + where + order + page, total);
        } else {
            const std::string total = req.countExact ? "(select count(*) from " + source + ")" : "null::bigint";
            // Set elements are aggregated as _s.v; only pagination applies here.
            out.statement.sql = "select " + total + ", count(*), coalesce(json_agg(_s.v), '[]')::text from (select "
                + kTableAlias + " as v from " + source + page + ") as _s";
        }
        // A composite function that is not set-returning yields one row, so it is marked singular.
        out.singular = !f.returnsSet;
    }
    out.statement.params = std::move(params.values);
    return out;
}

}

// Embedded quotes are doubled: a"b gives "a""b".
std::string quoteIdent(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string arrayLiteral(const std::vector<std::string> &items)
{
    std::string out = "{";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ',';
        out += '"';
        for (char c : items[i]) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

bool isReservedParam(std::string_view name)
{
    // Reserved names never become filters or function arguments.
    return name == "select" || name == "order" || name == "limit" || name == "offset" || name == "columns"
        || name == "on_conflict" || name == "or" || name == "and" || name == "not.or" || name == "not.and"
        || name == "apikey";
}

BuiltQuery buildQuery(const Catalog &catalog, const RestRequest &request)
{
    // NUL characters are rejected before dispatch for every target, in query items as well as the
    // body.
    for (const auto &[name, value] : request.query)
        if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
            throw ApiError(400, "PGRST100", "\"failed to parse query parameters\"", "NUL characters are not allowed");
    if (request.body.find('\0') != std::string::npos)
        throw ApiError(400, "PGRST102", "Empty or invalid json");
    // A function call is dispatched before the method; other targets go by method, and anything
    // else answers 405.
    if (request.rpc)
        return buildRpc(catalog, request);
    switch (request.method) {
    case Method::Get:
    case Method::Head:
        return buildRead(catalog, request);
    case Method::Post:
        return buildInsert(catalog, request);
    case Method::Patch:
        return buildUpdate(catalog, request);
    case Method::Delete:
        return buildDelete(catalog, request);
    }
    throw ApiError(405, "PGRST117", "Unsupported HTTP method");
}

}
