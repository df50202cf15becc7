// RoutingGuidanceHandlerFD: the base of the format-dependent routing handlers of the data
// flavours. The flavour writes the road network (CreateRoadsAndFerries: one DbRoutingEdge per
// routable road element with its guidance edges, the nodes of their ends, the GDF-id maps, a
// BorderNodeInfo for every end point on the database border, SimplifyEdgeShapes on every edge
// written) and its lane information; the base runs the two steps of the connection matrix
// builder that the flavour's constructor creates.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "VyCommon/VyContainer/VyArray.h"

class BorderNodeInfo;
class ClusterDbConfig;
class ConnectionMatrixBuilderFD;
class DbGuidanceEdge;
class DbRoutingEdge;
class FeatureProxyFactory;
class RoutingEdgeFacts;
struct NodeStepFacts;

class RoutingGuidanceHandlerFD {
public:
    RoutingGuidanceHandlerFD() = default;
    RoutingGuidanceHandlerFD(const RoutingGuidanceHandlerFD&) = delete;
    RoutingGuidanceHandlerFD& operator=(const RoutingGuidanceHandlerFD&) = delete;
    // Frees the connection matrix builder when it is still there; the BorderNodeInfo objects of
    // the list belong to the border connection.
    virtual ~RoutingGuidanceHandlerFD();

    virtual void CreateRoadsAndFerries() = 0;
    virtual void CreateLaneInfo() = 0;
    // The builder's steps 1 and 2 (a missing builder is reported); step 2 deletes the builder.
    virtual void CreateConnectionMatricesStep1();
    virtual void CreateConnectionMatricesStep2();
    // The edge facts and point features step 2 read (null when it read none), kept from step 2
    // for the manoeuvres (ManoeuvreBuilderFD::UseStepFacts); the handler lets them go here.
    std::shared_ptr<const NodeStepFacts> TakeStepFacts() { return std::move(m_stepFacts); }
    // Whether step 2 works on the edges' facts read into memory (so that facts handed over
    // spare it a read of the edges).
    bool Step2UsesEdgeFacts() const;
    // The facts of the routing edges as step 2 will find them, for its builder
    // (ConnectionMatrixBuilderFD::UseEdgeFacts); dropped without a builder.
    void UseEdgeFacts(std::unique_ptr<RoutingEdgeFacts> facts);
    // The nodes' clusters the clusterer left unwritten, for step 2's builder
    // (ConnectionMatrixBuilderFD::UseNodeClusters); they must outlive step 2.
    void UseNodeClusters(const std::vector<oid_t>* clusters);
    // Begins step 2's read of the GDF point features ahead of the step, and waits for it
    // (ConnectionMatrixBuilderFD::StartGdfRead / WaitForGdfRead; nothing without a builder).
    void StartStep2GdfRead();
    void WaitForStep2GdfRead();

    // Thins the guidance edges of the routing edge (3 m at the edge's middle latitude,
    // Douglas-Peucker without repair); the guidance edges are written back, the routing edge
    // is not changed.
    static void SimplifyEdgeShapes(const DbRoutingEdge& edge);
    // The parts of it: the tolerance of the edge (from its rectangle), and the thinning of one
    // guidance edge's points with it (in place; nothing is written).
    static uint32_t ShapeTolerance(const DbRoutingEdge& edge);
    static void SimplifyShape(DbGuidanceEdge& guidance, uint32_t tolerance);

    void SetFeatureProxyFactory(FeatureProxyFactory* factory) { m_proxyFactory = factory; }
    FeatureProxyFactory* GetFeatureProxyFactory() const { return m_proxyFactory; }
    void SetClusterDbConfig(ClusterDbConfig* config) { m_clusterDbConfig = config; }
    ClusterDbConfig* GetClusterDbConfig() const { return m_clusterDbConfig; }
    VyArray<BorderNodeInfo*>& GetBorderNodes() { return m_borderNodes; }
    ConnectionMatrixBuilderFD* GetConnectionMatrixBuilder() const { return m_matrixBuilder; }

protected:
    FeatureProxyFactory* m_proxyFactory = nullptr;        // not owned
    ClusterDbConfig* m_clusterDbConfig = nullptr;         // not owned
    ConnectionMatrixBuilderFD* m_matrixBuilder = nullptr; // owned; set by the flavour's constructor
    VyArray<BorderNodeInfo*> m_borderNodes;
    std::shared_ptr<const NodeStepFacts> m_stepFacts; // from step 2 until taken
};
