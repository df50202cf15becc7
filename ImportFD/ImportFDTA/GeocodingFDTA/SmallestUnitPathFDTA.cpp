/*
 * Builds, compares and hashes the chain of administrative containers that leads to a road
 * element's smallest unit. AppendPaths creates the paths; GetOfficialCodeHierarchy opens the
 * features their containers refer to and turns them into a code hierarchy. Equality takes in
 * postal info and locality besides what the base compares, while Hash looks at one container only,
 * so paths with equal hashes must still be compared. m_northAmerican and m_locality are read but
 * not set here: whoever fills them must do so before a hierarchy is asked for or paths are
 * compared.
 */
#include "ImportFD/ImportFDTA/GeocodingFDTA/SmallestUnitPathFDTA.h"

#include <cstring>

#include "DatabaseInterface/DatabaseGDF/DBHelper/OfficialCodeHierarchy.h"
#include "DbAccess/DbAccessFDTA/AdministrativeContainerFDTA.h"
#include "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/ComplexFeatureProxyFDTA.h"
#include "Tailor/AssertionHandler.h"

namespace {

const char* const kSmallestUnitPathFDTASource = "ImportFD/ImportFDTA/GeocodingFDTA/SmallestUnitPathFDTA";

// The locality of a container: 0 for a container that is not a TeleAtlas one.
uint32_t LocalityOf(const AdministrativeContainerFIPtr& container)
{
    const auto* fdta = dynamic_cast<const AdministrativeContainerFDTA*>(container.Get());
    return fdta != nullptr ? fdta->m_localityRef : 0;
}

// Postal codes and sub-codes compared by text.
bool SamePostalInfo(const CompositePostalInfoFDTA& a, const CompositePostalInfoFDTA& b)
{
    GDFName codeA = a.m_postalCode, codeB = b.m_postalCode;
    if (std::strcmp(codeA.GetText(), codeB.GetText()) != 0 || a.m_subCodes.GetSize() != b.m_subCodes.GetSize())
        return false;
    // Sub-codes are compared position by position, so the lists 01, 02 and 02, 01 count as
    // different.
    for (int i = 0; i < a.m_subCodes.GetSize(); ++i) {
        GDFName subA = a.m_subCodes[i], subB = b.m_subCodes[i];
        if (std::strcmp(subA.GetText(), subB.GetText()) != 0)
            return false;
    }
    return true;
}

bool SameLocality(const AdministrativeContainerFIPtr& a, const AdministrativeContainerFIPtr& b)
{
    if (a.IsNull() || b.IsNull())
        return a.IsNull() && b.IsNull();
    // Two distinct containers that are not TeleAtlas ones both read as locality 0 and so count as
    // the same.
    return a.Get() == b.Get() || LocalityOf(a) == LocalityOf(b);
}

} // namespace

SmallestUnitPathFDTA::SmallestUnitPathFDTA(const AdministrativeContainerFIPtr& level3,
                                           const AdministrativeContainerFIPtr& level2,
                                           const AdministrativeContainerFIPtr& level1)
    : SmallestUnitPathFI(AdministrativeContainerFIPtr(), level3, level2, level1)
{
}

SmallestUnitPathFDTA::~SmallestUnitPathFDTA() = default;

void SmallestUnitPathFDTA::GetOfficialCodeHierarchy(OfficialCodeHierarchy& out) const
{
    // Cleared first, so that a path without a usable level 3 leaves an empty hierarchy and not the
    // caller's old content.
    out.Clear();
    if (m_level3.IsNull() || !m_level3->HasReference()) {
        AssertionFailed(kSmallestUnitPathFDTASource, 84);
        return;
    }
    AreaFeatureProxyFDTA area;
    if (m_level3->m_kind == AdministrativeContainerFI::AreaFeature) {
        area.ResetCache();
        if (area.m_cursor.at(m_level3->m_areaFeature) != nullptr)
            area.GetOfficialCodeHierarchy(out);
    } else {
        ComplexFeatureProxyFDTA complex;
        complex.ResetCache();
        if (complex.m_cursor.at(m_level3->m_complexFeature) != nullptr)
            complex.BuildOfficialCodeHierarchy(out);
    }
    if (m_northAmerican)
        return;
    if (!m_level2.IsNull() && m_level2->HasAreaReference()) {
        // The proxy is used again for another feature, so its cache is reset before the cursor
        // moves.
        area.ResetCache();
        if (area.m_cursor.at(m_level2->m_areaFeature) != nullptr) {
            GDFName code;
            area.GetOfficialCode(false, code);
            if (!code.IsValid())
                AssertionFailed(kSmallestUnitPathFDTASource, 107);
            // An invalid code is reported, but its level is appended all the same. Level 2 goes in
            // before level 1 because the hierarchy runs from the outermost unit inwards.
            out.AppendLevelA(m_level2->m_areaFeature, GDFName(code.GetText(), ""));
        }
    }
    if (!m_level1.IsNull() && m_level1->HasAreaReference()) {
        area.ResetCache();
        if (area.m_cursor.at(m_level1->m_areaFeature) != nullptr) {
            GDFName code;
            area.GetOfficialCode(false, code);
            if (!code.IsValid())
                AssertionFailed(kSmallestUnitPathFDTASource, 118);
            out.AppendLevelA(m_level1->m_areaFeature, code.Resolve());
        }
    }
}

bool SmallestUnitPathFDTA::operator==(const SmallestUnitPathFI& other) const
{
    const auto* fdta = dynamic_cast<const SmallestUnitPathFDTA*>(&other);
    // Paths of other postal codes lead to other smallest units.
    if (fdta != nullptr && !SamePostalInfo(m_postalInfo, fdta->m_postalInfo))
        return false;
    if (!SmallestUnitPathFI::operator==(other))
        return false;
    // A path of another flavour carries no locality, so it can equal this one only while this one
    // has none either.
    if (fdta == nullptr)
        return m_locality.IsNull();
    return SameLocality(m_locality, fdta->m_locality);
}

bool SmallestUnitPathFDTA::MatchesLocality(const SmallestUnitPathFDTA& other) const
{
    if (!MatchesAdministrative(other))
        return false;
    return SameAdministrativeUnit(m_locality, other.m_locality);
}

uint32_t SmallestUnitPathFDTA::Hash() const
{
    AdministrativeContainerFIPtr deepest = GetAdministrativeContainer();
    if (deepest.IsNull())
        return 0;
    const oid_t oid =
        deepest->HasAreaReference() ? deepest->m_areaFeature.getOid() : deepest->m_complexFeature.getOid();
    // Ids that differ only in their low four bits share a hash: 0x1230 and 0x1238 both give 0x123.
    return uint32_t(oid) >> 4;
}

void SmallestUnitPathFDTA::AppendPaths(const AdministrativeContainerFIPtr& level3,
                                       const AdministrativeContainerFIPtr& level2,
                                       const VyArray<CompositePostalInfoFDTA>& postalInfos,
                                       VyArray<SmallestUnitPathFIPtr>& out)
{
    // Without postal infos the units still yield one path; three infos yield three.
    if (postalInfos.GetSize() == 0) {
        out.Add(SmallestUnitPathFIPtr(new SmallestUnitPathFDTA(level3, level2, AdministrativeContainerFIPtr())));
        return;
    }
    for (const CompositePostalInfoFDTA& info : postalInfos) {
        // SetPostalInfo belongs to the derived type, so it is called through this pointer before
        // the base-typed smart pointer takes the path over.
        auto* path = new SmallestUnitPathFDTA(level3, level2, AdministrativeContainerFIPtr());
        path->SetPostalInfo(info);
        out.Add(SmallestUnitPathFIPtr(path));
    }
}
