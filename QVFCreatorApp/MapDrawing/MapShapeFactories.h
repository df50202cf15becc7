// The factories that turn GDF features into map shapes for the GUI compiler's map drawing:
// edges from line features (road elements chained while their attributes and labels agree),
// polygons from area features (one outer ring per face), points from point features.
//
// Drawing categories:
//   edges: 4110 by the road's attributes (RoadDrawingCategory), 4130 7, 4210 8, 4310 10,
//          7190 13, 9060 11, 1199 9 or 11 (attribute "12" 0 or 1);
//   polygons: 7110/7111 1, 9050 2, 9051 0, 4310 by "WT" (1 3, 2 4, 3 5, 4 6, 6 7), 7120 10,
//          7170 8, 7180 11, 3110/9055/9057 9;
//   points: 7379 by population (PopulationCategory), 8000 60030.
// Any other class (or "WT", or "12" value) is an assertion failure and gives no shape.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "VyCommon/MapShapes/MapShapes.h"

class DbAreaFeature;
class DbLineFeature;
class DbPointFeature;

namespace gui {

// The drawing category of a road element: 0 for form of way 1; else 1 for functional road class
// 0 or 1, 2 for 2, 3 for 3; else 5 for form of way 14, 6 for form of way 15 or passenger-car
// flow 4, else 4. A ferry connection gives 7; any other class: assertion failure, 0.
uint16_t RoadDrawingCategory(const DbLineFeature& line);
// 0 -> 60000, below 5,000 60001, ... (see the table in the source), from 5,000,000 on 60021.
uint16_t PopulationCategory(int32_t population);

class MapEdgeFactory {
public:
    // candidates: the line features that may still be drawn (a used one is removed).
    MapEdgeFactory(uint32_t zoomLevel, std::unordered_set<oid_t>& candidates);

    // The edge starting at the line feature, or null; exportZone gets the feature's zone.
    std::unique_ptr<MapEdge> CreateEdge(const dbReference<DbLineFeature>& line, int32_t& exportZone);

private:
    void ExtendBoth(MapEdge& edge, const DbLineFeature& first, oid_t firstId, bool water);
    // Extends the edge at its end (or start) from the node where the first line ends (starts);
    // otherEnd is the node at the edge's other end. Returns the node the edge ends at now.
    dbReference<DbPointFeature> Extend(MapEdge& edge, const DbLineFeature& first, oid_t firstId, bool atEnd, bool water,
                                       const dbReference<DbPointFeature>& otherEnd);
    bool Continues(const DbLineFeature& current, const DbLineFeature& next, bool water) const;

    uint32_t m_zoomLevel;
    std::unordered_set<oid_t>& m_candidates;
};

class MapPolygonFactory {
public:
    // Appends the polygons of the area feature; exportZone gets the feature's zone.
    void CreatePolygons(const dbReference<DbAreaFeature>& area, std::vector<std::unique_ptr<MapPolygon>>& out,
                        int32_t& exportZone);
};

class MapPointFactory {
public:
    // The point of the feature, or null; exportZone gets the feature's zone.
    std::unique_ptr<MapPoint> CreatePoint(const dbReference<DbPointFeature>& point, int32_t& exportZone);
};

} // namespace gui
