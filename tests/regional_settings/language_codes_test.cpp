// ISO 639-1 and internal language codes to on-board language codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Import/RegionalSettings/RegionalSettingsFI/LanguageCodeConverter.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "tests/regional_settings/AssertionProbe.h"

namespace {

// Checks two conversions to on-board language codes, one from ISO text and one from an internal
// code together with a country. Failure gives 0, but 0 is also a regular result, so each case runs
// under its own AssertionProbe and the number of reports tells the two apart.
const char* const kConverterSource = "RegionalSettings/RegionalSettingsFI/LanguageCodeConverter";

struct IsoCase {
    const char* iso;
    uint8_t onBoard;
    int assertionLine; // 0: none
};

TEST(LanguageCodes, IsoCodes)
{
    // Case is ignored. The number in the report separates the failures: 104 for a text that is not
    // two characters long, 122 for two letters without a code, such as "zh".
    const std::vector<IsoCase> cases = {
        {"DE", 3, 0},  {"de", 3, 0},    {"dE", 3, 0},  {"en", 1, 0}, {"ar", 38, 0},  {"sk", 18, 0},  {"uk", 37, 0},
        {"mo", 32, 0}, {"eng", 0, 104}, {"e", 0, 104}, {"", 0, 104}, {"xx", 0, 122}, {"zh", 0, 122},
    };
    for (const IsoCase& c : cases) {
        SCOPED_TRACE(c.iso);
        AssertionProbe probe;
        EXPECT_EQ(LanguageCodeConverter::Instance().Convert(c.iso), c.onBoard);
        if (c.assertionLine == 0) {
            EXPECT_EQ(probe.Count(), 0u);
        } else {
            EXPECT_EQ(probe.Count(), 1u);
            EXPECT_EQ(probe.Last(), AssertionProbe::Text(kConverterSource, c.assertionLine));
        }
    }
    // A null pointer is accepted and reported once, with result 0.
    AssertionProbe probe;
    EXPECT_EQ(LanguageCodeConverter::Instance().Convert(nullptr), 0);
    EXPECT_EQ(probe.Count(), 1u);
}

struct InternalCase {
    uint8_t internal;
    uint8_t country;
    uint8_t onBoard;
};

TEST(LanguageCodes, InternalCodes)
{
    // Code 20 is resolved by country: 59 gives 35 and 17 gives 37, while 49 gives 0 without a
    // report.
    const std::vector<InternalCase> cases = {
        {0, 49, 0},   {1, 49, 3},   {2, 44, 1},   {3, 33, 2},   {12, 31, 5},  {13, 2, 18}, {18, 30, 16}, {19, 44, 34},
        {21, 11, 24}, {24, 48, 13}, {29, 49, 15}, {29, 16, 15}, {33, 90, 14}, {34, 0, 38}, {37, 18, 23}, {41, 0, 41},
        {20, 16, 15}, {20, 17, 37}, {20, 18, 23}, {20, 59, 35}, {20, 89, 36}, {20, 49, 0}, {20, 0, 0},
    };
    for (const InternalCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.internal) + " in " + std::to_string(c.country));
        AssertionProbe probe;
        EXPECT_EQ(RegionalSettingsManagerFI::GetOnBLanguageCode(c.internal, c.country), c.onBoard);
        EXPECT_EQ(probe.Count(), 0u);
    }
}

TEST(LanguageCodes, InternalCodesBeyondTheTableAreReported)
{
    // 42 is the first code past the table, as 41 still converts above; 255 is the largest value
    // the type can hold.
    for (uint8_t code : {42, 200, 255}) {
        AssertionProbe probe;
        EXPECT_EQ(RegionalSettingsManagerFI::GetOnBLanguageCode(code, 49), 0);
        EXPECT_EQ(probe.Count(), 1u);
        EXPECT_EQ(probe.Last(),
                  AssertionProbe::Text("RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI", 263));
    }
}

} // namespace
