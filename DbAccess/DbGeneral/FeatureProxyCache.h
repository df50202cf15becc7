// FeatureProxyCache: what the attribute caches of both data flavours keep alike on top of the
// cursor template FeatureProxy (FeatureProxy.h): the official and alternate names, the bounding-line
// kinds and the route numbers of the current record, filled by the flavour's decoding, handed out
// after Load, and emptied by ResetCache.
#pragma once

#include "DbAccess/DbGeneral/FeatureProxy.h"

template <class Record, class Interface> class FeatureProxyCache : public FeatureProxy<Record, Interface> {
    typedef FeatureProxy<Record, Interface> Base;

public:
    FeatureProxyCache() = default;
    ~FeatureProxyCache() override = default;

    VyArrayExtL<GDFName>& GetOfficialNames() override
    {
        this->Load();
        return m_officialNames;
    }
    VyArrayExtL<GDFName>& GetAlternateNames() override
    {
        this->Load();
        return m_alternateNames;
    }
    VyArrayExtL<unsigned char>& GetBoundingLineKinds() override
    {
        this->Load();
        return m_boundingLineKinds;
    }
    VyArrayExtL<RouteNumber>& GetRouteNumbers() override
    {
        this->Load();
        return m_routeNumbers;
    }
    void ResetCache() override
    {
        Base::ResetCache();
        m_officialNames.RemoveAll();
        m_alternateNames.RemoveAll();
        m_boundingLineKinds.RemoveAll();
        m_routeNumbers.RemoveAll();
    }

protected:
    VyArrayExtL<GDFName> m_officialNames;
    VyArrayExtL<GDFName> m_alternateNames;
    VyArrayExtL<unsigned char> m_boundingLineKinds;
    VyArrayExtL<RouteNumber> m_routeNumbers;
};
