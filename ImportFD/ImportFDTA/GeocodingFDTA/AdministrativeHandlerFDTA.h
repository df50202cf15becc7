// AdministrativeHandlerFDTA: the administrative hierarchy of a TeleAtlas import (base and
// bookkeeping: Import/GeocodingFI/AdministrativeHandlerFI.h).
//
// CreateAdministrative (the hierarchy build) walks the levels of an official code hierarchy from
// the country down; a level already entered under its partial hierarchy text is taken as it is,
// a missing one is created from its feature:
//  - the country (level 0): found in the world by its first name (then reused, not entered under
//    this hierarchy), or created with its DbCountry: the country id from the complex feature's
//    ISO code (the virtual Great Britain level, number 44: id 44) and the speed unit from "1F"
//    ("KPH" 0, "MPH" 1, anything else 0 and "Unknown Speed Limit Unit: %s"; Great Britain 1), and
//    the index switches of the country's TeleAtlas settings;
//  - a level below: a child of the level above, its official names (the country's default
//    language first) and then its alternate names, written in the country; an order-8 level (class
//    1119) gets its DbOrder8; an area level, and an order-8 complex level, get their city centre
//    and population (CityCentreFDTA.h, "PO").
// Each creation is logged ("Country created: [276] Deutschland", "Administrative(2) created: [276
// 09 9162000] Muenchen") and counted on its level (levels 0 to 5; deeper ones count nowhere). A
// level without official names uses its code text for its log line and the country lookup. A
// level code beginning with '$' ends the build with no administrative (0), as does a level of no
// kind (reported); the levels made before stay.
//
// GetSmallestUnit: the administrative of the path (path cache, then the hierarchy, then the
// build) and its smallest unit of the path's postal code; a path marked anonymous marks the
// administrative anonymous.
//
// GetLocalitySmallestUnits (the North-American road elements): the paths are grouped by postal
// key (postal code and sub-codes joined); per group, the first path's locality becomes a place
// below the group's administrative (hierarchy text + ";" + the locality's name key), holding the
// group's smallest unit (zip: the postal key; key: the first locality's name id, the further
// localities' name ids in ascending text order, then the postal key, joined by ";"). Every further
// locality of the group becomes an alternative area below the first two levels of its own
// hierarchy (code: the negated name key) that lists the unit, and the unit lists it in m_altAdmins.
// A place takes its locality's name, its city-centre point (population from the point's class when
// the point bears the locality's name; 0 when it has no class) and the adornment's centre names.
// A group without administrative, and a further path whose first two levels are not in the
// hierarchy, are skipped after their reports. Places and alternatives count in no level counter.
//
// Reads are cached for the run (hierarchies of the North-American level-3 features, localities,
// the country of each parent, the units met), so a road element of a known area reads and writes
// nothing but its streets. Reports name the source "AdministrativeHandlerFDTA".
//
// Slot names: CreateAdministrative = CreateAdministratives.
#pragma once

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbLocality.h"
#include "Import/GeocodingFI/AdministrativeHandlerFI.h"
#include "VyCommon/Strings/VyString.h"

class DbCountry;

// The speed unit of a country by the text of its unit of measurement: "MPH" 1, "KPH" 0, any other
// text 0 after "Unknown Speed Limit Unit: %s". Both flavours read it so.
uint8_t SpeedLimitUnitOf(const std::string& text);
// Fills the DbCountry of a new country: its id, its speed unit and the address-index switches of
// the flavour's settings of the country (any class with the three questions).
void FillCountryRecord(const dbReference<DbCountry>& ref, uint8_t countryId, uint8_t speedUnit, bool builtUpAreCities,
                       bool streetIndexOnOrder8, bool streetIndexOnBuiltUp);
template <class FlavourSettings>
void FillCountryRecord(const dbReference<DbCountry>& ref, uint8_t countryId, uint8_t speedUnit,
                       const FlavourSettings& settings)
{
    FillCountryRecord(ref, countryId, speedUnit, settings.AreBuiltUpAreasCities(), settings.HasStreetIndexOnOrder8(),
                      settings.HasStreetIndexOnBuiltUp());
}

class AdministrativeHandlerFDTA : public AdministrativeHandlerFI {
public:
    typedef VyArray<SmallestUnitPathFIPtr> Paths;
    typedef VyArray<dbReference<DbSmallestUnit>> Units;

    AdministrativeHandlerFDTA();
    ~AdministrativeHandlerFDTA() override;

    oid_t CreateAdministrative(const OfficialCodeHierarchy& hierarchy) override;
    dbReference<DbSmallestUnit> GetSmallestUnit(const SmallestUnitPathFIPtr& path) override;
    AdministrativePostProcessorFI* CreatePostProcessor() override;
    // Appends one smallest unit per group of the paths, in group order.
    virtual void GetLocalitySmallestUnits(const Paths& paths, Units& units);

    // Moves the first remaining path and every later one of its postal key into group, the rest
    // into others; false when nothing remains.
    static bool GroupPathsByPostalKey(const Paths& remaining, Paths& group, Paths& others);
    // The postal code of a TeleAtlas path followed by its sub-codes, without separators.
    static VyString GetPostalKey(const SmallestUnitPathFI& path);

    // The place of the locality below parent, whose hierarchy text is given; created when
    // missing. The alternative form files the negated name key below parent.
    oid_t GetLocalityAdministrative(oid_t parent, const DbLocality& locality, const dbReference<DbLocality>& ref,
                                    const std::string& hierarchy);
    oid_t GetAlternativeLocalityAdministrative(oid_t parent, const DbLocality& locality,
                                               const dbReference<DbLocality>& ref, const std::string& hierarchy);

    // "Country created: [...] name", "Administrative(n) created: [...] name" (levels 0 to 6; a
    // deeper one is reported at the line of the source given instead). Both flavours log so.
    static void LogCreation(const std::vector<std::string>& codes, const std::string& name,
                            const char* source = "AdministrativeHandlerFDTA", int line = 96);

private:
    struct CountryInfo {
        uint8_t id = 0;
        std::string iso3;
    };
    oid_t LocalityAdministrative(oid_t parent, const DbLocality& locality, const std::string& hierarchy,
                                 bool alternative);
    // The country of the area (cached by area).
    const CountryInfo& CountryOf(oid_t area);
    // The hierarchy of a path (cached for North-American paths by their level-3 feature).
    const OfficialCodeHierarchy& HierarchyOf(const SmallestUnitPathFI& path);
    // The locality a path names (cached); false when it has none.
    bool LocalityOf(const SmallestUnitPathFI& path, dbReference<DbLocality>& ref, const DbLocality*& locality);
    // The unit of the key in the administrative, created when missing (cached).
    dbReference<DbSmallestUnit> UnitOf(oid_t administrative, const std::string& zip, const std::string& key);
    // Parent gains child (written).
    static void AddChildTo(oid_t parent, const dbReference<DbAdministrative>& child);

    std::unordered_map<oid_t, CountryInfo> m_countries;
    std::map<std::pair<uint32_t, oid_t>, OfficialCodeHierarchy> m_northAmericanHierarchies;
    std::unordered_map<oid_t, DbLocality> m_localities;
    std::map<std::pair<oid_t, std::string>, dbReference<DbSmallestUnit>> m_units;
    std::set<std::pair<oid_t, oid_t>> m_alternativeUnits; // (alternative, unit) linked
    std::set<oid_t> m_anonymous;
};
