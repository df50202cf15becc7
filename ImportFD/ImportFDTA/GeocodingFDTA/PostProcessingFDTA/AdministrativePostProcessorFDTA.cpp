/*
 * Walks the countries of the world record and finishes their administratives after the hierarchy
 * build. For each country a short-lived country-specific object runs first, then the shared
 * order-8 and alternative updates, so these can see what the first step stored. The North American
 * step links places with alternative administratives through an index of hierarchy texts. The
 * steps share only the country reference and pass their results on through database records, so a
 * changed copy counts only once update has written it back.
 */
#include "ImportFD/ImportFDTA/GeocodingFDTA/PostProcessingFDTA/AdministrativePostProcessorFDTA.h"

#include <memory>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbWorld.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kAdministrativePostProcessorFDTASource = "AdministrativePostProcessorFDTA";
const char* const kNorthAmericaSource = "NorthAmericaPostProcessorFDTA";
constexpr uint8_t kUnitedStates = 100;
constexpr uint8_t kCanada = 200;

bool ContainsFDTA(const dbArray<dbReference<DbSmallestUnit>>& list, const dbReference<DbSmallestUnit>& unit)
{
    for (const auto& u : list)
        if (u == unit)
            return true;
    return false;
}
} // namespace

AdministrativePostProcessorFDTA::~AdministrativePostProcessorFDTA() = default;
CountrySpecificAdminPostProcessorFDTA::~CountrySpecificAdminPostProcessorFDTA() = default;
NorthAmericaPostProcessorFDTA::~NorthAmericaPostProcessorFDTA() = default;
DefaultPostProcessorFDTA::~DefaultPostProcessorFDTA() = default;

void AdministrativePostProcessorFDTA::Run(AdministrativeHandlerFI&)
{
    dbCursor<DbWorld> worlds;
    const int n = worlds.select();
    if (n != 1)
        AssertionFailed(kAdministrativePostProcessorFDTASource, 43);
    // Several world records are reported above, but the run goes on with the first; only a missing
    // record ends it.
    if (n == 0 || worlds.get() == nullptr)
        return;
    const DbWorld world = *worlds.get();
    for (const dbReference<DbAdministrative>& countryRef : world.m_countries) {
        DbAdministrative country;
        if (!load(countryRef, country))
            continue;
        if (!country.IsCountry())
            AssertionFailed(kAdministrativePostProcessorFDTASource, 55);
        dbReference<DbCountryCode> codeRef;
        country.GetCountryCode(codeRef);
        DbCountryCode code;
        load(codeRef, code);
        DbString name;
        if (country.m_names.empty() || !load(country.m_names[0], name))
            AssertionFailed(kAdministrativePostProcessorFDTASource, 62);
        XLogger::Instance()->Log(XLOG_PROGRESS, "PostProcessing Country:%s", name.m_text.c_str());

        std::unique_ptr<CountrySpecificAdminPostProcessorFDTA> specific;
        if (code.m_id == kUnitedStates || code.m_id == kCanada)
            specific = std::make_unique<NorthAmericaPostProcessorFDTA>();
        else
            specific = std::make_unique<DefaultPostProcessorFDTA>();
        specific->Run(countryRef);
        specific.reset();
        UpdateOrder8s(countryRef);
        UpdateAlternativeAdministratives(countryRef);
    }
}

void NorthAmericaPostProcessorFDTA::Run(const dbReference<DbAdministrative>& countryRef)
{
    DbAdministrative country;
    if (!load(countryRef, country))
        return;
    // Each hierarchy text maps to all ids that carry it, so duplicates stay visible to the check
    // below. The inner block destroys the scanning cursor before the loops below update records of
    // the same class.
    m_byHierarchy.clear();
    {
        dbCursor<DbAdministrative> all;
        if (all.select() > 0)
            do
                m_byHierarchy[all->m_officialCodeHierarchy].push_back(all.currentId());
            while (all.next());
    }
    DbAdministrative::AdminRefs order8s;
    country.CollectOrder8Descendants(order8s);
    for (const dbReference<DbAdministrative>& order8Ref : order8s) {
        DbAdministrative order8;
        if (!load(order8Ref, order8))
            continue;
        const std::vector<dbReference<DbAdministrative>> children(order8.m_childs.begin(), order8.m_childs.end());
        for (const dbReference<DbAdministrative>& placeRef : children) {
            DbAdministrative place;
            if (!load(placeRef, place))
                continue;
            VyString hierarchy;
            if (!GetAlternativeHierarchy(VyString(place.m_officialCodeHierarchy.c_str()), place.GetOwnOfficialCode(),
                                         hierarchy))
                continue;
            // A place qualifies only when exactly one administrative carries the derived text. No
            // match passes silently, several are reported, and in both cases the place stays as it
            // was.
            const auto it = m_byHierarchy.find(hierarchy.c_str());
            if (it == m_byHierarchy.end())
                continue;
            if (it->second.size() > 1)
                AssertionFailed(kNorthAmericaSource, 118);
            if (it->second.size() != 1)
                continue;
            const dbReference<DbAdministrative> alternativeRef(it->second[0]);
            DbAdministrative alternative;
            if (!load(alternativeRef, alternative))
                continue;
            // AddAlternativeAdministratives writes the units itself but changes the alternative
            // only in memory, hence the update after it. The place is altered last, once its units
            // are linked to the alternative.
            DbAdministrative::UnitRefs units;
            place.CollectSmallestUnits(placeRef, units);
            AddAlternativeAdministratives(alternativeRef, alternative, units);
            update(alternativeRef, alternative);
            place.m_isAnonymouse = true;
            place.m_cityCenterValid = false;
            update(placeRef, place);
        }
    }
}

bool NorthAmericaPostProcessorFDTA::GetAlternativeHierarchy(const VyString& hierarchy, int ownCode, VyString& out)
{
    VyArray<VyString> items;
    SplitSemicolonList(hierarchy.c_str(), items);
    if (items.GetSize() < 3) {
        AssertionFailed(kNorthAmericaSource, 141);
        return false;
    }
    if (ownCode < 0) {
        AssertionFailed(kNorthAmericaSource, 145);
        return false;
    }
    // Setting the bit on the unsigned value and converting back gives a negative number: own code
    // 5 becomes 2147483653, printed as -2147483643. The third and later items of the old text are
    // dropped, so 840;36;77;5 yields 840;36;-2147483643.
    const std::string text = std::string(items[0].c_str()) + ";" + items[1].c_str() + ";" +
                             std::to_string(int32_t(uint32_t(ownCode) | 0x80000000u));
    out = text.c_str();
    return true;
}

void AddAlternativeAdministratives(const dbReference<DbAdministrative>& alternativeRef, DbAdministrative& alternative,
                                   const DbAdministrative::UnitRefs& units)
{
    for (const dbReference<DbSmallestUnit>& unitRef : units) {
        // The area's list is the test for both directions: a unit found there is skipped before
        // its own list is touched, so another call with the same units adds no second entry to
        // either.
        if (ContainsFDTA(alternative.m_smallestUnits, unitRef))
            continue;
        alternative.m_smallestUnits.push_back(unitRef);
        DbSmallestUnit unit;
        if (!load(unitRef, unit))
            continue;
        unit.m_altAdmins.push_back(alternativeRef);
        update(unitRef, unit);
    }
}

void SplitSemicolonList(const char* text, VyArray<VyString>& items)
{
    std::string item;
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        if (*p == ';') {
            items.Add(VyString(item.c_str()));
            item.clear();
        } else {
            item += *p;
        }
    }
    // The text after the last separator has no semicolon to close it, so it is added here. Thus
    // a;;b gives a, an empty item and b, while a null text gives one empty item, just as an empty
    // one does.
    items.Add(VyString(item.c_str()));
}
