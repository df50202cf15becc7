// Converts one routing cluster of the cluster database into its on-board guidance record
// (OnBMapServer/OnBPhysicalStorage/OnBGuidanceCluster.h) and verifies the written bytes against
// the database records.
//
// The grid unit is 3 m in map units at the middle of the cluster rectangle; the origin is the
// rectangle's left and bottom rounded down to the grid. Every guidance edge is cut into sub-edges
// of at most 253 intermediate points; steps beyond a signed byte are split into equal steps and a
// remainder. The compact edge offset table is used whenever every edge lies within 255 bytes of
// the first edge of its group of eight.
//
// Invariants:
//  1. Nothing is stored wrapped: more than 255 sub-edges on an edge or 65,535 in the record, an
//     extension chain longer than its size byte, an edge offset beyond 65,535, a field value
//     beyond its bits (drawing category, road class, lane category, lanes, successor positions),
//     a speed-limit kind above 7 or a direction above 2, a lane connection at a node that is
//     neither end of its edge, a guidance edge of fewer than two points or against the edge's
//     direction, or a record above 200,000 bytes make the cluster unstorable: Convert logs an
//     "ERROR:" line naming the cluster and returns 0.
//  2. A time-dependent speed limit of more than 5 validity periods is left out with a warning;
//     the verification expects it left out.
//  3. The statistics count what the returned records hold.
#ifndef QVF_GUIDANCECLUSTERCONVERTER_H
#define QVF_GUIDANCECLUSTERCONVERTER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseShared/DbCoord.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBGuidanceCluster.h"

class DbGuidanceEdge;
class DbRoutingCluster;
class DbRoutingEdge;

class GuidanceClusterConverter {
public:
    static constexpr uint32_t kBufferSize = onbguidance::kMaxRecordSize;

    class Statistics {
    public:
        virtual ~Statistics() = default;
        uint32_t m_directIPs = 0;
        uint32_t m_addedIPs = 0;
        uint32_t m_wideClusters = 0;
    };

    // Grid of one record.
    struct Grid {
        int32_t originX = 0, originY = 0;
        int32_t right = 0, top = 0;
        uint32_t unit = 0;
        bool wide = false;
    };

    // One planned sub-edge: database start and end point, the intermediate steps in grid units.
    struct SubEdgePlan {
        DbCoord start, end;
        std::vector<std::pair<int32_t, int32_t>> ips;
        uint32_t direct = 0, added = 0;
        bool last = false; // ends at the guidance edge's last point
    };

    GuidanceClusterConverter() = default;
    virtual ~GuidanceClusterConverter() = default;

    // Writes the record into buffer (kBufferSize bytes, cleared to zero) and returns its size;
    // 0 when the cluster cannot be stored.
    uint32_t Convert(const DbRoutingCluster& cluster, uint8_t* buffer);
    // Reads the record back and compares it with the database; logs
    // "ERROR: QVF Guidance Cluster verification failed at %s!" for every mismatch.
    bool Verify(const DbRoutingCluster& cluster, const uint8_t* buffer, size_t length);

    const Statistics& GetStatistics() const { return m_statistics; }
    uint32_t GetDroppedSpeedLimits() const { return m_droppedSpeedLimits; }

    // The grid of a database rectangle (left, bottom, right, top) for a given unit; false when the
    // unit is 0 or above 255.
    static bool MakeGrid(int32_t left, int32_t bottom, int32_t right, int32_t top, uint32_t unit, Grid& grid);
    // 3 m in map units at the middle of the rectangle.
    static uint32_t GridUnitFor(int32_t bottom, int32_t top);
    // (value - origin) / unit rounded half away from zero.
    static int64_t GridOffset(int64_t value, int32_t origin, uint32_t unit);
    // Cuts the points of one guidance edge into sub-edges; logs the truncation warnings when log
    // is set.
    static void PlanSubEdges(const std::vector<DbCoord>& points, const Grid& grid, bool log,
                             std::vector<SubEdgePlan>& out);

private:
    struct EdgeContext;
    bool Fail(const DbRoutingCluster& cluster, const std::string& reason);
    bool BuildEdge(const DbRoutingCluster& cluster, const Grid& grid, const DbRoutingEdge& edge,
                   std::vector<uint8_t>& out, Statistics& stats, uint32_t& subEdges, uint32_t& points);
    bool BuildChain(const DbRoutingCluster& cluster, const DbGuidanceEdge& g, const DbRoutingEdge& edge, bool log,
                    std::vector<uint8_t>& chain);
    void VerifySpeedLimits(const DbGuidanceEdge& g, const std::vector<onbguidance::ExtensionImage>& chain, size_t& k);
    void VerifyLanes(const DbGuidanceEdge& g, const DbRoutingEdge& edge,
                     const std::vector<onbguidance::ExtensionImage>& chain, size_t& k);
    void Mismatch(const char* label);

    Statistics m_statistics;
    uint32_t m_droppedSpeedLimits = 0;
    bool m_verifyOk = true;
};

#endif
