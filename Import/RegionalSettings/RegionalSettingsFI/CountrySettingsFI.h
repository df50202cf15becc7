// The format-independent settings of the 34 countries the regional settings know.
//
// Each country is one row of data (language, traffic side, speed unit, major routes, state
// table, street-type word lists; CountrySettingsFI.cpp keeps the rows) and one class named
// Settings + country word + FI. Countries whose rules are all row data use TableSettingsFI;
// the others override the operations that differ:
//   Germany      a route number loses its first character ("A9" becomes "9");
//   Austria      the same, for route number type 4 only;
//   USA, Canada  a route number holding '-' keeps what follows the first '-' ("I-95" -> "95");
//   USA          search keys drop leading and trailing directions and street types;
//   China        search keys are the initials of the source's words.
// The flavour managers build one object per class of RegionalCountriesFI, in its order.
#pragma once

#include <cstdint>

#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsFI.h"

// The countries in registration order.
enum class RegionalCountry : uint8_t {
    Australia,
    Austria,
    Belgium,
    Bulgaria,
    Canada,
    China,
    Croatia,
    CzechRepublic,
    Denmark,
    Estonia,
    Finland,
    France,
    Germany,
    GreatBritain,
    Greece,
    Hungaria,
    Ireland,
    Italy,
    Latvia,
    Lithuania,
    Netherlands,
    Norway,
    Poland,
    Portugal,
    PuertoRico,
    Rumania,
    SlovakRepublic,
    Slovenia,
    Spain,
    Sweden,
    Switzerland,
    Turkey,
    USA,
    VirginIslands,
    Count
};

// Street-type word lists a country appends (StreetNameSearchKeys.h has the words).
enum class StreetTypeList : uint8_t { None, Italian, Spanish, French, Portuguese };

struct RegionalCountryRow {
    RegionalCountry country;
    const char* word; // the country word of the class names
    uint32_t code;    // numeric country code (m_id of DbCountryCode)
    const char* iso3; // ISO 3166 alpha-3
    uint8_t language; // internal language code
    uint8_t leftHandTraffic;
    uint8_t milesPerHour;
    bool specialNameRules;
    const char* const* majorRoutes;       // ended by an empty text
    const RegionalStateEntry* stateTable; // ended by a null name; null: none
    StreetTypeList streetTypes[2];        // appended in this order
};

// The row of a country; every row in registration order.
const RegionalCountryRow& RegionalCountryRowOf(RegionalCountry country);
const RegionalCountryRow* RegionalCountryRows();
constexpr int kRegionalCountryCount = static_cast<int>(RegionalCountry::Count);

// A country whose format-independent rules are all row data.
template <RegionalCountry C> class TableSettingsFI : public RegionalSettingsFI {
public:
    static constexpr RegionalCountry kCountry = C;
    TableSettingsFI() : RegionalSettingsFI(RegionalCountryRowOf(C)) {}
};

class SettingsGermanyFI : public RegionalSettingsFI {
public:
    static constexpr RegionalCountry kCountry = RegionalCountry::Germany;
    SettingsGermanyFI();
    void NormaliseRouteNumber(MrString& routeNumber, uint8_t type) const override;
};

class SettingsAustriaFI : public RegionalSettingsFI {
public:
    static constexpr RegionalCountry kCountry = RegionalCountry::Austria;
    SettingsAustriaFI();
    void NormaliseRouteNumber(MrString& routeNumber, uint8_t type) const override;
};

class SettingsCanadaFI : public RegionalSettingsFI {
public:
    static constexpr RegionalCountry kCountry = RegionalCountry::Canada;
    SettingsCanadaFI();
    void NormaliseRouteNumber(MrString& routeNumber, uint8_t type) const override;
};

class SettingsUSA_FI : public RegionalSettingsFI {
public:
    static constexpr RegionalCountry kCountry = RegionalCountry::USA;
    SettingsUSA_FI();
    void NormaliseRouteNumber(MrString& routeNumber, uint8_t type) const override;
    void BuildSearchKey(const QString& source, QString& key) const override;
};

class SettingsChinaFI : public RegionalSettingsFI {
public:
    static constexpr RegionalCountry kCountry = RegionalCountry::China;
    SettingsChinaFI();
    void BuildSearchKey(const QString& source, QString& key) const override;
};

using SettingsAustraliaFI = TableSettingsFI<RegionalCountry::Australia>;
using SettingsBelgiumFI = TableSettingsFI<RegionalCountry::Belgium>;
using SettingsBulgariaFI = TableSettingsFI<RegionalCountry::Bulgaria>;
using SettingsCroatiaFI = TableSettingsFI<RegionalCountry::Croatia>;
using SettingsCzechRepublicFI = TableSettingsFI<RegionalCountry::CzechRepublic>;
using SettingsDenmarkFI = TableSettingsFI<RegionalCountry::Denmark>;
using SettingsEstoniaFI = TableSettingsFI<RegionalCountry::Estonia>;
using SettingsFinlandFI = TableSettingsFI<RegionalCountry::Finland>;
using SettingsFranceFI = TableSettingsFI<RegionalCountry::France>;
using SettingsGreatBritainFI = TableSettingsFI<RegionalCountry::GreatBritain>;
using SettingsGreeceFI = TableSettingsFI<RegionalCountry::Greece>;
using SettingsHungariaFI = TableSettingsFI<RegionalCountry::Hungaria>;
using SettingsIrelandFI = TableSettingsFI<RegionalCountry::Ireland>;
using SettingsItalyFI = TableSettingsFI<RegionalCountry::Italy>;
using SettingsLatviaFI = TableSettingsFI<RegionalCountry::Latvia>;
using SettingsLithuaniaFI = TableSettingsFI<RegionalCountry::Lithuania>;
using SettingsNetherlandsFI = TableSettingsFI<RegionalCountry::Netherlands>;
using SettingsNorwayFI = TableSettingsFI<RegionalCountry::Norway>;
using SettingsPolandFI = TableSettingsFI<RegionalCountry::Poland>;
using SettingsPortugalFI = TableSettingsFI<RegionalCountry::Portugal>;
using SettingsPuertoRicoFI = TableSettingsFI<RegionalCountry::PuertoRico>;
using SettingsRumaniaFI = TableSettingsFI<RegionalCountry::Rumania>;
using SettingsSlovakRepublicFI = TableSettingsFI<RegionalCountry::SlovakRepublic>;
using SettingsSloveniaFI = TableSettingsFI<RegionalCountry::Slovenia>;
using SettingsSpainFI = TableSettingsFI<RegionalCountry::Spain>;
using SettingsSwedenFI = TableSettingsFI<RegionalCountry::Sweden>;
using SettingsSwitzerlandFI = TableSettingsFI<RegionalCountry::Switzerland>;
using SettingsTurkeyFI = TableSettingsFI<RegionalCountry::Turkey>;
using SettingsVirginIslandsFI = TableSettingsFI<RegionalCountry::VirginIslands>;

// A list of country classes; ForEach calls f.template operator()<Class>() for each in order.
template <class... Classes> struct RegionalCountryList {
    template <class F> static void ForEach(F&& f) { (f.template operator()<Classes>(), ...); }
};

// The format-independent class of every country, in registration order.
using RegionalCountriesFI =
    RegionalCountryList<SettingsAustraliaFI, SettingsAustriaFI, SettingsBelgiumFI, SettingsBulgariaFI, SettingsCanadaFI,
                        SettingsChinaFI, SettingsCroatiaFI, SettingsCzechRepublicFI, SettingsDenmarkFI,
                        SettingsEstoniaFI, SettingsFinlandFI, SettingsFranceFI, SettingsGermanyFI,
                        SettingsGreatBritainFI, SettingsGreeceFI, SettingsHungariaFI, SettingsIrelandFI,
                        SettingsItalyFI, SettingsLatviaFI, SettingsLithuaniaFI, SettingsNetherlandsFI, SettingsNorwayFI,
                        SettingsPolandFI, SettingsPortugalFI, SettingsPuertoRicoFI, SettingsRumaniaFI,
                        SettingsSlovakRepublicFI, SettingsSloveniaFI, SettingsSpainFI, SettingsSwedenFI,
                        SettingsSwitzerlandFI, SettingsTurkeyFI, SettingsUSA_FI, SettingsVirginIslandsFI>;
