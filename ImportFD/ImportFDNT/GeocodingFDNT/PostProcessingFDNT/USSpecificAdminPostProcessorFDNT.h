// The country step of the Navteq administrative post-processing (AdministrativePostProcessorFDNT.h)
// for the United States (100), Puerto Rico (10) and Australia (210), whose hierarchy runs
// country, state, order-8 area (county), places below the order-8 areas; one place may lie in
// several order-8 areas.
//
// Run (country C):
//  1. each order-8 area O moves its own units to the places below it that have a unit of the same
//     postal code (MoveUnitsToPlaces: the first such unit of O's children, child after child, in
//     list order, decides the place; the unit then is listed by that place and still owned by O,
//     as every unit below an order-8 area); the units that stay are counted in "#%d SmallestUnits
//     could not assigned to a appropriate BuiltUp in the US";
//  2. per state S, the places below its order-8 areas that are not anonymous (CollectPlaces) are
//     filed as built-up administratives directly below the state: each is merged into the
//     built-up administrative of its code below the state ("840;06;-2146816648"), else below the
//     country ("840;-2146816648") (MergePlaceIntoBuiltUp: that administrative takes the place's
//     units, and its centre when it has no valid one, and the place becomes anonymous); the places
//     left are grouped by own code (GroupPlacesWithSameCode: the first of a code and every later
//     one of that code get one new alternative area below the state, a copy of the first, which
//     takes their units and the first valid centre among the later ones; all of them become
//     anonymous; a place alone with its code stays as it is);
//  3. the alternative populations (an order-8 area contributes none) and the street numbering.
//
// A place must be no order-8 or alternative area, lie below an order-8 area and not be anonymous
// (reported at lines 187 to 190, and 272 to 275 when grouping), have an own code of 1 or more (line
// 194) and a hierarchy of four codes (lines 206 and 276): one of fewer codes is skipped after the
// report, nothing reads past its codes. Several built-up administratives of one text are reported
// (lines 221 and 236) and none is taken.
//
// Reports name the source "USSpecificAdminPostProcessorFDNT".
#pragma once

#include <vector>

#include "ImportFD/ImportFDNT/GeocodingFDNT/PostProcessingFDNT/CountrySpecificAdminPostProcessorFDNT.h"

class USSpecificAdminPostProcessorFDNT : public CountrySpecificAdminPostProcessorFDNT {
public:
    explicit USSpecificAdminPostProcessorFDNT(AdministrativeHandlerFI* hierarchy)
        : CountrySpecificAdminPostProcessorFDNT(hierarchy)
    {
    }
    ~USSpecificAdminPostProcessorFDNT() override;

    void Run(const dbReference<DbAdministrative>& country) override;
    // 0 for an order-8 area, else ComputePopulationShare.
    int GetPopulationShare(const dbReference<DbAdministrative>& area, Marks& marks) override;

    void MoveUnitsToPlaces(const dbReference<DbAdministrative>& order8, int& unitsLeft);
    static void CollectPlaces(const dbReference<DbAdministrative>& state,
                              std::vector<dbReference<DbAdministrative>>& places);
    bool MergePlaceIntoBuiltUp(const dbReference<DbAdministrative>& place);
    void GroupPlacesWithSameCode(const dbReference<DbAdministrative>& place,
                                 const std::vector<dbReference<DbAdministrative>>& places, std::vector<bool>& merged,
                                 size_t index);
};
