// Operations of the GDF record classes.

#include <algorithm>
#include <cstdlib>
#include <string>

#include "DatabaseInterface/DatabaseGDF/DBHelper/GDFName.h"
#include "DatabaseInterface/DatabaseGDF/DbEdge.h"
#include "DatabaseInterface/DatabaseGDF/DbGDFConfig.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbLocality.h"
#include "DatabaseInterface/DatabaseGDF/DbNewNode.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbXYZCoord.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/MercatorGeometry.h"

// ---- DbGDFConfig -----------------------------------------------------------------------------

int32_t DbGDFConfig::GetWorldRegion()
{
    dbCursor<DbGDFConfig> c;
    int n = c.select();
    // Only reports: with several records the function goes on and uses the one the cursor stands
    // on after select.
    if (n != 1)
        AssertionFailed("DbGDFConfig", 121);
    // A result of 0 is ambiguous for the caller, since 0 is also the default of m_worldRegion.
    if (n == 0 || c.get() == nullptr)
        return 0;
    return c->m_worldRegion;
}

bool DbGDFConfig::HasExportZone(int32_t zone) const
{
    for (const DbExportZone& z : m_exportZoneList)
        if (z.m_zone == zone)
            return true;
    return false;
}

// ---- DbPointFeature --------------------------------------------------------------------------

void DbPointFeature::NextUsedInLineFeature(dbReference<DbLineFeature>& out, int& pos,
                                           const dbReference<DbLineFeature>& excluded) const
{
    // Cleared first, so that every way out without a match leaves the caller a null reference.
    out.setNull();
    if (pos < 0) {
        AssertionFailed("DbPointFeature", 78);
        return;
    }
    const int size = int(m_usedInLineFeature.size());
    while (pos < size) {
        const dbReference<DbLineFeature>& entry = m_usedInLineFeature[size_t(pos)];
        // Moved on before the comparison, so pos already lies behind the entry that is returned
        // and the next call does not deliver it again.
        ++pos;
        if (entry != excluded) {
            out = entry;
            break;
        }
    }
    // Looks one entry ahead to spare the caller an empty round: in the list A, self with self
    // excluded, the first call returns A and sets pos to -1. Only the very last entry is examined,
    // so with A, self, self the second call still returns null, and callers must test out each
    // time.
    if (pos >= size || (pos == size - 1 && m_usedInLineFeature[size_t(pos)] == excluded))
        pos = -1;
}

// ---- DbLineFeature ---------------------------------------------------------------------------

uint32_t DbLineFeature::GetLength() const
{
    if (m_coordList.size() < 2)
        return 0;
    // Summed in centimetres and divided once at the end, so that fractions of a metre are not lost
    // per piece: three pieces of 150 cm give 4 m, where rounding each down would give 3. The
    // height m_z plays no part.
    uint64_t cm = 0;
    for (size_t i = 1; i < m_coordList.size(); ++i) {
        MercatorPosition a(m_coordList[i - 1].m_x, m_coordList[i - 1].m_y);
        MercatorPosition b(m_coordList[i].m_x, m_coordList[i].m_y);
        cm += uint32_t(MercatorPosition::DistanceCm(a, b));
    }
    return uint32_t(cm / 100);
}

dbReference<DbPointFeature> DbLineFeature::GetOtherEnd(const dbReference<DbPointFeature>& p) const
{
    // When both ends are the same point feature, this returns that same point.
    if (p == m_fromPoint)
        return m_toPoint;
    if (p == m_toPoint)
        return m_fromPoint;
    return {};
}

// ---- DbEdge ----------------------------------------------------------------------------------

namespace {
// The coordinate list of a node (empty when it cannot be read).
dbArray<DbXYZ> NodeCoordinates(const dbReference<DbNewNode>& nodeRef)
{
    DbNewNode node;
    DbXYZCoord xyz;
    // The second load needs the reference read by the first, so the order matters; a failure of
    // either gives the empty list.
    if (load(nodeRef, node) && load(node.m_xyz, xyz))
        return xyz.m_coordList;
    return {};
}

// An empty result can mean no geometry, an unreadable one or one without points, so
// CompareGeometry checks m_geometryPresent itself.
dbArray<DbXYZ> Geometry(const DbEdge& e)
{
    DbXYZCoord xyz;
    if (e.m_geometryPresent && load(e.m_geometry, xyz))
        return xyz.m_coordList;
    return {};
}

// The single coordinate of a node; line is the assertion reported when there is not exactly one.
DbXYZ SingleCoordinate(const dbReference<DbNewNode>& nodeRef, int line, bool& ok)
{
    dbArray<DbXYZ> c = NodeCoordinates(nodeRef);
    if (c.size() != 1) {
        // The comparison carries on after the report, with the first coordinate if there are
        // several and with (0, 0, 0) if there is none. The flag ok is only ever set to false here,
        // so the caller must start it as true.
        AssertionFailed("DbEdge", line);
        ok = false;
        return c.empty() ? DbXYZ() : c[0];
    }
    return c[0];
}
} // namespace

uint32_t DbEdge::AppendCoordinates(dbArray<DbXYZ>& out, bool reverse) const
{
    // Kept as an index because push_back may reallocate and invalidate iterators. With two points
    // already in out and three appended, start is 2 and a reversal touches positions 2 to 4 only.
    const size_t start = out.size();
    for (const DbXYZ& p : NodeCoordinates(m_fromNode))
        out.push_back(p);
    if (m_geometryPresent)
        for (const DbXYZ& p : Geometry(*this))
            out.push_back(p);
    for (const DbXYZ& p : NodeCoordinates(m_toNode))
        out.push_back(p);
    if (reverse)
        std::reverse(out.begin() + long(start), out.end());
    return uint32_t(out.size() - start);
}

int DbEdge::CompareGeometry(const DbEdge& other) const
{
    bool ok = true;
    const DbXYZ from = SingleCoordinate(m_fromNode, 117, ok);
    const DbXYZ otherFrom = SingleCoordinate(other.m_fromNode, 117, ok);
    // Once the start points match, the opposite direction is not tried, so this branch ends in 0
    // or 2.
    if (from == otherFrom) {
        if (m_geometryPresent != other.m_geometryPresent)
            return 2;
        if (m_geometryPresent && Geometry(*this) != Geometry(other))
            return 2;
        const DbXYZ to = SingleCoordinate(m_toNode, 159, ok);
        const DbXYZ otherTo = SingleCoordinate(other.m_toNode, 159, ok);
        return to == otherTo ? 0 : 2;
    }
    // The start points differ, so only the opposite direction is left, and for that the other edge
    // must end where this one starts.
    const DbXYZ otherTo = SingleCoordinate(other.m_toNode, 174, ok);
    if (otherTo != from)
        return 2;
    if (m_geometryPresent != other.m_geometryPresent)
        return 2;
    if (m_geometryPresent) {
        dbArray<DbXYZ> mine = Geometry(*this);
        dbArray<DbXYZ> theirs = Geometry(other);
        // Equal sizes are required before the loop, whose mirrored index would otherwise run
        // outside theirs. With three points, mine[0] is compared with theirs[2].
        if (mine.size() != theirs.size())
            return 2;
        for (size_t i = 0; i < mine.size(); ++i)
            if (mine[i] != theirs[theirs.size() - 1 - i])
                return 2;
    }
    // One pair of ends is already known to match; this checks the remaining pair.
    const DbXYZ to = SingleCoordinate(m_toNode, 217, ok);
    const DbXYZ otherFrom2 = SingleCoordinate(other.m_fromNode, 217, ok);
    return to == otherFrom2 ? 1 : 2;
}

// ---- DbLocality ------------------------------------------------------------------------------

void DbLocality::AppendNameKey(bool negative, VyArrayExtL<GDFName>& out) const
{
    // For a negative id the minus sign takes up one of the seven skipped places.
    const std::string digits = std::to_string(m_nameId);
    if (digits.size() < 7)
        AssertionFailed("DbLocality", 66);
    // The number the digits after the first seven spell (1234567890 gives 890), read as the
    // C library reads it into an int.
    const char* tail = digits.size() > 7 ? digits.c_str() + 7 : "";
    // Only the low 32 bits survive: a tail of 3000000000 becomes -1294967296 and triggers the
    // assertion below. An empty tail gives 0.
    uint32_t key = uint32_t(int32_t(std::strtoll(tail, nullptr, 10)));
    if (int32_t(key) < 0)
        AssertionFailed("DbLocality", 76);
    // Sets the top bit rather than negating, after the sign check so that the check sees the plain
    // number: 890 becomes -2147482758, not -890.
    if (negative)
        key |= 0x80000000u;
    out.Add(GDFName(std::to_string(int32_t(key)).c_str(), m_languageCode.c_str(), 0));
}

// ---- embedded values -------------------------------------------------------------------------

bool DbPassengerCarFlow::operator==(const DbPassengerCarFlow& o) const
{
    return m_directionOfTrafficFlow == o.m_directionOfTrafficFlow && m_throughTraffic == o.m_throughTraffic &&
           m_seasonRestricted == o.m_seasonRestricted && m_timeRestricted == o.m_timeRestricted;
}

void DbPassengerCarFlow::Reverse(DbPassengerCarFlow& out) const
{
    out = *this;
    // Tests the member and writes to out in exclusive branches, so passing the object itself as
    // out also works.
    if (m_directionOfTrafficFlow == 2)
        out.m_directionOfTrafficFlow = 3;
    else if (m_directionOfTrafficFlow == 3)
        out.m_directionOfTrafficFlow = 2;
}

bool DbSpeedLimit::operator==(const DbSpeedLimit& o) const
{
    return m_limit == o.m_limit && m_type == o.m_type && m_time == o.m_time;
}

bool DbGeneralAttributes::SameSpeedLimits(const dbArray<DbSpeedLimit>& a, const dbArray<DbSpeedLimit>& b)
{
    if (a.size() != b.size())
        return false;
    // Uses the equality of DbSpeedLimit, so the direction is ignored here too. The order of the
    // limits does not matter, and one entry of b may match several of a.
    for (const DbSpeedLimit& x : a)
        if (std::find(b.begin(), b.end(), x) == b.end())
            return false;
    return true;
}

bool DbGeneralAttributes::IsUndividedTwoWay() const
{
    // Only the value 1 counts as open both ways; the default 4 does not, so a freshly constructed
    // object gives false.
    return m_passengerCarFlow.m_directionOfTrafficFlow == 1 && !m_divided;
}
