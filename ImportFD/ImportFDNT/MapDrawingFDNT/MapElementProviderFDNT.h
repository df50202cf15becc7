// The map element provider of Navteq data: the shared GDF provider (MapElementSelectionFD.h) with
// the Navteq attributes, and the motorway junction points of level 3.
//
//  - road class: functional road class (m_functionalRoadClass); slip roads are ramps (m_ramp);
//  - bounding lines: "12" holds the bounding-line type itself;
//  - coarse line classes 4210, 4310 and 7190;
//  - area classes by level: 0-1 water (4310); 2-3 also 3110, 9057, 7120, 7180, 7170; 4 also
//    9050, 9051; 5 also 7110, 7111. Water at levels 0 and 1 is taken when its "WT" is 1, in world
//    region 1 also when it is 2; water without "WT" is logged and not taken, the scan goes on;
//  - points, level 3 only: the class-8000 points whose first relationship is a 1029 with a
//    complex feature of class 4145 as its second part, when a line feature of that complex is a
//    motorway (form of way 1) with additional information. A relationship without exactly two
//    parts, a second part that is no complex feature, or a complex of another class is
//    reported and the point skipped.
//
// Assertion reports name "MapElementProviderFDNT".
#pragma once

#include <cstdint>

#include "DbAccess/DbAccessFDNT/AreaFeatureProxyFDNT.h"
#include "ImportFD/MapDrawingFD/MapElementSelectionFD.h"

// What the map element provider asks of Navteq data.
struct MapFlavourFDNT {
    using Area = AreaFeatureProxyFDNT;
    static constexpr const char* kSource = "MapElementProviderFDNT";
    static constexpr int kConfigLine = 60;
    static constexpr int kLevelLine = 101;
    static constexpr int kGdfConfigLine = 669;
    static constexpr int kAreaProxyLine = 774;
    static constexpr const char* kBoundingCode = "12";
    static constexpr int32_t kBoundingBase = 0;
    static constexpr const char* kRoadClass = "m_functionalRoadClass";
    static int32_t RoadClass(const DbLineFeature& line) { return line.m_generalAttributes.m_functionalRoadClass; }
    static constexpr const char* kCoarseClasses = "(4210,4310,7190)";
    static const int32_t kAreaClassTable[];
    static const uint32_t kAreaClassTableSize;

    static bool IsSlipRoad(const DbLineFeature& line) { return line.m_generalAttributes.m_ramp; }
    static const RegionalSettingsFI& Settings(const char* isoCountryCode);
    static bool AcceptsWater(int32_t worldRegion, int32_t waterType)
    {
        return waterType == 1 || (worldRegion == 1 && waterType == 2);
    }
    static bool AcceptOther(Area&, const DbAreaFeature&, bool&) { return false; }
};

extern template class MapElementSelectionFD<MapFlavourFDNT>;

class MapElementProviderFDNT : public MapElementSelectionFD<MapFlavourFDNT> {
public:
    static constexpr uint32_t kPointLevel = 3;

    void GetPointFeatures(uint32_t zoomLevel, PointFeatureList& points) override;
};
