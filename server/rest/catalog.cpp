// SPDX-License-Identifier: GPL-3.0-or-later
#include "rest/catalog.h"

#include "core/pg.h"

#include <nlohmann/json.hpp>

namespace vantrel::server::rest {

namespace {

// Lists the columns of every table, view, materialized view, foreign table and partitioned table
// in public. The left join keeps a relation without columns as one row whose column fields are
// null. Ordering by attnum keeps columns in declaration order.
const char *kRelationsSql = R"SQL(
select c.relname, a.attname, format_type(a.atttypid, a.atttypmod)
from pg_class c
join pg_namespace n on n.oid = c.relnamespace
left join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
where n.nspname = 'public' and c.relkind in ('r', 'v', 'm', 'f', 'p')
order by c.relname, a.attnum
)SQL";

// Primary key columns are ordered by their position in the index key, so a composite key keeps its
// declared column order.
const char *kPrimaryKeysSql = R"SQL(
select c.relname, a.attname
from pg_index i
join pg_class c on c.oid = i.indrelid
join pg_namespace n on n.oid = c.relnamespace
join pg_attribute a on a.attrelid = c.oid and a.attnum = any(i.indkey)
where n.nspname = 'public' and i.indisprimary
order by c.relname, array_position(i.indkey::int2[], a.attnum)
)SQL";

// Returns one row per plain function in public. The columns are: the default count, the set,
// composite or record, void and volatile flags, then the input arguments (modes in, inout,
// variadic) as JSON text [{n,t}]. It indexes proallargtypes when present so that positions line up
// with proargnames and proargmodes. An unnamed argument gets "".
const char *kFunctionsSql = R"SQL(
select p.proname, p.pronargdefaults, p.proretset,
       t.typtype = 'c' or (p.prorettype = 'record'::regtype), p.prorettype = 'void'::regtype,
       p.provolatile = 'v',
       coalesce((select json_agg(json_build_object('n', coalesce(p.proargnames[a.i], ''),
                                                   't', format_type(a.typ, null)) order by a.i)
                 from unnest(coalesce(p.proallargtypes, p.proargtypes::oid[])) with ordinality as a(typ, i)
                 where coalesce(p.proargmodes[a.i], 'i') in ('i', 'b', 'v')), '[]')::text
from pg_proc p
join pg_namespace n on n.oid = p.pronamespace
join pg_type t on t.oid = p.prorettype
where n.nspname = 'public' and p.prokind = 'f'
)SQL";

}

// Linear scan by name; the returned pointer points into columns and is nullptr when no column
// matches.
const Column *Relation::column(const std::string &wanted) const
{
    for (const auto &c : columns)
        if (c.name == wanted)
            return &c;
    return nullptr;
}

const Relation *Catalog::relation(const std::string &name) const
{
    auto it = relations.find(name);
    return it == relations.end() ? nullptr : &it->second;
}

// Runs the three queries in one pipeline, so results[0..2] follow statement order. On failure it
// reports the message through error when given and returns nullopt.
std::optional<Catalog> CatalogCache::load(pg::Connection &conn, std::string *error)
{
    std::vector<pg::Result> results;
    const std::vector<pg::Statement> statements{
        {kRelationsSql, {}, false},
        {kPrimaryKeysSql, {}, false},
        {kFunctionsSql, {}, false},
    };
    if (auto err = conn.pipeline(statements, results)) {
        if (error)
            *error = err->message;
        return std::nullopt;
    }
    Catalog catalog;
    const auto &rels = results[0];
    for (int r = 0; r < rels.rows(); ++r) {
        // operator[] creates the relation on its first row; later rows for the same relname append
        // further columns.
        auto &rel = catalog.relations[rels.text(r, 0)];
        rel.schema = "public";
        rel.name = rels.text(r, 0);
        // A column-less relation arrives as one row with a null attname; it stays registered with
        // an empty column list.
        if (!rels.isNull(r, 1))
            rel.columns.push_back({rels.text(r, 1), rels.text(r, 2)});
    }
    const auto &pks = results[1];
    for (int r = 0; r < pks.rows(); ++r) {
        // Key rows whose relation was not in the first result are dropped.
        auto it = catalog.relations.find(pks.text(r, 0));
        if (it != catalog.relations.end())
            it->second.primaryKey.push_back(pks.text(r, 1));
    }
    const auto &fns = results[2];
    for (int r = 0; r < fns.rows(); ++r) {
        Function f;
        f.schema = "public";
        f.name = fns.text(r, 0);
        f.defaults = std::stoi(fns.text(r, 1));
        // Booleans come back as text "t" or "f".
        f.returnsSet = fns.text(r, 2) == "t";
        f.returnsComposite = fns.text(r, 3) == "t";
        f.returnsVoid = fns.text(r, 4) == "t";
        f.isVolatile = fns.text(r, 5) == "t";
        for (const auto &a : nlohmann::json::parse(fns.text(r, 6)))
            f.args.push_back({a.at("n").get<std::string>(), a.at("t").get<std::string>()});
        // A multimap keeps every overload of a name under the same key.
        catalog.functions.emplace(f.name, std::move(f));
    }
    return catalog;
}

// Fast path under m_mutex only. On first use there is no catalog, so refresh is called with now as
// the miss time.
std::shared_ptr<const Catalog> CatalogCache::get(pg::Connection &conn)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_catalog)
            return m_catalog;
    }
    return refresh(conn, std::chrono::steady_clock::now());
}

std::shared_ptr<const Catalog> CatalogCache::refresh(pg::Connection &conn, std::chrono::steady_clock::time_point missedAt)
{
    std::lock_guard reload(m_reloadMutex);
    {
        std::lock_guard lock(m_mutex);
        // Another caller's reload that started after this miss has already seen everything that
        // existed at the miss. That caller returns its result instead of loading again.
        if (m_catalog && m_loadedAt > missedAt)
            return m_catalog;
    }
    // The start time, not the finish time, is recorded. A miss that happens during this load is
    // later than m_loadedAt, so that caller reloads in case the load missed the new object.
    const auto started = std::chrono::steady_clock::now();
    auto loaded = load(conn);
    std::lock_guard lock(m_mutex);
    // A failed load keeps the previous catalog, which may be null, and returns it.
    if (loaded) {
        m_catalog = std::make_shared<const Catalog>(std::move(*loaded));
        m_loadedAt = started;
    }
    return m_catalog;
}

}
