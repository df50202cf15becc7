// RDS-TMC location references: parsing, validity, equality, the repair list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Import/TmcFI/LocationCode.h"
#include "Import/TmcFI/RdsTmcElementFI.h"
#include "Import/TmcFI/RepairLocationId.h"
#include "Tailor/AssertionHandler.h"

namespace {

// One text and the fields expected after parsing it. The ten characters are direction, country
// digit, two for the table, path direction and five for the code: "-901N00075" gives direction 0,
// country 9, table 1, path direction 2 and code 75.
struct ReferenceCase {
    const char* text;
    bool valid;
    uint8_t direction;
    uint8_t country;
    uint8_t table;
    uint8_t path;
    uint32_t code;
};

// Fields start from a marked state so that "left unchanged" can be seen.
LocationCode Marked()
{
    // No row below parses to country 7, direction 9 or path direction 9, so finding one of them
    // afterwards means the parser did not write that field.
    LocationCode c;
    c.m_countryCode = 7;
    c.m_direction = 9;
    c.m_pathDirection = 9;
    return c;
}

TEST(TmcReferences, Transform)
{
    // Validity hangs on the two direction characters: a bad country digit leaves the text valid.
    // Numbers may carry a sign, so table "-1" is stored in eight bits as 255 and code "-0042"
    // wraps to the unsigned form of -42. In the last row the code field ends after five
    // characters, which turns 123456789 into 12345.
    const std::vector<ReferenceCase> cases = {
        {"+D01+12345", true, 1, 13, 1, 1, 12345},
        {"-901N00075", true, 0, 9, 1, 2, 75},
        {"+d01+12345", true, 1, 7, 1, 1, 12345},   // lower-case country digit: unchanged
        {"*D01+12345", false, 9, 13, 1, 1, 12345}, // direction invalid, the rest filled
        {"+D01X12345", false, 1, 13, 1, 9, 12345}, // path direction invalid
        {"-F99P99999", true, 0, 15, 99, 3, 99999},
        {"+0 7- 1 2 ", true, 1, 0, 7, 0, 1}, // blanks skipped, reading stops at a non-digit
        {"+A-1+-0042", true, 1, 10, 255, 1, uint32_t(-42)},
        {"+Bxx+abcde", true, 1, 11, 0, 1, 0}, // no digits give 0
        {"+C12+123456789", true, 1, 12, 12, 1, 12345},
    };
    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Each row starts from a newly marked object, otherwise values from the row before could
        // pass for parsed ones.
        LocationCode code = Marked();
        EXPECT_EQ(code.Transform(c.text), c.valid);
        EXPECT_EQ(code.m_direction, c.direction);
        EXPECT_EQ(code.m_countryCode, c.country);
        EXPECT_EQ(code.m_locationTableNumber, c.table);
        EXPECT_EQ(code.m_pathDirection, c.path);
        EXPECT_EQ(code.m_locationCode, c.code);
    }
}

TEST(TmcReferences, ShortTextsAreRejectedUnread)
{
    // The longest text here has nine characters, one short of a full reference. It would parse
    // well up to that point, yet no field may change.
    for (const char* text : {"", "+D01+1234", "+"}) {
        SCOPED_TRACE(text);
        // Exactly the characters of the text, so a read past its end is seen by the sanitizer.
        const std::string copy(text);
        std::vector<char> exact(copy.begin(), copy.end());
        exact.push_back('\0');
        LocationCode code;
        EXPECT_FALSE(code.Transform(exact.data()));
        // 2 and 4 are the values of a new object, so the rejection came before the first write.
        EXPECT_EQ(code.m_direction, 2);
        EXPECT_EQ(code.m_pathDirection, 4);
        EXPECT_EQ(code.m_locationCode, 0u);
    }
    LocationCode code;
    EXPECT_FALSE(code.Transform(nullptr));
}

TEST(TmcReferences, Defaults)
{
    // The defaults 2 and 4 lie outside what parsing yields in the table above (0 or 1 for the
    // direction, 0 to 3 for the path direction), which keeps an unset reference apart from a
    // parsed one.
    const LocationCode code;
    EXPECT_EQ(code.m_locationCode, 0u);
    EXPECT_EQ(code.m_countryCode, 0);
    EXPECT_EQ(code.m_locationTableNumber, 0);
    EXPECT_EQ(code.m_pathDirection, 4);
    EXPECT_EQ(code.m_direction, 2);
    EXPECT_EQ(code.m_fromToEqualsAB, 0);
    const RdsTmcElementFI element;
    EXPECT_EQ(element.m_pathDirection, 4);
    EXPECT_EQ(element.m_direction, 2);
    EXPECT_EQ(element.m_hasTableVersion, 0);
    EXPECT_TRUE(element.GetFirstText().IsEmpty());
}

TEST(TmcReferences, EqualityComparesCodeAndPathDirection)
{
    // The object a stays fixed while b is parsed again for each comparison. The parses are
    // asserted, because a rejected text would leave old values in b and make the comparison
    // meaningless.
    LocationCode a, b;
    ASSERT_TRUE(a.Transform("+D01+12345"));
    ASSERT_TRUE(b.Transform("+D02+12345"));
    EXPECT_TRUE(a == b); // table number differs
    ASSERT_TRUE(b.Transform("-501+12345"));
    EXPECT_TRUE(a == b); // direction and country differ
    b.m_fromToEqualsAB = 1;
    EXPECT_TRUE(a == b);
    ASSERT_TRUE(b.Transform("+D01-12345"));
    EXPECT_FALSE(a == b); // path direction differs
    ASSERT_TRUE(b.Transform("+D01+12346"));
    EXPECT_FALSE(a == b);
}

TEST(TmcReferences, ElementParsesWhatItStores)
{
    // Two of the texts below are invalid and make SetCode report an assertion, which the test has
    // to survive in order to count it.
    SetAssertionAbort(false);
    RdsTmcElementFI element;
    uint64_t before = AssertionFailureCount();
    element.SetCode("-901N00075");
    EXPECT_EQ(AssertionFailureCount(), before);
    EXPECT_EQ(element.GetFirstText().ToLatin1(), "-901N00075");
    EXPECT_EQ(element.m_direction, 0);
    EXPECT_EQ(element.m_countryCode, 9);
    EXPECT_EQ(element.m_locationTableNumber, 1);
    EXPECT_EQ(element.m_pathDirection, 2);
    EXPECT_EQ(element.m_locationCode, 75u);

    // Invalid: reported, kept.
    before = AssertionFailureCount();
    // The X spoils only the path direction. The code is still read as 12345, and the country
    // becomes 13 from the D, which the next step relies on.
    element.SetCode("+D01X12345");
    EXPECT_EQ(AssertionFailureCount(), before + 1);
    EXPECT_EQ(LastAssertionText(), "Assertion failed in 'RdsTmcElementFI' line 79");
    EXPECT_EQ(element.GetFirstText().ToLatin1(), "+D01X12345");
    EXPECT_EQ(element.m_locationCode, 12345u);

    // Nine characters: not valid, the fields stay.
    before = AssertionFailureCount();
    element.SetCode("+E02+1234");
    EXPECT_EQ(AssertionFailureCount(), before + 1);
    EXPECT_FALSE(element.IsValid());
    // The E would have given 14. The 13 left from the text before shows that a short text replaces
    // the stored text but none of the parsed fields.
    EXPECT_EQ(element.m_countryCode, 13);
    EXPECT_EQ(element.GetFirstText().ToLatin1(), "+E02+1234");

    // Storing a second text also raises m_hasTableVersion, which is 0 in a new element. The copy
    // made below must carry both the text and the flag.
    element.SetSecondText("5.01D");
    EXPECT_EQ(element.m_hasTableVersion, 1);
    EXPECT_EQ(element.GetSecondText().ToLatin1(), "5.01D");
    const RdsTmcElementFI copy = element;
    EXPECT_EQ(copy.GetSecondText().ToLatin1(), "5.01D");
    EXPECT_EQ(copy.m_countryCode, 13);
    EXPECT_EQ(copy.m_hasTableVersion, 1);
}

TEST(TmcReferences, RepairList)
{
    VyArray<RepairLocationId> list;
    RepairLocationId::AppendKnownRepairs(list);
    ASSERT_EQ(list.GetSize(), 6);
    // The order is part of the check, and the comparisons after the loop use list[0], the entry
    // for 24665.
    const uint32_t codes[6] = {24665, 24664, 24663, 20924, 20926, 24661};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list[i].m_locationCode, codes[i]);
        EXPECT_EQ(list[i].m_countryCode, 9);
        EXPECT_EQ(list[i].m_locationTableNumber, 9);
        EXPECT_EQ(list[i].m_nlCountryCode, NLCountryCode(75));
        EXPECT_EQ(list[i].m_newCountryCode, 4);
        EXPECT_EQ(list[i].m_newLocationTableNumber, 9);
    }
    // The new values are not compared.
    EXPECT_TRUE(RepairLocationId(24665, 9, 9, NLCountryCode(75), 0, 0) == list[0]);
    // Each of these two differs from list[0] in one compared value, first 76 for 75, then table 8
    // for 9, while the new values agree.
    EXPECT_FALSE(RepairLocationId(24665, 9, 9, NLCountryCode(76), 4, 9) == list[0]);
    EXPECT_FALSE(RepairLocationId(24665, 9, 8, NLCountryCode(75), 4, 9) == list[0]);
    RepairLocationId assigned;
    EXPECT_EQ(assigned.m_locationCode, 0u);
    // Six different numbers are passed, so an argument that lands in the wrong one of the checked
    // fields shows up.
    assigned.Set(1, 2, 3, NLCountryCode(4), 5, 6);
    EXPECT_EQ(assigned.m_newLocationTableNumber, 6);
    EXPECT_EQ(assigned.m_nlCountryCode, NLCountryCode(4));
}

} // namespace
