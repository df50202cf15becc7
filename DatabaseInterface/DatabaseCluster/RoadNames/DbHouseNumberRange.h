#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbHouseNumberRange {
    QVF_DB_RECORD(DbHouseNumberRange)
public:
    DbHouseNumberRange() = default;
    DbHouseNumberRange(const DbHouseNumberRange&) = default;
    DbHouseNumberRange& operator=(const DbHouseNumberRange&) = default;
    virtual ~DbHouseNumberRange() = default;
    DbHouseNumberRange(bool leftSide, bool mixed, int32_t first, int32_t last)
        : m_leftSide(leftSide), m_mixed(mixed), m_firstNumber(first), m_lastNumber(last)
    {
    }
    // +1 upwards, -1 downwards, 0 for a single number.
    int GetDirection() const;
    // Same side, intersecting intervals and (unless one is mixed) the same parity.
    bool Overlaps(const DbHouseNumberRange& other) const;
    // Joins two ranges that overlap or continue each other (gap of one step); false otherwise.
    static bool Merge(const DbHouseNumberRange& a, const DbHouseNumberRange& b, DbHouseNumberRange& out);

    bool m_leftSide = false;
    bool m_mixed = false;
    int32_t m_firstNumber = 0;
    int32_t m_lastNumber = 0;
};
