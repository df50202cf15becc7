#pragma once
// Internal: translation of a dbQuery into SQL over the tables of the layer.

#include <functional>
#include <string>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "DatabaseInterface/ProDatabase/dbQuery.h"

namespace dbquery {
struct Translation {
    std::string where;               // condition over alias t0 ("1" without condition)
    std::string orderBy;             // ORDER BY list, ends with t0.rowid
    std::vector<dbQueryValue> binds; // value of ?1, ?2, ...
};

// findTable: table descriptor by name (for references); hasRTree: an R-tree exists for
// (table, rectangle field). Throws dbException(QueryError) for an invalid query.
Translation Translate(const dbmeta::TableDesc& root, const dbQuery* query,
                      const std::function<const dbmeta::TableDesc*(const std::string&)>& findTable,
                      const std::function<bool(const std::string&, const std::string&)>& hasRTree);
} // namespace dbquery
