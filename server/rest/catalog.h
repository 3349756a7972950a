// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::server::pg {
class Connection;
}

namespace vantrel::server::rest {

struct Column {
    std::string name;
    std::string type; ///< format_type() text, e.g. "bigint", "text[]"
};

struct Relation {
    std::string schema;
    std::string name;
    std::vector<Column> columns;
    std::vector<std::string> primaryKey;

    const Column *column(const std::string &name) const;
};

struct FunctionArg {
    std::string name; ///< "" for an unnamed argument
    std::string type;
};

struct Function {
    std::string schema;
    std::string name;
    std::vector<FunctionArg> args; ///< input arguments in order
    int defaults = 0;              ///< trailing arguments with a default
    bool returnsSet = false;
    bool returnsComposite = false; ///< a row type (or a record of OUT arguments)
    bool returnsVoid = false;
    bool isVolatile = true;
};

/// What the REST interface exposes: the tables, views and functions of schema public.
struct Catalog {
    std::map<std::string, Relation> relations;
    std::multimap<std::string, Function> functions;

    const Relation *relation(const std::string &name) const;
};

/// Loads the catalog and keeps it, reloading when a request names something unknown so
/// objects created after start-up are found. Concurrent misses share one reload.
class CatalogCache {
public:
    std::shared_ptr<const Catalog> get(pg::Connection &conn);
    /// Reloads unless another reload finished after `missedAt`; returns the current catalog.
    std::shared_ptr<const Catalog> refresh(pg::Connection &conn, std::chrono::steady_clock::time_point missedAt);

    static std::optional<Catalog> load(pg::Connection &conn, std::string *error = nullptr);

private:
    std::mutex m_mutex;        ///< guards m_catalog and m_loadedAt
    std::mutex m_reloadMutex;  ///< one reload at a time, without blocking readers
    std::shared_ptr<const Catalog> m_catalog;
    std::chrono::steady_clock::time_point m_loadedAt;
};

}
