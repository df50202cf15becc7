// The POI type resolvers of TeleAtlas data: the registry POITypeResolverManagerFDTA (the base's
// defaults, then the TeleAtlas list, which replaces the default of class 7320) and the five
// brand resolvers that give well-known chains a POI type of their own.
//
// The TeleAtlas POI import asks Resolve with the official name, the brand ("BN"), -1 as chain
// id, the numeric country id and the food type ("9F", -1 when absent). Null texts count as
// empty; the petrol-station and hotel resolvers fall back on the name when the brand is empty
// and report a null name through the assertion handler (line 62 of their source), answering
// their no-match type.
//
//   class (feature class)              text searched            match                        none
//   RentACar     (7312)                brand                    equal, case ignored          35
//   PetrolStation (7311)               brand, else name         contains, case ignored       34
//   AutoDealership (9910)              brand                    begins with, exact bytes     29
//   Restaurant   (7315)                brand                    equal, case ignored          food type, else 6
//   Hotel        (7314)                brand, else name         contains, case ignored       5
#pragma once

#include <cstdint>
#include <span>

#include "Import/POIFI/POIBrandTable.h"
#include "Import/POIFI/POITypeResolverManager.h"

// A brand resolver: the brand, or with a name fallback the name when the brand is empty, looked
// up in the class's brand table; the no-match type when no brand matches.
class BrandPOITypeResolverFDTA : public POITypeResolver {
public:
    struct Rule {
        uint32_t featureClass;
        std::span<const POIBrand> brands;
        POIBrandMatch match;
        uint32_t noMatch;
        // Null: the brand alone is searched. Otherwise the name stands in for an empty brand, and
        // a null name is reported under this source name and answers the no-match type.
        const char* nameFallbackSource;
    };
    explicit BrandPOITypeResolverFDTA(const Rule& rule) : m_rule(rule) {}
    uint32_t Resolve(const char* name, const char* brand, int32_t chainId, int32_t countryId,
                     int32_t foodType) const override;
    uint32_t GetFeatureClass() const override { return m_rule.featureClass; }

private:
    Rule m_rule;
};

class RentACarPOITypeResolverFDTA : public BrandPOITypeResolverFDTA {
public:
    RentACarPOITypeResolverFDTA();
    static std::span<const POIBrand> Brands();
};

class PetrolStationPOITypeResolverFDTA : public BrandPOITypeResolverFDTA {
public:
    PetrolStationPOITypeResolverFDTA();
    static std::span<const POIBrand> Brands();
};

class AutoDealershipPOITypeResolverFDTA : public BrandPOITypeResolverFDTA {
public:
    AutoDealershipPOITypeResolverFDTA();
    static std::span<const POIBrand> Brands();
};

class RestaurantPOITypeResolverFDTA : public BrandPOITypeResolverFDTA {
public:
    RestaurantPOITypeResolverFDTA();
    static std::span<const POIBrand> Brands();
    // The POI type of a restaurant of no known brand by its food type; 6 for an unknown one.
    static uint32_t FoodType(int32_t foodType);
    uint32_t Resolve(const char* name, const char* brand, int32_t chainId, int32_t countryId,
                     int32_t foodType) const override;
};

class HotelPOITypeResolverFDTA : public BrandPOITypeResolverFDTA {
public:
    HotelPOITypeResolverFDTA();
    static std::span<const POIBrand> Brands();
};

class POITypeResolverManagerFDTA : public POITypeResolverManager {
public:
    // The TeleAtlas registrations in registration order (48 entries).
    static std::span<const Registration> Registrations();

    POITypeResolverManagerFDTA() { RegisterResolvers(); }
    void RegisterResolvers() override;
};
