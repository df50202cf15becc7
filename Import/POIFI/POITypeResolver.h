// The resolvers that turn the GDF feature class code of a point feature into the POI type that
// the map file stores (m_type of DbPOI). A resolver serves one feature class code; most answer a
// constant (SimplePOITypeResolver), the flavours' brand resolvers look at the POI's names.
//
// Resolve takes two narrow texts and three 32-bit values; the flavour's GDF POI import fixes
// their meaning (name, brand, chain id, numeric country id, food type) and the registry passes
// them on unchanged. Resolvers are stateless after construction.
#pragma once

#include <cstdint>

class POITypeResolver {
public:
    virtual ~POITypeResolver() = default;
    // The POI type (stored as 16 bits) of a POI of this resolver's feature class.
    virtual uint32_t Resolve(const char* name, const char* brand, int32_t chainId, int32_t countryId,
                             int32_t foodType) const = 0;
    // The GDF feature class code this resolver serves: its key in the registry (elsewhere also
    // called the resolver's category, GetCategory).
    virtual uint32_t GetFeatureClass() const = 0;
};

// Always the one POI type given to the constructor, whatever names and values it is asked with.
class SimplePOITypeResolver : public POITypeResolver {
public:
    SimplePOITypeResolver(uint32_t featureClass, uint32_t poiType) : m_featureClass(featureClass), m_poiType(poiType) {}
    uint32_t Resolve(const char*, const char*, int32_t, int32_t, int32_t) const override { return m_poiType; }
    uint32_t GetFeatureClass() const override { return m_featureClass; }

private:
    uint32_t m_featureClass;
    uint32_t m_poiType;
};
