// The zoom levels of the GUI compiler's map drawing and the generalisation rules per drawing
// category: the Douglas-Peucker accuracy (metres) of edges and of polygon rings, and the
// minimal polygon area (square metres, always the square of a side length).
//
// Level (index: real metres per pixel, incomplete-streets flag, resolution u in metres):
//   0: 6700, no, 6700   1: 2000, no, 2000   2: 200, no, 200
//   3: 44, no, 44       4: 14, no, 14       5: 0, yes, 3
// Every tolerance of a level derives from u; long edge segments are split at u * 21845 metres.
#pragma once

#include <cstdint>

#include "VyCommon/MapShapes/MapShapes.h"
#include <vector>

namespace gui {

class MapConfiguration {
public:
    static constexpr uint32_t kLevels = 6;

    // Reads m_worldRegion of the cluster database's single DbClusterConfig (not exactly one:
    // assertion failure; none: world region 0) and appends the six levels.
    MapConfiguration();
    virtual ~MapConfiguration();

    uint32_t GetLevelCount() const { return static_cast<uint32_t>(m_levels.size()); }
    uint32_t GetRealMeters(uint32_t level) const { return m_levels[level].m_value1; }
    uint8_t GetIncompleteStreets(uint32_t level) const { return m_levels[level].m_flag; }
    uint32_t GetResolution(uint32_t level) const { return m_levels[level].m_value2; }
    const MapZoomLevel& GetLevel(uint32_t level) const { return m_levels[level]; }
    int32_t GetWorldRegion() const { return m_worldRegion; }
    void SetWorldRegion(int32_t region) { m_worldRegion = region; }
    // m_worldRegion of the cluster database's single DbClusterConfig; not exactly one record is
    // reported as an assertion failure of the caller (source, line), and none gives 0.
    static int32_t ReadWorldRegion(const char* source, int line);

    // Accuracy of an edge of the category on the level (level above 5: assertion failure, 0).
    uint32_t GetEdgeAccuracy(uint32_t category, uint32_t level) const;
    // Accuracy and minimal area of a polygon of the category on the level; a level above 5
    // leaves both unchanged.
    void GetPolygonAccuracy(uint32_t category, uint32_t level, uint32_t& accuracy, uint64_t& minimalArea) const;
    // Logs both rule tables (message id 0x10000200).
    void LogGeneralization() const;

private:
    std::vector<MapZoomLevel> m_levels;
    int32_t m_worldRegion = 0;
};

} // namespace gui
