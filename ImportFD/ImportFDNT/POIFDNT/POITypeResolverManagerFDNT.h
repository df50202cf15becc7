// The POI type resolvers of Navteq data: the registry POITypeResolverManagerFDNT (the base's 28
// defaults, then the Navteq list of 26: five brand resolvers and 21 simple classes, none of which
// replaces a default) and the five brand resolvers. They give the same brand types as the
// TeleAtlas ones (POITypeResolverManagerFDTA.h) but decide by the Navteq chain number ("%C") and
// by upper-case name patterns, compared as exact bytes.
//
// The Navteq POI import asks Resolve with the official name, the brand ("BN", not used here),
// the chain number ("%C", 0 when absent), the numeric country id and the food type ("$O", -1
// when absent). A null name counts as empty.
//
//   class (feature class)             decides by                                 none
//   RentACar       (7312)             name begins with a brand (EUROPCAR: anywhere)  35
//   PetrolStation  (7311)             chain number; "ST1" in Finland (58)          34
//   AutoDealership (9126)             chain number: the n-th handled one 2450 + n  29
//   Restaurant     (7315)             name with country conditions, then food type 6
//   Hotel          (7314)             chain number                                 5
//
// A car-dealer chain number of 0 or more that is not handled is logged ("POI: Auto Dealership
// chain ID %d not handled!"); a negative one is not.
#pragma once

#include <cstdint>
#include <span>

#include "Import/POIFI/POIBrandTable.h"
#include "Import/POIFI/POITypeResolverManager.h"

class RentACarPOITypeResolver : public POITypeResolver {
public:
    uint32_t Resolve(const char* name, const char* brand, int32_t chainId, int32_t countryId,
                     int32_t foodType) const override;
    uint32_t GetFeatureClass() const override { return 7312; }
};

class PetrolStationPOITypeResolver : public POITypeResolver {
public:
    uint32_t Resolve(const char* name, const char* brand, int32_t chainId, int32_t countryId,
                     int32_t foodType) const override;
    uint32_t GetFeatureClass() const override { return 7311; }
};

class AutoDealershipPOITypeResolver : public POITypeResolver {
public:
    // The handled chain numbers in ascending order (87 numbers).
    static std::span<const int32_t> HandledChains();
    uint32_t Resolve(const char* name, const char* brand, int32_t chainId, int32_t countryId,
                     int32_t foodType) const override;
    uint32_t GetFeatureClass() const override { return 9126; }
};

class RestaurantPOITypeResolver : public POITypeResolver {
public:
    uint32_t Resolve(const char* name, const char* brand, int32_t chainId, int32_t countryId,
                     int32_t foodType) const override;
    uint32_t GetFeatureClass() const override { return 7315; }
};

class HotelPOITypeResolver : public POITypeResolver {
public:
    uint32_t Resolve(const char* name, const char* brand, int32_t chainId, int32_t countryId,
                     int32_t foodType) const override;
    uint32_t GetFeatureClass() const override { return 7314; }
};

class POITypeResolverManagerFDNT : public POITypeResolverManager {
public:
    // The Navteq registrations in registration order (26 entries).
    static std::span<const Registration> Registrations();

    POITypeResolverManagerFDNT() { RegisterResolvers(); }
    void RegisterResolvers() override;
};
