// The administrative post-processing of a Navteq import, run once after the hierarchy build
// (AdministrativeHandlerFDNT::CreatePostProcessor).
//
// AdministrativePostProcessorFDNT::Run: the links of the level-1 units to their alternative areas
// are written first (AdministrativeHandlerFDNT::WriteAlternativeLinks); then, for each country of
// the world record, in order ("PostProcessing Country:%s"), the country step: the United States
// (100), Puerto Rico (10) and Australia (210) get USSpecificAdminPostProcessorFDNT, every other
// country the city-centre propagation (long-haul databases) and DefaultAdminPostProcessorFDNT;
// then the shared updates of the order-8 areas and of the alternative areas, and each area below
// an order-8 area takes the rectangle of the units it lists (its units belong to the order-8 area,
// so the shared update leaves it empty).
//
// DefaultAdminPostProcessorFDNT merges every order-8 area O of the country with the built-up
// administrative of the same place and name, so that search finds the place once, as the built-up
// area, with O's units attached as alternative members (MergeOrder8WithBuiltUp):
//  1. a built-up administrative B at O's own place (FindBuiltUpAdministrative(O, 0)) named like O:
//     B takes O's units and O's centre, O becomes anonymous;
//  2. otherwise each child K of O that is not a built-up administrative itself and has a built-up
//     counterpart B at O's level named like K (FindBuiltUpAdministrative(K, 1)): when B is also
//     named like O, B takes O's units (and O's centre when it has no valid one), O and K become
//     anonymous and no further child is examined; otherwise ("Merging only BuiltUp") B takes K's
//     units (and K's centre when it has no valid one) and K becomes anonymous;
// then the alternative populations and the street numbering (CountrySpecificAdminPostProcessorFDNT.h).
//
// FindBuiltUpAdministrative(X, d): the administrative filed under X's hierarchy without its last
// d + 1 codes, followed by X's own code with bit 31 set ("276;09;9162000" with d = 0 looks for
// "276;09;-2138321648"), when it is exactly one and named like X. X's own code must not be
// negative (reported at lines 163 and 171), several matches are reported (line 197), a hierarchy
// of fewer codes than dropped is reported (line 175); each of these answers false.
//
// Reports name the sources "AdministrativePostProcessorFDNT" and "DefaultAdminPostProcessorFDNT".
#pragma once

#include "Import/GeocodingFI/AdministrativeHandlerFI.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/PostProcessingFDNT/CountrySpecificAdminPostProcessorFDNT.h"

class AdministrativePostProcessorFDNT : public AdministrativePostProcessorFI {
public:
    AdministrativePostProcessorFDNT() = default;
    ~AdministrativePostProcessorFDNT() override;

    void Run(AdministrativeHandlerFI& handler) override;

    // The country step of a numeric country id; the caller deletes it.
    static CountrySpecificAdminPostProcessorFDNT* CreateCountryStep(uint8_t countryId,
                                                                    AdministrativeHandlerFI* hierarchy);
    // Each area below an order-8 area of the country takes the bounding rectangle of its units.
    static void UpdateAreasBelowOrder8s(const dbReference<DbAdministrative>& country);
};

class DefaultAdminPostProcessorFDNT : public CountrySpecificAdminPostProcessorFDNT {
public:
    explicit DefaultAdminPostProcessorFDNT(AdministrativeHandlerFI* hierarchy)
        : CountrySpecificAdminPostProcessorFDNT(hierarchy)
    {
    }
    ~DefaultAdminPostProcessorFDNT() override;

    void Run(const dbReference<DbAdministrative>& country) override;
    int GetPopulationShare(const dbReference<DbAdministrative>& area, Marks& marks) override
    {
        return ComputePopulationShare(area, marks);
    }

    void MergeOrder8WithBuiltUp(const dbReference<DbAdministrative>& order8);
    // levels: 0 or 1 (see above). On true, result is the built-up administrative.
    static bool FindBuiltUpAdministrative(const dbReference<DbAdministrative>& area,
                                          dbReference<DbAdministrative>& result, int levels);
    static bool FindBuiltUpAdministrative(const DbAdministrative& area, dbReference<DbAdministrative>& result,
                                          int levels);
};
