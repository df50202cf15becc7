// Writes the POI block of a QVF map file and its two indexes: an R-tree over the rectangles of the
// POI clusters and a B-tree over their cluster ids.
//
// POI R-tree leaf (at most 292 entries, 12 + 28 x count bytes)
//   byte         width    content
//   0            u32      0
//   4            u32      file offset of the previous R-tree leaf; 0 for the first leaf
//   8            u32      count of entries
//   12 + 28i     4 x i32  cluster rectangle: left, top, right, bottom
//   28 + 28i     u32      file offset of the POI cluster
//   32 + 28i     u32      stored size of the POI cluster in bytes
//   36 + 28i     u32      POI cluster id
// POI B-tree leaf (at most 682 entries, 4 + 12 x count bytes)
//   0            u32      count of entries
//   4 + 12i      u32      POI cluster id (key)
//   8 + 12i      u32      file offset of the POI cluster
//   12 + 12i     u32      stored size of the POI cluster in bytes
// Inner nodes have the builders' layouts. Section table: 0xCC R-tree height, root offset, root
// size; 0xE0 B-tree height, root offset, root size.
//
// Calls: CreateIndexPass1 (writes both trees with placeholder positions: in an R-tree entry the
// cluster's database reference, in a B-tree entry the index of its location), WriteBlock
// (converts, verifies and writes every cluster in R-tree leaf order), CreateIndexPass2 (reads every
// leaf back, checks the placeholders and puts in the final positions and sizes).
//
// Threads of WriteBlock: with the database open read-only on a file and workers in the pool, the
// calling thread reads the cluster records, then every worker scans the POI rows of one range of
// cluster references through a connection of its own (one streamed SELECT each, no lookup per
// POI; see POIRowScan), and the workers assemble, convert, verify and compress the clusters.
// Otherwise the calling thread reads each cluster with its records from the database (the only
// thread touching it) and hands it to the workers. Either way the calling thread writes the
// results in R-tree leaf order, and alone writes the file and the log (the workers' lines are
// replayed with their cluster). The bytes do not depend on the number of threads.
//
// Invariants:
//  1. Cluster ids are unique within the file (the clusterer numbers them over the whole run); a
//     repeated id is an error, as the B-tree could not tell the clusters apart.
//  2. WriteBlock returns false when any cluster fails conversion, verification or compression:
//     the map file is then not published.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Export/Common/BTreeBuilder.h"
#include "Export/Common/BlockFileOutput.h"
#include "Export/Common/RTreeBuilder.h"

class File;
class MercatorRectangle;
class WorkerPool;

// One exported cluster: database reference, file offset and stored size (0 until written).
class POIClusterLocation {
public:
    virtual ~POIClusterLocation() = default;
    uint32_t m_cluster = 0;
    uint32_t m_offset = 0;
    uint32_t m_size = 0;
    uint32_t m_clusterId = 0;
};

class POIExporter : public RTreeNodeReceiver,
                    public BTreeNodeReceiver<uint32_t, POIClusterLocation*>,
                    public BlockFileWriter {
public:
    static constexpr uint32_t kRTreeLeafCapacity = 292;
    static constexpr uint32_t kRTreeLeafHeader = 12;
    static constexpr uint32_t kRTreeLeafEntry = 28;
    static constexpr uint32_t kBTreeLeafCapacity = 682;
    static constexpr uint32_t kBTreeLeafHeader = 4;
    static constexpr uint32_t kBTreeLeafEntry = 12;
    static constexpr uint32_t kSectionRTree = 0xCC;
    static constexpr uint32_t kSectionBTree = 0xE0;
    static constexpr uint32_t kClusterBufferSize = 300000;

    POIExporter();
    ~POIExporter() override;

    void SetSectionTable(uint8_t* table) { m_sectionTable = table; }
    // Selected export zones; empty selects all.
    void SetExportZones(const std::vector<uint32_t>& zones) { m_zones = zones; }
    // Test seam: called with each converted cluster before it is verified (on a worker thread).
    void SetClusterTamperHook(std::function<void(uint8_t*, uint32_t)> hook) { m_tamper = std::move(hook); }
    // Called on the writing thread with every converted cluster, in file order, before it is
    // written (benchmarks: the bytes the compressor gets).
    void SetConvertedClusterHook(std::function<void(const uint8_t*, uint32_t)> hook) { m_converted = std::move(hook); }
    // The workers of WriteBlock; null (the default) takes the shared pool of the run.
    void SetWorkerPool(WorkerPool* pool) { m_pool = pool; }
    // When the workers scan the POI rows, they keep the rows of at most this many POIs at once
    // (clusters in groups, file order; a cluster larger than this is a group of its own).
    static constexpr uint32_t kScanGroupPOIs = 524288;
    void SetScanGroupPOIs(uint32_t pois) { m_scanGroupPOIs = pois; }

    bool CreateIndexPass1(MercatorRectangle& covered);
    bool WriteBlock(bool compress);
    // False (with an error line) when a seek, read or write of a leaf failed or a leaf does not
    // fit what pass 1 wrote.
    bool CreateIndexPass2();

    // Statistics of the last WriteBlock.
    uint32_t GetClusterCount() const { return uint32_t(m_locations.size()); }
    uint64_t GetUncompressedTotal() const { return m_totalSize; }
    const std::vector<POIClusterLocation>& GetLocations() const { return m_locations; }
    // Seconds of WriteBlock: wall time in all, of it the writing thread reading clusters from
    // the database (or waiting for the workers' scans) and waiting for the workers; the CPU time the workers spent (reading when
    // they read the clusters themselves, converting, verifying and compressing), of it reading;
    // and the wall time of the two index passes.
    double GetWriteBlockSeconds() const { return m_writeBlockSeconds; }
    double GetReadSeconds() const { return m_readSeconds; }
    double GetWorkerReadCpuSeconds() const { return m_workerReadCpuSeconds; }
    // True when the workers of the last WriteBlock read the clusters through connections of
    // their own (the database was open read-only on a file), false when the writing thread did.
    bool WorkersRead() const { return m_workersRead; }
    // POI rows the workers' scans found (the rest were looked up one by one); 0 without scans.
    uint32_t GetScannedRows() const { return m_scannedRows; }
    // Bytes the scanned rows were kept in (the largest group).
    uint64_t GetScannedBytes() const { return m_scannedBytes; }
    // CPU seconds of the workers' scans (part of the reading CPU); wall seconds of the writing
    // thread reading the cluster records before the scans (part of the reading seconds).
    double GetScanCpuSeconds() const { return m_scanCpuSeconds; }
    double GetClusterRecordSeconds() const { return m_clusterRecordSeconds; }
    double GetWaitSeconds() const { return m_waitSeconds; }
    double GetWorkerCpuSeconds() const { return m_workerCpuSeconds; }
    double GetIndexSeconds() const { return m_indexSeconds; }

    // RTreeNodeReceiver
    uint32_t WriteNode(const RectangleIdPair* entries, uint32_t count) override;
    uint32_t GetFilePosition(const RTreeInnerNode& node) override;
    // BTreeNodeReceiver
    uint32_t WriteNode(const KeyValuePair<uint32_t, POIClusterLocation*>* pairs, uint32_t count) override;
    uint32_t GetFilePosition(const OnBBTreeSimpleInnerNode& node) override;

private:
    bool CreateRTree(MercatorRectangle& covered);
    bool CreateBTree();
    void SetSection(uint32_t pos, uint32_t height, uint32_t root, uint32_t size);

    uint32_t m_lastLeafPosition = 0;
    std::vector<uint64_t> m_rtreeLeaves;
    std::vector<POIClusterLocation> m_locations;
    std::vector<uint32_t> m_btreeLeaves;
    uint8_t* m_sectionTable = nullptr;
    std::vector<uint32_t> m_zones;
    std::unordered_map<uint32_t, uint32_t> m_clusterIdOf; // cluster id by database reference (pass 1)
    std::function<void(uint8_t*, uint32_t)> m_tamper;
    std::function<void(const uint8_t*, uint32_t)> m_converted;
    WorkerPool* m_pool = nullptr;
    uint64_t m_totalSize = 0;
    bool m_workersRead = false;
    uint32_t m_scannedRows = 0;
    uint32_t m_scanGroupPOIs = kScanGroupPOIs;
    double m_scanCpuSeconds = 0;
    double m_clusterRecordSeconds = 0;
    uint64_t m_scannedBytes = 0;
    double m_workerReadCpuSeconds = 0;
    double m_writeBlockSeconds = 0, m_readSeconds = 0, m_waitSeconds = 0, m_workerCpuSeconds = 0, m_indexSeconds = 0;
};
