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
} // namespace MapFeatureProxies
