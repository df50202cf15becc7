// The zoom levels of the map drawing and the generalisation rules per drawing category: the
// Douglas-Peucker accuracy (metres) of edges and of polygon rings, and the minimal polygon area
// (square metres, always the square of a side length).
//
// Level (index: real metres per pixel, incomplete-streets flag, resolution u in metres):
//   0: 6700, no, 6700   1: 2000, no, 2000   2: 200, no, 200
//   3: 44, no, 44       4: 14, no, 14       5: 0, yes, 3
// Every tolerance of a level derives from u; long edge segments are split at u * 21845 metres and
// the map clusterer derives its cluster unit from u.
//
//     MapConfiguration configuration;                 // reads the world region
//     uint32_t a = configuration.GetEdgeAccuracy(10, 5);   // 5 metres
#pragma once

#include <cstdint>
#include <vector>

#include "VyCommon/MapShapes/MapShapes.h"

class MapConfiguration {
public:
    static constexpr uint32_t kLevels = 6;
    static constexpr uint32_t kSegmentLimitFactor = 21845; // long segments: u * 21845 metres

    // Reads m_worldRegion of the cluster database's single DbClusterConfig and appends the six
    // levels. Not exactly one record is an assertion failure; none gives world region 0.
    MapConfiguration();
    virtual ~MapConfiguration();

    uint32_t GetLevelCount() const { return static_cast<uint32_t>(m_levels.size()); }
    uint32_t GetRealMeters(uint32_t level) const { return m_levels[level].m_value1; }
    uint8_t GetIncompleteStreets(uint32_t level) const { return m_levels[level].m_flag; }
    uint32_t GetResolution(uint32_t level) const { return m_levels[level].m_value2; }
    const MapZoomLevel& GetLevel(uint32_t level) const { return m_levels[level]; }
    int32_t GetWorldRegion() const { return m_worldRegion; }
    void SetWorldRegion(int32_t region) { m_worldRegion = region; }
    // Whether the cluster database held exactly one DbClusterConfig when the configuration was
    // built (the map drawing cannot be built without it).
    bool HasClusterConfig() const { return m_configRecords == 1; }

    // m_worldRegion of the cluster database's single DbClusterConfig; not exactly one record is
    // reported as an assertion failure of the caller (source, line), and none gives 0. records
    // gets the number of records found.
    static int32_t ReadWorldRegion(const char* source, int line, int* records = nullptr);

    // Accuracy of an edge of the category on the level (level above 5: assertion failure, 0).
    uint32_t GetEdgeAccuracy(uint32_t category, uint32_t level) const;
    // Accuracy and minimal area of a polygon of the category on the level; a level above 5
    // leaves both unchanged.
    void GetPolygonAccuracy(uint32_t category, uint32_t level, uint32_t& accuracy, uint64_t& minimalArea) const;
    // Logs both rule tables (message id 0x10000200).
    void LogGeneralization() const;

private:
    std::vector<MapZoomLevel> m_levels;
    int m_configRecords = 0;
    int32_t m_worldRegion = 0;
};
