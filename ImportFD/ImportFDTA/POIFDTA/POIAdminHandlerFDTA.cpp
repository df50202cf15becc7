/*
 * Gives a POI its administrative unit by way of the road line its point feature lies on. The
 * factory function picks the handler by country. In the US handler,
 * AssignAdministrativeFromFeature follows the point's relationships to a line, LocalityKeyOfLine
 * turns that line into a text key, and the key selects the DbAdministrative record. A step that
 * finds nothing skips the relationship and leaves the POI as it was.
 */
#include "ImportFD/ImportFDTA/POIFDTA/POIAdminHandlerFDTA.h"

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseGDF/DBHelper/GDFName.h"
#include "DatabaseInterface/DatabaseGDF/DBHelper/OfficialCodeHierarchy.h"
#include "DatabaseInterface/DatabaseGDF/DbLocality.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DbAccess/DbAccessFDTA/AdministrativeContainerFDTA.h"
#include "DbAccess/DbAccessFDTA/LineFeatureProxyFDTA.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/SmallestUnitPathFDTA.h"
#include "Tailor/AssertionHandler.h"

namespace {

const char* const kPOIAdminHandlerFDTASource = "USPOIAdminHandlerFDTA";
constexpr uint16_t kPOIAdminHandlerFDTAPointOnLine = 1022;

} // namespace

// Accepts only a relationship of exactly two parts, the line (category 2) first and the point
// (category 1) second. Each broken rule is reported under its own number: with firstLine 70, a
// wrong count gives 70, a wrong first part 71, a wrong second part 72. The output is written only
// once the shape has passed, and a null line still gives false.
bool ReadPointLineRelationshipFDTA(const DbRelationshipUse& use, const char* source, int firstLine,
                                   dbReference<DbLineFeature>& line)
{
    DbRelationship relationship;
    if (use.m_relationship.isNull() || !load(use.m_relationship, relationship))
        return false;
    if (relationship.m_partList.size() != 2) {
        AssertionFailed(source, firstLine);
        return false;
    }
    if (relationship.m_partList[0].m_featureCategory != 2) {
        AssertionFailed(source, firstLine + 1);
        return false;
    }
    if (relationship.m_partList[1].m_featureCategory != 1) {
        AssertionFailed(source, firstLine + 2);
        return false;
    }
    line = relationship.m_partList[0].m_line;
    return !line.isNull();
}

POIAdminHandlerFI* CreatePOIAdminHandlerFDTA(uint8_t countryId)
{
    switch (countryId) {
    case 10:  // Puerto Rico
    case 100: // USA
    case 210: // Australia
        return new USPOIAdminHandlerFDTA;
    default:
        return new DefaultPOIAdminHandlerFDTA;
    }
}

std::string USPOIAdminHandlerFDTA::LocalityKeyOfLine(const dbReference<DbLineFeature>& line)
{
    LineFeatureProxyFDTA proxy;
    if (proxy.SelectAt(line) == nullptr)
        return {};
    VyArray<SmallestUnitPathFIPtr> paths;
    bool northAmerica = false;
    proxy.GetAdministrativeContainers(paths, northAmerica);
    // Only the first path is used, even when the line has several.
    if (paths.GetSize() == 0 || paths[0].IsNull())
        return {};
    const auto* path = dynamic_cast<const SmallestUnitPathFDTA*>(paths[0].Get());
    const auto* locality = path != nullptr && !path->m_locality.IsNull()
                               ? dynamic_cast<const AdministrativeContainerFDTA*>(path->m_locality.Get())
                               : nullptr;
    if (locality == nullptr || locality->m_localityRef == 0)
        return {};
    DbLocality record;
    if (!load(dbReference<DbLocality>(locality->m_localityRef), record))
        return {};
    OfficialCodeHierarchy hierarchy;
    path->GetOfficialCodeHierarchy(hierarchy);
    VyArrayExtL<GDFName> nameKey;
    record.AppendNameKey(false, nameKey);
    // A hierarchy text A and a name B give "A;B". The separator is added even without a name, so a
    // key built here is not empty and callers can take an empty string as failure. The text must
    // match the stored m_officialCodeHierarchy exactly.
    std::string key = hierarchy.ToStdString() + ";";
    if (!nameKey.IsEmpty())
        key += nameKey[0].GetTextString();
    return key;
}

void USPOIAdminHandlerFDTA::AssignAdministrativeFromFeature(DbPOI& poi, const DbPointFeature& point)
{
    for (const DbRelationshipUse& use : point.m_usedInRelationship) {
        if (use.m_relationshipCode != kPOIAdminHandlerFDTAPointOnLine)
            continue;
        dbReference<DbLineFeature> line;
        if (!ReadPointLineRelationshipFDTA(use, kPOIAdminHandlerFDTASource, 70, line))
            continue;
        const std::string key = LocalityKeyOfLine(line);
        if (key.empty())
            continue;
        dbCursor<DbAdministrative> administratives;
        const int found = administratives.select(dbQuery("m_officialCodeHierarchy=", key));
        // No match and several matches are both reported. With several, the cursor's current
        // record is still used; with none, the POI keeps its value.
        if (found != 1)
            AssertionFailed(kPOIAdminHandlerFDTASource, 104);
        // The loop goes on after a hit, so a later relationship that also finds a record replaces
        // this one.
        if (found >= 1)
            poi.m_administrative = administratives.currentRef();
    }
}
