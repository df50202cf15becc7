#include "ImportFD/ImportFDNT/GeocodingFDNT/PostProcessingFDNT/CountrySpecificAdminPostProcessorFDNT.h"

#include <algorithm>
#include <unordered_set>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAlternativeAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/PostProcessingFDTA/AdministrativePostProcessorFDTA.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {

const char* const kCountrySpecificAdminPostProcessorFDNTSource = "CountrySpecificAdminPostProcessorFDNT";
constexpr uint32_t kSummary = 0x10000004;
// A hierarchy deeper than this can only be a cycle.
constexpr int kCountrySpecificAdminPostProcessorFDNTMaxDepth = 64;

typedef dbReference<DbAdministrative> AdminRef;
typedef dbReference<DbSmallestUnit> UnitRef;

// The order-8 area at or above the area (the area itself when it is one); null when there is none
// below the country.
AdminRef Order8AtOrAbove(const AdminRef& ref, const DbAdministrative& area)
{
    if (area.IsOrder8())
        return ref;
    AdminRef up = area.m_parent;
    for (int depth = 0; !up.isNull() && depth < kCountrySpecificAdminPostProcessorFDNTMaxDepth; ++depth) {
        DbAdministrative a;
        if (!load(up, a) || a.IsCountry())
            return {};
        if (a.IsOrder8())
            return up;
        up = a.m_parent;
    }
    return {};
}

// The units the area lists whose owner is self, the order-8 area or the area itself; then, below the
// depth limit, those of its children that are no alternative areas.
void CollectListed(const AdminRef& ref, const DbAdministrative& area, const AdminRef& self, const AdminRef& order8,
                   std::unordered_set<oid_t>& seen, DbAdministrative::UnitRefs& out, int depth)
{
    static const dbFieldSet<DbSmallestUnit> kOwner{"m_administrative"};
    for (const UnitRef& u : area.m_smallestUnits) {
        DbSmallestUnit unit;
        if (!load(u, unit, kOwner))
            continue;
        const AdminRef& owner = unit.m_administrative;
        if ((owner == self || owner == order8 || owner == ref) && seen.insert(u.getOid()).second)
            out.Add(u);
    }
    if (depth >= kCountrySpecificAdminPostProcessorFDNTMaxDepth)
        return;
    for (const AdminRef& childRef : area.m_childs) {
        DbAdministrative child;
        if (load(childRef, child) && !child.IsAlternative())
            CollectListed(childRef, child, self, order8, seen, out, depth + 1);
    }
}

// What the street numbering reads of the cluster database, each record once per group.
class NetworkReader {
public:
    struct Street {
        std::string name;
        oid_t order8 = 0;
        std::vector<oid_t> edges;
    };
    struct Edge {
        oid_t nodeA = 0, nodeB = 0, roadName = 0;
    };

    const Street& StreetOf(oid_t id)
    {
        auto it = m_streets.find(id);
        if (it != m_streets.end())
            return it->second;
        Street s;
        DbStreet record;
        if (load(dbReference<DbStreet>(id), record)) {
            s.name = record.m_name;
            for (const auto& e : record.m_edges)
                s.edges.push_back(e.getOid());
            s.order8 = Order8OfUnit(record.m_smallestUnit.getOid());
        }
        return m_streets.emplace(id, std::move(s)).first->second;
    }
    oid_t Order8OfUnit(oid_t unit)
    {
        auto it = m_unitOrder8.find(unit);
        if (it != m_unitOrder8.end())
            return it->second;
        static const dbFieldSet<DbSmallestUnit> kOwner{"m_administrative"};
        DbSmallestUnit u;
        oid_t order8 = 0;
        if (load(UnitRef(unit), u, kOwner)) {
            DbAdministrative a;
            if (load(u.m_administrative, a))
                order8 = Order8AtOrAbove(u.m_administrative, a).getOid();
        }
        return m_unitOrder8.emplace(unit, order8).first->second;
    }
    bool EdgeOf(oid_t id, Edge& out)
    {
        static const dbFieldSet<DbRoutingEdge> kFields{"m_nodeA", "m_nodeB", "m_roadName"};
        DbRoutingEdge e;
        if (!load(dbReference<DbRoutingEdge>(id), e, kFields))
            return false;
        out.nodeA = e.m_nodeA.getOid();
        out.nodeB = e.m_nodeB.getOid();
        out.roadName = e.m_roadName.getOid();
        return true;
    }
    const std::vector<oid_t>& MeetingEdges(oid_t node)
    {
        static const dbFieldSet<DbRoutingNode> kFields{"m_meetingEdges"};
        return ListOf<DbRoutingNode>(m_nodes, node, kFields, &DbRoutingNode::m_meetingEdges);
    }
    const std::vector<oid_t>& StreetsOfRoadName(oid_t roadName)
    {
        static const dbFieldSet<DbRoadName> kFields{"m_streets"};
        return ListOf<DbRoadName>(m_roadNames, roadName, kFields, &DbRoadName::m_streets);
    }

private:
    // The references of one array field of a record, read once (empty for a record that cannot be
    // read).
    template <class Record, class Field>
    static const std::vector<oid_t>& ListOf(std::unordered_map<oid_t, std::vector<oid_t>>& cache, oid_t id,
                                            const dbFieldSet<Record>& fields, Field Record::*list)
    {
        auto it = cache.find(id);
        if (it != cache.end())
            return it->second;
        std::vector<oid_t> ids;
        Record record;
        if (id != 0 && load(dbReference<Record>(id), record, fields))
            for (const auto& r : record.*list)
                ids.push_back(r.getOid());
        return cache.emplace(id, std::move(ids)).first->second;
    }

    std::unordered_map<oid_t, Street> m_streets;
    std::unordered_map<oid_t, oid_t> m_unitOrder8;
    std::unordered_map<oid_t, std::vector<oid_t>> m_nodes;
    std::unordered_map<oid_t, std::vector<oid_t>> m_roadNames;
};

// One group's tracing: street -> major id, name -> streets, and the road network read once.
class StreetTracer {
public:
    StreetTracer(const CountrySpecificAdminPostProcessorFDNT::Group& group,
                 CountrySpecificAdminPostProcessorFDNT::StreetMajors& majors,
                 CountrySpecificAdminPostProcessorFDNT::NamedStreets& names)
        : m_majors(majors), m_names(names)
    {
        for (const AdminRef& a : group)
            m_group.insert(a.getOid());
    }
    NetworkReader& Network() { return m_network; }

    // Gives the street S, and every street of its name in the group reached from the edge E, the
    // major id M. The walk is the recursion "S gets M; stop at a visited edge; otherwise go on
    // with the next street T along the edges at node A, then those at node B, then along the
    // edges of the other same-named streets of E's road name" kept on a stack of pending calls,
    // so the calls run in the same order.
    void Trace(oid_t edge, uint32_t major, const std::string& name, oid_t street, std::unordered_set<oid_t>& visited)
    {
        struct Call {
            oid_t edge, street;
        };
        std::vector<Call> pending{{edge, street}};
        std::vector<oid_t> extra;
        while (!pending.empty()) {
            const Call call = pending.back();
            pending.pop_back();
            const auto known = m_majors.find(call.street);
            if (known != m_majors.end()) {
                if (known->second != major)
                    AssertionFailed(kCountrySpecificAdminPostProcessorFDNTSource, 469);
            } else {
                // A street joins its name's list when it gets its major id, so it is not there yet.
                m_names[m_network.StreetOf(call.street).name].push_back(dbReference<DbStreet>(call.street));
                m_majors.emplace(call.street, major);
            }
            if (!visited.insert(call.edge).second)
                continue;
            NetworkReader::Edge e;
            if (!m_network.EdgeOf(call.edge, e))
                continue;
            oid_t next = 0;
            extra.clear();
            if (e.roadName == 0)
                next = call.street;
            else if (FindSameNamedStreets(name, e.roadName, call.street, extra))
                next = call.street;
            else if (!extra.empty())
                next = extra.front();
            // Pushed in reverse, so they run in order: node A's edges, node B's, the extra streets.
            for (auto y = extra.rbegin(); y != extra.rend(); ++y) {
                const std::vector<oid_t>& edges = m_network.StreetOf(*y).edges;
                for (auto f = edges.rbegin(); f != edges.rend(); ++f)
                    pending.push_back({*f, *y});
            }
            if (next != 0) {
                for (oid_t node : {e.nodeB, e.nodeA}) {
                    const std::vector<oid_t>& edges = m_network.MeetingEdges(node);
                    for (auto f = edges.rbegin(); f != edges.rend(); ++f)
                        pending.push_back({*f, next});
                }
            }
        }
    }

private:
    // The streets of the road name other than street that have the name and lie in the group,
    // appended to out in the road name's order; true when the road name lists street itself.
    bool FindSameNamedStreets(const std::string& name, oid_t roadName, oid_t street, std::vector<oid_t>& out)
    {
        bool listed = false;
        for (oid_t y : m_network.StreetsOfRoadName(roadName)) {
            if (y == street) {
                listed = true;
                continue;
            }
            const NetworkReader::Street& s = m_network.StreetOf(y);
            if (s.name == name && m_group.count(s.order8) != 0)
                out.push_back(y);
        }
        return listed;
    }

    std::unordered_set<oid_t> m_group;
    CountrySpecificAdminPostProcessorFDNT::StreetMajors& m_majors;
    CountrySpecificAdminPostProcessorFDNT::NamedStreets& m_names;
    NetworkReader m_network;
};

} // namespace

CountrySpecificAdminPostProcessorFDNT::~CountrySpecificAdminPostProcessorFDNT() = default;

dbReference<DbAdministrative> CountrySpecificAdminPostProcessorFDNT::MarkedSmallestUnit::GetAdministrative() const
{
    static const dbFieldSet<DbSmallestUnit> kOwner{"m_administrative"};
    DbSmallestUnit unit;
    if (m_unit.isNull() || !load(m_unit, unit, kOwner)) {
        AssertionFailed(kCountrySpecificAdminPostProcessorFDNTSource, 72);
        return {};
    }
    return unit.m_administrative;
}

CountrySpecificAdminPostProcessorFDNT::Marks
CountrySpecificAdminPostProcessorFDNT::MakeMarks(const DbAdministrative& alternative)
{
    Marks marks(alternative.m_smallestUnits.size());
    for (size_t i = 0; i < marks.size(); ++i)
        marks[i].m_unit = alternative.m_smallestUnits[i];
    return marks;
}

CountrySpecificAdminPostProcessorFDNT::RemainingAreas::RemainingAreas(const DbAdministrative::AdminRefs& areas)
{
    for (const AdminRef& a : areas)
        if (m_left.emplace(a.getOid(), true).second)
            m_order.push_back(a.getOid());
}

dbReference<DbAdministrative> CountrySpecificAdminPostProcessorFDNT::RemainingAreas::First()
{
    while (m_next < m_order.size() && m_left.count(m_order[m_next]) == 0)
        ++m_next;
    return m_next < m_order.size() ? AdminRef(m_order[m_next]) : AdminRef();
}

bool CountrySpecificAdminPostProcessorFDNT::RemainingAreas::Take(const dbReference<DbAdministrative>& area)
{
    return m_left.erase(area.getOid()) != 0;
}

bool CountrySpecificAdminPostProcessorFDNT::FirstName(const DbAdministrative& area, std::string& text)
{
    text.clear();
    DbString first;
    if (area.m_names.empty() || !load(area.m_names[0], first))
        return false;
    text = first.m_text;
    return true;
}

std::string CountrySpecificAdminPostProcessorFDNT::BuiltUpCode(int32_t code)
{
    return std::to_string(int32_t(uint32_t(code) | 0x80000000u));
}

DbAdministrative::UnitRefs CountrySpecificAdminPostProcessorFDNT::UnitsOf(const dbReference<DbAdministrative>& ref,
                                                                          const DbAdministrative& area)
{
    DbAdministrative::UnitRefs out;
    const AdminRef order8 = area.IsAlternative() ? AdminRef() : Order8AtOrAbove(ref, area);
    if (order8.isNull()) {
        area.CollectSmallestUnits(ref, out);
        return out;
    }
    std::unordered_set<oid_t> seen;
    CollectListed(ref, area, ref, order8, seen, out, 0);
    return out;
}

DbAdministrative::UnitRefs CountrySpecificAdminPostProcessorFDNT::UnitsOf(const dbReference<DbAdministrative>& ref)
{
    DbAdministrative area;
    if (!load(ref, area))
        return DbAdministrative::UnitRefs();
    return UnitsOf(ref, area);
}

int CountrySpecificAdminPostProcessorFDNT::ComputePopulationShare(const dbReference<DbAdministrative>& ref,
                                                                  Marks& marks)
{
    DbAdministrative area;
    if (!load(ref, area))
        return 0;
    if (area.m_population <= 0) {
        if (area.IsOrder8() || area.m_parent.isNull() || m_shareDepth >= kCountrySpecificAdminPostProcessorFDNTMaxDepth)
            return 0;
        ++m_shareDepth;
        const int share = GetPopulationShare(area.m_parent, marks);
        --m_shareDepth;
        return share;
    }
    DbAdministrative::UnitRefs units;
    area.CollectSmallestUnits(ref, units);
    if (units.IsEmpty())
        return 0;
    uint32_t matches = 0;
    for (const UnitRef& u : units)
        for (MarkedSmallestUnit& m : marks)
            if (m.m_unit == u) {
                ++matches;
                m.m_marked = true;
            }
    const double share = double(matches) / double(units.GetSize());
    return int(double(area.m_population) * share);
}

void CountrySpecificAdminPostProcessorFDNT::UpdateAlternativePopulations(
    const dbReference<DbAdministrative>& countryRef)
{
    DbAdministrative country;
    if (!load(countryRef, country))
        return;
    DbAdministrative::AdminRefs alternatives;
    country.CollectAlternativeDescendants(alternatives);
    for (const AdminRef& ref : alternatives) {
        DbAdministrative alternative;
        if (!load(ref, alternative) || alternative.m_population <= 0)
            continue;
        Marks marks = MakeMarks(alternative);
        int64_t total = 0;
        for (size_t i = 0; i < marks.size(); ++i) {
            if (marks[i].m_marked)
                continue;
            const AdminRef owner = marks[i].GetAdministrative();
            if (!owner.isNull())
                total += ComputePopulationShare(owner, marks);
        }
        alternative.m_population = int32_t(std::min<int64_t>(total, INT32_MAX));
        update(ref, alternative);
    }
}

void CountrySpecificAdminPostProcessorFDNT::CollectLinkedOrder8Areas(RemainingAreas& remaining,
                                                                     const dbReference<DbAdministrative>& area,
                                                                     Group& group)
{
    // The recursion "take the area, mark its units; for each unit and each alternative area
    // listing it (once), go into the order-8 area of each of the alternative's units not yet
    // visited", with a frame per area on a stack of its own.
    struct Frame {
        std::vector<oid_t> units;
        size_t unit = 0;
        std::vector<oid_t> alternatives;
        size_t alternative = 0;
        std::vector<oid_t> members;
        size_t member = 0;
    };
    std::vector<Frame> frames;
    std::unordered_set<oid_t> visitedUnits, seenAlternatives;
    NetworkReader network;
    // Appends an area taken out of remaining and opens its frame (references into frames end here).
    auto enter = [&](const AdminRef& ref) {
        group.push_back(ref);
        Frame f;
        for (const UnitRef& u : UnitsOf(ref)) {
            f.units.push_back(u.getOid());
            visitedUnits.insert(u.getOid());
        }
        frames.push_back(std::move(f));
    };
    remaining.Take(area);
    enter(area);
    while (!frames.empty()) {
        Frame& f = frames.back();
        if (f.member < f.members.size()) {
            const oid_t v = f.members[f.member++];
            if (visitedUnits.count(v) != 0)
                continue;
            const AdminRef order8(network.Order8OfUnit(v));
            // An area already in the group is not entered twice.
            if (!order8.isNull() && remaining.Take(order8))
                enter(order8);
            continue;
        }
        if (f.alternative < f.alternatives.size()) {
            const oid_t x = f.alternatives[f.alternative++];
            if (!seenAlternatives.insert(x).second)
                continue;
            f.members.clear();
            f.member = 0;
            DbAdministrative alternative;
            if (load(AdminRef(x), alternative))
                for (const UnitRef& u : alternative.m_smallestUnits)
                    f.members.push_back(u.getOid());
            continue;
        }
        if (f.unit < f.units.size()) {
            const oid_t u = f.units[f.unit++];
            f.alternatives.clear();
            f.alternative = 0;
            f.members.clear();
            f.member = 0;
            static const dbFieldSet<DbSmallestUnit> kAlternatives{"m_altAdmins"};
            DbSmallestUnit unit;
            if (load(UnitRef(u), unit, kAlternatives))
                for (const AdminRef& a : unit.m_altAdmins)
                    f.alternatives.push_back(a.getOid());
            continue;
        }
        frames.pop_back();
    }
}

void CountrySpecificAdminPostProcessorFDNT::AssignMajorIds(const Group& group, StreetMajors& majors,
                                                           NamedStreets& names)
{
    StreetTracer tracer(group, majors, names);
    uint32_t major = 1;
    for (const AdminRef& areaRef : group) {
        for (const UnitRef& unitRef : UnitsOf(areaRef)) {
            static const dbFieldSet<DbSmallestUnit> kStreets{"m_streets"};
            DbSmallestUnit unit;
            if (!load(unitRef, unit, kStreets))
                continue;
            for (const dbReference<DbStreet>& streetRef : unit.m_streets) {
                if (majors.count(streetRef.getOid()) != 0)
                    continue;
                std::unordered_set<oid_t> visitedEdges;
                const NetworkReader::Street& street = tracer.Network().StreetOf(streetRef.getOid());
                const std::string name = street.name;
                const std::vector<oid_t> edges = street.edges;
                for (oid_t e : edges) {
                    tracer.Trace(e, major, name, streetRef.getOid(), visitedEdges);
                    if (majors.count(streetRef.getOid()) == 0)
                        AssertionFailed(kCountrySpecificAdminPostProcessorFDNTSource, 451);
                }
                ++major;
            }
        }
    }
}

void CountrySpecificAdminPostProcessorFDNT::AssignMinorIds(const StreetMajors& majors, const NamedStreets& names)
{
    for (const auto& [name, streets] : names) {
        if (streets.empty()) {
            AssertionFailed(kCountrySpecificAdminPostProcessorFDNTSource, 613);
            continue;
        }
        std::vector<dbReference<DbStreet>> left = streets;
        uint32_t minor = 0;
        while (!left.empty()) {
            m_biggestMinorId = std::max(m_biggestMinorId, minor);
            const auto majorOf = [&](const dbReference<DbStreet>& s) {
                const auto it = majors.find(s.getOid());
                return it != majors.end() ? it->second : 0u;
            };
            const uint32_t major = majorOf(left.back());
            for (size_t i = left.size(); i-- > 0;) {
                if (majorOf(left[i]) != major)
                    continue;
                DbStreet street;
                if (load(left[i], street)) {
                    street.m_minor_id = int32_t(minor);
                    update(left[i], street);
                }
                left.erase(left.begin() + std::ptrdiff_t(i));
            }
            ++minor;
        }
    }
}

void CountrySpecificAdminPostProcessorFDNT::NumberStreets(const dbReference<DbAdministrative>& countryRef)
{
    DbAdministrative country;
    if (!load(countryRef, country))
        return;
    DbAdministrative::AdminRefs order8s;
    country.CollectOrder8Descendants(order8s);
    RemainingAreas remaining(order8s);
    while (!remaining.IsEmpty()) {
        const AdminRef first = remaining.First();
        if (first.isNull())
            break;
        Group group;
        CollectLinkedOrder8Areas(remaining, first, group);
        StreetMajors majors;
        NamedStreets names;
        AssignMajorIds(group, majors, names);
        const size_t count = names.size();
        AssignMinorIds(majors, names);
        if (names.size() != count)
            AssertionFailed(kCountrySpecificAdminPostProcessorFDNTSource, 343);
    }
    std::string name;
    FirstName(country, name);
    XLogger::Instance()->Log(kSummary, "Biggest Minor ID In Country <%s>: %d", name.c_str(), int(m_biggestMinorId));
    m_biggestMinorId = 0;
}

dbReference<DbAdministrative>
CountrySpecificAdminPostProcessorFDNT::CreateAlternativeAdministrative(dbReference<DbAdministrative>& result,
                                                                       const dbReference<DbAdministrative>& areaRef,
                                                                       const VyArray<VyString>& components)
{
    result = AdminRef();
    DbAdministrative area;
    if (!load(areaRef, area))
        return result;
    if (area.IsAlternative())
        AssertionFailed(kCountrySpecificAdminPostProcessorFDNTSource, 115);
    if (area.IsOrder8())
        AssertionFailed(kCountrySpecificAdminPostProcessorFDNTSource, 116);
    if (components.GetSize() < 3) {
        AssertionFailed(kCountrySpecificAdminPostProcessorFDNTSource, 134);
        return result;
    }
    const std::string parentText = std::string(components[0].c_str()) + ";" + components[1].c_str();
    dbCursor<DbAdministrative> parents;
    const int found = parents.select(dbQuery("m_officialCodeHierarchy=", parentText));
    if (found != 1)
        AssertionFailed(kCountrySpecificAdminPostProcessorFDNTSource, 134);
    if (found == 0)
        return result;
    const AdminRef parentRef = parents.currentRef();

    DbAdministrative copy = area;
    copy.m_smallestUnits.clear();
    // The children stay the place's: their parent is the place.
    copy.m_childs.clear();
    copy.m_isAnonymouse = false;
    copy.m_alternativeAdministrative = insert(DbAlternativeAdministrative());
    copy.m_parent = parentRef;
    copy.m_officialCodeHierarchy = parentText + ";" + components[2].c_str();
    const AdminRef copyRef = insert(copy);
    AddAlternativeAdministratives(copyRef, copy, UnitsOf(areaRef, area));
    DbAdministrative parent;
    if (load(parentRef, parent)) {
        parent.AddChild(copyRef);
        update(parentRef, parent);
    }
    update(copyRef, copy);
    result = copyRef;
    return result;
}
