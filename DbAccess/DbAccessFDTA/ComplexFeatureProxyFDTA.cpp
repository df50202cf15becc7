/*
 * Caches the attributes of one complex feature and builds its chain of official codes up to the
 * topmost parent. HandleAttribute fills the members field by field, the getters call Load before
 * reading them, and ResetCache has to run before the proxy serves another record. A second proxy
 * climbs from parent to parent for the hierarchy, so the cursor and cache of this one stay as they
 * are. Smallest unit paths start from the current record, wrapped as an administrative container.
 */
#include "DbAccess/DbAccessFDTA/ComplexFeatureProxyFDTA.h"

#include <set>

#include "DatabaseInterface/DatabaseGDF/DBHelper/OfficialCodeHierarchy.h"
#include "DbAccess/DbAccessFDTA/AdministrativeContainerFDTA.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/SmallestUnitPathFDTA.h"
#include "VyCommon/XLogger.h"

using namespace AttributeIndexFDTA;

namespace {

const char* const kComplexFeatureProxyFDTASource = "DbAccess/DbAccessFDTA/ComplexFeatureProxyFDTA";

} // namespace

ComplexFeatureProxyFDTA::~ComplexFeatureProxyFDTA() = default;

void ComplexFeatureProxyFDTA::ResetCache()
{
    FeatureProxyFDTA::ResetCache();
    m_unitOfMeasurement = GDFName("", "");
    m_attribute4F.Clear();
    m_attributeIT.Clear();
}

// A missing unit is no failure for the caller: it is logged, "KPH" is handed out and the result is
// still true. The cached member is not changed by this.
bool ComplexFeatureProxyFDTA::GetUnitOfMeasurement(GDFName& unit)
{
    Load();
    if (m_unitOfMeasurement.IsValid()) {
        unit = m_unitOfMeasurement;
    } else {
        XLogger::Instance()->Log(0x10000001, "Cannot find Unit of Measurment on Complex Feature oid(%d)",
                                 int(m_cursor.currentId()));
        unit = GDFName("KPH", "");
    }
    return true;
}

// The reference points into the cache that ResetCache clears, so copy the value before moving the
// proxy to another record.
ValidInt& ComplexFeatureProxyFDTA::GetAttribute4F()
{
    Load();
    return m_attribute4F;
}

ValidInt& ComplexFeatureProxyFDTA::GetAttributeIT()
{
    Load();
    return m_attributeIT;
}

void ComplexFeatureProxyFDTA::HandleAttribute(const DbSegAttributeField& field)
{
    switch (ResolveFieldFDTA(field).m_index) {
    case AN:
        AppendNameOfFieldFDTA(field, m_alternateNames);
        break;
    case ON:
        AppendNameOfFieldFDTA(field, m_officialNames);
        break;
    case F4:
        m_attribute4F.Set(field.m_valueInt);
        break;
    case IT:
        m_attributeIT.Set(field.m_valueInt);
        break;
    // A value other than 1 or 2 leaves the unit as it was, which can lead to the "KPH" fallback of
    // GetUnitOfMeasurement.
    case F1:
        if (field.m_valueInt == 1)
            m_unitOfMeasurement = GDFName("KPH", "");
        else if (field.m_valueInt == 2)
            m_unitOfMeasurement = GDFName("MPH", "");
        break;
    default:
        break;
    }
}

void ComplexFeatureProxyFDTA::BuildOfficialCodeHierarchy(OfficialCodeHierarchy& hierarchy)
{
    const DbComplexFeature* start = m_cursor.get();
    if (start == nullptr) {
        AssertionFailed(kComplexFeatureProxyFDTASource, 160);
        return;
    }
    ComplexFeatureProxyFDTA walker;
    walker.ResetCache();
    DbComplexFeature* record = walker.m_cursor.at(m_cursor.currentRef());
    std::set<oid_t> visited;
    while (record != nullptr) {
        const dbReference<DbComplexFeature> ref = walker.m_cursor.currentRef();
        if (!visited.insert(ref.getOid()).second) {
            // The parent chain comes back to a feature already on it.
            AssertionFailed(kComplexFeatureProxyFDTASource, 171);
            break;
        }
        GDFName code;
        walker.GetOfficialCode(false, code);
        code.Resolve(); // the hierarchy compares and prints the texts
        if (!code.IsValid())
            AssertionFailed(kComplexFeatureProxyFDTASource, 177);
        // Parents go in front of their children: for a district in a region in a country the order
        // grows from district to region, district and then country, region, district. A feature
        // with an invalid code is entered too.
        hierarchy.PrependLevelB(ref, code);
        if (record->m_usedInComplexFeature.empty())
            break;
        if (record->m_usedInComplexFeature.size() > 1)
            XLogger::Instance()->Log(
                0x10000001, "Error: Administrative Complex Features %d belongs to more thant one other Complex Feature",
                int(ref.getOid()));
        // With several parents the first one is followed. The reference is copied because the
        // cursor is about to leave this record.
        const dbReference<DbComplexFeature> parent = record->m_usedInComplexFeature[0].m_complexFeature;
        // Drops what was cached for the child, so that it is not read as the parent's.
        walker.ResetCache();
        DbComplexFeature* next = walker.m_cursor.at(parent);
        if (next == nullptr) {
            AssertionFailed(kComplexFeatureProxyFDTASource, 190);
            break;
        }
        record = next;
    }
    // The walker still stands where the climb ended; a chain that does not end on class 1111 gets
    // no further entry.
    const DbComplexFeature* last = walker.m_cursor.get();
    if (last == nullptr || last->m_featureClassCode != 1111) {
        AssertionFailed(kComplexFeatureProxyFDTASource, 197);
        return;
    }
    if (last->m_isoCountryCode == "GBR")
        PrependGreatBritain(hierarchy);
}

void ComplexFeatureProxyFDTA::AppendSmallestUnitPaths(const VyArray<CompositePostalInfoFDTA>& postalInfos,
                                                      VyArray<SmallestUnitPathFIPtr>& paths)
{
    AppendSmallestUnitPaths(m_cursor.currentRef(), postalInfos, paths);
}

void ComplexFeatureProxyFDTA::AppendSmallestUnitPaths(const dbReference<DbComplexFeature>& complex,
                                                      const VyArray<CompositePostalInfoFDTA>& postalInfos,
                                                      VyArray<SmallestUnitPathFIPtr>& paths)
{
    // The complex feature stands where an order-8 area would: it is the path's level-3 unit.
    AdministrativeContainerFIPtr unit(new AdministrativeContainerFDTA(complex));
    // The second container is passed empty: the complex feature is the only unit given.
    SmallestUnitPathFDTA::AppendPaths(unit, AdministrativeContainerFIPtr(), postalInfos, paths);
}
