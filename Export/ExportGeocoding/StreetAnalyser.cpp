// The street analysis of the street export (see StreetExporter.h).
#include <algorithm>
#include <exception>
#include <future>
#include <optional>
#include <unordered_set>

#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "Export/ExportGeocoding/StreetExporter.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/WorkerPool.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kStreetAnalyserSource = "StreetExporter";
// Edges of this layer may lack a road name without FilterSameName logging them.
constexpr uint8_t kBorderLayer = 7;

// The first association of a map in its iteration order.
uint32_t FirstKey(const VyMap<uint32_t, uint32_t, char, char>& map, char* value = nullptr)
{
    // An empty map gives key 0 and value 0, which cannot be told from a real association, so Run
    // tests for emptiness before it asks.
    VyPosition pos = map.GetStartPosition();
    uint32_t key = 0;
    char v = 0;
    if (pos != nullptr)
        map.GetNextAssoc(pos, key, v);
    if (value != nullptr)
        *value = v;
    return key;
}

} // namespace

// ---- NetworkCache ----------------------------------------------------------------------------
// The cache reads the few fields the analysis uses, not the whole records.

namespace {
// The set is built at the first call and then shared. Facts and places have separate field sets
// because a single load needs just one of them; AllEdgeFields serves the stream that fills both
// tables in one pass.
const dbFieldSet<DbRoutingEdge>& EdgeFields()
{
    static const dbFieldSet<DbRoutingEdge> fields{"m_nodeA", "m_nodeB", "m_roadName", "m_layer"};
    return fields;
}
const dbFieldSet<DbRoutingEdge>& PlaceFields()
{
    static const dbFieldSet<DbRoutingEdge> fields{"m_cluster", "m_outside", "m_targetId"};
    return fields;
}
const dbFieldSet<DbRoutingEdge>& AllEdgeFields()
{
    static const dbFieldSet<DbRoutingEdge> fields{"m_nodeA",   "m_nodeB",   "m_roadName", "m_layer",
                                                  "m_cluster", "m_outside", "m_targetId"};
    return fields;
}
const dbFieldSet<DbRoutingNode>& NodeFields()
{
    static const dbFieldSet<DbRoutingNode> fields{"m_meetingEdges"};
    return fields;
}
const dbFieldSet<DbRoadName>& NameFields()
{
    static const dbFieldSet<DbRoadName> fields{"m_officialNames", "m_alternateNames", "m_routeNumberNames"};
    return fields;
}
const dbFieldSet<DbRoutingCluster>& ClusterFields()
{
    static const dbFieldSet<DbRoutingCluster> fields{"m_layer", "m_clusterNumber", "m_routingEdges"};
    return fields;
}
const dbFieldSet<DbString>& TextField()
{
    static const dbFieldSet<DbString> fields{"m_text"};
    return fields;
}

// The largest object id of the table of T (0 without a database or records).
template <class T> oid_t LastId()
{
    // PrepareParts takes 0 to mean that there is nothing to divide and makes one whole part of the
    // table.
    ProDatabase* db = T::GetDatabase();
    return db != nullptr ? db->LargestId(T::DbTable()) : 0;
}
} // namespace

// Once the table is dense, the first value of an id wins and a later one is ignored. An id past
// the end enlarges both arrays: id 12 in a table of 10 slots makes it 13. That may move the
// values, so a reference handed out earlier must not be used after another Add.
template <class V> const V& StreetExporter::NetworkCache::Table<V>::Add(oid_t id, const V& value)
{
    if (!m_dense)
        return *m_read.emplace(id, value).first;
    if (id >= m_known.size()) {
        m_known.resize(size_t(id) + 1, 0);
        m_values.resize(size_t(id) + 1);
    }
    if (m_known[id] == 0) {
        m_known[id] = 1;
        m_values[id] = value;
    }
    return m_values[id];
}

// Switches from the map to arrays indexed by id, with one slot more than the largest id because
// ids are used unshifted: last 5 gives slots 0 to 5. Values read singly before are dropped, so the
// caller must also clear the list those values point into.
template <class V> void StreetExporter::NetworkCache::Table<V>::MakeDense(oid_t last)
{
    m_dense = true;
    m_read = IdMap<V>();
    m_values.assign(size_t(last) + 1, V{});
    // Known ids are marked apart from the values, since a default value can also be a genuine
    // record.
    m_known.assign(size_t(last) + 1, 0);
}

// With one range per table every part is whole, so ReadPart has no range it could refuse and its
// result need not be looked at.
void StreetExporter::NetworkCache::ReadAll()
{
    PrepareParts(1);
    for (uint32_t part = 0; part < PartCount(); ++part)
        ReadPart(part);
    FinishParts();
}

// Lays out the work for ReadPart, table by table and, within a table, by rising ids. FinishTable
// walks m_parts in this order and depends on it. A count of 0 is taken as 1.
void StreetExporter::NetworkCache::PrepareParts(uint32_t ranges)
{
    ranges = std::max<uint32_t>(ranges, 1);
    m_parts.clear();
    const oid_t largest[kTables] = {LastId<DbRoutingEdge>(), LastId<DbRoutingNode>(), LastId<DbRoutingCluster>(),
                                    LastId<DbString>(), LastId<DbRoadName>()};
    // The large tables in id ranges, the small ones whole.
    const uint32_t rangesOf[kTables] = {ranges, ranges, 1, 1, ranges};
    for (uint32_t table = 0; table < kTables; ++table) {
        const uint32_t n = largest[table] > 0 ? rangesOf[table] : 1;
        for (uint32_t k = 0; k < n; ++k) {
            Part part;
            part.table = table;
            part.whole = n == 1;
            // The ranges touch without overlapping: largest id 10 in 3 ranges gives 0-3, 4-6 and
            // 7-10. The product is formed in 64 bits so that large ids do not overflow before the
            // division. With more ranges than ids some come out empty, with first above last.
            part.first = k == 0 ? 0 : oid_t(uint64_t(largest[table]) * k / n + 1);
            part.last = oid_t(uint64_t(largest[table]) * (k + 1) / n);
            m_parts.push_back(std::move(part));
        }
    }
}

namespace {

// The records of one part: a stream over the whole table, or over its id range.
template <class T> class StreetAnalyserPartStream {
public:
    StreetAnalyserPartStream(const dbFieldSet<T>& fields, bool whole, oid_t first, oid_t last)
    {
        if (whole)
            m_stream.emplace(fields);
        else
            m_stream.emplace(nullptr, fields, first, last);
    }
    // False when a range cannot be streamed in the order of the ids.
    bool Usable(bool whole) const { return whole || m_stream->Parted(); }
    dbStream<T>& operator*() { return *m_stream; }

private:
    // Optional because the constructor picks one of two stream constructors at run time.
    std::optional<dbStream<T>> m_stream;
};

} // namespace

// Fills just its own Part and leaves the cache tables alone; FinishParts moves the records over.
// False means that the range could not be streamed by id: the part is then still empty, since the
// test comes before the first record. An index past the last part throws.
bool StreetExporter::NetworkCache::ReadPart(uint32_t index)
{
    Part& part = m_parts.at(index);
    switch (part.table) {
    case kEdgeTable: {
        StreetAnalyserPartStream<DbRoutingEdge> s(AllEdgeFields(), part.whole, part.first, part.last);
        if (!s.Usable(part.whole))
            return false;
        while (const DbRoutingEdge* e = (*s).next()) {
            Edge facts;
            facts.nodeA = uint32_t(e->m_nodeA.getOid());
            facts.nodeB = uint32_t(e->m_nodeB.getOid());
            facts.roadName = uint32_t(e->m_roadName.getOid());
            facts.layer = e->m_layer;
            Place place;
            place.cluster = uint32_t(e->m_cluster.getOid());
            place.outside = e->m_outside;
            place.targetId = e->m_targetId;
            // One record is split in two: the facts used when walking the network, and the place
            // needed for the cluster position. They go to separate tables in FinishTable.
            part.edges.push_back({(*s).currentId(), facts, place});
        }
        break;
    }
    case kNodeTable: {
        StreetAnalyserPartStream<DbRoutingNode> s(NodeFields(), part.whole, part.first, part.last);
        if (!s.Usable(part.whole))
            return false;
        while (const DbRoutingNode* n = (*s).next()) {
            Span span;
            // Positions count from the start of this part's own flat list; FinishTable shifts them
            // once the lists are joined.
            span.first = uint32_t(part.flat.size());
            for (const dbReference<DbRoutingEdge>& m : n->m_meetingEdges)
                part.flat.push_back(uint32_t(m.getOid()));
            span.count = uint32_t(part.flat.size()) - span.first;
            part.spans.emplace_back((*s).currentId(), span);
        }
        break;
    }
    case kClusterTable: {
        StreetAnalyserPartStream<DbRoutingCluster> s(ClusterFields(), part.whole, part.first, part.last);
        if (!s.Usable(part.whole))
            return false;
        while (const DbRoutingCluster* c = (*s).next()) {
            Cluster cluster;
            cluster.layer = c->m_layer;
            cluster.number = uint32_t(c->m_clusterNumber);
            cluster.edges.first = uint32_t(part.flat.size());
            for (const dbReference<DbRoutingEdge>& e : c->m_routingEdges)
                part.flat.push_back(uint32_t(e.getOid()));
            cluster.edges.count = uint32_t(part.flat.size()) - cluster.edges.first;
            part.clusters.emplace_back((*s).currentId(), cluster);
        }
        break;
    }
    case kStringTable: {
        StreetAnalyserPartStream<DbString> s(TextField(), part.whole, part.first, part.last);
        if (!s.Usable(part.whole))
            return false;
        while (const DbString* text = (*s).next()) {
            // The id is paired with the text's index inside this part, so the index must be taken
            // before the text is pushed.
            part.strings.emplace_back((*s).currentId(), uint32_t(part.texts.size()));
            part.texts.push_back(text->m_text);
        }
        break;
    }
    case kRoadNameTable: {
        StreetAnalyserPartStream<DbRoadName> s(NameFields(), part.whole, part.first, part.last);
        if (!s.Usable(part.whole))
            return false;
        while (const DbRoadName* r = (*s).next()) {
            Names lists;
            lists.first = uint32_t(part.flat.size());
            const dbArray<dbReference<DbString>>* kinds[3] = {&r->m_officialNames, &r->m_alternateNames,
                                                              &r->m_routeNumberNames};
            // The three lists stand one behind the other in the flat list, official, alternate,
            // then route numbers. Two official, one alternate and one route-number name take four
            // places from lists.first, with counts 2, 1, 1. ListsName and FindNameIndex rely on
            // this order.
            for (int k = 0; k < 3; ++k) {
                for (const dbReference<DbString>& ref : *kinds[k])
                    part.flat.push_back(uint32_t(ref.getOid()));
                lists.counts[k] = uint32_t(kinds[k]->size());
            }
            part.names.emplace_back((*s).currentId(), lists);
        }
        break;
    }
    default:
        return false;
    }
    return true;
}

// Moves the parts into the dense tables and must run after the ReadPart calls. With a pool each
// table is one task; the tasks share m_parts but change just the parts of their own table and that
// table's members.
void StreetExporter::NetworkCache::FinishParts(WorkerPool* pool)
{
    // The largest ids are read here: workers put the tables together in memory alone.
    const oid_t last[kTables] = {LastId<DbRoutingEdge>(), LastId<DbRoutingNode>(), LastId<DbRoutingCluster>(),
                                 LastId<DbString>(), LastId<DbRoadName>()};
    if (pool == nullptr) {
        for (uint32_t table = 0; table < kTables; ++table)
            FinishTable(table, last);
    } else {
        std::vector<std::future<void>> tables;
        // Declared after the vector it refers to, so it is destroyed first. The tasks hold "last"
        // by reference, which must outlive them also when a Submit throws.
        const InFlightWait wait(tables, [](std::future<void>& f) -> std::future<void>& { return f; });
        for (uint32_t table = 0; table < kTables; ++table)
            tables.push_back(pool->Submit([this, table, &last] { FinishTable(table, last); }));
        WaitForAll(tables);
    }
    // Must wait until all tables are finished, as the tasks walk this vector.
    m_parts.clear();
}

// Empties the table and its flat list together, because the stored spans are positions in that
// list, and then refills both from the parts.
void StreetExporter::NetworkCache::FinishTable(uint32_t table, const oid_t (&last)[kTables])
{
    switch (table) {
    case kEdgeTable:
        m_edges.MakeDense(last[kEdgeTable]);
        m_places.MakeDense(last[kEdgeTable]);
        break;
    case kNodeTable:
        m_nodes.MakeDense(last[kNodeTable]);
        m_meeting.clear();
        break;
    case kClusterTable:
        m_clusters.MakeDense(last[kClusterTable]);
        m_clusterEdges.clear();
        break;
    case kStringTable:
        m_strings.MakeDense(last[kStringTable]);
        m_texts.clear();
        break;
    case kRoadNameTable:
        m_roadNames.MakeDense(last[kRoadNameTable]);
        m_nameStrings.clear();
        break;
    default:
        return;
    }
    // The table's parts in the order of the ids: the lists come out as one pass over it gives them.
    for (Part& part : m_parts) {
        if (part.table != table)
            continue;
        // Just edge parts have entries here; for the other tables the loop does nothing.
        for (const PartEdge& e : part.edges) {
            m_edges.Add(e.id, e.facts);
            m_places.Add(e.id, e.place);
        }
        // Returns the length before copying, which is what the part's positions have to be moved
        // by: with 10 numbers already there, a span starting at 3 in its part starts at 13
        // afterwards.
        const auto append = [&part](std::vector<uint32_t>& to) {
            const uint32_t offset = uint32_t(to.size());
            to.insert(to.end(), part.flat.begin(), part.flat.end());
            return offset;
        };
        if (part.table == kNodeTable) {
            const uint32_t offset = append(m_meeting);
            for (auto& [id, span] : part.spans) {
                span.first += offset;
                m_nodes.Add(id, span);
            }
        } else if (part.table == kClusterTable) {
            const uint32_t offset = append(m_clusterEdges);
            for (auto& [id, cluster] : part.clusters) {
                cluster.edges.first += offset;
                m_clusters.Add(id, cluster);
            }
        } else if (part.table == kRoadNameTable) {
            const uint32_t offset = append(m_nameStrings);
            for (auto& [id, lists] : part.names) {
                lists.first += offset;
                m_roadNames.Add(id, lists);
            }
        }
        if (part.table == kStringTable) {
            // The texts belong to the string table's thread alone: the other tables' threads run meanwhile.
            const uint32_t textOffset = uint32_t(m_texts.size());
            for (std::string& text : part.texts)
                m_texts.push_back(std::move(text));
            for (const auto& [id, text] : part.strings)
                m_strings.Add(id, text + textOffset);
        }
    }
}

// Looks in the table first and loads the record singly only while the table has not been read
// whole. An edge that cannot be loaded is stored with default facts, so it is not asked for again.
// The result is a copy and stays valid when the table grows.
StreetExporter::NetworkCache::Edge StreetExporter::NetworkCache::GetEdge(uint32_t edge)
{
    if (const Edge* known = m_edges.Find(edge))
        return *known;
    if (m_edges.Complete())
        return Edge{}; // missing from the whole table: nothing is added (see Complete)
    Edge facts;
    DbRoutingEdge e;
    if (!m_edges.Complete() && load(dbReference<DbRoutingEdge>(edge), e, EdgeFields())) {
        facts.nodeA = uint32_t(e.m_nodeA.getOid());
        facts.nodeB = uint32_t(e.m_nodeB.getOid());
        facts.roadName = uint32_t(e.m_roadName.getOid());
        facts.layer = e.m_layer;
    }
    return m_edges.Add(edge, facts);
}

// Adds to the list without clearing it; GetNeighbours does that. The meeting edges come out last
// to first, without the edge the caller stands on: 5, 9, 12 with 9 left out gives 12, 5. This
// order decides the order in which ProcessComponent stacks them.
void StreetExporter::NetworkCache::AppendMeetingEdges(uint32_t node, uint32_t leaveOut, std::vector<uint32_t>& out)
{
    Span span;
    if (const Span* known = m_nodes.Find(node)) {
        // Copies the span instead of keeping a pointer into the table, as the other branch has to
        // build one of its own.
        span = *known;
    } else if (!m_nodes.Complete()) {
        span.first = uint32_t(m_meeting.size());
        DbRoutingNode n;
        if (!m_nodes.Complete() && load(dbReference<DbRoutingNode>(node), n, NodeFields()))
            for (const dbReference<DbRoutingEdge>& m : n.m_meetingEdges)
                m_meeting.push_back(uint32_t(m.getOid()));
        span.count = uint32_t(m_meeting.size()) - span.first;
        m_nodes.Add(node, span);
    }
    for (uint32_t i = span.count; i-- > 0;)
        if (m_meeting[span.first + i] != leaveOut)
            out.push_back(m_meeting[span.first + i]);
}

// Gives the index of the text in m_texts, not the text itself. A string without a record gives
// kNoText, which is stored too, so callers must test for it before they index m_texts.
uint32_t StreetExporter::NetworkCache::TextOf(uint32_t string)
{
    if (const uint32_t* known = m_strings.Find(string))
        return *known;
    if (m_strings.Complete())
        return kNoText;
    uint32_t text = kNoText;
    DbString s;
    if (!m_strings.Complete() && load(dbReference<DbString>(string), s, TextField())) {
        text = uint32_t(m_texts.size());
        m_texts.push_back(s.m_text);
    }
    return m_strings.Add(string, text);
}

const StreetExporter::NetworkCache::Names& StreetExporter::NetworkCache::NamesOf(uint32_t roadName)
{
    if (const Names* known = m_roadNames.Find(roadName))
        return *known;
    // Static because the function returns a reference, which must outlive the call.
    static const Names kNoNames;
    if (m_roadNames.Complete())
        return kNoNames;
    Names lists;
    lists.first = uint32_t(m_nameStrings.size());
    DbRoadName name;
    if (!m_roadNames.Complete() && load(dbReference<DbRoadName>(roadName), name, NameFields())) {
        const dbArray<dbReference<DbString>>* kinds[3] = {&name.m_officialNames, &name.m_alternateNames,
                                                          &name.m_routeNumberNames};
        for (int k = 0; k < 3; ++k) {
            for (const dbReference<DbString>& ref : *kinds[k])
                m_nameStrings.push_back(uint32_t(ref.getOid()));
            lists.counts[k] = uint32_t(kinds[k]->size());
        }
    }
    return m_roadNames.Add(roadName, lists);
}

// Searches the official and alternate names and leaves out the route numbers: with counts 2, 1, 3
// the first three entries are compared and the last three are not. The comparison is exact,
// including case.
bool StreetExporter::NetworkCache::ListsName(uint32_t roadName, const std::string& text)
{
    const Names lists = NamesOf(roadName);
    for (uint32_t i = 0; i < lists.counts[0] + lists.counts[1]; ++i) {
        const uint32_t at = TextOf(m_nameStrings[lists.first + i]);
        if (at != kNoText && m_texts[at] == text)
            return true;
    }
    return false;
}

// Gives the first match as kind (0 official, 1 alternate, 2 route number) and index within that
// kind's list. Unlike ListsName it searches the route numbers too. With counts 2, 1, 1 a match at
// the third entry is kind 1, index 0.
void StreetExporter::NetworkCache::FindNameIndex(uint32_t roadName, const std::string& text, uint32_t& kind,
                                                 uint32_t& index)
{
    const Names lists = NamesOf(roadName);
    uint32_t first = lists.first;
    for (uint32_t k = 0; k < 3; ++k) {
        for (uint32_t i = 0; i < lists.counts[k]; ++i) {
            const uint32_t at = TextOf(m_nameStrings[first + i]);
            if (at != kNoText && m_texts[at] == text) {
                kind = k;
                index = i;
                return;
            }
        }
        // Moves on to the start of the next kind's list.
        first += lists.counts[k];
    }
    // Not there: the record's own search fails as it does.
    DbRoadName::FindNameIndex(text, dbReference<DbRoadName>(roadName), kind, index);
}

// A cluster of kNoText means that the edge has no record, whereas cluster 0 means a record that
// names no cluster. The mark is stored as well, so a failed load is not repeated.
const StreetExporter::NetworkCache::Place& StreetExporter::NetworkCache::PlaceOf(uint32_t edge)
{
    if (const Place* known = m_places.Find(edge))
        return *known;
    static const Place kNoEdge{kNoText, 0, false}; // no edge record
    if (m_places.Complete())
        return kNoEdge;
    Place place;
    DbRoutingEdge e;
    if (!m_places.Complete() && load(dbReference<DbRoutingEdge>(edge), e, PlaceFields())) {
        place.cluster = uint32_t(e.m_cluster.getOid());
        place.outside = e.m_outside;
        place.targetId = e.m_targetId;
    } else {
        place.cluster = kNoText; // no edge record
    }
    return m_places.Add(edge, place);
}

// A missing record is marked by edges.first being kNoText, because a count of 0 can also belong to
// a cluster that exists but lists no edges.
const StreetExporter::NetworkCache::Cluster& StreetExporter::NetworkCache::ClusterOf(uint32_t cluster)
{
    if (const Cluster* known = m_clusters.Find(cluster))
        return *known;
    static const Cluster kNoCluster{0, 0, {kNoText, 0}}; // no cluster record
    if (m_clusters.Complete())
        return kNoCluster;
    Cluster c;
    DbRoutingCluster record;
    if (!m_clusters.Complete() && load(dbReference<DbRoutingCluster>(cluster), record, ClusterFields())) {
        c.layer = record.m_layer;
        c.number = uint32_t(record.m_clusterNumber);
        c.edges.first = uint32_t(m_clusterEdges.size());
        for (const dbReference<DbRoutingEdge>& e : record.m_routingEdges)
            m_clusterEdges.push_back(uint32_t(e.getOid()));
        c.edges.count = uint32_t(m_clusterEdges.size()) - c.edges.first;
    } else {
        c.edges.first = kNoText; // no cluster record
    }
    return m_clusters.Add(cluster, c);
}

// Without a usable place the results stay at layer 0, cluster 0 and index 0xFFFFFFFF. If the
// cluster exists but does not list the edge, layer and number are set and just the index keeps
// that value.
void StreetExporter::NetworkCache::GetClusterPosition(uint32_t edge, uint8_t& layer, uint32_t& clusterNumber,
                                                      uint32_t& index)
{
    // As DbRoutingEdge::GetClusterPosition reads it.
    layer = 0;
    clusterNumber = 0;
    index = 0xFFFFFFFF;
    const Place place = PlaceOf(edge);
    if (place.cluster == kNoText)
        return;
    if (place.outside) {
        // The target id holds the layer in its top 3 bits, the cluster number in bits 8 to 26 and
        // the index in the low 8 bits: 0x40000305 is layer 2, cluster 3, index 5. No cluster
        // record is read in this case.
        layer = uint8_t(place.targetId >> 29);
        clusterNumber = (place.targetId >> 8) & 0x7FFFF;
        index = place.targetId & 0xFF;
        return;
    }
    if (place.cluster == 0)
        return;
    const Cluster c = ClusterOf(place.cluster);
    if (c.edges.first == kNoText)
        return;
    layer = c.layer;
    clusterNumber = c.number;
    // The index is the edge's place in the cluster's list, so the order of the list as read must
    // be kept.
    for (uint32_t i = 0; i < c.edges.count; ++i)
        if (m_clusterEdges[c.edges.first + i] == edge) {
            index = i;
            return;
        }
}

StreetExporter::StreetData::~StreetData() = default;
StreetExporter::StreetAnalyser::DirectedEdge::~DirectedEdge() = default;

// Without a cache from outside the analyser makes and owns one. The initialiser of m_cache reads
// m_ownCache, so m_ownCache must be declared before it in the class.
StreetExporter::StreetAnalyser::StreetAnalyser(const DbStreet& street, const dbReference<DbStreet>& ref,
                                               NetworkCache* cache)
    : m_street(street), m_ref(ref), m_ownCache(cache == nullptr ? new NetworkCache : nullptr),
      m_cache(cache == nullptr ? m_ownCache.get() : cache)
{
}

StreetExporter::StreetAnalyser::~StreetAnalyser() = default;

// Both maps start with the street's edges, an edge listed twice counting once. m_unvisited shrinks
// as edges are walked. m_endFlags keeps its keys and so also answers whether an edge belongs to
// the street; its values collect the border ends, 1 for A and 2 for B.
void StreetExporter::StreetAnalyser::Init()
{
    m_endFlags.RemoveAll();
    m_unvisited.RemoveAll();
    for (const dbReference<DbRoutingEdge>& e : m_street.m_edges) {
        m_endFlags[uint32_t(e.getOid())] = 0;
        m_unvisited[uint32_t(e.getOid())] = 0;
    }
}

// An edge counts as having the same name when its road name lists the street's name among the
// official or alternate names.
StreetExporter::StreetAnalyser::EdgeFacts StreetExporter::StreetAnalyser::Facts(uint32_t edge)
{
    const NetworkCache::Edge e = m_cache->GetEdge(edge);
    EdgeFacts facts;
    facts.nodeA = e.nodeA;
    facts.nodeB = e.nodeB;
    facts.layer = e.layer;
    facts.hasRoadName = e.roadName != 0;
    facts.sameName = facts.hasRoadName && m_cache->ListsName(e.roadName, m_street.m_name);
    return facts;
}

// Direction 'A' looks at the edges meeting at node A, any other at node B. The node is returned
// because the caller needs it to find out at which end each neighbour is entered.
uint32_t StreetExporter::StreetAnalyser::GetNeighbours(uint32_t e, char d, std::vector<uint32_t>& out)
{
    out.clear();
    const EdgeFacts facts = Facts(e);
    const uint32_t node = d == 'A' ? facts.nodeA : facts.nodeB;
    m_cache->AppendMeetingEdges(node, e, out);
    return node;
}

void StreetExporter::StreetAnalyser::FilterSameName(std::vector<uint32_t>& edges)
{
    std::vector<bool> keep(edges.size(), false);
    // The facts are fetched from the last edge to the first, which also sets the order of the log
    // lines. Results are kept in flags so that the edges can then be closed up in their original
    // order.
    for (size_t i = edges.size(); i-- > 0;) {
        const EdgeFacts facts = Facts(edges[i]);
        if (!facts.hasRoadName && facts.layer != kBorderLayer)
            XLogger::Instance()->Log(XLOG_PROGRESS, "Edge without roadname. oid(%i)", int(edges[i]));
        keep[i] = facts.hasRoadName && facts.sameName;
    }
    size_t n = 0;
    for (size_t i = 0; i < edges.size(); ++i)
        if (keep[i])
            edges[n++] = edges[i];
    edges.resize(n);
}

// Gives the end by which a walk leaves edge n after entering it at node k: with node A 7 and node
// B 9, entering at 7 gives 'B'. An edge with the same node at both ends gives 'B'. If k is at
// neither end, the assertion handler is told and 'A' is returned.
char StreetExporter::StreetAnalyser::DirectionAtNode(uint32_t n, uint32_t k)
{
    const EdgeFacts facts = Facts(n);
    if (facts.nodeA == k)
        return 'B';
    if (facts.nodeB == k)
        return 'A';
    AssertionFailed(kStreetAnalyserSource, 412);
    return 'A';
}

// Ends because ProcessComponent takes at least its start edge out of m_unvisited. Each round adds
// one StreetData, so a street in three separate pieces gives three.
void StreetExporter::StreetAnalyser::Run()
{
    Init();
    while (!m_unvisited.IsEmpty())
        ProcessComponent(FirstKey(m_unvisited));
}

// Walks the connected edges of the street from one edge, with a stack instead of recursion so that
// long streets do not deepen the call stack. Ends without a same-named neighbour are gathered as
// dead ends, ends that meet a same-named edge outside the street as borders.
void StreetExporter::StreetAnalyser::ProcessComponent(uint32_t start)
{
    std::vector<DirectedEdge> stack;
    // The start edge is stacked once for each end, as the walk has to leave it both ways. 'B' is
    // on top, so that side is finished before 'A' is looked at.
    stack.emplace_back(start, 'A');
    stack.emplace_back(start, 'B');
    EdgeMap deadEnds(10), borders(10);
    std::vector<uint32_t> neighbours;
    while (!stack.empty()) {
        const DirectedEdge current = stack.back();
        stack.pop_back();
        const uint32_t e = current.m_edge;
        // RemoveKey must come first: it marks the edge as visited even when the second test lets
        // it through. The start edge is exempt because it is popped a second time for its other
        // end; any other edge reached twice is skipped.
        if (!m_unvisited.RemoveKey(e) && e != start)
            continue;
        const uint32_t node = GetNeighbours(e, current.m_direction, neighbours);
        FilterSameName(neighbours);
        char flags = 0;
        bool foreign = false;
        // Asks m_endFlags and not m_unvisited, since an edge already walked still belongs to the
        // street.
        for (uint32_t n : neighbours)
            foreign = foreign || !m_endFlags.Lookup(n, flags);
        if (foreign) {
            char& own = m_endFlags[e];
            // Just the start edge is looked at from both ends, so it alone can gather both bits, 1
            // | 2 = 3. This happens when a single edge lies between two borders. The walk does not
            // go on past a border; edges of the street behind it stay unvisited unless reached
            // another way, and Run then starts from them.
            own = char(own | (current.m_direction == 'A' ? 1 : 2));
            if (own < 0 || own > 3)
                AssertionFailed(kStreetAnalyserSource, 345);
            borders[e] = 1;
        } else if (neighbours.empty()) {
            // A start edge with two dead ends is entered twice, and 'A' replaces 'B' because that
            // side is popped last.
            deadEnds[e] = current.m_direction;
        } else {
            char unused = 0;
            for (uint32_t n : neighbours)
                if (m_unvisited.Lookup(n, unused))
                    stack.emplace_back(n, DirectionAtNode(n, node));
        }
    }
    // BuildStreetData needs an edge in at least one of the maps, and in a ring every end has a
    // neighbour within the street.
    if (deadEnds.IsEmpty() && borders.IsEmpty())
        deadEnds[start] = 'A'; // a closed ring
    BuildStreetData(deadEnds, borders);
}

// With borders, every border edge becomes an entry edge of the street. Without them one dead end
// is enough, and the others are not stored.
void StreetExporter::StreetAnalyser::BuildStreetData(EdgeMap& deadEnds, EdgeMap& borders)
{
    StreetData street;
    if (borders.IsEmpty()) {
        if (deadEnds.IsEmpty())
            AssertionFailed(kStreetAnalyserSource, 226);
        char direction = 'A';
        const uint32_t edge = FirstKey(deadEnds, &direction);
        // A dead end at A gives flag 1, which StreetChecker reads as walking towards B, away from
        // the dead end. For a border edge, bit 0 of its flags gives the same meaning.
        AddEdge(street, edge, direction == 'A' ? 1 : 0);
    } else {
        VyPosition pos = borders.GetStartPosition();
        while (pos != nullptr) {
            uint32_t edge = 0;
            char unused = 0;
            borders.GetNextAssoc(pos, edge, unused);
            char flags = 0;
            m_endFlags.Lookup(edge, flags);
            AddEdge(street, edge, uint8_t(flags & 1));
            if (flags == 3) {
                if (borders.GetCount() != 1)
                    AssertionFailed(kStreetAnalyserSource, 252);
                // Entered twice, once for each end. StreetChecker recognises a single-edge street
                // by these two equal entries. The flag passed here has no effect, as AddEdge takes
                // it from the first entry alone.
                AddEdge(street, edge, 0);
            }
        }
    }
    m_result.Add(street);
}

void StreetExporter::StreetAnalyser::AddEdge(StreetData& street, uint32_t edge, uint8_t directionFlag)
{
    uint8_t layer = 0;
    uint32_t clusterNumber = 0, index = 0;
    m_cache->GetClusterPosition(edge, layer, clusterNumber, index);
    // Packs layer, cluster number and index as in a target id: layer 2, cluster 3, index 5 gives
    // 0x40000305. The layer has room for 3 bits. An edge not found in its cluster has index
    // 0xFFFFFFFF, of which 255 remains.
    street.m_entryEdges.Add((((uint32_t(layer) & 0xFF) << 21 | clusterNumber) << 8) | (index & 0xFF));
    street.m_entryEdgeRefs.Add(edge);
    // Name, direction and ids describe the whole street and are taken from its first entry edge;
    // further entries add just their position and reference.
    if (street.m_entryEdges.GetSize() != 1)
        return;
    uint32_t kind = 0;
    m_cache->FindNameIndex(m_cache->GetEdge(edge).roadName, m_street.m_name, kind, street.m_nameIndex);
    street.m_nameKind = uint8_t(kind);
    street.m_name = m_street.m_name;
    street.m_directionFlag = directionFlag;
    street.m_major_id = m_street.m_major_id;
    // A negative minor id is stored as 0.
    street.m_minor_id = std::max<int32_t>(m_street.m_minor_id, 0);
}

// ---- StreetChecker ---------------------------------------------------------------------------

StreetExporter::StreetChecker::StreetChecker(const DbStreet& street, const dbReference<DbStreet>& ref,
                                             const VyArray<StreetData>& result, NetworkCache* cache)
    : StreetAnalyser(street, ref, cache), m_toCheck(result)
{
}

// Walks each result again from its first entry edge and ticks off the edges reached. The result is
// sound when the pieces cover the street's edges exactly once. Init is needed here because the
// checker has maps of its own, apart from those of the analyser that made the result.
bool StreetExporter::StreetChecker::Check()
{
    Init();
    bool sound = true;
    std::vector<uint32_t> neighbours;
    for (const StreetData& street : m_toCheck) {
        std::unordered_set<uint32_t> reached;
        const VyArray<uint32_t>& entries = street.m_entryEdgeRefs;
        if (entries.IsEmpty())
            continue;
        // Both ends of this edge are borders, so the street consists of it alone and a walk would
        // leave the street.
        if (entries.GetSize() == 2 && entries[0] == entries[1]) {
            reached.insert(entries[0]);
        } else {
            // The other entry edges are borders too: they count as reached, but the walk must not
            // go through them to same-named edges outside.
            const std::unordered_set<uint32_t> stop(entries.GetData(), entries.GetData() + entries.GetSize());
            std::vector<DirectedEdge> stack;
            // Starts away from the end that the direction flag names: flag 1 stands for end A, so
            // the walk goes towards B.
            stack.emplace_back(entries[0], street.m_directionFlag == 1 ? 'B' : 'A');
            while (!stack.empty()) {
                const DirectedEdge current = stack.back();
                stack.pop_back();
                if (!reached.insert(current.m_edge).second)
                    continue;
                const uint32_t node = GetNeighbours(current.m_edge, current.m_direction, neighbours);
                FilterSameName(neighbours);
                for (uint32_t n : neighbours) {
                    if (stop.count(n) != 0)
                        reached.insert(n);
                    else
                        stack.emplace_back(n, DirectionAtNode(n, node));
                }
            }
        }
        for (uint32_t e : reached)
            if (!m_unvisited.RemoveKey(e)) {
                AssertionFailed(kStreetAnalyserSource, 602);
                sound = false;
            }
    }
    // What is left was reached from no piece, which includes the edges of a piece skipped above
    // for having no entries.
    if (!m_unvisited.IsEmpty()) {
        XLogger::Instance()->Log(XLOG_PROGRESS, "StreetChecker: Not all edges reached: DBStreet(%i).",
                                 int(m_ref.getOid()));
        sound = false;
    }
    return sound;
}

// Appends to the result without clearing it, taking the streets from last to first. The cache is
// kept from street to street, since neighbouring streets ask for the same edges and names; a
// caller that passes its own can keep it beyond this call.
void StreetExporter::AnalyseStreets(const VyArray<dbReference<DbStreet>>& streets, VyArray<StreetData>& result,
                                    NetworkCache* shared)
{
    NetworkCache own;
    NetworkCache& cache = shared != nullptr ? *shared : own;
    for (int i = streets.GetSize() - 1; i >= 0; --i) {
        DbStreet street;
        load(streets[i], street);
        StreetAnalyser analyser(street, streets[i], &cache);
        analyser.Run();
        for (const StreetData& s : analyser.GetResult())
            result.Add(s);
        // A street without edges gives no piece and is reported here; the loop then goes on.
        if (analyser.GetResult().IsEmpty())
            AssertionFailed(kStreetAnalyserSource, 520);
        StreetChecker checker(street, streets[i], analyser.GetResult(), &cache);
        // The answer is not used: findings go to the assertion handler and the log, and the pieces
        // already appended stay in the result.
        checker.Check();
    }
}
