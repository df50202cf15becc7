#include "ImportFD/ImportFDNT/GeocodingFDNT/PostProcessingFDNT/CountrySpecificAdminPostProcessorFDNT.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <future>
#include <span>
#include <unordered_set>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAlternativeAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/DbReaderShelf.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "Import/GeocodingFI/AdministrativeHandlerFI.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/PostProcessingFDTA/AdministrativePostProcessorFDTA.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/WorkerPool.h"
#include "VyCommon/XLogger.h"

// The tables the street numbering of a country traces, read ahead whole (see the header): by
// object id, what the record-by-record reads of the tracing would give, a record not there
// missing as a failed read is.
class StreetNumberingTablesFDNT {
public:
    struct Edge {
        oid_t nodeA = 0, nodeB = 0, roadName = 0;
    };
    struct Street {
        std::string name;
        std::vector<oid_t> edges;
        oid_t unit = 0;
    };

    // False (nothing kept) when a table cannot be read so.
    bool Read(WorkerPool& pool);
    const Edge* EdgeOf(oid_t id) const { return id < m_edgeKnown.size() && m_edgeKnown[id] != 0 ? &m_edges[id] : nullptr; }
    const Street* StreetOf(oid_t id) const
    {
        return id < m_streetKnown.size() && m_streetKnown[id] != 0 ? &m_streets[id] : nullptr;
    }
    // The array field of the record; empty for a record not there.
    std::span<const oid_t> MeetingEdges(oid_t node) const { return m_meetingEdges.Of(node); }
    std::span<const oid_t> StreetsOfRoadName(oid_t roadName) const { return m_roadNameStreets.Of(roadName); }
    // Edge ids below this may be known.
    size_t EdgeLimit() const { return m_edges.size(); }
    uint32_t EdgeCount() const { return uint32_t(std::count(m_edgeKnown.begin(), m_edgeKnown.end(), uint8_t(1))); }

private:
    // One array field of every record of a table.
    struct Lists {
        std::vector<uint32_t> first; // by id, and one more: the end of the last list
        std::vector<oid_t> flat;
        std::span<const oid_t> Of(oid_t id) const
        {
            if (size_t(id) + 1 >= first.size())
                return {};
            return {flat.data() + first[id], size_t(first[id + 1] - first[id])};
        }
        // From the records as runs of id, count and the count references.
        void Take(const std::vector<oid_t>& runs);
    };
    // The tables at once, each in parts on the threads of the pool (none: on this thread).
    void ReadTables(ProDatabase& db, DbReaderShelf& readers, unsigned threads, WorkerPool& pool);

    std::vector<Edge> m_edges;
    std::vector<uint8_t> m_edgeKnown;
    std::vector<Street> m_streets;
    std::vector<uint8_t> m_streetKnown;
    Lists m_meetingEdges, m_roadNameStreets;
};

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

// Tables of fewer ids a worker than this are streamed by the calling thread.
constexpr oid_t kCountrySpecificAdminPostProcessorFDNTMinPart = 2048;

// One table read in id-range parts at once with the others (Plan adds a task per part), or by one
// stream on the calling thread (Records, when it has too few ids a part or a part could not be read
// in the order of the ids): take(id, record, out) appends what it keeps of a record; the records
// come out in the order of one stream over the table.
template <class T, class R> class TableInPartsFDNT {
public:
    using Take = std::function<void(oid_t, const T&, std::vector<R>&)>;
    TableInPartsFDNT(const dbFieldSet<T>& fields, Take take) : m_fields(fields), m_take(std::move(take)) {}

    void Plan(ProDatabase& db, unsigned threads, std::vector<std::function<bool()>>& tasks)
    {
        const oid_t largest = threads > 1 ? db.LargestId(T::DbTable()) : 0;
        const oid_t parts = std::min<oid_t>(oid_t(threads), largest / kCountrySpecificAdminPostProcessorFDNTMinPart);
        if (parts < 2)
            return;
        m_parts.resize(parts);
        for (oid_t k = 0; k < parts; ++k) {
            Part& part = m_parts[k];
            part.first = k == 0 ? 0 : oid_t(uint64_t(largest) * k / parts + 1);
            part.last = oid_t(uint64_t(largest) * (k + 1) / parts);
            part.task = tasks.size();
            tasks.push_back([this, &part] {
                dbStream<T> s(nullptr, m_fields, part.first, part.last);
                if (!s.Parted())
                    return false;
                while (const T* r = s.next())
                    m_take(s.currentId(), *r, part.kept);
                return true;
            });
        }
    }
    // done: by task, whether it read its part.
    std::vector<R> Records(const std::vector<char>& done)
    {
        std::vector<R> out;
        const bool parted = !m_parts.empty() && std::all_of(m_parts.begin(), m_parts.end(), [&done](const Part& p) {
            return p.task < done.size() && done[p.task] != 0;
        });
        if (parted) {
            for (Part& p : m_parts)
                out.insert(out.end(), std::make_move_iterator(p.kept.begin()), std::make_move_iterator(p.kept.end()));
            m_parts.clear();
            return out;
        }
        m_parts.clear();
        dbStream<T> s(m_fields);
        while (const T* r = s.next())
            m_take(s.currentId(), *r, out);
        return out;
    }

private:
    struct Part {
        oid_t first = 0, last = 0;
        size_t task = 0;
        std::vector<R> kept;
    };
    const dbFieldSet<T>& m_fields;
    Take m_take;
    std::vector<Part> m_parts;
};

// Every task on a worker through a connection of the shelf (a task that gets none leaves its part
// undone), and whether each did its part.
std::vector<char> OnNumberingReaders(ProDatabase& db, DbReaderShelf& readers, WorkerPool& pool,
                                     const std::vector<std::function<bool()>>& tasks)
{
    return RunOnShelfReaders(db, readers, pool, tasks.size(), [&tasks](size_t k) { return tasks[k](); });
}

} // namespace

void StreetNumberingTablesFDNT::Lists::Take(const std::vector<oid_t>& runs)
{
    oid_t last = 0;
    for (size_t i = 0; i + 1 < runs.size(); i += 2 + size_t(runs[i + 1]))
        last = std::max(last, runs[i]);
    std::vector<uint32_t> counts(size_t(last) + 1, 0);
    for (size_t i = 0; i + 1 < runs.size(); i += 2 + size_t(runs[i + 1]))
        counts[runs[i]] = runs[i + 1];
    first.assign(size_t(last) + 2, 0);
    for (size_t id = 0; id <= size_t(last); ++id)
        first[id + 1] = first[id] + counts[id];
    flat.resize(first.back());
    for (size_t i = 0; i + 1 < runs.size(); i += 2 + size_t(runs[i + 1]))
        std::copy_n(runs.begin() + std::ptrdiff_t(i + 2), runs[i + 1], flat.begin() + std::ptrdiff_t(first[runs[i]]));
}

bool StreetNumberingTablesFDNT::Read(WorkerPool& pool)
{
    ProDatabase* db = DbRoutingEdge::GetDatabase();
    if (db == nullptr || DbRoutingNode::GetDatabase() != db || DbRoadName::GetDatabase() != db ||
        DbStreet::GetDatabase() != db)
        return false;
    // The writer commits and shares its file while the workers read.
    const bool shared = pool.Threads() > 0 && !db->isReadOnly() && db->ShareFileWithReaders();
    bool read = true;
    try {
        DbReaderShelf readers(shared ? db : nullptr);
        ReadTables(*db, readers, shared ? pool.Threads() : 0, pool);
    } catch (...) {
        // Left to the reads record by record, which meet the failure where the tracing meets it.
        read = false;
    }
    // The readers are closed: the file is the writer's again.
    if (shared)
        db->KeepFileToItself();
    if (!read)
        *this = StreetNumberingTablesFDNT();
    return read;
}

void StreetNumberingTablesFDNT::ReadTables(ProDatabase& db, DbReaderShelf& readers, unsigned threads,
                                           WorkerPool& pool)
{
    static const dbFieldSet<DbRoutingEdge> kEdgeFields{"m_nodeA", "m_nodeB", "m_roadName"};
    static const dbFieldSet<DbRoutingNode> kNodeFields{"m_meetingEdges"};
    static const dbFieldSet<DbRoadName> kRoadNameFields{"m_streets"};
    static const dbFieldSet<DbStreet> kStreetFields{"m_name", "m_edges", "m_smallestUnit"};
    // A run of the list: id, count, the references.
    const auto appendRun = [](oid_t id, const auto& list, std::vector<oid_t>& out) {
        out.push_back(id);
        out.push_back(oid_t(list.size()));
        for (const auto& r : list)
            out.push_back(r.getOid());
    };
    struct IdEdge {
        oid_t id;
        Edge edge;
    };
    TableInPartsFDNT<DbRoutingEdge, IdEdge> edgeTable(kEdgeFields,
                                                      [](oid_t id, const DbRoutingEdge& e, std::vector<IdEdge>& out) {
                                                          out.push_back({id,
                                                                         {e.m_nodeA.getOid(), e.m_nodeB.getOid(),
                                                                          e.m_roadName.getOid()}});
                                                      });
    TableInPartsFDNT<DbRoutingNode, oid_t> nodeTable(
        kNodeFields, [appendRun](oid_t id, const DbRoutingNode& n, std::vector<oid_t>& out) {
            appendRun(id, n.m_meetingEdges, out);
        });
    TableInPartsFDNT<DbRoadName, oid_t> roadNameTable(
        kRoadNameFields,
        [appendRun](oid_t id, const DbRoadName& r, std::vector<oid_t>& out) { appendRun(id, r.m_streets, out); });
    TableInPartsFDNT<DbStreet, std::pair<oid_t, Street>> streetTable(
        kStreetFields, [](oid_t id, const DbStreet& s, std::vector<std::pair<oid_t, Street>>& out) {
            Street street;
            street.name = s.m_name;
            for (const auto& e : s.m_edges)
                street.edges.push_back(e.getOid());
            street.unit = s.m_smallestUnit.getOid();
            out.emplace_back(id, std::move(street));
        });
    std::vector<std::function<bool()>> tasks;
    edgeTable.Plan(db, threads, tasks);
    nodeTable.Plan(db, threads, tasks);
    roadNameTable.Plan(db, threads, tasks);
    streetTable.Plan(db, threads, tasks);
    const std::vector<char> done =
        tasks.empty() ? std::vector<char>() : OnNumberingReaders(db, readers, pool, tasks);

    const std::vector<IdEdge> edges = edgeTable.Records(done);
    oid_t lastEdge = 0;
    for (const IdEdge& e : edges)
        lastEdge = std::max(lastEdge, e.id);
    m_edges.assign(size_t(lastEdge) + 1, Edge());
    m_edgeKnown.assign(size_t(lastEdge) + 1, 0);
    for (const IdEdge& e : edges) {
        m_edges[e.id] = e.edge;
        m_edgeKnown[e.id] = 1;
    }
    m_meetingEdges.Take(nodeTable.Records(done));
    m_roadNameStreets.Take(roadNameTable.Records(done));
    std::vector<std::pair<oid_t, Street>> streets = streetTable.Records(done);
    oid_t lastStreet = 0;
    for (const auto& [id, street] : streets)
        lastStreet = std::max(lastStreet, id);
    m_streets.assign(size_t(lastStreet) + 1, Street());
    m_streetKnown.assign(size_t(lastStreet) + 1, 0);
    for (auto& [id, street] : streets) {
        m_streets[id] = std::move(street);
        m_streetKnown[id] = 1;
    }
}

namespace {

// What the street numbering reads of the cluster database, each record once per group: from the
// tables read ahead when there are any.
class NetworkReader {
public:
    explicit NetworkReader(const StreetNumberingTablesFDNT* tables = nullptr) : m_tables(tables) {}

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
        if (m_tables != nullptr) {
            if (const StreetNumberingTablesFDNT::Street* known = m_tables->StreetOf(id)) {
                s.name = known->name;
                s.edges = known->edges;
                s.order8 = Order8OfUnit(known->unit);
            }
        } else if (load(dbReference<DbStreet>(id), record)) {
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
        if (m_tables != nullptr) {
            const StreetNumberingTablesFDNT::Edge* known = m_tables->EdgeOf(id);
            if (known == nullptr)
                return false;
            out.nodeA = known->nodeA;
            out.nodeB = known->nodeB;
            out.roadName = known->roadName;
            return true;
        }
        static const dbFieldSet<DbRoutingEdge> kFields{"m_nodeA", "m_nodeB", "m_roadName"};
        DbRoutingEdge e;
        if (!load(dbReference<DbRoutingEdge>(id), e, kFields))
            return false;
        out.nodeA = e.m_nodeA.getOid();
        out.nodeB = e.m_nodeB.getOid();
        out.roadName = e.m_roadName.getOid();
        return true;
    }
    std::span<const oid_t> MeetingEdges(oid_t node)
    {
        if (m_tables != nullptr)
            return m_tables->MeetingEdges(node);
        static const dbFieldSet<DbRoutingNode> kFields{"m_meetingEdges"};
        return ListOf<DbRoutingNode>(m_nodes, node, kFields, &DbRoutingNode::m_meetingEdges);
    }
    std::span<const oid_t> StreetsOfRoadName(oid_t roadName)
    {
        if (m_tables != nullptr)
            return m_tables->StreetsOfRoadName(roadName);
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

    const StreetNumberingTablesFDNT* m_tables;
    std::unordered_map<oid_t, Street> m_streets;
    std::unordered_map<oid_t, oid_t> m_unitOrder8;
    std::unordered_map<oid_t, std::vector<oid_t>> m_nodes;
    std::unordered_map<oid_t, std::vector<oid_t>> m_roadNames;
};

} // namespace

// The edges one street's tracing visited: the ids below the dense limit marked with the number of
// the street's turn (Clear starts the next turn), the others in a set.
class VisitedEdgesFDNT {
public:
    explicit VisitedEdgesFDNT(size_t dense) : m_turns(dense, 0) {}
    size_t Dense() const { return m_turns.size(); }
    void Clear()
    {
        m_other.clear();
        if (++m_turn == 0) {
            std::fill(m_turns.begin(), m_turns.end(), 0);
            m_turn = 1;
        }
    }
    // False when the edge was visited before in this turn.
    bool Insert(oid_t edge)
    {
        if (edge < m_turns.size()) {
            if (m_turns[edge] == m_turn)
                return false;
            m_turns[edge] = m_turn;
            return true;
        }
        return m_other.insert(edge).second;
    }

private:
    std::vector<uint32_t> m_turns;
    uint32_t m_turn = 1;
    std::unordered_set<oid_t> m_other;
};

namespace {

// One group's tracing: street -> major id, name -> streets, and the road network read once.
class StreetTracer {
public:
    StreetTracer(const CountrySpecificAdminPostProcessorFDNT::Group& group,
                 CountrySpecificAdminPostProcessorFDNT::StreetMajors& majors,
                 CountrySpecificAdminPostProcessorFDNT::NamedStreets& names, const StreetNumberingTablesFDNT* tables)
        : m_majors(majors), m_names(names), m_network(tables)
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
    void Trace(oid_t edge, uint32_t major, const std::string& name, oid_t street, VisitedEdgesFDNT& visited)
    {
        std::vector<Call>& pending = m_pending;
        std::vector<oid_t>& extra = m_extra;
        pending.assign(1, Call{edge, street});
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
            if (!visited.Insert(call.edge))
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
                    const std::span<const oid_t> edges = m_network.MeetingEdges(node);
                    for (auto f = edges.rbegin(); f != edges.rend(); ++f)
                        pending.push_back({*f, next});
                }
            }
        }
    }

private:
    struct Call {
        oid_t edge, street;
    };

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
    // The stacks of Trace, kept from call to call.
    std::vector<Call> m_pending;
    std::vector<oid_t> m_extra;
};

} // namespace

CountrySpecificAdminPostProcessorFDNT::CountrySpecificAdminPostProcessorFDNT(AdministrativeHandlerFI* hierarchy)
    : m_hierarchy(hierarchy)
{
}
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
    StreetTracer tracer(group, majors, names, m_tables.get());
    const size_t dense = m_tables != nullptr ? m_tables->EdgeLimit() : 0;
    if (m_visitedEdges == nullptr || m_visitedEdges->Dense() != dense)
        m_visitedEdges = std::make_unique<VisitedEdgesFDNT>(dense);
    VisitedEdgesFDNT& visitedEdges = *m_visitedEdges;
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
                visitedEdges.Clear();
                // The street stays where the reader keeps it while the tracing reads others.
                const NetworkReader::Street& street = tracer.Network().StreetOf(streetRef.getOid());
                const std::string name = street.name;
                for (oid_t e : street.edges) {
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
                // The minor id alone is read and written: the street's other columns stay.
                static const dbFieldSet<DbStreet> kMinor{"m_minor_id"};
                DbStreet street;
                if (load(left[i], street, kMinor)) {
                    street.m_minor_id = int32_t(minor);
                    update(left[i], street, kMinor);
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
    // The tables of the tracing, read now, serve this country's numbering alone.
    struct Forget {
        std::unique_ptr<StreetNumberingTablesFDNT>& tables;
        std::unique_ptr<VisitedEdgesFDNT>& visited;
        ~Forget()
        {
            tables.reset();
            visited.reset();
        }
    } forget{m_tables, m_visitedEdges};
    if (m_readAhead) {
        auto tables = std::make_unique<StreetNumberingTablesFDNT>();
        WorkerPool& pool = m_pool != nullptr       ? *m_pool
                           : m_hierarchy != nullptr ? m_hierarchy->Workers()
                                                    : WorkerPool::Shared();
        if (tables->Read(pool))
            m_tables = std::move(tables);
    }
    m_edgesReadAhead = m_tables != nullptr ? m_tables->EdgeCount() : 0;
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
