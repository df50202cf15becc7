// Edge order correction, the last step of the routing import.
//
// A device orders the edges meeting at a node by the integer direction (ComputeAngleDegrees) of
// the first snapped segment of each edge, on the 3 m grid of the guidance cluster. Near a node the
// snapping can swap two edges against their GDF order or make two directions (almost) equal.
// EdgeOrder finds such nodes (among those with two octants equal or adjacent) and repairs them by
// moving the shape point next to the node, or by inserting one, in the guidance edge of one of the
// edges, so that the device order equals the GDF order again.
//
// The GDF directions come from the line features (GDF database); the device directions from the
// guidance edges (cluster database). Both databases must be open.
#ifndef QVF_EDGEORDER_H
#define QVF_EDGEORDER_H

#include <cstdint>
#include <utility>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DirectedRoutingEdge.h"
#include "DatabaseInterface/ProDatabase/dbColumnScan.h"

class DbGuidanceEdge;
class DbRoutingNode;

// One edge of an order: direction, first segment and its end points.
struct DirectedRoutingEdgeAngle {
    DirectedRoutingEdge edge;
    double angle = 0;    // GDF: radians from north, clockwise; device: whole degrees 0..359
    uint32_t length = 0; // device only: length of the first snapped segment
    int32_t secondX = 0, secondY = 0;
    int32_t firstX = 0, firstY = 0;
};

class EdgeOrder {
public:
    static constexpr double kGridMetres = 3.0;
    static constexpr double kMinimumGap = 1.0;
    static constexpr double kMoveLengthLimit = 20.0;
    static constexpr double kAcceptance = 1.5;
    static constexpr int kInsertOffset = 20;

    EdgeOrder() = default;
    virtual ~EdgeOrder() = default;

    // Checks and corrects every routing node of the cluster database. The nodes with close
    // octants are found from one scan each of the edges and the nodes (or taken from
    // UseCandidates); only they are loaded.
    void Run();

    // The nodes with close octants, in table order, found by a step that read the same end nodes
    // and octants of the edges and the same meeting edges of the nodes (nothing changed them
    // since): Run checks just these instead of scanning for them.
    void UseCandidates(std::vector<oid_t> nodes)
    {
        m_candidates = std::move(nodes);
        m_haveCandidates = true;
    }
    // The clusters of the edges by edge reference (0: the stored one) while the edges' rows do not
    // hold them yet (written later with another rewrite of the rows); null: the rows hold them.
    // The table must outlive Run.
    void UseEdgeClusters(const std::vector<oid_t>* clusters) { m_edgeClusters = clusters; }
    // Whether two of the octants are equal or adjacent (0 and 7 too).
    static bool AnyClose(const std::vector<int>& octants);
    // What the test of a node needs of an edge (all 0 for a missing edge, as for one that does
    // not load).
    struct EdgeEnds {
        oid_t nodeA = 0;
        uint8_t octantA = 0;
        uint8_t octantB = 0;
    };
    // Whether a node with these meeting edges (a packed reference array, as a column scan
    // reads it) has three or more of them, two with equal or adjacent octants at the node;
    // endsOf(edge) gives an edge's EdgeEnds. octants: room the test may use.
    template <class EndsOf>
    static bool CloseOctantsAt(oid_t node, const unsigned char* meeting, size_t count, const EndsOf& endsOf,
                               std::vector<int>& octants)
    {
        if (count < 3)
            return false;
        octants.clear();
        for (size_t i = 0; i < count; ++i) {
            const EdgeEnds e = endsOf(ColumnScan::PackedRef(meeting, i));
            octants.push_back(e.nodeA == node ? e.octantA : e.octantB);
        }
        return AnyClose(octants);
    }

    uint32_t GetCorrections() const { return m_corrections; }
    uint32_t GetFailures() const { return m_failures; }

    // Integer square root, bitwise in 16 steps.
    static uint32_t IntegerSqrt(uint32_t v);

    // The steps, open for the tests.
    bool HasCloseOctants(const DbRoutingNode& node, const dbReference<DbRoutingNode>& ref) const;
    static bool IsEdgeUsable(const dbReference<DbRoutingEdge>& edge);
    bool AddGdfAngle(const DirectedRoutingEdge& edge);
    int AddDeviceAngle(const DirectedRoutingEdge& edge);
    bool CompareOrders();
    bool Correct();
    void ClearOrders();
    const std::vector<DirectedRoutingEdgeAngle>& GdfOrder() const { return m_gdf; }
    const std::vector<DirectedRoutingEdgeAngle>& DeviceOrder() const { return m_device; }
    void SetDeviceOrder(const std::vector<DirectedRoutingEdgeAngle>& order) { m_device = order; }
    void SetGdfOrder(const std::vector<DirectedRoutingEdgeAngle>& order) { m_gdf = order; }
    uint32_t StraddleFirst() const { return m_straddleIndex[0]; }
    uint32_t StraddleSecond() const { return m_straddleIndex[1]; }
    bool OrderDiffers() const { return m_orderDiffers != 0; }

private:
    struct Grid {
        int32_t originX = 0, originY = 0;
        int32_t step = 0;
        int32_t Snap(int32_t v, int32_t origin) const;
        int64_t Cell(int32_t v, int32_t origin) const;
    };
    // The nodes to check, from one scan each of the edges and the nodes.
    static std::vector<oid_t> FindCandidates();
    bool GridOf(const dbReference<DbRoutingEdge>& edge, Grid& grid) const;
    // The guidance edge at the start of the directed edge and the grid of its cluster.
    bool LoadShape(const DirectedRoutingEdge& edge, bool forward, Grid& grid, dbReference<DbGuidanceEdge>& ref,
                   DbGuidanceEdge& shape) const;
    static size_t Insert(std::vector<DirectedRoutingEdgeAngle>& order, const DirectedRoutingEdgeAngle& entry);
    int FindGdf(const DirectedRoutingEdge& edge) const;
    int FindDevice(const DirectedRoutingEdge& edge) const;
    bool MoveShapePoint(uint32_t device, uint32_t gdf, bool forward);
    bool CorrectStraddle();
    bool InsertShapePoint(uint32_t device, uint32_t gdf, bool forward, int offset);

    std::vector<DirectedRoutingEdgeAngle> m_gdf;
    std::vector<DirectedRoutingEdgeAngle> m_device;
    uint32_t m_straddleIndex[2] = {0, 0};
    uint32_t m_mismatch[2] = {0, 0};
    uint8_t m_orderDiffers = 0;
    uint32_t m_rotation = 0;
    uint32_t m_count = 0;
    uint32_t m_corrections = 0;
    uint32_t m_failures = 0;
    const DbRoutingNode* m_node = nullptr;
    std::vector<oid_t> m_candidates;
    bool m_haveCandidates = false;
    const std::vector<oid_t>* m_edgeClusters = nullptr;
};

#endif
