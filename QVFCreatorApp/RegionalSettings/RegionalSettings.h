// The GUI compiler's rules that differ by country: major route numbers, the route number chosen
// for map labels, the default language code, states and provinces with their postal
// abbreviations, and the on-board language code of the map file.
//
// The rules are data (RegionalSettingsTables.cpp): one row per country, one table each for the
// route-type priorities and the language mapping; the major route numbers and the state tables
// are those of the import's regional settings (MajorRoutes.h, StateTables.h). Only the countries whose label
// rule differs have a class of their own (Austria, Germany, and the after-the-hyphen rule of
// Canada and the USA).
//
//     const gui::RegionalSettings* s = gui::RegionalSettingsManager::Instance().GetSettings("DEU");
//     if (s->IsMajorRouteNumber("A7")) ...
//     uint8_t type; uint32_t country;
//     std::string label = s->GetRouteNumber(roadElement, type, country);   // reads the GDF database
//
// Countries without settings of their own get the default object: no major routes, no states,
// language code 0. Everything is immutable after the manager is built.
#pragma once

#include <cstdint>
#include <string>

#include "Import/RegionalSettings/RegionalSettingsFI/StateTables.h"
#include "VyCommon/VyContainer/VyArray.h"
#include "VyCommon/VyContainer/VyMap.h"

class DbLineFeature;

namespace gui {

// The label rule of a country (how the chosen route number is written).
enum class RouteLabelRule : uint8_t { kBase, kAustria, kGermany, kAfterHyphen };

// One country row of the settings table.
struct CountryEntry {
    const char* m_className;
    uint32_t m_number; // internal country number
    const char* m_iso3;
    uint8_t m_languageCode;           // default internal language code
    const char* const* m_majorRoutes; // ended by an empty text
    RouteLabelRule m_rule;
    uint8_t m_secondFlag;
    bool m_countryFlag; // written into the country record
    bool m_query6;
    bool m_query7;
    bool m_query8;
    const RegionalStateEntry* m_states; // ended by a null name; null: none
};

class RegionalSettings {
public:
    // The default object: the first flag 1, everything else empty or 0.
    RegionalSettings();
    explicit RegionalSettings(const CountryEntry& entry);
    virtual ~RegionalSettings();
    RegionalSettings(const RegionalSettings&) = delete;
    RegionalSettings& operator=(const RegionalSettings&) = delete;

    // Exact (byte for byte) match against the major-route list.
    virtual bool IsMajorRouteNumber(const char* routeNumber) const;
    // The route number of a road element (feature class 4110) for labels: the text of the
    // route-number set whose route type has the best priority of the element's country. The
    // outputs get the route type and the internal country number (both 0 when none is chosen;
    // the country is left as it is for a feature of another class).
    virtual std::string GetRouteNumber(const DbLineFeature& roadElement, uint8_t& routeType,
                                       uint32_t& countryNumber) const;
    virtual uint8_t GetDefaultLanguageCode() const;
    // The one-bit country flag of the country record.
    virtual bool GetCountryFlag() const;
    // Three further queries of the country-level export.
    virtual bool GetQuery6() const;
    virtual bool GetQuery7() const;
    virtual bool GetQuery8() const;

    // The abbreviation of a state name (exact match); an unknown name is an assertion failure
    // and gives an empty text.
    std::string GetStateAbbreviation(const char* stateName) const;

    uint8_t GetFirstFlag() const { return m_firstFlag; }
    uint8_t GetSecondFlag() const { return m_secondFlag; }
    // The country row, null for the default object.
    const CountryEntry* GetEntry() const { return m_entry; }

    // The route-type priorities of a country number (6 bytes for route types 1 to 6), null
    // when the number has no row.
    static const uint8_t* GetRouteTypePriorities(uint32_t countryNumber);

private:
    const CountryEntry* m_entry = nullptr;
    uint8_t m_firstFlag = 1;
    uint8_t m_secondFlag = 0;
};

// Countries whose label rule differs from the base.
class SettingsAustria : public RegionalSettings {
public:
    using RegionalSettings::RegionalSettings;
    // Route type 4 drops the first character.
    std::string GetRouteNumber(const DbLineFeature& roadElement, uint8_t& routeType,
                               uint32_t& countryNumber) const override;
};

class SettingsGermany : public RegionalSettings {
public:
    using RegionalSettings::RegionalSettings;
    // Drops the first character.
    std::string GetRouteNumber(const DbLineFeature& roadElement, uint8_t& routeType,
                               uint32_t& countryNumber) const override;
};

// Canada and the USA.
class SettingsAfterHyphen : public RegionalSettings {
public:
    using RegionalSettings::RegionalSettings;
    // Keeps what follows the first hyphen ("HWY-401" gives "401").
    std::string GetRouteNumber(const DbLineFeature& roadElement, uint8_t& routeType,
                               uint32_t& countryNumber) const override;
};

class RegionalSettingsManager {
public:
    // The process-wide manager, built on the first call (once, also when threads race).
    static RegionalSettingsManager& Instance();

    // The registered object, or the default object.
    const RegionalSettings* GetSettings(uint32_t countryNumber) const;
    const RegionalSettings* GetSettings(const char* iso3) const;
    // On-board language code of an internal language code; 0 and codes above 33 are
    // assertion failures and give 0; code 20 depends on the country.
    static uint8_t GetOnBLanguageCode(uint8_t languageCode, uint32_t countryNumber);

    // All objects, the default first, then the countries in table order.
    const VyArray<RegionalSettings*>& GetAll() const { return m_settings; }

    ~RegionalSettingsManager();
    RegionalSettingsManager(const RegionalSettingsManager&) = delete;
    RegionalSettingsManager& operator=(const RegionalSettingsManager&) = delete;

private:
    RegionalSettingsManager();

    VyArray<RegionalSettings*> m_settings;
    VyMapExtL<uint32_t, uint32_t, RegionalSettings*, RegionalSettings*> m_byNumber;
    VyMapExtL<const char*, const char*, RegionalSettings*, RegionalSettings*> m_byIso3;
};

// The tables (RegionalSettingsTables.cpp).
const CountryEntry* GetCountryTable(int& count);

} // namespace gui
