/*
 * Sets up the six zoom levels and answers how coarsely a drawing category is simplified on each of
 * them. The constructor reads the world region from the database and fills the level table; after
 * that the two accuracy methods are pure rules on category, level and the resolution u, with the
 * region as one extra input for polygons. The logging method walks both rule sets through the same
 * two methods, so its tables show the values the drawing gets.
 */
#include "Import/MapDrawingFI/MapConfiguration.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {

const char* const kMapConfigurationSource = "MapConfiguration";

// Indexed by category minus 8, so the order is fixed by the category numbers 8 to 15. Edges and
// polygons share the numbers 8 to 11: category 9 is BOUNDARY_INTERNATIONAL here but BUILT_UP_AREA
// in the polygon table, which is indexed by the category itself.
const char* const kEdgeNames[] = {"RAILWAY",
                                  "BOUNDARY_INTERNATIONAL",
                                  "WATERWAY",
                                  "BOUNDARY_NATIONAL",
                                  "MAJOR_CONTOUR_LINE",
                                  "MINOR_CONTOUR_LINE",
                                  "SUBWAY",
                                  "TRAM"};
const char* const kPolygonNames[] = {"AIRPORT_ROAD", "BUILDING",      "AIRPORT",  "OCEAN",
                                     "LAKE",         "RIVER",         "CANAL",    "HARBOUR_PORT",
                                     "PARK_GARDEN",  "BUILT_UP_AREA", "WOODLAND", "ISLAND"};

} // namespace

int32_t MapConfiguration::ReadWorldRegion(const char* source, int line, int* records)
{
    dbCursor<DbClusterConfig> c;
    const int n = c.select();
    if (records != nullptr)
        *records = n;
    if (n != 1)
        AssertionFailed(source, line);
    // With several records the assertion is reported, yet the region of the record at the cursor
    // is still returned; callers tell the cases apart by the record count.
    return n > 0 && c.get() != nullptr ? c->m_worldRegion : 0;
}

// The initializer also writes m_configRecords through the pointer. This works because that member
// is declared before m_worldRegion; declared after it, its default of 0 would overwrite the count.
MapConfiguration::MapConfiguration() : m_worldRegion(ReadWorldRegion(kMapConfigurationSource, 30, &m_configRecords))
{
    m_levels.push_back(MapZoomLevel(6700, 0, 6700));
    m_levels.push_back(MapZoomLevel(2000, 0, 2000));
    m_levels.push_back(MapZoomLevel(200, 0, 200));
    m_levels.push_back(MapZoomLevel(44, 0, 44));
    m_levels.push_back(MapZoomLevel(14, 0, 14));
    m_levels.push_back(MapZoomLevel(0, 1, 3));
}

MapConfiguration::~MapConfiguration() = default;

uint32_t MapConfiguration::GetEdgeAccuracy(uint32_t category, uint32_t level) const
{
    if (level >= kLevels) {
        AssertionFailed(kMapConfigurationSource, 60);
        return 0;
    }
    const uint32_t u = GetResolution(level);
    const bool boundary = category == 9 || category == 11;
    if (level == 5) {
        if (boundary || category == 8)
            return 10;
        return category == 10 ? 5 : u;
    }
    // For boundaries this gives 4000 m on level 1 (2 * 2000) and 800 m on level 2 (4 * 200).
    if (boundary)
        return level <= 1 ? 2 * u : 4 * u;
    return u;
}

void MapConfiguration::GetPolygonAccuracy(uint32_t category, uint32_t level, uint32_t& accuracy,
                                          uint64_t& minimalArea) const
{
    if (level >= kLevels)
        return;
    const uint32_t u = GetResolution(level);
    uint32_t a = 0;
    uint32_t side = 0;
    const bool mid = category >= 4 && category <= 7; // categories 4 to 7
    switch (level) {
    case 0:
    case 1:
        // World region 1 keeps smaller polygons of category 4 here: on level 1 the side is 20,000
        // m instead of 60,000 m.
        if (category == 3 || (category == 4 && m_worldRegion == 1)) {
            a = 2 * u;
            side = 10 * u;
        } else if (category == 10) {
            a = 4 * u;
            side = 90 * u;
        } else {
            a = 2 * u;
            side = 30 * u;
        }
        break;
    case 2:
        a = category == 10 ? 8 * u : 4 * u;
        side = category == 10 ? 90 * u : 30 * u;
        break;
    case 3:
        side = category == 10 ? 70 * u : 20 * u;
        a = category == 10 ? 8 * u : (mid ? 2 * u : 4 * u);
        break;
    case 4:
        if (category == 10) {
            a = 64;
            side = 70 * u;
        } else {
            a = mid ? u : 32;
            side = category == 0 ? 10 * u : 20 * u;
        }
        break;
    default:
        if (category == 10) {
            a = 8 * u;
            side = 30 * u;
        } else {
            a = mid ? 5 : 10;
            side = 10 * u;
        }
        break;
    }
    accuracy = a;
    // The cast makes the product 64 bits wide: category 10 on level 0 has a side of 90 * 6700 =
    // 603,000 m, whose square does not fit 32 bits.
    minimalArea = static_cast<uint64_t>(side) * side;
}

void MapConfiguration::LogGeneralization() const
{
    XLogger* log = XLogger::Instance();
    log->Log(0x10000200, "Generalization Configuration, Map Edges");
    log->Log(0x10000200, " o drawing category: [zoomlevel,accuracy]");
    for (uint32_t c = 8; c <= 15; ++c) {
        std::string row;
        char group[64];
        for (uint32_t z = 0; z < GetLevelCount(); ++z) {
            std::snprintf(group, sizeof group, "[%d,%u] ", static_cast<int>(z), GetEdgeAccuracy(c, z));
            row += group;
        }
        log->Log(0x10000200, " o %-22s: %s", kEdgeNames[c - 8], row.c_str());
    }
    log->Log(0x10000200, "Generalization Configuration, Map Polygons");
    log->Log(0x10000200, " o drawing category: [zoomlevel,accuracy,sqrt(minimal area)]");
    for (uint32_t c = 0; c <= 11; ++c) {
        std::string row;
        char group[80];
        for (uint32_t z = 0; z < GetLevelCount(); ++z) {
            uint32_t a = 0;
            uint64_t area = 0;
            GetPolygonAccuracy(c, z, a, area);
            // The area is the square of a whole side, so the root gives that side back: 8100 is
            // logged as 90.
            const float side = std::sqrt(static_cast<float>(area));
            std::snprintf(group, sizeof group, "[%d,%u,%u] ", static_cast<int>(z), a, static_cast<unsigned>(side));
            row += group;
        }
        log->Log(0x10000200, " o %-13s: %s", kPolygonNames[c], row.c_str());
    }
}
