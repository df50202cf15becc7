// Operations of the geocoding records: the administrative hierarchy, smallest units and streets.

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrativeCluster.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAlternativeAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbCountry.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbWorld.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/VyContainer/VyMap.h"

namespace {
typedef dbReference<DbAdministrative> AdminRef;

// Walks up from r through m_parent until pred holds; null when the chain ends (or comes back
// to an area it passed).
template <class Pred> AdminRef FindUpwards(AdminRef r, Pred pred)
{
    // Object ids already visited. If m_parent leads back to one of them, the insert fails and the
    // walk ends instead of looping forever.
    std::set<oid_t> seen;
    while (!r.isNull() && seen.insert(r.getOid()).second) {
        DbAdministrative a;
        if (!load(r, a))
            return {};
        // The starting area is tested too, so a caller gets r itself back when it already matches.
        if (pred(a))
            return r;
        r = a.m_parent;
    }
    return {};
}

// The zone most of the given zones are; ties go to the zone met first when the counting map is
// iterated. any = false when no zone was given.
int32_t MajorityZone(const std::vector<int32_t>& zones, bool& any)
{
    // One pass counts the votes per zone, a second picks the largest count. Zones 3, 5, 5 give the
    // counts 3:1 and 5:2, so the result is 5.
    VyMapExtL<int32_t, int32_t, int32_t, int32_t> counts;
    for (int32_t z : zones)
        counts[z] += 1;
    // An empty input also returns 0, and zone 0 can win a real vote, so callers need this flag to
    // tell the two apart.
    any = !zones.empty();
    int32_t best = 0, bestCount = 0;
    VyPosition pos = counts.GetStartPosition();
    while (pos) {
        int32_t zone = 0, count = 0;
        counts.GetNextAssoc(pos, zone, count);
        // The strict comparison keeps the earlier zone on a tie. With >= the last one iterated
        // would win.
        if (count > bestCount) {
            best = zone;
            bestCount = count;
        }
    }
    return best;
}

// One vote per unit, however many streets or clusters it has. A unit without referenced clusters
// is reported by GetExportZone and votes for zone 0.
std::vector<int32_t> UnitZones(const VyArrayExtL<dbReference<DbSmallestUnit>>& units)
{
    std::vector<int32_t> zones;
    for (int i = 0; i < units.GetSize(); ++i) {
        DbSmallestUnit u;
        load(units.GetAt(i), u);
        zones.push_back(u.GetExportZone());
    }
    return zones;
}

// Selects what CollectBelow adds and where it stops descending.
enum class Collect { Order8, Alternative, Regular, All };

// Depth-first walk over m_childs that appends to out and never tests area itself. Children that
// fail to load are skipped along with everything below them. Nothing removes duplicates, so an
// area listed under two parents is added twice.
void CollectBelow(const DbAdministrative& area, Collect what, DbAdministrative::AdminRefs& out, int depth)
{
    if (depth > 64)
        return; // a hierarchy this deep can only be a cycle
    for (const AdminRef& childRef : area.m_childs) {
        DbAdministrative child;
        if (!load(childRef, child))
            continue;
        switch (what) {
        case Collect::Order8:
            // A match ends this branch: an order-8 area nested below another order-8 area is not
            // collected. Alternative areas are passed through.
            if (child.IsOrder8())
                out.Add(childRef);
            else
                CollectBelow(child, what, out, depth + 1);
            break;
        case Collect::Alternative:
            if (child.IsAlternative())
                out.Add(childRef);
            else
                CollectBelow(child, what, out, depth + 1);
            break;
        case Collect::Regular:
            // Order-8 and alternative areas cut off their whole subtree here, so a regular area
            // below one of them is not collected.
            if (!child.IsOrder8() && !child.IsAlternative()) {
                out.Add(childRef);
                CollectBelow(child, what, out, depth + 1);
            }
            break;
        case Collect::All:
            out.Add(childRef);
            CollectBelow(child, what, out, depth + 1);
            break;
        }
    }
}

// The units whose area is owner in area and below it; with regularBelow also those of the areas
// below owner that are neither municipalities nor alternative areas (the units a municipality
// stores).
void CollectUnits(const DbAdministrative& area, const AdminRef& areaRef, const AdminRef& owner, bool regularBelow,
                  DbAdministrative::UnitRefs& out, int depth)
{
    // The owner itself is left out because the first half of the test below already accepts its
    // units.
    const bool ownToo = regularBelow && areaRef != owner && !area.IsOrder8() && !area.IsAlternative();
    // A unit counts by its m_administrative, not by the list it stands in, so a unit listed in a
    // lower area but assigned to owner is still found. Units of an area come before those of its
    // children, and GetSmallestUnitIndex depends on this order.
    for (const auto& u : area.m_smallestUnits) {
        DbSmallestUnit unit;
        if (load(u, unit) && (unit.m_administrative == owner || (ownToo && unit.m_administrative == areaRef)))
            out.Add(u);
    }
    if (depth > 64)
        return;
    // Order-8 and alternative children are still entered with regularBelow set. Their own units
    // are refused by ownToo, but units assigned to owner may be listed there.
    for (const AdminRef& childRef : area.m_childs) {
        DbAdministrative child;
        if (load(childRef, child))
            CollectUnits(child, childRef, owner, regularBelow, out, depth + 1);
    }
}

// The C library's atoi on this platform, without undefined behaviour for long digit strings.
int32_t AtoI(const char* text)
{
    // The value is parsed as 64 bits and then cut to the low 32, so "4294967297" (2^32 + 1) gives
    // 1. Text without leading digits gives 0.
    return int32_t(std::strtoll(text, nullptr, 10));
}
} // namespace

// ---- DbAdministrative ------------------------------------------------------------------------

bool DbAdministrative::HasChild(const dbReference<DbAdministrative>& r) const
{
    // Looks at direct children only, not at the levels below.
    for (const AdminRef& c : m_childs)
        if (c == r)
            return true;
    return false;
}

// Changes only this object's m_childs. The child's m_parent and writing this record back are left
// to the caller.
void DbAdministrative::AddChild(const dbReference<DbAdministrative>& r)
{
    if (HasChild(r))
        AssertionFailed("DbAdministrative", 58);
    m_childs.push_back(r);
}

// Takes the code of the lowest level: "7;12;345" gives 345. An empty text gives 0, and so does a
// text ending in a separator, such as "7;".
int32_t DbAdministrative::GetOwnOfficialCode() const
{
    const std::string& h = m_officialCodeHierarchy;
    // The last ";" (the first character is no separator); a single level is the whole text.
    for (size_t i = h.size(); i-- > 1;)
        if (h[i] == ';')
            return AtoI(h.c_str() + i + 1);
    return AtoI(h.c_str());
}

// Alternative areas are exempt: a negative code there does not count.
bool DbAdministrative::HasNegativeOfficialCode() const
{
    return GetOwnOfficialCode() < 0 && !IsAlternative();
}

// Looks only one level up, unlike DbSmallestUnit::GetOrder8, which climbs the whole chain. A
// parent that cannot be loaded gives false.
bool DbAdministrative::HasOrder8Parent() const
{
    if (IsCountry() || IsOrder8())
        AssertionFailed("DbAdministrative", 532);
    DbAdministrative parent;
    return load(m_parent, parent) && parent.IsOrder8();
}

// Returns r itself when r is a country, and null when the chain holds none.
dbReference<DbAdministrative> DbAdministrative::GetCountryArea(const dbReference<DbAdministrative>& r)
{
    return FindUpwards(r, [](const DbAdministrative& a) { return a.IsCountry(); });
}

void DbAdministrative::GetCountryCode(dbReference<DbCountryCode>& out) const
{
    // Cleared first so that the early return and a failed lookup both leave null rather than the
    // caller's old reference.
    out.setNull();
    if (!IsCountry()) {
        AssertionFailed("DbAdministrative", 503);
        return;
    }
    DbCountry country;
    load(m_country, country);
    dbCursor<DbCountryCode> c;
    const int n = c.select(dbQuery("m_id=", country.m_countryCode));
    // Exactly one record is expected per country number. None leaves out null; with several, the
    // one the cursor stands on is still returned after the report.
    if (n != 1)
        AssertionFailed("DbAdministrative", 508);
    if (n > 0)
        out = c.currentRef();
}

DbCoord DbAdministrative::GetRectCenter(const dbReference<DbAdministrative>& r)
{
    if (r.isNull()) {
        AssertionFailed("DbAdministrative", 520);
        return DbCoord();
    }
    DbAdministrative a;
    load(r, a);
    // The sum is formed in 64 bits because two int32 coordinates can overflow: 2000000000 and
    // 2100000000 add up to 4100000000, and half of that, 2050000000, fits again. The division
    // rounds toward zero.
    return DbCoord(int32_t((int64_t(a.m_rect.lowX()) + a.m_rect.highX()) / 2),
                   int32_t((int64_t(a.m_rect.lowY()) + a.m_rect.highY()) / 2));
}

// Finds the index by a linear search in the cluster's list. When the area or its cluster cannot be
// loaded the results are 0 and -1. When the cluster loads but does not list r, clusterId is set
// and index stays -1, so callers have to check index.
void DbAdministrative::GetClusterPosition(const dbReference<DbAdministrative>& r, int32_t& clusterId, int32_t& index)
{
    clusterId = 0;
    index = -1;
    DbAdministrative a;
    DbAdministrativeCluster c;
    if (!load(r, a) || !load(a.m_administrativeCluster, c))
        return;
    clusterId = c.m_clusterId;
    for (size_t i = 0; i < c.m_administratives.size(); ++i)
        if (c.m_administratives[i] == r) {
            index = int32_t(i);
            return;
        }
}

void DbAdministrative::CollectOrder8Descendants(AdminRefs& out) const
{
    CollectBelow(*this, Collect::Order8, out, 0);
}

void DbAdministrative::CollectAlternativeDescendants(AdminRefs& out) const
{
    CollectBelow(*this, Collect::Alternative, out, 0);
}

void DbAdministrative::CollectRegularDescendants(AdminRefs& out) const
{
    CollectBelow(*this, Collect::Regular, out, 0);
}

void DbAdministrative::CollectAllDescendants(AdminRefs& out) const
{
    CollectBelow(*this, Collect::All, out, 0);
}

// Searches below each listed area; the listed areas themselves are not added, even when they are
// order-8. If one entry lies below another, the same area can be appended twice.
void DbAdministrative::CollectOrder8Areas(const AdminRefs& list, AdminRefs& out)
{
    for (int i = 0; i < list.GetSize(); ++i) {
        DbAdministrative a;
        if (load(list.GetAt(i), a))
            a.CollectOrder8Descendants(out);
    }
}

void DbAdministrative::CollectAlternativeAreas(const AdminRefs& list, AdminRefs& out)
{
    for (int i = 0; i < list.GetSize(); ++i) {
        DbAdministrative a;
        if (load(list.GetAt(i), a))
            a.CollectAlternativeDescendants(out);
    }
}

// Searches the units listed directly in this area. out is left unchanged when the key is missing.
bool DbAdministrative::FindSmallestUnit(const std::string& key, dbReference<DbSmallestUnit>& out) const
{
    for (const auto& r : m_smallestUnits) {
        DbSmallestUnit u;
        if (load(r, u) && u.m_key == key) {
            out = r;
            return true;
        }
    }
    return false;
}

// The key alone decides whether a unit exists: a match is returned as it is, and its stored m_zip
// is not replaced by zip. self must be the reference of this very record, since it becomes the
// unit's m_administrative.
bool DbAdministrative::AddSmallestUnit(const dbReference<DbAdministrative>& self, const std::string& zip,
                                       const std::string& key, dbReference<DbSmallestUnit>& out)
{
    if (FindSmallestUnit(key, out))
        return true;
    DbSmallestUnit u;
    u.m_zip = zip;
    u.m_key = key;
    u.m_administrative = self;
    out = insert(u);
    // The unit is already stored by insert, but this list is changed only in memory. The caller
    // has to write the area back or the unit stays unlisted.
    m_smallestUnits.push_back(out);
    return false;
}

// Uses the zip as the key, so an area gets one unit per zip this way.
bool DbAdministrative::AddSmallestUnit(const dbReference<DbAdministrative>& self, const std::string& zip,
                                       dbReference<DbSmallestUnit>& out)
{
    return AddSmallestUnit(self, zip, zip, out);
}

void DbAdministrative::CollectSmallestUnits(const dbReference<DbAdministrative>& owner, UnitRefs& out) const
{
    // With regularBelow false the area reference is never compared, so owner can stand in for it
    // even when this record is another area.
    CollectUnits(*this, owner, owner, false, out, 0);
}

void DbAdministrative::CollectOrder8SmallestUnits(const dbReference<DbAdministrative>& self, UnitRefs& out) const
{
    // Also takes the units of regular areas below self.
    CollectUnits(*this, self, self, true, out, 0);
}

// The index is the zero-based position in the list built by CollectOrder8SmallestUnits for the
// nearest order-8 area. Reordering m_childs or m_smallestUnits, or adding entries, can therefore
// shift it. The list is rebuilt on each call, which is costly in a loop.
int32_t DbAdministrative::GetSmallestUnitIndex(const dbReference<DbAdministrative>& r,
                                               const dbReference<DbSmallestUnit>& u)
{
    bool metCountry = false;
    const AdminRef order8 = FindUpwards(r, [&](const DbAdministrative& a) {
        // The walk stops at the first country or order-8 area. A country reached before any
        // order-8 area is an error, but a country that is itself order-8 is accepted.
        if (a.IsCountry() && !a.IsOrder8())
            metCountry = true;
        return a.IsOrder8() || a.IsCountry();
    });
    if (metCountry || order8.isNull()) {
        AssertionFailed("DbAdministrative", 565);
        return -1;
    }
    DbAdministrative area;
    load(order8, area);
    UnitRefs units;
    area.CollectOrder8SmallestUnits(order8, units);
    for (int i = 0; i < units.GetSize(); ++i)
        if (units.GetAt(i) == u)
            return i;
    return -1;
}

// ownSize covers the area's own entry, totalSize adds its units' streets and the areas below. Both
// are equal for an area that is not order-8 or when namesOnly is set. target must refer to this
// record, as units are matched against it.
void DbAdministrative::GetExportSize(const dbReference<DbAdministrative>& target, uint32_t& ownSize,
                                     uint32_t& totalSize, bool namesOnly) const
{
    ownSize = 5 + DbString::GetExportSize(m_names);
    totalSize = ownSize;
    if (namesOnly || !IsOrder8())
        return;
    UnitRefs units;
    CollectSmallestUnits(target, units);
    // With a name size of 13 and two units, ownSize is 5 + 13 + 3 * 2 + 4 = 28. If the units have
    // 3 and 0 streets, they add 17 and 2, making totalSize 47.
    ownSize += 3 * uint32_t(units.GetSize()) + 4;
    totalSize = ownSize;
    for (int i = 0; i < units.GetSize(); ++i) {
        DbSmallestUnit u;
        load(units.GetAt(i), u);
        totalSize += 5 * uint32_t(u.m_streets.size()) + 2;
    }
    AdminRefs below;
    CollectAllDescendants(below);
    for (int i = 0; i < below.GetSize(); ++i) {
        DbAdministrative d;
        if (!load(below.GetAt(i), d))
            continue;
        uint32_t own = 0, total = 0;
        d.GetExportSize(below.GetAt(i), own, total, false);
        // below already holds every level, so only own is added for each area. A total that
        // differs means a nested order-8 area with content of its own, which this sum would not
        // cover.
        if (own != total)
            AssertionFailed("DbAdministrative", 367);
        totalSize += own;
    }
}

// Comparison callback in the form qsort takes, for arrays of area references. The order is by
// bytes, not by number, so "10" sorts before "9". Both records are loaded on each comparison.
int DbAdministrative::CompareByOfficialCodeHierarchy(const void* pa, const void* pb)
{
    DbAdministrative a, b;
    load(*static_cast<const AdminRef*>(pa), a);
    load(*static_cast<const AdminRef*>(pb), b);
    const int c = std::strcmp(a.m_officialCodeHierarchy.c_str(), b.m_officialCodeHierarchy.c_str());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// ---- DbWorld ---------------------------------------------------------------------------------

bool DbWorld::FindCountry(const std::string& name, dbReference<DbAdministrative>& out) const
{
    for (const AdminRef& r : m_countries) {
        DbAdministrative a;
        load(r, a);
        // A nameless country is reported and passed over, so the search goes on with the next one.
        if (a.m_names.empty()) {
            AssertionFailed("DbWorld", 93);
            continue;
        }
        DbString first;
        if (load(a.m_names[0], first) && first.m_text == name) {
            out = r;
            return true;
        }
    }
    return false;
}

bool DbWorld::AddCountry(const std::string& name, dbReference<DbAdministrative>& out)
{
    if (FindCountry(name, out))
        return true;
    DbAdministrative a;
    // The DbCountry is inserted first because the area is stored with this reference in it.
    a.m_country = insert(DbCountry());
    if (!a.IsCountry())
        AssertionFailed("DbWorld", 65);
    if (a.IsOrder8())
        AssertionFailed("DbWorld", 66);
    out = insert(a);
    // The caller must store this world record, and must give the new area its first name: until
    // then FindCountry reports and skips it, and a second call with the same name would create
    // another country.
    m_countries.push_back(out);
    return false;
}

void DbWorld::CollectCountryAreas(const std::vector<DbExportZone>& zones,
                                  VyArrayExtL<dbReference<DbAdministrative>>& out, bool order8) const
{
    for (const AdminRef& countryRef : m_countries) {
        DbAdministrative country;
        if (!load(countryRef, country))
            continue;
        DbAdministrative::AdminRefs found;
        if (order8)
            country.CollectOrder8Descendants(found);
        else
            country.CollectAlternativeDescendants(found);
        for (int i = 0; i < found.GetSize(); ++i) {
            DbAdministrative a;
            // The export zone is not in the area but in the record it refers to, DbOrder8 or
            // DbAlternativeAdministrative. An area whose record cannot be loaded is reported and
            // left out.
            load(found.GetAt(i), a);
            int32_t zone = 0;
            if (order8) {
                if (!a.IsOrder8())
                    AssertionFailed("DbWorld", 181);
                DbOrder8 o;
                if (!load(a.m_order8, o)) {
                    AssertionFailed("DbWorld", 182);
                    continue;
                }
                zone = o.m_exportZone;
            } else {
                if (!a.IsAlternative())
                    AssertionFailed("DbWorld", 190);
                DbAlternativeAdministrative o;
                if (!load(a.m_alternativeAdministrative, o)) {
                    AssertionFailed("DbWorld", 191);
                    continue;
                }
                zone = o.m_exportZone;
            }
            for (const DbExportZone& z : zones)
                if (z.m_zone == zone) {
                    out.Add(found.GetAt(i));
                    // Stops at the first match so that a zone listed twice in zones does not add
                    // the area twice.
                    break;
                }
        }
    }
}

// ---- export zones from units -----------------------------------------------------------------

void DbOrder8::SetExportZoneFromUnits(const VyArrayExtL<dbReference<DbSmallestUnit>>& units)
{
    bool any = false;
    m_exportZone = MajorityZone(UnitZones(units), any);
    // A majority for zone 0 is treated like no vote at all. Units in zones 4, 4, 7 give 4, while
    // 0, 0, 4 are reported and leave 0.
    if (!any || m_exportZone == 0) {
        AssertionFailed("DbOrder8", 84);
        m_exportZone = 0;
    }
}

void DbAlternativeAdministrative::SetExportZoneFromUnits(const VyArrayExtL<dbReference<DbSmallestUnit>>& units)
{
    bool any = false;
    m_exportZone = MajorityZone(UnitZones(units), any);
    if (!any || m_exportZone == 0) {
        AssertionFailed("DbAlternativeAdministrative", 100);
        m_exportZone = 0;
    }
}

// ---- DbSmallestUnit and DbStreet -------------------------------------------------------------

int32_t DbSmallestUnit::GetExportZone() const
{
    // One vote per referenced cluster, regardless of how many edges lie in it. The result is only
    // as current as m_referencedClusters, so call RebuildReferencedClusters after the streets or
    // their edges change.
    std::vector<int32_t> zones;
    for (const auto& c : m_referencedClusters) {
        DbRoutingCluster cluster;
        load(c, cluster);
        zones.push_back(cluster.m_exportZone);
    }
    bool any = false;
    const int32_t zone = MajorityZone(zones, any);
    if (!any) {
        AssertionFailed("DbSmallestUnit", 287);
        return 0;
    }
    return zone;
}

bool DbSmallestUnit::AddReferencedCluster(const dbReference<DbRoutingCluster>& c)
{
    for (const auto& r : m_referencedClusters)
        if (r == c)
            return false;
    m_referencedClusters.push_back(c);
    return true;
}

void DbSmallestUnit::RebuildReferencedClusters()
{
    // Emptied first so that clusters no longer used by a street drop out. The streets then share
    // this one list, which keeps a cluster used by several of them from being entered twice. The
    // record is not stored here.
    m_referencedClusters.clear();
    for (const auto& s : m_streets) {
        DbStreet street;
        if (load(s, street))
            street.CollectReferencedClusters(m_referencedClusters);
    }
}

// Names are compared exactly, including case, and the first match wins.
bool DbSmallestUnit::FindStreet(const std::string& name, dbReference<DbStreet>& out) const
{
    for (const auto& r : m_streets) {
        DbStreet s;
        if (load(r, s) && s.m_name == name) {
            out = r;
            return true;
        }
    }
    return false;
}

bool DbSmallestUnit::FindOrCreateStreet(const dbReference<DbSmallestUnit>& self, const std::string& name,
                                        int32_t majorId, dbReference<DbStreet>& out)
{
    if (FindStreet(name, out))
        return true;
    DbStreet s;
    s.m_name = name;
    s.m_smallestUnit = self;
    // majorId is used only for a new street; one found by name keeps the id it has.
    s.m_major_id = majorId;
    out = insert(s);
    m_streets.push_back(out);
    return false;
}

bool DbSmallestUnit::AddStreet(const dbReference<DbSmallestUnit>& self, const std::string& name,
                               const dbReference<DbRoutingEdge>& edge, int32_t majorId, dbReference<DbStreet>& out)
{
    // The street has to be in the database before the update cursor can open it by reference.
    const bool existed = FindOrCreateStreet(self, name, majorId, out);
    dbCursor<DbStreet> c(dbCursorForUpdate);
    if (DbStreet* s = c.at(out)) {
        s->AddEdge(edge);
        // AddEdge changes only the cursor's copy; without this call the edge would be lost.
        c.update();
    }
    return existed;
}

void DbSmallestUnit::GetOrder8(dbReference<DbAdministrative>& out) const
{
    // Starts at m_administrative itself, so an order-8 area directly above the unit is returned at
    // once.
    out = FindUpwards(m_administrative, [](const DbAdministrative& a) { return a.IsOrder8(); });
}

void DbStreet::CollectReferencedClusters(dbArray<dbReference<DbRoutingCluster>>& out) const
{
    for (const auto& e : m_edges) {
        DbRoutingEdge edge;
        if (!load(e, edge))
            continue;
        // out may already hold clusters of other streets, so the check covers the whole list and
        // not just this street's entries. Edges in clusters A, B, A added to a list holding B
        // append only A.
        bool listed = false;
        for (const auto& c : out)
            listed = listed || c == edge.m_cluster;
        if (!listed)
            out.push_back(edge.m_cluster);
    }
}
