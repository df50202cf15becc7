// Operations of the road-name and house-number records.

#include <algorithm>
#include <cstdlib>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbHouseNumberRange.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Tailor/AssertionHandler.h"

bool DbRoadName::SignPostAttribute::operator==(const SignPostAttribute& o) const
{
    // The address test is only a shortcut for comparing an object with itself; the result rests on
    // the six fields.
    return this == &o || (m_directionAB == o.m_directionAB && m_isRoute == o.m_isRoute &&
                          m_isExitNumber == o.m_isExitNumber && m_isOfficialName == o.m_isOfficialName &&
                          m_isCompassDirection == o.m_isCompassDirection && m_signTextType == o.m_signTextType);
}

// Searches by text, loading each string in turn. kind is the position in the lists array: 0
// official, 1 alternate, 2 route number. A text found in several lists is reported for the first
// of them.
void DbRoadName::FindNameIndex(const std::string& text, const dbReference<DbRoadName>& roadName, uint32_t& kind,
                               uint32_t& index)
{
    DbRoadName rn;
    if (load(roadName, rn)) {
        const dbArray<dbReference<DbString>>* lists[3] = {&rn.m_officialNames, &rn.m_alternateNames,
                                                          &rn.m_routeNumberNames};
        for (uint32_t k = 0; k < 3; ++k) {
            for (size_t i = 0; i < lists[k]->size(); ++i) {
                DbString s;
                // A string that cannot be loaded is passed over but keeps its place, so index
                // remains the position in the stored list.
                if (load((*lists[k])[i], s) && s.m_text == text) {
                    kind = k;
                    index = uint32_t(i);
                    return;
                }
            }
        }
    }
    AssertionFailed("DbRoadName", 126);
    // Kind 2 is also a valid answer, so only the index 0xFFFFFFFF tells that nothing was found.
    kind = 2;
    index = 0xFFFFFFFF;
}

namespace {
// Order does not matter: equal sizes, and each entry of a occurs somewhere in b. The search is
// quadratic, which suits short lists.
bool SameList(const dbArray<dbReference<DbString>>& a, const dbArray<dbReference<DbString>>& b)
{
    if (a.size() != b.size())
        return false;
    for (const auto& r : a) {
        bool found = false;
        for (const auto& o : b)
            found = found || o == r;
        if (!found)
            return false;
    }
    return true;
}
} // namespace

// Compares references, not texts: two DbString rows with the same text count as different names.
bool DbRoadName::HasSameNameLists(const DbRoadName& other) const
{
    return SameList(m_officialNames, other.m_officialNames) && SameList(m_alternateNames, other.m_alternateNames) &&
           SameList(m_routeNumberNames, other.m_routeNumberNames) && SameList(m_signPosts, other.m_signPosts) &&
           SameList(m_additionalInfo, other.m_additionalInfo);
}

bool DbRoadName::IsSameName(const DbRoadName& other) const
{
    // The lists are compared first because they are in memory, while finding the smallest units
    // may load a street from the database.
    if (!HasSameNameLists(other))
        return false;
    dbReference<DbSmallestUnit> a, b;
    GetFirstSmallestUnit(a);
    other.GetFirstSmallestUnit(b);
    return a == b;
}

void DbRoadName::GetFirstSmallestUnit(dbReference<DbSmallestUnit>& unit) const
{
    unit.setNull();
    // The first street decides alone: when it cannot be loaded the unit stays null, and
    // m_smallestUnits is not used instead.
    if (!m_streets.empty()) {
        DbStreet street;
        if (load(m_streets[0], street))
            unit = street.m_smallestUnit;
        return;
    }
    if (!m_smallestUnits.empty())
        unit = m_smallestUnits[0];
}

// ---- DbHouseNumberRange --------------------------------------------------------------------

namespace {
// Orders the ends, since a range may run downwards. 64 bits leave room for Merge to subtract its
// step from the smallest 32-bit number.
void Bounds(const DbHouseNumberRange& r, int64_t& lo, int64_t& hi)
{
    lo = std::min<int64_t>(r.m_firstNumber, r.m_lastNumber);
    hi = std::max<int64_t>(r.m_firstNumber, r.m_lastNumber);
}
bool Odd(int32_t n)
{
    // Widened first, because the absolute value of the smallest int32_t does not fit in 32 bits.
    return (std::llabs(int64_t(n)) & 1) != 0;
}
} // namespace

int DbHouseNumberRange::GetDirection() const
{
    // 0 means a range of a single number, which Merge lets join either direction.
    return m_lastNumber > m_firstNumber ? 1 : m_lastNumber < m_firstNumber ? -1 : 0;
}

bool DbHouseNumberRange::Overlaps(const DbHouseNumberRange& b) const
{
    if (m_leftSide != b.m_leftSide)
        return false;
    int64_t minA, maxA, minB, maxB;
    Bounds(*this, minA, maxA);
    Bounds(b, minB, maxB);
    if (maxA < minB || maxB < minA)
        return false;
    if (m_mixed || b.m_mixed)
        return true;
    // The first number's parity stands for the whole unmixed range: 1-9 and 2-10 on one side do
    // not overlap, but they do once either is mixed.
    return Odd(m_firstNumber) == Odd(b.m_firstNumber);
}

// Joins two ranges that overlap or follow each other without a gap. On false, out is left
// untouched.
bool DbHouseNumberRange::Merge(const DbHouseNumberRange& a, const DbHouseNumberRange& b, DbHouseNumberRange& out)
{
    if (a.m_leftSide != b.m_leftSide || a.m_mixed != b.m_mixed)
        return false;
    int da = a.GetDirection(), db = b.GetDirection();
    // Negative only when one range runs up and the other down.
    if (da * db < 0)
        return false;
    if (!a.m_mixed && Odd(a.m_firstNumber) != Odd(b.m_firstNumber))
        return false;
    // Distance between neighbouring numbers: 2 when a range holds only odd or only even ones.
    int64_t step = a.m_mixed ? 1 : 2;
    int64_t minA, maxA, minB, maxB;
    Bounds(a, minA, maxA);
    Bounds(b, minB, maxB);
    // The range that starts lower must reach to within one step of the other: 1-9 joins 11-15
    // since 9 >= 11 - 2, but not 13-15.
    bool joins = minA <= minB ? maxA >= minB - step : maxB >= minA - step;
    if (!joins)
        return false;
    int32_t lo = int32_t(std::min(minA, minB)), hi = int32_t(std::max(maxA, maxB));
    // A single number takes the other's direction: 9-5 with 3 gives 9-3. All of this is worked out
    // before out is written, so out may be a or b itself.
    bool down = da < 0 || (da == 0 && db < 0);
    out.m_leftSide = a.m_leftSide;
    out.m_mixed = a.m_mixed;
    out.m_firstNumber = down ? hi : lo;
    out.m_lastNumber = down ? lo : hi;
    if (!out.Overlaps(a))
        AssertionFailed("DbHouseNumberRange", 248);
    if (!out.Overlaps(b))
        AssertionFailed("DbHouseNumberRange", 249);
    return true;
}
