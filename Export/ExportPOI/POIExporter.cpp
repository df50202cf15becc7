#include "Export/ExportPOI/POIExporter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include "DatabaseInterface/DatabaseCluster/POI/DbPOICluster.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Export/Common/CompressionSupport.h"
#include "Export/ExportPOI/POIAssert.h"
#include "Export/ExportPOI/POIClusterConverter.h"
#include "Export/ExportPOI/POIClusterLoader.h"
#include "VyCommon/File.h"
#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/XLogger.h"

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

} // namespace

POIExporter::POIExporter() = default;
POIExporter::~POIExporter() = default;

uint64_t POIExporter::Position() const
{
    uint64_t pos = 0;
    if (m_file) m_file->GetPosition(pos);
    return pos;
}

uint32_t POIExporter::WriteBytes(const uint8_t* bytes, uint32_t count)
{
    uint32_t written = 0;
    if (!m_file || m_file->Write(bytes, count, written) != 0 || written != count) {
        m_writeFailed = true;
        return 0;
    }
    return written;
}

void POIExporter::SetSection(uint32_t pos, uint32_t height, uint32_t root, uint32_t size)
{
    if (!m_sectionTable) return;
    PutU32(m_sectionTable + pos, height);
    PutU32(m_sectionTable + pos + 4, root);
    PutU32(m_sectionTable + pos + 8, size);
}

bool POIExporter::CreateIndexPass1(MercatorRectangle& covered)
{
    XLogger::Instance()->Log(poilog::kDetail, "Creating POI index pass 1");
    POI_ASSERT(m_file != nullptr && m_file->IsOpen());
    POI_ASSERT(m_sectionTable != nullptr);
    covered.Clear();
    if (!m_file || !m_sectionTable) return false;
    m_writeFailed = false;
    bool ok = true;
    const double t0 = Now();
    try {
        ok = CreateRTree(covered) && CreateBTree();
        m_indexSeconds += Now() - t0;
    } catch (const dbException& ex) {
        XLogger::Instance()->Log(poilog::kError, "ERROR: POI index cannot be built: %s", ex.what());
        return false;
    }
    return ok && !m_writeFailed;
}

bool POIExporter::CreateRTree(MercatorRectangle& covered)
{
    const uint64_t start = Position();
    m_nodeCount = 0;
    RTreeBuilder builder(*this, kRTreeLeafCapacity);
    std::vector<RectangleIdPair> pairs;
    dbCursor<DbPOICluster> cursor;
    if (cursor.select() > 0) {
        do {
            const DbPOICluster& c = *cursor;
            if (!m_zones.empty() && std::find(m_zones.begin(), m_zones.end(), uint32_t(c.m_exportZone)) == m_zones.end())
                continue;
            RectangleIdPair r;
            r.m_xMin = c.m_rect.lowX();
            r.m_yMin = c.m_rect.lowY();
            r.m_xMax = c.m_rect.highX();
            r.m_yMax = c.m_rect.highY();
            r.m_id = cursor.currentId();
            if (!m_clusterIdOf.emplace(r.m_id, c.m_clusterID).second) POI_ASSERT(false);
            pairs.push_back(r);
            MercatorRectangle m(r.m_xMin, r.m_yMax, r.m_xMax, r.m_yMin);
            covered.Union(m);
        } while (cursor.next());
    }
    SetSection(kSectionRTree, 0, 0, 0);
    m_lastNodePosition = m_lastNodeSize = m_lastLeafPosition = 0;
    if (!pairs.empty()) {
        uint32_t height = builder.Build(pairs.data(), uint32_t(pairs.size()));
        SetSection(kSectionRTree, height, m_lastNodePosition, m_lastNodeSize);
        XLogger::Instance()->Log(poilog::kDetail, "POI: RTree height=%d, nodes=%d", int(height), int(m_nodeCount));
    }
    XLogger::Instance()->Log(poilog::kDetail, "Total number of nodes in POI RTree=%u (%u Bytes)", m_nodeCount,
                             uint32_t(Position() - start));
    // Ids must be unique: the B-tree finds a cluster by its id.
    std::vector<uint32_t> ids;
    ids.reserve(m_locations.size());
    for (const POIClusterLocation& l : m_locations) ids.push_back(l.m_clusterId);
    std::sort(ids.begin(), ids.end());
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) {
        XLogger::Instance()->Log(poilog::kError, "ERROR: POI cluster id %u is used by more than one POI cluster!",
                                 *std::adjacent_find(ids.begin(), ids.end()));
        return false;
    }
    return true;
}

bool POIExporter::CreateBTree()
{
    const uint64_t start = Position();
    m_nodeCount = 0;
    m_lastNodePosition = m_lastNodeSize = 0;
    BTreeBuilder<uint32_t, POIClusterLocation*> builder(*this, kBTreeLeafCapacity, 1024, 8192);
    std::vector<KeyValuePair<uint32_t, POIClusterLocation*>> pairs;
    pairs.reserve(m_locations.size());
    for (POIClusterLocation& l : m_locations) pairs.emplace_back(l.m_clusterId, &l);
    uint32_t height = builder.Build(pairs.data(), uint32_t(pairs.size()));
    SetSection(kSectionBTree, height, m_lastNodePosition, m_lastNodeSize);
    XLogger::Instance()->Log(poilog::kDetail, "B*Tree: height=%d, number of nodes=%u (%u Bytes)", int(height), m_nodeCount,
                             uint32_t(Position() - start));
    return true;
}

uint32_t POIExporter::WriteNodeImage(const uint8_t* image, uint32_t size)
{
    const uint32_t pos = uint32_t(Position());
    WriteBytes(image, size);
    m_lastNodePosition = pos;
    m_lastNodeSize = size;
    ++m_nodeCount;
    return pos;
}

uint32_t POIExporter::WriteNode(const RectangleIdPair* entries, uint32_t count)
{
    const uint32_t pos = uint32_t(Position());
    std::vector<uint8_t> leaf(kRTreeLeafHeader + kRTreeLeafEntry * count, 0);
    PutU32(&leaf[0], 0);
    PutU32(&leaf[4], m_lastLeafPosition);
    PutU32(&leaf[8], count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* e = &leaf[kRTreeLeafHeader + kRTreeLeafEntry * i];
        // Stored as left, top, right, bottom.
        const int32_t r[4] = {entries[i].m_xMin, entries[i].m_yMax, entries[i].m_xMax, entries[i].m_yMin};
        for (int k = 0; k < 4; ++k) PutU32(e + 4 * k, uint32_t(r[k]));
        PutU32(e + 16, entries[i].m_id);  // placeholder: the database reference
        PutU32(e + 20, 0);
        auto it = m_clusterIdOf.find(entries[i].m_id);
        uint32_t id = it == m_clusterIdOf.end() ? 0 : it->second;
        PutU32(e + 24, id);
        POIClusterLocation loc;
        loc.m_cluster = entries[i].m_id;
        loc.m_clusterId = id;
        m_locations.push_back(loc);
    }
    WriteNodeImage(leaf.data(), uint32_t(leaf.size()));
    m_lastLeafPosition = pos;
    m_rtreeLeaves.push_back(pos);
    return pos;
}

uint32_t POIExporter::GetFilePosition(const RTreeInnerNode& node)
{
    return WriteNodeImage(node.Image(), node.ImageSize());
}

uint32_t POIExporter::WriteNode(const KeyValuePair<uint32_t, POIClusterLocation*>* pairs, uint32_t count)
{
    const uint32_t pos = uint32_t(Position());
    std::vector<uint8_t> leaf(kBTreeLeafHeader + kBTreeLeafEntry * count, 0);
    PutU32(&leaf[0], count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* e = &leaf[kBTreeLeafHeader + kBTreeLeafEntry * i];
        PutU32(e, pairs[i].m_key);
        PutU32(e + 4, uint32_t(pairs[i].m_value - m_locations.data()));  // placeholder: location index
        PutU32(e + 8, 0);
    }
    WriteNodeImage(leaf.data(), uint32_t(leaf.size()));
    m_btreeLeaves.push_back(pos);
    return pos;
}

uint32_t POIExporter::GetFilePosition(const OnBBTreeSimpleInnerNode& node)
{
    return WriteNodeImage(node.Image(), node.ImageSize());
}

namespace {

// One converted cluster of a batch on its way to the file.
struct PendingCluster {
    size_t index = 0;                 // into the location list
    std::vector<uint8_t> block;       // converted (uncompressed) cluster
    std::vector<uint8_t> stored;      // stored LZMA form when compressing
    bool compressed = false;          // the encoder succeeded
    bool checked = false;             // the decompress-and-compare check succeeded
};

// Compresses and checks the clusters of a batch on several threads, each with its own coder;
// the file is written afterwards by the caller in location order, so the bytes do not depend on
// the thread count.
void CompressBatch(std::vector<PendingCluster>& batch, size_t count)
{
    auto work = [&batch, count](std::atomic<size_t>& next) {
        CompressionSupport::LZMACompression coder;
        for (size_t k = next++; k < count; k = next++) {
            PendingCluster& c = batch[k];
            const uint32_t n = uint32_t(c.block.size());
            c.compressed = coder.CompressBuffer(c.stored, c.block.data(), n);
            c.checked = c.compressed && coder.CheckRoundTrip(c.stored.data(), uint32_t(c.stored.size()), c.block.data(), n);
        }
    };
    std::atomic<size_t> next{0};
    const size_t threads = std::min<size_t>(count, std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work, std::ref(next));
    work(next);
    for (std::thread& t : pool) t.join();
}

}  // namespace

bool POIExporter::WriteBlock(bool compress)
{
    XLogger::Instance()->Log(poilog::kDetail, "Creating POI clusters ...");
    XLogger::Instance()->Log(poilog::kUser, "Creating POI clusters ...");
    POIClusterConverter converter;
    POIClusterLoader loader;
    std::vector<uint8_t> buffer(kClusterBufferSize, 0);
    uint32_t largest = 0, smallest = 0xFFFFFFFFu, used = kClusterBufferSize;
    m_totalSize = 0;
    bool ok = true;
    POIClusterSource source;
    std::string error;
    // Two batches: while the coders work on one, the next one is read and converted.
    static constexpr size_t kBatch = 64;
    std::vector<PendingCluster> batches[2] = {std::vector<PendingCluster>(kBatch), std::vector<PendingCluster>(kBatch)};
    size_t counts[2] = {0, 0};
    int filling = 0;
    std::future<void> running;  // compression of the other batch
    size_t pending = 0;
    // Writes the clusters of batch b in order, once its compression has finished.
    auto writeBatch = [&](int b) {
        const double t1 = Now();
        if (running.valid()) running.get();
        std::vector<PendingCluster>& batch = batches[b];
        for (size_t k = 0; k < counts[b]; ++k) {
            PendingCluster& c = batch[k];
            POIClusterLocation& loc = m_locations[c.index];
            const uint32_t pos = uint32_t(Position());
            uint32_t stored = 0;
            if (compress) {
                // A block that fails the check stays in the file, but counts as not stored.
                if (c.compressed) stored = WriteBytes(c.stored.data(), uint32_t(c.stored.size()));
                if (!c.checked) stored = 0;
                POI_ASSERT(stored != 0);
                if (stored == 0) {
                    XLogger::Instance()->Log(poilog::kError, "ERROR: Compression of POI cluster %u failed!", loc.m_clusterId);
                    ok = false;
                }
            } else {
                const uint32_t size = uint32_t(c.block.size());
                stored = WriteBytes(c.block.data(), size);
                POI_ASSERT(stored == size);
                if (stored != size) ok = false;
            }
            loc.m_offset = pos;
            loc.m_size = stored;
            const size_t i = c.index;
            if (i > 0 && i % 10 == 0)
                XLogger::Instance()->Log(poilog::kUser, "... %d of %d POI cluster exported to QVF", int(i), int(m_locations.size()));
        }
        counts[b] = 0;
        m_compressSeconds += Now() - t1;
    };
    // Hands the batch being filled to the coders and writes the one before it.
    auto flush = [&]() {
        const int full = filling;
        counts[full] = pending;
        pending = 0;
        filling = 1 - filling;
        if (counts[filling] > 0) writeBatch(filling);
        if (counts[full] > 0 && compress)
            running = std::async(std::launch::async, [&batches, &counts, full] { CompressBatch(batches[full], counts[full]); });
    };
    for (size_t i = 0; i < m_locations.size(); ++i) {
        POIClusterLocation& loc = m_locations[i];
        DbPOICluster cluster;
        const double t0 = Now();
        try {
            if (!load(dbReference<DbPOICluster>(loc.m_cluster), cluster) || !loader.Load(cluster, source, error)) {
                XLogger::Instance()->Log(poilog::kError, "ERROR: POI cluster %u cannot be read: %s", loc.m_clusterId, error.c_str());
                ok = false;
                continue;
            }
        } catch (const dbException& ex) {
            XLogger::Instance()->Log(poilog::kError, "ERROR: POI cluster %u cannot be read: %s", loc.m_clusterId, ex.what());
            ok = false;
            continue;
        }
        std::memset(buffer.data(), 0, used);
        uint32_t size = converter.WriteCluster(source, buffer.data(), buffer.size());
        POI_ASSERT(size > 0 && size < kClusterBufferSize);
        used = std::max<uint32_t>(size, 1024);
        if (size == 0) {
            XLogger::Instance()->Log(poilog::kError, "ERROR: Conversion of POI cluster failed!");
            ok = false;
            continue;
        }
        largest = std::max(largest, size);
        smallest = std::min(smallest, size);
        m_totalSize += size;
        if (m_tamper) m_tamper(buffer.data(), size);
        if (!converter.Verify(source, buffer.data(), size)) {
            XLogger::Instance()->Log(poilog::kError, "ERROR: Conversion of POI cluster failed!");
            POI_ASSERT(false);
            ok = false;
        }
        PendingCluster& c = batches[filling][pending++];
        c.index = i;
        c.block.assign(buffer.data(), buffer.data() + size);
        m_convertSeconds += Now() - t0;
        if (pending == kBatch) flush();
    }
    flush();
    flush();
    for (uint32_t id : {poilog::kMain, poilog::kUser}) {
        XLogger::Instance()->Log(id, "Total POI cluster count = %d", int(m_locations.size()));
        if (!m_locations.empty() && largest > 0)
            XLogger::Instance()->Log(id, "POI cluster size (uncompressed) total=%d, max=%d, min=%d, avg=%d", int(m_totalSize),
                                     int(largest), int(smallest), int(m_totalSize / m_locations.size()));
    }

    // What the clusters could not hold, counted like the import's left-out rows (each POI was
    // warned about on its own).
    if (loader.GetTelephonesLeftOut() != 0)
        XLogger::Instance()->Log(poilog::kUser, "%u telephone numbers left out at export: they cannot be packed",
                                 loader.GetTelephonesLeftOut());
    if (loader.GetExtensionsLeftOut() != 0)
        XLogger::Instance()->Log(poilog::kUser, "%u generic extensions left out at export: the POI has a hotel extension",
                                 loader.GetExtensionsLeftOut());
    return ok && !m_writeFailed;
}

bool POIExporter::CreateIndexPass2()
{
    XLogger::Instance()->Log(poilog::kDetail, "Creating POI index pass 2");
    if (!m_file) return false;
    const double t0 = Now();
    // Every seek, read and write is checked: a leaf left with its placeholders would send a
    // reader to the wrong bytes.
    bool ok = true;
    auto fail = [&](const char* what, uint64_t pos) {
        XLogger::Instance()->Log(poilog::kError, "ERROR: POI index pass 2: cannot %s the leaf at offset 0x%08llX!", what,
                                 static_cast<unsigned long long>(pos));
        m_writeFailed = true;
        ok = false;
    };
    auto readAt = [&](uint64_t pos, uint8_t* dest, uint32_t size, bool seek) {
        uint32_t got = 0;
        if (seek && m_file->Seek(int64_t(pos), 0) != kStreamOk) {
            fail("seek to", pos);
            return false;
        }
        if (m_file->Read(dest, size, got) != kStreamOk || got != size) {
            fail("read", pos);
            return false;
        }
        return true;
    };
    auto writeAt = [&](uint64_t pos, const std::vector<uint8_t>& bytes) {
        if (m_file->Seek(int64_t(pos), 0) != kStreamOk) {
            fail("seek to", pos);
            return false;
        }
        if (WriteBytes(bytes.data(), uint32_t(bytes.size())) != bytes.size()) {
            fail("write", pos);
            return false;
        }
        return true;
    };
    std::vector<uint8_t> leaf;
    size_t next = 0;
    for (uint64_t leafPos : m_rtreeLeaves) {
        leaf.assign(kRTreeLeafHeader, 0);
        if (!readAt(leafPos, leaf.data(), kRTreeLeafHeader, true)) break;
        uint32_t count = GetU32(&leaf[8]);
        if (count > kRTreeLeafCapacity) {
            POI_ASSERT(false);
            fail("use", leafPos);
            break;
        }
        leaf.resize(kRTreeLeafHeader + kRTreeLeafEntry * count);
        if (!readAt(leafPos, leaf.data() + kRTreeLeafHeader, kRTreeLeafEntry * count, false)) break;
        for (uint32_t i = 0; i < count && next < m_locations.size(); ++i, ++next) {
            uint8_t* e = &leaf[kRTreeLeafHeader + kRTreeLeafEntry * i];
            POI_ASSERT(GetU32(e + 16) == m_locations[next].m_cluster);
            PutU32(e + 16, m_locations[next].m_offset);
            PutU32(e + 20, m_locations[next].m_size);
        }
        if (!writeAt(leafPos, leaf)) break;
    }
    if (ok && next != m_locations.size()) {
        POI_ASSERT(false);
        XLogger::Instance()->Log(poilog::kError, "ERROR: POI index pass 2: the R-tree leaves list %u of %u clusters!",
                                 unsigned(next), unsigned(m_locations.size()));
        ok = false;
    }
    for (uint32_t leafPos : m_btreeLeaves) {
        if (!ok) break;
        leaf.assign(kBTreeLeafHeader, 0);
        if (!readAt(leafPos, leaf.data(), kBTreeLeafHeader, true)) break;
        uint32_t count = GetU32(&leaf[0]);
        if (count > kBTreeLeafCapacity) {
            POI_ASSERT(false);
            fail("use", leafPos);
            break;
        }
        leaf.resize(kBTreeLeafHeader + kBTreeLeafEntry * count);
        if (!readAt(leafPos, leaf.data() + kBTreeLeafHeader, kBTreeLeafEntry * count, false)) break;
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* e = &leaf[kBTreeLeafHeader + kBTreeLeafEntry * i];
            uint32_t index = GetU32(e + 4);
            if (index >= m_locations.size()) {
                POI_ASSERT(false);
                fail("use", leafPos);
                break;
            }
            PutU32(e + 4, m_locations[index].m_offset);
            PutU32(e + 8, m_locations[index].m_size);
        }
        if (!ok || !writeAt(leafPos, leaf)) break;
    }
    m_indexSeconds += Now() - t0;
    return ok;
}
