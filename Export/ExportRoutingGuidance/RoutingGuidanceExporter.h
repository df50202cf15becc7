// Writes the routing and guidance part of a QVF map file: per routing layer an R-tree over the
// rectangles of its routing clusters, one B-tree over all routing clusters keyed by OnBClusterID,
// the routing block (one routing cluster record per cluster) and the guidance block behind it
// (one guidance cluster record per cluster, same order).
//
// R-tree leaf (at most 255 entries, 12 + 32 x count bytes)
//   0            u32      0
//   4            u32      file offset of the previous leaf of the same layer; 0 for the first
//   8            u32      count of entries
//   12 + 32i     4 x i32  cluster rectangle: left, top, right, bottom
//   28 + 32i     u32      bits 0-23 OnBClusterID, bit 24 routing record compressed, bit 25
//                         guidance record compressed, bit 27 the cluster needs additional clusters
//   32 + 32i     u32      file offset of the routing record
//   36 + 32i     u32      file offset of the guidance record
//   40 + 32i     u32      stored size of the guidance record
// B-tree leaf (at most 409 entries, 4 + 20 x count bytes, ascending keys)
//   0            u32      count of entries
//   4 + 20i      u32      bits 0-23 OnBClusterID, bit 24 routing compressed, bit 25 guidance
//                         compressed, bit 26 road-name section compressed
//   8 + 20i      u32      file offset of the routing record
//   12 + 20i     u32      file offset of the guidance record
//   16 + 20i     u16      stored size of the guidance record
//   18 + 20i     u16      length of the cluster's road-name section (0 when road names are off)
//   20 + 20i     u32      offset of that section
// Inner nodes have the builders' layouts. Section table: 0x00 B-tree height and root offset;
// 0x08 + 12L layer L's R-tree height, root offset and last leaf offset (all 0 for an empty layer);
// 0xD8 smallest and 0xDC largest cluster number (0xFFFFFFFF and 0 without clusters).
//
// Invariants:
//  1. The clusters of a layer are stored in the reverse of the order in which the R-tree leaves
//     list them; pass 2 walks the leaves back from the layer's last leaf and meets them in list
//     order.
//  2. Cluster keys are unique within the file; a repeated key fails pass 1.
//  3. WriteBlock returns false, after an "ERROR:" line naming the cluster, when a cluster cannot be
//     stored, fails its verification or its compression, or its stored guidance record exceeds the
//     B-tree's 16 bits; the map file is then not published.
//  4. Pass 2 reads every leaf with its own size and writes only inside the index block.
//  5. With the cluster database open read-only on a file, the clusters are read, converted,
//     verified and compressed on the worker pool, each worker through a read connection of its
//     own; only the calling thread writes, in file order, and replays each cluster's log lines
//     in that order. The bytes and the log do not depend on the number of workers. Before the
//     clusters, the workers read the routing tables by sequential scans (RoutingRowScan) and the
//     conversions take their edges, nodes, guidance edges and lane infos from there.
//  6. The converted-cluster hook (SetConvertedClusterHook) is called once for every cluster whose
//     records could be read, by the thread that converted it, right after the conversion and
//     through the same connection; it sees the cluster's database reference, record, road-name
//     edge check and the edge records the conversion read.
#ifndef QVF_ROUTINGGUIDANCEEXPORTER_H
#define QVF_ROUTINGGUIDANCEEXPORTER_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Export/Common/BTreeBuilder.h"
#include "Export/Common/BlockFileOutput.h"
#include "Export/Common/QVFBlockExporter.h"
#include "Export/Common/QVFSection.h"
#include "Export/Common/RTreeBuilder.h"
#include "Export/ExportRoutingGuidance/RoutingRecordCache.h"

class ClusterReaders;
class DbRoutingCluster;
class File;
class ProDatabase;
class RoutingRowScan;
class MercatorRectangle;
class WorkerPool;

class ClusterLocation {
public:
    virtual ~ClusterLocation() = default;
    uint32_t m_cluster = 0; // database reference of the DbRoutingCluster
    uint32_t m_routingPosition = 0;
    uint32_t m_guidancePosition = 0;
    uint32_t m_guidanceSize = 0;
    bool m_routingCompressed = false;
    bool m_guidanceCompressed = false;
    bool m_additionalClusters = false;
    uint32_t m_key = 0; // OnBClusterID
};

class RoutingGuidanceExporter : public RTreeNodeReceiver,
                                public BTreeNodeReceiver<uint32_t, ClusterLocation*>,
                                public BlockFileWriter {
public:
    static constexpr uint32_t kLayers = 8;
    static constexpr uint32_t kRTreeLeafCapacity = 255;
    static constexpr uint32_t kRTreeLeafHeader = 12;
    static constexpr uint32_t kRTreeLeafEntry = 32;
    static constexpr uint32_t kBTreeLeafCapacity = 409;
    static constexpr uint32_t kBTreeLeafHeader = 4;
    static constexpr uint32_t kBTreeLeafEntry = 20;
    static constexpr uint32_t kSectionBTree = 0x00;
    static constexpr uint32_t kSectionLayer0 = 0x08;
    static constexpr uint32_t kSectionSmallestKey = 0xD8;
    static constexpr uint32_t kSectionLargestKey = 0xDC;
    static constexpr uint32_t kFlagRoutingCompressed = 1u << 24;
    static constexpr uint32_t kFlagGuidanceCompressed = 1u << 25;
    static constexpr uint32_t kFlagRoadNamesCompressed = 1u << 26;
    static constexpr uint32_t kFlagAdditionalClusters = 1u << 27;

    RoutingGuidanceExporter();
    ~RoutingGuidanceExporter() override;

    void SetSectionTable(uint8_t* table) { m_sectionTable = table; }
    // Selected export zones; empty selects all.
    void SetExportZones(const std::vector<uint32_t>& zones) { m_zones = zones; }
    // Test seams: called with each converted record before it is verified.
    void SetRoutingTamperHook(std::function<void(uint8_t*, uint32_t)> hook) { m_tamperRouting = std::move(hook); }
    void SetGuidanceTamperHook(std::function<void(uint8_t*, uint32_t)> hook) { m_tamperGuidance = std::move(hook); }
    // The workers of WriteBlock; null: the shared pool of the run.
    void SetWorkerPool(WorkerPool* pool) { m_pool = pool; }
    // Work WriteBlock does with each cluster right after converting it (QVFBlockExporter).
    void SetConvertedClusterHook(ConvertedClusterHook hook) { m_convertedHook = std::move(hook); }
    // Whether the last WriteBlock read the clusters on the workers.
    bool WorkersRead() const { return m_workersRead; }
    // Rows the last WriteBlock read by scans of the routing tables (0: each record was loaded).
    uint64_t RowsScanned() const { return m_rowsScanned; }

    bool CreateIndexPass1(MercatorRectangle& covered);
    bool WriteBlock(bool compressRouting, const QVFBlockSwitches& switches, QVFHeaderValues& values);
    // sections: road-name section per OnBClusterID; null when the road-name block is off.
    bool CreateIndexPass2(const std::map<uint32_t, QVFSection>* sections);

    const std::vector<ClusterLocation>& GetLocations(uint32_t layer) const { return m_layers[layer]; }
    // What WriteBlock found of the edges of every cluster it wrote, for the road-name block.
    const RoadNameEdgeChecks& GetRoadNameEdgeChecks() const { return m_roadNameChecks; }

    // RTreeNodeReceiver
    uint32_t WriteNode(const RectangleIdPair* entries, uint32_t count) override;
    uint32_t GetFilePosition(const RTreeInnerNode& node) override;
    // BTreeNodeReceiver
    uint32_t WriteNode(const KeyValuePair<uint32_t, ClusterLocation*>* pairs, uint32_t count) override;
    uint32_t GetFilePosition(const OnBBTreeSimpleInnerNode& node) override;

private:
    bool CreateRTrees(MercatorRectangle& covered);
    bool CreateBTree();
    struct Converted;
    struct StoredRecord;
    bool WriteBlocks(bool compressRouting, const QVFBlockSwitches& switches, QVFHeaderValues& values);
    // Reads the routing tables into m_rows on the workers, each part through a leased connection;
    // m_rows stays null when the tables are too large to keep. False, with the reason, when a
    // scan failed.
    bool ScanRows(WorkerPool& pool, ClusterReaders& readers, const ProDatabase& db, std::string& error);
    // Writes a record a worker stored (raw or compressed) at the current position; the stored
    // size, 0 on failure.
    uint32_t WriteStored(const StoredRecord& record, bool compressed);
    // Converts, verifies and stores both records of one cluster on the calling thread, reading
    // the cluster's records through 'records' (cleared first).
    void ConvertCluster(const DbRoutingCluster& cluster, bool compressRouting, bool compressGuidance,
                        RoutingRecordCache& records, Converted& out) const;
    static void Store(StoredRecord& record, const uint8_t* bytes, uint32_t size, bool compress);
    // One record of the cluster: converted into the thread's buffer (converted sees it first),
    // tampered with by the test seam, verified and stored.
    template <class Converter>
    static void ConvertRecord(Converter& converter, const DbRoutingCluster& cluster, std::vector<uint8_t>& buffer,
                              const std::function<void(uint8_t*, uint32_t)>& tamper, bool compress, StoredRecord& r,
                              const std::function<void(const uint8_t*)>& converted);
    bool ReadAt(uint64_t pos, uint8_t* dest, uint32_t size, bool seek);
    bool WriteAt(uint64_t pos, const std::vector<uint8_t>& bytes);
    void PassTwoFailure(const char* what, uint64_t pos);

    std::vector<ClusterLocation> m_layers[kLayers];
    uint32_t m_lastLeafPosition = 0;
    uint32_t m_layer = 0;
    uint32_t m_layerEntries = 0;
    std::vector<uint32_t> m_btreeLeaves;
    std::unordered_map<uint32_t, uint32_t> m_keyOf; // OnBClusterID by database reference (pass 1)
    std::unordered_map<uint32_t, ClusterLocation*> m_byKey;
    uint8_t* m_sectionTable = nullptr;
    std::vector<uint32_t> m_zones;
    std::function<void(uint8_t*, uint32_t)> m_tamperRouting, m_tamperGuidance;
    ConvertedClusterHook m_convertedHook;
    // Pass 1: every cluster's element positions, and the records of the selected clusters.
    RoutingElementIndex m_index;
    std::unordered_map<uint32_t, std::unique_ptr<DbRoutingCluster>> m_records;
    RoadNameEdgeChecks m_roadNameChecks;
    WorkerPool* m_pool = nullptr;
    bool m_workersRead = false;
    std::unique_ptr<RoutingRowScan> m_rows; // while WriteBlock runs
    uint64_t m_rowsScanned = 0;
};

// The routing and guidance writer behind the map file writer's block seam.
class RoutingBlockExporter : public QVFBlockExporter {
public:
    void SetExportZones(const std::vector<uint32_t>& zones) override { m_exporter.SetExportZones(zones); }
    void SetOutputFile(File* file) override { m_exporter.SetOutputFile(file); }
    void SetSectionTable(uint8_t* table) override { m_exporter.SetSectionTable(table); }
    bool CreateIndexPass1(MercatorRectangle& covered) override { return m_exporter.CreateIndexPass1(covered); }
    bool WriteBlock(bool compress) override { return m_exporter.WriteBlock(compress, m_switches, m_values); }
    bool CreateIndexPass2() override { return m_exporter.CreateIndexPass2(m_sections); }
    void SetBlockSwitches(const QVFBlockSwitches& switches) override { m_switches = switches; }
    QVFHeaderValues GetHeaderValues() const override { return m_values; }
    void SetRoutingClusterSections(const std::map<uint32_t, QVFSection>* sections) override { m_sections = sections; }
    const RoadNameEdgeChecks* GetRoadNameEdgeChecks() const override { return &m_exporter.GetRoadNameEdgeChecks(); }
    void SetConvertedClusterHook(ConvertedClusterHook hook) override
    {
        m_exporter.SetConvertedClusterHook(std::move(hook));
    }

    RoutingGuidanceExporter& Exporter() { return m_exporter; }

private:
    RoutingGuidanceExporter m_exporter;
    QVFBlockSwitches m_switches;
    QVFHeaderValues m_values;
    const std::map<uint32_t, QVFSection>* m_sections = nullptr;
};

#endif
