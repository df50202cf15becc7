// The map shape factories of TeleAtlas data: the shared GDF factories (MapShapeBuildersFD.h)
// with the TeleAtlas tables. TeleAtlas data give no map points.
//
// Edges, by the line's feature class:
//   4110, 4130  roads and ferries, named and chained
//   1199        bounding line of exactly one type (asserted otherwise; the first decides)
//   4210        railway, 8, chained
//   4310        water line, 10, the one feature alone
// Polygons, by the area's feature class:
//   3110 9 | 4310 by "WT": 0 or 7 give 5, 1 gives 3, 2 gives 4 | 7110 1 | 7120 10 | 7170 8 |
//   7180 11 | 7383 2 | 9387 10 | 9710 12 | 9715 1 | 9732 2 | 9776 0
// Two areas may be drawn as one group when they share export zone and class and the second one's
// rectangle meets the square of 50 km side around the first one's centre.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/LineFeatureProxyFDTA.h"
#include "ImportFD/MapDrawingFD/MapShapeBuildersFD.h"

// What the shape factories ask of TeleAtlas data.
struct ShapeFlavourFDTA {
    using Line = LineFeatureProxyFDTA;
    using Area = AreaFeatureProxyFDTA;
    using ClassCategory = MapShapeBuildersFD::ClassCategory;
    static constexpr const char* kEdgeSource = "MapEdgeFactoryFDTA";
    static constexpr const char* kPolygonSource = "MapPolygonFactoryFDTA";
    static constexpr int kUsedMapLine = 58;
    static constexpr int kTypeCountLine = 99;
    static constexpr int kTypeLine = 120;
    static constexpr int kClassLine = 143;
    static constexpr int kNoCategoryLine = 79;
    // 4310 (water) is decided by its "WT".
    static constexpr ClassCategory kAreaCategories[] = {{3110, 9},  {7110, 1}, {7120, 10}, {7170, 8},
                                                        {7180, 11}, {7383, 2}, {9387, 10}, {9710, 12},
                                                        {9715, 1},  {9732, 2}, {9776, 0}};
    static constexpr ClassCategory kWaterCategories[] = {{0, 5}, {7, 5}, {1, 3}, {2, 4}};

    static constexpr MapShapeBuildersFD::EdgeClass kEdgeClasses[] = {{4110, MapShapeBuildersFD::EdgeWay::kNamedRoad, 0},
                                                                     {4130, MapShapeBuildersFD::EdgeWay::kNamedRoad, 0},
                                                                     {1199, MapShapeBuildersFD::EdgeWay::kBounding, 0},
                                                                     {4210, MapShapeBuildersFD::EdgeWay::kChained, 8},
                                                                     {4310, MapShapeBuildersFD::EdgeWay::kSingle, 10}};

    static bool TypeCountOk(int count) { return count == 1; }
    static void UseCountryLookup(Line& line, std::function<int(const std::string&)> lookup)
    {
        line.SetCountryCodeLookup(std::move(lookup));
    }
};

extern template class MapEdgeBuilderFD<ShapeFlavourFDTA>;
extern template class MapPolygonBuilderFD<ShapeFlavourFDTA>;

class MapEdgeFactoryFDTA : public MapEdgeBuilderFD<ShapeFlavourFDTA> {};

class MapPolygonFactoryFDTA : public MapPolygonBuilderFD<ShapeFlavourFDTA> {
public:
    static constexpr uint32_t kMergeDistanceMetres = 25000;

    MergeFacts MergeFactsOf(AreaFeatureProxyFD& area) override;
};

class MapPointFactoryFDTA : public MapPointFactoryFD {
public:
    MapPoint* CreatePoint(const dbReference<DbPointFeature>&) override { return nullptr; }
};
