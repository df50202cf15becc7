// What the geocoding block of a compiled map file holds, read by the tests' reader
// (tests/qvf_frame/qvf_geocoding_reader.h) and checked against the project's readers on the way:
// the walk from the world record down to the street sets and their routing edges, and what the
// name indexes of a country reach for a key.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "OnBMapServer/OnBPhysicalStorage/OnBCityNameIndexDataNode.h"
#include "tests/geocoding_address/IndexHits.h"
#include "tests/qvf_frame/qvf_file_reader.h"
#include "tests/qvf_frame/qvf_geocoding_reader.h"
#include "tests/qvf_frame/qvf_map_routing.h"

struct GeocodingWalk {
    std::map<std::string, std::string> parentOf;                 // area -> parent area ("-": the country)
    std::map<std::string, std::set<std::string>> zipsOf;         // municipality -> its postal codes
    std::map<std::string, std::set<std::string>> streetsOfZip;   // postal code -> names of its streets' edges
    std::vector<int> countryIds;
    size_t streets = 0;
};

// Walks the block of the file from the header through world, country records, cluster index,
// clusters, area records and units down to the street sets; every street's edges must be routing
// edges of the file (routing: the file's routing clusters with their road names).
void WalkGeocoding(qvftest::QVFFileReader& r, const std::vector<qvftest::MapRoutingCluster>& routing,
                   GeocodingWalk& walk);

// The entries of a city node as the tests read them (cluster id, index): 5 bytes each, bits 0-2
// zero, bit 3 "more", the area's index in bits 4-15, the cluster id at 2, the importance at 4.
// Empty when the node does not read.
std::vector<std::pair<uint32_t, uint32_t>> CityEntries(const std::vector<uint8_t>& node);

// Every area record of a country by (cluster id, index) as "name/top": its first name and the
// first name of the area directly below the country on its parent walk (the state or region;
// an area directly below the country is its own top).
std::map<std::pair<uint32_t, uint32_t>, std::string> AreaLabels(const qvftest::GeoCountry& country);

// The labels of the areas that the entries of the key's city nodes in the index name (position
// nodes are left out). Each node is read by the tests and by the project's reader, which must
// agree; an entry naming no area gives "?".
std::set<std::string> ReachedAreas(const addresstest::StoredIndex& index, const std::string& key,
                                   const std::map<std::pair<uint32_t, uint32_t>, std::string>& labels);
