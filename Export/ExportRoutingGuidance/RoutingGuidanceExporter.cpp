/*
 * Writes the routing and guidance data of an export file in three stages that have to run in
 * order. CreateIndexPass1 reads the clusters from the database and writes one R-tree per layer and
 * one B-tree over all layers, with keys but without record positions. WriteBlock then converts
 * each cluster, writes all routing records followed by all guidance records, and notes positions,
 * sizes and compression flags. CreateIndexPass2 goes back to the index leaves and fills these in.
 * The stages share the ClusterLocation lists in m_layers; the order of these lists decides the
 * order of the records in the file.
 */
#include "Export/ExportRoutingGuidance/RoutingGuidanceExporter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <string>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "Export/Common/BlockFileOutput.h"
#include "Export/Common/ClusterReaders.h"
#include "Export/Common/CompressionSupport.h"
#include "Export/Common/OrderedWork.h"
#include "Export/ExportRoutingGuidance/GuidanceClusterConverter.h"
#include "Export/ExportRoutingGuidance/RoutingClusterConverter.h"
#include "Export/ExportRoutingGuidance/RoutingRowScan.h"
#include "Export/Common/TestDamage.h"
#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "VyCommon/File.h"
#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/WorkerPool.h"
#include "VyCommon/RunSummary.h"
#include "VyCommon/XLogger.h"

using BM = BitMaskAccessor;

namespace {
// Page cache of each read connection of the table scans.
constexpr size_t kRoutingScanPoolPages = 32;

void PutRoutingU32(uint8_t* p, uint32_t v)
{
    BM::SetU32(p, v);
}

// Size figures of one run of records.
struct SizeStats {
    uint32_t largest = 0, smallest = 0, count = 0;
    uint64_t total = 0;
    // The minimum only ever moves down, so the start value has to be an upper bound for what is
    // added. A run without records keeps it as its smallest value.
    explicit SizeStats(uint32_t start) : smallest(start) {}
    void Add(uint32_t v)
    {
        largest = std::max(largest, v);
        smallest = std::min(smallest, v);
        total += v;
        ++count;
    }
    // Rounds down: sizes 10 and 15 give 25 / 2 = 12. The zero test avoids a division by zero for a
    // run without records.
    int Average() const { return count == 0 ? 0 : int(total / count); }
};
} // namespace

RoutingGuidanceExporter::RoutingGuidanceExporter() = default;
RoutingGuidanceExporter::~RoutingGuidanceExporter() = default;

// ---------------------------------------------------------------------------------------------
bool RoutingGuidanceExporter::CreateIndexPass1(MercatorRectangle& covered)
{
    XLogger::Instance()->Log(XLOG_DETAIL, "Creating routing and guidance index pass 1");
    ONB_ASSERT(m_file != nullptr && m_file->IsOpen());
    ONB_ASSERT(m_sectionTable != nullptr);
    covered.Clear();
    if (!m_file || !m_sectionTable)
        return false;
    // The flag is sticky. WriteStored and PassTwoFailure set it, and WriteBlock and
    // CreateIndexPass2 return false as long as it is set, so a new attempt has to begin with pass
    // 1.
    m_writeFailed = false;
    try {
        // The order matters: CreateRTrees fills the location lists of m_layers while its leaves
        // are written, and CreateBTree takes its keys from those lists.
        if (!CreateRTrees(covered) || !CreateBTree())
            return false;
    } catch (const dbException& ex) {
        XLogger::Instance()->Log(XLOG_ERROR, "ERROR: Routing index cannot be built: %s", ex.what());
        return false;
    }
    return !m_writeFailed;
}

// Groups the clusters by layer, then lets an RTreeBuilder build one tree per layer. The builder
// calls back into WriteNode for leaves and GetFilePosition for inner nodes, so the members
// describing the current layer must be set before Build runs. Returns false when a cluster cannot
// be given a key.
bool RoutingGuidanceExporter::CreateRTrees(MercatorRectangle& covered)
{
    const uint64_t start = Position();
    m_nodeCount = 0;
    uint32_t totalNodes = 0;
    // One pass over the clusters, sorted into their layers in database order.
    std::vector<RectangleIdPair> pairs[kLayers];
    m_index = RoutingElementIndex();
    m_records.clear();
    {
        dbStream<DbRoutingCluster> clusters;
        while (const DbRoutingCluster* next = clusters.next()) {
            const DbRoutingCluster& c = *next;
            // Elements of clusters outside the selected zones are still numbered by them.
            m_index.AddCluster(clusters.currentId(), c);
            // An empty zone list selects every cluster. A cluster skipped here gets no key, no
            // record and no index entry, and does not widen the covered area.
            if (!m_zones.empty() &&
                std::find(m_zones.begin(), m_zones.end(), uint32_t(c.m_exportZone)) == m_zones.end())
                continue;
            uint32_t key = 0;
            // The layer is tested first because it indexes pairs below, and the number is tested
            // for being negative before it is cast to unsigned.
            if (c.m_layer >= kLayers || c.m_clusterNumber < 0 ||
                !onbrouting::MakeClusterID(c.m_layer, uint32_t(c.m_clusterNumber), key)) {
                XLogger::Instance()->Log(XLOG_ERROR, "ERROR: Routing cluster %s has no 24-bit key!",
                                         RoutingClusterConverter::Describe(c).c_str());
                return false;
            }
            RectangleIdPair r;
            r.m_xMin = c.m_rect.lowX();
            r.m_yMin = c.m_rect.lowY();
            r.m_xMax = c.m_rect.highX();
            r.m_yMax = c.m_rect.highY();
            r.m_id = uint32_t(clusters.currentId());
            m_keyOf[r.m_id] = key;
            // The cluster is copied because WriteBlock converts it long after this stream is gone.
            // Workers later hold references to the copy, so m_records must not change while they
            // run.
            m_records[r.m_id] = std::make_unique<DbRoutingCluster>(c);
            pairs[c.m_layer].push_back(r);
            // The arguments run xMin, yMax, xMax, yMin: the high y comes before the low y, unlike
            // the order in which the fields of r are filled.
            covered.Union(MercatorRectangle(r.m_xMin, r.m_yMax, r.m_xMax, r.m_yMin));
        }
    }
    for (uint32_t layer = 0; layer < kLayers; ++layer) {
        // Each layer owns 12 bytes of the section table: tree height, last node position and last
        // leaf position, 4 bytes each. Layer 2, for example, starts 24 bytes after kSectionLayer0.
        // They are zeroed first so that a layer without clusters has leaf position 0, which pass 2
        // takes as nothing to walk.
        const uint32_t section = kSectionLayer0 + 12 * layer;
        PutRoutingU32(m_sectionTable + section, 0);
        PutRoutingU32(m_sectionTable + section + 4, 0);
        PutRoutingU32(m_sectionTable + section + 8, 0);
        m_layer = layer;
        // Resetting the leaf position ends the chain of back links at this layer's first leaf.
        // Without it that leaf would point into the previous layer's tree.
        m_lastNodePosition = m_lastLeafPosition = 0;
        m_layerEntries = 0;
        // The list gets its full size before the build because WriteNode fills it from the end.
        // CreateBTree later keeps pointers to its elements, so it must not be resized between the
        // passes.
        m_layers[layer].assign(pairs[layer].size(), ClusterLocation());
        if (pairs[layer].empty())
            continue;
        const uint32_t before = m_nodeCount;
        RTreeBuilder builder(*this, kRTreeLeafCapacity);
        const uint32_t height = builder.Build(pairs[layer].data(), uint32_t(pairs[layer].size()));
        PutRoutingU32(m_sectionTable + section, height);
        PutRoutingU32(m_sectionTable + section + 4, m_lastNodePosition);
        // Read after Build, when it holds the layer's final leaf. Pass 2 starts there and follows
        // the links back to the first.
        PutRoutingU32(m_sectionTable + section + 8, m_lastLeafPosition);
        XLogger::Instance()->Log(XLOG_DETAIL, "Layer %d: RTree height=%d, nodes=%d", int(layer), int(height),
                                 int(m_nodeCount - before));
        ONB_ASSERT(m_layerEntries == m_layers[layer].size());
    }
    totalNodes = m_nodeCount;
    XLogger::Instance()->Log(XLOG_DETAIL, "Total number of nodes in RTree=%u (%u Bytes)", totalNodes,
                             uint32_t(Position() - start));
    return true;
}

// Writes one R-tree leaf. The header holds the previous leaf's position at byte 4 and the entry
// count at byte 8. Each entry holds four rectangle values in 16 bytes and the key at byte 16; the
// fields at 20, 24 and 28 stay zero until pass 2 knows the record positions and the guidance size.
uint32_t RoutingGuidanceExporter::WriteNode(const RectangleIdPair* entries, uint32_t count)
{
    // Taken before the image is written, while the file position is still the start of the leaf.
    const uint32_t pos = uint32_t(Position());
    std::vector<uint8_t> leaf(kRTreeLeafHeader + kRTreeLeafEntry * count, 0);
    PutRoutingU32(&leaf[4], m_lastLeafPosition);
    PutRoutingU32(&leaf[8], count);
    std::vector<ClusterLocation>& list = m_layers[m_layer];
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* e = &leaf[kRTreeLeafHeader + kRTreeLeafEntry * i];
        int32_t r[4];
        RTreeBuilder::ConvertRectangle(entries[i], r);
        for (int k = 0; k < 4; ++k)
            BM::SetI32(e + 4 * k, r[k]);
        // Relies on CreateRTrees having entered a key for every id it handed to the builder.
        const uint32_t key = m_keyOf[entries[i].m_id];
        PutRoutingU32(e + 16, key);
        // The k-th entry of the layer fills the list from its end.
        ++m_layerEntries;
        const bool inList = m_layerEntries <= list.size();
        ONB_ASSERT(inList);
        if (inList) {
            // Filling backwards makes the list match the walk of pass 2, which starts at the last
            // leaf and its last entry. With five clusters in leaves of three and two, the first
            // leaf fills indexes 4, 3, 2 and the second fills 1, 0; pass 2 then meets the second
            // leaf's last entry first, which is index 0.
            ClusterLocation& loc = list[list.size() - m_layerEntries];
            loc.m_cluster = entries[i].m_id;
            loc.m_key = key;
        }
    }
    WriteNodeImage(leaf.data(), uint32_t(leaf.size()));
    // Moved on only after the old value went into this leaf's header; set any earlier, the leaf
    // would link to itself and pass 2 would never leave it.
    m_lastLeafPosition = pos;
    return pos;
}

// Each call writes the inner node to the file, so this is no mere lookup and must not be repeated
// for the same node.
uint32_t RoutingGuidanceExporter::GetFilePosition(const RTreeInnerNode& node)
{
    return WriteNodeImage(node.Image(), node.ImageSize());
}

// Builds a single tree over the clusters of all layers and fills m_byKey, through which pass 2
// finds the location of a key. Both the pairs and the map point into the m_layers lists, so they
// are valid only while those lists stay untouched.
bool RoutingGuidanceExporter::CreateBTree()
{
    const uint64_t start = Position();
    m_nodeCount = 0;
    m_lastNodePosition = 0;
    m_btreeLeaves.clear();
    m_byKey.clear();
    std::vector<KeyValuePair<uint32_t, ClusterLocation*>> pairs;
    size_t expected = 0;
    // These track the range of cluster numbers over all layers, so the key is masked with
    // kMaxClusterNumber before it is compared. With no clusters the start values themselves reach
    // the section table.
    uint32_t smallest = 0xFFFFFFFFu, largest = 0;
    for (std::vector<ClusterLocation>& list : m_layers) {
        expected += list.size();
        for (ClusterLocation& loc : list) {
            pairs.emplace_back(loc.m_key, &loc);
            // emplace leaves an existing entry alone and reports false, which exposes a duplicate
            // key. Two clusters under one key could not be told apart by pass 2, so the build
            // stops here.
            if (!m_byKey.emplace(loc.m_key, &loc).second) {
                XLogger::Instance()->Log(XLOG_ERROR,
                                         "ERROR: Routing cluster key 0x%06X is used by more than one routing cluster!",
                                         loc.m_key);
                return false;
            }
            smallest = std::min(smallest, loc.m_key & onbrouting::kMaxClusterNumber);
            largest = std::max(largest, loc.m_key & onbrouting::kMaxClusterNumber);
        }
    }
    ONB_ASSERT(pairs.size() == expected);
    BTreeBuilder<uint32_t, ClusterLocation*> builder(*this, kBTreeLeafCapacity,
                                                     BTreeBuilder<uint32_t, ClusterLocation*>::kInnerFanOut,
                                                     BTreeBuilder<uint32_t, ClusterLocation*>::kInnerBufferSize);
    const uint32_t height = builder.Build(pairs.data(), uint32_t(pairs.size()));
    PutRoutingU32(m_sectionTable + kSectionBTree, height);
    PutRoutingU32(m_sectionTable + kSectionBTree + 4, m_lastNodePosition);
    PutRoutingU32(m_sectionTable + kSectionSmallestKey, smallest);
    PutRoutingU32(m_sectionTable + kSectionLargestKey, largest);
    XLogger::Instance()->Log(XLOG_DETAIL, "B*Tree: height=%d, number of nodes=%u (%u Bytes)", int(height), m_nodeCount,
                             uint32_t(Position() - start));
    return true;
}

// Writes one B-tree leaf: the entry count at byte 0, then entries of which only the key is filled
// in. The ClusterLocation pointers are not stored; pass 2 finds the locations again by key.
uint32_t RoutingGuidanceExporter::WriteNode(const KeyValuePair<uint32_t, ClusterLocation*>* pairs, uint32_t count)
{
    const uint32_t pos = uint32_t(Position());
    std::vector<uint8_t> leaf(kBTreeLeafHeader + kBTreeLeafEntry * count, 0);
    PutRoutingU32(&leaf[0], count);
    for (uint32_t i = 0; i < count; ++i)
        PutRoutingU32(&leaf[kBTreeLeafHeader + kBTreeLeafEntry * i], pairs[i].m_key);
    WriteNodeImage(leaf.data(), uint32_t(leaf.size()));
    // These leaves are written without a link to each other, so their positions are kept in memory
    // for pass 2 to visit.
    m_btreeLeaves.push_back(pos);
    return pos;
}

uint32_t RoutingGuidanceExporter::GetFilePosition(const OnBBTreeSimpleInnerNode& node)
{
    return WriteNodeImage(node.Image(), node.ImageSize());
}

// ---------------------------------------------------------------------------------------------
// One record as a worker left it: converted, verified and stored in memory, raw or compressed.
struct RoutingGuidanceExporter::StoredRecord {
    uint32_t size = 0;          // converted size; 0 when the conversion failed
    bool verified = false;      // the record reads back as the database
    std::vector<uint8_t> bytes; // what goes into the file
    uint32_t storedCount = 0;   // bytes stored; 0 when the compressor or its check failed
    // Log lines are captured during conversion and storing and replayed when the cluster is
    // written, so the log follows file order however the workers finish.
    XLogCapture::Lines convertLog, storeLog;
};

// Both records of one cluster.
struct RoutingGuidanceExporter::Converted {
    StoredRecord routing, guidance;
    uint32_t pointCount = 0;
    GuidanceClusterConverter::Statistics statistics;
    RoadNameEdgeCheck roadNames;
    bool readFailed = false; // the cluster's records could not be read (readError says why)
    std::string readError;
};

namespace {

// The edges a cluster's conversion kept, as the converted-cluster hook reads them.
class CachedEdges final : public ConvertedEdges {
public:
    // Only refers to the cache, so it must not outlive the cluster's conversion; the cache is
    // cleared when the next cluster takes it.
    explicit CachedEdges(RoutingRecordCache& records) : m_records(records) {}
    const DbRoutingEdge* Edge(const dbReference<DbRoutingEdge>& ref) override { return m_records.Edge(ref); }

private:
    RoutingRecordCache& m_records;
};

// The conversion buffers of the calling thread.
std::vector<uint8_t>& RoutingBuffer()
{
    // One buffer per thread lets workers convert at the same time without locks and without a new
    // allocation per cluster. It keeps the previous cluster's bytes, which is why ConvertRecord
    // clears it first.
    thread_local std::vector<uint8_t> buffer(RoutingClusterConverter::kBufferSize, 0);
    return buffer;
}
std::vector<uint8_t>& GuidanceBuffer()
{
    thread_local std::vector<uint8_t> buffer(GuidanceClusterConverter::kBufferSize, 0);
    return buffer;
}

} // namespace

// Fills r.bytes with what goes into the file and r.storedCount with its size. The compressor runs
// on the calling thread, and its log lines are captured apart from those of the conversion.
void RoutingGuidanceExporter::Store(StoredRecord& r, const uint8_t* bytes, uint32_t size, bool compress)
{
    XLogCapture capture;
    // The sink is handed this vector to collect into, so bytes left from earlier use have to go
    // first.
    r.bytes.clear();
    if (compress) {
        CompressionSupport::VectorSink sink(r.bytes);
        r.storedCount = CompressionSupport::LZMACompression::Instance().CompressOnThisThread(bytes, size, sink);
    } else {
        r.bytes.assign(bytes, bytes + size);
        r.storedCount = size;
    }
    r.storeLog = capture.TakeLines();
}

// Runs one record through convert, verify and store, for either converter. The steps depend on
// their order: the buffer is cleared, the record is converted, the callback sees the fresh record,
// the tamper hook may alter it, and Verify then judges exactly the bytes that are stored.
template <class Converter>
void RoutingGuidanceExporter::ConvertRecord(Converter& converter, const DbRoutingCluster& c,
                                            std::vector<uint8_t>& buffer,
                                            const std::function<void(uint8_t*, uint32_t)>& tamper, bool compress,
                                            StoredRecord& r, const std::function<void(const uint8_t*)>& converted)
{
    std::fill(buffer.begin(), buffer.end(), 0);
    XLogCapture capture;
    r.size = converter.Convert(c, buffer.data());
    if (r.size != 0) {
        // Called ahead of the tamper hook, so what the callback reads, such as the point count,
        // comes from the record as converted.
        if (converted)
            converted(buffer.data());
        // Everything behind the record becomes 0xFF, so a Verify that strays past the end meets
        // those bytes and not the zeros of the cleared buffer.
        std::fill(buffer.begin() + r.size, buffer.end(), 0xFF);
        if (tamper)
            tamper(buffer.data(), r.size);
        r.verified = converter.Verify(c, buffer.data(), r.size);
    }
    r.convertLog = capture.TakeLines();
    // A record that failed Verify is stored all the same; WriteBlocks writes it, reports it and
    // makes the export fail.
    if (r.size != 0)
        Store(r, buffer.data(), r.size, compress);
}

// Converts both records of a cluster through one record cache, so that edges loaded for the first
// conversion are at hand for the second and for the road-name check. Runs on worker threads and
// puts its results into out, which belongs to this cluster alone.
void RoutingGuidanceExporter::ConvertCluster(const DbRoutingCluster& c, bool compressRouting, bool compressGuidance,
                                             RoutingRecordCache& records, Converted& out) const
{
    // The cache comes from another cluster's conversion, so its contents are dropped before it is
    // used for this one.
    records.Clear();
    RoutingRecordCache::Scope scope(records);
    RoutingClusterConverter routing;
    ConvertRecord(routing, c, RoutingBuffer(), m_tamperRouting, compressRouting, out.routing, {});
    GuidanceClusterConverter guidance;
    ConvertRecord(guidance, c, GuidanceBuffer(), m_tamperGuidance, compressGuidance, out.guidance,
                  [&out](const uint8_t* record) { out.pointCount = BM::GetU16(record + 18); });
    out.statistics = guidance.GetStatistics();
    // The edges are kept in the cache by now.
    for (size_t j = 0; j < c.m_routingEdges.size(); ++j) {
        const DbRoutingEdge* e = records.Edge(c.m_routingEdges[j]);
        // Looks for the first edge that cannot be loaded or that has a road name or house numbers,
        // and stops there. If edges 0 and 1 have neither and edge 2 has a name, edge becomes 2 and
        // missing false. If no edge qualifies, roadNames keeps its defaults.
        if (e == nullptr || !e->m_roadName.isNull() || !e->m_houseNumbers.empty()) {
            out.roadNames.edge = int32_t(j);
            out.roadNames.missing = e == nullptr;
            break;
        }
    }
}

// Writes the bytes at the current file position and returns the stored size, or 0 for failure.
// Callers note Position() beforehand and treat 0 as an error.
uint32_t RoutingGuidanceExporter::WriteStored(const StoredRecord& r, bool compressed)
{
    const uint32_t written = r.bytes.empty() ? 0 : WriteBytes(r.bytes.data(), uint32_t(r.bytes.size()));
    // A raw record has to be written with exactly its converted size; a compressed one is measured
    // by storedCount, which is 0 when the compressor failed.
    if (!compressed) {
        ONB_ASSERT(written == r.size);
        return written == r.size ? written : 0;
    }
    // A compressed record that fails its check stays in the file but counts as not stored.
    const uint32_t stored = written == r.bytes.size() ? r.storedCount : 0;
    ONB_ASSERT(stored != 0);
    if (stored == 0)
        m_writeFailed = true;
    return stored;
}

// Needs the location lists from pass 1 and leaves them complete for pass 2. Database errors thrown
// on the way end as a log line and a false result.
bool RoutingGuidanceExporter::WriteBlock(bool compressRouting, const QVFBlockSwitches& switches,
                                         QVFHeaderValues& values)
{
    XLogger::Instance()->Log(XLOG_DETAIL, "Start exporting routing and guidance cluster ...");
    values = QVFHeaderValues();
    // A hook that is already set is kept; only an empty one is looked up.
    if (!m_tamperRouting)
        m_tamperRouting = DamageHook("routing").Function();
    if (!m_tamperGuidance)
        m_tamperGuidance = DamageHook("guidance").Function();
    if (!m_file)
        return false;
    bool ok;
    try {
        ok = WriteBlocks(compressRouting, switches, values);
    } catch (const dbException& ex) {
        XLogger::Instance()->Log(XLOG_ERROR, "ERROR: Routing and guidance clusters cannot be read: %s", ex.what());
        return false;
    }
    // The counts come from the location lists and are filled in even if a record failed, but not
    // after a database exception.
    values.layer0Clusters = uint32_t(m_layers[0].size());
    values.layer7Clusters = uint32_t(m_layers[kLayers - 1].size());
    return ok && !m_writeFailed;
}

// Converts both records of each cluster in one go but writes them in two blocks. Routing records
// go out while the conversion runs; guidance records wait in memory until the whole routing block
// is written, so memory use grows with the total size of the guidance data.
bool RoutingGuidanceExporter::WriteBlocks(bool compressRouting, const QVFBlockSwitches& switches,
                                          QVFHeaderValues& values)
{
    XLogger* log = XLogger::Instance();
    // The clusters in file order.
    std::vector<ClusterLocation*> order;
    // Runs parallel to order and results: the same index i means the same cluster in all three.
    std::vector<uint32_t> layerOf;
    for (uint32_t layer = 0; layer < kLayers; ++layer)
        for (ClusterLocation& loc : m_layers[layer]) {
            order.push_back(&loc);
            layerOf.push_back(layer);
        }
    // Sized once and never grown, because each queued task holds a reference to its own element.
    std::vector<Converted> results(order.size());

    WorkerPool& pool = m_pool != nullptr ? *m_pool : WorkerPool::Shared();
    // With the database open read-only on a file, the workers read the clusters themselves,
    // each through a connection of its own; otherwise this thread does all the work. One
    // connection is opened here to see that the file can be read; each worker opens its own at
    // its first lease, all at once. A scan reads every page once, in order: its connections keep
    // a small page cache (each page of it is fresh memory).
    std::unique_ptr<ClusterReaders> readers;
    // Reading in workers takes a pool with threads and a database opened read-only. If either is
    // missing, or the test connection is not usable, readers stays empty.
    ProDatabase* db = DbRoutingCluster::GetDatabase();
    if (pool.Threads() > 0 && db != nullptr && db->isReadOnly()) {
        readers = std::make_unique<ClusterReaders>(*db, 1, kRoutingScanPoolPages);
        if (!readers->Usable())
            readers.reset();
    }
    m_workersRead = readers != nullptr;
    m_roadNameChecks.clear();
    m_rows.reset();
    m_rowsScanned = 0;
    if (readers) {
        std::string error;
        // A false result is a read error and ends the export. Success can still leave m_rows
        // empty, which is the case handled next.
        if (!ScanRows(pool, *readers, *db, error)) {
            log->Log(XLOG_ERROR, "ERROR: Routing and guidance clusters cannot be read: %s", error.c_str());
            return false;
        }
        // Too many rows to keep: every record is loaded by id, through connections with the
        // usual page cache.
        if (!m_rows) {
            readers = std::make_unique<ClusterReaders>(*db, 1);
            if (!readers->Usable())
                readers.reset();
            m_workersRead = readers != nullptr;
        }
    }
    // The kept rows go when the clusters are written, whichever way this ends.
    struct DropRows {
        std::unique_ptr<RoutingRowScan>& rows;
        // Runs on every return and on an exception. The record caches hold a raw pointer to the
        // rows; they are declared further down, so they are destroyed before the rows are.
        ~DropRows() { rows.reset(); }
    } dropRows{m_rows};
    const bool compressGuidance = switches.compressGuidance;
    // Routing compression starts at a given layer: with firstCompressedLayer = 2, layers 0 and 1
    // stay raw even if compressRouting is set.
    auto compressRoutingOf = [&](size_t i) { return compressRouting && layerOf[i] >= switches.firstCompressedLayer; };
    // Record caches of the converting threads, each taken by one cluster at a time and kept for
    // the next: the records they made are read into again.
    std::mutex cachesMutex;
    std::vector<std::unique_ptr<RoutingRecordCache>> caches;
    auto work = [this, &readers, compressGuidance, &cachesMutex, &caches](uint32_t ref, const DbRoutingCluster& c,
                                                                          bool compressR, Converted& out) {
        std::unique_ptr<RoutingRecordCache> records;
        {
            // The lock covers only the taking of a cache; the conversion runs outside it. Since
            // each running conversion owns its cache, there are never more caches than conversions
            // running at once.
            std::lock_guard<std::mutex> lock(cachesMutex);
            if (!caches.empty()) {
                records = std::move(caches.back());
                caches.pop_back();
            }
        }
        if (!records)
            records = std::make_unique<RoutingRecordCache>(&m_index, m_rows.get());
        // The hook is offered the edges the conversion read, through the same connection.
        auto convert = [&] {
            ConvertCluster(c, compressR, compressGuidance, *records, out);
            // The hook runs on the converting thread, so with readers in use it can be called for
            // several clusters at once and not in file order.
            if (m_convertedHook) {
                CachedEdges edges(*records);
                m_convertedHook(ref, c, out.roadNames, &edges);
            }
        };
        // With readers, a failed read is turned into a flag and a text in out, which write reports
        // when the cluster's turn comes.
        if (!readers)
            convert();
        else
            out.readFailed = !readers->Read(convert, out.readError);
        {
            std::lock_guard<std::mutex> lock(cachesMutex);
            caches.push_back(std::move(records));
        }
    };

    // Routing block: each cluster is converted by a worker and written here, in file order.
    SizeStats all(onbrouting::kMaxRecordSize);
    bool ok = true;
    bool readFailed = false;
    // Writes the routing record of cluster i and notes its place for the index. A failed record
    // clears ok but does not stop the run, so one export reports every bad cluster; only a read
    // failure ends it early.
    auto write = [&](size_t i) {
        Converted& c = results[i];
        ClusterLocation& loc = *order[i];
        const DbRoutingCluster& cluster = *m_records.at(loc.m_cluster);
        if (c.readFailed) {
            // Only the first read error is logged. Clusters already queued behind it may fail for
            // the same reason and would repeat it.
            if (!readFailed)
                log->Log(XLOG_ERROR, "ERROR: Routing and guidance clusters cannot be read: %s", c.readError.c_str());
            readFailed = true;
            return;
        }
        m_roadNameChecks[loc.m_cluster] = c.roadNames;
        StoredRecord& r = c.routing;
        log->Replay(r.convertLog);
        const uint32_t layer = layerOf[i];
        if (r.size == 0) {
            log->Log(XLOG_ERROR, "ERROR: Conversion of DB routing cluster failed (layer=%d, number=%d)!", int(layer),
                     int(cluster.m_clusterNumber));
            ok = false;
        } else {
            if (!r.verified) {
                log->Log(XLOG_ERROR, "ERROR: Conversion of DB routing cluster failed (layer=%d, number=%d)!",
                         int(layer), int(cluster.m_clusterNumber));
                ONB_ASSERT(false);
                ok = false;
            }
            log->Replay(r.storeLog);
            // Has to be taken before WriteStored moves the file position; pass 2 copies it into
            // both trees.
            loc.m_routingPosition = uint32_t(Position());
            loc.m_routingCompressed = compressRoutingOf(i);
            loc.m_additionalClusters = !cluster.m_additionalClustersForRouting.empty();
            const uint32_t stored = WriteStored(r, loc.m_routingCompressed);
            if (stored == 0 || stored > onbrouting::kMaxRecordSize) {
                log->Log(XLOG_ERROR, "ERROR: Routing cluster (layer=%d, number=%d) could not be stored (%u bytes)!",
                         int(layer), int(cluster.m_clusterNumber), stored);
                ok = false;
            }
            all.Add(stored);
        }
        // Frees the routing bytes at once. The guidance half of the same result stays until its
        // block is written.
        r = StoredRecord();
        // The last cluster of its layer.
        if (i + 1 == order.size() || layerOf[i + 1] != layer)
            log->Log(XLOG_PROGRESS, "Layer %d: Cluster count = %d", int(layer), int(m_layers[layer].size()));
    };
    {
        OrderedWork pipeline(pool);
        for (size_t i = 0; i < order.size() && !readFailed; ++i) {
            const uint32_t ref = order[i]->m_cluster;
            const DbRoutingCluster& cluster = *m_records.at(ref);
            const bool compressR = compressRoutingOf(i);
            // ref, compressR and i are copied because they end with the loop pass, while cluster
            // and out refer to elements of m_records and results, which outlive the pipeline.
            pipeline.Add([&work, ref, &cluster, compressR, &out = results[i]]() { work(ref, cluster, compressR, out); },
                         [&write, i] { write(i); }, !readers);
        }
        // Must come before readFailed is tested and the guidance records are used: until then
        // clusters may still be converting.
        pipeline.Finish();
    }
    if (readFailed)
        return false;
    log->Log(XLOG_PROGRESS, "Total cluster count = %d", int(all.count));
    log->Log(XLOG_PROGRESS, "Routing cluster size max = %d, min=%d, avg=%d", int(all.largest), int(all.smallest),
             all.Average());
    values.largestRoutingCluster = all.largest;

    // Guidance block, from what the workers kept.
    log->Log(XLOG_DETAIL, "Guidance block starts at offset 0x%08X", uint32_t(Position()));
    // Point counts have no limit to start from, so their minimum begins at the largest 32-bit
    // value.
    SizeStats sizes(onbguidance::kMaxRecordSize), points(0xFFFFFFFFu);
    GuidanceClusterConverter::Statistics statistics;
    size_t i = 0;
    for (uint32_t layer = 0; layer < kLayers; ++layer) {
        SizeStats layerSizes(onbguidance::kMaxRecordSize), layerPoints(0xFFFFFFFFu);
        for (ClusterLocation& loc : m_layers[layer]) {
            // The index moves on as the result is fetched, so the continue for a failed conversion
            // below does not shift later clusters. It matches because order was filled by the same
            // two loops.
            Converted& c = results[i++];
            const DbRoutingCluster& cluster = *m_records.at(loc.m_cluster);
            StoredRecord& r = c.guidance;
            statistics.m_directIPs += c.statistics.m_directIPs;
            statistics.m_addedIPs += c.statistics.m_addedIPs;
            statistics.m_wideClusters += c.statistics.m_wideClusters;
            log->Replay(r.convertLog);
            if (r.size == 0) {
                log->Log(XLOG_ERROR, "ERROR: Conversion of DB guidance cluster failed (layer=%d, number=%d)!",
                         int(cluster.m_layer), int(cluster.m_clusterNumber));
                ok = false;
                continue;
            }
            if (!r.verified) {
                log->Log(XLOG_ERROR, "ERROR: Conversion of DB guidance cluster failed (layer=%d, number=%d)!",
                         int(cluster.m_layer), int(cluster.m_clusterNumber));
                ONB_ASSERT(false);
                ok = false;
            }
            log->Replay(r.storeLog);
            loc.m_guidancePosition = uint32_t(Position());
            loc.m_guidanceCompressed = compressGuidance;
            const uint32_t stored = WriteStored(r, compressGuidance);
            // The B-tree keeps the stored size in 16 bits: nothing is stored wrapped.
            if (stored == 0 || stored > 0xFFFF) {
                log->Log(XLOG_ERROR, "ERROR: Guidance cluster (layer=%d, number=%d) could not be stored (%u bytes)!",
                         int(cluster.m_layer), int(cluster.m_clusterNumber), stored);
                ok = false;
            }
            loc.m_guidanceSize = stored;
            layerSizes.Add(stored);
            layerPoints.Add(c.pointCount);
            sizes.Add(stored);
            points.Add(c.pointCount);
            // Releases each guidance record as soon as it is written, so memory shrinks while the
            // block grows.
            r = StoredRecord();
        }
        if (m_layers[layer].empty())
            continue;
        log->Log(XLOG_PROGRESS, "Layer %d: Guidance cluster size max = %d, min=%d, avg=%d", int(layer),
                 int(layerSizes.largest), int(layerSizes.smallest), layerSizes.Average());
        log->Log(XLOG_PROGRESS, "Layer %d: Guidance points in cluster max = %d, min=%d, avg=%d", int(layer),
                 int(layerPoints.largest), int(layerPoints.smallest), layerPoints.Average());
    }
    // Without any guidance record the minimum would be logged as its start value, so the totals
    // are left out.
    if (sizes.count > 0) {
        log->Log(XLOG_PROGRESS, "Total: Guidance cluster size max = %d, min=%d, avg=%d", int(sizes.largest),
                 int(sizes.smallest), sizes.Average());
        log->Log(XLOG_PROGRESS, "Total: Guidance points in cluster max = %d, min=%d, avg=%d", int(points.largest),
                 int(points.smallest), points.Average());
    }
    log->Log(XLOG_DETAIL, "Total: Guidance cluster intermediate points %d (%d added due to overflow)",
             int(statistics.m_directIPs + statistics.m_addedIPs), int(statistics.m_addedIPs));
    log->Log(XLOG_DETAIL, "Total: Number of wide clusters %d.", int(statistics.m_wideClusters));
    // The totals for the user and the run summary are given only when every record of both blocks
    // was converted, verified and stored.
    if (ok) {
        log->Log(XLOG_USER,
                 "Routing and guidance block: clusters %d, routing records %llu bytes (largest %d), guidance records "
                 "%llu bytes (largest %d)",
                 int(all.count), static_cast<unsigned long long>(all.total), int(all.largest),
                 static_cast<unsigned long long>(sizes.total), int(sizes.largest));
        RunSummary::Instance().Holds(RunSummary::kRouting, "clusters", uint64_t(all.count));
    }
    return ok;
}

// Reads the rows needed by the conversions in one parallel scan. There are three outcomes: true
// with m_rows set, true with m_rows empty when there are too many rows to keep, and false with a
// text in error.
bool RoutingGuidanceExporter::ScanRows(WorkerPool& pool, ClusterReaders& readers, const ProDatabase& db,
                                       std::string& error)
{
    // The scan is built in a local object and moved into m_rows only at the end, so a scan that
    // fails halfway is never seen by the conversions.
    auto rows = std::make_unique<RoutingRowScan>();
    try {
        if (!rows->Prepare(db.Handle()))
            return true; // too many rows to keep: each record is loaded
    } catch (const dbException& ex) {
        error = ex.what();
        return false;
    }
    const std::vector<RoutingRowScan::Part> parts = rows->Parts();
    // Every worker and this thread take the next part until none is left, each through one
    // leased connection.
    if (!rowscan::ScanParts(
            pool, readers, parts.size(),
            [&rows](sqlite3* handle) { return std::make_unique<RoutingRowScan::Scanner>(*rows, handle); },
            [&parts](RoutingRowScan::Scanner& scanner, size_t k) { scanner.Scan(parts[k]); }, error))
        return false;
    // Called once ScanParts has returned and all parts are in; only after it are the rows counted
    // and handed over.
    rows->Complete();
    m_rowsScanned = rows->RowsFound();
    m_rows = std::move(rows);
    return true;
}

// ---------------------------------------------------------------------------------------------
void RoutingGuidanceExporter::PassTwoFailure(const char* what, uint64_t pos)
{
    // The text passed in completes the sentence, as in "cannot seek to the leaf at offset ...".
    XLogger::Instance()->Log(XLOG_ERROR, "ERROR: Routing index pass 2: cannot %s the leaf at offset 0x%08llX!", what,
                             static_cast<unsigned long long>(pos));
    m_writeFailed = true;
}

// Reads exactly size bytes; a short read counts as failure. Without seek it goes on where the last
// read ended, and pos then serves only the error message.
bool RoutingGuidanceExporter::ReadAt(uint64_t pos, uint8_t* dest, uint32_t size, bool seek)
{
    uint32_t got = 0;
    if (seek && m_file->Seek(int64_t(pos), 0) != kStreamOk) {
        PassTwoFailure("seek to", pos);
        return false;
    }
    if (m_file->Read(dest, size, got) != kStreamOk || got != size) {
        PassTwoFailure("read", pos);
        return false;
    }
    return true;
}

// Overwrites a leaf in place. The caller passes the whole leaf at the length it was read with, so
// the data behind it in the file is not touched.
bool RoutingGuidanceExporter::WriteAt(uint64_t pos, const std::vector<uint8_t>& bytes)
{
    if (m_file->Seek(int64_t(pos), 0) != kStreamOk) {
        PassTwoFailure("seek to", pos);
        return false;
    }
    if (WriteBytes(bytes.data(), uint32_t(bytes.size())) != bytes.size()) {
        PassTwoFailure("write", pos);
        return false;
    }
    return true;
}

// Completes the leaves written by pass 1 with what WriteBlock noted, and therefore needs m_layers,
// m_byKey and m_btreeLeaves as those left them. Each leaf is read, patched in memory and written
// back. Without sections the road-name fields get the values of a default QVFSection. Afterwards
// the file position need not be at the end of the file.
bool RoutingGuidanceExporter::CreateIndexPass2(const std::map<uint32_t, QVFSection>* sections)
{
    XLogger::Instance()->Log(XLOG_DETAIL, "Creating routing and guidance index pass 2");
    if (!m_file || !m_sectionTable)
        return false;
    std::vector<uint8_t> leaf;
    // A leaf is read in two steps, header then its own entries.
    auto readLeaf = [&](uint64_t pos, uint32_t header, uint32_t countPos, uint32_t entry, uint32_t capacity) {
        leaf.assign(header, 0);
        if (!ReadAt(pos, leaf.data(), header, true))
            return false;
        const uint32_t count = BM::GetU32(&leaf[countPos]);
        // The count comes from the file and decides the size of the next read, so it is held
        // against the leaf capacity before anything is allocated.
        if (count > capacity) {
            ONB_ASSERT(false);
            PassTwoFailure("use", pos);
            return false;
        }
        // Growing the vector keeps the header in front, so the leaf can be written back as one
        // piece.
        leaf.resize(header + entry * count);
        return ReadAt(pos, leaf.data() + header, entry * count, false);
    };
    for (uint32_t layer = 0; layer < kLayers; ++layer) {
        std::vector<ClusterLocation>& list = m_layers[layer];
        // Position 0 marks the end of the chain, and also a layer without clusters.
        uint32_t leafPos = BM::GetU32(m_sectionTable + kSectionLayer0 + 12 * layer + 8);
        size_t next = 0;
        while (leafPos != 0) {
            if (!readLeaf(leafPos, kRTreeLeafHeader, 8, kRTreeLeafEntry, kRTreeLeafCapacity))
                return false;
            const uint32_t count = BM::GetU32(&leaf[8]);
            // Entries are taken from last to first, the reverse of how WriteNode numbered them.
            // The test reads k before lowering it, so a count of 3 visits 2, 1, 0 and the unsigned
            // value never wraps inside the loop.
            for (uint32_t k = count; k-- > 0;) {
                uint8_t* e = &leaf[kRTreeLeafHeader + kRTreeLeafEntry * k];
                // The mask drops the flags that share the word with the 24-bit key, so leaves that
                // have already been patched still match. A key out of step means that positions
                // would be given to the wrong cluster, so nothing of this leaf is written.
                if (next >= list.size() || (BM::GetU32(e + 16) & 0xFFFFFF) != list[next].m_key) {
                    ONB_ASSERT(false);
                    XLogger::Instance()->Log(XLOG_ERROR,
                                             "ERROR: Routing index pass 2: R-tree leaf at 0x%08X does not match "
                                             "the clusters of layer %d!",
                                             leafPos, int(layer));
                    return false;
                }
                const ClusterLocation& loc = list[next++];
                PutRoutingU32(e + 16, loc.m_key | (loc.m_routingCompressed ? kFlagRoutingCompressed : 0) |
                                          (loc.m_guidanceCompressed ? kFlagGuidanceCompressed : 0) |
                                          (loc.m_additionalClusters ? kFlagAdditionalClusters : 0));
                PutRoutingU32(e + 20, loc.m_routingPosition);
                PutRoutingU32(e + 24, loc.m_guidancePosition);
                PutRoutingU32(e + 28, loc.m_guidanceSize);
            }
            if (!WriteAt(leafPos, leaf))
                return false;
            leafPos = BM::GetU32(&leaf[4]);
        }
        // Catches a chain that ends early, which would leave some clusters without an index entry.
        if (next != list.size()) {
            ONB_ASSERT(false);
            XLogger::Instance()->Log(XLOG_ERROR,
                                     "ERROR: Routing index pass 2: the R-tree of layer %d lists %u of %u clusters!",
                                     int(layer), unsigned(next), unsigned(list.size()));
            return false;
        }
    }
    // The order of the leaves does not matter here, since every entry is looked up by its key and
    // not by its place.
    for (uint32_t leafPos : m_btreeLeaves) {
        if (!readLeaf(leafPos, kBTreeLeafHeader, 0, kBTreeLeafEntry, kBTreeLeafCapacity))
            return false;
        const uint32_t count = BM::GetU32(&leaf[0]);
        for (uint32_t k = 0; k < count; ++k) {
            uint8_t* e = &leaf[kBTreeLeafHeader + kBTreeLeafEntry * k];
            const uint32_t key = BM::GetU32(e) & 0xFFFFFF;
            auto it = m_byKey.find(key);
            if (it == m_byKey.end()) {
                ONB_ASSERT(false);
                PassTwoFailure("use", leafPos);
                return false;
            }
            const ClusterLocation& loc = *it->second;
            QVFSection section;
            if (sections != nullptr) {
                auto s = sections->find(key);
                // The section length goes into a 16-bit field below, so a length above kMaxLength
                // is refused just like a missing section.
                const bool found = s != sections->end() && s->second.m_length <= QVFSection::kMaxLength;
                ONB_ASSERT(found);
                if (!found) {
                    XLogger::Instance()->Log(XLOG_ERROR, "ERROR: Routing cluster 0x%06X has no road-name section!",
                                             key);
                    return false;
                }
                section = s->second;
            }
            // The flags differ from those in the R-tree: this entry tells whether the road names
            // are compressed, while the R-tree entry tells whether the cluster has additional
            // clusters for routing.
            PutRoutingU32(e, key | (loc.m_routingCompressed ? kFlagRoutingCompressed : 0) |
                                 (loc.m_guidanceCompressed ? kFlagGuidanceCompressed : 0) |
                                 (section.m_compressed == 1 ? kFlagRoadNamesCompressed : 0));
            PutRoutingU32(e + 4, loc.m_routingPosition);
            PutRoutingU32(e + 8, loc.m_guidancePosition);
            // Two 16-bit values share bytes 12 to 15: guidance size, then road-name length. The
            // mask loses nothing after a successful WriteBlock, which fails for any size above
            // 0xFFFF.
            BM::SetU16(e + 12, loc.m_guidanceSize & 0xFFFF);
            BM::SetU16(e + 14, section.m_length);
            PutRoutingU32(e + 16, section.m_offset);
        }
        if (!WriteAt(leafPos, leaf))
            return false;
    }
    // Also false if a write failed in WriteBlock, since the flag is not cleared in between.
    return !m_writeFailed;
}
