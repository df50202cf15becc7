/*
 * Writes the TMC location tables of a country into the map file and reads them back to check them.
 * Export picks the tables and lays out their entries; ExportLocationTable then writes units,
 * location B-tree and block array in that order and fills the entry. BuildChainUnits and then
 * BuildRingUnits collect clusters, header, elements and linear references in members, which
 * FinishUnit turns into one unit and clears. Each value element also leaves a B-tree record, so
 * the tree can only be built once the units exist. RunChecks compares the written bytes with the
 * database through a TMCLocationReader.
 */
#include "Export/ExportTMC/TMCExporter.h"

#include <algorithm>
#include <cstring>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbQuery.h"
#include "Export/Common/QVFOffsetArrayExporter.h"
#include "Export/Common/SimplifiedBTreeBuilder.h"
#include "Export/Common/VariableKeyLengthIndex.h"
#include "Export/Common/TestDamage.h"
#include "Export/ExportGeocoding/SyncQVFCache.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBBTree.h"
#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "VyCommon/RunSummary.h"
#include "VyCommon/XLogger.h"

using namespace OnBTMC;

namespace {

// Gives a new header element the steps to its neighbours in the unit: 1 or -1 where it has one on
// that side, 0 where it has none. The kind indexes the table directly and must be below 7.
// BuildChainUnits and BuildRingUnits adjust these defaults where the neighbour is not the adjacent
// element.
void DefaultDeltas(uint32_t kind, int8_t& next, int8_t& previous)
{
    static const int8_t deltas[7][2] = {{1, -1}, {1, 0}, {0, -1}, {0, 0}, {1, -1}, {1, 0}, {0, -1}};
    next = deltas[kind][0];
    previous = deltas[kind][1];
}

// Location code as stored in the file: the low 16 bits of the id, so 0x20123 gives 0x0123. Two ids
// of one table that agree in those bits would share a code.
uint16_t Code(const DbLocationId& l) { return static_cast<uint16_t>(l.m_id & 0xFFFF); }

// The name as a unit stores it: up to a NUL it may hold.
std::string StoredName(const DbLocationId& l) { return l.m_locationName.substr(0, l.m_locationName.find('\0')); }

// Builds the tree from location code to unit and element. A leaf item is four bytes: the unit in
// two, the element in one and a zero byte. FindLocationInTree decodes the same layout, so both
// have to change together.
class LocationBTreeBuilder : public SimplifiedBTreeBuilder<uint16_t, TMCBTreeInfo, 2> {
public:
    using SimplifiedBTreeBuilder::SimplifiedBTreeBuilder;
    uint32_t WriteLeafItem(const TMCBTreeInfo& item, uint8_t* dest) override
    {
        BitMaskAccessor::SetU16(dest, item.m_unit);
        dest[2] = item.m_element;
        dest[3] = 0;
        return 4;
    }
    // Must equal the number of bytes WriteLeafItem returns and the item size given to OnBBTree in
    // FindLocationInTree.
    uint32_t GetLeafItemSize() const override { return 4; }
};

// The unit and element of a location code in the location B-tree of levels levels at root, read
// through the cache; false when the tree does not hold the code or cannot be read.
template <class Cache>
bool FindLocationInTree(Cache& cache, uint32_t levels, uint32_t root, uint16_t code, uint16_t& unit, uint8_t& element)
{
    OnBBTree<uint16_t, 4> tree(cache);
    // The node size has to be the one WriteLocationBTree gave the builder, otherwise the blocks
    // requested would not match the nodes written.
    tree.Start(OnBCacheRequest(root, root, TMCExporter::kNodeSize), levels);
    uint8_t item[4] = {};
    bool found = false;
    // A read error and an absent code give the same answer, and the outputs are left untouched in
    // both cases.
    if (tree.Find(code, item, found) != 0 || !found)
        return false;
    unit = BitMaskAccessor::GetU16(item);
    element = item[2];
    return true;
}

// The map file being written, read back through the block cache and the B-tree reader. The
// cache keeps every block it hands out until it goes, so each read has a cache of its own: the
// checks of a table with many locations would otherwise hold every node and unit they read.
class CacheReader : public TMCLocationReader {
public:
    explicit CacheReader(File* file) : m_file(file) {}
    bool Find(uint32_t levels, uint32_t root, uint16_t code, uint16_t& unit, uint8_t& element) override
    {
        SyncQVFCache cache(m_file);
        return FindLocationInTree(cache, levels, root, code, unit, element);
    }
    bool Read(uint32_t offset, uint32_t count, std::vector<uint8_t>& out) override
    {
        SyncQVFCache cache(m_file);
        uint8_t* bytes = nullptr;
        if (cache.ReadBlock(OnBCacheRequest(offset, offset, count), &bytes) != 0 || bytes == nullptr)
            return false;
        // The block belongs to the cache, which goes at the end of this call, so the bytes are
        // copied out.
        out.assign(bytes, bytes + count);
        return true;
    }

private:
    File* m_file;
};

// The blocks of one written table (units, B-tree, block array), read back from the map file in
// one piece before the checks; the B-tree reader and the unit reads then take their bytes from
// that copy. What lies outside it is read from the file, as CacheReader does.
class TableSnapshotReader : public TMCLocationReader {
public:
    // Copies everything from the first unit to the end of the block array. The entry holds the
    // array's offset at byte 7 and its size at byte 11, and the array holds the base, which is the
    // position of the first unit. A failure leaves m_bytes empty; Held then returns null and the
    // reads go to the file.
    TableSnapshotReader(File* file, const uint8_t* entry) : m_file(file), m_direct(file)
    {
        const uint32_t arrayOffset = BitMaskAccessor::GetU32(entry + 7);
        const uint32_t arraySize = BitMaskAccessor::GetU16(entry + 11);
        std::vector<uint8_t> array;
        if (arraySize < QVFOffsetArrayExporter::kEntriesPos || !m_direct.Read(arrayOffset, arraySize, array))
            return;
        const uint32_t base = QVFOffsetArrayExporter::GetBase(array.data());
        // Keeps the subtraction below from wrapping. With base 1000, array offset 5000 and array
        // size 60 the copy takes 4060 bytes.
        if (base > arrayOffset)
            return;
        if (m_direct.Read(base, arrayOffset + arraySize - base, m_bytes))
            m_start = base;
        else
            m_bytes.clear();
    }
    bool Find(uint32_t levels, uint32_t root, uint16_t code, uint16_t& unit, uint8_t& element) override
    {
        SnapshotCache cache(*this);
        return FindLocationInTree(cache, levels, root, code, unit, element);
    }
    bool Read(uint32_t offset, uint32_t count, std::vector<uint8_t>& out) override
    {
        if (const uint8_t* bytes = Held(offset, count)) {
            out.assign(bytes, bytes + count);
            return true;
        }
        return m_direct.Read(offset, count, out);
    }

private:
    // The bytes at offset when the copy holds all count of them, else null.
    const uint8_t* Held(uint32_t offset, uint32_t count) const
    {
        // The end is computed in 64 bits so that an offset near 4 GB plus the count cannot wrap
        // round and pass as held. A range that lies only partly in the copy counts as not held.
        if (m_bytes.empty() || offset < m_start || uint64_t(offset) + count > uint64_t(m_start) + m_bytes.size())
            return nullptr;
        return m_bytes.data() + (offset - m_start);
    }
    // One search's block cache: each node it hands out is copied from the table's bytes.
    class SnapshotCache : public OnBSyncQVFCache {
    public:
        explicit SnapshotCache(const TableSnapshotReader& table) : m_table(table), m_file(table.m_file) {}
        bool FillBlock(const OnBCacheRequest& request, uint8_t* buffer) override
        {
            // A request is served whole from one source, the copy or the file, and is not pieced
            // together from both.
            if (const uint8_t* bytes = m_table.Held(request.m_fileOffset, request.m_byteCount)) {
                std::memcpy(buffer, bytes, request.m_byteCount);
                return true;
            }
            return m_file.FillBlock(request, buffer);
        }

    private:
        const TableSnapshotReader& m_table;
        SyncQVFCache m_file;
    };

    File* m_file;
    CacheReader m_direct;
    uint32_t m_start = 0;
    std::vector<uint8_t> m_bytes;
};

} // namespace

// ---- Zones ---------------------------------------------------------------------------------

bool TMCExporter::InZones(int32_t zone) const
{
    // An empty list finds nothing here; the callers treat it beforehand as no restriction.
    return std::find(m_zones.begin(), m_zones.end(), uint32_t(zone)) != m_zones.end();
}

// Decides whether WriteValueElement tries to store a chain edge. With no zones listed each edge
// counts as exported. So does an edge that cannot be loaded, which leaves the decision to
// ClusterIndexOf.
bool TMCExporter::IsRoutingEdgeExported(const dbReference<DbRoutingEdge>& ref) const
{
    if (m_zones.empty())
        return true;
    DbRoutingEdge e;
    if (!load(ref, e))
        return true;
    if (e.m_layer != 7)
        return InZones(e.m_exportZone);
    // A layer-7 edge is outside only when both ends lie in clusters of listed zones.
    for (const auto& nodeRef : {e.m_nodeA, e.m_nodeB}) {
        DbRoutingNode n;
        DbRoutingCluster c;
        // Doubt about an end, be it a null reference or a failed load, makes the edge count as
        // exported.
        if (nodeRef.isNull() || !load(nodeRef, n) || n.m_cluster.isNull() || !load(n.m_cluster, c) ||
            !InZones(c.m_exportZone))
            return true;
    }
    return false;
}

// A location is in the export when at least one of its chain or junction edges lies in a listed
// zone. Unlike in IsRoutingEdgeExported, an edge that cannot be loaded does not count, and layer-7
// edges get no special treatment. With zones listed, a location without edges is therefore
// outside.
bool TMCExporter::IsLocationInExport(const DbLocationId& l) const
{
    if (m_zones.empty())
        return true;
    auto listed = [&](const dbReference<DbRoutingEdge>& r) {
        DbRoutingEdge e;
        return load(r, e) && InZones(e.m_exportZone);
    };
    for (const auto* list : {&l.m_edgesFromPrevious, &l.m_edgesToNext})
        for (const auto& e : *list)
            if (listed(e.m_routingEdgeReference))
                return true;
    for (const auto* list : {&l.m_posJunctionEdges, &l.m_negJunctionEdges})
        for (const auto& e : *list)
            if (listed(e.m_routingEdgeReference))
                return true;
    return false;
}

bool TMCExporter::IsLocationInExport(const dbReference<DbLocationId>& ref)
{
    DbLocationId l;
    const bool ok = !ref.isNull() && load(ref, l);
    ONB_ASSERT(ok);
    return ok && IsLocationInExport(l);
}

// Lets Export leave out tables without a location in the listed zones. Without zones it answers
// true without a query, even for a table that has no locations.
bool TMCExporter::HasLocationInExport(uint8_t countryCode, uint8_t tableNumber)
{
    if (m_zones.empty())
        return true;
    for (const Location& l : SelectLocations(countryCode, tableNumber, false, false))
        if (IsLocationInExport(l.record))
            return true;
    return false;
}

// Collects copies of the locations of one table. chainStarts keeps those with no negative
// neighbour, chainEnds those with no positive one; with neither flag the whole table comes back,
// rings included. The optional conditions carry their own trailing "and", so they must be added
// before the two that are constant.
std::vector<TMCExporter::Location> TMCExporter::SelectLocations(uint8_t countryCode, uint8_t tableNumber,
                                                                bool chainStarts, bool chainEnds) const
{
    std::vector<Location> out;
    dbQuery q;
    if (chainStarts)
        q.Add("m_negOffLocationId = null and ");
    if (chainEnds)
        q.Add("m_posOffLocationId = null and ");
    q.Add("m_countryCode = ").Bind(countryCode).Add(" and m_locationTableNumber = ").Bind(tableNumber);
    dbCursor<DbLocationId> c;
    if (c.select(q) > 0) {
        // select has already placed the cursor on the first row, so a row is read before next is
        // called.
        do {
            out.push_back(Location{c.currentRef(), *c.get()});
        } while (c.next() != nullptr);
    }
    return out;
}

// ---- Edge references -----------------------------------------------------------------------

namespace {

// Cluster array index of an edge's cluster (appended when new and room is left); false with
// the warning when the edge cannot be referenced.
bool ClusterIndexOf(std::vector<uint32_t>& clusters, const dbReference<DbRoutingEdge>& ref, uint8_t& index,
                    uint8_t& edgeIndex)
{
    const bool present = !ref.isNull();
    ONB_ASSERT(present);
    if (!present)
        return false;
    uint8_t layer = 0;
    uint32_t number = 0, inCluster = 0;
    DbRoutingEdge::GetClusterPosition(ref, layer, number, inCluster);
    // The edge's index within its cluster is stored in one byte.
    const bool listed = inCluster <= 0xFF;
    ONB_ASSERT(listed);
    if (!listed)
        return false;
    // The layer sits above 21 bits of cluster number: layer 2, number 5 gives 4194309. Layers up
    // to 7 keep the key within the three bytes FinishUnit writes for it. CheckRoutingEdgeRef and
    // CheckJunctionEdgeRef rebuild the same key, so the three must agree.
    const uint32_t key = (uint32_t(layer) << 21) + number;
    auto it = std::find(clusters.begin(), clusters.end(), key);
    // For a new key this is the old size, which is where push_back puts it. When the array is full
    // it equals kMaxClusters and the edge is refused, while clusters already listed can still be
    // referenced.
    size_t i = size_t(it - clusters.begin());
    if (it == clusters.end() && clusters.size() < kMaxClusters)
        clusters.push_back(key);
    if (i >= kMaxClusters) {
        XLogger::Instance()->Log(XLOG_PROGRESS,
                                 "Warning: RoutingEdge with OID %d could not be added, because the clusterArrayIndex "
                                 "is %d (max. 63) ",
                                 int(ref.getOid()), int(kMaxClusters));
        return false;
    }
    index = uint8_t(i);
    edgeIndex = uint8_t(inCluster);
    return true;
}

} // namespace

// Fills a chain edge reference. The edge's cluster joins m_clusters of the unit being built, so a
// cluster not seen before makes that unit three bytes larger.
bool TMCExporter::WriteRoutingEdgeRef(RoutingEdgeRef& out, const DbLocationId::LocationEdge& edge)
{
    out = RoutingEdgeRef();
    if (!ClusterIndexOf(m_clusters, edge.m_routingEdgeReference, out.clusterIndex, out.edgeIndex))
        return false;
    out.directionAB = edge.m_directionAB;
    out.internal = edge.m_internalLocation;
    return true;
}

bool TMCExporter::WriteJunctionEdgeRef(JunctionEdgeRef& out, const DbLocationId::JunctionEdge& edge)
{
    out = JunctionEdgeRef();
    const bool typeOk = edge.m_type == 1 || edge.m_type == 2;
    ONB_ASSERT(typeOk);
    // The type is tested first so that an edge refused for its type does not take a cluster slot.
    if (!typeOk || !ClusterIndexOf(m_clusters, edge.m_routingEdgeReference, out.clusterIndex, out.edgeIndex))
        return false;
    out.rampNumber = edge.m_rampNumber;
    out.directionAB = edge.m_directionAB;
    out.type2 = edge.m_type == 2;
    return true;
}

// ---- Value element -------------------------------------------------------------------------

bool TMCExporter::WriteValueElement(std::vector<uint8_t>& element, const DbLocationId& l)
{
    // Collects the element in v and serialises it at the end. Both chain sides run through one
    // loop and both junction sides through another, with their differences held in small tables.
    // Chain edges left out because of zones or the cluster limit, apart from layer-7 edges outside
    // the export, and junctions left out because of zones are recorded in cut flags.
    const int code = Code(l);
    XLogger* log = XLogger::Instance();
    ValueElement v;
    struct Side {
        const dbArray<DbLocationId::LocationEdge>& edges;
        int32_t counter;
        std::vector<RoutingEdgeRef>& refs;
        uint8_t& stored;
        const char* tooMany;
        const char* stop;
        const char* cutted;
    };
    // refs and stored refer to members of v, so filling them fills the element.
    Side sides[2] = {{l.m_edgesFromPrevious, l.m_previousChainCounter, v.fromPrevious, v.previousChainCounter,
                      "Warning: LocationId %d has to much maxPosEdges %d ", "Warning: LocationId %d has to much posEdges %d ",
                      "Warning: LocationId %d are cutted with a posChainCounter %d "},
                     {l.m_edgesToNext, l.m_nextChainCounter, v.toNext, v.nextChainCounter,
                      "Warning: LocationId %d has to much maxNegEdges %d ", "Warning: LocationId %d has to much negEdges %d ",
                      "Warning: LocationId %d are cutted with a nextChainCounter %d "}};
    bool routingCut = false;
    for (Side& s : sides) {
        // The list's length is only reported; the stop below counts stored references. A list of
        // 300 edges with 60 left out still stores the other 240.
        if (s.edges.size() > 255)
            log->Log(XLOG_PROGRESS, s.tooMany, code, int(s.edges.size()));
        int64_t running = s.counter;
        for (size_t pos = 0; pos < s.edges.size(); ++pos) {
            if (s.refs.size() == 255) {
                log->Log(XLOG_PROGRESS, s.stop, code, 255);
                break;
            }
            const DbLocationId::LocationEdge& e = s.edges[pos];
            if (!IsRoutingEdgeExported(e.m_routingEdgeReference)) {
                DbRoutingEdge r;
                // A layer-7 edge left out does not mark the location as cut.
                if (!(load(e.m_routingEdgeReference, r) && r.m_layer == 7))
                    routingCut = true;
                // Leaving out an edge at a position up to and including the counter lowers the
                // stored counter by one, down to 0 at the least. With a counter of 3 and the edges
                // at positions 1 and 5 left out, 2 is stored. The position is compared with the
                // original counter, not with the lowered one.
                if (int64_t(pos) <= s.counter && running > 0)
                    --running;
                continue;
            }
            RoutingEdgeRef ref;
            if (WriteRoutingEdgeRef(ref, e))
                s.refs.push_back(ref);
            else
                routingCut = true; // an edge left out is a dropped edge
        }
        // The counter is stored in one byte: 300 becomes 255, and a negative value becomes 0
        // below.
        if (running > 255) {
            log->Log(XLOG_PROGRESS, s.cutted, code, int(running));
            running = 255;
        }
        s.stored = uint8_t(std::max<int64_t>(running, 0));
    }
    // Junctions: from the first one in a listed zone on, every further one is written.
    bool junctionCut = false;
    // Shared by both sides and not reset between them: once a positive junction lies in a listed
    // zone, the later positive ones and the negative ones pass without a zone test. Without zones
    // it starts true. Only the junctions before the first match are dropped for their zone.
    bool anyInZone = m_zones.empty();
    struct JSide {
        const dbArray<DbLocationId::JunctionEdge>& edges;
        std::vector<JunctionEdgeRef>& refs;
        const char* tooMany;
        const char* stop;
        const char* dropped;
    };
    JSide jsides[2] = {{l.m_posJunctionEdges, v.posJunctions, "Warning: LocationId %d has to much maxPosJunctionEdges %d ",
                        "Warning: LocationId %d has to much posJunctions %d ",
                        "pos JunctionEdge OID %d on Position %d is not added from LocationId %d"},
                       {l.m_negJunctionEdges, v.negJunctions, "Warning: LocationId %d has to much maxNegJunctionEdges %d ",
                        "Warning: LocationId %d has to much negJunctions %d ",
                        "neg JunctionEdge OID %d on Position %d is not added from LocationId %d"}};
    for (JSide& s : jsides) {
        if (s.edges.size() > 7)
            log->Log(XLOG_PROGRESS, s.tooMany, code, int(s.edges.size()));
        for (size_t pos = 0; pos < s.edges.size(); ++pos) {
            // Seven is the limit for each side, counted in stored references, so dropped junctions
            // do not use it up.
            if (s.refs.size() == 7) {
                log->Log(XLOG_PROGRESS, s.stop, code, 7);
                break;
            }
            const DbLocationId::JunctionEdge& e = s.edges[pos];
            if (!anyInZone) {
                DbRoutingEdge r;
                anyInZone = load(e.m_routingEdgeReference, r) && InZones(r.m_exportZone);
            }
            if (!anyInZone) {
                log->Log(XLOG_PROGRESS, s.dropped, int(e.m_routingEdgeReference.getOid()), int(pos), code);
                junctionCut = true;
                continue;
            }
            JunctionEdgeRef ref;
            if (WriteJunctionEdgeRef(ref, e))
                s.refs.push_back(ref);
        }
    }
    // The code goes into the element only when something was cut, and CheckEntries insists that
    // the two go together.
    if (routingCut || junctionCut) {
        v.flags |= kFlagCode | (routingCut ? kFlagRoutingCut : 0) | (junctionCut ? kFlagJunctionCut : 0);
        v.code = uint16_t(code);
    }
    // The name itself is written into the element only when the location has no name reference.
    if (l.m_locationNameReference.isNull()) {
        v.flags |= kFlagName;
        v.name = StoredName(l);
        if (v.name.size() != l.m_locationName.size())
            log->Log(XLOG_PROGRESS, "Warning: LocationId %d has a NUL in its name; the name is stored up to it", code);
    }
    // What Add returns is an interim value, counted within the unit's linear reference block, and
    // kNoLinearReference marks none. FinishUnit turns both into their final form once the position
    // of that block is known.
    v.linearReference = l.m_linearReference.isNull() ? kNoLinearReference : m_linear.Add(l.m_linearReference);
    const bool ok = OnBLocationElementValueWriter::Write(v, element);
    return ok;
}

// ---- Units ---------------------------------------------------------------------------------

uint32_t TMCExporter::UnitSize() const
{
    // Size the unit would have if it were finished now: one count byte, three bytes per cluster,
    // the header entries, the elements and the linear references. Ten clusters take 31 bytes. The
    // terms must follow the layout FinishUnit writes, which compares the two.
    return 1 + 3 * uint32_t(m_clusters.size()) + kHeaderEntrySize * uint32_t(m_header.size()) +
           uint32_t(m_elements.size()) + m_linear.GetSize();
}

// m_valueAdded tells that a value element has been written, so outside locations from then on need
// references. m_startOutside tells that the chain began outside and still needs a reference ahead
// of its first value. m_leftExport tells that a split fell on a location outside, which ends the
// walk in BuildChainUnits.
void TMCExporter::ResetChainFlags()
{
    m_valueAdded = false;
    m_startOutside = false;
    m_leftExport = false;
}

// Has to run before the element's bytes are appended, because the offset is the current length of
// m_elements. That offset counts from the first element; FinishUnit adds the length of clusters
// and header.
void TMCExporter::AddHeader(uint32_t kind)
{
    TMCHeaderElement h;
    h.m_kind = kind;
    h.m_offset = static_cast<uint16_t>(m_elements.size());
    DefaultDeltas(kind, h.m_nextDelta, h.m_previousDelta);
    m_header.push_back(h);
    ++m_elementCount;
}

void TMCExporter::AddReference(const DbLocationId& location)
{
    const size_t at = m_elements.size();
    m_elements.resize(at + kReferenceSize);
    OnBLocationElementReferenceWriter::Write(&m_elements[at], Code(location));
}

// Appends a location to the open unit and returns true when it went in as a value element. A
// location outside the export becomes a reference holding its code once a value has been written,
// and leaves no trace before that. previous is needed only while m_startOutside waits for the
// first value.
bool TMCExporter::AddChainElement(uint32_t kind, const Location& location, const Location* previous)
{
    if (IsLocationInExport(location.record)) {
        // The first location inside gets a reference to the one just before it, so a chain that
        // starts with five outside locations stores only the fifth of them.
        if (m_startOutside && !m_valueAdded) {
            ONB_ASSERT(previous != nullptr);
            if (previous != nullptr) {
                AddHeader(kBefore);
                AddReference(previous->record);
            }
            m_startOutside = false;
        }
        // Taken after the possible reference above, so it is the value's own position: 1 rather
        // than 0 when that reference opened the unit.
        const uint32_t index = uint32_t(m_header.size());
        AddHeader(kind);
        std::vector<uint8_t> element;
        WriteValueElement(element, location.record);
        m_elements.insert(m_elements.end(), element.begin(), element.end());
        TMCBTreeInfo info;
        info.m_code = Code(location.record);
        // m_unitCount is the number this unit will get, since FinishUnit raises it only when the
        // unit is closed. The element index has to fit the single byte of the tree's leaf item.
        info.m_unit = static_cast<uint16_t>(m_unitCount);
        info.m_element = static_cast<uint8_t>(index);
        ONB_ASSERT(index < kMaxUnitElements && m_unitCount <= 0xFFFF);
        m_btreeInfos.push_back(info);
        // Keeps later chains and the ring pass from writing this location again.
        m_written.insert(location.ref.getOid());
        m_valueAdded = true;
        return true;
    }
    if (m_valueAdded) {
        // An outside location at the chain's end is written as kAfter. One in the middle gets
        // kOutside, and the chain may come back into the export behind it.
        AddHeader(kind == kLast ? kAfter : kOutside);
        AddReference(location.record);
    }
    return false;
}

// Writes a reference at a split whether or not the location is exported, and returns whether it
// is. A location outside also sets m_leftExport.
bool TMCExporter::AddReferenceElement(uint32_t kind, const Location& location)
{
    AddHeader(kind);
    AddReference(location.record);
    const bool exported = IsLocationInExport(location.record);
    if (!exported)
        m_leftExport = true;
    return exported;
}

// Walks each chain from its start along the positive links and cuts it into units. A split records
// the link on both sides: the old unit ends with a reference to the next location, and the new one
// begins with a reference to the current one. WalkChain demands this mirroring. Rings have no
// start, so they are left to BuildRingUnits.
void TMCExporter::BuildChainUnits(std::vector<uint8_t>& units, uint8_t countryCode, uint8_t tableNumber)
{
    XLogger* log = XLogger::Instance();
    for (const Location& start : SelectLocations(countryCode, tableNumber, true, false)) {
        if (m_written.count(start.ref.getOid()))
            continue;
        m_elementCount = 0;
        ResetChainFlags();
        uint32_t kind = start.record.m_posOffLocationId.isNull() ? kSingle : kFirst;
        // An outside start writes nothing yet; it is only remembered, so that the first location
        // inside gets a reference to its predecessor.
        if (!AddChainElement(kind, start, nullptr))
            m_startOutside = true;
        Location current = start;
        std::set<oid_t> walked = {start.ref.getOid()};
        while (kind != kLast && kind != kSingle && !m_leftExport) {
            Location next;
            next.ref = current.record.m_posOffLocationId;
            const bool linked = !next.ref.isNull() && load(next.ref, next.record);
            ONB_ASSERT(linked);
            if (!linked)
                break;
            // walked catches a loop within this chain, m_written a chain that runs into one
            // already stored. walked is needed as well because locations outside the export do not
            // enter m_written.
            if (walked.count(next.ref.getOid()) || m_written.count(next.ref.getOid())) {
                // A looped chain would split into units without end.
                log->Log(XLOG_PROGRESS,
                         "Warning: chain of LocationId %d meets LocationId %d again; the chain stops there",
                         int(Code(start.record)), int(Code(next.record)));
                // The default delta would point to an element that is not coming.
                if (!m_header.empty())
                    m_header.back().m_nextDelta = 0;
                break;
            }
            walked.insert(next.ref.getOid());
            // Room for a value element with the reference before it, and for a split after it.
            const bool elementsFull = m_header.size() + 5 > kMaxUnitElements;
            // The next location may name a different predecessor than the one the walk came from.
            // That location is then written between the two, and the element before it is made to
            // skip it: with current at 3, the inserted one at 4 and next at 5, the delta of 3
            // becomes 2, while next still steps back to 4.
            if (next.record.m_negOffLocationId != current.ref) {
                Location between;
                between.ref = next.record.m_negOffLocationId;
                const bool found = !between.ref.isNull() && load(between.ref, between.record);
                ONB_ASSERT(found && between.record.m_negOffLocationId == current.ref);
                if (found) {
                    const size_t before = m_header.size();
                    if (AddChainElement(kInside, between, nullptr) && before > 0)
                        ++m_header[before - 1].m_nextDelta;
                }
            }
            kind = next.record.m_posOffLocationId.isNull() ? kLast : kInside;
            // The size is tested before the element is added, so kChainSplitSize has to lie far
            // enough below kMaxUnitSize to leave room for one more element with its clusters and
            // linear reference.
            if (UnitSize() <= kChainSplitSize && !elementsFull) {
                AddChainElement(kind, next, &current);
                ONB_ASSERT(m_elements.size() <= kMaxUnitSize);
            } else {
                // The reference to the next location has to go in before FinishUnit, which writes
                // out the collecting members and empties them.
                AddReferenceElement(kAfter, next);
                FinishUnit(units);
                m_elementCount = 0;
                if (IsLocationInExport(next.record)) {
                    // The new unit starts in the middle of the chain. These flags keep
                    // AddChainElement from adding a second kBefore reference and let it record
                    // outside locations that follow.
                    m_valueAdded = true;
                    m_startOutside = false;
                    m_leftExport = false;
                    const bool a = AddReferenceElement(kBefore, current);
                    const bool b = AddChainElement(kind, next, nullptr);
                    ONB_ASSERT(a && b);
                }
            }
            current = next;
        }
        // Closes the last unit. A chain wholly outside the export has an empty header here and
        // writes nothing.
        FinishUnit(units);
    }
}

// Takes the exported locations the chain pass left unwritten, so it has to run after
// BuildChainUnits. Each walk follows the positive links until it is back at its first location and
// puts what it finds into a single unit, without splits.
void TMCExporter::BuildRingUnits(std::vector<uint8_t>& units, uint8_t countryCode, uint8_t tableNumber)
{
    XLogger* log = XLogger::Instance();
    for (const Location& first : SelectLocations(countryCode, tableNumber, false, false)) {
        if (m_written.count(first.ref.getOid()) || !IsLocationInExport(first.record))
            continue;
        log->Log(XLOG_PROGRESS, "Start Element for Ring with Id %d", int(Code(first.record)));
        ResetChainFlags();
        // Set before the first element, so outside locations on the ring get references and no
        // kBefore reference is put ahead of the first value.
        m_valueAdded = true;
        m_elementCount = 0;
        AddChainElement(kInside, first, nullptr);
        uint32_t k = 0;
        std::set<oid_t> walked = {first.ref.getOid()};
        Location next;
        next.ref = first.record.m_posOffLocationId;
        while (!next.ref.isNull() && next.ref != first.ref) {
            const bool loaded = load(next.ref, next.record);
            ONB_ASSERT(loaded && !next.record.m_posOffLocationId.isNull());
            if (!loaded)
                break;
            if (walked.count(next.ref.getOid()) || m_written.count(next.ref.getOid())) {
                log->Log(XLOG_PROGRESS,
                         "Warning: ring of LocationId %d meets LocationId %d again; the ring stops there",
                         int(Code(first.record)), int(Code(next.record)));
                break;
            }
            walked.insert(next.ref.getOid());
            ++k;
            // The step limit has to keep the ring's length minus one within 127, because the
            // closing deltas below are signed bytes.
            if (k > kMaxRingSteps) {
                log->Log(XLOG_PROGRESS,
                         "Warning: not all LocationValueElements could be added from LocationId %d because "
                         "ringCounter is maximum; don't add LocationId %d",
                         int(Code(first.record)), int(Code(next.record)));
                --k;
                break;
            }
            // Nothing makes the unit smaller again, so once this limit is met the walk goes on
            // only to report the locations that remain. k is taken back each time so that it still
            // counts the elements after the first, as asserted behind the loop.
            if (UnitSize() >= kMaxUnitSize) {
                log->Log(XLOG_PROGRESS,
                         "Warning: not all LocationValueElements could be added from LocationId %d; don't add "
                         "LocationId %d because max. size is reached",
                         int(Code(first.record)), int(Code(next.record)));
                --k;
            } else {
                AddChainElement(kInside, next, nullptr);
                ONB_ASSERT(m_elements.size() <= kMaxUnitSize);
            }
            next.ref = next.record.m_posOffLocationId;
        }
        ONB_ASSERT(k + 1 == m_elementCount);
        if (!m_header.empty()) {
            // Joins the ends: with four elements the first steps back by 3 to reach the last, and
            // the last steps on by -3 to reach the first. A lone element gets 0 both ways.
            m_header.front().m_previousDelta = static_cast<int8_t>(m_header.size() - 1);
            m_header.back().m_nextDelta = static_cast<int8_t>(-int(m_header.size() - 1));
        }
        FinishUnit(units);
    }
}

// Turns the collected members into one unit: the counted cluster array, the header entries, the
// elements and the linear references, in that order. Offsets are made relative to the unit's start
// on the way, and a second pass over the header patches the linear references. An empty header
// means there is nothing to write, and then no unit number is used up.
void TMCExporter::FinishUnit(std::vector<uint8_t>& units)
{
    if (m_header.empty())
        return;
    std::vector<uint8_t> unit;
    std::vector<int32_t> keys(m_clusters.begin(), m_clusters.end());
    WriteByteCountedU24Array(keys, unit);
    // Bytes ahead of the first element. An element collected at 12 in a unit with a head of 50
    // gets offset 62.
    const uint32_t head = uint32_t(unit.size()) + kHeaderEntrySize * uint32_t(m_header.size());
    unit.resize(head, 0);
    const size_t headerAt = unit.size() - kHeaderEntrySize * m_header.size();
    uint8_t* h = unit.data() + headerAt;
    for (size_t i = 0; i < m_header.size(); ++i) {
        HeaderEntry e;
        e.kind = uint8_t(m_header[i].m_kind);
        e.offset = uint16_t(m_header[i].m_offset + head);
        e.nextDelta = m_header[i].m_nextDelta;
        e.previousDelta = m_header[i].m_previousDelta;
        const bool ok = OnBLocationElementHeaderWriter::Write(h + kHeaderEntrySize * i, e);
        ONB_ASSERT(ok);
    }
    const uint32_t linearStart = head + uint32_t(m_elements.size());
    unit.insert(unit.end(), m_elements.begin(), m_elements.end());
    std::vector<uint8_t> linear;
    m_linear.Write(linear);
    unit.insert(unit.end(), linear.begin(), linear.end());
    // The inserts may have moved the buffer, so the pointer is taken again.
    h = unit.data() + headerAt;
    // Linear reference distances count from each value element's first byte.
    for (size_t i = 0; i < m_header.size(); ++i) {
        // Reference elements hold no linear reference field to patch.
        if (!IsValueKind(m_header[i].m_kind))
            continue;
        const HeaderEntry e = OnBLocationElementHeaderWriter::Read(h + kHeaderEntrySize * i);
        ONB_ASSERT(e.offset == m_header[i].m_offset + head);
        uint8_t* p = unit.data() + e.offset;
        const uint16_t stored = BitMaskAccessor::GetU16(p);
        // Replaces the interim value in the element's first two bytes: with the linear block at
        // 400, the element at 60 and an interim value of 24 the result is 364, since 60 + 364 =
        // 424. A reference that exists gives a value above 0 because the block lies behind the
        // elements, which leaves 0 free for none.
        BitMaskAccessor::SetU16(p, stored == kNoLinearReference ? 0 : (linearStart - e.offset) + stored);
    }
    const bool sizeOk = unit.size() <= kMaxUnitSize && unit.size() == UnitSize();
    ONB_ASSERT(sizeOk);
    units.insert(units.end(), unit.begin(), unit.end());
    TMCUnitInfo info;
    // Counts from the first unit of the table; ExportLocationTable adds the file position later.
    info.m_offset = m_runningOffset;
    info.m_size = uint16_t(unit.size());
    m_unitInfos.push_back(info);
    m_runningOffset += uint32_t(unit.size());
    m_blockUnitSizeDistribution.Add(int32_t(unit.size()));
    m_locationIdCounterDistribution.Add(int32_t(m_elementCount));
    ++m_unitCount;
    // Only what belongs to the unit is cleared. The B-tree records, unit infos and written ids go
    // on collecting for the table.
    m_elements.clear();
    m_elementCount = 0;
    m_clusters.clear();
    m_header.clear();
    m_linear.Clear();
}

// ---- B-tree and block array ----------------------------------------------------------------

void TMCExporter::WriteLocationBTree(uint32_t& levels, uint32_t& root)
{
    // Zero levels and root 0 stand for no tree.
    levels = 0;
    root = 0;
    if (m_btreeInfos.empty() || m_file == nullptr)
        return;
    std::vector<KeyValuePair<uint16_t, TMCBTreeInfo>> pairs;
    pairs.reserve(m_btreeInfos.size());
    for (const TMCBTreeInfo& i : m_btreeInfos)
        pairs.emplace_back(i.m_code, i);
    LocationBTreeBuilder builder(m_file, kNodeSize, kNodeSize);
    levels = builder.Build(pairs.data(), uint32_t(pairs.size()));
    root = builder.GetRootPosition();
    ONB_ASSERT(builder.Ok());
    m_btreeInfos.clear();
}

// The array takes the first unit's offset as its base and places the other units by their sizes,
// so the units have to follow one another without gaps, in the order of m_unitInfos. The offsets
// must already be file positions when this is called.
void TMCExporter::WriteBlockArray(std::vector<uint8_t>& array)
{
    array.clear();
    if (m_unitInfos.empty())
        return;
    std::vector<uint32_t> sizes;
    for (const TMCUnitInfo& u : m_unitInfos)
        sizes.push_back(u.m_size);
    const bool ok = QVFOffsetArrayExporter::Export(m_unitInfos.front().m_offset, sizes, false, array);
    ONB_ASSERT(ok);
    m_unitInfos.clear();
}

// ---- Country and table ---------------------------------------------------------------------

void TMCExporter::Export(std::vector<uint8_t>& table, const dbReference<DbCountryCode>& country, bool tmc,
                         bool payTmc, bool caLiteAlias)
{
    // These two bytes, country code and entry count, stay zero as the whole result when one of the
    // early returns below is taken.
    table.assign(2, 0);
    const bool ready = !country.isNull() && m_file != nullptr;
    ONB_ASSERT(ready);
    if (!ready || !tmc)
        return;
    DbCountryCode c;
    if (!load(country, c)) {
        ONB_ASSERT(false);
        return;
    }
    XLogger* log = XLogger::Instance();
    const uint8_t rds = c.m_countryCodeTMC;
    if (c.m_id == kGreatBritain && !payTmc) {
        log->Log(XLOG_PROGRESS, "Pay - TMC export from Country %d (Id=%d) not allowed", int(rds), int(kGreatBritain));
        return;
    }
    struct Kept {
        DbLocationTable table;
        bool alias = false;
    };
    std::vector<Kept> kept;
    for (const DbLocationTable& t : c.m_locationTableArray) {
        if (!t.m_startTMCExport) {
            log->Log(XLOG_PROGRESS,
                     "Warning: StartTMCExport not possible; see table DbCountryCode (CountryCode=%d)(Id=%d) with "
                     "LocationTableNumber %d",
                     int(rds), int(c.m_id), int(t.m_locationTableNumberTMC));
            continue;
        }
        // For France, access type 1 marks a table that gets no blocks of its own. It is dropped,
        // or with caLiteAlias listed as a further entry to the shared table's blocks.
        const bool caLite = c.m_id == kFrance && t.m_conditionalAccessType == 1;
        if (caLite && !caLiteAlias) {
            log->Log(XLOG_PROGRESS,
                     "For LocationTable %d from the CountryCode=%d (France) it is not neccessary to build an own "
                     "LocationBlock",
                     int(t.m_locationTableNumberTMC), int(kFrance));
            continue;
        }
        if (caLite) {
            // Not tested for locations in the export, because an alias depends only on the shared
            // table being kept.
            kept.push_back(Kept{t, true}); // placed after the shared table below
            continue;
        }
        if (HasLocationInExport(rds, t.m_locationTableNumberTMC))
            kept.push_back(Kept{t, false});
    }
    // An alias entry follows the entry of the table whose blocks it shares.
    std::vector<Kept> ordered;
    for (const Kept& k : kept)
        if (!k.alias)
            ordered.push_back(k);
    for (const Kept& k : kept) {
        if (!k.alias)
            continue;
        // Searched afresh for each alias because the insert below invalidates iterators. A second
        // alias goes in directly behind the shared table, ahead of the first.
        auto shared = std::find_if(ordered.begin(), ordered.end(), [](const Kept& o) {
            return !o.alias && o.table.m_locationTableNumberTMC == kCALiteSharedTable;
        });
        if (shared == ordered.end()) {
            log->Log(XLOG_PROGRESS, "Error: Can't add LocationTableEntry from CountryCode %d for CA_Lite",
                     int(kFrance));
            ONB_ASSERT(false);
            continue;
        }
        ordered.insert(shared + 1, k);
    }
    if (ordered.empty())
        return;
    // Sized once before the loop, so the entry pointers into it stay valid while tables are
    // written.
    table.assign(2 + kEntrySize * ordered.size(), 0);
    table[0] = rds;
    table[1] = uint8_t(ordered.size());
    for (size_t i = 0; i < ordered.size(); ++i) {
        const DbLocationTable& t = ordered[i].table;
        uint8_t* entry = table.data() + 2 + kEntrySize * i;
        if (ordered[i].alias) {
            // Same blocks as the entry before it (the shared table's).
            TableEntry e = OnBTMCTableEntryWriter::Read(entry - kEntrySize);
            // Only number and access type change; levels, root and the array's place are copied.
            // The loop runs in order, so the entry before is already filled, and if that one is an
            // alias too it leads to the same blocks.
            e.tableNumber = t.m_locationTableNumberTMC;
            e.caType = t.m_conditionalAccessType;
            OnBTMCTableEntryWriter::Write(entry, e);
            // Its checks read the shared table's locations through the alias entry.
            m_aliasCheck = true;
            RunChecks(rds, entry);
            // Cleared so that the next table's checks select by its own number again.
            m_aliasCheck = false;
            continue;
        }
        log->Log(XLOG_PROGRESS, "Start TMC export from TMC-Country-Code %d...(Id=%d) for LocationTable %d", int(rds),
                 int(c.m_id), int(t.m_locationTableNumberTMC));
        ExportLocationTable(entry, rds, t.m_locationTableNumberTMC, t.m_conditionalAccessType);
    }
    log->Log(XLOG_PROGRESS, "TMC export finished.");
}

// Writes one table at the file's current position: units, B-tree, block array. The entry is filled
// after that, since it records where the root and the array came to lie, and the checks need it
// filled. The members that collect per table are emptied at the end for the next one.
void TMCExporter::ExportLocationTable(uint8_t* entry, uint8_t countryCode, uint8_t tableNumber, uint8_t caType)
{
    ONB_ASSERT(m_file != nullptr && entry != nullptr);
    if (m_file == nullptr || entry == nullptr)
        return;
    XLogger* log = XLogger::Instance();
    log->Log(XLOG_PROGRESS, "Start TMC export CountryCode %d [LocationTableNumber %d]...", int(countryCode),
             int(tableNumber));
    m_written.clear();
    std::vector<uint8_t> units;
    BuildChainUnits(units, countryCode, tableNumber);
    BuildRingUnits(units, countryCode, tableNumber);
    const DamageHook damage("tmc");
    damage(units.data(), uint32_t(units.size()));
    uint64_t p1 = 0;
    m_file->GetPosition(p1);
    uint32_t written = 0;
    if (!units.empty()) {
        if (m_file->Write(units.data(), uint32_t(units.size()), written) != kStreamOk || written != units.size())
            Fail(countryCode, tableNumber, -1, "the location units could not be written");
    } else {
        log->Log(XLOG_PROGRESS, "Warning: no LocationBlocksData exists");
        ONB_ASSERT(false);
    }
    // Turns offsets within the table into file positions: with the units starting at 1000, offsets
    // 0 and 300 become 1000 and 1300. This must happen before WriteBlockArray takes the first one
    // as base.
    for (TMCUnitInfo& u : m_unitInfos)
        u.m_offset += uint32_t(p1);
    uint32_t levels = 0, root = 0;
    WriteLocationBTree(levels, root);
    TableEntry e;
    e.tableNumber = tableNumber;
    e.caType = caType;
    e.levels = uint8_t(levels);
    e.root = root;
    uint64_t p2 = 0;
    // Asked for after the tree was written, so this is where the block array begins.
    m_file->GetPosition(p2);
    e.arrayOffset = uint32_t(p2);
    std::vector<uint8_t> array;
    WriteBlockArray(array);
    if (!array.empty()) {
        if (m_file->Write(array.data(), uint32_t(array.size()), written) != kStreamOk || written != array.size())
            Fail(countryCode, tableNumber, -1, "the location block array could not be written");
    } else {
        log->Log(XLOG_PROGRESS, "Warning: no locationBlockArrayData exists");
        ONB_ASSERT(false);
    }
    e.arraySize = uint16_t(array.size());
    OnBTMCTableEntryWriter::Write(entry, e);
    std::string text;
    log->Log(XLOG_PROGRESS, "TMC Build %d LocationUnitBlocks for CountryCode %d with LocationTableNumber %d",
             int(m_unitCount), int(countryCode), int(tableNumber));
    m_blockUnitSizeDistribution.GetDistribution(text, 50);
    log->Log(XLOG_PROGRESS, "TMC m_blockUnitSizeDistribution: %s.", text.c_str());
    m_locationIdCounterDistribution.GetDistribution(text, 1);
    log->Log(XLOG_PROGRESS, "TMC m_locationIdCounterDistribution: %s.", text.c_str());
    if (!units.empty())
        RunChecks(countryCode, entry);
    uint64_t end = 0;
    m_file->GetPosition(end);
    // Totals are reported only while Ok holds. They use m_written and m_unitCount, which is why
    // both are reset only further down.
    if (Ok()) {
        log->Log(XLOG_USER, "TMC part: location table %d/%d: locations %zu, units %d, %llu bytes", int(countryCode),
                 int(tableNumber), m_written.size(), int(m_unitCount), static_cast<unsigned long long>(end - p1));
        RunSummary& summary = RunSummary::Instance();
        summary.Holds(RunSummary::kTmc, "location tables", 1);
        summary.Holds(RunSummary::kTmc, "locations", m_written.size());
        summary.Holds(RunSummary::kTmc, "units", m_unitCount);
        summary.AddWritten(RunSummary::kTmc, end - p1);
    }
    // Unit numbers and offsets start from 0 in each table.
    m_unitCount = 0;
    m_runningOffset = 0;
    m_blockUnitSizeDistribution.RemoveAll();
    m_locationIdCounterDistribution.RemoveAll();
    m_btreeInfos.clear();
    m_written.clear();
    log->Log(XLOG_PROGRESS, "TMC export finished.");
}

// Runs the chain check and the entry check on the written table, the second even when the first
// has failed. A reader supplied by the caller takes precedence over the one made here.
void TMCExporter::RunChecks(uint8_t countryCode, const uint8_t* entry)
{
    // Without a reader of the caller's the table's blocks are read back from the output file.
    TableSnapshotReader fileReader(m_file, entry);
    TMCLocationReader* const given = m_reader;
    if (m_reader == nullptr)
        m_reader = &fileReader;
    // Kept units are known by number alone, and the numbers repeat from table to table, so nothing
    // may stay from an earlier one.
    m_readBack.clear();
    XLogger* log = XLogger::Instance();
    const bool chains = CheckChains(countryCode, entry);
    log->Log(XLOG_PROGRESS,
             chains ? "Check Chain from CountryCode %d with LocationTableNumber %d OK"
                    : "Error: Check Chain from CountryCode %d with LocationTableNumber %d FAILED",
             int(countryCode), int(entry[0]));
    const bool entries = CheckEntries(countryCode, entry);
    log->Log(XLOG_PROGRESS,
             entries ? "Check Entry from CountryCode %d with LocationTableNumber %d OK"
                     : "Error: Check Entry from CountryCode %d with LocationTableNumber %d FAILED",
             int(countryCode), int(entry[0]));
    m_readBack.clear();
    // fileReader ends with this call, so m_reader must not go on pointing to it.
    m_reader = given;
}

// Records a failure. Only the first is kept and shown; later ones return after the assertion. A
// negative code leaves the location out of the text, as for write errors that concern the whole
// table.
void TMCExporter::Fail(uint8_t countryCode, uint8_t table, int32_t code, const std::string& what)
{
    ONB_ASSERT(false);
    if (!m_error.empty())
        return;
    m_error = "TMC country code " + std::to_string(countryCode) + ", location table " + std::to_string(table);
    if (code >= 0)
        m_error += ", location " + std::to_string(code);
    m_error += ": " + what;
    // The first failure of the country's tables, on the console: it names the location.
    XLogger::Instance()->Log(XLOG_USER, "Error: %s", m_error.c_str());
}

// ---- Checks --------------------------------------------------------------------------------

bool TMCExporter::CheckRoutingEdgeRef(const RoutingEdgeRef& ref, const std::vector<uint32_t>& clusters,
                                      const DbLocationId::LocationEdge& edge)
{
    uint8_t layer = 0;
    uint32_t number = 0, index = 0;
    DbRoutingEdge::GetClusterPosition(edge.m_routingEdgeReference, layer, number, index);
    // Rebuilds the key as ClusterIndexOf does. The range test comes first because it guards the
    // indexing behind it.
    return ref.clusterIndex < clusters.size() && clusters[ref.clusterIndex] == (uint32_t(layer) << 21) + number &&
           ref.edgeIndex == index && ref.directionAB == edge.m_directionAB && ref.internal == edge.m_internalLocation;
}

bool TMCExporter::CheckJunctionEdgeRef(const JunctionEdgeRef& ref, const std::vector<uint32_t>& clusters,
                                       const DbLocationId::JunctionEdge& edge)
{
    uint8_t layer = 0;
    uint32_t number = 0, index = 0;
    DbRoutingEdge::GetClusterPosition(edge.m_routingEdgeReference, layer, number, index);
    // The stored reference keeps the type as a flag, so type 2 must read back as true and type 1
    // as false.
    return ref.clusterIndex < clusters.size() && clusters[ref.clusterIndex] == (uint32_t(layer) << 21) + number &&
           ref.edgeIndex == index && ref.directionAB == edge.m_directionAB && ref.type2 == (edge.m_type == 2) &&
           ref.rampNumber == edge.m_rampNumber;
}

// Hands out a unit by number. The checks ask for the same unit once for each of several locations,
// so it is read and opened the first time and copied from m_readBack afterwards. A failed read is
// not kept, so the next request tries again.
bool TMCExporter::ReadUnit(const uint8_t* entry, uint16_t unit, std::vector<uint8_t>& bytes,
                           OnBLocationUnitReader& reader, std::string& why)
{
    const auto known = m_readBack.find(unit);
    if (known != m_readBack.end()) {
        bytes = known->second->bytes;
        reader = known->second->reader;
        return true;
    }
    // The reader is opened on the kept bytes. Holding the unit through a pointer keeps both at the
    // same address when it is moved into the map and while the map grows.
    auto kept = std::make_unique<ReadBackUnit>();
    if (!ReadUnitOnce(entry, unit, kept->bytes, kept->reader, why))
        return false;
    bytes = kept->bytes;
    reader = kept->reader;
    m_readBack.emplace(unit, std::move(kept));
    return true;
}

bool TMCExporter::ReadUnitOnce(const uint8_t* entry, uint16_t unit, std::vector<uint8_t>& bytes,
                               OnBLocationUnitReader& reader, std::string& why)
{
    const uint32_t arrayOffset = BitMaskAccessor::GetU32(entry + 7);
    const uint32_t arraySize = BitMaskAccessor::GetU16(entry + 11);
    std::vector<uint8_t> array;
    // The array is accepted only when its length matches the count it holds, which keeps the entry
    // reads below inside it.
    if (arraySize < QVFOffsetArrayExporter::kEntriesPos || !m_reader->Read(arrayOffset, arraySize, array) ||
        array.size() != arraySize || QVFOffsetArrayExporter::StoredSize(QVFOffsetArrayExporter::GetCount(array.data()),
                                                                       false) != arraySize) {
        why = "the location block array cannot be read";
        return false;
    }
    if (unit >= QVFOffsetArrayExporter::GetCount(array.data())) {
        why = "unit " + std::to_string(unit) + " is not in the location block array";
        return false;
    }
    const uint32_t start = QVFOffsetArrayExporter::GetOffset24(array.data(), unit);
    // The three-byte entry gives the unit's end relative to the base: base 1000 and an entry of
    // 300 mean that the unit ends at 1300. For unit 2 the entry lies at byte 12 of the array.
    const uint32_t end = QVFOffsetArrayExporter::GetBase(array.data()) + BitMaskAccessor::GetU24(array.data() + 6 + 3 * unit);
    if (end <= start || !m_reader->Read(start, end - start, bytes) || bytes.size() != end - start ||
        !reader.Open(bytes.data(), bytes.size(), why)) {
        // Keeps the reader's own reason when there is one.
        why = "unit " + std::to_string(unit) + ": " + (why.empty() ? "cannot be read" : why);
        return false;
    }
    return true;
}

bool TMCExporter::ReadUnitOf(const uint8_t* entry, uint16_t code, uint16_t& unit, uint8_t& element,
                             std::vector<uint8_t>& bytes, OnBLocationUnitReader& reader, std::string& why)
{
    // Byte 2 of the entry holds the tree's levels and the four bytes from 3 on its root.
    if (!m_reader->Find(entry[2], BitMaskAccessor::GetU32(entry + 3), code, unit, element)) {
        why = "not found in the location B-tree";
        return false;
    }
    if (!ReadUnit(entry, unit, bytes, reader, why))
        return false;
    // Callers use this element to index the header, so it is bounded here.
    if (element >= reader.Header().size()) {
        why = "element " + std::to_string(element) + " is not in unit " + std::to_string(unit);
        return false;
    }
    return true;
}

// Follows one chain through the stored deltas and the database links side by side and demands that
// each step lead to the same location. The backward walk uses the same loop with links, deltas and
// reference kinds swapped. start must be exported and lie at the end the walk sets out from, as
// CheckChains picks it. bytes, reader, unit and index describe the present position and change
// together when the walk enters another unit.
bool TMCExporter::WalkChain(uint8_t countryCode, uint8_t table, const uint8_t* entry, const Location& start,
                            bool forward)
{
    const int code0 = Code(start.record);
    std::vector<uint8_t> bytes;
    OnBLocationUnitReader reader;
    uint16_t unit = 0;
    uint8_t element = 0;
    std::string why;
    auto fail = [&](int code, const std::string& what) {
        Fail(countryCode, table, code, std::string(forward ? "chain check forward: " : "chain check backward: ") + what);
        return false;
    };
    if (!ReadUnitOf(entry, Code(start.record), unit, element, bytes, reader, why))
        return fail(code0, why);
    auto further = [&](const DbLocationId& l) { return forward ? l.m_posOffLocationId : l.m_negOffLocationId; };
    auto delta = [&](const HeaderEntry& h) { return forward ? h.nextDelta : h.previousDelta; };
    const uint32_t lastKind = forward ? kLast : kFirst;
    const uint32_t intoUnit = forward ? kAfter : kBefore;   // reference that leaves the unit
    const uint32_t fromUnit = forward ? kBefore : kAfter;   // its partner in the other unit
    Location current = start;
    uint32_t index = element;
    bool first = true;
    // Codes have 16 bits, so a chain that needs more than 65536 steps has to repeat one.
    for (size_t steps = 0; steps < 0x10000; ++steps) {
        const HeaderEntry h = reader.Header()[index];
        const bool exported = IsLocationInExport(current.record);
        const bool more = !further(current.record).isNull();
        // The kind this location should have: kOutside outside the export, kSingle for a chain of
        // one, kInside while links follow, and the kind of the far end where they stop.
        const uint32_t expected = !exported ? uint32_t(kOutside) : (first && !more ? uint32_t(kSingle) : (more ? uint32_t(kInside) : lastKind));
        // The first element of a longer chain may carry the kind of the end the walk sets out
        // from: kFirst going forward, kLast going backward.
        const bool startKind = first && more && h.kind == (forward ? kFirst : kLast);
        if (h.kind != expected && !startKind)
            return fail(Code(current.record), "kind " + std::to_string(h.kind) + " where " + std::to_string(expected) +
                                                  " belongs");
        if (!more)
            return true;
        // A delta of 0 means that the unit leads no further, which is right only at the chain's
        // end, and that case has returned above.
        if (delta(h) == 0)
            return fail(Code(current.record), "no delta before the chain's end");
        const uint32_t at = uint32_t(int64_t(index) + delta(h));
        Location next;
        next.ref = further(current.record);
        if (!load(next.ref, next.record))
            return fail(Code(current.record), "broken link in the database");
        const HeaderEntry n = reader.Header()[at];
        const bool nextExported = IsLocationInExport(next.record);
        uint16_t stored = 0;
        // A value element is accepted only if the tree leads from the code to exactly this unit
        // and element, which ties the tree to the deltas.
        if (IsValueKind(n.kind)) {
            uint16_t u = 0;
            uint8_t e = 0;
            if (!nextExported || !m_reader->Find(entry[2], BitMaskAccessor::GetU32(entry + 3), Code(next.record), u, e) ||
                u != unit || e != at)
                return fail(Code(next.record), "value element not where the location B-tree leads");
            index = at;
        } else if (n.kind == kOutside) {
            if (nextExported || !reader.GetReference(at, stored, why) || stored != Code(next.record))
                return fail(Code(next.record), "outside reference does not name the location");
            index = at;
        } else if (n.kind == intoUnit) {
            if (!reader.GetReference(at, stored, why) || stored != Code(next.record))
                return fail(Code(next.record), "unit end reference does not name the location");
            // The reference names a location outside the export, which has no value element to go
            // on from, so the walk ends here with success.
            if (!nextExported)
                return true;
            uint16_t u = 0;
            uint8_t e = 0;
            // Replaces bytes and reader with those of the next location's unit, so the reference
            // tested below and the later steps are read from there.
            if (!ReadUnitOf(entry, Code(next.record), u, e, bytes, reader, why))
                return fail(Code(next.record), why);
            // Forward: the location is element 1 after the reference to the current one; backward:
            // the reference to the current location follows the location's element.
            const uint32_t partner = forward ? 0u : uint32_t(e) + 1;
            if ((forward && e != 1) || partner >= reader.Header().size() || reader.Header()[partner].kind != fromUnit ||
                !reader.GetReference(partner, stored, why) || stored != Code(current.record))
                return fail(Code(next.record), "split is not mirrored in the next unit");
            unit = u;
            index = e;
        } else {
            return fail(Code(next.record), "reference of kind " + std::to_string(n.kind) + " inside the chain");
        }
        current = next;
        first = false;
    }
    return fail(code0, "chain without end");
}

// Walks forward from each exported chain start and backward from each exported chain end. Rings
// have neither, so their elements are compared only by CheckEntries.
bool TMCExporter::CheckChains(uint8_t countryCode, const uint8_t* entry)
{
    const bool sized = BitMaskAccessor::GetU16(entry + 11) != 0;
    ONB_ASSERT(sized);
    if (!sized || m_reader == nullptr)
        return false;
    // For an alias the locations are selected by the shared table's number, while failures name
    // the alias's own number from the entry.
    const uint8_t table = m_aliasCheck ? kCALiteSharedTable : entry[0];
    bool ok = true;
    // WalkChain stands to the left of the && below, so the remaining chains are still walked after
    // a failure.
    for (bool forward : {true, false})
        for (const Location& l : SelectLocations(countryCode, table, forward, !forward))
            if (IsLocationInExport(l.record))
                ok = WalkChain(countryCode, entry[0], entry, l, forward) && ok;
    return ok;
}

// Looks up each exported location in the written table and compares its element with the database
// record. After a mismatch the remaining locations are still checked, though Fail keeps only the
// first text.
bool TMCExporter::CheckEntries(uint8_t countryCode, const uint8_t* entry)
{
    if (m_reader == nullptr)
        return false;
    XLogger* log = XLogger::Instance();
    const uint8_t table = m_aliasCheck ? kCALiteSharedTable : entry[0];
    bool ok = true;
    for (const Location& l : SelectLocations(countryCode, table, false, false)) {
        if (!IsLocationInExport(l.record))
            continue;
        const int code = Code(l.record);
        std::vector<uint8_t> bytes;
        OnBLocationUnitReader reader;
        uint16_t unit = 0;
        uint8_t element = 0;
        std::string why;
        ValueElement v;
        if (!ReadUnitOf(entry, Code(l.record), unit, element, bytes, reader, why) || !reader.GetValue(element, v, why)) {
            Fail(countryCode, entry[0], code, why);
            ok = false;
            continue;
        }
        auto bad = [&](const std::string& what) {
            Fail(countryCode, entry[0], code, "entry check: " + what);
            ok = false;
        };
        // Compared up to the first NUL, because that is how much of the name WriteValueElement
        // stores.
        if ((v.flags & kFlagName) && v.name != StoredName(l.record))
            bad("name differs");
        const bool cut = (v.flags & (kFlagRoutingCut | kFlagJunctionCut)) != 0;
        // Without kFlagCode nothing may be marked as cut; with it something must be, and the code
        // must be this location's.
        if (!(v.flags & kFlagCode) ? cut : (v.code != code || !cut))
            bad("code flags differ");
        // 0 is what FinishUnit stores for no linear reference.
        if (l.record.m_linearReference.isNull() != (v.linearReference == 0))
            bad("linear reference presence differs");
        DbLinearReference lr;
        std::string a, b;
        if (!l.record.m_linearReference.isNull() &&
            (!load(l.record.m_linearReference, lr) || !reader.GetLinearReference(element, a, b, why) ||
             a != lr.m_firstName || b != lr.m_secondName))
            bad("linear reference names differ");
        if (l.record.m_edgesFromPrevious.size() > 255)
            log->Log(XLOG_PROGRESS, "Warning: LocationId %d are cutted with a previousCounter %d ", code,
                     int(l.record.m_edgesFromPrevious.size()));
        if (l.record.m_edgesToNext.size() > 255)
            log->Log(XLOG_PROGRESS, "Warning: LocationId %d are cutted with a nextCounter %d ", code,
                     int(l.record.m_edgesToNext.size()));
        // Stored references are compared where the stored count is the list's size.
        auto compare = [&](const auto& edges, const auto& refs, auto check, const char* what) {
            // Once an edge was left out, positions no longer correspond: a list of 5 stored as 4
            // could pair the wrong edges. Such lists are passed over.
            if (refs.size() != edges.size())
                return;
            for (size_t i = 0; i < refs.size(); ++i)
                if (!check(refs[i], reader.Clusters(), edges[i]))
                    bad(std::string(what) + " edge reference " + std::to_string(i) + " differs");
        };
        compare(l.record.m_edgesFromPrevious, v.fromPrevious, &CheckRoutingEdgeRef, "routing");
        compare(l.record.m_edgesToNext, v.toNext, &CheckRoutingEdgeRef, "routing");
        compare(l.record.m_posJunctionEdges, v.posJunctions, &CheckJunctionEdgeRef, "junction");
        compare(l.record.m_negJunctionEdges, v.negJunctions, &CheckJunctionEdgeRef, "junction");
    }
    return ok;
}
