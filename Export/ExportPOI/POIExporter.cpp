#include "Export/ExportPOI/POIExporter.h"

#include <time.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "DatabaseInterface/DatabaseCluster/POI/DbPOICluster.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "Export/Common/BlockFileOutput.h"
#include "Export/Common/ClusterReaders.h"
#include "Export/Common/CompressionSupport.h"
#include "Export/ExportPOI/POIAssert.h"
#include "Export/ExportPOI/POIClusterConverter.h"
#include "Export/ExportPOI/POIClusterLoader.h"
#include "Export/ExportPOI/POIRowScan.h"
#include "Export/Common/TestDamage.h"
#include "VyCommon/File.h"
#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/RunSummary.h"
#include "VyCommon/WorkerPool.h"
#include "VyCommon/XLogger.h"

namespace {

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

POIExporter::POIExporter() = default;
POIExporter::~POIExporter() = default;

void POIExporter::SetSection(uint32_t pos, uint32_t height, uint32_t root, uint32_t size)
{
    if (!m_sectionTable)
        return;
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
    if (!m_file || !m_sectionTable)
        return false;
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
    dbStream<DbPOICluster> clusters;
    while (const DbPOICluster* c = clusters.next()) {
        if (!m_zones.empty() && std::find(m_zones.begin(), m_zones.end(), uint32_t(c->m_exportZone)) == m_zones.end())
            continue;
        RectangleIdPair r;
        r.m_xMin = c->m_rect.lowX();
        r.m_yMin = c->m_rect.lowY();
        r.m_xMax = c->m_rect.highX();
        r.m_yMax = c->m_rect.highY();
        r.m_id = clusters.currentId();
        if (!m_clusterIdOf.emplace(r.m_id, c->m_clusterID).second)
            POI_ASSERT(false);
        pairs.push_back(r);
        MercatorRectangle m(r.m_xMin, r.m_yMax, r.m_xMax, r.m_yMin);
        covered.Union(m);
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
    for (const POIClusterLocation& l : m_locations)
        ids.push_back(l.m_clusterId);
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
    for (POIClusterLocation& l : m_locations)
        pairs.emplace_back(l.m_clusterId, &l);
    uint32_t height = builder.Build(pairs.data(), uint32_t(pairs.size()));
    SetSection(kSectionBTree, height, m_lastNodePosition, m_lastNodeSize);
    XLogger::Instance()->Log(poilog::kDetail, "B*Tree: height=%d, number of nodes=%u (%u Bytes)", int(height),
                             m_nodeCount, uint32_t(Position() - start));
    return true;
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
        for (int k = 0; k < 4; ++k)
            PutU32(e + 4 * k, uint32_t(r[k]));
        PutU32(e + 16, entries[i].m_id); // placeholder: the database reference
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
        PutU32(e + 4, uint32_t(pairs[i].m_value - m_locations.data())); // placeholder: location index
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

// POIs from which the heap is handed back before their rows are scanned (about 6 MB of rows).
constexpr uint32_t kTrimBeforeRows = 100000;

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One cluster after a worker converted, verified and (when asked) compressed it.
struct ConvertedCluster {
    uint32_t size = 0;           // of the converted cluster; 0 when conversion failed
    std::vector<uint8_t> block;  // the converted cluster, when asked to keep it
    std::vector<uint8_t> stored; // stored LZMA form when compressing
    bool verified = false;       // the written bytes read back as the source
    bool compressed = false;     // the encoder succeeded
    bool checked = false;        // the decompress-and-compare check succeeded
    bool readFailed = false;     // the worker could not read the cluster (readError says why)
    std::string readError;
    double cpuSeconds = 0;     // worker time spent on this cluster
    double readCpuSeconds = 0; // of it reading the cluster from the database
    XLogCapture::Lines log;    // what the worker logged, written by the main thread in order
    POIClusterLoader loaded;   // what the worker's loading counted
    uint32_t pois = 0;         // of the cluster
};

// The conversion buffer of the calling worker thread: zero-filled up to 'used' between clusters.
struct ConversionBuffer {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(POIExporter::kClusterBufferSize, 0);
    uint32_t used = 0;
};

// What a worker does with a cluster it has: compress it or not, keep the converted bytes for the
// writing thread (uncompressed writing, the converted-cluster hook) or not, tamper with them
// (tests).
struct ConvertOptions {
    bool compress = false;
    bool keepBlock = false;
    std::function<void(uint8_t*, uint32_t)> tamper;
};

ConvertedCluster ConvertCluster(const POIClusterSource& source, const ConvertOptions& options)
{
    const double t0 = ThreadCpuSeconds();
    ConvertedCluster r;
    r.pois = uint32_t(source.pois.size());
    XLogCapture capture;
    thread_local ConversionBuffer buffer;
    std::memset(buffer.bytes.data(), 0, buffer.used);
    POIClusterConverter converter;
    const uint32_t size = converter.WriteCluster(source, buffer.bytes.data(), buffer.bytes.size());
    POI_ASSERT(size > 0 && size < POIExporter::kClusterBufferSize);
    // After a failed conversion the converter may have written anywhere: clear all next time.
    buffer.used = size == 0 ? POIExporter::kClusterBufferSize
                            : std::min<uint32_t>(std::max<uint32_t>(size, 1024), POIExporter::kClusterBufferSize);
    if (size > 0) {
        const uint8_t* block = buffer.bytes.data();
        if (options.tamper)
            options.tamper(buffer.bytes.data(), size);
        r.size = size;
        r.verified = converter.Verify(source, block, size);
        if (options.keepBlock)
            r.block.assign(block, block + size);
        if (options.compress) {
            // Compressed and checked on this thread with the coder memory it keeps between
            // clusters; 0 when the encoder or the decompress-and-compare check failed.
            CompressionSupport::VectorSink sink(r.stored);
            const uint32_t stored =
                CompressionSupport::LZMACompression::Instance().CompressOnThisThread(block, size, sink);
            r.compressed = !r.stored.empty();
            r.checked = stored != 0 && stored == r.stored.size();
        }
    }
    r.log = capture.TakeLines();
    r.cpuSeconds = ThreadCpuSeconds() - t0;
    return r;
}

// The rest of a worker's share once it has read a cluster (readCpu seconds): a cluster that could
// not be read comes back with its error, a read one converted, verified and compressed.
ConvertedCluster ConvertReadCluster(bool read, const POIClusterSource& source, const POIClusterLoader& loader,
                                    const std::string& error, double readCpu, const ConvertOptions& options)
{
    ConvertedCluster c;
    if (read) {
        c = ConvertCluster(source, options);
        c.loaded = loader;
    } else {
        c.readFailed = true;
        c.readError = error;
    }
    c.readCpuSeconds = readCpu;
    c.cpuSeconds += readCpu;
    return c;
}

// Reads one cluster and its records through a read connection of the calling worker.
bool ReadClusterOnWorker(ClusterReaders& readers, uint32_t clusterRef, POIClusterSource& source,
                         POIClusterLoader& loader, std::string& error)
{
    bool ok = false;
    const bool read = readers.Read(
        [&] {
            DbPOICluster cluster;
            ok = load(dbReference<DbPOICluster>(clusterRef), cluster) && loader.Load(cluster, source, error);
        },
        error);
    return read && ok;
}

// A worker's whole share of one cluster: read it through the worker's own connection, then
// convert, verify and compress it.
ConvertedCluster ReadAndConvertCluster(ClusterReaders& readers, uint32_t clusterRef, const ConvertOptions& options)
{
    const double t0 = ThreadCpuSeconds();
    POIClusterSource source;
    POIClusterLoader loader;
    std::string error;
    const bool read = ReadClusterOnWorker(readers, clusterRef, source, loader, error);
    return ConvertReadCluster(read, source, loader, error, ThreadCpuSeconds() - t0, options);
}

// The clusters of one WriteBlock with the POI rows of all of them, read by one scan per worker
// before the conversion starts.
struct ScannedClusters {
    POIRowScan rows;
    std::vector<POIClusterSource> heads; // every cluster's values without its POIs
    std::vector<std::string> errors;     // why a cluster record could not be read
    std::vector<char> failed;
    double workerCpuSeconds = 0; // of the scans
    double recordSeconds = 0;    // wall time of reading the cluster records
};

// Runs scan(connection, part) for parts 0 .. parts - 1 on the pool, each through a reader of its
// own, and waits for all; the CPU seconds they took. A scan that fails leaves its rows to be
// looked up one by one, which then reports what cannot be read with its cluster.
template <class ScanPart> double RunScans(WorkerPool& pool, ClusterReaders& readers, size_t parts, ScanPart scan)
{
    std::vector<std::future<double>> scans;
    InFlightWait drain(scans, [](std::future<double>& f) -> std::future<double>& { return f; });
    for (unsigned part = 0; part < parts; ++part)
        scans.push_back(pool.Submit([&readers, &scan, part]() {
            const double t0 = ThreadCpuSeconds();
            ClusterReaders::Lease lease(readers);
            if (lease) {
                try {
                    scan(lease.Reader()->Handle(), part);
                } catch (const dbException&) {
                }
            }
            return ThreadCpuSeconds() - t0;
        }));
    double cpu = 0;
    for (std::future<double>& f : scans)
        cpu += f.get();
    return cpu;
}

// Reads every cluster record (this thread, through the primary connection) and readies the row
// scans. Null when the object ids are too sparse to index: the workers then read cluster by
// cluster.
std::unique_ptr<ScannedClusters> ReadClusterRecords(const std::vector<POIClusterLocation>& locations)
{
    const double t0 = Now();
    auto s = std::make_unique<ScannedClusters>();
    s->heads.resize(locations.size());
    s->errors.resize(locations.size());
    s->failed.assign(locations.size(), 0);
    const dbArray<dbReference<DbPOI>> none;
    for (size_t i = 0; i < locations.size(); ++i) {
        DbPOICluster cluster;
        try {
            if (load(dbReference<DbPOICluster>(locations[i].m_cluster), cluster)) {
                POIClusterLoader::LoadHeader(cluster, s->heads[i]);
                s->rows.AddCluster(locations[i].m_cluster, cluster.m_poiList);
                continue;
            }
        } catch (const dbException& ex) {
            s->errors[i] = ex.what();
        }
        s->failed[i] = 1;
        s->rows.AddCluster(locations[i].m_cluster, none);
    }
    s->recordSeconds = Now() - t0;
    if (!s->rows.Prepare())
        return nullptr;
#if defined(__GLIBC__)
    // The scans keep the POI rows of many clusters at once: first hand back the heap earlier
    // steps of the run left free (in the arenas of other threads, where the scans' own
    // allocations would not find it), so that the peak is the rows and not the rows on top.
    // Only for rows that count beside the run's peak: handing the heap back costs the run a
    // page-table walk of every arena (tenths of a second after a large import), more than a
    // few megabytes of rows are worth.
    if (s->rows.SlotCount() >= kTrimBeforeRows)
        malloc_trim(0);
#endif
    return s;
}

// The POI rows of clusters first .. end - 1 (file order) by one scan per worker, each through a
// connection of its own over a range of object ids, then the generic extensions they refer to
// the same way; what earlier groups kept goes.
void ScanGroup(ScannedClusters& s, uint32_t first, uint32_t end, WorkerPool& pool, ClusterReaders& readers)
{
    const unsigned parts = std::max(1u, pool.Threads());
    const std::vector<std::pair<uint32_t, uint32_t>> ranges =
        s.rows.Ranges(parts, s.rows.FirstSlot(first), s.rows.FirstSlot(end));
    s.workerCpuSeconds += RunScans(pool, readers, ranges.size(), [&](sqlite3* handle, unsigned part) {
        s.rows.Scan(handle, part, ranges);
    });
    if (s.rows.PrepareExtensions()) {
        const std::vector<std::pair<uint32_t, uint32_t>> extensionRanges = s.rows.ExtensionRanges(parts);
        s.workerCpuSeconds += RunScans(pool, readers, extensionRanges.size(), [&](sqlite3* handle, unsigned part) {
            s.rows.ScanExtensions(handle, part, extensionRanges);
        });
    }
}

// A worker's share of one cluster after the scans: its POIs from the scanned rows (a row the
// scans missed is looked up by id), references resolved through the worker's own connection;
// then convert, verify and compress.
ConvertedCluster AssembleAndConvertCluster(ClusterReaders& readers, const ScannedClusters& scanned, uint32_t index,
                                           const ConvertOptions& options)
{
    const double t0 = ThreadCpuSeconds();
    POIClusterSource source = scanned.heads[index];
    POIClusterLoader loader;
    std::string error = scanned.errors[index];
    bool read = !scanned.failed[index];
    if (read) {
        ClusterReaders::Lease lease(readers);
        read = bool(lease);
        if (!lease)
            error = "no read connection to the cluster database";
        try {
            if (lease) {
                const POIRowScan& rows = scanned.rows;
                const uint32_t first = rows.FirstSlot(index);
                constexpr uint32_t kAhead = 8;
                for (uint32_t i = 0; i < kAhead; ++i)
                    rows.Prefetch(first + i);
                read = loader.AddPOIs(
                    rows.FirstSlot(index + 1) - first, [&](uint32_t i) { return rows.SlotRef(first + i); },
                    [&](uint32_t i, DbPOI& p) {
                        rows.Prefetch(first + i + kAhead);
                        return rows.Row(first + i, p);
                    },
                    source, error,
                    [&](uint32_t id, std::vector<uint8_t>& data) { return rows.Extension(id, data); });
            }
        } catch (const dbException& ex) {
            error = ex.what();
            read = false;
        }
    }
    return ConvertReadCluster(read, source, loader, error, ThreadCpuSeconds() - t0, options);
}

} // namespace

bool POIExporter::WriteBlock(bool compress)
{
    XLogger* log = XLogger::Instance();
    log->Log(poilog::kDetail, "Creating POI clusters ...");
    log->Log(poilog::kUser, "Creating POI clusters ...");
    POIClusterLoader loader;
    uint32_t largest = 0, smallest = 0xFFFFFFFFu;
    m_totalSize = 0;
    uint64_t pois = 0, storedTotal = 0, storedLargest = 0;
    bool ok = true;
    std::string error;
    WorkerPool& pool = m_pool != nullptr ? *m_pool : WorkerPool::Shared();
    // With the database open read-only on a file, the workers read the clusters themselves,
    // each through a connection of its own; otherwise (a writable or in-memory database, or
    // no workers) this thread reads them.
    std::unique_ptr<ClusterReaders> readers;
    ProDatabase* db = DbPOICluster::GetDatabase();
    if (pool.Threads() > 0 && db != nullptr && db->isReadOnly()) {
        readers = std::make_unique<ClusterReaders>(*db, pool.Threads());
        if (!readers->Usable())
            readers.reset();
    }
    m_workersRead = readers != nullptr;
    // With readers, the POI rows come from one scan per worker (before any cluster is converted)
    // instead of one lookup per POI.
    const double start = Now();
    std::unique_ptr<ScannedClusters> scanned;
    if (readers) {
        scanned = ReadClusterRecords(m_locations);
        m_readSeconds += Now() - start;
        if (scanned)
            m_clusterRecordSeconds += scanned->recordSeconds;
    }
    m_scannedRows = 0;
    m_scannedBytes = 0;
    // Clusters handed to the workers and not yet written, in file order. The window bounds the
    // memory held by converted clusters while keeping every worker busy.
    const size_t window = 4 * size_t(std::max(1u, pool.Threads()));
    struct InFlight {
        size_t index;
        std::future<ConvertedCluster> result;
    };
    // Declared before the clusters in flight: their tasks use it until the last one is done.
    ConvertOptions options;
    options.compress = compress;
    options.keepBlock = !compress || m_converted != nullptr;
    options.tamper = m_tamper ? m_tamper : DamageHook("poi").Function();
    std::deque<InFlight> inFlight;
    // On every way out the workers are done with what they were given before the exporter goes.
    InFlightWait drain(inFlight, [](InFlight& f) -> std::future<ConvertedCluster>& { return f.result; });

    // Writes the oldest cluster in hand once its worker has finished it; only this thread writes.
    auto writeOldest = [&]() {
        const double t1 = Now();
        ConvertedCluster c = inFlight.front().result.get();
        const size_t i = inFlight.front().index;
        inFlight.pop_front();
        m_waitSeconds += Now() - t1;
        m_workerCpuSeconds += c.cpuSeconds;
        m_workerReadCpuSeconds += c.readCpuSeconds;
        log->Replay(c.log);
        loader.Count(c.loaded);
        POIClusterLocation& loc = m_locations[i];
        if (c.readFailed) {
            log->Log(poilog::kError, "ERROR: POI cluster %u cannot be read: %s", loc.m_clusterId, c.readError.c_str());
            ok = false;
            return;
        }
        const uint32_t size = c.size;
        if (size == 0) {
            log->Log(poilog::kError, "ERROR: Conversion of POI cluster failed!");
            ok = false;
            return;
        }
        largest = std::max(largest, size);
        smallest = std::min(smallest, size);
        m_totalSize += size;
        if (!c.verified) {
            log->Log(poilog::kError, "ERROR: Conversion of POI cluster failed!");
            POI_ASSERT(false);
            ok = false;
        }
        if (m_converted)
            m_converted(c.block.data(), size);
        const uint32_t pos = uint32_t(Position());
        uint32_t stored = 0;
        if (compress) {
            // A block that fails the check stays in the file, but counts as not stored.
            if (c.compressed)
                stored = WriteBytes(c.stored.data(), uint32_t(c.stored.size()));
            if (!c.checked)
                stored = 0;
            POI_ASSERT(stored != 0);
            if (stored == 0) {
                log->Log(poilog::kError, "ERROR: Compression of POI cluster %u failed!", loc.m_clusterId);
                ok = false;
            }
        } else {
            stored = WriteBytes(c.block.data(), size);
            POI_ASSERT(stored == size);
            if (stored != size)
                ok = false;
        }
        loc.m_offset = pos;
        loc.m_size = stored;
        pois += c.pois;
        storedTotal += stored;
        storedLargest = std::max<uint64_t>(storedLargest, stored);
        if (i > 0 && i % 10 == 0)
            log->Log(poilog::kUser, "... %d of %d POI cluster exported to QVF", int(i), int(m_locations.size()));
    };

    // Each cluster is read and handed to a worker; the oldest ones in hand are written as soon
    // as they are done, and always once the window is full.
    auto submit = [&](size_t i, POIClusterSource* loaded) {
        const uint32_t ref = m_locations[i].m_cluster;
        if (loaded) {
            inFlight.push_back(InFlight{i, pool.Submit([source = std::move(*loaded), &options]() {
                                            return ConvertCluster(source, options);
                                        })});
        } else if (scanned) {
            inFlight.push_back(InFlight{i, pool.Submit([&readers = *readers, &scanned = *scanned,
                                                        index = uint32_t(i), &options]() {
                                            return AssembleAndConvertCluster(readers, scanned, index, options);
                                        })});
        } else {
            inFlight.push_back(InFlight{i, pool.Submit([&readers = *readers, ref, &options]() {
                                            return ReadAndConvertCluster(readers, ref, options);
                                        })});
        }
        while (!inFlight.empty() && (inFlight.size() >= window || inFlight.front().result.wait_for(std::chrono::seconds(
                                                                      0)) == std::future_status::ready))
            writeOldest();
    };
    // Scanned rows: the clusters in groups of at most m_scanGroupPOIs POIs (a cluster is never cut),
    // each group scanned, converted and written before the next one's rows are read.
    for (size_t first = 0; scanned && first < m_locations.size();) {
        size_t end = first + 1;
        while (end < m_locations.size() &&
               scanned->rows.FirstSlot(uint32_t(end + 1)) - scanned->rows.FirstSlot(uint32_t(first)) <= m_scanGroupPOIs)
            ++end;
        const double t0 = Now();
        const double cpu0 = scanned->workerCpuSeconds;
        ScanGroup(*scanned, uint32_t(first), uint32_t(end), pool, *readers);
        m_readSeconds += Now() - t0;
        m_scanCpuSeconds += scanned->workerCpuSeconds - cpu0;
        m_workerCpuSeconds += scanned->workerCpuSeconds - cpu0;
        m_workerReadCpuSeconds += scanned->workerCpuSeconds - cpu0;
        m_scannedRows += scanned->rows.RowsFound();
        m_scannedBytes = std::max(m_scannedBytes, scanned->rows.KeptBytes());
        for (size_t i = first; i < end; ++i)
            submit(i, nullptr);
        while (!inFlight.empty())
            writeOldest();
        first = end;
    }
    for (size_t i = 0; !scanned && i < m_locations.size(); ++i) {
        if (readers) {
            submit(i, nullptr);
            continue;
        }
        POIClusterLocation& loc = m_locations[i];
        POIClusterSource source;
        const double t0 = Now();
        try {
            DbPOICluster cluster;
            if (!load(dbReference<DbPOICluster>(loc.m_cluster), cluster) || !loader.Load(cluster, source, error)) {
                log->Log(poilog::kError, "ERROR: POI cluster %u cannot be read: %s", loc.m_clusterId, error.c_str());
                ok = false;
                continue;
            }
        } catch (const dbException& ex) {
            log->Log(poilog::kError, "ERROR: POI cluster %u cannot be read: %s", loc.m_clusterId, ex.what());
            ok = false;
            continue;
        }
        m_readSeconds += Now() - t0;
        submit(i, &source);
    }
    while (!inFlight.empty())
        writeOldest();
    m_writeBlockSeconds += Now() - start;
    for (uint32_t id : {poilog::kMain, poilog::kUser}) {
        log->Log(id, "Total POI cluster count = %d", int(m_locations.size()));
        if (!m_locations.empty() && largest > 0)
            log->Log(id, "POI cluster size (uncompressed) total=%d, max=%d, min=%d, avg=%d", int(m_totalSize),
                     int(largest), int(smallest), int(m_totalSize / m_locations.size()));
    }
    if (ok) {
        log->Log(poilog::kUser, "POI block: clusters %zu, POIs %llu, %llu bytes (largest %llu)", m_locations.size(),
                 static_cast<unsigned long long>(pois), static_cast<unsigned long long>(storedTotal),
                 static_cast<unsigned long long>(storedLargest));
        RunSummary::Instance().Holds(RunSummary::kPois, "clusters", m_locations.size());
        RunSummary::Instance().Holds(RunSummary::kPois, "POIs", pois);
    }

    // What the clusters could not hold, counted like the import's left-out rows (each POI was
    // warned about on its own).
    if (loader.GetTelephonesLeftOut() != 0)
        XLogger::Instance()->Log(poilog::kUser, "%u telephone numbers left out at export: they cannot be packed",
                                 loader.GetTelephonesLeftOut());
    if (loader.GetExtensionsLeftOut() != 0)
        XLogger::Instance()->Log(poilog::kUser,
                                 "%u generic extensions left out at export: the POI has a hotel extension",
                                 loader.GetExtensionsLeftOut());
    return ok && !m_writeFailed;
}

bool POIExporter::CreateIndexPass2()
{
    XLogger::Instance()->Log(poilog::kDetail, "Creating POI index pass 2");
    if (!m_file)
        return false;
    const double t0 = Now();
    // Every seek, read and write is checked: a leaf left with its placeholders would send a
    // reader to the wrong bytes.
    bool ok = true;
    auto fail = [&](const char* what, uint64_t pos) {
        XLogger::Instance()->Log(poilog::kError, "ERROR: POI index pass 2: cannot %s the leaf at offset 0x%08llX!",
                                 what, static_cast<unsigned long long>(pos));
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
        if (!readAt(leafPos, leaf.data(), kRTreeLeafHeader, true))
            break;
        uint32_t count = GetU32(&leaf[8]);
        if (count > kRTreeLeafCapacity) {
            POI_ASSERT(false);
            fail("use", leafPos);
            break;
        }
        leaf.resize(kRTreeLeafHeader + kRTreeLeafEntry * count);
        if (!readAt(leafPos, leaf.data() + kRTreeLeafHeader, kRTreeLeafEntry * count, false))
            break;
        for (uint32_t i = 0; i < count && next < m_locations.size(); ++i, ++next) {
            uint8_t* e = &leaf[kRTreeLeafHeader + kRTreeLeafEntry * i];
            POI_ASSERT(GetU32(e + 16) == m_locations[next].m_cluster);
            PutU32(e + 16, m_locations[next].m_offset);
            PutU32(e + 20, m_locations[next].m_size);
        }
        if (!writeAt(leafPos, leaf))
            break;
    }
    if (ok && next != m_locations.size()) {
        POI_ASSERT(false);
        XLogger::Instance()->Log(poilog::kError, "ERROR: POI index pass 2: the R-tree leaves list %u of %u clusters!",
                                 unsigned(next), unsigned(m_locations.size()));
        ok = false;
    }
    for (uint32_t leafPos : m_btreeLeaves) {
        if (!ok)
            break;
        leaf.assign(kBTreeLeafHeader, 0);
        if (!readAt(leafPos, leaf.data(), kBTreeLeafHeader, true))
            break;
        uint32_t count = GetU32(&leaf[0]);
        if (count > kBTreeLeafCapacity) {
            POI_ASSERT(false);
            fail("use", leafPos);
            break;
        }
        leaf.resize(kBTreeLeafHeader + kBTreeLeafEntry * count);
        if (!readAt(leafPos, leaf.data() + kBTreeLeafHeader, kBTreeLeafEntry * count, false))
            break;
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
        if (!ok || !writeAt(leafPos, leaf))
            break;
    }
    m_indexSeconds += Now() - t0;
    return ok;
}
