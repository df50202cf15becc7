/*
 * Keeps one row of constants per country, and the rules a row cannot express: shortening route
 * numbers and building search keys. The country constructors hand their row to RegionalSettingsFI,
 * found by using the enum value as an index. The NormaliseRouteNumber and BuildSearchKey overrides
 * change the caller's string in place, so a second call on the same string can change it again.
 */
#include "Import/RegionalSettings/RegionalSettingsFI/CountrySettingsFI.h"

#include <cstring>

#include <QStringList>

#include "Import/RegionalSettings/RegionalSettingsFI/MajorRoutes.h"
#include "Import/RegionalSettings/RegionalSettingsFI/StateTables.h"

using namespace major_routes;
using namespace state_tables;

namespace {

using C = RegionalCountry;
using W = StreetTypeList;
constexpr W N = W::None;

// Language codes are the internal codes of the name writer (1 German, 2 English, 3 French, ...).
const RegionalCountryRow kRows[] = {
    // country, word, code, ISO-3, language, left-hand, mph, special names, routes, states, street types
    {C::Australia, "Australia", 210, "AUS", 2, 1, 0, false, nullptr, nullptr, {N, N}},
    {C::Austria, "Austria", 43, "AUT", 1, 0, 0, false, kAustriaRoutes, nullptr, {N, N}},
    {C::Belgium, "Belgium", 32, "BEL", 3, 0, 0, false, kA1ToA9Routes, nullptr, {W::French, N}},
    {C::Bulgaria, "Bulgaria", 59, "BGR", 20, 0, 0, false, kBulgariaRoutes, nullptr, {N, N}},
    {C::Canada, "Canada", 200, "CAN", 2, 0, 0, true, kCanadaRoutes, kCanadaStates, {W::French, N}},
    {C::China, "China", 219, "CHN", 0, 0, 0, true, nullptr, nullptr, {N, N}},
    {C::Croatia, "Croatia", 85, "HRV", 26, 0, 0, false, kCroatiaRoutes, nullptr, {N, N}},
    {C::CzechRepublic, "CzechRepublic", 1, "CZE", 9, 0, 0, false, kCzechRoutes, nullptr, {N, N}},
    {C::Denmark, "Denmark", 45, "DNK", 11, 0, 0, false, kDenmarkRoutes, nullptr, {N, N}},
    {C::Estonia, "Estonia", 11, "EST", 21, 0, 0, false, kEstoniaRoutes, nullptr, {N, N}},
    {C::Finland, "Finland", 58, "FIN", 8, 0, 0, false, kFinlandRoutes, nullptr, {N, N}},
    {C::France, "France", 33, "FRA", 3, 0, 0, false, kFranceRoutes, nullptr, {W::French, N}},
    {C::Germany, "Germany", 49, "DEU", 1, 0, 0, false, kGermanyRoutes, nullptr, {N, N}},
    {C::GreatBritain, "GreatBritain", 44, "GBR", 2, 1, 1, false, kBritainRoutes, nullptr, {N, N}},
    {C::Greece, "Greece", 30, "GRC", 18, 0, 0, false, kGreeceRoutes, nullptr, {N, N}},
    {C::Hungaria, "Hungaria", 36, "HUN", 14, 0, 0, false, kHungaryRoutes, nullptr, {N, N}},
    {C::Ireland, "Ireland", 53, "IRL", 2, 1, 0, false, kIrelandRoutes, nullptr, {N, N}},
    {C::Italy, "Italy", 39, "ITA", 5, 0, 0, false, kItalyRoutes, nullptr, {W::Italian, N}},
    {C::Latvia, "Latvia", 13, "LVA", 22, 0, 0, false, kLatviaRoutes, nullptr, {N, N}},
    {C::Lithuania, "Lithuania", 14, "LTU", 23, 0, 0, false, kLithuaniaRoutes, nullptr, {N, N}},
    {C::Netherlands, "Netherlands", 31, "NLD", 12, 0, 0, false, kA1ToA9Routes, nullptr, {N, N}},
    {C::Norway, "Norway", 47, "NOR", 7, 0, 0, false, kNorwayRoutes, nullptr, {N, N}},
    {C::Poland, "Poland", 48, "POL", 24, 0, 0, false, kPolandRoutes, nullptr, {N, N}},
    {C::Portugal, "Portugal", 51, "PRT", 6, 0, 0, false, kPortugalRoutes, nullptr, {W::Portuguese, N}},
    {C::PuertoRico, "PuertoRico", 10, "PRI", 4, 0, 1, false, nullptr, nullptr, {W::Spanish, N}},
    {C::Rumania, "Rumania", 40, "ROU", 25, 0, 0, false, nullptr, nullptr, {N, N}},
    {C::SlovakRepublic, "SlovakRepublic", 2, "SVK", 13, 0, 0, false, kSlovakRoutes, nullptr, {N, N}},
    {C::Slovenia, "Slovenia", 86, "SVN", 27, 0, 0, false, kSloveniaRoutes, nullptr, {N, N}},
    {C::Spain, "Spain", 34, "ESP", 4, 0, 0, false, kSpainRoutes, nullptr, {W::Spanish, N}},
    {C::Sweden, "Sweden", 46, "SWE", 10, 0, 0, false, kSwedenRoutes, nullptr, {N, N}},
    {C::Switzerland, "Switzerland", 41, "CHE", 1, 0, 0, false, kA1ToA9Routes, nullptr, {W::Italian, W::French}},
    {C::Turkey, "Turkey", 90, "TUR", 33, 0, 0, false, kTurkeyRoutes, nullptr, {N, N}},
    {C::USA, "USA", 100, "USA", 2, 0, 1, true, kUSARoutes, kUSAStates, {N, N}},
    {C::VirginIslands, "VirginIslands", 102, "VIR", 2, 0, 1, false, nullptr, nullptr, {N, N}},
};
// Only the number of rows is checked here. Their order must follow the enum as well, because
// RegionalCountryRowOf uses the enum value as the index; a swapped pair would compile and give two
// countries each other's settings.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kRegionalCountryCount, "one row per country");

// The part of a route number after its first '-', when it holds one.
void KeepAfterFirstDash(MrString& routeNumber)
{
    // "US-101" has its dash at 2, so the 6 - 2 - 1 = 3 characters from index 3 remain: "101".
    // Later dashes stay: "A-1-B" becomes "1-B". Without a dash the number is left as it is.
    const int dash = routeNumber.Find(ConstRep("-"));
    if (dash >= 0)
        routeNumber = routeNumber.Mid(unsigned(dash) + 1, routeNumber.GetLength() - unsigned(dash) - 1);
}

void DropFirstCharacter(MrString& routeNumber)
{
    // The test keeps the count GetLength() - 1 from dropping below zero on an empty number.
    if (!routeNumber.IsEmpty())
        routeNumber = routeNumber.Mid(1, routeNumber.GetLength() - 1);
}

bool EndsWith(const QString& text, const char* tail)
{
    return text.endsWith(QLatin1String(tail));
}

// Removes the last n characters when the text ends with one of the tails.
void RemoveTail(QString& key, std::initializer_list<const char*> tails)
{
    // The first match ends the call, so one call takes off one tail at most: "OAK ST ST" keeps an
    // " ST". The tails carry their leading space, so "EAST" does not lose its "ST".
    for (const char* tail : tails) {
        if (EndsWith(key, tail)) {
            key.chop(int(strlen(tail)));
            return;
        }
    }
}

} // namespace

// The index is not checked: the country must be one that has a row.
const RegionalCountryRow& RegionalCountryRowOf(RegionalCountry country)
{
    return kRows[static_cast<int>(country)];
}

// The array comes without a length; kRegionalCountryCount is the bound for a loop over it.
const RegionalCountryRow* RegionalCountryRows()
{
    return kRows;
}

SettingsGermanyFI::SettingsGermanyFI() : RegionalSettingsFI(RegionalCountryRowOf(kCountry)) {}

// Drops the first character whatever it is and whatever the type: "A7" becomes "7", but a bare "7"
// becomes empty. Call it once per number.
void SettingsGermanyFI::NormaliseRouteNumber(MrString& routeNumber, uint8_t) const
{
    DropFirstCharacter(routeNumber);
}

SettingsAustriaFI::SettingsAustriaFI() : RegionalSettingsFI(RegionalCountryRowOf(kCountry)) {}

void SettingsAustriaFI::NormaliseRouteNumber(MrString& routeNumber, uint8_t type) const
{
    // Other types keep their letter: "B1" becomes "1" for type 4 and stays "B1" for type 3.
    if (type == 4)
        DropFirstCharacter(routeNumber);
}

SettingsCanadaFI::SettingsCanadaFI() : RegionalSettingsFI(RegionalCountryRowOf(kCountry)) {}

void SettingsCanadaFI::NormaliseRouteNumber(MrString& routeNumber, uint8_t) const
{
    KeepAfterFirstDash(routeNumber);
}

SettingsUSA_FI::SettingsUSA_FI() : RegionalSettingsFI(RegionalCountryRowOf(kCountry)) {}

// "I-80" becomes "80"; a number without a dash is kept whole.
void SettingsUSA_FI::NormaliseRouteNumber(MrString& routeNumber, uint8_t) const
{
    KeepAfterFirstDash(routeNumber);
}

// Works on what key already holds and ignores the source text, so the caller must fill key first.
// Matching is case-sensitive and expects capitals. "N MAIN ST NW" loses "N ", then " NW", then "
// ST", and ends as "MAIN".
void SettingsUSA_FI::BuildSearchKey(const QString&, QString& key) const
{
    // Each step removes at most one match; the length is read again before each.
    if (key.length() < 2)
        return;
    // The break limits this to one leading direction: "N E MAIN" becomes "E MAIN", where going on
    // would also take the "E ".
    for (const char* head : {"W ", "N ", "E ", "S "}) {
        if (key.startsWith(QLatin1String(head))) {
            key.remove(0, 2);
            break;
        }
    }
    // Too short for the next tails, and the later ones are longer still, so nothing more could
    // match.
    if (key.length() < 3)
        return;
    // Short directions go before the street types, since in "MAIN ST E" the " ST" is only at the
    // end once " E" is gone.
    RemoveTail(key, {" E", " N", " S", " W"});
    if (key.length() < 4)
        return;
    RemoveTail(key, {" NE", " NW", " SW", " SE"});
    if (key.length() < 3)
        return;
    RemoveTail(key, {" ST", " RD", " DR", " CT", " FT", " PL", " LN"});
    if (key.length() < 4)
        return;
    // Each list is tried once, in this order: "MAIN AVE ST" loses both tails, but "MAIN ST AVE"
    // only loses " AVE", because the " ST" step has already passed.
    RemoveTail(
        key, {" TRL", " HWY", " FWY", " TER", " PKY", " CIR", " GLN", " COM", " WAY", " HTS", " HLS", " TWP", " AVE"});
    if (key.length() < 5)
        return;
    // Spelled-out directions come after the street types, so "MAIN AVE WEST" becomes "MAIN AVE"
    // and keeps its type.
    RemoveTail(key, {" BLVD", " EAST", " WEST"});
    if (key.length() < 6)
        return;
    RemoveTail(key, {" NORTH", " SOUTH"});
}

SettingsChinaFI::SettingsChinaFI() : RegionalSettingsFI(RegionalCountryRowOf(kCountry)) {}

// With an empty key, "Bei Jing Lu" gives "BJL". The key is not cleared, so a second call would add
// the initials again. Doubled spaces produce empty words, which must be skipped because at(0)
// needs a character.
void SettingsChinaFI::BuildSearchKey(const QString& source, QString& key) const
{
    // The initial of every non-empty word, appended to what the key holds.
    for (const QString& word : source.split(QLatin1Char(' ')))
        if (!word.isEmpty())
            key.append(word.at(0));
}
