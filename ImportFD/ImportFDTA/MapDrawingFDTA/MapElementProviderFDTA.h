// The map element provider of TeleAtlas data: per zoom level the line features in groups (first
// the bounding lines, then roads, ferries and the coarse line classes), the area feature classes
// and no point features.
//
// Line groups of a level, in this order:
//  - bounding lines (class 1199): in world regions 1 and 2 one group per export zone of the GDF
//    configuration, "BX" 20 and 21 (bounding-line types 0 and 1); elsewhere one group of all
//    zones with "BX" 20. Of lines that start at the same point only the first is taken when it
//    also ends where an earlier one of them ends, or runs along the same coordinates;
//  - one road group (also when empty):
//      level 0  net2 class 0 (world regions 1 and 2 only): roads and ferries (4110, 4130), not
//               slip roads (form of way 10), on a major route
//      level 1  net2 class 0: the same; the major route only asked outside world regions 1, 2
//      level 2  net2 class 0: roads and ferries, not slip roads
//      level 3  net2 class 0 or 1: the same, no plural junctions
//      level 4  roads and ferries of net2 class 0 to 3, then railways and water lines (4210,
//               4310)
//      level 5  railways and water lines.
// Every query keeps to the run's import rectangle when it has one. Lines come in the order the
// database holds them; the bounding lines sorted by their start point (ties by line id).
//
// Area classes by level: 0-1 water (4310); 2-3 also 3110, 9715, 7120, 7180, 7170; 4-5 also 9732,
// 9776, 7110, 9710. Water at levels 0 and 1 is taken when its "WT" is 1; a class-7170 area when
// its "PT" is 1. An area without the attribute its class needs is logged and not taken; the scan
// goes on.
//
// Log lines: "Got %d BoundingLines." and "%d BoundingLines ignored." (0x10000200); missing "WT" or
// "PT" (0x10000080).
#pragma once

#include <cstdint>

#include "Import/MapDrawingFD/MapElementProviderFD.h"

class MapElementProviderFDTA : public MapElementProviderFD {
public:
    static const int32_t kAreaClassTable[];
    static const uint32_t kAreaClassTableSize;
    static constexpr uint32_t kLevels = 6;

    // Reads the world region of the cluster database's one DbClusterConfig (asserted).
    MapElementProviderFDTA();

    void GetLineFeatureGroups(uint32_t zoomLevel, LineFeatureGroupList& groups) override;
    void GetPointFeatures(uint32_t zoomLevel, PointFeatureList& points) override;
    bool CreateAreaQuery(uint32_t zoomLevel, dbQuery& query) override;
    bool AcceptAreaFeature(uint32_t zoomLevel, AreaFeatureProxyFD& proxy, bool& accept) override;

    // The bounding lines of "BX" 20 to 20 + extraTypes (of one export zone, all when 0) appended
    // to lines; returns the number taken.
    uint32_t CollectBoundingLines(LineFeatureGroup& lines, int32_t extraTypes, int32_t exportZone);
    // One group per export zone of the GDF configuration; returns the number taken.
    uint32_t CollectBoundingLinesPerExportZone(LineFeatureGroupList& groups, int32_t extraTypes);

    int32_t GetWorldRegion() const { return m_worldRegion; }
    void SetWorldRegion(int32_t region) { m_worldRegion = region; }

private:
    // Appends the lines of the query (with the import rectangle) that pass the filter.
    template <class Filter> void CollectRoads(const char* text, LineFeatureGroup& group, Filter&& filter);
    bool IsMajorRoute(const dbReference<DbLineFeature>& line, const DbLineFeature& record);
    void AddImportRect(dbQuery& query) const;

    int32_t m_worldRegion = 0;
    std::unique_ptr<LineFeatureProxyFD> m_lineProxy; // for the route numbers
};
