// Writes the map drawing block of a QVF map file and one R-tree per zoom level over its clusters.
//
// Map block
//   0            8 x u32  zoom table: word L for zoom level L, bits 0-30 real metres per pixel,
//                         bit 31 incomplete streets; 0x7FFFFFFF for a level not configured
//   32           records  the map clusters (OnBMapCluster.h), raw or as LZMA blocks, in the order
//                         of the R-tree leaves, zoom level 0 first
// R-tree leaf (at most 340 entries, 12 + 24 x count bytes)
//   0            u32      0
//   4            u32      file offset of the previous leaf of the same zoom level; 0 for the first
//   8            u32      count of entries
//   12 + 24i     4 x i32  cluster boundary: left, top, right, bottom
//   28 + 24i     u32      file offset of the stored cluster (pass 1: the record's database id)
//   32 + 24i     u16      stored size of the cluster in bytes (pass 1: 0)
//   34 + 24i     u16      the cluster's id within its zoom level
// Inner nodes have the builder's layout. Section table: 0x68 + 12 L the height of level L's tree,
// the offset and the size of its root (all 0 for a level without clusters). The file header gets
// the zoom table's offset and length (0x018, 0x01C).
//
// Calls: the Set... references, CreateIndexPass1, WriteBlock, CreateIndexPass2.
//
// Invariants:
//  1. The clusters are stored in the order the leaves list them; pass 2 reads every leaf with
//     its own size, checks each entry against that order and puts in the final offset and size;
//     it writes only inside the index block.
//  2. With the cluster database open read-only on a file, each cluster is read, converted,
//     verified and compressed by a worker through a read connection of its own; only the calling
//     thread writes, in leaf order, and replays each cluster's log lines with it. The bytes and
//     the log do not depend on the number of workers.
//  3. WriteBlock returns false, after an "ERROR:" line, when there is not exactly one
//     DbMapConfiguration, it holds more than 8 levels or a value above 0x7FFFFFFF, or a cluster
//     cannot be read, does not fit its buffer, fails its verification or its compression, or is
//     stored in 50,000 bytes or more (the line names the cluster). The map file is then not
//     published.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Export/Common/BlockFileOutput.h"
#include "Export/Common/QVFBlockExporter.h"
#include "Export/Common/RTreeBuilder.h"

class File;
class MercatorRectangle;
class WorkerPool;

// One leaf entry: database id of the DbMapCluster, file offset and stored size (0 until written).
class MapClusterOffset {
public:
    virtual ~MapClusterOffset() = default;
    uint32_t m_cluster = 0;
    uint32_t m_offset = 0;
    uint32_t m_size = 0;
    uint32_t m_zoomLevel = 0;
    uint32_t m_clusterId = 0;
};

class MapDrawingExporter : public RTreeNodeReceiver, public BlockFileWriter {
public:
    static constexpr uint32_t kLevels = 8;
    static constexpr uint32_t kLeafCapacity = 340;
    static constexpr uint32_t kLeafHeader = 12;
    static constexpr uint32_t kLeafEntry = 24;
    static constexpr uint32_t kLeafPreviousPos = 4;
    static constexpr uint32_t kLeafCountPos = 8;
    static constexpr uint32_t kEntryOffsetPos = 16;
    static constexpr uint32_t kEntrySizePos = 20;
    static constexpr uint32_t kEntryClusterIdPos = 22;
    static constexpr uint32_t kSectionLevel0 = 0x68;
    static constexpr uint32_t kZoomTableSize = 4 * kLevels;
    static constexpr uint32_t kUndefinedLevel = 0x7FFFFFFF;
    static constexpr uint32_t kIncompleteStreets = 1u << 31;
    static constexpr uint32_t kMaxStoredSize = 50000; // a stored cluster is below this

    MapDrawingExporter();
    ~MapDrawingExporter() override;

    void SetSectionTable(uint8_t* table) { m_sectionTable = table; }
    // Selected export zones; empty selects all.
    void SetExportZones(const std::vector<uint32_t>& zones) { m_zones = zones; }
    // The workers of WriteBlock; null: the shared pool of the run.
    void SetWorkerPool(WorkerPool* pool) { m_pool = pool; }
    // Test seam: called (on the converting thread) with each converted cluster before it is
    // verified.
    void SetClusterTamperHook(std::function<void(uint8_t*, uint32_t)> hook) { m_tamper = std::move(hook); }

    bool CreateIndexPass1(MercatorRectangle& covered);
    // offset and size of the zoom table, for the file header.
    bool WriteBlock(bool compress, uint32_t& offset, uint32_t& size);
    bool CreateIndexPass2();

    const std::vector<MapClusterOffset>& GetLocations() const { return m_locations; }
    // Figures of the last WriteBlock.
    bool WorkersRead() const { return m_workersRead; }
    uint64_t GetConvertedBytes() const { return m_convertedBytes; }
    uint64_t GetStoredBytes() const { return m_storedBytes; }
    uint64_t GetPointCount() const { return m_points; }

    // RTreeNodeReceiver
    uint32_t WriteNode(const RectangleIdPair* entries, uint32_t count) override;
    uint32_t GetFilePosition(const RTreeInnerNode& node) override;

private:
    struct Converted;
    bool WriteZoomTable(uint32_t& offset, std::vector<int32_t>& metres);
    bool WriteClusters(bool compress, const std::vector<int32_t>& metres);
    void Convert(uint32_t ref, bool compress, Converted& out) const;
    bool PassTwoFailure(const char* what, uint64_t pos);

    uint32_t m_zoomLevel = 0;
    uint32_t m_previousLeaf = 0;
    std::vector<uint64_t> m_leaves;
    std::vector<MapClusterOffset> m_locations;
    uint8_t* m_sectionTable = nullptr;
    std::vector<uint32_t> m_zones;
    // Zoom level and id of the selected clusters by database id (pass 1).
    std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> m_keys;
    std::function<void(uint8_t*, uint32_t)> m_tamper;
    WorkerPool* m_pool = nullptr;
    bool m_workersRead = false;
    uint64_t m_convertedBytes = 0, m_storedBytes = 0, m_points = 0;
};

// The map drawing writer behind the map file writer's block seam.
class MapBlockExporter : public QVFBlockExporter {
public:
    void SetExportZones(const std::vector<uint32_t>& zones) override { m_exporter.SetExportZones(zones); }
    void SetOutputFile(File* file) override { m_exporter.SetOutputFile(file); }
    void SetSectionTable(uint8_t* table) override { m_exporter.SetSectionTable(table); }
    bool CreateIndexPass1(MercatorRectangle& covered) override { return m_exporter.CreateIndexPass1(covered); }
    bool WriteBlock(bool compress) override
    {
        return m_exporter.WriteBlock(compress, m_values.zoomTableOffset, m_values.zoomTableLength);
    }
    bool CreateIndexPass2() override { return m_exporter.CreateIndexPass2(); }
    QVFHeaderValues GetHeaderValues() const override { return m_values; }

    MapDrawingExporter& Exporter() { return m_exporter; }

private:
    MapDrawingExporter m_exporter;
    QVFHeaderValues m_values;
};
