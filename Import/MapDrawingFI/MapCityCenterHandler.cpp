/*
 * Walks the stored administratives once per call and turns those that matter at the zoom level
 * into map points. CreateCityCenters gets the level's tests from RuleOf, applies them to each
 * record next to the table of major cities, then climbs the parent chain for the export zone and
 * appends a point. The only state kept between calls is the world region, which picks the set of
 * tests, so it has to be set before the call it should affect.
 */
#include "Import/MapDrawingFI/MapCityCenterHandler.h"

#include <cinttypes>
#include <cstdlib>
#include <string>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAlternativeAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Import/MapDrawingFI/MapConfiguration.h"
#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/Strings/Latin1.h"
#include "VyCommon/XLogger.h"

namespace {

const char* const kMapCityCenterHandlerSource = "MapCityCenterHandler";
// Half the side of a square around the table position: IsMajorCity tests x and y separately, so a
// centre in a corner of the square may be farther away than this.
constexpr uint32_t kMajorCityRadiusMetres = 20000;

struct MajorCity {
    const char* name;
    double latitude;
    double longitude;
};

// New York lies at 40.71 degrees north.
const MajorCity kMajorCities[] = {
    {"Anchorage", 61.21, -149.86},  {"Washington", 38.89, -77.03},     {"New York", 40.71, -74.01},
    {"Miami", 25.73, -80.24},       {"Chicago", 41.88, -87.63},        {"Atlanta", 33.75, -84.39},
    {"Minneapolis", 44.98, -93.27}, {"Dallas", 32.78, -96.8},          {"Los Angeles", 34.05, -118.24},
    {"Seattle", 47.6, -122.33},     {"San Francisco", 37.78, -122.42}, {"Honolulu", 21.3, -157.86},
    {"San Juan", 18.47, -66.11},    {"Toronto", 43.64, -79.39},        {"Quebec", 46.81, -71.22},
    {"Winnipeg", 49.9, -97.14},     {"Calgary", 51.04, -114.06},       {"Vancouver", 49.26, -123.11},
};

// Compared with names already put into upper case, so an entry in mixed case would never match.
const char* const kCapitals[] = {"BERLIN", "LONDON",   "PARIS",     "ROMA", "MADRID",
                                 "WIEN",   "HELSINKI", "STOCKHOLM", "OSLO"};

// The tests of one level besides the major-city table. CreateCityCenters joins them with OR, so
// each flag can only add records; the defaults add none.
struct Rule {
    bool populationTest = false;
    int32_t minimum = 0;
    bool anyCapital = false;   // world region 0, levels 1 to 5
    bool namedCapital = false; // world region 0, level 0
};

// Example: region 0 at level 2 gives anyCapital and a minimum of 100,000; region 3 at level 0
// gives just a minimum of 2,000,000.
Rule RuleOf(int32_t worldRegion, uint32_t level)
{
    static const int32_t kOtherRegions[] = {2000000, 1000000, 100000, 10000, 0, 0};
    // The leading 0 is not read: level 0 of region 0 takes the namedCapital branch, which has no
    // population test.
    static const int32_t kRegionZero[] = {0, 1000000, 100000, 10000, 0, 0};
    Rule r;
    // Both tables have six entries, so a level above 5 is treated as 5 to keep the index inside
    // them.
    const uint32_t z = level < 6 ? level : 5;
    if (worldRegion != 0) {
        r.populationTest = true;
        r.minimum = kOtherRegions[z];
    } else if (z == 0) {
        r.namedCapital = true;
    } else {
        r.anyCapital = true;
        r.populationTest = true;
        r.minimum = kRegionZero[z];
    }
    return r;
}

// Needs name and place together, so a small namesake elsewhere does not appear on every level.
bool IsMajorCity(const std::string& name, const DbCoord& centre)
{
    for (const MajorCity& city : kMajorCities) {
        if (CompareNoCaseNullSafe(name.c_str(), city.name) != 0)
            continue;
        MercatorPosition at;
        at.SetFromDegrees(city.latitude, city.longitude);
        // Mercator stretches lengths with latitude, so the radius is converted at the city's own
        // y; one fixed number of map units would cover less ground in Anchorage than in Honolulu.
        const int64_t d = MercatorPosition::MetresToMercator(at.m_y, kMajorCityRadiusMetres);
        if (std::llabs(int64_t(centre.m_x) - at.m_x) <= d && std::llabs(int64_t(centre.m_y) - at.m_y) <= d)
            return true;
    }
    return false;
}

bool IsNamedCapital(const std::string& name)
{
    // The characters are changed in place, hence the copy. The whole name must match: "Paris"
    // passes, "Paris Nord" does not.
    std::string upper = name;
    UpperLatin1String(upper.data());
    for (const char* capital : kCapitals) {
        if (upper == capital)
            return true;
    }
    return false;
}

// The export zone of the first order-8 or alternative administrative from the record upwards;
// false when the chain has none.
bool ExportZoneOf(const DbAdministrative& start, uint32_t& zone)
{
    // A working copy, because each step of the climb loads the parent over it.
    DbAdministrative record = start;
    // The limit ends the climb when parent references form a loop.
    for (int depth = 0; depth < 64; ++depth) {
        if (!record.m_order8.isNull()) {
            DbOrder8 order8;
            // A reference that does not load ends the search at once: neither the alternative nor
            // the parent is tried, and zone keeps the caller's value.
            if (!load(record.m_order8, order8))
                return false;
            zone = static_cast<uint32_t>(order8.m_exportZone);
            return true;
        }
        if (!record.m_alternativeAdministrative.isNull()) {
            DbAlternativeAdministrative alternative;
            if (!load(record.m_alternativeAdministrative, alternative))
                return false;
            zone = static_cast<uint32_t>(alternative.m_exportZone);
            return true;
        }
        const dbReference<DbAdministrative> parent = record.m_parent;
        if (parent.isNull() || !load(parent, record))
            return false;
    }
    return false;
}

} // namespace

MapCityCenterHandler::MapCityCenterHandler()
    : m_worldRegion(MapConfiguration::ReadWorldRegion(kMapCityCenterHandlerSource, 40))
{
}

MapCityCenterHandler::~MapCityCenterHandler() = default;

uint16_t MapCityCenterHandler::CategoryOf(int32_t population)
{
    // Descending, so the first entry reached is the highest step. Example: 450,000 first reaches
    // 400,000 at index 10 and gives 60021 - 10 = 60011.
    static const int32_t kFrom[] = {5000000, 4000000, 3000000, 2000000, 1000000, 900000, 800000,
                                    700000,  600000,  500000,  400000,  300000,  200000, 100000,
                                    80000,   60000,   40000,   20000,   10000,   5000,   1};
    for (uint16_t i = 0; i < sizeof kFrom / sizeof kFrom[0]; ++i) {
        if (population >= kFrom[i])
            return static_cast<uint16_t>(60021 - i);
    }
    return 60000;
}

uint32_t MapCityCenterHandler::CreateCityCenters(uint32_t zoomLevel, VyArray<MapShape*>& shapes)
{
    const Rule rule = RuleOf(m_worldRegion, zoomLevel);
    XLogger* log = XLogger::Instance();
    uint32_t count = 0;
    dbCursor<DbAdministrative> records;
    if (records.select() == 0)
        return 0;
    DbString name;
    do {
        const DbAdministrative& a = *records;
        // Inside do-while, continue jumps to the condition, so a skipped record still moves the
        // cursor on.
        if (!a.m_cityCenterValid || a.m_population <= 0)
            continue;
        std::string first;
        const bool named = !a.m_names.empty() && load(a.m_names[0], name);
        if (named)
            first = name.m_text;
        // A record without a name can pass only by the country-capital or population test; the
        // other two compare names and require one.
        const bool taken = (named && IsMajorCity(first, a.m_cityCenter)) ||
                           (rule.anyCapital && a.m_isCapitalOfCountry) ||
                           (rule.namedCapital && a.m_isCapitalOfCountry && named && IsNamedCapital(first)) ||
                           (rule.populationTest && a.m_population >= rule.minimum);
        if (!taken)
            continue;
        const unsigned long long id = records.currentId();
        // Checked after the selection, so the warning concerns only records that the level would
        // have drawn.
        if (!named) {
            log->Log(XLOG_ERROR, "Warning: City centre of administrative %llu has no name and is left out of the map.",
                     id);
            continue;
        }
        uint32_t zone = 0;
        if (!ExportZoneOf(a, zone)) {
            log->Log(XLOG_ERROR,
                     "Warning: City centre \"%s\" (administrative %llu) lies in no order-8 or alternative "
                     "administrative and is left out of the map.",
                     first.c_str(), id);
            continue;
        }
        // Ownership goes to the list with Add; the checks that can skip a record come before this,
        // so no point is left without an owner.
        MapPoint* point =
            new MapPoint(CategoryOf(a.m_population), zone, MrString(first.c_str()), a.m_isCapitalOfCountry ? 1 : 0);
        point->m_position = MapMercatorPoint(a.m_cityCenter.m_x, a.m_cityCenter.m_y);
        shapes.Add(point);
        ++count;
    } while (records.next() != nullptr);
    return count;
}
