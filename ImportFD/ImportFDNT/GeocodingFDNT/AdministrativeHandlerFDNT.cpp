/*
 * Builds the tree of administratives from official code hierarchies and hands out the smallest
 * units that hang on it. CreateAdministrative goes from the country down and carries the oid of
 * each level on as the parent of the next; GetSmallestUnit resolves a path to such an
 * administrative and finds or adds the unit of its zip. Level-1 paths also collect links in
 * m_alternativeLinks, which stay in memory until WriteAlternativeLinks stores them, so that call
 * has to come after the last GetSmallestUnit. The maps of countries, zips and units spare repeated
 * database reads and live as long as the handler.
 */
#include "ImportFD/ImportFDNT/GeocodingFDNT/AdministrativeHandlerFDNT.h"

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAlternativeAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbCountry.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbWorld.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DbAccess/DbAccessFDNT/AreaFeatureProxyFDNT.h"
#include "DbAccess/DbAccessFDNT/ComplexFeatureProxyFDNT.h"
#include "Import/GeocodingFI/NameWriterFI.h"
#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDNT/RegionalSettingsManagerFDNT.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/CityCentreFDNT.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/PostProcessingFDNT/AdministrativePostProcessorFDNT.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/AdministrativeHandlerFDTA.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/PostProcessingFDTA/AdministrativePostProcessorFDTA.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kAdministrativeHandlerFDNTSource = "AdministrativeHandlerFDNT";
constexpr int32_t kOrder8Class = 1119;
constexpr uint8_t kGreatBritain = 44;

std::string TextOf(GDFName name)
{
    return name.GetText();
}

// Gives an empty text both for a record without names and for a first name that can't be loaded,
// so callers can't tell the two apart.
std::string FirstNameTextFDNT(const DbAdministrative& a)
{
    DbString first;
    if (!a.m_names.empty() && load(a.m_names[0], first))
        return first.m_text;
    return std::string();
}

// The feature of one hierarchy level as the build reads it.
struct Level {
    enum Kind { Area, Complex, Virtual } kind = Virtual;
    VyArrayExtL<GDFName> officialNames;
    VyArrayExtL<GDFName> alternateNames;
    bool order8 = false;
    uint8_t virtualNumber = 0;
};
} // namespace

AdministrativeHandlerFDNT::AdministrativeHandlerFDNT() = default;
AdministrativeHandlerFDNT::~AdministrativeHandlerFDNT() = default;

AdministrativePostProcessorFI* AdministrativeHandlerFDNT::CreatePostProcessor()
{
    return new AdministrativePostProcessorFDNT();
}

// The entry is cached even when the country or its code can't be loaded; such an administrative
// keeps id 0 and an empty ISO code while the handler lives. The returned reference stays valid
// when further entries are added, because an unordered_map doesn't move its elements.
const AdministrativeHandlerFDNT::CountryInfo& AdministrativeHandlerFDNT::CountryOf(oid_t administrative)
{
    auto it = m_countries.find(administrative);
    if (it != m_countries.end())
        return it->second;
    CountryInfo info;
    DbAdministrative country;
    if (load(DbAdministrative::GetCountryArea(dbReference<DbAdministrative>(administrative)), country)) {
        dbReference<DbCountryCode> codeRef;
        country.GetCountryCode(codeRef);
        DbCountryCode code;
        if (load(codeRef, code)) {
            info.id = code.m_id;
            info.iso3 = code.m_iso3;
        }
    }
    return m_countries.emplace(administrative, info).first->second;
}

// Returns the oid of the deepest level, or 0 for a hierarchy without levels and when a lower level
// can't be inserted or its parent can't be loaded. Levels completed before such a stop stay
// entered, and a later call finds them by their text.
oid_t AdministrativeHandlerFDNT::CreateAdministrative(const OfficialCodeHierarchy& hierarchy)
{
    NameWriterFI* writer = GetNameWriter();
    AreaFeatureProxyFDNT area;
    ComplexFeatureProxyFDNT complex;
    CityCentreSearchFDNT search(m_cityCentreDistribution);
    oid_t parent = 0;
    std::string text;
    std::vector<std::string> codes;
    for (int i = 0; i < hierarchy.GetLevelCount(); ++i) {
        const std::string code = TextOf(hierarchy.GetCode(i));
        // The text grows by one code per level and is the key of the lookup below: codes A, B and
        // C give "A", "A;B" and "A;B;C". The same code under two parents therefore stays two
        // administratives.
        text += (i ? ";" : "") + code;
        codes.push_back(code);

        // The level's feature and names.
        Level level;
        // Stays null for complex and virtual levels and for an area that can't be selected, which
        // keeps the city-centre search off further down.
        const DbAreaFeature* areaRecord = nullptr;
        if (hierarchy.HasRefA(i)) {
            level.kind = Level::Area;
            areaRecord = area.SelectAt(hierarchy.GetRefA(i));
            if (areaRecord != nullptr) {
                level.order8 = areaRecord->m_featureClassCode == kOrder8Class;
                level.officialNames = area.GetOfficialNames();
                level.alternateNames = area.GetAlternateNames();
            }
        } else if (hierarchy.HasRefB(i)) {
            level.kind = Level::Complex;
            if (const DbComplexFeature* record = complex.SelectAt(hierarchy.GetRefB(i))) {
                level.order8 = record->m_featureClassCode == kOrder8Class;
                level.officialNames = complex.GetOfficialNames();
                level.alternateNames = complex.GetAlternateNames();
            }
        } else if (hierarchy.IsVirtualLevel(i) && !hierarchy.HasLocality(i)) {
            GDFName name;
            hierarchy.GetVirtualAdministrative(i, level.virtualNumber, name);
            level.officialNames.Add(name);
        } else {
            AssertionFailed(kAdministrativeHandlerFDNTSource, 192);
        }
        oid_t known = 0;
        // A level found here only becomes the parent of the next one: it isn't written, counted or
        // logged again.
        if (FindAdministrative(text, known)) {
            parent = known;
            continue;
        }
        const std::string firstName = level.officialNames.IsEmpty() ? code : TextOf(level.officialNames[0]);

        dbReference<DbAdministrative> ref;
        DbAdministrative record;
        DbAdministrative above;
        const dbReference<DbAdministrative> aboveRef(parent);
        uint8_t countryId = 0;
        std::string iso3;
        if (i == 0) {
            if (AddCountryToWorld(firstName, ref)) {
                parent = ref.getOid();
                continue;
            }
            // Unlike a lower level, the country isn't inserted here. Its reference comes from
            // AddCountryToWorld, and the record is loaded so that whatever isn't set below is kept
            // when it is written back.
            load(ref, record);
            uint8_t unit = 0;
            // The cursor still stands on the feature selected for this level, so the ISO code and
            // the speed unit come from the same record as the names. A complex feature that
            // couldn't be selected takes the other branch.
            if (level.kind == Level::Complex && complex.m_cursor.get() != nullptr) {
                iso3 = complex.m_cursor.get()->m_isoCountryCode;
                if (iso3.empty())
                    AssertionFailed(kAdministrativeHandlerFDNTSource, 262);
                GDFName unitName;
                if (!complex.GetUnitOfMeasurement(unitName))
                    AssertionFailed(kAdministrativeHandlerFDNTSource, 267);
                unit = SpeedLimitUnitOf(TextOf(unitName));
                if (DbCountryCode::FindByISO3Code(iso3, countryId) != 1)
                    AssertionFailed(kAdministrativeHandlerFDNTSource, 280);
            } else {
                // The virtual Great Britain level (a country of another kind is reported there).
                if (level.virtualNumber != kGreatBritain)
                    AssertionFailed(kAdministrativeHandlerFDNTSource, 254);
                countryId = kGreatBritain;
                unit = 1;
            }
            // The names can be written only now, because WriteNames takes the country id that the
            // branches above settle.
            record.m_names = writer->WriteNames(level.officialNames, countryId);
            FillCountryRecord(record.m_country, countryId, unit,
                              RegionalSettingsManagerFDNT::Instance().GetFlavourSettings(countryId));
        } else {
            // An empty record is inserted first to get a reference that the parent can list as its
            // child; the contents follow with the update at the end of the level.
            ref = insert(DbAdministrative());
            if (ref.isNull()) {
                AssertionFailed(kAdministrativeHandlerFDNTSource, 216);
                return 0;
            }
            if (!load(aboveRef, above))
                return 0;
            record.m_parent = aboveRef;
            // The parent is asked because the new administrative has no stored link to a country
            // yet.
            const CountryInfo& country = CountryOf(parent);
            countryId = country.id;
            iso3 = country.iso3;
            record.m_names = writer->WriteNames(level.officialNames, countryId);
            writer->PutDefaultLanguageFirst(record.m_names, iso3.c_str());
            above.AddChild(ref);
        }
        record.m_officialCodeHierarchy = text;
        record.m_isAnonymouse = false;
        if (level.kind != Level::Virtual) {
            // Alternate names go behind the official ones, so an official name, where there is
            // one, stays first. FirstNameTextFDNT depends on this for the log and for the parent
            // name given to the city-centre search.
            const dbArray<dbReference<DbString>> alternates = writer->WriteNames(level.alternateNames, countryId);
            record.m_names.insert(record.m_names.end(), alternates.begin(), alternates.end());
        }
        record.m_rect = dbRectangle();
        if (level.order8) {
            record.m_order8 = insert(DbOrder8());
            if (!record.IsOrder8())
                AssertionFailed(kAdministrativeHandlerFDNTSource, 345);
        } else if (record.IsOrder8()) {
            AssertionFailed(kAdministrativeHandlerFDNTSource, 350);
        }
        if (i > 0 && areaRecord != nullptr && !level.order8) {
            // This is the parent's stored first name, which for a parent below the country follows
            // its language order, whereas firstName is the first official name as the feature
            // gives it.
            const std::string parentName = FirstNameTextFDNT(above);
            const CityCentreSearchFDNT::Result centre = search.Find(area, firstName, parentName);
            record.m_cityCenter = centre.position;
            record.m_population = centre.population1;
            record.m_cityCenterValid = !centre.estimated;
            const bool cities = RegionalSettingsManagerFDNT::Instance().GetFlavourSettings(countryId).AreBuiltUpAreasCities();
            // Where built-up areas are no cities and a centre bears the parent's name, the flag
            // may belong to the parent and is held back here. That holds even when the parent is
            // no order-8 area and so doesn't take the flag either.
            if (cities || !centre.found2)
                record.m_isCapitalOfCountry = centre.capital;
            if (!cities && centre.found2 && above.IsOrder8()) {
                // The newest centre wins. With a valid centre at (10, 20) on the parent, a child
                // that finds (10, 21) logs the message and replaces it, while one that finds (10,
                // 20) again logs nothing and still sets the population anew.
                if (above.m_cityCenterValid && above.m_cityCenter != centre.position2)
                    XLogger::Instance()->Log(XLOG_PROGRESS,
                                             "Error: Multiple CityCentre for Administrative [%s], oldCityCentre: "
                                             "X=%d, Y=%d, newCityCentre: X=%d, Y=%d.",
                                             above.m_officialCodeHierarchy.c_str(), int(above.m_cityCenter.m_x),
                                             int(above.m_cityCenter.m_y), int(centre.position2.m_x),
                                             int(centre.position2.m_y));
                above.m_cityCenter = centre.position2;
                above.m_cityCenterValid = true;
                above.m_population = centre.population2;
                if (countryId != kGreatBritain || parentName == "LONDON")
                    above.m_isCapitalOfCountry = centre.capital;
            }
        }
        // The parent is written once, after AddChild and a possible city centre have both changed
        // this copy. Without this update the new level would hang on its parent, but the parent
        // wouldn't list it.
        if (i > 0)
            update(aboveRef, above);

        CountLevel(i);
        std::string logged = firstName;
        if (!level.officialNames.IsEmpty()) {
            // The stored name is preferred for the log because it can differ from the feature's
            // first one once the default language has been moved to the front.
            const std::string written = FirstNameTextFDNT(record);
            if (!written.empty())
                logged = written;
        }
        AdministrativeHandlerFDTA::LogCreation(codes, logged, kAdministrativeHandlerFDNTSource, 465);
        EnterAdministrative(text, ref.getOid());
        update(ref, record);
        parent = ref.getOid();
    }
    return parent;
}

// Gives a null reference when the path leads to no administrative or its record can't be loaded.
// An empty zip is a key like any other, so the paths of one administrative that have no postal
// code share one unit.
dbReference<DbSmallestUnit> AdministrativeHandlerFDNT::GetSmallestUnit(const SmallestUnitPathFIPtr& path)
{
    const oid_t administrative = ResolvePathAdministrative(path);
    if (administrative == 0)
        return {};
    const std::string zip = ZipOf(*path);
    const bool level1 = path->IsLevel1Path();
    // A unit met before is found again and nothing is written (a level-1 path marks and links).
    const auto known = m_knownUnits.find({administrative, zip});
    if (!level1 && known != m_knownUnits.end())
        return known->second;
    const dbReference<DbAdministrative> ref(administrative);
    DbAdministrative area;
    if (!load(ref, area))
        return {};
    if (level1)
        area.m_isAnonymouse = true;
    // A unit below an order-8 area belongs to that area, which numbers the units of its whole
    // branch; it is listed by the administrative of its path.
    dbReference<DbAdministrative> owner = ref;
    // Climbs on a copy, so area itself stays unchanged. With administrative 7 below 5 below the
    // order-8 area 3, above goes from 7 to 5 to 3 and owner changes from 7 to 3. The loop doesn't
    // start when 7 is itself an order-8 area, and owner stays 7 when the climb reaches the
    // country, a root or a record that can't be loaded.
    for (DbAdministrative above = area; !above.IsOrder8() && !above.m_parent.isNull();) {
        const dbReference<DbAdministrative> parentRef = above.m_parent;
        if (!load(parentRef, above) || above.IsCountry())
            break;
        if (above.IsOrder8())
            owner = parentRef;
    }
    dbReference<DbSmallestUnit> unit;
    const bool existed = area.AddSmallestUnit(owner, zip, unit);
    // The area has changed only if a unit was added or the anonymous mark was set. It has to be
    // stored before AssignLevel1Unit, which can create administratives and in doing so load and
    // write this same area as a parent.
    if (!existed || level1)
        update(ref, area);
    if (level1)
        AssignLevel1Unit(path, unit);
    // On a repeated level-1 path the key is there already, and emplace leaves the first entry in
    // place.
    m_knownUnits.emplace(std::make_pair(administrative, zip), unit);
    return unit;
}

std::string AdministrativeHandlerFDNT::ZipOf(const SmallestUnitPathFI& path)
{
    const AdministrativeContainerFIPtr& postal = path.GetTopContainer();
    if (postal.IsNull() || !postal->HasAreaReference())
        return std::string();
    const oid_t id = postal->m_areaFeature.getOid();
    const auto known = m_postalZips.find(id);
    if (known != m_postalZips.end())
        return known->second;
    std::string zip;
    AreaFeatureProxyFDNT proxy;
    GDFName code;
    // An area that can't be selected or has no such name gives an empty zip, which is cached as
    // well, so the area isn't read a second time.
    if (proxy.SelectAt(postal->m_areaFeature) != nullptr && proxy.GetPsName(code))
        zip = TextOf(code);
    m_postalZips.emplace(id, zip);
    return zip;
}

// Finds or builds the administrative of the named area and notes the unit for it. The unit links
// wait in m_alternativeLinks, while the mark as an alternative area is stored at once.
void AdministrativeHandlerFDNT::AssignLevel1Unit(const SmallestUnitPathFIPtr& path,
                                                 const dbReference<DbSmallestUnit>& unit)
{
    if (!path->IsLevel1Path()) {
        AssertionFailed(kAdministrativeHandlerFDNTSource, 68);
        return;
    }
    AreaFeatureProxyFDNT proxy;
    if (proxy.SelectAt(path->GetLevel1Container()->m_areaFeature) == nullptr)
        return;
    OfficialCodeHierarchy hierarchy;
    proxy.GetOfficialCodeHierarchy(hierarchy);
    oid_t alternative = 0;
    // The key is the text of the whole hierarchy. On a miss the build walks all levels, takes over
    // those it knows and makes the absent ones.
    if (!FindAdministrative(hierarchy.ToStdString(), alternative))
        alternative = CreateAdministrative(hierarchy);
    // Counted ahead of the checks, so a call whose administrative or unit is null counts too.
    ++m_alternativeAdministrativeCount;
    if (alternative == 0 || unit.isNull())
        return;
    const dbReference<DbAdministrative> ref(alternative);
    DbAdministrative area;
    if (!load(ref, area))
        return;
    if (area.m_alternativeAdministrative.isNull()) {
        area.m_alternativeAdministrative = insert(DbAlternativeAdministrative());
        update(ref, area);
    }
    std::vector<dbReference<DbSmallestUnit>>& units = m_alternativeLinks[alternative];
    // A unit can come again through another call with a level-1 path; it is noted once and keeps
    // its first place in the order.
    for (const dbReference<DbSmallestUnit>& known : units)
        if (known == unit)
            return;
    units.push_back(unit);
}

// The map is ordered, so the areas are written by ascending oid. An area that can't be loaded is
// passed over. Because the map is emptied at the end, a second call writes just the links
// collected since the first.
void AdministrativeHandlerFDNT::WriteAlternativeLinks()
{
    for (const auto& [alternative, units] : m_alternativeLinks) {
        const dbReference<DbAdministrative> ref(alternative);
        DbAdministrative area;
        if (!load(ref, area))
            continue;
        DbAdministrative::UnitRefs list;
        for (const dbReference<DbSmallestUnit>& unit : units)
            list.Add(unit);
        AddAlternativeAdministratives(ref, area, list);
        update(ref, area);
    }
    m_alternativeLinks.clear();
}
