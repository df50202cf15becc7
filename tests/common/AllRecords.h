#pragma once
// Every record of one class in the open database, in the order a plain select returns them.
// Include it as "tests/common/AllRecords.h".

#include <vector>

#include "DatabaseInterface/ProDatabase/dbCursor.h"

namespace qvftest {

template <class T> std::vector<T> AllRecords()
{
    std::vector<T> out;
    dbCursor<T> cursor;
    if (cursor.select() > 0) {
        do {
            out.push_back(*cursor.get());
        } while (cursor.next() != nullptr);
    }
    return out;
}

} // namespace qvftest
