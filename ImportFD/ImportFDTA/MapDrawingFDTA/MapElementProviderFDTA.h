// The map element provider of TeleAtlas data: the shared GDF provider (MapElementSelectionFD.h)
// with the TeleAtlas attributes, and no point features.
//
//  - road class: net2 class (m_net2Class); slip roads are the lines of form of way 10;
//  - bounding lines: "BX" 20 is bounding-line type 0, 21 type 1;
//  - coarse line classes 4210 and 4310;
//  - area classes by level: 0-1 water (4310); 2-3 also 3110, 9715, 7120, 7180, 7170; 4-5 also
//    9732, 9776, 7110, 9710. Water at levels 0 and 1 is taken when its "WT" is 1; a class-7170
//    area when its "PT" is 1. An area without the attribute its class needs is logged and not
//    taken; the scan goes on.
//
// Assertion reports name "MapElementProviderFDTA".
#pragma once

#include <cstdint>

#include "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA.h"
#include "ImportFD/MapDrawingFD/MapElementSelectionFD.h"

// What the map element provider asks of TeleAtlas data.
struct MapFlavourFDTA {
    using Area = AreaFeatureProxyFDTA;
    static constexpr const char* kSource = "MapElementProviderFDTA";
    static constexpr int kConfigLine = 54;
    static constexpr int kLevelLine = 95;
    static constexpr int kGdfConfigLine = 617;
    static constexpr int kAreaProxyLine = 717;
    static constexpr const char* kBoundingCode = "BX";
    static constexpr int32_t kBoundingBase = 20;
    static constexpr const char* kRoadClass = "m_net2Class";
    static int32_t RoadClass(const DbLineFeature& line) { return line.m_generalAttributes.m_net2Class; }
    static constexpr const char* kCoarseClasses = "(4210,4310)";
    static const int32_t kAreaClassTable[];
    static const uint32_t kAreaClassTableSize;

    static bool IsSlipRoad(const DbLineFeature& line) { return line.m_generalAttributes.m_formOfWay == 10; }
    static const RegionalSettingsFI& Settings(const char* isoCountryCode);
    static bool AcceptsWater(int32_t, int32_t waterType) { return waterType == 1; }
    // Class 7170 by its "PT".
    static bool AcceptOther(Area& area, const DbAreaFeature& record, bool& accept);
};

extern template class MapElementSelectionFD<MapFlavourFDTA>;

class MapElementProviderFDTA : public MapElementSelectionFD<MapFlavourFDTA> {
public:
    void GetPointFeatures(uint32_t zoomLevel, PointFeatureList& points) override;
};
