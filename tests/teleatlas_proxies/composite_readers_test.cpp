// The TeleAtlas composite readers, fed runs of fields in memory: per field whether it was
// consumed and whether the reader closed, then what the reader holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbAccess/DbAccessFDTA/AttributeAccess/CompositeAttributesFDTA/CompositeAddressAttributesFDTA.h"
#include "DbAccess/DbAccessFDTA/AttributeAccess/CompositeAttributesFDTA/CompositeNameAttributesFDTA.h"
#include "tests/common/AssertionCount.h"

namespace {

// Feeds hand-made attribute fields to the composite readers without opening a database. A reader
// takes fields one at a time and answers two things: whether it consumed the field and whether it
// is now closed. What it took ends up in its own slots, in a nested reader or on an attribute
// stack passed in by the caller. The tests compare the answers field by field first and then look
// at the slots, since order decides whether a field is accepted, replaces a value or closes the
// reader.
DbSegAttributeField Text(const char* code, const char* text)
{
    DbSegAttributeField f;
    f.m_type = code;
    f.m_valueString = text;
    return f;
}
// Sets the number and leaves text and name reference alone. The readers are fed such fields even
// for codes that elsewhere carry text, such as "RN".
DbSegAttributeField Int(const char* code, int32_t value)
{
    DbSegAttributeField f;
    f.m_type = code;
    f.m_valueInt = value;
    return f;
}
// Sets just the oid of a name. Nothing here loads that name, so tests compare the oid or the
// by-reference state and not a text.
DbSegAttributeField Ref(const char* code, oid_t name)
{
    DbSegAttributeField f;
    f.m_type = code;
    f.m_name = dbReference<DbName>(name);
    return f;
}

// Expected flags of one field: c consumed, C complete.
struct Flags {
    // The two flags are independent. A reader can close on a field without consuming it, which
    // leaves that field for the caller to use elsewhere.
    bool consumed;
    bool complete;
};
// The first character stands for consumed and the second for complete. c_ is taken with the reader
// still open, cC is taken and closes it, _C closes it without taking the field, and __ is neither.
const Flags c_{true, false}, cC{true, true}, _C{false, true}, __{false, false};

// Feeds every field; answers the flags per field.
std::vector<std::string> Feed(CompositeAttributeFDTA& reader, const std::vector<DbSegAttributeField>& fields,
                              AttributeStackFDTA& stack)
{
    // Goes on feeding after a reader has closed, so a test can also see how a closed reader treats
    // further fields.
    std::vector<std::string> out;
    for (const DbSegAttributeField& f : fields) {
        // Cleared for each field, so an answer cannot be carried over from the one before.
        bool consumed = false, complete = false;
        reader.AddAttribute(f, stack, consumed, complete);
        out.push_back(std::string(consumed ? "c" : "-") + (complete ? "C" : "-"));
    }
    return out;
}
std::vector<std::string> Expect(const std::vector<Flags>& flags)
{
    // Uses the same two-character texts as Feed(), so a failed comparison prints two lists that
    // can be read side by side.
    std::vector<std::string> out;
    for (const Flags& f : flags)
        out.push_back(std::string(f.consumed ? "c" : "-") + (f.complete ? "C" : "-"));
    return out;
}
// Takes a copy, which lets callers pass names they hold as const.
std::string TextOf(GDFName name)
{
    return name.Text().ToLatin1();
}

TEST(CompositeOfficialName, Runs)
{
    struct Case {
        const char* what;
        std::vector<DbSegAttributeField> fields;
        std::vector<Flags> flags;
        const char* name;
        bool has7A;
        // Where a second "7G" follows, it is consumed but its value is dropped: 3 then 4 leaves 3,
        // and nothing goes on the stack.
        int direction; // -1: none
        int stackSize;
        // In these runs the step equals the number of consumed fields. "A", 7G, 7G and a refused
        // second name give 3, not 4.
        uint32_t step;
    };
    const std::vector<Case> cases = {
        {"name and 7A", {Text("ON", "Ring"), Int("7A", 5)}, {c_, cC}, "Ring", true, -1, 0, 2},
        {"a second name closes it, the first kept", {Text("ON", "A"), Text("ON", "B")}, {c_, _C}, "A", false, -1, 0, 1},
        {"two directions", {Text("ON", "A"), Int("7G", 3), Int("7G", 4)}, {c_, c_, c_}, "A", false, 3, 0, 3},
        {"7V on the stack", {Text("ON", "A"), Int("7V", 8)}, {c_, c_}, "A", false, -1, 1, 2},
        {"an alternate name closes it", {Text("ON", "A"), Text("AN", "B")}, {c_, _C}, "A", false, -1, 0, 1},
        {"a name after two directions is out of order",
         {Text("ON", "A"), Int("7G", 1), Int("7G", 2), Text("ON", "B")},
         {c_, c_, c_, _C},
         "A",
         false,
         1,
         0,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompositeOfficialNameFDTA reader;
        AttributeStackFDTA stack;
        EXPECT_EQ(Feed(reader, c.fields, stack), Expect(c.flags));
        EXPECT_EQ(TextOf(reader.m_name), c.name);
        EXPECT_EQ(reader.m_value7A.IsValid(), c.has7A);
        EXPECT_EQ(reader.m_routeDirectional.m_direction.IsValid(), c.direction >= 0);
        if (c.direction >= 0) {
            EXPECT_EQ(reader.m_routeDirectional.m_direction.m_value, c.direction);
        }
        EXPECT_EQ(stack.GetSize(), c.stackSize);
        EXPECT_EQ(reader.GetStep(), c.step);
    }
}

TEST(CompositeOfficialName, StackEntryOfSevenV)
{
    CompositeOfficialNameFDTA reader;
    AttributeStackFDTA stack;
    // "7V" has no slot in this reader and is put on the caller's stack. The value 300 does not fit
    // in a byte and must come back whole. Unlike the "FC" entry of the area proxy, the second
    // value stays 0 and the flag is not set.
    Feed(reader, {Text("ON", "A"), Int("7V", 300)}, stack);
    ASSERT_EQ(stack.GetSize(), 1);
    EXPECT_EQ(stack[0].m_attribute.m_index, 134);
    EXPECT_EQ(stack[0].m_attribute.m_kind, 1);
    EXPECT_EQ(stack[0].m_value, 300);
    EXPECT_EQ(stack[0].m_secondValue, 0);
    EXPECT_FALSE(stack[0].m_flag);
    EXPECT_FALSE(stack[0].m_name.IsValid());
    // A new official name starts its 7A value at 1, not valid.
    CompositeOfficialNameFDTA fresh;
    EXPECT_EQ(fresh.m_value7A.m_value, 1);
    EXPECT_FALSE(fresh.m_value7A.IsValid());
}

TEST(CompositeAlternateName, UnlistedCodesAndNameReferences)
{
    CompositeAlternateNameFDTA reader;
    AttributeStackFDTA stack;
    // The unlisted "Q7" is taken as another alternate name and its reference replaces the text
    // "Old". "7B" closes the reader, yet a second "7B" is still consumed and its value wins, so
    // complete does not mean that nothing more is accepted.
    EXPECT_EQ(Feed(reader, {Text("AN", "Old"), Ref("Q7", 42), Int("7B", 6), Int("7B", 7)}, stack),
              Expect({c_, c_, cC, cC}));
    ASSERT_TRUE(reader.m_name.IsByReference());
    EXPECT_EQ(reader.m_name.GetNameRef().getOid(), 42u);
    EXPECT_EQ(reader.m_value7B.m_value, 7);

    // A name field with neither a reference nor a text leaves the name empty.
    CompositeAlternateNameFDTA empty;
    DbSegAttributeField bare;
    bare.m_type = "AN";
    EXPECT_EQ(Feed(empty, {bare}, stack), Expect({c_}));
    EXPECT_FALSE(empty.m_name.IsValid());
}

TEST(CompositeRouteNumberInfo, Runs)
{
    struct Case {
        const char* what;
        std::vector<DbSegAttributeField> fields;
        std::vector<Flags> flags;
        const char* number;
        // For the type, the direction and the "1K" value alike, -1 means that the reader holds no
        // valid value.
        int type; // -1 not valid
        int direction;
        int value1K;
    };
    // "6W" and "7G" are accepted in either order after the number and leave the reader open, while
    // "1K" closes it as it is consumed. A second "7G" is consumed without replacing the first, so
    // 2 then 5 leaves 2. A second "RN" after both is refused and A8 stays.
    const std::vector<Case> cases = {
        {"RN 7G 6W", {Text("RN", "A8"), Int("7G", 2), Int("6W", 1)}, {c_, c_, c_}, "A8", 1, 2, -1},
        {"RN 6W 1K", {Text("RN", "B2"), Int("6W", 3), Int("1K", 9)}, {c_, c_, cC}, "B2", 3, -1, 9},
        {"RN after 7G refused",
         {Text("RN", "A8"), Int("6W", 1), Int("7G", 4), Text("RN", "A9")},
         {c_, c_, c_, _C},
         "A8",
         1,
         4,
         -1},
        {"two directions", {Text("RN", "A8"), Int("7G", 2), Int("7G", 5)}, {c_, c_, c_}, "A8", -1, 2, -1},
        {"a name closes it", {Text("RN", "A8"), Text("ON", "Ring")}, {c_, _C}, "A8", -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompositeRouteNumberInfoFDTA reader;
        AttributeStackFDTA stack;
        EXPECT_EQ(Feed(reader, c.fields, stack), Expect(c.flags));
        EXPECT_EQ(TextOf(reader.m_routeNumber), c.number);
        // Asks for validity first, so that a number sitting in an unset value is not mistaken for
        // a decoded one.
        EXPECT_EQ(reader.m_routeNumberType.IsValid() ? reader.m_routeNumberType.m_value : -1, c.type);
        EXPECT_EQ(reader.m_routeDirectional.m_direction.IsValid() ? reader.m_routeDirectional.m_direction.m_value : -1,
                  c.direction);
        EXPECT_EQ(reader.m_value1K.IsValid() ? reader.m_value1K.m_value : -1, c.value1K);
    }
}

TEST(CompositeRouteDirectional, TakesOneField)
{
    CompositeRouteDirectionalFDTA reader;
    AttributeStackFDTA stack;
    // The first "7G" fills and closes the reader. Whatever follows, be it the same code or
    // another, is answered as closed and not consumed, so the direction stays 1.
    EXPECT_EQ(Feed(reader, {Int("7G", 1), Int("7G", 2), Int("ON", 0)}, stack), Expect({cC, _C, _C}));
    EXPECT_EQ(reader.m_direction.m_value, 1);
}

TEST(CompositeRouteNumberConnectingInfo, Runs)
{
    CompositeRouteNumberConnectingInfoFDTA reader;
    AttributeStackFDTA stack;
    // The opening "RN" goes on the stack as index 39 with its number 17, and "6W" lands in the
    // nested route number info. Repeated "6K" fields are collected, not replaced, so both 5 and 6
    // are kept. The foreign "4G" closes the reader.
    EXPECT_EQ(Feed(reader, {Int("RN", 17), Int("6W", 2), Int("6K", 5), Int("6K", 6), Text("4G", "x")}, stack),
              Expect({c_, c_, c_, c_, _C}));
    ASSERT_EQ(stack.GetSize(), 1);
    EXPECT_EQ(stack[0].m_attribute.m_index, 39);
    EXPECT_EQ(stack[0].m_value, 17);
    EXPECT_EQ(reader.m_routeNumberInfo.m_routeNumberType.m_value, 2);
    EXPECT_TRUE(reader.m_routeNumberInfo.m_routeNumberType.IsValid());
    ASSERT_EQ(reader.m_values.GetSize(), 2);
    EXPECT_EQ(reader.m_values[0].m_value, 5);
    EXPECT_EQ(reader.m_values[1].m_value, 6);
    // Closing also lets go of the nested reader, so no part is left to receive further fields.
    EXPECT_EQ(reader.CurrentPart(), nullptr);

    // Started by "6K": an "RN" is still in order after one "6K", not after two.
    CompositeRouteNumberConnectingInfoFDTA byValue;
    EXPECT_EQ(Feed(byValue, {Int("6K", 1), Int("RN", 2)}, stack), Expect({c_, c_}));
    CompositeRouteNumberConnectingInfoFDTA twoValues;
    EXPECT_EQ(Feed(twoValues, {Int("6K", 1), Int("6K", 2), Int("RN", 2)}, stack), Expect({c_, c_, _C}));
    EXPECT_EQ(twoValues.m_values.GetSize(), 2);
}

TEST(CompositeDestinationInfo, Runs)
{
    CompositeDestinationInfoFDTA a;
    AttributeStackFDTA stack;
    // The field that closes the route number info without being consumed is taken by the
    // destination, which is reported complete with it.
    EXPECT_EQ(Feed(a, {Int("4J", 1), Text("RN", "E45"), Text("4G", "Nord")}, stack), Expect({c_, c_, cC}));
    // The number read by the nested reader survives its closing by "4G".
    EXPECT_EQ(TextOf(a.m_routeNumberInfo.m_routeNumber), "E45");
    EXPECT_EQ(TextOf(a.m_name4G), "Nord");
    EXPECT_EQ(a.m_value4J.m_value, 1);

    CompositeDestinationInfoFDTA full;
    // Gives each field its own slot, in an order the reader accepts. The first eight leave it open
    // and "6K" closes it.
    EXPECT_EQ(Feed(full,
                   {Int("4J", 1), Int("4K", 2), Int("4M", 3), Text("4E", "Exit"), Text("9D", "Town"), Text("6T", "Str"),
                    Text("4I", "Pic"), Int("4H", 4), Int("6K", 5)},
                   stack),
              Expect({c_, c_, c_, c_, c_, c_, c_, c_, cC}));
    EXPECT_EQ(full.m_value4K.m_value, 2);
    EXPECT_EQ(full.m_value4M.m_value, 3);
    EXPECT_EQ(TextOf(full.m_name4E), "Exit");
    EXPECT_EQ(TextOf(full.m_name9D), "Town");
    EXPECT_EQ(TextOf(full.m_name6T), "Str");
    EXPECT_EQ(TextOf(full.m_name4I), "Pic");
    EXPECT_EQ(full.m_value4H.m_value, 4);
    EXPECT_EQ(full.m_value6K.m_value, 5);
    // No "RN" was in the run, so the nested route number must still be unset.
    EXPECT_FALSE(full.m_routeNumberInfo.m_routeNumber.IsValid());

    // The route number info stays current and takes its own fields; a second "RN" closes it, and
    // the destination, which holds a route number already, refuses the field too.
    CompositeDestinationInfoFDTA routed;
    EXPECT_EQ(Feed(routed, {Int("4J", 1), Text("RN", "A1"), Int("6W", 3), Text("RN", "A2")}, stack),
              Expect({c_, c_, c_, _C}));
    EXPECT_EQ(TextOf(routed.m_routeNumberInfo.m_routeNumber), "A1");
    EXPECT_EQ(routed.m_routeNumberInfo.m_routeNumberType.m_value, 3);
    EXPECT_EQ(routed.CurrentPart(), nullptr);
}

// While a route number is being read, the destination keeps track of its nested reader as the
// current part. A copy has to follow its own nested reader: if it still pointed at the original's,
// "6W" fed to the copy would change the original. This matters as soon as a half-read destination
// is stored in an array.
TEST(CompositeDestinationInfo, CopyContinuesWithItsOwnRouteNumberInfo)
{
    CompositeDestinationInfoFDTA original;
    AttributeStackFDTA stack;
    Feed(original, {Int("4J", 1), Text("RN", "A1")}, stack);
    VyArray<CompositeDestinationInfoFDTA> kept;
    kept.Add(original);
    // Continues the stored copy in the middle of its run; the type 4 must appear there and leave
    // the original without a type.
    Feed(kept[0], {Int("6W", 4)}, stack);
    EXPECT_EQ(kept[0].m_routeNumberInfo.m_routeNumberType.m_value, 4);
    EXPECT_FALSE(original.m_routeNumberInfo.m_routeNumberType.IsValid());
}

TEST(CompositeHNRange, Runs)
{
    struct Case {
        const char* what;
        std::vector<DbSegAttributeField> fields;
        std::vector<Flags> flags;
        bool hasHS;
    };
    // "HS" may still come after the first "RS", but once "LS" has followed, it is out of order: it
    // closes the range and its value is not stored.
    const std::vector<Case> cases = {
        {"RS then LS", {Text("RS", "1"), Text("LS", "2")}, {c_, c_}, false},
        {"RS then HS", {Text("RS", "1"), Int("HS", 1)}, {c_, c_}, true},
        {"RS LS HS", {Text("RS", "1"), Text("LS", "2"), Int("HS", 1)}, {c_, c_, _C}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompositeHNRangeFDTA range;
        AttributeStackFDTA stack;
        EXPECT_EQ(Feed(range, c.fields, stack), Expect(c.flags));
        EXPECT_EQ(range.m_valueHS.IsValid(), c.hasHS);
        EXPECT_EQ(TextOf(range.m_firstRight.m_houseNumber), "1");
    }
}

TEST(CompositeHNRange, WholeRange)
{
    CompositeHNRangeFDTA range;
    AttributeStackFDTA stack;
    Asserts asserts;
    // "6I" belongs to the house number just before it: 7 goes to the first right number, and the
    // left one that follows has none. "RI" and "LI" collect intermediate numbers, so 10 and 12 are
    // both kept on the right and 9 on the left. The first eleven fields are consumed and the
    // foreign "AN" closes the range.
    EXPECT_EQ(
        Feed(range,
             {Int("HS", 1), Int("4L", 2), Int("4R", 3), Text("RS", "2"), Int("6I", 7), Text("LS", "1"),
              Text("RE", "20"), Text("LE", "19"), Text("RI", "10"), Text("RI", "12"), Text("LI", "9"), Text("AN", "x")},
             stack),
        Expect({c_, c_, c_, c_, c_, c_, c_, c_, c_, c_, c_, _C}));
    // The run is in order throughout, so none of its steps may raise a report.
    EXPECT_EQ(asserts.Count(), 0u);
    EXPECT_EQ(range.m_valueHS.m_value, 1);
    EXPECT_EQ(range.m_valueLeft.m_value, 2);
    EXPECT_EQ(range.m_valueRight.m_value, 3);
    EXPECT_EQ(TextOf(range.m_firstRight.m_houseNumber), "2");
    EXPECT_EQ(range.m_firstRight.m_value6I.m_value, 7);
    EXPECT_TRUE(range.m_firstRight.m_value6I.IsValid());
    EXPECT_EQ(TextOf(range.m_firstLeft.m_houseNumber), "1");
    EXPECT_FALSE(range.m_firstLeft.m_value6I.IsValid());
    EXPECT_EQ(TextOf(range.m_lastRight.m_houseNumber), "20");
    EXPECT_FALSE(range.m_lastRight.m_value6I.IsValid());
    EXPECT_EQ(TextOf(range.m_lastLeft.m_houseNumber), "19");
    ASSERT_EQ(range.m_intermediateRight.GetSize(), 2);
    EXPECT_EQ(TextOf(range.m_intermediateRight[1]), "12");
    ASSERT_EQ(range.m_intermediateLeft.GetSize(), 1);
    EXPECT_EQ(TextOf(range.m_intermediateLeft[0]), "9");
}

TEST(CompositePostalInfo, Runs)
{
    CompositePostalInfoFDTA twice;
    AttributeStackFDTA stack;
    // A second "5M" directly after the first replaces the code and does not open a new postal
    // information. "5S" is consumed and closes the reader, which is why a "5M" after it belongs to
    // the next one.
    EXPECT_EQ(Feed(twice, {Text("5M", "80331"), Text("5M", "80333"), Text("5S", "A")}, stack), Expect({c_, c_, cC}));
    EXPECT_EQ(TextOf(twice.m_postalCode), "80333");
    ASSERT_EQ(twice.m_subCodes.GetSize(), 1);
    EXPECT_EQ(TextOf(twice.m_subCodes[0]), "A");

    CompositePostalInfoFDTA subOnly;
    // A sub code may open the reader. It closes at once, leaving the postal code unset.
    EXPECT_EQ(Feed(subOnly, {Text("5S", "B")}, stack), Expect({cC}));
    EXPECT_FALSE(subOnly.m_postalCode.IsValid());
    EXPECT_EQ(subOnly.m_subCodes.GetSize(), 1);

    CompositePostalInfoFDTA closed;
    // "PS" is no part of this reader; it closes the run and stays with the caller.
    EXPECT_EQ(Feed(closed, {Text("5M", "1"), Text("PS", "2")}, stack), Expect({c_, _C}));
}

TEST(CompositeRdsTmc, Runs)
{
    CompositeRdsTmcFDTA twice;
    AttributeStackFDTA stack;
    // Until another code has come, a second "RD" replaces the reference. In the full run below, an
    // "RD" after "6G" and "1L" is refused and the first reference stays.
    EXPECT_EQ(Feed(twice, {Text("RD", "+D01+12345"), Text("RD", "-D01-12346")}, stack), Expect({c_, c_}));
    EXPECT_EQ(TextOf(twice.m_reference), "-D01-12346");

    CompositeRdsTmcFDTA full;
    // Carries both a text and a name reference, to show which of the two the reader stores.
    DbSegAttributeField second = Text("6G", "second");
    second.m_name = dbReference<DbName>(7); // the value text counts, not the reference
    EXPECT_EQ(Feed(full, {Text("RD", "+D01+12345"), second, Int("1L", 3), Text("RD", "+D01+1")}, stack),
              Expect({c_, c_, c_, _C}));
    EXPECT_EQ(TextOf(full.m_reference), "+D01+12345");
    EXPECT_TRUE(full.m_hasSecondText);
    EXPECT_FALSE(full.m_secondText.IsByReference());
    EXPECT_EQ(TextOf(full.m_secondText), "second");
    EXPECT_EQ(full.m_value1L.m_value, 3);
}

// A reader's name slot holds the last field of its code it took, whole: a later text replaces an
// earlier name reference, a later reference an earlier text, and a field with neither a name nor
// a text empties the slot.
TEST(CompositeNameSlots, ALaterFieldOfTheCodeReplacesTheName)
{
    struct Field {
        char kind; // 'T' text, 'R' name reference, 'E' neither
        const char* text;
    };
    struct Case {
        const char* what;
        std::vector<Field> fields;
        // Not compared for a reference, since its text would have to come from a database and none
        // is open here.
        const char* text; // when not by reference
        bool valid;
        bool byReference;
    };
    const std::vector<Case> cases = {
        {"text, then text", {{'T', "80331"}, {'T', "80333"}}, "80333", true, false},
        {"text, then neither", {{'T', "80331"}, {'E', ""}}, "", false, false},
        {"reference, then neither", {{'R', ""}, {'E', ""}}, "", false, false},
        {"reference, then text", {{'R', ""}, {'T', "80333"}}, "80333", true, false},
        {"text, then reference", {{'T', "80331"}, {'R', ""}}, "", true, true},
    };
    // Turns a case into fields of the code under test, so the same sequences can be run through
    // different readers. Kinds 'T' and 'E' both go through Text() and differ in the text given;
    // 'R' becomes a reference to oid 7.
    const auto fieldsOf = [](const char* code, const std::vector<Field>& fields) {
        std::vector<DbSegAttributeField> out;
        for (const Field& f : fields)
            out.push_back(f.kind == 'R' ? Ref(code, 7) : Text(code, f.text));
        return out;
    };
    // Checks the state of the slot first. The by-reference flag must go back to false when a text
    // replaces a reference, or the old name would still be looked up.
    const auto check = [](const GDFName& slot, const Case& c) {
        EXPECT_EQ(slot.IsValid(), c.valid);
        EXPECT_EQ(slot.IsByReference(), c.byReference);
        if (!c.byReference) {
            EXPECT_EQ(TextOf(slot), c.text);
        }
    };
    // Runs the cases on "5M" and "RD", two codes that may be repeated at the start of their
    // readers. Both fields must be consumed, otherwise the slot would just show the first one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AttributeStackFDTA stack;
        CompositePostalInfoFDTA postal;
        EXPECT_EQ(Feed(postal, fieldsOf("5M", c.fields), stack), Expect({c_, c_}));
        check(postal.m_postalCode, c);
        CompositeRdsTmcFDTA rdsTmc;
        EXPECT_EQ(Feed(rdsTmc, fieldsOf("RD", c.fields), stack), Expect({c_, c_}));
        check(rdsTmc.m_reference, c);
    }
}

TEST(CompositeStreetCodes, OneFieldEach)
{
    AttributeStackFDTA stack;
    CompositeStreetIdFDTA id;
    // One field fills the reader and closes it in the same step.
    EXPECT_EQ(Feed(id, {Text("7I", "S-1")}, stack), Expect({cC}));
    EXPECT_EQ(TextOf(id.StreetId()), "S-1");
    CompositeStreetCodeFDTA code;
    EXPECT_EQ(Feed(code, {Text("4O", "C-2")}, stack), Expect({cC}));
    EXPECT_EQ(TextOf(code.StreetCode()), "C-2");

    Asserts asserts;
    CompositeStreetCodeFDTA wrong;
    // "7I" is the street id's code and is refused here. The answer differs from the usual refusal:
    // the reader stays open, nothing is consumed and one report is raised.
    EXPECT_EQ(Feed(wrong, {Text("7I", "S-1")}, stack), Expect({__}));
    EXPECT_EQ(asserts.Count(), 1u);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("CompositeStreetCodeFDTA", 41));
}

} // namespace
