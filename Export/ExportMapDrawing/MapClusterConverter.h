// Turns one map cluster of the cluster database (DbMapCluster with its DbMapPolygon, DbMapEdge
// and DbMapPoint records) into the on-board map cluster record (layout in
// OnBMapServer/OnBPhysicalStorage/OnBMapCluster.h), and reads the record back against the
// database records.
//
//     MapClusterSource source;
//     if (MapClusterConverter::Load(cluster, source, error)) {
//         MapClusterConverter c;
//         const uint32_t size = c.WriteCluster(source, buffer, capacity);   // buffer zeroed
//         // the bytes behind the record set to 0xFF
//         bool ok = size != 0 && c.Verify(source, buffer, size);
//     }
//
// Blocks: consecutive elements of one type in the order of the cluster's reference arrays; a
// type that comes back after another starts a block of its own. Country codes: those of the
// named edges, in the order first met.
//
// Invariants:
//  1. WriteCluster checks the room before every store: a record that would run past the buffer
//     or past 65,535 bytes is not written on (result 0, Overflowed()).
//  2. Verify decodes the record with the on-board readers alone and compares every field with
//     what the source gives; each difference logs "ERROR: QVF Map Cluster verification failed at
//     %s!" with the field's label, is asserted, and the check goes on. Continuation flags and
//     artificial points are not compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapEdge.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPoint.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPolygon.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBMapCluster.h"

// A cluster with its element records, in the order of its reference arrays.
struct MapClusterSource {
    DbMapCluster cluster;
    std::vector<DbMapPolygon> polygons;
    std::vector<DbMapEdge> edges;
    std::vector<DbMapPoint> points;
};

class MapClusterConverter {
public:
    // The buffer the exporter converts into.
    static constexpr uint32_t kBufferSize = 50000;

    // Reads the cluster's element records (through the calling thread's connection); false, with
    // the reference that could not be read, when one is missing.
    static bool Load(const DbMapCluster& cluster, MapClusterSource& source, std::string& error);
    // "zoom level L, cluster I (zone Z)": names a cluster in messages.
    static std::string Describe(const DbMapCluster& cluster);

    // Writes the record into buffer (zeroed, capacity bytes); its size, 0 when a store failed.
    uint32_t WriteCluster(const MapClusterSource& source, uint8_t* buffer, size_t capacity);
    bool Overflowed() const { return m_overflowed; }
    // True when every field of the record in buffer (size bytes) matches the source.
    bool Verify(const MapClusterSource& source, const uint8_t* buffer, size_t size);

    // An element as the writer encodes it in a cluster of this origin and unit: the start offsets
    // (before they are cut to 16 bits) and the steps.
    struct Encoded {
        int64_t startX = 0, startY = 0;
        std::vector<onbmap::Step> steps;
    };
    static Encoded EncodePolygon(const DbMapPolygon& polygon, int32_t originX, int32_t originY, uint32_t unit);
    static Encoded EncodeEdge(const DbMapEdge& edge, int32_t originX, int32_t originY, uint32_t unit);

    // Blocks of a type sequence: (type, first index, end index).
    struct Block {
        uint32_t type = 0;
        size_t first = 0, end = 0;
    };
    static std::vector<Block> FormBlocks(const std::vector<uint32_t>& types);
    // The distinct country codes of the named edges, in the order first met.
    static std::vector<uint8_t> CountryCodes(const std::vector<DbMapEdge>& edges);

private:
    void Mismatch(const char* label);
    bool m_ok = true;
    bool m_overflowed = false;
};
