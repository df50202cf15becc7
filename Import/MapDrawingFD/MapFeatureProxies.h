// The feature proxies of the map drawing import with their cursors: the flavour's proxies as the
// FeatureProxy bases over the GDF records, so that the map drawing can position them and read the
// current record's fields.
#pragma once

#include <memory>

#include "DatabaseInterface/DatabaseGDF/DbAreaFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DbAccess/DbGeneral/FeatureProxy.h"
#include "DbAccess/DbGeneral/FeatureProxyInterfaces.h"

typedef FeatureProxy<DbAreaFeature, AreaFeatureProxy> AreaFeatureProxyFD;
typedef FeatureProxy<DbLineFeature, LineFeatureProxy> LineFeatureProxyFD;

namespace MapFeatureProxies {
// A new proxy of the factory (null factory, or a proxy that is no FeatureProxy: assertion
// failure and null); the caller owns it.
std::unique_ptr<AreaFeatureProxyFD> CreateAreaProxy(FeatureProxyFactory* factory);
std::unique_ptr<LineFeatureProxyFD> CreateLineProxy(FeatureProxyFactory* factory);

// Places a proxy on the record of an area that is kept elsewhere (dbCursor::adopt: the record is
// moved in, not copied) for the life of the object, and then gives the record back; the proxy's
// decoded values are forgotten both times.
//
//     { MapFeatureProxies::Placed on(*proxy, id, kept); use(proxy->GetAttributeWT()); }
class Placed {
public:
    Placed(AreaFeatureProxyFD& proxy, oid_t id, DbAreaFeature& record) : m_proxy(proxy), m_id(id), m_record(record)
    {
        m_proxy.ResetCache();
        m_proxy.m_cursor.adopt(m_id, m_record);
    }
    ~Placed()
    {
        m_proxy.ResetCache();
        m_proxy.m_cursor.adopt(m_id, m_record);
    }
    Placed(const Placed&) = delete;
    Placed& operator=(const Placed&) = delete;

private:
    AreaFeatureProxyFD& m_proxy;
    oid_t m_id;
    DbAreaFeature& m_record;
};
} // namespace MapFeatureProxies
