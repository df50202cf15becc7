// The administrative post-processing of a TeleAtlas import, run once after the hierarchy build.
//
// For each country of the world record, in order ("PostProcessing Country:%s"): the
// country-specific step (NorthAmericaPostProcessorFDTA for the USA, 100, and Canada, 200;
// DefaultPostProcessorFDTA, which does nothing, for the others), then the shared updates of the
// order-8 areas and of the alternative areas (AdministrativePostProcessorFI).
//
// The North-American step pairs each place below an order-8 area (made from a locality) with the
// alternative area the locality got below the first two levels (see AdministrativeHandlerFDTA.h):
// its hierarchy is the place's first two codes and the place's own code with bit 31 set. When that
// alternative exists, the smallest units of the place list it in m_altAdmins (each once), and the
// place becomes anonymous without a valid city centre. The alternatives are looked up in one scan
// of the administratives per country.
//
// The free functions serve the Navteq post-processors as well.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "Import/GeocodingFI/AdministrativeHandlerFI.h"
#include "VyCommon/Strings/VyString.h"

class AdministrativePostProcessorFDTA : public AdministrativePostProcessorFI {
public:
    AdministrativePostProcessorFDTA() = default;
    ~AdministrativePostProcessorFDTA() override;

    // The handler's hierarchy is not used.
    void Run(AdministrativeHandlerFI& handler) override;
};

class CountrySpecificAdminPostProcessorFDTA {
public:
    CountrySpecificAdminPostProcessorFDTA() = default;
    CountrySpecificAdminPostProcessorFDTA(const CountrySpecificAdminPostProcessorFDTA&) = delete;
    CountrySpecificAdminPostProcessorFDTA& operator=(const CountrySpecificAdminPostProcessorFDTA&) = delete;
    virtual ~CountrySpecificAdminPostProcessorFDTA();

    virtual void Run(const dbReference<DbAdministrative>& country) = 0;
};

class NorthAmericaPostProcessorFDTA : public CountrySpecificAdminPostProcessorFDTA {
public:
    ~NorthAmericaPostProcessorFDTA() override;
    void Run(const dbReference<DbAdministrative>& country) override;

    // The first two items of the hierarchy text, then the own code with bit 31 set as signed
    // decimal ("840;36;77" and 12 give "840;36;-2147483636"). A text of fewer than three items or
    // a negative own code is reported and gives false: there is no alternative.
    static bool GetAlternativeHierarchy(const VyString& hierarchy, int ownCode, VyString& out);

private:
    // The administratives by hierarchy text, read in one scan.
    std::unordered_map<std::string, std::vector<oid_t>> m_byHierarchy;
};

class DefaultPostProcessorFDTA : public CountrySpecificAdminPostProcessorFDTA {
public:
    ~DefaultPostProcessorFDTA() override;
    void Run(const dbReference<DbAdministrative>&) override {}
};

// Each unit that the alternative area does not list yet joins its m_smallestUnits, and the unit
// (written back) lists the area in m_altAdmins. The caller writes the area back.
void AddAlternativeAdministratives(const dbReference<DbAdministrative>& alternativeRef, DbAdministrative& alternative,
                                   const DbAdministrative::UnitRefs& units);
// The items of a ";"-separated text in order: separators in a row give empty items, an empty text
// one empty item; items of any length are kept whole.
void SplitSemicolonList(const char* text, VyArray<VyString>& items);
