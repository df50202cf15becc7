// The city centres of the administrative hierarchy as map points of one zoom level: a drawing
// category by population (60000 for none, 60001 from 1 inhabitant, ... 60021 from 5,000,000), the
// capital flag of the country's capital, the export zone of the nearest order-8 or alternative
// administrative at or above the record.
//
// Which records a level takes (the first rule that holds), among those with a valid city centre
// and a population above 0:
//  1. a major city of the built-in table (first name equal ignoring case, centre within 20 km
//     of the table position in x and y), on every level and in every world region;
//  2. world region 0, levels 1 to 5: the capital of its country;
//  3. world region 0, level 0: a capital whose upper-cased first name is one of BERLIN, LONDON,
//     PARIS, ROMA, MADRID, WIEN, HELSINKI, STOCKHOLM, OSLO;
//  4. a population of at least the level's minimum: world region 0: -, 1,000,000, 100,000,
//     10,000, 0, 0; any other world region: 2,000,000, 1,000,000, 100,000, 10,000, 0, 0.
// A taken record without a name or without such an ancestor gives no point and a warning
// (message id 0x10000080).
//
//     MapCityCenterHandler cities;                          // reads the world region
//     uint32_t n = cities.CreateCityCenters(level, shapes);  // the list owns the points
#pragma once

#include <cstdint>

#include "VyCommon/MapShapes/MapShapes.h"
#include "VyCommon/VyContainer/VyArray.h"

class MapCityCenterHandler {
public:
    // Reads m_worldRegion of the single DbClusterConfig (not exactly one: assertion failure; none:
    // world region 0).
    MapCityCenterHandler();
    virtual ~MapCityCenterHandler();

    int32_t GetWorldRegion() const { return m_worldRegion; }
    void SetWorldRegion(int32_t region) { m_worldRegion = region; }

    // Appends the city centres of the level (0 to 5) to the list; returns their number.
    uint32_t CreateCityCenters(uint32_t zoomLevel, VyArray<MapShape*>& shapes);

    // The drawing category of a population.
    static uint16_t CategoryOf(int32_t population);

private:
    int32_t m_worldRegion = 0;
};
