/*
 * Looks up a line feature by its combined id through one proxy that is kept between reads, and
 * copies its TMC elements to the caller, so that a filter shortens the copy and not the proxy's
 * own list.
 */
#include "Import/TmcFI/TmcLineReferences.h"

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DbAccess/DbGeneral/FeatureProxy.h"
#include "Import/TmcFI/RdsTmcFilter.h"

TmcLineReferences::TmcLineReferences(FeatureProxyFactory* factory)
    : m_proxy(factory != nullptr ? factory->CreateLineFeatureProxy() : nullptr)
{
}

TmcLineReferences::~TmcLineReferences() = default;

bool TmcLineReferences::Read(int64_t combinedId, const RdsTmcFilter* filter, VyArray<RdsTmcElementFI>& out)
{
    // Emptied before the first exit, so a failed read doesn't leave the caller with the elements
    // of an earlier feature.
    out.RemoveAll();
    if (m_proxy == nullptr)
        return false;
    // Every line proxy of the flavours is a FeatureProxy on DbLineFeature (FeatureProxy.h).
    auto* line = static_cast<FeatureProxy<DbLineFeature, LineFeatureProxy>*>(m_proxy.get());
    if (line->Select(dbQuery("m_combinedLineFeatureId=", combinedId)) < 1)
        return false;
    const VyArray<RdsTmcElementFI>& all = m_proxy->GetAllTmcElements();
    for (int i = 0; i < all.GetSize(); ++i)
        out.Add(all[i]);
    if (filter != nullptr)
        filter->Filter(out);
    return true;
}
