/*
 * Turns TeleAtlas code hierarchies and smallest-unit paths into stored administratives and their
 * postal units. Paths come in singly through GetSmallestUnit or in lists through
 * GetLocalitySmallestUnits; both settle the administrative first, running CreateAdministrative for
 * what is missing, and then ask UnitOf for the unit below it. What ties the steps together is the
 * semicolon-joined hierarchy text: a record is entered under its text once and found by it
 * afterwards. Stored records are changed by load, edit and update, so a copy loaded before another
 * method wrote the same record must not be written back. The member maps and sets keep what was
 * read or linked between calls.
 */
#include "ImportFD/ImportFDTA/GeocodingFDTA/AdministrativeHandlerFDTA.h"

#include <algorithm>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAlternativeAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbCountry.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DbAccess/DbAccessFDTA/AdministrativeContainerFDTA.h"
#include "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/ComplexFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/PointFeatureProxyFDTA.h"
#include "Import/GeocodingFI/NameWriterFI.h"
#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDTA/RegionalSettingsManagerFDTA.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/CityCentreFDTA.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/PostProcessingFDTA/AdministrativePostProcessorFDTA.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/SmallestUnitPathFDTA.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kAdministrativeHandlerFDTASource = "AdministrativeHandlerFDTA";
constexpr uint32_t kAdministrativeHandlerFDTACreation = 0x10000004;
constexpr uint32_t kAdministrativeHandlerFDTANorthAmerica = 0x10000100;
constexpr int32_t kAdministrativeHandlerFDTAOrder8Class = 1119;
constexpr uint8_t kAdministrativeHandlerFDTAGreatBritain = 44;
// Levels 0 to 6 have a log line.
constexpr size_t kLoggedLevels = 7;

// GetText gives a pointer and the parameter is a copy, so the text is returned as a string that
// owns its characters and outlives the copy.
std::string TextOfFDTA(GDFName name)
{
    return name.GetText();
}

// Takes a hierarchy text apart again: "276;09;9162000" gives three codes. LogCreation derives the
// level from the number of codes, and the locality code takes the first two as the parent's text.
std::vector<std::string> Codes(const std::string& hierarchy)
{
    VyArray<VyString> items;
    SplitSemicolonList(hierarchy.c_str(), items);
    std::vector<std::string> out;
    for (const VyString& item : items)
        out.emplace_back(item.c_str());
    return out;
}

// The feature of one hierarchy level as the build reads it.
struct LevelFDTA {
    // None marks a level that offers no usable source; the build stops there.
    enum Kind { None, Area, Complex, Virtual } kind = None;
    VyArrayExtL<GDFName> officialNames;
    VyArrayExtL<GDFName> alternateNames;
    bool order8 = false;
    // Filled for a Virtual level and left 0 for the other kinds.
    uint8_t virtualNumber = 0;
};

// Null when the path is of another type, so callers test the result before they read postal data,
// the locality or the anonymous mark.
const SmallestUnitPathFDTA* TeleAtlasPath(const SmallestUnitPathFI& path)
{
    return dynamic_cast<const SmallestUnitPathFDTA*>(&path);
}
} // namespace

// The comparison is exact: "mph" in lower case counts as unknown, is logged and yields 0.
uint8_t SpeedLimitUnitOf(const std::string& text)
{
    if (text == "MPH")
        return 1;
    if (text != "KPH")
        XLogger::Instance()->Log(XLOG_PROGRESS, "Unknown Speed Limit Unit: %s", text.c_str());
    return 0;
}

// The record must already be stored under ref. It is loaded first so that fields not set here keep
// their stored values through the update.
void FillCountryRecord(const dbReference<DbCountry>& ref, uint8_t countryId, uint8_t speedUnit, bool builtUpAreCities,
                       bool streetIndexOnOrder8, bool streetIndexOnBuiltUp)
{
    DbCountry country;
    load(ref, country);
    country.m_countryCode = countryId;
    country.m_speedLimitUnit = speedUnit;
    country.m_builtUpAreCities = builtUpAreCities;
    country.m_streetIndexOnOrder8 = streetIndexOnOrder8;
    country.m_streetIndexOnBuiltUp = streetIndexOnBuiltUp;
    update(ref, country);
}

AdministrativeHandlerFDTA::AdministrativeHandlerFDTA() = default;
AdministrativeHandlerFDTA::~AdministrativeHandlerFDTA() = default;

// The handler keeps no pointer to the new object, so its lifetime is in the caller's hands.
AdministrativePostProcessorFI* AdministrativeHandlerFDTA::CreatePostProcessor()
{
    return new AdministrativePostProcessorFDTA();
}

// The level is the number of codes less one: one code is the country, seven codes are level 6 and
// still get a line, eight are reported instead. An empty list logs nothing.
void AdministrativeHandlerFDTA::LogCreation(const std::vector<std::string>& codes, const std::string& name,
                                            const char* source, int line)
{
    if (codes.empty())
        return;
    if (codes.size() > kLoggedLevels) {
        AssertionFailed(source, line);
        return;
    }
    std::string joined;
    for (size_t i = 0; i < codes.size(); ++i)
        joined += (i ? " " : "") + codes[i];
    if (codes.size() == 1)
        XLogger::Instance()->Log(kAdministrativeHandlerFDTACreation, "Country created: [%s] %s", joined.c_str(),
                                 name.c_str());
    else
        XLogger::Instance()->Log(kAdministrativeHandlerFDTACreation, "Administrative(%d) created: [%s] %s",
                                 int(codes.size() - 1), joined.c_str(), name.c_str());
}

// Reads the parent afresh and writes it at once. A caller that still holds an older copy of the
// parent must not update it afterwards, or the new child would drop out of the list. A parent that
// does not load is left alone.
void AdministrativeHandlerFDTA::AddChildTo(oid_t parent, const dbReference<DbAdministrative>& child)
{
    const dbReference<DbAdministrative> parentRef(parent);
    DbAdministrative above;
    if (!load(parentRef, above))
        return;
    above.AddChild(child);
    update(parentRef, above);
}

// The returned reference stays valid while further areas are cached, because an unordered_map does
// not move its elements when it grows. The country's DbCountry has to be written before the first
// call for an area, since the answer is kept from then on.
const AdministrativeHandlerFDTA::CountryInfo& AdministrativeHandlerFDTA::CountryOf(oid_t area)
{
    auto it = m_countries.find(area);
    if (it != m_countries.end())
        return it->second;
    CountryInfo info;
    DbAdministrative country;
    if (load(DbAdministrative::GetCountryArea(dbReference<DbAdministrative>(area)), country)) {
        DbCountry record;
        if (load(country.m_country, record))
            info.id = record.m_countryCode;
        dbReference<DbCountryCode> codeRef;
        country.GetCountryCode(codeRef);
        DbCountryCode code;
        if (load(codeRef, code))
            info.iso3 = code.m_iso3;
    }
    // An area whose country cannot be loaded is cached as well, with id 0 and an empty ISO code.
    return m_countries.emplace(area, info).first->second;
}

// ---- the hierarchy build ----------------------------------------------------------------------

oid_t AdministrativeHandlerFDTA::CreateAdministrative(const OfficialCodeHierarchy& hierarchy)
{
    NameWriterFI* writer = GetNameWriter();
    // Both proxies stay on the feature of the current level until its city centre and population
    // are read near the end of the turn, so nothing in between may select another feature with
    // them.
    AreaFeatureProxyFDTA area;
    ComplexFeatureProxyFDTA complex;
    // Carries the administrative of the level above into each turn and is the result at the end; a
    // hierarchy without levels therefore gives 0.
    oid_t parent = 0;
    std::string text;
    std::vector<std::string> codes;
    for (int i = 0; i < hierarchy.GetLevelCount(); ++i) {
        const std::string code = TextOfFDTA(hierarchy.GetCode(i));
        if (!code.empty() && code[0] == '$')
            return 0;
        // Grows by one code per turn, so each level is looked up and entered under its own partial
        // text: "276", then "276;09", then "276;09;9162000".
        text += (i ? ";" : "") + code;
        codes.push_back(code);

        // The order of the tests decides the kind: an area reference wins over a complex one, and
        // both win over a virtual level. A virtual level that has a locality gets no kind.
        LevelFDTA level;
        if (hierarchy.HasRefA(i))
            level.kind = LevelFDTA::Area;
        else if (hierarchy.HasRefB(i))
            level.kind = LevelFDTA::Complex;
        else if (hierarchy.IsVirtualLevel(i) && !hierarchy.HasLocality(i))
            level.kind = LevelFDTA::Virtual;
        // Tested before the lookup, so a level without a kind ends the build even if its text has
        // been entered.
        if (level.kind == LevelFDTA::None) {
            AssertionFailed(kAdministrativeHandlerFDTASource, 160);
            return 0;
        }
        oid_t known = 0;
        // A known level is neither counted nor logged again; it just becomes the parent of the
        // next one.
        if (FindAdministrative(text, known)) {
            parent = known;
            continue;
        }

        // The level's feature.
        const DbAreaFeature* areaRecord = nullptr;
        const DbComplexFeature* complexRecord = nullptr;
        // A feature that cannot be selected does not end the build: the level is created without
        // names, city centre or population, and its code stands in as its name in the log line.
        if (level.kind == LevelFDTA::Area) {
            areaRecord = area.SelectAt(hierarchy.GetRefA(i));
            if (areaRecord != nullptr) {
                level.order8 = areaRecord->m_featureClassCode == kAdministrativeHandlerFDTAOrder8Class;
                level.officialNames = area.GetOfficialNames();
                level.alternateNames = area.GetAlternateNames();
            }
        } else if (level.kind == LevelFDTA::Complex) {
            complexRecord = complex.SelectAt(hierarchy.GetRefB(i));
            if (complexRecord != nullptr) {
                level.order8 = complexRecord->m_featureClassCode == kAdministrativeHandlerFDTAOrder8Class;
                level.officialNames = complex.GetOfficialNames();
                level.alternateNames = complex.GetAlternateNames();
            }
        } else {
            GDFName name;
            hierarchy.GetVirtualAdministrative(i, level.virtualNumber, name);
            level.officialNames.Add(name);
        }
        const std::string firstName = level.officialNames.IsEmpty() ? code : TextOfFDTA(level.officialNames[0]);

        dbReference<DbAdministrative> ref;
        DbAdministrative record;
        uint8_t countryId = 0;
        if (i == 0) {
            // True means that the world already has the country. The turn ends before
            // EnterAdministrative, so the text stays unentered and the next hierarchy of this
            // country comes through here again.
            if (AddCountryToWorld(firstName, ref)) {
                parent = ref.getOid();
                continue;
            }
            // The new country is loaded because its m_country reference is needed below to fill
            // the DbCountry.
            load(ref, record);
            uint8_t unit = 0;
            // The reports in this branch do not stop the build; the country is still written with
            // what was found.
            if (level.kind == LevelFDTA::Complex && complexRecord != nullptr) {
                const std::string iso3 = complexRecord->m_isoCountryCode;
                if (iso3.empty())
                    AssertionFailed(kAdministrativeHandlerFDTASource, 214);
                GDFName unitName;
                if (!complex.GetUnitOfMeasurement(unitName))
                    AssertionFailed(kAdministrativeHandlerFDTASource, 218);
                unit = SpeedLimitUnitOf(TextOfFDTA(unitName));
                if (DbCountryCode::FindByISO3Code(iso3, countryId) != 1)
                    AssertionFailed(kAdministrativeHandlerFDTASource, 226);
            } else if (level.kind == LevelFDTA::Virtual) {
                if (level.virtualNumber != kAdministrativeHandlerFDTAGreatBritain)
                    AssertionFailed(kAdministrativeHandlerFDTASource, 230);
                // A virtual level has no complex feature to read an ISO code or a unit of
                // measurement from, so the id and the speed unit (1, as for "MPH") are fixed here.
                countryId = kAdministrativeHandlerFDTAGreatBritain;
                unit = 1;
            } else {
                // A country is a complex feature or the virtual Great Britain level.
                AssertionFailed(kAdministrativeHandlerFDTASource, 235);
            }
            // The names wait until the country id is known, because the writer takes it as an
            // argument.
            record.m_names = writer->WriteNames(level.officialNames, countryId);
            FillCountryRecord(record.m_country, countryId, unit,
                              RegionalSettingsManagerFDTA::Instance().GetFlavourSettings(countryId));
        } else {
            // An empty record is stored first to obtain a reference that the parent can list; the
            // contents follow with the update at the end of the turn.
            ref = insert(DbAdministrative());
            if (ref.isNull()) {
                AssertionFailed(kAdministrativeHandlerFDTASource, 251);
                return 0;
            }
            record.m_parent = dbReference<DbAdministrative>(parent);
            const CountryInfo& country = CountryOf(parent);
            countryId = country.id;
            record.m_names = writer->WriteNames(level.officialNames, countryId);
            writer->PutDefaultLanguageFirst(record.m_names, country.iso3.c_str());
            // The parent was written at the end of its own turn or earlier, so its stored child
            // list is current when it is loaded here and no later write in this loop overwrites
            // it.
            AddChildTo(parent, ref);
        }
        record.m_officialCodeHierarchy = text;
        record.m_isAnonymouse = false;
        record.m_rect = dbRectangle();
        // The alternates go behind the official names, which keeps an official name at the front
        // for the log line below. A virtual level has just the one name taken from the hierarchy.
        if (level.kind != LevelFDTA::Virtual) {
            const dbArray<dbReference<DbString>> alternates = writer->WriteNames(level.alternateNames, countryId);
            record.m_names.insert(record.m_names.end(), alternates.begin(), alternates.end());
        }
        if (level.order8) {
            record.m_order8 = insert(DbOrder8());
            if (!record.IsOrder8())
                AssertionFailed(kAdministrativeHandlerFDTASource, 272);
        }
        // Both start as false because the calculations below may leave capital untouched, and
        // because a virtual level or a complex feature that is not order-8 runs neither of them.
        bool valid = false, capital = false;
        if (areaRecord != nullptr) {
            CalculateAreaCityCentre(record.m_cityCenter, area, firstName.c_str(), valid, capital);
            record.m_population = area.GetAttributePO();
        } else if (complexRecord != nullptr && level.order8) {
            CalculateComplexCityCentre(record.m_cityCenter, complex, firstName.c_str(), valid, capital);
            record.m_population = complex.GetAttributePO();
        }
        record.m_cityCenterValid = valid;
        record.m_isCapitalOfCountry = capital;

        // Reached by newly created levels alone, since reused ones have left the turn earlier.
        CountLevel(i);
        // PutDefaultLanguageFirst may have changed the order, so the name logged is the first one
        // stored, not the feature's first. Without official names the code stays, as the front of
        // m_names could then be an alternate name.
        std::string logged = firstName;
        DbString first;
        if (!level.officialNames.IsEmpty() && !record.m_names.empty() && load(record.m_names[0], first))
            logged = first.m_text;
        LogCreation(codes, logged);
        EnterAdministrative(text, ref.getOid());
        // Must come before the next turn, which loads this record as the parent and adds a child
        // to it.
        update(ref, record);
        parent = ref.getOid();
    }
    return parent;
}

// The cache goes by administrative and key, not by zip, so one administrative can hold several
// units of the same zip under different keys. If the administrative does not load, the result is a
// null reference, which is not cached, and the next call tries again.
dbReference<DbSmallestUnit> AdministrativeHandlerFDTA::UnitOf(oid_t administrative, const std::string& zip,
                                                              const std::string& key)
{
    const auto known = m_units.find({administrative, key});
    if (known != m_units.end())
        return known->second;
    const dbReference<DbAdministrative> ref(administrative);
    DbAdministrative area;
    dbReference<DbSmallestUnit> unit;
    if (!load(ref, area))
        return unit;
    // Changes the area in memory and hands back the unit, so the area has to be written
    // afterwards.
    area.AddSmallestUnit(ref, zip, key, unit);
    update(ref, area);
    m_units.emplace(std::make_pair(administrative, key), unit);
    return unit;
}

dbReference<DbSmallestUnit> AdministrativeHandlerFDTA::GetSmallestUnit(const SmallestUnitPathFIPtr& path)
{
    const oid_t administrative = ResolvePathAdministrative(path);
    if (administrative == 0)
        return {};
    const SmallestUnitPathFDTA* teleAtlas = TeleAtlasPath(*path);
    // A path of another type has no postal code here and shares the unit of the empty zip in its
    // administrative.
    const std::string zip = teleAtlas != nullptr ? TextOfFDTA(teleAtlas->GetPostalInfo().m_postalCode) : std::string();
    // The zip is its own key here. Sub-codes and localities play no part, unlike in
    // GetLocalitySmallestUnits.
    const dbReference<DbSmallestUnit> unit = UnitOf(administrative, zip, zip);
    // The insert is tested last, so just the anonymous paths enter the set and the mark is written
    // once per administrative. The area is loaded after UnitOf has written it, which keeps a unit
    // added there.
    if (teleAtlas != nullptr && teleAtlas->m_anonymous != 0 && m_anonymous.insert(administrative).second) {
        const dbReference<DbAdministrative> ref(administrative);
        DbAdministrative area;
        if (load(ref, area)) {
            area.m_isAnonymouse = true;
            update(ref, area);
        }
    }
    return unit;
}

// ---- the North-American localities ------------------------------------------------------------

VyString AdministrativeHandlerFDTA::GetPostalKey(const SmallestUnitPathFI& path)
{
    // Postal code "1234" with sub-code "AB" gives "1234AB". A path of another type gives an empty
    // key, so such paths fall into one group.
    std::string key;
    if (const SmallestUnitPathFDTA* teleAtlas = TeleAtlasPath(path)) {
        const CompositePostalInfoFDTA& info = teleAtlas->GetPostalInfo();
        key = TextOfFDTA(info.m_postalCode);
        for (const GDFName& sub : info.m_subCodes)
            key += TextOfFDTA(sub);
    }
    return VyString(key.c_str());
}

// With postal keys A, B, A the group gets the first and third path and others gets the second. The
// order of the paths is kept, so group[0] is the first remaining path, and each call takes at
// least one path, which lets a loop over others end.
bool AdministrativeHandlerFDTA::GroupPathsByPostalKey(const Paths& remaining, Paths& group, Paths& others)
{
    // Both outputs are emptied before the input is read, so neither may be the same object as
    // remaining.
    group.RemoveAll();
    others.RemoveAll();
    if (remaining.IsEmpty())
        return false;
    group.Add(remaining[0]);
    const VyString key = GetPostalKey(*remaining[0]);
    for (int i = 1; i < remaining.GetSize(); ++i) {
        if (GetPostalKey(*remaining[i]).Compare(key) == 0)
            group.Add(remaining[i]);
        else
            others.Add(remaining[i]);
    }
    return true;
}

// Rests on paths with the same level-3 feature having the same hierarchy, since the first path met
// supplies it for the others. The kind belongs to the key so that a complex feature and an area
// feature with equal ids stay apart. The reference stays valid while the map grows.
const OfficialCodeHierarchy& AdministrativeHandlerFDTA::HierarchyOf(const SmallestUnitPathFI& path)
{
    const AdministrativeContainerFIPtr level3 = path.GetLevel3Container();
    std::pair<uint32_t, oid_t> key(0, 0);
    if (!level3.IsNull())
        key = {level3->m_kind, level3->m_kind == AdministrativeContainerFI::ComplexFeature
                                   ? level3->m_complexFeature.getOid()
                                   : level3->m_areaFeature.getOid()};
    auto it = m_northAmericanHierarchies.find(key);
    if (it == m_northAmericanHierarchies.end()) {
        OfficialCodeHierarchy hierarchy;
        path.GetOfficialCodeHierarchy(hierarchy);
        it = m_northAmericanHierarchies.emplace(key, hierarchy).first;
    }
    return it->second;
}

// The pointer handed out refers into m_localities and stays valid while more localities are
// cached, so a caller can hold the first locality while it looks up others. When the result is
// false the pointer is unchanged and must not be used.
bool AdministrativeHandlerFDTA::LocalityOf(const SmallestUnitPathFI& path, dbReference<DbLocality>& ref,
                                           const DbLocality*& locality)
{
    const SmallestUnitPathFDTA* teleAtlas = TeleAtlasPath(path);
    const auto* container = teleAtlas != nullptr && !teleAtlas->m_locality.IsNull()
                                ? dynamic_cast<const AdministrativeContainerFDTA*>(teleAtlas->m_locality.Get())
                                : nullptr;
    if (container == nullptr || container->m_localityRef == 0)
        return false;
    ref = dbReference<DbLocality>(container->m_localityRef);
    auto it = m_localities.find(ref.getOid());
    if (it == m_localities.end()) {
        DbLocality record;
        if (!load(ref, record))
            return false;
        it = m_localities.emplace(ref.getOid(), record).first;
    }
    locality = &it->second;
    return true;
}

void AdministrativeHandlerFDTA::GetLocalitySmallestUnits(const Paths& paths, Units& units)
{
    Paths remaining = paths, group, others;
    // The step also runs after a continue, so a skipped group is still left behind and the loop
    // moves on to the other postal keys.
    for (; GroupPathsByPostalKey(remaining, group, others); remaining = others) {
        if (group.IsEmpty()) {
            AssertionFailed(kAdministrativeHandlerFDTASource, 430);
            continue;
        }
        const SmallestUnitPathFIPtr& first = group[0];
        const OfficialCodeHierarchy& hierarchy = HierarchyOf(*first);
        const std::string hierarchyText = hierarchy.ToStdString();
        oid_t administrative = 0;
        // The path cache is asked first, then the hierarchy text, and the build runs last.
        // Whatever is found goes into the path cache, so the next path like this one stops at the
        // first lookup.
        if (!FindPathAdministrative(first, administrative)) {
            if (!FindAdministrative(hierarchyText, administrative))
                administrative = CreateAdministrative(hierarchy);
            if (administrative != 0)
                EnterPathAdministrative(first, administrative);
        }
        dbReference<DbLocality> firstRef;
        const DbLocality* firstLocality = nullptr;
        // Either gap drops the whole group: without an administrative there is no parent for the
        // place, and without the first locality there is no place. No unit is added for it.
        if (administrative == 0 || !LocalityOf(*first, firstRef, firstLocality)) {
            XLogger::Instance()->Log(kAdministrativeHandlerFDTANorthAmerica,
                                     "Warning: The locality paths of postal code %s have no administrative (%s); "
                                     "they are skipped.",
                                     GetPostalKey(*first).c_str(), hierarchyText.c_str());
            continue;
        }

        // The unit key: the first locality, the further ones in text order, the postal key.
        const VyString postalKey = GetPostalKey(*first);
        std::vector<std::string> further;
        for (int i = 1; i < group.GetSize(); ++i) {
            dbReference<DbLocality> ref;
            const DbLocality* locality = nullptr;
            if (LocalityOf(*group[i], ref, locality))
                further.push_back(std::to_string(locality->m_nameId));
        }
        // Sorting makes the key independent of the order of the further paths. The order is that
        // of text, so "10" comes before "9": first locality 7, further ones 9 and 10 and postal
        // key "1234AB" give "7;10;9;1234AB". The first locality stays in front because it decides
        // the place.
        std::sort(further.begin(), further.end());
        std::string key = std::to_string(firstLocality->m_nameId);
        for (const std::string& id : further)
            key += ";" + id;
        key += ";";
        key += postalKey.c_str();

        const oid_t place = GetLocalityAdministrative(administrative, *firstLocality, firstRef, hierarchyText);
        // The longer key keeps groups with equal postal keys but different further localities
        // apart as separate units of one place.
        const dbReference<DbSmallestUnit> unit = UnitOf(place, postalKey.c_str(), key);
        units.Add(unit);

        for (int i = 1; i < group.GetSize(); ++i) {
            dbReference<DbLocality> ref;
            const DbLocality* locality = nullptr;
            if (!LocalityOf(*group[i], ref, locality)) {
                AssertionFailed(kAdministrativeHandlerFDTASource, 476);
                continue;
            }
            const std::vector<std::string> codes = Codes(HierarchyOf(*group[i]).ToStdString());
            oid_t parent = 0;
            // Hierarchy "276;09;9162000" gives "276;09". The parent is looked up and not built
            // here, so these two levels must have been entered before; a hierarchy of a single
            // level has no such parent and is reported.
            const std::string top = codes.size() >= 2 ? codes[0] + ";" + codes[1] : std::string();
            if (top.empty() || !FindAdministrative(top, parent)) {
                AssertionFailed(kAdministrativeHandlerFDTASource, 484);
                continue;
            }
            const oid_t alternative = GetAlternativeLocalityAdministrative(parent, *locality, ref, top);
            // A pair met before in this run ends here, which saves loading and comparing both
            // records again.
            if (!m_alternativeUnits.insert({alternative, unit.getOid()}).second)
                continue;
            const dbReference<DbAdministrative> alternativeRef(alternative);
            DbAdministrative area;
            DbSmallestUnit record;
            if (!load(alternativeRef, area) || !load(unit, record))
                continue;
            // The set knows just the links made through this handler, so the stored list is
            // searched too. Both directions of the link are added together, which keeps the two
            // lists in step.
            if (std::find(area.m_smallestUnits.begin(), area.m_smallestUnits.end(), unit) ==
                area.m_smallestUnits.end()) {
                area.m_smallestUnits.push_back(unit);
                record.m_altAdmins.push_back(alternativeRef);
                update(unit, record);
            }
            update(alternativeRef, area);
        }
    }
}

// The place and the alternative differ in the flag passed on: it selects the name key, the
// adornment and the DbAlternativeAdministrative.
oid_t AdministrativeHandlerFDTA::GetLocalityAdministrative(oid_t parent, const DbLocality& locality,
                                                           const dbReference<DbLocality>&, const std::string& hierarchy)
{
    return LocalityAdministrative(parent, locality, hierarchy, false);
}

oid_t AdministrativeHandlerFDTA::GetAlternativeLocalityAdministrative(oid_t parent, const DbLocality& locality,
                                                                      const dbReference<DbLocality>&,
                                                                      const std::string& hierarchy)
{
    return LocalityAdministrative(parent, locality, hierarchy, true);
}

oid_t AdministrativeHandlerFDTA::LocalityAdministrative(oid_t parent, const DbLocality& locality,
                                                        const std::string& hierarchy, bool alternative)
{
    VyArrayExtL<GDFName> nameKey;
    // The flag changes the key, so a locality can be both a place and an alternative below the
    // same parent without the two sharing a text.
    locality.AppendNameKey(alternative, nameKey);
    const std::string text = hierarchy + ";" + (nameKey.IsEmpty() ? std::string() : TextOfFDTA(nameKey[0]));
    oid_t known = 0;
    if (FindAdministrative(text, known))
        return known;

    NameWriterFI* writer = GetNameWriter();
    const uint8_t countryId = CountryOf(parent).id;
    DbAdministrative record;
    record.m_parent = dbReference<DbAdministrative>(parent);
    record.m_isAnonymouse = false;
    VyArrayExtL<GDFName> names;
    names.Add(GDFName(locality.m_name.c_str(), locality.m_languageCode.c_str()));
    record.m_names = writer->WriteNames(names, countryId);

    PointFeatureProxyFDTA point;
    record.m_cityCenterValid = false;
    // The centre counts as valid as soon as its point is found; the name comparison below decides
    // about the population alone.
    if (!locality.m_cityCentre.isNull()) {
        if (const DbPointFeature* centre = point.SelectAt(locality.m_cityCentre)) {
            record.m_cityCenter = DbCoord(centre->m_rect.lowX(), centre->m_rect.lowY());
            record.m_cityCenterValid = true;
            VyArrayExtL<GDFName>& official = point.GetOfficialNames();
            if (!official.IsEmpty() && TextOfFDTA(official[0]) == locality.m_name) {
                // Without a valid class the gap is reported and m_population keeps its initial
                // value.
                const ValidInt populationClass = point.GetPopulationClass();
                if (!populationClass.IsValid())
                    AssertionFailed(kAdministrativeHandlerFDTASource, 548);
                else
                    record.m_population =
                        int32_t(RegionalSettingsManagerFDTA::Instance().GetFlavourSettings(countryId).GetPopulation(
                            uint32_t(populationClass.Value())));
            }
        }
    }
    // Selects another point with the same proxy, so it has to follow the steps that still read the
    // locality's own centre. Alternatives get no adornment.
    DbLocality adornment;
    if (!alternative && !locality.m_adornment.isNull() && load(locality.m_adornment, adornment) &&
        !adornment.m_cityCentre.isNull() && point.SelectAt(adornment.m_cityCentre) != nullptr)
        record.m_adornment = writer->WriteNames(point.GetOfficialNames(), countryId);
    record.m_officialCodeHierarchy = text;
    if (alternative)
        record.m_alternativeAdministrative = insert(DbAlternativeAdministrative());
    // The record is complete when it is inserted, so no update follows, unlike in
    // CreateAdministrative.
    const dbReference<DbAdministrative> ref = insert(record);
    AddChildTo(parent, ref);
    // The name key counts as one code: a place below "276;09" has three codes and is logged as
    // Administrative(2).
    LogCreation(Codes(text), locality.m_name);
    EnterAdministrative(text, ref.getOid());
    return ref.getOid();
}
