// Border agent of the permanent-ID store: the interface and its transfer objects.
#ifndef DATABASEINTERFACE_PERMSTORIMPL_BORDERIMPL_PSTBORDERAGENT_H
#define DATABASEINTERFACE_PERMSTORIMPL_BORDERIMPL_PSTBORDERAGENT_H

#include "VyCommon/VyContainer/VyArray.h"

#include <cstdint>

struct PSTPosition {
    int32_t m_x = 0;
    int32_t m_y = 0;
    int8_t m_z = 0; // level
};

class PSTBorderEdge {
public:
    virtual ~PSTBorderEdge() = default;
    uint32_t m_exportZone = 0;
    uint32_t m_clusterNumber = 0;
    uint8_t m_edgeNumber = 0;
};

class PSTBorderNode {
public:
    PSTBorderNode() = default;
    PSTBorderNode(const PSTBorderNode&) = delete;
    PSTBorderNode& operator=(const PSTBorderNode&) = delete;
    virtual ~PSTBorderNode();

    // Appends a private copy of the text.
    void AddName(const char* text);

    uint32_t m_exportZone = 0;
    uint32_t m_clusterNumber = 0;
    uint8_t m_nodeNumber = 0;
    VyArray<char*> m_names; // owned copies
};

// One border point as the agent hands it out; the caller owns and deletes it.
class PSTBorderPoint {
public:
    virtual ~PSTBorderPoint() = default;
    PSTBorderNode m_node1; // first zone, first side's names
    PSTBorderNode m_node2; // second zone, second side's names
    PSTBorderEdge m_edge;  // numbered in the first zone
    VyArray<PSTPosition> m_positions;
};

class PSTBorderAgent {
public:
    virtual ~PSTBorderAgent() = default;

    // Appends the points stored in the zones, each point once (at the first zone holding it).
    virtual void GetBorderPoints(const VyArray<uint32_t>& zones, VyArray<PSTBorderPoint*>& result) = 0;

    // The point stored for the crossing (found within the tolerances in zone1), else a new one
    // with node 1 and the edge numbered in zone1 and node 2 in zone2. Null when the store fails
    // or is not open.
    virtual PSTBorderPoint* AddBorderPoint(int32_t x, int32_t xTolerance, int32_t y, int32_t yTolerance, int32_t level,
                                           uint32_t zone1, uint32_t zone2, const VyArray<const char*>& names1,
                                           const VyArray<const char*>& names2, const char* source) = 0;

    // Moves a point stored without level to its level and replaces its names. The last argument
    // is not read.
    virtual void UpdateBorderPoint(int32_t x, int32_t y, int32_t level, uint32_t zone1, uint32_t zone2,
                                   const VyArray<const char*>& names1, const VyArray<const char*>& names2,
                                   uint32_t unused) = 0;

    // false when the last call could not use the store (not open, connection lost, a failed
    // transaction): its results are then empty.
    virtual bool LastCallSucceeded() const { return true; }
};

#endif
