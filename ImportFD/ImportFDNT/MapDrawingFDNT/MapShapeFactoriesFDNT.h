// The map shape factories of Navteq data: the shared GDF factories (MapShapeBuildersFD.h) with
// the Navteq tables, and map points.
//
// Edges, by the line's feature class:
//   4110, 4130  roads and ferries, named and chained
//   1199        bounding line of at least one type (asserted otherwise; the first decides)
//   4210        railway, 8, chained
//   9060        11, chained
//   4310        water line, 10, the one feature alone
//   7190        13, the one feature alone
// Polygons, by the area's feature class:
//   3110 9 | 4310 by "WT": 1 gives 3, 2 gives 4, 3 gives 5, 4 gives 6, 6 gives 7 | 7110, 7111 1 |
//   7120 10 | 7170 8 | 7180 11 | 9050 2 | 9051 0 | 9055, 9057 9
// Two areas may be drawn as one group when they share export zone and class, the class is 3110,
// 9055, 9057 or water of the same "WT" (none reads as 0), and both come from one dataset section
// (the upper 32 bits of their combined feature ids). There is no distance test.
// Points: a class-8000 point gives a point of category 60030 at the first corner of its
// rectangle, with its export zone and no name; another class gives none (asserted).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "DbAccess/DbAccessFDNT/AreaFeatureProxyFDNT.h"
#include "DbAccess/DbAccessFDNT/LineFeatureProxyFDNT.h"
#include "ImportFD/MapDrawingFD/MapShapeBuildersFD.h"

// What the shape factories ask of Navteq data.
struct ShapeFlavourFDNT {
    using Line = LineFeatureProxyFDNT;
    using Area = AreaFeatureProxyFDNT;
    using ClassCategory = MapShapeBuildersFD::ClassCategory;
    static constexpr const char* kEdgeSource = "MapEdgeFactoryFDNT";
    static constexpr const char* kPolygonSource = "MapPolygonFactoryFDNT";
    static constexpr int kUsedMapLine = 58;
    static constexpr int kTypeCountLine = 99;
    static constexpr int kTypeLine = 113;
    static constexpr int kClassLine = 133;
    static constexpr int kNoCategoryLine = 255;
    // 4310 (water) is decided by its "WT".
    static constexpr ClassCategory kAreaCategories[] = {{3110, 9},  {7110, 1}, {7111, 1}, {7120, 10}, {7170, 8},
                                                        {7180, 11}, {9050, 2}, {9051, 0}, {9055, 9},  {9057, 9}};
    static constexpr ClassCategory kWaterCategories[] = {{1, 3}, {2, 4}, {3, 5}, {4, 6}, {6, 7}};

    static constexpr MapShapeBuildersFD::EdgeClass kEdgeClasses[] = {
        {4110, MapShapeBuildersFD::EdgeWay::kNamedRoad, 0}, {4130, MapShapeBuildersFD::EdgeWay::kNamedRoad, 0},
        {1199, MapShapeBuildersFD::EdgeWay::kBounding, 0},  {4210, MapShapeBuildersFD::EdgeWay::kChained, 8},
        {9060, MapShapeBuildersFD::EdgeWay::kChained, 11},  {4310, MapShapeBuildersFD::EdgeWay::kSingle, 10},
        {7190, MapShapeBuildersFD::EdgeWay::kSingle, 13}};

    static bool TypeCountOk(int count) { return count >= 1; }
    // The Navteq line proxy reads the country itself.
    static void UseCountryLookup(Line&, const std::function<int(const std::string&)>&) {}
};

extern template class MapEdgeBuilderFD<ShapeFlavourFDNT>;
extern template class MapPolygonBuilderFD<ShapeFlavourFDNT>;

class MapEdgeFactoryFDNT : public MapEdgeBuilderFD<ShapeFlavourFDNT> {};

class MapPolygonFactoryFDNT : public MapPolygonBuilderFD<ShapeFlavourFDNT> {
public:
    MergeFacts MergeFactsOf(AreaFeatureProxyFD& area) override;
};

class MapPointFactoryFDNT : public MapPointFactoryFD {
public:
    static constexpr uint16_t kJunctionCategory = 60030;

    MapPoint* CreatePoint(const dbReference<DbPointFeature>& point) override;
};
