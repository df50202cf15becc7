// The bases of the factories that turn GDF features into map shapes: MapEdgeFactoryFD joins the
// short line features of a line group into long map edges, MapPointFactoryFD declares the point
// factory. The flavours implement CreateEdge (category, zone, flags and name of the edge, then
// one of the three ways below) and CreatePoint.
//
// Ways to build the edge being built (m_edge) from a start feature S of the group:
//  - AddLineFeature: S alone;
//  - CreateChainedEdge: the chain through the nodes where exactly two features of the group
//    meet, both still free, within S's export zone;
//  - CreateNamedChainedEdge: the chain of look-alike neighbours (road class, export zone, name,
//    name type, country and toll attribute), through any node where exactly one free feature
//    of the group looks alike.
// On zoom levels 0 to 3 a part of a complex feature of class 4140 (a road) that a chain adds
// brings the parts of the complex that follow it away from the chain end along free degree-2
// nodes (nodes of at most two line features), whatever their attributes.
//
// The used-feature map holds every feature of the group; its value is the edge that consumed the
// feature, null while it is free. A chain ends at a feature already taken; a degree-2 node whose
// features do not include the one the walk came from ends it after an assertion failure.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbComplexFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/ProDatabase/DbIdMap.h"
#include "DbAccess/DbGeneral/FeatureProxyInterfaces.h"
#include "Import/MapDrawingFD/MapFeatureProxies.h"
#include "VyCommon/MapShapes/MapShapes.h"
#include "VyCommon/VyContainer/VyArray.h"

class RegionalSettingsManagerFI;

// Line feature object id -> the edge that consumed it (null while free).
typedef IdMap<MapEdge*> UsedLineFeatureMap;

class MapEdgeFactoryFD {
public:
    static constexpr int32_t kRoadComplexClass = 4140;

    MapEdgeFactoryFD();
    MapEdgeFactoryFD(const MapEdgeFactoryFD&) = delete;
    MapEdgeFactoryFD& operator=(const MapEdgeFactoryFD&) = delete;
    virtual ~MapEdgeFactoryFD();

    // A new edge starting at the feature (the caller owns it); null when the feature gives none.
    virtual MapEdge* CreateEdge(const dbReference<DbLineFeature>& line) = 0;

    void SetZoomLevel(uint32_t level) { m_zoomLevel = level; }
    uint32_t GetZoomLevel() const { return m_zoomLevel; }
    // A new group: its features (and what the factory kept of the last group is forgotten).
    void SetUsedLineFeatures(UsedLineFeatureMap* used);
    void SetFeatureProxyFactory(FeatureProxyFactory* factory)
    {
        m_featureProxyFactory = factory;
        m_lineProxy.reset();
    }
    FeatureProxyFactory* GetFeatureProxyFactory() const { return m_featureProxyFactory; }

    // The three ways (see above); they need m_edge and the used-feature map.
    void AddLineFeature(const dbReference<DbLineFeature>& line);
    void CreateChainedEdge(const dbReference<DbLineFeature>& start);
    void CreateNamedChainedEdge(const dbReference<DbLineFeature>& start);

    // The free group features at the node are appended to out; count gets the number of group
    // features there, free or not. Returns the number appended.
    uint32_t GetConnectedLineFeatures(const dbReference<DbPointFeature>& node, VyArray<oid_t>& out,
                                      uint32_t* count = nullptr);
    // Adds the feature at the chain end 'end' (appended behind the edge or, with prepend, put in
    // front of it) and moves 'end' to the far end of what was added.
    void AddChainElement(const dbReference<DbLineFeature>& line, dbReference<DbPointFeature>& end, bool prepend);

protected:
    // What the chains need of a feature of the group, read once per group: the record's ends,
    // points, zone, toll attribute and road complex (class 4140), and, for the named chain, the
    // road class, name, name type and country the flavour's line proxy gives.
    struct ChainFeature {
        dbReference<DbPointFeature> m_from;
        dbReference<DbPointFeature> m_to;
        int32_t m_exportZone = 0;
        bool m_toll = false;
        dbReference<DbComplexFeature> m_roadComplex;
        dbArray<DbXYZ> m_points;
        bool m_named = false; // the values below are read
        uint32_t m_roadClass = 0;
        MrString m_name;
        uint8_t m_nameType = 0;
        uint32_t m_country = 0;
    };

    // The factory's line proxy (made on first use, kept for the factory's life); null without a
    // proxy factory. A flavour may position it; the chains reuse what it holds.
    LineFeatureProxyFD* LineProxy();
    // The feature's chain values (named: with the proxy's values); null when it cannot be read.
    const ChainFeature* FeatureOf(oid_t line, bool named = false);
    // The line features meeting at a node, read once per group.
    const std::vector<oid_t>& LinesAt(const dbReference<DbPointFeature>& node);
    void MarkUsed(oid_t line);
    // Appends (or prepends) the coordinates of one feature entered at 'end'; moves 'end'.
    void AddSingle(const ChainFeature& line, oid_t id, dbReference<DbPointFeature>& end, bool prepend);

    uint32_t m_zoomLevel = 0;
    RegionalSettingsManagerFI* m_regionalSettings = nullptr;
    FeatureProxyFactory* m_featureProxyFactory = nullptr;
    UsedLineFeatureMap* m_usedLineFeatures = nullptr;
    MapEdge* m_edge = nullptr;

private:
    // Reads the record's chain values through the proxy (positioned on it unless it is already).
    bool ReadFeature(oid_t line, ChainFeature& feature);

    std::unique_ptr<LineFeatureProxyFD> m_lineProxy;
    IdMap<uint32_t> m_featureIndex;                            // line object id -> m_features, for the current group
    std::deque<ChainFeature> m_features;                       // stable addresses: the chains hold pointers into it
    std::vector<std::pair<std::string, uint32_t>> m_countries; // ISO code -> the proxy's country id
    IdMap<uint32_t> m_nodeIndex; // point feature object id -> m_nodeLines, for the current group
    std::deque<std::vector<oid_t>> m_nodeLines;
};

class MapPointFactoryFD {
public:
    virtual ~MapPointFactoryFD() = default;
    // A new point of the feature (the caller owns it); null when the feature gives none.
    virtual MapPoint* CreatePoint(const dbReference<DbPointFeature>& point) = 0;
};
