/*
 * Answers country-specific questions from constant table rows and picks the route number for a map
 * label. The manager wraps each row once in a settings object and indexes it by country number and
 * ISO code, so lookups hand out shared objects that the manager owns. The base class ranks a
 * road's route-number sets by the priorities of the road's own country, not by the row of the
 * object that was asked. The derived classes then trim the chosen text, so the settings object
 * decides just the trimming.
 */
#include "QVFCreatorApp/RegionalSettings/RegionalSettings.h"

#include <cstring>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "QVFCreatorApp/RegionalSettings/RouteNumberSets.h"
#include "Tailor/AssertionHandler.h"

namespace gui {

namespace {
const char* const kRegionalSettingsSource = "RegionalSettings";
}

RegionalSettings::RegionalSettings() = default;

// Keeps a pointer to the row, not a copy, so the row must outlive the object. The first flag stays
// at its default of 1.
RegionalSettings::RegionalSettings(const CountryEntry& entry) : m_entry(&entry), m_secondFlag(entry.m_secondFlag) {}

RegionalSettings::~RegionalSettings() = default;

bool RegionalSettings::IsMajorRouteNumber(const char* routeNumber) const
{
    if (m_entry == nullptr || routeNumber == nullptr)
        return false;
    // The list ends at an empty text, so a list that starts with one matches nothing, and an empty
    // route number is never major.
    for (const char* const* r = m_entry->m_majorRoutes; **r != '\0'; ++r) {
        if (std::strcmp(*r, routeNumber) == 0)
            return true;
    }
    return false;
}

std::string RegionalSettings::GetRouteNumber(const DbLineFeature& roadElement, uint8_t& routeType,
                                             uint32_t& countryNumber) const
{
    routeType = 0;
    if (roadElement.m_featureClassCode != 4110)
        return std::string();
    uint8_t id = 0;
    const uint32_t matches = DbCountryCode::FindByISO3Code(roadElement.m_isoCountryCode, id);
    // An element without an ISO code skips this check and is caught by the test for number 0
    // below.
    if (!roadElement.m_isoCountryCode.empty() && matches != 1)
        AssertionFailed("DbCountryCode", 70);
    countryNumber = id;
    if (id == 0)
        AssertionFailed(kRegionalSettingsSource, 210);
    // Number 0 has a priority row too, so a null result means a number that no row lists.
    const uint8_t* priorities = GetRouteTypePriorities(id);
    if (priorities == nullptr) {
        AssertionFailed(kRegionalSettingsSource, 220);
        countryNumber = 0;
        return std::string();
    }
    std::string result;
    uint8_t best = 255;
    // The lowest non-zero priority wins, and the strict comparison keeps the earlier set on a tie.
    // For country 33, with priorities 4, 1, 2, 3, 0, 0, a set of type 1 is taken first with 4 and
    // then replaced by a set of type 2 with 1.
    for (const RouteNumberSet& set : ReadRouteNumberSets(roadElement)) {
        // The range check keeps the index below within the six priority bytes: type 1 reads index
        // 0, type 6 index 5.
        if (!set.m_hasType || set.m_type < 1 || set.m_type > 6)
            continue;
        const uint8_t p = priorities[set.m_type - 1];
        if (p != 0 && p < best) {
            best = p;
            result = set.m_number;
            routeType = static_cast<uint8_t>(set.m_type);
        }
    }
    // The table's priorities end at 6, so 255 still standing means that no set qualified.
    if (best == 255) {
        routeType = 0;
        countryNumber = 0;
        return std::string();
    }
    return result;
}

uint8_t RegionalSettings::GetDefaultLanguageCode() const
{
    return m_entry != nullptr ? m_entry->m_languageCode : 0;
}

bool RegionalSettings::GetCountryFlag() const
{
    return m_entry != nullptr && m_entry->m_countryFlag;
}

bool RegionalSettings::GetQuery6() const
{
    // Unlike the other queries, this one is true for the default object.
    return m_entry == nullptr || m_entry->m_query6;
}

bool RegionalSettings::GetQuery7() const
{
    return m_entry != nullptr && m_entry->m_query7;
}

bool RegionalSettings::GetQuery8() const
{
    return m_entry != nullptr && m_entry->m_query8;
}

std::string RegionalSettings::GetStateAbbreviation(const char* stateName) const
{
    if (m_entry != nullptr && m_entry->m_states != nullptr && stateName != nullptr) {
        for (const RegionalStateEntry* s = m_entry->m_states; s->name != nullptr; ++s) {
            if (std::strcmp(s->name, stateName) == 0) {
                // An entry without an abbreviation ends the search and counts as a failure, like
                // an unknown name.
                if (s->abbreviation == nullptr || s->abbreviation[0] == '\0')
                    break;
                return s->abbreviation;
            }
        }
    }
    AssertionFailed(kRegionalSettingsSource, 300);
    return std::string();
}

std::string SettingsAustria::GetRouteNumber(const DbLineFeature& roadElement, uint8_t& routeType,
                                            uint32_t& countryNumber) const
{
    // The qualified call runs the base selection, which also sets routeType for the test below.
    std::string text = RegionalSettings::GetRouteNumber(roadElement, routeType, countryNumber);
    if (!text.empty() && routeType == 4)
        text.erase(0, 1);
    return text;
}

std::string SettingsGermany::GetRouteNumber(const DbLineFeature& roadElement, uint8_t& routeType,
                                            uint32_t& countryNumber) const
{
    std::string text = RegionalSettings::GetRouteNumber(roadElement, routeType, countryNumber);
    if (!text.empty())
        text.erase(0, 1);
    return text;
}

std::string SettingsAfterHyphen::GetRouteNumber(const DbLineFeature& roadElement, uint8_t& routeType,
                                                uint32_t& countryNumber) const
{
    std::string text = RegionalSettings::GetRouteNumber(roadElement, routeType, countryNumber);
    const size_t hyphen = text.find('-');
    // A text without a hyphen stays whole; with several, what follows the first is kept, so
    // "A-1-2" gives "1-2".
    if (hyphen != std::string::npos)
        text.erase(0, hyphen + 1);
    return text;
}

// ---- manager --------------------------------------------------------------------------------

RegionalSettingsManager& RegionalSettingsManager::Instance()
{
    // A function-local static is built exactly once, also when two threads ask first.
    static RegionalSettingsManager manager;
    return manager;
}

RegionalSettingsManager::RegionalSettingsManager()
{
    m_byNumber.InitHashTable(10);
    m_byIso3.InitHashTable(10);
    // The default object must be added first, because both lookups fall back to index 0.
    m_settings.Add(new RegionalSettings());
    int count = 0;
    const CountryEntry* table = GetCountryTable(count);
    for (int i = 0; i < count; ++i) {
        const CountryEntry& e = table[i];
        RegionalSettings* s = nullptr;
        switch (e.m_rule) {
        case RouteLabelRule::kAustria:
            s = new SettingsAustria(e);
            break;
        case RouteLabelRule::kGermany:
            s = new SettingsGermany(e);
            break;
        case RouteLabelRule::kAfterHyphen:
            s = new SettingsAfterHyphen(e);
            break;
        case RouteLabelRule::kBase:
            s = new RegionalSettings(e);
            break;
        }
        // The array owns the object; the two maps below hold the same pointer without owning it.
        m_settings.Add(s);
        m_byNumber[e.m_number] = s;
        m_byIso3[e.m_iso3] = s;
    }
}

RegionalSettingsManager::~RegionalSettingsManager()
{
    for (int i = 0; i < m_settings.GetSize(); ++i)
        delete m_settings[i];
}

const RegionalSettings* RegionalSettingsManager::GetSettings(uint32_t countryNumber) const
{
    RegionalSettings* s = nullptr;
    return m_byNumber.Lookup(countryNumber, s) ? s : m_settings[0];
}

const RegionalSettings* RegionalSettingsManager::GetSettings(const char* iso3) const
{
    RegionalSettings* s = nullptr;
    // The null test comes before the lookup, and both conditions together choose between s and the
    // default object.
    return iso3 != nullptr && m_byIso3.Lookup(iso3, s) ? s : m_settings[0];
}

} // namespace gui
