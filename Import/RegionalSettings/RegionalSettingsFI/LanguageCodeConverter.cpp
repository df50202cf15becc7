/*
 * Turns a two-letter language code into its on-board number by way of a hash map filled once from
 * a constant table. The constructor loads the table, Instance keeps one shared converter, and
 * Convert folds the input to lower case before the lookup. Nothing writes to the map after
 * construction.
 */
#include "Import/RegionalSettings/RegionalSettingsFI/LanguageCodeConverter.h"

#include <cstring>

#include "Tailor/AssertionHandler.h"
#include "VyCommon/Strings/Latin1.h"

namespace {

const char* const kLanguageCodeConverterSource = "RegionalSettings/RegionalSettingsFI/LanguageCodeConverter";

struct IsoLanguage {
    const char* iso;
    unsigned long onBoard;
};

// Malay (39), Chinese (40) and Japanese (41) have no ISO 639-1 entry; 17 is not used.
const IsoLanguage kIsoLanguages[] = {
    {"en", 1},  {"fr", 2},  {"de", 3},  {"es", 4},  {"nl", 5},  {"cs", 6},  {"it", 7},  {"pt", 8},
    {"da", 9},  {"sv", 10}, {"no", 11}, {"fi", 12}, {"pl", 13}, {"tr", 14}, {"ru", 15}, {"el", 16},
    {"sk", 18}, {"hu", 19}, {"eu", 20}, {"ca", 21}, {"gl", 22}, {"be", 23}, {"et", 24}, {"lv", 25},
    {"lt", 26}, {"ro", 27}, {"hr", 28}, {"sl", 29}, {"bs", 30}, {"sq", 31}, {"mo", 32}, {"sr", 33},
    {"cy", 34}, {"bg", 35}, {"mk", 36}, {"uk", 37}, {"ar", 38},
};

} // namespace

LanguageCodeConverter::LanguageCodeConverter()
{
    m_codes.InitHashTable(501);
    for (const IsoLanguage& l : kIsoLanguages)
        m_codes.SetAt(l.iso, l.onBoard);
}

LanguageCodeConverter::~LanguageCodeConverter() = default;

LanguageCodeConverter& LanguageCodeConverter::Instance()
{
    static LanguageCodeConverter converter;
    return converter;
}

uint8_t LanguageCodeConverter::Convert(const char* isoCode) const
{
    if (isoCode == nullptr || strlen(isoCode) != 2) {
        AssertionFailed(kLanguageCodeConverterSource, 104);
        return 0;
    }
    // The table keys are lower case, so "EN" has to become "en" before it can find 1. The third
    // element ends the text for the lookup.
    const char lower[3] = {LowerLatin1(isoCode[0]), LowerLatin1(isoCode[1]), '\0'};
    unsigned long code = 0;
    if (!m_codes.Lookup(lower, code)) {
        AssertionFailed(kLanguageCodeConverterSource, 122);
        return 0;
    }
    // Narrowing loses nothing, because the largest code in the table is 38.
    return static_cast<uint8_t>(code);
}
