/*
 * Makes area and line feature proxies through a factory and hands them on as the concrete FD
 * types; a null factory, or a proxy that fails the cast, ends in an assertion failure and a null
 * result.
 */
#include "Import/MapDrawingFD/MapFeatureProxies.h"

#include "Tailor/AssertionHandler.h"

namespace {
template <class Typed, class Interface> std::unique_ptr<Typed> Typed_(Interface* made, int line)
{
    std::unique_ptr<Interface> owner(made);
    Typed* typed = dynamic_cast<Typed*>(made);
    if (typed == nullptr) {
        AssertionFailed("MapFeatureProxies", line);
        return nullptr;
    }
    // Given up only after the cast succeeded; on the early return above, owner still deletes a
    // proxy of the wrong type.
    owner.release();
    return std::unique_ptr<Typed>(typed);
}
} // namespace

namespace MapFeatureProxies {

std::unique_ptr<AreaFeatureProxyFD> CreateAreaProxy(FeatureProxyFactory* factory)
{
    if (factory == nullptr) {
        AssertionFailed("MapFeatureProxies", 20);
        return nullptr;
    }
    return Typed_<AreaFeatureProxyFD>(factory->CreateAreaFeatureProxy(), 24);
}

std::unique_ptr<LineFeatureProxyFD> CreateLineProxy(FeatureProxyFactory* factory)
{
    if (factory == nullptr) {
        AssertionFailed("MapFeatureProxies", 30);
        return nullptr;
    }
    return Typed_<LineFeatureProxyFD>(factory->CreateLineFeatureProxy(), 34);
}

} // namespace MapFeatureProxies
