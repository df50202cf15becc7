// ExitEntranceHandlerFI adds the exits and entrances of every TMC location: the routing edges by
// which traffic leaves or joins the location's road where the location's chain edges meet other
// edges. Junctions along the from-previous chain go to m_negJunctionEdges, those along the
// to-next chain to m_posJunctionEdges; the ramps of each list are numbered per type.
//
// Runs last in the TMC import, when every location has its chains (RouteSorter), offsets and
// edges. Only internal chain edges ('N' or 'P' references) collect junctions, and only chain
// edges closed in one direction that are no ramps (IsChainEdge):
//  - at the start of the first and the end of the last internal chain edge: every other meeting
//    edge of the node; on a chain edge that is no motorway only ramps;
//  - between two chain edges: every other meeting edge at the start node of the later one; when
//    not both are motorway only ramps.
// A junction candidate is refused when it lies on the border layer (7), and when it carries TMC
// information of the road itself: a non-ramp where the location has no offset on that side, or
// any edge whose line features reference the location or one of its offset locations.
//
// JunctionEdge as written: the edge, its direction in the role (true: A to B), type 1 entrance
// (traffic arrives at the node along it) or 2 exit, the ramp number, and the edge's m_cloneOf.
// Ramp numbers count 0, 1, ... per side and type in list order; a clone takes the number of the
// edge it copies when that edge is in the list with the same type.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLocationId.h"

class DbRoutingNode;
class FeatureProxyFactory;
class RdsTmcFilter;
class TmcLineReferences;

class ExitEntranceHandlerFI {
public:
    enum Position : uint8_t { kStart = 0, kEnd = 1, kBetween = 2 };
    enum JunctionType : uint8_t { kEntrance = 1, kExit = 2 };
    static constexpr uint8_t kUnnumbered = 255;

    ExitEntranceHandlerFI();
    virtual ~ExitEntranceHandlerFI();

    void SetFeatureProxyFactory(FeatureProxyFactory* factory) { m_featureProxyFactory = factory; }
    void SetRdsTmcFilter(const RdsTmcFilter* filter) { m_rdsTmcFilter = filter; }

    // The pass over all locations. True.
    bool AddExitEntrance();
    // Counts of the last pass: locations whose positive (to-next) / negative side got junctions.
    uint32_t GetPositiveCount() const { return m_positiveCount; }
    uint32_t GetNegativeCount() const { return m_negativeCount; }

    // The steps of one side of the location; each answers whether junctions were added to
    // m_junctions. m_fromPreviousSide tells the side.
    bool AddJunctionsAtEnd(const DbLocationId::LocationEdge& edge, const DbLocationId& location, Position position);
    bool AddJunctionsBetween(const DbLocationId::LocationEdge& previous, const DbLocationId::LocationEdge& current,
                             const DbLocationId& location);
    bool AddJunction(const dbReference<DbRoutingEdge>& junction, const dbReference<DbRoutingNode>& node,
                     const DbLocationId& location, bool notMotorway, Position position);
    bool IsChainEdge(const DbLocationId::LocationEdge& edge);
    void NumberRamps();

    bool m_fromPreviousSide = false;
    std::vector<DbLocationId::JunctionEdge> m_junctions;

private:
    // Whether the junction edge's line features reference the location or an offset location.
    bool CarriesLocation(const DbRoutingEdge& junction, const DbLocationId& location, const DbLocationId* positive,
                         const DbLocationId* negative);

    FeatureProxyFactory* m_featureProxyFactory = nullptr; // not owned
    const RdsTmcFilter* m_rdsTmcFilter = nullptr;         // borrowed from the TMC driver
    std::unique_ptr<TmcLineReferences> m_lines;           // the pass's one line-feature proxy
    uint32_t m_positiveCount = 0;
    uint32_t m_negativeCount = 0;
};
