// The registry of POI type resolvers: GDF feature class code -> POITypeResolver. The base
// constructor registers the default resolvers (DefaultResolvers, all simple ones); a flavour's
// manager derives from it, implements RegisterResolvers and calls it from its own constructor, so
// that its registrations come after the defaults. A later registration for a code replaces the
// earlier one; this is how a flavour overrides a default.
//
// Invariants:
//  1. The manager owns every resolver it holds and deletes it when the manager goes or when a
//     later registration for the same code replaces it.
//  2. Resolve is asked only for a code with a resolver (callers ask HasResolver first); for any
//     other code it reports an assertion failure and answers 0.
//
//     POITypeResolverManagerFDTA resolvers;          // defaults, then the flavour's own
//     if (resolvers.HasResolver(code))
//         poi.m_type = resolvers.Resolve(code, name, brand, -1, country, foodType);
#pragma once

#include <cstdint>
#include <span>

#include "Import/POIFI/POITypeResolver.h"
#include "VyCommon/VyContainer/VyMap.h"

class POITypeResolverManager {
public:
    // One default registration: a SimplePOITypeResolver of the feature class answering the type.
    struct DefaultResolver {
        uint32_t featureClass;
        uint32_t poiType;
    };
    // The default registrations in registration order.
    static std::span<const DefaultResolver> DefaultResolvers();
    // One entry of a flavour's list: a simple resolver of the feature class answering poiType, or,
    // with brandResolver set, the flavour's brand resolver of the feature class.
    struct Registration {
        uint32_t featureClass;
        uint32_t poiType;
        bool brandResolver;
    };

    POITypeResolverManager();
    POITypeResolverManager(const POITypeResolverManager&) = delete;
    POITypeResolverManager& operator=(const POITypeResolverManager&) = delete;
    virtual ~POITypeResolverManager();

    // The flavour's registrations; nothing in the base.
    virtual void RegisterResolvers() {}

    bool HasResolver(uint32_t featureClass) const;
    // The POI type the resolver of the code gives for the five values (passed on in order).
    uint32_t Resolve(uint32_t featureClass, const char* name, const char* brand, int32_t chainId, int32_t countryId,
                     int32_t foodType) const;
    int GetResolverCount() const { return m_resolvers.GetCount(); }

protected:
    // Takes ownership of the resolver (made on the heap) and files it under its own feature
    // class code, deleting the one registered there before.
    void RegisterResolver(POITypeResolver* resolver);
    // Registers the list in order; brandResolver makes the brand resolver of a feature class (null
    // for a class without one: reported by RegisterResolver).
    void RegisterList(std::span<const Registration> list, POITypeResolver* (*brandResolver)(uint32_t featureClass));

private:
    void RegisterDefaultResolvers();

    VyMap<unsigned long, unsigned long, POITypeResolver*, POITypeResolver*> m_resolvers; // owning
};
