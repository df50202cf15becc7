// MapElementSelectionFD: the map element provider of the GDF flavours, one body for both. Per
// zoom level 0 to 5 it gives the line features in groups, the area features of the level's
// classes and, where the flavour has them, point features.
//
// Line groups of a level, in this order:
//  - bounding lines (class 1199) of bounding-line type 0, in world regions 1 and 2 of types 0
//    and 1 in one group per export zone of the GDF configuration (elsewhere one group of all
//    zones). Of lines that start at the same point only the first is taken when a later one also
//    ends where the last one taken ends, or runs along the same coordinates as one taken there;
//  - one road group (also when empty), by the flavour's road class (RC) and with the flavour's
//    slip roads (ramps) left out at levels 0 to 3:
//      level 0  RC 0 (world regions 1 and 2 only): roads and ferries (4110, 4130) on a major
//               route
//      level 1  RC 0: the same; the major route only asked outside world regions 1 and 2
//      level 2  RC 0: roads and ferries
//      level 3  RC 0 or 1: the same, no plural junctions
//      level 4  roads and ferries of RC 0 to 3 (slip roads too), then the flavour's coarse line
//               classes
//      level 5  the coarse line classes.
// Every query keeps to the run's import rectangle when it has one. Lines come in the order the
// database holds them; the bounding lines sorted by their start point (ties by line id). The
// bounding lines are the same on every level and the roads of every level are among those of
// level 4 and 5: both are read at the first level (the roads in one scan of the fields the
// levels ask) and each level takes its lines from what was read.
//
// Areas: the level's classes from the flavour's class table (MapElementProviderFD.h); water
// (4310) at levels 0 and 1 is taken by its water element type ("WT") as the flavour says, and
// water without one is logged and left out while the scan goes on; the flavour may filter
// further classes.
//
// The flavour (a traits class) answers what differs between the data suppliers:
//
//     struct Flavour {
//         using Area = ...;                       // area feature proxy: GetAttributeWT
//         static constexpr const char* kSource;   // the name assertion reports carry
//         static constexpr int kConfigLine, kLevelLine, kGdfConfigLine, kAreaProxyLine;
//         static constexpr const char* kBoundingCode; // the attribute of the bounding-line type
//         static constexpr int32_t kBoundingBase;     // its value for type 0
//         static constexpr const char* kRoadClass;    // the field of m_generalAttributes
//         static int32_t RoadClass(const DbLineFeature&); // its value
//         static constexpr const char* kCoarseClasses; // "(4210,4310)"
//         static const int32_t kAreaClassTable[]; static const uint32_t kAreaClassTableSize;
//         static bool IsSlipRoad(const DbLineFeature&);
//         static const RegionalSettingsFI& Settings(const char* isoCountryCode);
//         static bool AcceptsWater(int32_t worldRegion, int32_t waterType);
//         // Filters another class: true when it decided (accept set).
//         static bool AcceptOther(Area&, const DbAreaFeature&, bool& accept);
//     };
//
// Log lines: "Got %d BoundingLines." and "%d BoundingLines ignored." (0x10000200); water without
// "WT" and the flavour's own (0x10000080).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Import/MapDrawingFD/MapElementProviderFD.h"

class DbReaderShelf;
class RegionalSettingsFI;

template <class Flavour> class MapElementSelectionFD : public MapElementProviderFD {
public:
    static constexpr uint32_t kLevels = 6;

    // Reads the world region of the cluster database's one DbClusterConfig (asserted).
    MapElementSelectionFD();
    ~MapElementSelectionFD() override;

    void GetLineFeatureGroups(uint32_t zoomLevel, LineFeatureGroupList& groups) override;
    bool CreateAreaQuery(uint32_t zoomLevel, dbQuery& query) override;
    bool AcceptAreaFeature(uint32_t zoomLevel, AreaFeatureProxyFD& proxy, bool& accept) override;
    bool AcceptsAreasAtOnce() const override { return true; }

    // The bounding lines of types 0 to extraTypes (of one export zone, all when 0) appended to
    // lines; returns the number taken.
    uint32_t CollectBoundingLines(LineFeatureGroup& lines, int32_t extraTypes, int32_t exportZone);
    // One group per export zone of the GDF configuration; returns the number taken.
    uint32_t CollectBoundingLinesPerExportZone(LineFeatureGroupList& groups, int32_t extraTypes);

    int32_t GetWorldRegion() const { return m_worldRegion; }
    void SetWorldRegion(int32_t region) { m_worldRegion = region; }

protected:
    // " and m_rect overlaps" with the run's import rectangle, when it has one.
    void AddImportRect(dbQuery& query) const;

private:
    // What the levels ask of a road, ferry or coarse line.
    struct Road {
        oid_t id = 0;
        int32_t featureClass = 0;
        int32_t roadClass = 0;
        bool slip = false;
        bool pluralJunction = false;
        std::string country; // ISO code
    };
    // The roads of every level: the roads and ferries of road class 0 to 3 and the coarse lines.
    void ReadRoads();
    // Appends the roads of the level that pass the filter, in the order of the database.
    template <class Filter> void CollectRoads(LineFeatureGroup& group, Filter&& filter) const;
    bool IsMajorRoute(const dbReference<DbLineFeature>& line, const std::string& isoCountryCode);
    static void LogBoundingLines(uint32_t taken, uint32_t ignored);
    // Connections to the GDF database for the scans read in parts.
    DbReaderShelf& Shelf();

    int32_t m_worldRegion = 0;
    std::unique_ptr<LineFeatureProxyFD> m_lineProxy; // for the route numbers
    bool m_roadsRead = false;
    std::vector<Road> m_roads;
    std::vector<int32_t> m_coarseClasses;
    std::unique_ptr<DbReaderShelf> m_shelf;
    // The bounding-line groups of the first level, with what each collection logged.
    bool m_boundingRead = false;
    LineFeatureGroupList m_boundingGroups;
    std::vector<std::pair<uint32_t, uint32_t>> m_boundingCounts;
};
