/*
 * Supplies the Navteq class table, the regional settings and the junction point selection to the
 * shared map element provider. Points are found by following links: the point, its relationship,
 * the complex feature there and that feature's lines. A point is taken when one line passes, and
 * dropped at the first link that does not hold.
 */
#include "ImportFD/ImportFDNT/MapDrawingFDNT/MapElementProviderFDNT.h"

#include "DatabaseInterface/DatabaseGDF/DbComplexFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDNT/RegionalSettingsManagerFDNT.h"
#include "Tailor/AssertionHandler.h"

namespace {
constexpr uint16_t kJunctionRelationship = 1029;
constexpr int32_t kIntersection = 4145;
constexpr uint8_t kMapElementProviderFDNTLinePart = 2;
constexpr uint8_t kComplexPart = 4;
constexpr uint8_t kMotorway = 1;
} // namespace

const int32_t MapFlavourFDNT::kAreaClassTable[] = {4310, -1,   -1,   3110, 9057, 7120, 7180, 7170, -1,
                                                   -1,   9050, 9051, -1,   7110, 7111, -1,   -1};
// Computed from the array, so an added entry is counted by itself; the table now gives 17. It has
// to stand in this file, because the header declares the array without a length.
const uint32_t MapFlavourFDNT::kAreaClassTableSize = sizeof kAreaClassTable / sizeof kAreaClassTable[0];

const RegionalSettingsFI& MapFlavourFDNT::Settings(const char* isoCountryCode)
{
    return RegionalSettingsManagerFDNT::Instance().GetSettings(isoCountryCode);
}

void MapElementProviderFDNT::GetPointFeatures(uint32_t zoomLevel, PointFeatureList& points)
{
    if (zoomLevel != kPointLevel)
        return;
    const char* const source = MapFlavourFDNT::kSource;
    dbQuery query;
    query.Add("m_featureClassCode=8000");
    AddImportRect(query);
    dbStream<DbPointFeature> s(query);
    while (const DbPointFeature* point = s.next()) {
        // The size test guards index 0. Only the first relationship counts: a point whose second
        // one is the junction relationship is passed over without a report.
        if (point->m_usedInRelationship.size() == 0 ||
            point->m_usedInRelationship[0].m_relationshipCode != kJunctionRelationship)
            continue;
        DbRelationship relationship;
        if (!load(point->m_usedInRelationship[0].m_relationship, relationship)) {
            AssertionFailed(source, 138); // no relationship to read through
            continue;
        }
        if (relationship.m_partList.size() != 2) {
            AssertionFailed(source, 138);
            continue;
        }
        const DbFeaturePart& second = relationship.m_partList[1];
        if (second.m_featureCategory != kComplexPart) {
            AssertionFailed(source, 139);
            continue;
        }
        DbComplexFeature complex;
        if (!load(second.m_complex, complex) || complex.m_featureClassCode != kIntersection) {
            AssertionFailed(source, 141);
            continue;
        }
        for (const DbFeaturePart& part : complex.m_partList) {
            if (part.m_featureCategory != kMapElementProviderFDNTLinePart)
                continue;
            DbLineFeature line;
            if (load(part.m_line, line) && line.m_generalAttributes.m_formOfWay == kMotorway &&
                line.m_generalAttributes.m_additionalInfo.size() != 0) {
                // The stream still stands on this point, so the reference is the right one.
                // Leaving the loop adds the point once, even when several lines qualify.
                points.Add(s.currentRef());
                break;
            }
        }
    }
}
