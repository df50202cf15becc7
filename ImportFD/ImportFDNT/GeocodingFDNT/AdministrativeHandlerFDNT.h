// AdministrativeHandlerFDNT: the administrative hierarchy of a Navteq import (base and
// bookkeeping: Import/GeocodingFI/AdministrativeHandlerFI.h).
//
// CreateAdministrative walks the levels of an official code hierarchy from the country down; a
// level already entered under its partial hierarchy text is taken as it is, a missing one is made
// from its feature (area, complex feature or the virtual "Great Britain" level):
//  - the country (level 0): found in the world by its first name (then reused, not entered under
//    this hierarchy), or created with its DbCountry: the id of the complex feature's ISO code
//    (the virtual level, number 44: id 44 and miles per hour), the speed unit from "+U" ("KPH" 0,
//    "MPH" 1, another text 0 after "Unknown Speed Limit Unit: %s") and the index switches of the
//    country's Navteq settings;
//  - a level below: a child of the level above with its official names (the country's default
//    language first) and then its alternate names; an order-8 area (class 1119) gets its DbOrder8;
//    any other area its city centre (CityCentreFDNT.h): centre, population of its name, valid when
//    not estimated, and the capital flag. Where built-up areas are no cities, a centre named like
//    the parent order-8 area becomes the parent's (valid, with its population; "Error: Multiple
//    CityCentre for Administrative [...]" when the parent had another valid one); in Great Britain
//    the parent takes the capital flag only when it is named "LONDON".
// Each creation is logged ("Country created: [276] Deutschland", up to "Administrative(6) created:
// [...] name"; deeper: reported at line 465) and counted on its level (levels 0 to 5; deeper ones
// count nowhere). A level without official names uses its code text; a level of no kind is
// reported (line 192) and read as a virtual level without names.
//
// GetSmallestUnit: the administrative of the path (path cache, then the hierarchy, then the
// build) and its unit of the postal district's "PS" code (empty without a district), owned by the
// order-8 area at or above it (which numbers the units of its branch). A path
// through a named area (a level-1 unit) makes the administrative anonymous, and the unit is also
// listed by the named area's own administrative, which becomes an alternative area (one more in
// the alternative count on every such call). Those links are written by the post-processing,
// after the hierarchy build has written its units back.
//
// CreatePostProcessor: the Navteq post-processing (PostProcessingFDNT/AdministrativePostProcessorFDNT.h).
//
// Reports name the source "AdministrativeHandlerFDNT".
//
// Slot names: CreateAdministrative = CreateAdministratives.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "Export/Common/GenericCounterMap.h"
#include "Import/GeocodingFI/AdministrativeHandlerFI.h"

class AdministrativeHandlerFDNT : public AdministrativeHandlerFI {
public:
    AdministrativeHandlerFDNT();
    ~AdministrativeHandlerFDNT() override;

    oid_t CreateAdministrative(const OfficialCodeHierarchy& hierarchy) override;
    dbReference<DbSmallestUnit> GetSmallestUnit(const SmallestUnitPathFIPtr& path) override;
    AdministrativePostProcessorFI* CreatePostProcessor() override;

    // Writes the links of the level-1 units to the alternative areas they belong to.
    void WriteAlternativeLinks();

    // The city centres the run's searches counted (logged by the geocoding driver).
    IntegerCounterMap& GetCityCentreDistribution() { return m_cityCentreDistribution; }

private:
    struct CountryInfo {
        uint8_t id = 0;
        std::string iso3;
    };
    // The country of an administrative (cached by administrative).
    const CountryInfo& CountryOf(oid_t administrative);
    void AssignLevel1Unit(const SmallestUnitPathFIPtr& path, const dbReference<DbSmallestUnit>& unit);

    // The zip of a path: its postal area's "PS" name, empty without (cached by postal area).
    std::string ZipOf(const SmallestUnitPathFI& path);

    IntegerCounterMap m_cityCentreDistribution;
    std::unordered_map<oid_t, CountryInfo> m_countries;
    std::unordered_map<oid_t, std::string> m_postalZips;
    // The unit of each administrative and zip met: the database gives the first unit of a key
    // again and again (units are added, never taken away, while the hierarchy is built).
    std::map<std::pair<oid_t, std::string>, dbReference<DbSmallestUnit>> m_knownUnits;
    // Per alternative area, its units in the order they came.
    std::map<oid_t, std::vector<dbReference<DbSmallestUnit>>> m_alternativeLinks;
};
