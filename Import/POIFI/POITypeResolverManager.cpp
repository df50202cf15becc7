/*
 * Keeps one resolver per feature class code in a hash map of owning raw pointers. Construction
 * files the constant defaults first, so registrations made later by a derived constructor land on
 * existing entries and displace them. The default table and the flavours' lists both go through
 * RegisterResolver, which frees a displaced resolver. Resolve only looks the code up and forwards
 * the caller's values.
 */
#include "Import/POIFI/POITypeResolverManager.h"

#include <array>

#include "Tailor/AssertionHandler.h"

namespace {

// The array size must match the list: surplus elements would be zero-filled and register a
// resolver for class 0. Type 0 is a real answer (class 7380), so a 0 from Resolve alone does not
// reveal a missing resolver.
constexpr std::array<POITypeResolverManager::DefaultResolver, 28> kDefaults = {{
    {7380, 0},  {7383, 1},  {7352, 3},  {7317, 10}, {7363, 11}, {7377, 12}, {7385, 13},
    {7323, 14}, {7320, 15}, {7334, 17}, {7318, 20}, {7370, 21}, {7376, 22}, {7316, 25},
    {7313, 26}, {7369, 27}, {7387, 28}, {7395, 31}, {7373, 32}, {7321, 33}, {7368, 37},
    {7366, 38}, {7384, 39}, {7378, 40}, {7365, 42}, {7326, 51}, {7322, 52}, {7372, 53},
}};

constexpr int kBlockSize = 10;
constexpr uint32_t kBuckets = 17;

} // namespace

std::span<const POITypeResolverManager::DefaultResolver> POITypeResolverManager::DefaultResolvers()
{
    return kDefaults;
}

POITypeResolverManager::POITypeResolverManager() : m_resolvers(kBlockSize)
{
    m_resolvers.InitHashTable(kBuckets);
    RegisterDefaultResolvers();
}

POITypeResolverManager::~POITypeResolverManager()
{
    VyPosition position = m_resolvers.GetStartPosition();
    while (position != nullptr) {
        unsigned long code = 0;
        POITypeResolver* resolver = nullptr;
        m_resolvers.GetNextAssoc(position, code, resolver);
        delete resolver;
    }
    // Until this call the entries still hold pointers to deleted resolvers, so nothing may look a
    // code up in between.
    m_resolvers.RemoveAll();
}

void POITypeResolverManager::RegisterDefaultResolvers()
{
    for (const DefaultResolver& d : kDefaults)
        RegisterResolver(new SimplePOITypeResolver(d.featureClass, d.poiType));
}

void POITypeResolverManager::RegisterResolver(POITypeResolver* resolver)
{
    if (resolver == nullptr) {
        QVF_ASSERT(resolver != nullptr);
        return;
    }
    POITypeResolver*& entry = m_resolvers[resolver->GetFeatureClass()];
    // Registering the same object again must not free it, or the entry would keep a dangling
    // pointer.
    if (entry != resolver)
        delete entry; // null for a new code
    entry = resolver;
}

void POITypeResolverManager::RegisterList(std::span<const Registration> list,
                                          POITypeResolver* (*brandResolver)(uint32_t featureClass))
{
    // An entry flagged for a brand resolver ignores its poiType; the function pointer is called
    // for flagged entries only.
    for (const Registration& r : list)
        RegisterResolver(r.brandResolver ? brandResolver(r.featureClass)
                                         : new SimplePOITypeResolver(r.featureClass, r.poiType));
}

bool POITypeResolverManager::HasResolver(uint32_t featureClass) const
{
    POITypeResolver* resolver = nullptr;
    return m_resolvers.Lookup(featureClass, resolver) && resolver != nullptr;
}

uint32_t POITypeResolverManager::Resolve(uint32_t featureClass, const char* name, const char* brand, int32_t chainId,
                                         int32_t countryId, int32_t foodType) const
{
    POITypeResolver* resolver = nullptr;
    if (!m_resolvers.Lookup(featureClass, resolver) || resolver == nullptr) {
        AssertionFailed("POITypeResolverManager", 68);
        return 0;
    }
    return resolver->Resolve(name, brand, chainId, countryId, foodType);
}
