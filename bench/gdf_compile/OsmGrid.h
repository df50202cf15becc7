// The complete grid town (tests/gdf_builder/CompleteGrid.h) as OpenStreetMap XML, the input of
// the peer compiler the whole-compile benchmark runs beside the console program:
//  - streets: a way per street and district (highway=residential, its name, the district's
//    addr:city and addr:postcode, its state as is_in:county, addr:country DEU) over the street's
//    junction nodes, in the street's direction;
//  - house numbers: on each side of every such way an address interpolation way (odd on the
//    left, even on the right, the road element's own numbers) 10 % of the spacing beside the
//    street; a node near the start of every road element carries its first number, one near the
//    end of the way the last; every node has addr:street, addr:city and addr:postcode;
//  - areas: closed ways of landuse=forest, natural=water with water=lake, leisure=park;
//  - POIs: nodes with name, phone and brand of their kind (amenity=fuel, tourism=hotel,
//    amenity=restaurant, amenity=car_rental, shop=car).
// What OpenStreetMap data have no place for is left out: the RDS-TMC codes of the outer ring.
// Positions: the grid's Mercator metres turned into degrees the way the map file's reader does.
#ifndef QVF_BENCH_OSM_GRID_H
#define QVF_BENCH_OSM_GRID_H

#include <cstdint>
#include <string>

#include "tests/gdf_builder/CompleteGrid.h"

struct OsmGridCounts {
    uint64_t nodes = 0, ways = 0, streetWays = 0, addressNodes = 0, areas = 0, pois = 0;
};

// Writes the town into path; false (and a message on standard error) when the file cannot be
// written.
bool WriteOsmGrid(const CompleteGrid& grid, const std::string& path, OsmGridCounts& counts);

#endif
