/*
 * Builds the stored address hierarchy that the geocoding tests expect out of official code
 * hierarchies and test-set house-number ranges. CreateAdministrative walks a hierarchy from the
 * country down and uses the base class's lookup by code text, so an area met on many roads is
 * inserted once. GetSmallestUnit hangs postal units below the area that a path resolves to and
 * remembers them in a map of its own. The post-processor starts from the stored world record, so
 * the countries have to be in the database before it runs.
 */
#include "TestGeocodingFlavour.h"

#include <utility>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbCountry.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbWorld.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseGDF/DbAreaFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbComplexFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/ComplexFeatureProxyFDTA.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/SmallestUnitPathFDTA.h"

namespace {
constexpr int32_t kOrder8Class = 1119;

// What the GDF feature behind one hierarchy level contributes. An area feature fills the names and
// the order8 flag, a complex feature the names and the ISO code; if the level has no reference or
// the record is not found, the defaults stay.
struct LevelFeature {
    VyArray<GDFName> names;
    std::string iso3;
    bool order8 = false;
};

// The area reference wins over the complex one, which is not tried even when the area record
// cannot be found. The cursor has to stand on the record before the names are asked for, since the
// proxy reads them from there.
LevelFeature ReadLevel(const OfficialCodeHierarchy& h, int level)
{
    LevelFeature out;
    if (h.HasRefA(level)) {
        AreaFeatureProxyFDTA area;
        area.ResetCache();
        if (const DbAreaFeature* a = area.m_cursor.at(h.GetRefA(level))) {
            out.order8 = a->m_featureClassCode == kOrder8Class;
            for (GDFName& n : area.GetOfficialNames())
                out.names.Add(n);
        }
    } else if (h.HasRefB(level)) {
        ComplexFeatureProxyFDTA complex;
        complex.ResetCache();
        if (const DbComplexFeature* c = complex.m_cursor.at(h.GetRefB(level))) {
            out.iso3 = c->m_isoCountryCode;
            for (GDFName& n : complex.GetOfficialNames())
                out.names.Add(n);
        }
    }
    return out;
}
} // namespace

// Ranges are looked up by the object id of the line feature the proxy's cursor stands on. A road
// element without an entry adds nothing and still counts as success.
bool TestHouseNumberHandler::CollectRanges(LineProxyFI& line, bool reversed, HouseNumberRanges& out)
{
    auto it = m_setup.ranges.find(line.m_cursor.currentRef().getOid());
    if (it == m_setup.ranges.end())
        return true;
    for (DbHouseNumberRange r : it->second) {
        // The loop variable is a copy, so the test's own table keeps the direction of the line. A
        // left range 1 to 9 on a reversed element comes out as a right range 9 to 1.
        if (reversed) {
            r.m_leftSide = !r.m_leftSide;
            std::swap(r.m_firstNumber, r.m_lastNumber);
        }
        out.Add(r);
    }
    return true;
}

// Returns the object id of the deepest level, or 0 for a hierarchy without levels. The text grows
// with each level, and each prefix is a key of its own: "276", then "276;09", then
// "276;09;9162000".
oid_t TestAdministrativeHandler::CreateAdministrative(const OfficialCodeHierarchy& hierarchy)
{
    oid_t parent = 0;
    uint8_t countryId = 0;
    std::string text;
    for (int level = 0; level < hierarchy.GetLevelCount(); ++level) {
        GDFName code = hierarchy.GetCode(level);
        text += (level == 0 ? "" : ";") + std::string(code.GetText());
        oid_t known = 0;
        LevelFeature feature;
        const bool found = FindAdministrative(text, known);
        // The GDF feature is read only for a level not yet entered; known levels need just their
        // id.
        if (!found)
            feature = ReadLevel(hierarchy, level);
        if (level == 0) {
            dbReference<DbAdministrative> countryRef;
            if (found) {
                countryRef = dbReference<DbAdministrative>(known);
            } else {
                const std::string first = feature.names.IsEmpty() ? text : feature.names[0].GetText();
                // A country the world already holds keeps its names and code and is only entered
                // under this text. A new one is completed here, first its DbCountry record, then
                // the administrative with names and hierarchy.
                const bool existed = AddCountryToWorld(first, countryRef);
                if (!existed) {
                    countryId = DbCountryCode::GetIdByISO3Code(feature.iso3);
                    DbAdministrative country;
                    load(countryRef, country);
                    DbCountry record;
                    load(country.m_country, record);
                    record.m_countryCode = countryId;
                    update(country.m_country, record);
                    country.m_names = GetNameWriter()->WriteNames(feature.names, countryId);
                    country.m_officialCodeHierarchy = text;
                    update(countryRef, country);
                    CountLevel(0);
                }
                EnterAdministrative(text, countryRef.getOid());
            }
            // The code is read back from the stored record because a country found by the lookup
            // never passed through the branch that sets countryId, and the names of all deeper
            // levels are written with it.
            DbAdministrative country;
            DbCountry record;
            if (load(countryRef, country) && load(country.m_country, record))
                countryId = record.m_countryCode;
            parent = countryRef.getOid();
            continue;
        }
        if (found) {
            parent = known;
            continue;
        }
        DbAdministrative area;
        area.m_parent = dbReference<DbAdministrative>(parent);
        area.m_names = GetNameWriter()->WriteNames(feature.names, countryId);
        area.m_officialCodeHierarchy = text;
        if (feature.order8)
            area.m_order8 = insert(DbOrder8());
        // The child is inserted first because the parent's child list needs its reference. The
        // parent is then loaded afresh, so children added by earlier calls are kept, and written
        // back.
        const dbReference<DbAdministrative> ref = insert(area);
        DbAdministrative above;
        load(dbReference<DbAdministrative>(parent), above);
        above.AddChild(ref);
        update(dbReference<DbAdministrative>(parent), above);
        EnterAdministrative(text, ref.getOid());
        CountLevel(level);
        parent = ref.getOid();
    }
    return parent;
}

// Gives a null reference when the path resolves to no administrative. Otherwise a unit is
// identified by area and postal code together, so one postal code in two municipalities makes two
// units.
dbReference<DbSmallestUnit> TestAdministrativeHandler::GetSmallestUnit(const SmallestUnitPathFIPtr& path)
{
    const oid_t administrative = ResolvePathAdministrative(path);
    if (administrative == 0)
        return {};
    std::string zip;
    if (const auto* ta = dynamic_cast<const SmallestUnitPathFDTA*>(path.Get()))
        zip = ta->GetPostalInfo().m_postalCode.Text().ToLatin1();
    auto known = m_units.find({administrative, zip});
    if (known != m_units.end())
        return known->second;
    const dbReference<DbAdministrative> ref(administrative);
    DbAdministrative area;
    load(ref, area);
    dbReference<DbSmallestUnit> unit;
    // The area is a loaded copy, so a change to its unit list lasts only through the update, made
    // when the call returns false.
    if (!area.AddSmallestUnit(ref, zip, unit))
        update(ref, area);
    m_units.emplace(std::make_pair(administrative, zip), unit);
    return unit;
}

AdministrativePostProcessorFI* TestAdministrativeHandler::CreatePostProcessor()
{
    return new TestPostProcessor(m_setup);
}

// The run is counted even when nothing follows: unless there is exactly one world record, the
// shared steps are left out.
void TestPostProcessor::Run(AdministrativeHandlerFI&)
{
    ++m_setup.postProcessorRuns;
    dbCursor<DbWorld> worlds;
    if (worlds.select() != 1)
        return;
    const DbWorld world = *worlds.get();
    for (const dbReference<DbAdministrative>& country : world.m_countries) {
        PropagateCityCentres(country);
        UpdateOrder8s(country);
        UpdateAlternativeAdministratives(country);
    }
}
