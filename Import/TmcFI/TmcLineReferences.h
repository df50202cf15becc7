// The RDS-TMC references of GDF line features by combined line-feature id, through one
// line-feature proxy of the data flavour, thinned by the element filter. The assignment of
// routing edges and the exit and entrance pass each read their line features through one.
#pragma once

#include <cstdint>
#include <memory>

#include "DbAccess/DbGeneral/FeatureProxyInterfaces.h"

class RdsTmcFilter;

class TmcLineReferences {
public:
    // Creates the proxy (none without a factory: every Read then answers false).
    explicit TmcLineReferences(FeatureProxyFactory* factory);
    ~TmcLineReferences();
    TmcLineReferences(const TmcLineReferences&) = delete;
    TmcLineReferences& operator=(const TmcLineReferences&) = delete;

    // The references of the feature with the combined id, after the filter (when one is given),
    // in out. False (out empty) when no line feature has the id.
    bool Read(int64_t combinedId, const RdsTmcFilter* filter, VyArray<RdsTmcElementFI>& out);

private:
    std::unique_ptr<LineFeatureProxy> m_proxy;
};
