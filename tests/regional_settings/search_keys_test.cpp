// Street-name search keys, the word replacement, and the search keys of the USA and China.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDTA/RegionalSettingsManagerFDTA.h"
#include "Import/RegionalSettings/RegionalSettingsFI/StreetNameSearchKeys.h"

namespace {

// Feeds literal names through three steps of street-name search: building the list of keys for a
// name, replacing single words in a text, and the per-country BuildSearchKey. The first two are
// free functions that write into an argument, and the last is reached through the TeleAtlas
// manager. The expected lists are compared in full, so the order of the keys and repeated keys are
// part of what is fixed.
struct KeyCase {
    const char* what;
    uint32_t country;
    const char* name;
    int saintFlag;
    std::vector<std::string> keys;
    int wholeName; // keys of the whole name
};

TEST(StreetNameSearchKeys, NormaliseStreetName)
{
    // Each punctuation character becomes one blank, so "-./()" gives five. Repeated keys stay, as
    // LANDSTRASSE does for the sharp s. With the saint flag 0 the ST from "First Street" turns
    // into SAINT in the first key; with 1 it stays ST.
    const std::vector<KeyCase> cases = {
        {"German sharp s",
         49,
         "Alte Landstra\xDF"
         "e",
         0,
         {"LANDSTRASSE", "LANDSTRASSE",
          "LANDSTRA\xDF"
          "E",
          "ALTE LANDSTRASSE", "ALTE LANDSTRASSE",
          "ALTE LANDSTRA\xDF"
          "E"},
         3},
        {"Italian leading VIA", 39, "Via Roma", 0, {"ROMA"}, 1},
        {"US number words", 100, "First Street", 0, {"FIRST SAINT", "1ST ST"}, 2},
        {"US number words, saint flag set", 100, "First Street", 1, {"FIRST ST", "1ST ST"}, 2},
        {"punctuation only", 49, "-./()", 0, {"     "}, 1},
        {"British stop word", 44, "London Road", 0, {"LONDON ROAD"}, 1},
        {"German stop word and short tail", 49, "Am Neuen Weg", 0, {"NEUEN WEG", "AM NEUEN WEG"}, 1},
        {"Swiss: Italian first, then French", 41, "Via Rue Centrale", 0, {"CENTRALE"}, 1},
        {"French accent folding",
         33,
         "Rue de l'\xC9glise",
         0,
         {"L EGLISE", "L \xC9GLISE", "EGLISE", "\xC9GLISE", "DE L EGLISE", "DE L \xC9GLISE"},
         2},
        {"lower-case accents are upper-cased", 43, "m\xFChlgasse", 0, {"MUEHLGASSE", "MUHLGASSE", "M\xDCHLGASSE"}, 3},
        {"leading blanks make a tail", 49, "  Hauptstr", 0, {"HAUPTSTR", "  HAUPTSTR"}, 1},
        {"no rules for the country", 86, "Ulica", 0, {"ULICA"}, 1},
        {"Canadian French street type and numbers", 200, "Rue 5 Nord", 0, {"NORD", "FIVE NORD", "5 NORD"}, 2},
        {"a text equal to the number is not replaced", 200, "5", 0, {"5"}, 1},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        VyArray<VyString> keys;
        // The list starts with an old entry that no case expects, so the function must clear it
        // before adding keys.
        keys.Add(VyString("left over"));
        const int whole = NormaliseStreetName(c.country, c.name, c.saintFlag, keys);
        std::vector<std::string> got;
        for (int i = 0; i < keys.GetSize(); ++i)
            got.emplace_back(keys[i].c_str());
        EXPECT_EQ(got, c.keys);
        EXPECT_EQ(whole, c.wholeName);
    }
}

struct ReplaceCase {
    const char* text;
    const char* a;
    const char* b;
    const char* expected;
};

TEST(StreetNameSearchKeys, ReplaceWord)
{
    // A word ends at a blank or at the end of the text, so ONEWAY and BONE stay as they are.
    // Double blanks are kept, and the new word may be longer than the old one.
    const std::vector<ReplaceCase> cases = {
        {"ONE WAY ONE", "ONE", "1", "1 WAY 1"},
        {"A ONE B", "ONE", "1", "A 1 B"},
        {"ONE", "ONE", "1", "ONE"}, // equal to the word: left alone
        {"ON", "ONE", "1", "ON"},
        {"ONEWAY ONE", "ONE", "1", "ONEWAY 1"},
        {"BONE ONES", "ONE", "1", "BONE ONES"},
        {"X  ONE  Y", "ONE", "TWENTY", "X  TWENTY  Y"},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.text);
        VyString text(c.text);
        ReplaceWord(text, c.a, c.b);
        EXPECT_STREQ(text.c_str(), c.expected);
    }
}

struct SearchKeyCase {
    const char* iso3;
    const char* source;
    const char* keyBefore;
    const char* keyAfter;
};

TEST(StreetNameSearchKeys, CountrySearchKeys)
{
    // The USA rules ignore the source and strip directions and street types from the key, but
    // leave at least one word: "S ST" gives "ST". China appends the first letter of each source
    // word, so "X" becomes "XBJ", and a double blank adds nothing. DEU and the default object
    // replace the key with the source.
    const std::vector<SearchKeyCase> cases = {
        {"USA", "ignored", "W MAIN ST E", "MAIN"},
        {"USA", "", "N 5TH AVE", "5TH"},
        {"USA", "", "E", "E"},
        {"USA", "", "S ST", "ST"},
        {"USA", "", "OAK BLVD", "OAK"},
        {"USA", "", "MAIN NORTH", "MAIN"},
        {"USA", "", "LAKE SHORE DR NE", "LAKE SHORE"},
        {"USA", "", "EAST WEST", "EAST"},
        {"CHN", "BEI JING  LU", "", "BJL"},
        {"CHN", "BEI JING", "X", "XBJ"},
        {"CHN", "", "", ""},
        {"DEU", "Hauptstrasse", "old", "Hauptstrasse"},
        {"XXX", "anything", "", "anything"},
    };
    for (const SearchKeyCase& c : cases) {
        SCOPED_TRACE(std::string(c.iso3) + " " + c.keyBefore);
        // The key is both input and output, so each case needs a fresh one with its own starting
        // text.
        QString key = QString::fromLatin1(c.keyBefore);
        RegionalSettingsManagerFDTA::Instance().GetSettings(c.iso3).BuildSearchKey(QString::fromLatin1(c.source), key);
        EXPECT_EQ(key.toLatin1().toStdString(), c.keyAfter);
    }
}

} // namespace
