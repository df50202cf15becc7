// The map drawing part of the tests' map file reader, written from the file layout alone (it
// shares no code with the writer): the zoom table, each zoom level's R-tree walked from its
// root, the leaf chain of each level walked back from its last leaf, and the map cluster records
// with absolute coordinates. Compressed clusters are decoded with liblzma's decoder of the
// stand-alone LZMA format. Every offset, count and size is checked against the bytes.
#ifndef QVF_TEST_QVF_MAP_READER_H
#define QVF_TEST_QVF_MAP_READER_H

#include <cstdint>
#include <string>
#include <vector>

#include "qvf_file_reader.h"

namespace qvftest {

struct MapLeafEntry {
    Rect rect; // left, top, right, bottom
    uint32_t offset = 0;
    uint16_t size = 0, clusterId = 0;
};
struct MapLeaf {
    uint32_t offset = 0, previous = 0;
    std::vector<MapLeafEntry> entries;
};

// The eight words of the zoom table.
bool ReadMapZoomTable(QVFFileReader& r, uint32_t offset, uint32_t length, uint32_t words[8]);
// The leaves of one level's tree from its root, left to right (height 1: the root is the leaf).
// A tree whose nodes would be read more often than the file has bytes for is damaged: false, and
// *why (when given) says so; otherwise *why is emptied and the reader's error tells.
bool ReadMapLeaves(QVFFileReader& r, uint32_t root, uint32_t height, std::vector<MapLeaf>& leaves,
                   std::string* why = nullptr);

struct MapStep {
    int32_t dx = 0, dy = 0;
    bool flagX = false, flagY = false; // polygons: continuation, ring end
};
struct MapPoint2 {
    int64_t x = 0, y = 0;
};
struct MapPolygonRecord {
    uint32_t type = 0;
    std::vector<MapStep> steps;
    // The rings in absolute coordinates, the points the steps without continuation flag reach: a
    // ring ends at such a step with its end flag; the jump to the next ring's start is part of
    // neither. (A jump that rounds to nothing cannot be told from the next ring's first segment.)
    std::vector<std::vector<MapPoint2>> rings;
};
struct MapEdgeRecord {
    uint32_t type = 0;
    std::vector<MapStep> steps;
    std::vector<MapPoint2> points;
    bool named = false;
    std::string name;
    uint32_t nameType = 0;
    uint8_t country = 0;
};
struct MapPointRecord {
    uint32_t type = 0;
    bool capital = false;
    MapPoint2 at;
    std::string name;
};
struct MapClusterRecord {
    int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    uint32_t unit = 0, size = 0;
    uint32_t blocks[3] = {}; // polygon, edge, point blocks
    std::vector<uint8_t> countries;
    std::vector<MapPolygonRecord> polygons;
    std::vector<MapEdgeRecord> edges;
    std::vector<MapPointRecord> points;
};

// Decodes an uncompressed map cluster record of n bytes.
bool DecodeMapClusterRecord(const uint8_t* p, size_t n, MapClusterRecord& out, std::string& error);
// The record of a stored cluster: decoded from LZMA when compressed.
bool ReadStoredMapCluster(const std::vector<uint8_t>& bytes, uint32_t offset, uint32_t size, bool compressed,
                          std::vector<uint8_t>& record, std::string& error);

// The whole map block: zoom table and every cluster of every level, read through the section
// table's trees, and checked: the leaves of a level chain back to 0, the clusters lie one after
// the other behind the zoom table in leaf order.
struct MapBlock {
    uint32_t zoomTable[8] = {};
    struct Cluster {
        uint32_t level = 0;
        MapLeafEntry entry;
        MapClusterRecord record;
    };
    std::vector<Cluster> clusters; // level 0 first, in leaf order
};
bool ReadMapBlock(QVFFileReader& r, MapBlock& block, std::string& error);

} // namespace qvftest

#endif
