// The TeleAtlas attribute cache of the proxies, through a point proxy that only records what
// reaches its hooks.
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFDTA.h"
#include "tests/teleatlas_proxies/TeleAtlasFixture.h"

namespace {

// Tests the attribute decoding that FeatureProxyFDTA shares among the proxies, with a minimal
// point proxy that logs what its two hooks receive. Fields the template knows are answered by its
// getters, and the rest arrive in HandleAttribute in stored order. The tests build points, call
// Open(), move the proxy with Go() and compare values, hook calls and reports. The log lives in
// the proxy and is not cleared between records, so the expected counts and lists grow from one
// record to the next.
class RecordingPointProxy : public FeatureProxyFDTA<DbPointFeature, PointFeatureProxy> {
public:
    int loadedCalls = 0;
    std::vector<std::string> handled;

protected:
    void OnAttributesLoaded() override { ++loadedCalls; }
    void HandleAttribute(const DbSegAttributeField& field) override { handled.push_back(field.m_type); }
};

class ProxyTemplateTest : public TeleAtlasFixture {
protected:
    // No fields means no run is attached, which is the case the first test needs. Each call moves
    // the node on by 10, so no two points share a position.
    dbReference<DbPointFeature> PointWith(const std::vector<TAField>& fields)
    {
        std::vector<dbReference<DbSegmentedAttribute>> runs;
        if (!fields.empty())
            runs.push_back(ta.Run(fields));
        return b.Point(1000, {b.Node(int32_t(10 * ++points), 0)}, runs);
    }
    int points = 0;
};

TEST_F(ProxyTemplateTest, RecordWithoutAttributes)
{
    auto bare = PointWith({});
    Open();
    RecordingPointProxy p;
    Go(p, bare);
    EXPECT_EQ(p.GetOfficialNames().GetSize(), 0);
    EXPECT_EQ(p.GetAlternateNames().GetSize(), 0);
    EXPECT_EQ(p.GetBoundingLineKinds().GetSize(), 0);
    EXPECT_EQ(p.GetRouteNumbers().GetSize(), 0);
    EXPECT_FALSE(p.GetAttributeWT().IsValid());
    EXPECT_FALSE(p.GetAttributePT().IsValid());
    EXPECT_FALSE(p.GetAttributeBT().IsValid());
    EXPECT_FALSE(p.GetAttribute4B().IsValid());
    EXPECT_EQ(p.GetAttributePO(), 0);
    // The text is set beforehand to show that a record without a code leaves the caller's argument
    // as it was.
    GDFName code("untouched", "");
    p.GetOfficialCode(false, code);
    EXPECT_STREQ(code.GetText(), "untouched");
    // The hook runs once even for a record without fields, and the many getter calls above did not
    // repeat it.
    EXPECT_EQ(p.loadedCalls, 1);
    EXPECT_EQ(AllReports(), 0);
}

TEST_F(ProxyTemplateTest, PlainValuesAndTheHook)
{
    // "PO" comes twice to show which one counts. "POST" checks that types are compared in full:
    // taken for a "PO", its 1 would replace the 6000.
    auto rich = PointWith({TAField::Int("BT", 4), TAField::Int("PT", 11), TAField::Int("PC", 12),
                           TAField::Int("PO", 5000), TAField::Int("8N", 3), TAField::Int("WT", 9),
                           TAField::Int("9M", 2), TAField::Int("4B", 77), TAField::Int("FC", 1),
                           TAField::Int("PO", 6000), TAField::Name("ON", "Mitte", "GER"), TAField::Int("POST", 1)});
    Open();
    RecordingPointProxy p;
    Go(p, rich);
    EXPECT_EQ(p.GetAttributeBT().m_value, 4);
    EXPECT_EQ(p.GetAttributePT().m_value, 11);
    EXPECT_EQ(p.GetAttributePC().m_value, 12);
    EXPECT_EQ(p.GetAttributePO(), 6000); // the later field wins
    EXPECT_EQ(p.GetAttribute8N().m_value, 3);
    EXPECT_EQ(p.GetAttributeWT().m_value, 9);
    EXPECT_TRUE(p.GetAttributeWT().IsValid());
    EXPECT_EQ(p.GetAttribute9M().m_value, 2);
    EXPECT_EQ(p.GetAttribute4B().m_value, 77);
    // Only the types that the template does not keep itself get here, in stored order.
    EXPECT_EQ(p.handled, (std::vector<std::string>{"FC", "ON", "POST"}));
    EXPECT_EQ(p.loadedCalls, 1);
}

TEST_F(ProxyTemplateTest, OfficialCodes)
{
    // One row gives the fields, the resulting code and how many reports 397 and 413 it adds. The
    // last code field wins whichever type it has. An "OC" that replaces an earlier code adds a
    // 397, and an "IC" that replaces an "OC" adds a 413.
    struct Case {
        std::vector<TAField> fields;
        const char* code;
        int reports397;
        int reports413;
    };
    const std::vector<Case> cases = {
        {{TAField::Name("OC", "276", "")}, "276", 0, 0},
        {{TAField::Name("OC", "276", ""), TAField::Name("OC", "277", "")}, "277", 1, 0},
        {{TAField::Text("IC", "09")}, "09", 0, 0},
        {{TAField::Text("IC", "09"), TAField::Name("OC", "276", "")}, "276", 1, 0},
        {{TAField::Name("OC", "276", ""), TAField::Text("IC", "09")}, "09", 0, 1},
        // An "OC" field without a name reference gives its value text; with neither, no code.
        {{TAField::Text("OC", "5")}, "5", 0, 0},
        {{TAField::NoName("OC")}, "", 0, 0},
    };
    std::vector<dbReference<DbPointFeature>> refs;
    for (const Case& c : cases)
        refs.push_back(PointWith(c.fields));
    Open();
    RecordingPointProxy p;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Report counts run on through the loop, so each case is measured as the difference from
        // the count before it.
        const int before397 = Reports("FeatureProxyFDTA", 397), before413 = Reports("FeatureProxyFDTA", 413);
        Go(p, refs[i]);
        // A new name for each case, because a record without a code does not overwrite the
        // argument and an old code could pass for the result.
        GDFName code;
        p.GetOfficialCode(false, code);
        EXPECT_STREQ(code.GetText(), cases[i].code);
        EXPECT_STREQ(code.GetLanguageCode(), "");
        EXPECT_EQ(Reports("FeatureProxyFDTA", 397) - before397, cases[i].reports397);
        EXPECT_EQ(Reports("FeatureProxyFDTA", 413) - before413, cases[i].reports413);
    }
}

TEST_F(ProxyTemplateTest, BoundingLinesAndRepeatedFourB)
{
    // "BX" is stored as its value minus 20, so 20 to 29 give 0 to 9. Values outside are reported
    // under 435 but still stored: 30 gives 10, and 19 gives -1, which wraps to 255 in an unsigned
    // char. A second "BX" is kept and reported under 424, a second "4B" is reported under 417.
    struct Case {
        std::vector<TAField> fields;
        std::vector<int> kinds;
        int reports424, reports435, reports417;
    };
    const std::vector<Case> cases = {
        {{TAField::Int("BX", 20)}, {0}, 0, 0, 0},
        {{TAField::Int("BX", 29)}, {9}, 0, 0, 0},
        {{TAField::Int("BX", 23), TAField::Int("BX", 25)}, {3, 5}, 1, 0, 0},
        {{TAField::Int("BX", 19)}, {255}, 0, 1, 0},
        {{TAField::Int("BX", 30)}, {10}, 0, 1, 0},
        {{TAField::Int("4B", 1), TAField::Int("4B", 2)}, {}, 0, 0, 1},
    };
    std::vector<dbReference<DbPointFeature>> refs;
    for (const Case& c : cases)
        refs.push_back(PointWith(c.fields));
    Open();
    RecordingPointProxy p;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const int b424 = Reports("FeatureProxyFDTA", 424), b435 = Reports("FeatureProxyFDTA", 435),
                  b417 = Reports("FeatureProxyFDTA", 417);
        Go(p, refs[i]);
        std::vector<int> kinds;
        // The kinds are copied into ints so that they compare with the table and print as numbers,
        // not characters.
        for (unsigned char k : p.GetBoundingLineKinds())
            kinds.push_back(k);
        EXPECT_EQ(kinds, cases[i].kinds);
        EXPECT_EQ(Reports("FeatureProxyFDTA", 424) - b424, cases[i].reports424);
        EXPECT_EQ(Reports("FeatureProxyFDTA", 435) - b435, cases[i].reports435);
        EXPECT_EQ(Reports("FeatureProxyFDTA", 417) - b417, cases[i].reports417);
    }
    // The second "4B" wins.
    Go(p, refs.back());
    EXPECT_EQ(p.GetAttribute4B().m_value, 2);
}

TEST_F(ProxyTemplateTest, DecodedOncePerRecordAndForgottenOnReset)
{
    auto first = PointWith({TAField::Int("PO", 10), TAField::Int("WT", 1), TAField::Int("BX", 21),
                            TAField::Name("OC", "1", ""), TAField::Int("FC", 2)});
    auto second = PointWith({TAField::Int("FC", 3)});
    Open();
    RecordingPointProxy p;
    Go(p, first);
    EXPECT_EQ(p.GetAttributePO(), 10);
    EXPECT_EQ(p.GetAttributeWT().m_value, 1);
    EXPECT_EQ(p.loadedCalls, 1);
    // Of the five fields only "FC" is passed on; the template takes the other four.
    EXPECT_EQ(p.handled.size(), 1u);

    Go(p, second);
    EXPECT_EQ(p.GetAttributePO(), 0);
    EXPECT_FALSE(p.GetAttributeWT().IsValid());
    EXPECT_EQ(p.GetBoundingLineKinds().GetSize(), 0);
    GDFName code;
    p.GetOfficialCode(false, code);
    EXPECT_FALSE(code.IsValid());
    // One decoding for each record so far, however many getters were called.
    EXPECT_EQ(p.loadedCalls, 2);
    EXPECT_EQ(p.handled, (std::vector<std::string>{"FC", "FC"}));
    // Reset and the same record again: decoded again.
    Go(p, second);
    // The value itself is of no interest. The call asks for an attribute so that the record is
    // decoded before the count is checked.
    p.GetAttributePT();
    EXPECT_EQ(p.loadedCalls, 3);
}

TEST_F(ProxyTemplateTest, OfficialNameStandsInForAMissingCode)
{
    // The hook of this proxy drops "ON", so the name is placed by a hook of a derived proxy in the
    // real flavours; here the first official name is the template's member, filled by hand.
    auto named = PointWith({TAField::Int("FC", 1)});
    Open();
    class NamingProxy : public RecordingPointProxy {
    protected:
        // This ignores the field and adds a fixed name, so the number of names equals the number
        // of fields passed on.
        void HandleAttribute(const DbSegAttributeField&) override { m_officialNames.Add(GDFName("Alpha", "ENG")); }
    } p;
    // The cache is emptied before the cursor moves, so nothing decoded earlier can answer for the
    // new record.
    p.ResetCache();
    ASSERT_NE(p.m_cursor.at(named), nullptr);
    GDFName code;
    // With true, the first official name takes the place of a missing code, including its
    // language. With false the argument would stay untouched.
    p.GetOfficialCode(true, code);
    EXPECT_STREQ(code.GetText(), "Alpha");
    EXPECT_STREQ(code.GetLanguageCode(), "ENG");
}

} // namespace
