// The map shape factories of TeleAtlas data: which line and area features become which map
// edges and polygons with which drawing category. TeleAtlas data give no map points.
//
// Edges (MapEdgeFactoryFDTA::CreateEdge), by the line's feature class:
//   4110, 4130  the line proxy's drawing category; toll flag, lane category, the preferred route
//               number with its type and the country; chained with its look-alike neighbours
//   1199        bounding line: type 0 gives 9, type 1 gives 11; chained through free degree-2
//               nodes. A line without a type, or of another type, gives no edge (asserted)
//   4210        railway, 8, chained
//   4310        water line, 10, the one feature alone
//   other       no edge (asserted)
// Polygons (MapPolygonFactoryFDTA), by the area's feature class:
//   3110 9 | 4310 by "WT": 0 or 7 give 5, 1 gives 3, 2 gives 4 | 7110 1 | 7120 10 | 7170 8 |
//   7180 11 | 7383 2 | 9387 10 | 9710 12 | 9715 1 | 9732 2 | 9776 0
// Two areas may be drawn as one group when they share export zone and class and the second one's
// rectangle meets the square of 50 km side around the first one's centre. A group takes the
// category of its first area; when that one has none, of its first area that has one (asserted);
// a group without any makes no polygon.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Import/MapDrawingFD/MapEdgeFactoryFD.h"
#include "Import/MapDrawingFD/MapPolygonFactoryFD.h"

class MapEdgeFactoryFDTA : public MapEdgeFactoryFD {
public:
    MapEdge* CreateEdge(const dbReference<DbLineFeature>& line) override;

private:
    bool m_lookupSet = false;
    std::map<std::string, int> m_countries; // ISO code -> numeric country code, asked once each
};

class MapPolygonFactoryFDTA : public MapPolygonFactoryFD {
public:
    static constexpr uint32_t kMergeDistanceMetres = 25000;

    // The drawing category of the area under the proxy's cursor; false (logged) when it has none.
    static bool GetDrawingCategory(AreaFeatureProxyFD& area, uint32_t& category);
    bool CanMerge(AreaFeatureProxyFD& a, AreaFeatureProxyFD& b) override;
    void CreatePolygons(const AreaFeatureList& areas, uint32_t first, uint32_t last,
                        VyArray<MapPolygon*>& out) override;
};

class MapPointFactoryFDTA : public MapPointFactoryFD {
public:
    MapPoint* CreatePoint(const dbReference<DbPointFeature>&) override { return nullptr; }
};
