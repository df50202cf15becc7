/*
 * Turns TeleAtlas route types and population classes into road levels and inhabitants. The virtual
 * base methods give the default answers; the CountrySettingsFDTA overrides forward to
 * RouteLevelFDTA and PopulationFDTA, which choose the rule by country. Input outside a rule goes
 * to AssertionFailed under a source name built from the country; after that the caller still gets
 * an answer, the usual level from Checked or 0 from Unexpected and Inhabitants. The only state is
 * the per-thread buffer holding that source name.
 */
#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDTA/RegionalSettingsFDTA.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Tailor/AssertionHandler.h"

namespace {

const char* const kRegionalSettingsFDTASource =
    "RegionalSettings/RegionalSettingsFD/RegionalSettingsFDTA/RegionalSettingsFDTA";

// The text as stored, "" for null.
struct RouteText {
    explicit RouteText(const char* t) : text(t ? t : ""), length(strlen(text)) {}
    // A prefix longer than the text fails, since strncmp stops at the terminator.
    bool StartsWith(const char* prefix) const { return strncmp(text, prefix, strlen(prefix)) == 0; }
    bool EndsWith(char c) const { return length > 0 && text[length - 1] == c; }
    // Digits only, between min and max of them.
    bool IsDigits(size_t min, size_t max) const { return Digits(0, length) && length >= min && length <= max; }
    // Tests the half-open range from..to, which must lie within length; an empty range holds.
    bool Digits(size_t from, size_t to) const
    {
        // The cast matters: isdigit is undefined for the negative values a plain char can have.
        for (size_t i = from; i < to; ++i)
            if (!isdigit(static_cast<unsigned char>(text[i])))
                return false;
        return true;
    }
    // Only digits and ASCII letters.
    bool IsAlnum() const
    {
        // An empty text passes, so a caller that needs content must test the length too, as the
        // Czech rule does.
        for (size_t i = 0; i < length; ++i)
            if (!isalnum(static_cast<unsigned char>(text[i])))
                return false;
        return true;
    }
    // prefix followed by min to max digits and nothing else.
    bool IsPrefixDigits(const char* prefix, size_t min, size_t max) const
    {
        // With "O-", 1 and 2 the length must be 3 or 4: "O-21" passes, "O-123" is too long. The
        // length tests come before Digits, so its start p never lies past the end.
        const size_t p = strlen(prefix);
        return StartsWith(prefix) && length >= p + min && length <= p + max && Digits(p, length);
    }
    // Must stay declared before length: members are initialised in declaration order and length is
    // computed from text. The pointer is borrowed, so the stored string has to outlive this
    // object.
    const char* text;
    size_t length;
};

// One source name per country class.
const char* SourceOf(RegionalCountry country)
{
    // The next call on the same thread overwrites the name, so use the result before asking for
    // another country. Being per thread, it needs no lock.
    static thread_local char name[128];
    snprintf(name, sizeof name,
             "RegionalSettings/RegionalSettingsFD/RegionalSettingsFDTA/CountrySettingsFDTA/Settings%sFDTA",
             RegionalCountryRowOf(country).word);
    return name;
}

// A text test: the level is answered whether the test holds or not; a failed test is reported.
uint32_t Checked(RegionalCountry country, bool test, uint32_t level, int line)
{
    if (!test)
        AssertionFailed(SourceOf(country), line);
    return level;
}

// The 0 is also the regular, unreported answer for Puerto Rico and the Virgin Islands, so a caller
// cannot tell a failure by the level alone.
uint32_t Unexpected(RegionalCountry country, int line)
{
    AssertionFailed(SourceOf(country), line);
    return 0;
}

// Inhabitants of the classes 0 to 12; 0: the class does not occur.
const uint32_t kDefaultInhabitants[13] = {0, 0, 1000000, 0, 1000000, 500000, 0, 100000, 50000, 0, 10000, 5000, 1000};
// The class is the index. Class 3 gives 2000000 here but is reported as not occurring by the
// default table; class 2 gives 5000000 here and 1000000 there.
const uint32_t kNorthAmericanInhabitants[13] = {0,      0,     5000000, 2000000, 1000000, 500000, 200000,
                                                100000, 50000, 20000,   10000,   5000,    1000};

// The bound is tested before the table is read, so a class above 12 never indexes past the 13
// entries. The reported line is the same for both tables; source tells the country.
uint32_t Inhabitants(const uint32_t (&table)[13], const char* source, uint32_t populationClass)
{
    if (populationClass > 12 || table[populationClass] == 0) {
        AssertionFailed(source, __LINE__);
        return 0;
    }
    return table[populationClass];
}

bool InRange(uint32_t v, uint32_t low, uint32_t high)
{
    return v >= low && v <= high;
}

} // namespace

RegionalSettingsFDTA::~RegionalSettingsFDTA() = default;

bool RegionalSettingsFDTA::AreBuiltUpAreasCities() const
{
    return false;
}

bool RegionalSettingsFDTA::HasStreetIndexOnOrder8() const
{
    return true;
}

bool RegionalSettingsFDTA::HasStreetIndexOnBuiltUp() const
{
    return false;
}

uint32_t RegionalSettingsFDTA::GetRouteLevel(uint32_t type, const char*) const
{
    return type;
}

uint32_t RegionalSettingsFDTA::GetPopulation(uint32_t populationClass) const
{
    return Inhabitants(kDefaultInhabitants, kRegionalSettingsFDTASource, populationClass);
}

// Not the same set as NorthAmericanIndexFDNT: Canada belongs here and Puerto Rico does not.
bool NorthAmericanIndexFDTA(RegionalCountry country)
{
    return country == RegionalCountry::Australia || country == RegionalCountry::Canada ||
           country == RegionalCountry::USA;
}

// Australia shares the index flags of the USA and Canada but not their population table, so its
// class 3 answers 0 with a report.
uint32_t PopulationFDTA(RegionalCountry country, uint32_t populationClass)
{
    const bool northAmerica = country == RegionalCountry::USA || country == RegionalCountry::Canada;
    return Inhabitants(northAmerica ? kNorthAmericanInhabitants : kDefaultInhabitants, SourceOf(country),
                       populationClass);
}

// A case first handles the types with a rule of their own, then hands the rest to same(n) or
// breaks to the report at the end. Keep that order where both cover a type: in Croatia, same(4)
// would accept type 3 without looking at its text.
uint32_t RouteLevelFDTA(RegionalCountry country, uint32_t type, const char* stored)
{
    using C = RegionalCountry;
    const RouteText t(stored);
    // Types 1 to highest are their own level; 0 and higher types are reported. All such failures
    // carry the line inside this lambda, so only the source name tells the countries apart.
    const auto same = [&](uint32_t highest) {
        return type >= 1 && type <= highest ? type : Unexpected(country, __LINE__);
    };
    switch (country) {
    case C::China:
        return type;
    case C::PuertoRico:
    case C::VirginIslands:
        return 0;
    case C::Australia:
        if (type == 1 || type == 2)
            return 1;
        if (type == 3)
            return 2;
        // Type 5 is left out of the range because it has its own text test and the better level 2.
        if (type == 4 || InRange(type, 6, 11))
            return 3;
        if (type == 5)
            return Checked(country, t.StartsWith("S"), 2, __LINE__);
        if (type == 12)
            return Checked(country, t.StartsWith("T"), 4, __LINE__);
        break;
    case C::Austria:
        // An "L" number is reported but still gets level 4.
        if (type == 4)
            return Checked(country, !t.StartsWith("L"), 4, __LINE__);
        return same(3);
    case C::Belgium:
        // Types 4 to 7 all give level 5; the letter only decides whether a report is made.
        if (type == 4)
            return Checked(country, t.StartsWith("R"), 5, __LINE__);
        if (type == 5)
            return Checked(country, t.StartsWith("B"), 5, __LINE__);
        if (type == 6)
            return Checked(country, t.StartsWith("P"), 5, __LINE__);
        if (type == 7)
            return Checked(country, t.StartsWith("T"), 5, __LINE__);
        return same(3);
    case C::Bulgaria:
    case C::Rumania:
    case C::Sweden:
    case C::Switzerland:
        return same(3);
    case C::Canada:
        if (InRange(type, 1, 3))
            return 1;
        if (type == 4)
            return 2;
        if (type == 5 || type == 6)
            return 3;
        if (type == 41)
            return 4;
        break;
    case C::Croatia:
        if (type == 3)
            return Checked(country, t.StartsWith("B"), 3, __LINE__);
        return same(4);
    case C::CzechRepublic:
        // The length decides: "D1" gives 3, "603" gives 4. An empty, longer or non-alphanumeric
        // text gives 0.
        if (type == 3) {
            if (t.IsAlnum() && (t.length == 1 || t.length == 2))
                return 3;
            if (t.IsAlnum() && t.length == 3)
                return 4;
            return Unexpected(country, __LINE__);
        }
        return same(2);
    case C::Denmark:
        if (type == 4)
            return Checked(country, t.StartsWith("O"), 2, __LINE__);
        return same(3);
    case C::Estonia:
        if (type == 2) {
            // One level below the digit count: "1" gives 2, "11" gives 3, "123" gives 4.
            if (t.IsDigits(1, 3))
                return uint32_t(t.length) + 1;
            return Unexpected(country, __LINE__);
        }
        return same(1);
    case C::Finland:
        return same(5);
    case C::France:
        return same(4);
    case C::Germany:
        // Levels do not rise with the type here: type 4 is level 5, while types 5 and 6 are level
        // 4.
        if (type == 4 || type == 7 || type == 8)
            return 5;
        if (type == 5 || type == 6)
            return 4;
        return same(3);
    case C::GreatBritain:
        if (type == 1)
            return 1;
        // The letter chooses the level, so an unknown one has no level to fall back on and gives
        // 0, unlike a failed Checked.
        if (type == 2)
            return t.StartsWith("M") ? 1 : t.StartsWith("A") ? 2 : Unexpected(country, __LINE__);
        if (type == 3)
            return 2;
        if (type == 4)
            return t.StartsWith("A") ? 2 : t.StartsWith("B") ? 3 : Unexpected(country, __LINE__);
        break;
    case C::Greece:
        return same(2);
    case C::Hungaria:
        // The letter is expected at the end of the number, not at its start.
        if (type == 4)
            return Checked(country, t.EndsWith('A') || t.EndsWith('B'), 4, __LINE__);
        return same(3);
    case C::Ireland:
        if (type == 1 || type == 2)
            return 1;
        if (type == 3)
            return 2;
        if (type == 4)
            return 3;
        break;
    case C::Italy:
        if (type == 1)
            return 1;
        if (type == 2 || type == 7)
            return 2;
        if (type == 3)
            return 3;
        if (type == 4 || type == 5)
            return 4;
        if (type == 6)
            return Checked(country, t.StartsWith("SC"), 4, __LINE__);
        break;
    case C::Latvia:
        if (type == 4)
            return Checked(country, !t.StartsWith("V"), 4, __LINE__);
        return same(3);
    case C::Lithuania:
        if (type == 3) {
            // The character count is the level, whatever the characters are: "130" gives 3, "1234"
            // gives 4.
            if (t.length == 3 || t.length == 4)
                return uint32_t(t.length);
            return Unexpected(country, __LINE__);
        }
        return same(2);
    case C::Netherlands:
        if (type == 4)
            return 5;
        // The comparison is case-sensitive, so "R" is reported, though the level stays 5.
        if (type == 5)
            return Checked(country, t.StartsWith("r"), 5, __LINE__);
        return same(3);
    case C::Norway:
        if (type == 3)
            return Checked(country, t.IsPrefixDigits("Ring", 1, 1), 2, __LINE__);
        return same(2);
    case C::Poland:
        if (type == 1)
            return 1;
        // "A4" gives 2, "S8" gives 3 and "92" gives 4; three digits alone give 0.
        if (type == 2) {
            if (t.StartsWith("A"))
                return 2;
            if (t.StartsWith("S"))
                return 3;
            if (t.IsDigits(1, 2))
                return 4;
            return Unexpected(country, __LINE__);
        }
        if (type == 3)
            return 5;
        break;
    case C::Portugal:
        if (type == 2) {
            if (t.StartsWith("A"))
                return 2;
            if (t.StartsWith("IP"))
                return 3;
            if (t.StartsWith("IC"))
                return 4;
            return Unexpected(country, __LINE__);
        }
        // Type 4 is not in this range and falls to same(4), as do 1 and 3.
        if (InRange(type, 5, 8))
            return 5;
        return same(4);
    case C::SlovakRepublic:
        if (type == 3) {
            if (t.IsDigits(1, 2))
                return 3;
            if (t.IsDigits(3, 3))
                return 4;
            return Unexpected(country, __LINE__);
        }
        return same(2);
    case C::Slovenia:
    case C::Spain:
        if (type == 5 || type == 6)
            return 5;
        return same(4);
    case C::Turkey:
        if (type == 1)
            return 1;
        if (type == 2)
            return Checked(country, t.IsPrefixDigits("O-", 1, 2), 2, __LINE__);
        if (type == 3)
            return Checked(country, t.IsDigits(2, 3) || t.IsPrefixDigits("D-", 2, 3), 3, __LINE__);
        // The length is tested first, which keeps text[2] and both digit ranges inside the string.
        // "34-07" passes.
        if (type == 4)
            return Checked(country, t.length == 5 && t.Digits(0, 2) && t.text[2] == '-' && t.Digits(3, 5), 4, __LINE__);
        break;
    case C::USA:
        // The ranges leave gaps: 51 gives 3, but 52 matches nothing and ends in the report below
        // with 0.
        if (InRange(type, 1, 6))
            return 1;
        if (InRange(type, 11, 20))
            return 2;
        if (InRange(type, 21, 33) || type == 51 || InRange(type, 61, 63))
            return 3;
        if (InRange(type, 41, 48) || InRange(type, 71, 73) || type == 98 || type == 99)
            return 4;
        break;
    // No row of the country table carries this value, so it returns before a report could look up
    // its name.
    case C::Count:
        return type;
    }
    return Unexpected(country, __LINE__);
}
