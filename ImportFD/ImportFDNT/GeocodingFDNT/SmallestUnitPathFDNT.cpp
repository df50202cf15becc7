/*
 * Puts together the official-code hierarchy of a unit path by moving one area proxy over the
 * containers of the path in turn. The level-3 area supplies the base, and the level-2 and level-1
 * areas, each optional, are appended in that order.
 */
#include "ImportFD/ImportFDNT/GeocodingFDNT/SmallestUnitPathFDNT.h"

#include "DatabaseInterface/DatabaseGDF/DBHelper/OfficialCodeHierarchy.h"
#include "DbAccess/DbAccessFDNT/AreaFeatureProxyFDNT.h"
#include "Tailor/AssertionHandler.h"

namespace {

const char* const kSmallestUnitPathFDNTSource = "SmallestUnitPathFDNT";

// Positions the proxy on the container's area; false when it has none or it cannot be read.
bool GoTo(AreaFeatureProxyFDNT& proxy, const AdministrativeContainerFIPtr& container)
{
    if (container.Get() == nullptr || !container->HasAreaReference())
        return false;
    // One proxy serves several areas, so its cache is cleared before the cursor moves; otherwise
    // values kept from the previous area could be taken for the new one.
    proxy.ResetCache();
    return proxy.m_cursor.at(container->m_areaFeature) != nullptr;
}

} // namespace

SmallestUnitPathFDNT::SmallestUnitPathFDNT(const AdministrativeContainerFIPtr& postalArea,
                                           const AdministrativeContainerFIPtr& level3,
                                           const AdministrativeContainerFIPtr& level2,
                                           const AdministrativeContainerFIPtr& level1)
    : SmallestUnitPathFI(postalArea, level3, level2, level1)
{
}

SmallestUnitPathFDNT::~SmallestUnitPathFDNT() = default;

void SmallestUnitPathFDNT::GetOfficialCodeHierarchy(OfficialCodeHierarchy& out) const
{
    AreaFeatureProxyFDNT area;
    if (!GoTo(area, m_level3)) {
        // Every Navteq path has its order-8 area.
        AssertionFailed(kSmallestUnitPathFDNTSource, 60);
        return;
    }
    area.GetOfficialCodeHierarchy(out);
    GDFName code;
    if (GoTo(area, m_level2)) {
        area.GetOfficialCode(false, code);
        // An empty code is only reported; the level is appended all the same.
        if (code.Resolve().Text().GetLength() == 0)
            AssertionFailed(kSmallestUnitPathFDNTSource, 72);
        out.AppendLevelA(m_level2->m_areaFeature, GDFName(code.Text(), MrString()));
    }
    // Does not depend on level 2: without it, this level directly follows the base hierarchy.
    if (GoTo(area, m_level1)) {
        area.GetOfficialCode(true, code);
        if (code.Resolve().Text().GetLength() == 0)
            AssertionFailed(kSmallestUnitPathFDNTSource, 84);
        out.AppendLevelA(m_level1->m_areaFeature, code);
    }
}
