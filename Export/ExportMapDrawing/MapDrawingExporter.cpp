/*
 * Writes the map drawing block in three steps that must run in this order: CreateIndexPass1,
 * WriteBlock, CreateIndexPass2. The first builds an R-tree per zoom level, with database record
 * numbers in the leaves; the second converts the clusters, on worker threads where possible, and
 * writes them in leaf order; the third goes back to the leaves and replaces the numbers by file
 * offsets and sizes. m_locations ties the steps together, as its order is that of the leaf entries
 * and of the clusters in the file. A failed write stays noted in m_writeFailed until the index is
 * begun anew.
 */
#include "Export/ExportMapDrawing/MapDrawingExporter.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapConfiguration.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "Export/Common/BlockFileOutput.h"
#include "Export/Common/ClusterReaders.h"
#include "Export/Common/CompressionSupport.h"
#include "Export/Common/OrderedWork.h"
#include "Export/ExportMapDrawing/MapClusterConverter.h"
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

// The conversion buffer of the calling thread.
std::vector<uint8_t>& ClusterBuffer()
{
    // One buffer per thread keeps parallel conversions apart. It outlives the cluster, which is
    // why Convert clears it each time.
    thread_local std::vector<uint8_t> buffer(MapClusterConverter::kBufferSize, 0);
    return buffer;
}
} // namespace

// One cluster as a worker left it.
struct MapDrawingExporter::Converted {
    std::string readError;   // not empty: the cluster could not be read
    std::string description; // names the cluster
    uint32_t size = 0;       // converted size; 0 when the conversion failed
    bool overflowed = false; // the record did not fit its buffer
    bool verified = false;
    std::vector<uint8_t> bytes; // what goes into the file
    uint32_t storedCount = 0;   // bytes stored; 0 when the compressor or its check failed
    uint64_t points = 0;
    // Messages of the conversion, held back until the cluster's turn in WriteClusters so that the
    // log follows the order of the file.
    XLogCapture::Lines log;
};

MapDrawingExporter::MapDrawingExporter() = default;
MapDrawingExporter::~MapDrawingExporter() = default;

// ---------------------------------------------------------------------------------------------
bool MapDrawingExporter::CreateIndexPass1(MercatorRectangle& covered)
{
    XLogger* log = XLogger::Instance();
    log->Log(XLOG_DETAIL, "Creating map drawing index pass 1");
    ONB_ASSERT(m_file != nullptr && m_file->IsOpen());
    ONB_ASSERT(m_sectionTable != nullptr);
    covered.Clear();
    if (!m_file || !m_sectionTable)
        return false;
    // What an earlier run left has to go: old locations or leaves would be matched against the new
    // ones in the second pass.
    m_writeFailed = false;
    m_locations.clear();
    m_leaves.clear();
    m_keys.clear();
    const uint64_t start = Position();
    m_nodeCount = 0;
    // One pass over the clusters, sorted into their levels in database order.
    std::vector<RectangleIdPair> pairs[kLevels];
    try {
        // Names the four fields that this loop and Describe use; reading a further field of c
        // requires adding it here.
        static const dbFieldSet<DbMapCluster> kKeys{"m_zoomLevel", "m_clusterID", "m_rect", "m_exportZone"};
        dbStream<DbMapCluster> clusters(kKeys);
        while (const DbMapCluster* c = clusters.next()) {
            if (!m_zones.empty() &&
                std::find(m_zones.begin(), m_zones.end(), uint32_t(c->m_exportZone)) == m_zones.end())
                continue;
            if (c->m_zoomLevel >= kLevels) {
                log->Log(XLOG_ERROR, "ERROR: Map cluster %s lies beyond the 8 zoom levels!",
                         MapClusterConverter::Describe(*c).c_str());
                return false;
            }
            RectangleIdPair r;
            r.m_xMin = c->m_rect.lowX();
            r.m_yMin = c->m_rect.lowY();
            r.m_xMax = c->m_rect.highX();
            r.m_yMax = c->m_rect.highY();
            r.m_id = uint32_t(clusters.currentId());
            // RectangleIdPair carries just the record number through the tree builder, so
            // WriteNode looks up zoom level and cluster id in this map.
            m_keys[r.m_id] = {c->m_zoomLevel, c->m_clusterID};
            pairs[c->m_zoomLevel].push_back(r);
            covered.Union(MercatorRectangle(r.m_xMin, r.m_yMax, r.m_xMax, r.m_yMin));
        }
    } catch (const dbException& ex) {
        log->Log(XLOG_ERROR, "ERROR: Map drawing index cannot be built: %s", ex.what());
        return false;
    }
    for (uint32_t level = 0; level < kLevels; ++level) {
        // Each level has 12 bytes: the tree height, then position and size of the node written
        // last. Level 2 starts 24 bytes after kSectionLevel0, and a level without clusters keeps
        // three zeros.
        uint8_t* section = m_sectionTable + kSectionLevel0 + 12 * level;
        BM::SetU32(section, 0);
        BM::SetU32(section + 4, 0);
        BM::SetU32(section + 8, 0);
        m_zoomLevel = level;
        // Restarts the chain of leaves, so the first leaf of a level names 0 as its predecessor
        // and the levels are not linked.
        m_lastNodePosition = m_lastNodeSize = m_previousLeaf = 0;
        if (pairs[level].empty())
            continue;
        const uint32_t before = m_nodeCount;
        RTreeBuilder builder(*this, kLeafCapacity);
        const uint32_t height = builder.Build(pairs[level].data(), uint32_t(pairs[level].size()));
        BM::SetU32(section, height);
        // Relies on the root being the last node written, after the leaves and the nodes between.
        BM::SetU32(section + 4, m_lastNodePosition);
        BM::SetU32(section + 8, m_lastNodeSize);
        log->Log(XLOG_DETAIL, "Map zoom level %d: RTree height=%d, nodes=%d", int(level), int(height),
                 int(m_nodeCount - before));
    }
    log->Log(XLOG_DETAIL, "Total number of nodes in Map RTree=%u (%u Bytes)", m_nodeCount,
             uint32_t(Position() - start));
    return !m_writeFailed;
}

// Writes one leaf for the tree builder: a header with the previous leaf and the entry count, then
// per cluster its rectangle, offset, cluster id and size. The image is not padded to
// kLeafCapacity, so its length follows from the count.
uint32_t MapDrawingExporter::WriteNode(const RectangleIdPair* entries, uint32_t count)
{
    const uint32_t pos = uint32_t(Position());
    std::vector<uint8_t> leaf(kLeafHeader + kLeafEntry * count, 0);
    BM::SetU32(&leaf[kLeafPreviousPos], m_previousLeaf);
    BM::SetU32(&leaf[kLeafCountPos], count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* e = &leaf[kLeafHeader + kLeafEntry * i];
        int32_t r[4];
        RTreeBuilder::ConvertRectangle(entries[i], r);
        for (int k = 0; k < 4; ++k)
            BM::SetI32(e + 4 * k, r[k]);
        const auto key = m_keys[entries[i].m_id];
        // The clusters are not written yet, so the offset field holds the record number for now
        // and the size field stays 0. CreateIndexPass2 checks the number and replaces it.
        BM::SetU32(e + kEntryOffsetPos, entries[i].m_id);
        BM::SetU16(e + kEntryClusterIdPos, key.second);
        MapClusterOffset loc;
        loc.m_cluster = entries[i].m_id;
        loc.m_zoomLevel = key.first;
        loc.m_clusterId = key.second;
        // The order of these appends decides the order in which WriteClusters writes the clusters
        // and CreateIndexPass2 expects them.
        m_locations.push_back(loc);
    }
    WriteNodeImage(leaf.data(), uint32_t(leaf.size()));
    m_previousLeaf = pos;
    m_leaves.push_back(pos);
    return pos;
}

// Does more than look up a position: it writes the inner node's image and returns where it went.
uint32_t MapDrawingExporter::GetFilePosition(const RTreeInnerNode& node)
{
    return WriteNodeImage(node.Image(), node.ImageSize());
}

// ---------------------------------------------------------------------------------------------
bool MapDrawingExporter::WriteZoomTable(uint32_t& offset, std::vector<int32_t>& metres)
{
    XLogger* log = XLogger::Instance();
    dbCursor<DbMapConfiguration> configs;
    const int found = configs.select();
    ONB_ASSERT(found == 1);
    const DbMapConfiguration* config = found == 1 ? configs.get() : nullptr;
    if (config == nullptr) {
        log->Log(XLOG_ERROR, "ERROR: The cluster database holds %d DbMapConfiguration records, not one!", found);
        return false;
    }
    if (config->m_zoomLevelList.size() > kLevels) {
        ONB_ASSERT(false);
        log->Log(XLOG_ERROR, "ERROR: The map configuration holds %u zoom levels, more than 8!",
                 unsigned(config->m_zoomLevelList.size()));
        return false;
    }
    uint8_t table[kZoomTableSize];
    // Levels the configuration does not list keep this mark: with five levels, entries 5 to 7.
    for (uint32_t level = 0; level < kLevels; ++level)
        BM::SetU32(table + 4 * level, kUndefinedLevel);
    for (size_t level = 0; level < config->m_zoomLevelList.size(); ++level) {
        const DbZoomLevel& z = config->m_zoomLevelList[level];
        // The number shares its 32 bits with the kIncompleteStreets flag, so it is held within 0
        // to kUndefinedLevel.
        if (z.m_realMetersPerPixel < 0 || uint32_t(z.m_realMetersPerPixel) > kUndefinedLevel) {
            ONB_ASSERT(false);
            log->Log(XLOG_ERROR, "ERROR: Zoom level %u of the map configuration has %d real meters per pixel!",
                     unsigned(level), int(z.m_realMetersPerPixel));
            return false;
        }
        metres.push_back(z.m_realMetersPerPixel);
        BM::SetU32(table + 4 * level, uint32_t(z.m_realMetersPerPixel) | (z.m_incompleteStreets ? kIncompleteStreets : 0));
    }
    offset = uint32_t(Position());
    return WriteBytes(table, kZoomTableSize) == kZoomTableSize;
}

// May run on several threads at once: it writes to out and to the thread's own buffer, and of the
// exporter's members it uses just m_tamper. Failures are left in out for WriteClusters, which
// reports them when the cluster's turn comes.
void MapDrawingExporter::Convert(uint32_t ref, bool compress, Converted& out) const
{
    XLogCapture capture;
    DbMapCluster cluster;
    MapClusterSource source;
    if (!load(dbReference<DbMapCluster>(ref), cluster)) {
        out.readError = "the DbMapCluster record " + std::to_string(ref) + " cannot be read";
    } else {
        out.description = MapClusterConverter::Describe(cluster);
        if (MapClusterConverter::Load(cluster, source, out.readError))
            out.readError.clear();
    }
    if (!out.readError.empty()) {
        out.log = capture.TakeLines();
        return;
    }
    for (const DbMapPolygon& p : source.polygons)
        out.points += p.m_geometry.size();
    for (const DbMapEdge& e : source.edges)
        out.points += e.m_geometry.size();
    out.points += source.points.size();
    std::vector<uint8_t>& buffer = ClusterBuffer();
    // WriteCluster expects zeros, and the buffer may still hold this thread's previous cluster and
    // the 0xFF fill behind it.
    std::fill(buffer.begin(), buffer.end(), 0);
    MapClusterConverter converter;
    out.size = converter.WriteCluster(source, buffer.data(), buffer.size());
    out.overflowed = converter.Overflowed();
    if (out.size != 0) {
        // A read that ran past the record would now meet 0xFF bytes and not the zeros of a cleared
        // buffer.
        std::fill(buffer.begin() + out.size, buffer.end(), 0xFF);
        if (m_tamper)
            m_tamper(buffer.data(), out.size);
        out.verified = converter.Verify(source, buffer.data(), out.size);
        // Runs even when Verify has failed; WriteClusters turns such a cluster away by its
        // verified flag.
        if (compress) {
            CompressionSupport::VectorSink sink(out.bytes);
            out.storedCount =
                CompressionSupport::LZMACompression::Instance().CompressOnThisThread(buffer.data(), out.size, sink);
        } else {
            out.bytes.assign(buffer.begin(), buffer.begin() + out.size);
            out.storedCount = out.size;
        }
    }
    out.log = capture.TakeLines();
}

bool MapDrawingExporter::WriteClusters(bool compress, const std::vector<int32_t>& metres)
{
    XLogger* log = XLogger::Instance();
    WorkerPool& pool = m_pool != nullptr ? *m_pool : WorkerPool::Shared();
    // With the database open read-only on a file, the workers read the clusters themselves, each
    // through a connection of its own; otherwise this thread does all the work.
    std::unique_ptr<ClusterReaders> readers;
    ProDatabase* db = DbMapCluster::GetDatabase();
    if (pool.Threads() > 0 && db != nullptr && db->isReadOnly()) {
        readers = std::make_unique<ClusterReaders>(*db, 1);
        if (!readers->Usable())
            readers.reset();
    }
    m_workersRead = readers != nullptr;
    uint32_t perLevel[kLevels] = {};
    uint64_t total = 0;
    uint32_t largest = 0, smallest = kMaxStoredSize, count = 0;
    bool ok = true;
    // Has its full size from the start, because the tasks hold references to the elements, which a
    // growing vector would invalidate.
    std::vector<Converted> results(m_locations.size());
    // Has to run for one cluster at a time and in the order of m_locations: it takes the current
    // file position as the cluster's offset, and changes ok and the totals without a lock.
    auto write = [&](size_t i) {
        Converted& c = results[i];
        MapClusterOffset& loc = m_locations[i];
        // Comes before the test of ok, so the messages of clusters converted after a failure are
        // still logged.
        log->Replay(c.log);
        if (!ok)
            return; // the export has failed: nothing more is written
        const std::string name =
            c.description.empty() ? "record " + std::to_string(loc.m_cluster) : c.description;
        if (!c.readError.empty()) {
            log->Log(XLOG_ERROR, "ERROR: Map cluster %s cannot be read: %s", name.c_str(), c.readError.c_str());
            ok = false;
            return;
        }
        ++perLevel[loc.m_zoomLevel];
        if (c.size == 0 || !c.verified) {
            log->Log(XLOG_ERROR, "ERROR: Conversion of map routing cluster failed!");
            if (c.overflowed)
                log->Log(XLOG_ERROR, "ERROR: Map cluster %s does not fit its %u-byte buffer!", name.c_str(),
                         MapClusterConverter::kBufferSize);
            else
                log->Log(XLOG_ERROR, "ERROR: Map cluster %s could not be converted!", name.c_str());
            ONB_ASSERT(false);
            ok = false;
            return;
        }
        loc.m_offset = uint32_t(Position());
        const uint32_t written = c.bytes.empty() ? 0 : WriteBytes(c.bytes.data(), uint32_t(c.bytes.size()));
        // A short write counts as nothing stored: 1200 of 1500 bytes written gives 0 and ends the
        // export, as a failed compression does.
        const uint32_t stored = written == c.bytes.size() ? c.storedCount : 0;
        if (stored == 0 || stored >= kMaxStoredSize) {
            ONB_ASSERT(false);
            log->Log(XLOG_ERROR, "ERROR: Map cluster %s could not be stored (%u bytes)!", name.c_str(), stored);
            ok = false;
            return;
        }
        loc.m_size = stored;
        total += stored;
        largest = std::max(largest, stored);
        smallest = std::min(smallest, stored);
        ++count;
        m_convertedBytes += c.size;
        m_storedBytes += stored;
        m_points += c.points;
        // Frees the bytes once they are in the file, so a long export does not keep the clusters
        // already written in memory.
        c = Converted();
    };
    auto work = [this, &readers, compress](uint32_t ref, Converted& out) {
        if (!readers) {
            Convert(ref, compress, out);
            return;
        }
        std::string error;
        if (!readers->Read([&] { Convert(ref, compress, out); }, error))
            out.readError = error;
    };
    {
        OrderedWork pipeline(pool);
        // A failure stops new work; tasks already added still reach write, which replays their log
        // and returns.
        for (size_t i = 0; i < m_locations.size() && ok; ++i) {
            const uint32_t ref = m_locations[i].m_cluster;
            pipeline.Add([&work, ref, &out = results[i]] { work(ref, out); }, [&write, i] { write(i); }, !readers);
        }
        pipeline.Finish();
    }
    // WriteZoomTable refuses more than kLevels entries, so perLevel is not overrun. A level
    // missing from the configuration gets no line here, though its clusters are in the total.
    for (size_t level = 0; level < metres.size(); ++level)
        log->Log(XLOG_DETAIL, "Map clusters in zoom level %d (%d real meters) = %d", int(level), int(metres[level]),
                 int(perLevel[level]));
    log->Log(XLOG_PROGRESS, "Total map cluster count = %d", int(count));
    if (count > 0)
        log->Log(XLOG_PROGRESS, "Map cluster size total=%d, max=%d, min=%d, avg=%d", int(total), int(largest),
                 int(smallest), int(total / count));
    if (ok) {
        log->Log(XLOG_USER, "Map drawing block: clusters %d, %llu bytes (largest %d)", int(count),
                 static_cast<unsigned long long>(kZoomTableSize) + total, int(largest));
        RunSummary::Instance().Holds(RunSummary::kMap, "clusters", uint64_t(count));
    }
    return ok;
}

bool MapDrawingExporter::WriteBlock(bool compress, uint32_t& offset, uint32_t& size)
{
    XLogger* log = XLogger::Instance();
    log->Log(XLOG_DETAIL, "Creating map drawing clusters ...");
    offset = size = 0;
    if (!m_tamper)
        m_tamper = DamageHook("map").Function();
    m_convertedBytes = m_storedBytes = m_points = 0;
    if (!m_file)
        return false;
    bool ok = false;
    try {
        std::vector<int32_t> metres;
        if (!WriteZoomTable(offset, metres))
            return false;
        // Covers the zoom table alone; the clusters behind it are found through the leaves, which
        // give each one's offset and size.
        size = kZoomTableSize;
        ok = WriteClusters(compress, metres);
    } catch (const dbException& ex) {
        log->Log(XLOG_ERROR, "ERROR: Map clusters cannot be read: %s", ex.what());
        return false;
    }
    // m_writeFailed is not reset in this method, so a write that failed in the first pass makes
    // the result false too.
    return ok && !m_writeFailed;
}

// ---------------------------------------------------------------------------------------------
bool MapDrawingExporter::PassTwoFailure(const char* what, uint64_t pos)
{
    XLogger::Instance()->Log(XLOG_ERROR, "ERROR: Map index pass 2: cannot %s the leaf at offset 0x%08llX!", what,
                             static_cast<unsigned long long>(pos));
    m_writeFailed = true;
    return false;
}

bool MapDrawingExporter::CreateIndexPass2()
{
    XLogger::Instance()->Log(XLOG_DETAIL, "Creating map drawing index pass 2");
    if (!m_file)
        return false;
    std::vector<uint8_t> leaf;
    // Runs on through the leaves of all levels, in step with m_locations; restarting it for a leaf
    // would break the match.
    size_t next = 0;
    for (uint64_t pos : m_leaves) {
        leaf.assign(kLeafHeader, 0);
        uint32_t got = 0;
        if (m_file->Seek(int64_t(pos), 0) != kStreamOk)
            return PassTwoFailure("seek to", pos);
        if (m_file->Read(leaf.data(), kLeafHeader, got) != kStreamOk || got != kLeafHeader)
            return PassTwoFailure("read", pos);
        // The count comes from the file and sets how much is read next, so it is tested before it
        // sizes the buffer.
        const uint32_t count = BM::GetU32(&leaf[kLeafCountPos]);
        if (count > kLeafCapacity) {
            ONB_ASSERT(false);
            return PassTwoFailure("use", pos);
        }
        // The leaf is read with its own size.
        leaf.resize(kLeafHeader + kLeafEntry * count);
        if (m_file->Read(leaf.data() + kLeafHeader, kLeafEntry * count, got) != kStreamOk || got != kLeafEntry * count)
            return PassTwoFailure("read", pos);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* e = &leaf[kLeafHeader + kLeafEntry * i];
            // The field must still hold the record number from the first pass, which shows that
            // leaf and list are in step before an offset is put in. Running this pass twice would
            // normally stop here, because the numbers have become offsets.
            if (next >= m_locations.size() || BM::GetU32(e + kEntryOffsetPos) != m_locations[next].m_cluster) {
                ONB_ASSERT(false);
                XLogger::Instance()->Log(XLOG_ERROR,
                                         "ERROR: Map index pass 2: the leaf at 0x%08llX does not list the clusters in "
                                         "the order they were written!",
                                         static_cast<unsigned long long>(pos));
                m_writeFailed = true;
                return false;
            }
            const MapClusterOffset& loc = m_locations[next++];
            BM::SetU32(e + kEntryOffsetPos, loc.m_offset);
            // The field has 16 bits; WriteClusters has already refused sizes of kMaxStoredSize and
            // more.
            BM::SetU16(e + kEntrySizePos, loc.m_size & 0xFFFF);
        }
        // Reading has moved the position behind the leaf, so it must go back for the new image to
        // replace the old one.
        if (m_file->Seek(int64_t(pos), 0) != kStreamOk)
            return PassTwoFailure("seek to", pos);
        if (WriteBytes(leaf.data(), uint32_t(leaf.size())) != leaf.size())
            return PassTwoFailure("write", pos);
    }
    // Too few entries would leave clusters in the file that no leaf points to.
    if (next != m_locations.size()) {
        ONB_ASSERT(false);
        XLogger::Instance()->Log(XLOG_ERROR, "ERROR: Map index pass 2: the leaves list %u of %u clusters!",
                                 unsigned(next), unsigned(m_locations.size()));
        return false;
    }
    return !m_writeFailed;
}
