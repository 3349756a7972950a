// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/http_util.h"
#include "core/pg.h"
#include "rest/api_error.h"
#include "rest/catalog.h"

#include <string>
#include <vector>

namespace vantrel::server::rest {

enum class Method { Get, Head, Post, Patch, Delete };

enum class Resolution { None, MergeDuplicates, IgnoreDuplicates };

/// One REST request after the HTTP layer: which resource, its query items, body and preferences.
struct RestRequest {
    Method method = Method::Get;
    std::string target;          ///< relation name, or function name when rpc
    bool rpc = false;
    QueryItems query;
    std::string body;
    bool representation = false; ///< Prefer: return=representation
    bool countExact = false;     ///< Prefer: count=exact|planned|estimated
    Resolution resolution = Resolution::None;
};

/// How the single result row of a built statement is laid out.
enum class Shape {
    Rows,      ///< (total bigint or null, page count bigint, json array text)
    Affected,  ///< no rows: the command tag tells how many rows changed
    Scalar,    ///< (null, 1, json text of the one value)
    Void,      ///< the function returns nothing
};

struct BuiltQuery {
    pg::Statement statement;
    Shape shape = Shape::Rows;
    bool singular = false; ///< a function returning one composite value: answer an object
    bool readOnly = false;
    long long offset = 0;
};

/// Translates a request into one SQL statement over the catalog. Every identifier is checked
/// against the catalog (or, for a function's result, only quoted) and every value is a bound
/// parameter. Throws ApiError for anything malformed or unknown.
BuiltQuery buildQuery(const Catalog &catalog, const RestRequest &request);

/// Double-quotes an identifier, doubling embedded quotes.
std::string quoteIdent(std::string_view name);

/// A PostgreSQL array literal of the given texts, every element quoted.
std::string arrayLiteral(const std::vector<std::string> &items);

/// True when `name` is a reserved query parameter rather than a filter.
bool isReservedParam(std::string_view name);

}
