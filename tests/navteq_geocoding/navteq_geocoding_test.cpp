// The Navteq geocoding sub-handlers on small fixtures: house-number ranges, the city-centre
// search, the administrative hierarchy, signposts, phonemes and the postal-code point files.

#include "tests/navteq_geocoding/NavteqGeocodingTest.h"

#include <vector>

#include "ImportFD/ImportFDNT/GeocodingFDNT/HouseNumberHandlerFDNT.h"

namespace {

// ---- house-number ranges ------------------------------------------------------------------

struct RangeCase {
    const char* name;
    std::vector<DbSegAttributeField> fields;
    bool reversed;
    bool northAmerican;
    std::string ranges; // L/R, first-last, "m" when mixed; blank-separated
    bool valid;
    std::vector<std::string> logs;
    std::vector<int> asserts; // lines of HouseNumberHandlerFDNT
};

std::string Describe(const HouseNumberRanges& ranges)
{
    std::string out;
    for (const DbHouseNumberRange& r : ranges)
        out += (out.empty() ? "" : " ") + std::string(r.m_leftSide ? "L" : "R") + std::to_string(r.m_firstNumber) +
               "-" + std::to_string(r.m_lastNumber) + (r.m_mixed ? "m" : "");
    return out;
}

DbSegAttributeField F(const char* code, const char* value)
{
    return NavteqLayer::Text(code, value);
}

TEST(NavteqHouseNumbers, RangesOfOneSegmentedAttribute)
{
    const std::vector<RangeCase> cases = {
        {"left only", {F("@A", "B"), F("LS", "1"), F("LE", "99"), F("@L", "O")}, false, false, "L1-99", true, {}, {}},
        {"left only reversed", {F("LS", "1"), F("LE", "99"), F("@L", "O")}, true, false, "R99-1", true, {}, {}},
        {"right mixed", {F("RS", "2"), F("RE", "100"), F("@R", "M")}, false, false, "R2-100m", true, {}, {}},
        {"both sides, left first", {F("RS", "2"), F("RE", "8"), F("@R", "E"), F("LS", "1"), F("LE", "7"),
                                    F("@L", "O")},
         false, false, "L1-7 R2-8", true, {}, {}},
        {"negative start", {F("LS", "-5"), F("LE", "9"), F("@L", "O")}, false, false, "L0-9", true,
         {"Negative HouseNumber"}, {}},
        {"negative start, North America", {F("LS", "-5"), F("LE", "9"), F("@L", "O")}, false, true, "", false, {}, {}},
        {"start 0, North America", {F("LS", "0"), F("LE", "9"), F("@L", "O")}, false, true, "L0-9", false, {}, {}},
        {"no numbers", {F("HS", "1"), F("@A", "B")}, false, false, "", true, {}, {}},
        {"other address type", {F("@A", "P"), F("LS", "1"), F("LE", "3"), F("@L", "O")}, false, false, "L1-3", true,
         {"Unexpected Addresstype"}, {}},
        {"other address type, North America", {F("@A", "P"), F("LS", "1"), F("LE", "3"), F("@L", "O")}, false, true,
         "L1-3", false, {"Unexpected Addresstype"}, {}},
        {"range kinds", {F("@8", "X"), F("@9", "Z"), F("LS", "1"), F("LE", "3"), F("@L", "O")}, false, false, "L1-3",
         true, {}, {303}},
        {"right range kind", {F("@9", "Q"), F("RS", "2"), F("RE", "4"), F("@R", "E")}, false, false, "R2-4", true, {},
         {325}},
        {"range kind, North America", {F("@8", "X"), F("LS", "1"), F("LE", "3"), F("@L", "O")}, false, true, "L1-3",
         false, {}, {}},
        {"missing left end", {F("LS", "1"), F("@L", "O")}, false, false, "", true, {}, {340}},
        {"missing right end reversed", {F("RS", "2"), F("@R", "E")}, true, false, "", true, {}, {369}},
        {"missing left scheme", {F("LS", "1"), F("LE", "5")}, false, false, "L1-5", true, {}, {353}},
        {"missing right scheme", {F("RS", "2"), F("RE", "6")}, false, false, "R2-6", true, {}, {382}},
        {"missing end, North America, reversed", {F("RS", "2"), F("@R", "E")}, true, true, "", false, {}, {}},
        {"negative end, North America", {F("RS", "2"), F("RE", "-4"), F("@R", "E")}, false, true, "", false, {}, {}},
        {"sound, North America", {F("@A", "B"), F("LS", "101"), F("LE", "199"), F("@L", "O"), F("@8", "N"),
                                  F("RS", "100"), F("RE", "198"), F("@R", "E"), F("@9", "@")},
         true, true, "R199-101 L198-100", true, {}, {}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        DbSegmentedAttribute attribute;
        for (const DbSegAttributeField& f : c.fields)
            attribute.m_fieldList.push_back(f);
        AllLog log;
        Asserts asserts;
        HouseNumberRanges ranges;
        EXPECT_EQ(HouseNumberHandlerFDNT::AppendRanges(attribute, c.reversed, c.northAmerican, ranges), c.valid);
        EXPECT_EQ(Describe(ranges), c.ranges);
        EXPECT_EQ(asserts.Count(), c.asserts.size());
        if (!c.asserts.empty()) {
            EXPECT_EQ(Asserts::Last(), Asserts::Text("HouseNumberHandlerFDNT", c.asserts.back()));
        }
        for (const std::string& line : c.logs)
            EXPECT_TRUE(log.Contains(line)) << line;
        // Nothing else is logged beside the assertion reports.
        EXPECT_EQ(log.lines.size() - log.StartingWith("Assertion failed").size(), c.logs.size());
    }
}

} // namespace
