// Where the items of the city-name and zip indexes come from: the names of the administrative
// areas and the postal codes of the smallest units, as the area writers hand them to the
// country's collectors.
//
//   area kind          names to the city collector                 postal codes to the zip collector
//   order 8            unless the country's built-up areas are     each unit's code (candidates only)
//                      the cities
//   kind 3             unless named like its order-8 parent
//                      (country ids 100 and 102: always)
//   alternative        always
// CollectCityIndexItems itself leaves out anonymous areas and, in long-haul builds, areas
// without a valid city centre.
//
// An area that its administrative cluster does not list cannot be named by an entry: the
// collection then fails with a message naming the area (the caller's export fails).
#ifndef QVF_CITYINDEXITEMSOURCES_H
#define QVF_CITYINDEXITEMSOURCES_H

#include <cstdint>
#include <string>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "Export/ExportGeocoding/CityIndexItem.h"

class DbAdministrative;

// Importance of an area's first name: trunc(log10(population) x 255 x 0.125), 0 for a
// population of 0 or 1 (or below). A population of 10^8 or more is an assertion and gives 255.
uint32_t CityIndexImportance(int32_t population);

// False in a long-haul build for an area without a valid city centre.
bool IsCityIndexCandidate(const DbAdministrative& area, bool longHaul);

// One item per search word of each distinct name of the area (words from the street-name
// normaliser of the country, flag 0): the area's cluster id and index, whether it is an order-8
// area, whether the word stems from the name's last word, the importance for the first name
// (0 for the others). False with the reason when the area's cluster does not list it. A word
// longer than a name-index key may be (VariableKeyLengthTree::kMaxNameLength) gets no item; with
// leftOut given, its name and length are appended there.
struct LeftOutCityKey {
    std::string name;
    size_t bytes = 0;
};
bool CollectCityIndexItems(CityIndexItemCollector& collector, dbReference<DbAdministrative> area, uint32_t countryId,
                           bool longHaul, std::string& error, std::vector<LeftOutCityKey>* leftOut = nullptr);

// The postal code of every smallest unit of an order-8 area (its own and those of descendants
// it owns) with a code: one item each, naming the unit's administrative, importance 0, the
// order-8 flag of that administrative and the last-word flag set (a code is one word). Nothing
// for an area that is no candidate. False with the reason as above.
bool CollectZipIndexItems(CityIndexItemCollector& zips, dbReference<DbAdministrative> order8Area, bool longHaul,
                          std::string& error);

// Whether a kind-3 area's names go to the city collector: always in the countries with internal
// id 100 or 102; elsewhere not when its parent is an order-8 area, both have names and the
// first names are equal byte for byte.
bool CollectsBuiltUpAreaNames(const DbAdministrative& area, uint32_t countryId);

#endif
