// The Navteq proxy template (literal codes, route numbers per segmented attribute, the official
// code with its marked form and object-id fallback), the proxy factory, and the complex,
// relationship and point proxies on built Navteq GDF databases.
#include <memory>
#include <string>
#include <vector>

#include "DbAccess/DbAccessFDNT/ComplexFeatureProxyFDNT.h"
#include "DbAccess/DbAccessFDNT/DbGeneralFDNT/FeatureProxyFactoryFDNT.h"
#include "DbAccess/DbAccessFDNT/LineFeatureProxyFDNT.h"
#include "DbAccess/DbAccessFDNT/PointFeatureProxyFDNT.h"
#include "DbAccess/DbAccessFDNT/RelationshipProxyFDNT.h"
#include "tests/navteq_proxies/NavteqFixture.h"

namespace {

// Checks how the Navteq proxies turn segmented attributes into names, numbers and flags, and how
// they reset between records. The database tests write records, call Open, then set a proxy with
// Go and query it; one test loads stored records directly, and two need no records. Some getters
// read the fields on demand while others only return what has been read, so the order of calls
// matters. Reused proxies and prefilled output arguments are there to expose stale values.
const char* const kTemplate = "FeatureProxyFDNT";
const char* const kPoint = "PointFeatureProxyFDNT";

// The decimal text of a 32-bit value with bit 31 set: value - 2^31.
std::string Marked(uint32_t value)
{
    // Valid for values below 2^31. For 5, setting bit 31 gives 2147483653, which reads as
    // -2147483643 in a signed 32-bit number, the same as 5 - 2147483648. The 64-bit type keeps the
    // subtraction from wrapping.
    return std::to_string(int64_t(value) - 2147483648LL);
}

std::string Text(GDFName name)
{
    return name.GetText();
}

class TemplateTest : public NavteqFixture {};

struct ExpectedRoute {
    int type;
    bool flag;
    std::string number, direction, directionLanguage;
};

struct RouteCase {
    const char* what;
    // Each inner list becomes one segmented attribute. The split matters because type, flag and
    // direction belong to the number in the same attribute.
    std::vector<std::vector<DbSegAttributeField>> runs;
    std::vector<ExpectedRoute> routes;
    // One entry per expected report: the length of the list is compared with the number of new
    // reports, so an unexpected one fails the case too.
    std::vector<int> reportLines; // of FeatureProxyFDNT
};

// A number is what makes a route: without "&R" the other fields give nothing, while a number alone
// is kept. A direction text holds three characters of language and then the direction, so "ENGN"
// gives "ENG" and "N". "EN" is too short to have a fourth character, and "ENGSX" still yields "S"
// although its length is reported.
TEST_F(TemplateTest, RouteNumbersPerSegmentedAttribute)
{
    const std::vector<RouteCase> cases = {
        {"number, type, flag and direction",
         {{nt.Name("&R", "A7"), nt.Int("@7", 2), nt.Int("#R", 1), nt.Text("@F", "ENGN")}},
         {{2, true, "A7", "N", "ENG"}},
         {}},
        {"a number without type is kept with type 0", {{nt.Name("&R", "B2")}}, {{0, false, "B2", "", ""}}, {347}},
        {"a type without number gives no route number", {{nt.Int("@7", 3)}}, {}, {}},
        {"two attributes, two numbers; the first one's flag stays its own",
         {{nt.Name("&R", "A1"), nt.Int("@7", 1), nt.Int("#R", 1)}, {nt.Name("&R", "B12"), nt.Int("@7", 2)}},
         {{1, true, "A1", "", ""}, {2, false, "B12", "", ""}},
         {}},
        {"a flag value other than 1 is reported and sets the flag",
         {{nt.Name("&R", "E45"), nt.Int("@7", 1), nt.Int("#R", 2)}},
         {{1, true, "E45", "", ""}},
         {308}},
        {"a direction shorter than 4 characters is reported and gives none",
         {{nt.Name("&R", "M4"), nt.Int("@7", 1), nt.Text("@F", "EN")}},
         {{1, false, "M4", "", ""}},
         {314}},
        {"a longer direction is reported and read at its fourth character",
         {{nt.Name("&R", "M5"), nt.Int("@7", 1), nt.Text("@F", "ENGSX")}},
         {{1, false, "M5", "S", "ENG"}},
         {314}},
        {"three-character codes match nothing", {{nt.Name("&RX", "A8"), nt.Int("@7X", 1)}}, {}, {}},
    };
    std::vector<dbReference<DbLineFeature>> roads;
    for (const RouteCase& c : cases) {
        std::vector<dbReference<DbSegmentedAttribute>> runs;
        // The attributes are stored in the order of the table, and the routes are expected back in
        // that order.
        for (const auto& fields : c.runs)
            runs.push_back(nt.Run(fields));
        roads.push_back(nt.Road("DEU", {}, runs));
    }
    Open();
    LineFeatureProxyFDNT line;
    for (size_t i = 0; i < cases.size(); ++i) {
        const RouteCase& c = cases[i];
        SCOPED_TRACE(c.what);
        const int before = AllReports();
        Go(line, roads[i]);
        VyArrayExtL<RouteNumber>& routes = line.GetRouteNumbers();
        // An assertion and not an expectation, because the loop below indexes the array by the
        // expected count. A mismatch ends the whole test, not just this case.
        ASSERT_EQ(routes.GetSize(), int(c.routes.size()));
        for (size_t r = 0; r < c.routes.size(); ++r) {
            RouteNumber& got = routes[int(r)];
            EXPECT_EQ(got.m_type, c.routes[r].type);
            EXPECT_EQ(got.m_flag, c.routes[r].flag);
            EXPECT_EQ(Text(got.m_number), c.routes[r].number);
            EXPECT_EQ(Text(got.m_direction), c.routes[r].direction);
            EXPECT_EQ(std::string(got.m_direction.GetLanguageCode()), c.routes[r].directionLanguage);
        }
        EXPECT_EQ(AllReports() - before, int(c.reportLines.size()));
        // At least one, since 314 is expected by two cases and its count carries over from the
        // first to the second.
        for (int lineNo : c.reportLines)
            EXPECT_GE(Reports(kTemplate, lineNo), 1);
    }
}

TEST_F(TemplateTest, NamesBoundingLinesAndValues)
{
    // Names are gathered over both attributes. "ONX" must not pass for "ON", and the second "ON"
    // has only a value text, which serves as the name. The value 0x103 is 259 and does not fit an
    // unsigned char, so 3 remains.
    auto road = nt.Road("DEU", {},
                        {nt.Run({nt.Name("ON", "Leopoldstrasse", "GER"), nt.Name("AN", "B11", ""), nt.Int("12", 0x103),
                                 nt.Name("ONX", "Not a name", "GER"), nt.Int("WT", 7), nt.Int("BT", 4)}),
                         nt.Run({nt.Text("ON", "Ohne Namen"), nt.Int("12", 2)})});
    auto bare = nt.Road("DEU");
    Open();
    LineFeatureProxyFDNT line;
    Go(line, road);
    EXPECT_EQ(Texts(line.GetOfficialNames()), (std::vector<std::string>{"Leopoldstrasse", "Ohne Namen"}));
    EXPECT_EQ(Texts(line.GetAlternateNames()), (std::vector<std::string>{"B11"}));
    VyArrayExtL<unsigned char>& kinds = line.GetBoundingLineKinds();
    ASSERT_EQ(kinds.GetSize(), 2);
    EXPECT_EQ(kinds[0], 3); // the low byte
    EXPECT_EQ(kinds[1], 2);
    EXPECT_EQ(line.GetAttributeWT().Value(), 7);
    EXPECT_EQ(line.GetAttributeBT().Value(), 4);
    VyArray<VyString> texts;
    // Two official names and one alternate name make three.
    line.GetAllNames(texts);
    EXPECT_EQ(texts.GetSize(), 3);

    // After the reset nothing of the previous record remains.
    Go(line, bare);
    EXPECT_EQ(line.GetOfficialNames().GetSize(), 0);
    EXPECT_EQ(line.GetBoundingLineKinds().GetSize(), 0);
    // Validity is checked and not the value, because an absent attribute has to be distinguishable
    // from one that is 0.
    EXPECT_FALSE(line.GetAttributeWT().IsValid());
    EXPECT_FALSE(line.GetAttributeBT().IsValid());
    EXPECT_EQ(AllReports(), 0);
}

// Every field reaches the concrete proxy's hook, those the template took as well.
class RecordingRelationshipProxy : public RelationshipProxyFDNT {
public:
    // Nothing clears this list when the proxy moves on, so codes of several records would run
    // together. The test below uses a single record.
    std::vector<std::string> codes;

protected:
    // Notes the code before passing the field on. The call to the base class keeps its own
    // handling of gate type and "&V" working.
    void HandleAttribute(const DbSegAttributeField& field) override
    {
        codes.push_back(field.m_type);
        RelationshipProxyFDNT::HandleAttribute(field);
    }
};

TEST_F(TemplateTest, EveryFieldReachesTheHook)
{
    auto a = nt.Area(1119, "1", "A"), z = nt.Area(1119, "2", "Z");
    // One field of each kind: "ONX" is used by nobody, "ON" by the template as a name and "#3" by
    // the relationship proxy as gate type. All three must arrive, in stored order.
    auto rel = b.Relationship(9999, {GDFBuilder::Part(a), GDFBuilder::Part(z)},
                              {nt.Run({nt.Name("ONX", "x"), nt.Name("ON", "y"), nt.Int("#3", 2)})});
    Open();
    RecordingRelationshipProxy p;
    Go(p, rel);
    // The names are asked for before the codes are compared, so that the fields have been read by
    // then.
    EXPECT_EQ(Texts(p.GetOfficialNames()), (std::vector<std::string>{"y"}));
    EXPECT_EQ(p.codes, (std::vector<std::string>{"ONX", "ON", "#3"}));
}

TEST_F(TemplateTest, OfficialCodeMarkedAndFallback)
{
    auto coded = nt.Area(1119, "5", "Coded");
    // Built directly from a name field, without a code, because nt.Area takes a code as an
    // argument.
    auto uncoded = b.Area(1119, {nt.NextFace()}, {nt.OfficialName("Uncoded")});
    auto lettered = nt.Area(1119, "E10", "Lettered");
    Open();
    const uint32_t oid = uint32_t(uncoded.getOid());
    const std::string logLine = "Area- or ComplexFeature without OfficialCode:UID=" + std::to_string(oid) + ".";
    struct Case {
        const char* what;
        dbReference<DbAreaFeature> area;
        bool marked;
        std::string code;
        int logLines;
    };
    // Marking works on a number, so "E10", which has no leading digits, counts as 0 and becomes
    // -2147483648. The last case follows a record with a code, which must not be returned in place
    // of the object id.
    const std::vector<Case> cases = {
        {"the code as read", coded, false, "5", 0},
        {"the marked code: bit 31 set, signed decimal", coded, true, Marked(5), 0},
        {"without code: the object id", uncoded, false, std::to_string(oid), 1},
        {"without code, marked: the object id with bit 31", uncoded, true, Marked(oid), 1},
        {"a code without leading digits, marked: 0 with bit 31", lettered, true, Marked(0), 0},
        {"after a coded record the uncoded one falls back again", uncoded, false, std::to_string(oid), 1},
    };
    AreaFeatureProxyFDNT area;
    Go(area, coded);
    GDFName warmUp;
    area.GetOfficialCode(false, warmUp); // the proxy has held a code before the cases
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes the count below belong to this case alone. The uncoded area occurs three times,
        // and its log line would otherwise add up.
        log.Clear();
        Go(area, c.area);
        GDFName code;
        area.GetOfficialCode(c.marked, code);
        EXPECT_EQ(Text(code), c.code);
        EXPECT_EQ(std::string(code.GetLanguageCode()), "");
        EXPECT_EQ(log.Count(logLine), c.logLines);
    }
}

// Checks the test data itself and uses no proxy: records are loaded straight from the database. If
// this test fails, failures of the proxy tests may stem from the builders.
TEST_F(TemplateTest, TheLayerWritesRunsInOrderWithNamesAndBackLinks)
{
    const NavteqLayer::German g = nt.MakeGerman();
    auto route = nt.RouteNumber("A9", 2, true, "GERS");
    Open();
    DbSegmentedAttribute run;
    ASSERT_TRUE(load(route, run));
    std::vector<std::string> codes;
    for (const DbSegAttributeField& f : run.m_fieldList)
        codes.push_back(f.m_type);
    EXPECT_EQ(codes, (std::vector<std::string>{"&R", "@7", "#R", "@F"}));
    DbName number;
    // The field holds a reference to a DbName record, so the text needs a second load.
    ASSERT_TRUE(load(run.m_fieldList[0].m_name, number));
    EXPECT_EQ(number.m_text, "A9");
    // Every relationship is listed in the parts it names.
    DbAreaFeature builtUp;
    ASSERT_TRUE(load(g.muenchenStadt, builtUp));
    std::vector<int> uses;
    for (const DbRelationshipUse& use : builtUp.m_usedInRelationship)
        uses.push_back(use.m_relationshipCode);
    // These are all the relationships that MakeGerman gives this area. A further one naming it
    // there has to be added here.
    EXPECT_EQ(uses, (std::vector<int>{1007, 1018, 1018, 1018, 1018}));
    DbLineFeature road;
    ASSERT_TRUE(load(g.leopoldstrasse, road));
    ASSERT_EQ(road.m_usedInRelationship.size(), 1u);
    EXPECT_EQ(road.m_usedInRelationship[0].m_relationshipCode, 2200);
    DbAreaFeature order8;
    ASSERT_TRUE(load(g.muenchen, order8));
    ASSERT_EQ(order8.m_usedInComplexFeature.size(), 1u);
    // The link leads from the part back to the complex feature that contains it.
    EXPECT_EQ(order8.m_usedInComplexFeature[0].m_complexFeature, g.state);
}

// Conversion stops at the first character that is no digit, so "12ab" gives 12, and a leading
// minus is accepted. Large numbers wrap to 32 bits: 4294967301 is 2^32 + 5 and gives 5.
TEST(OfficialCodeNumber, LeadingDigits)
{
    const struct {
        const char* text;
        int32_t number;
    } cases[] = {{"5", 5}, {"9162000", 9162000}, {"12ab", 12}, {"E10", 0}, {"", 0}, {"-7", -7}, {"4294967301", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OfficialCodeNumberFDNT(c.text), c.number);
    }
}

// The factory returns base class pointers that the caller must delete, hence the unique_ptr. The
// dynamic_cast yields null if the object is not of the Navteq class.
TEST_F(TemplateTest, FactoryCreatesTheNavteqProxies)
{
    FeatureProxyFactoryFDNT factory;
    std::unique_ptr<LineFeatureProxy> line(factory.CreateLineFeatureProxy());
    std::unique_ptr<AreaFeatureProxy> area(factory.CreateAreaFeatureProxy());
    std::unique_ptr<ComplexFeatureProxy> complex(factory.CreateComplexFeatureProxy());
    std::unique_ptr<PointFeatureProxy> point(factory.CreatePointFeatureProxy());
    std::unique_ptr<RelationshipProxy> relationship(factory.CreateRelationshipProxy());
    EXPECT_NE(dynamic_cast<LineFeatureProxyFDNT*>(line.get()), nullptr);
    EXPECT_NE(dynamic_cast<AreaFeatureProxyFDNT*>(area.get()), nullptr);
    EXPECT_NE(dynamic_cast<ComplexFeatureProxyFDNT*>(complex.get()), nullptr);
    EXPECT_NE(dynamic_cast<PointFeatureProxyFDNT*>(point.get()), nullptr);
    EXPECT_NE(dynamic_cast<RelationshipProxyFDNT*>(relationship.get()), nullptr);
}

// Only the exact code "+U" is a unit. The record without one comes right after one with "MPH", so
// a unit surviving the reset would be seen.
TEST_F(TemplateTest, ComplexUnitOfMeasurement)
{
    auto mph = b.Complex(1111, {}, {nt.Run({nt.Text("OC", "826"), nt.Text("+U", "MPH")})}, "GBR");
    auto none = b.Complex(1111, {}, {nt.Code("276")}, "DEU");
    auto longer = b.Complex(1111, {}, {nt.Run({nt.Text("+UX", "KPH"), nt.Text("+", "KPH")})}, "FRA");
    auto twice = b.Complex(1111, {}, {nt.Run({nt.Text("+U", "KPH")}), nt.Run({nt.Text("+U", "MPH")})}, "USA");
    Open();
    struct Case {
        const char* what;
        dbReference<DbComplexFeature> complex;
        bool has;
        std::string unit;
    };
    const std::vector<Case> cases = {
        {"a unit", mph, true, "MPH"},
        {"no unit after a record with one", none, false, ""},
        {"longer or shorter codes are no unit", longer, false, ""},
        {"a later unit replaces an earlier one", twice, true, "MPH"},
    };
    ComplexFeatureProxyFDNT complex;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Go(complex, c.complex);
        // Prefilled to show that the argument is emptied when there is no unit. GetExtraName of
        // the line proxy behaves differently and leaves its argument as it was.
        GDFName unit("stale", "");
        EXPECT_EQ(complex.GetUnitOfMeasurement(unit), c.has);
        EXPECT_EQ(Text(unit), c.unit);
    }
    EXPECT_EQ(AllReports(), 0);
}

// Repeated fields follow two rules: a later gate type replaces the earlier one, whereas "&V" can
// only switch the flag on, and a 0 after a 1 does not take it back. Only moving to another record
// clears the flag.
TEST_F(TemplateTest, RelationshipGateTypeAndFlagV)
{
    auto a = nt.Area(1119, "1", "A"), z = nt.Area(1119, "2", "Z");
    auto rel = [&](std::vector<DbSegAttributeField> fields) {
        return b.Relationship(2300, {GDFBuilder::Part(a), GDFBuilder::Part(z)}, {nt.Run(fields)});
    };
    auto noGate = rel({nt.Int("WT", 1)});
    auto flagKept = rel({nt.Int("&V", 1), nt.Int("&V", 0)});
    auto twoGates = rel({nt.Int("#3", 1), nt.Int("#3", 3)});
    auto flagZero = rel({nt.Int("&V", 0)});
    Open();
    struct Case {
        const char* what;
        dbReference<DbRelationship> relationship;
        bool gatePresent;
        int gate;
        bool flagV;
    };
    const std::vector<Case> cases = {
        {"a relationship without gate type", noGate, false, 0, false},
        {"&V 1 then &V 0: the flag stays", flagKept, false, 0, true},
        {"two gate types: the later wins", twoGates, true, 3, false},
        {"after the reset &V 0 leaves the flag false", flagZero, false, 0, false},
    };
    RelationshipProxyFDNT p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Go(p, c.relationship);
        const ValidInt gate = p.GetGateType();
        EXPECT_EQ(gate.IsValid(), c.gatePresent);
        // An absent gate type has the value 0, so callers need IsValid to know whether one was
        // given.
        EXPECT_EQ(gate.Value(), c.gate);
        EXPECT_EQ(p.HasAttributeV(), c.flagV);
    }
}

class PointProxyTest : public NavteqFixture {
protected:
    // An empty field list gives a point with no segmented attribute at all, not one with an empty
    // attribute.
    dbReference<DbPointFeature> Poi(const std::vector<DbSegAttributeField>& fields)
    {
        std::vector<dbReference<DbSegmentedAttribute>> runs;
        if (!fields.empty())
            runs.push_back(nt.Run(fields));
        // The counter moves each point 100 further along x, so no two points of a test share a
        // position.
        return b.Point(7311, {b.Node(100 * ++points, 0)}, runs);
    }
    int points = 0;
};

TEST_F(PointProxyTest, AttributesOfPointsOfInterest)
{
    struct Case {
        const char* what;
        dbReference<DbPointFeature> point;
        std::string name, street, houseNumber, telephone, brand;
        bool capital, nationalImportance;
        int chainId, resolverCode, population, reports;
    };
    // The house number is expected from the value text and not from the linked name, so the two
    // differ on purpose: "12a" must come back and "99" must not.
    auto bareName = nt.Name("10", "99");
    bareName.m_valueString = "12a";
    // With no field, the resolver code is -1 while chain id and population are 0. The telephone
    // number loses blanks, brackets and hyphens but keeps its plus. Importance 1 sets the flag and
    // 2 clears it; 9 is reported and leaves the flag as the field before set it.
    std::vector<Case> cases = {
        {"no attributes", Poi({}), "", "", "", "", "", false, false, 0, -1, 0, 0},
        {"all texts",
         Poi({nt.Name("ON", "Olympiapark", "GER"), nt.Name("11", "Spiridon-Louis-Ring", "GER"), bareName,
              nt.Name("TL", "+49 (89) 306-70"), nt.Name("BN", "Aral"), nt.Int("%C", 17), nt.Int("$O", 42),
              nt.Int("IM", 1), nt.Int("$P", 1500000), nt.Int("$T", 5)}),
         "Olympiapark", "Spiridon-Louis-Ring", "12a", "+498930670", "Aral", true, true, 17, 42, 1500000, 0},
        {"capital 0, importance 2", Poi({nt.Int("$T", 0), nt.Int("IM", 1), nt.Int("IM", 2)}), "", "", "", "", "",
         false, false, 0, -1, 0, 0},
        {"importance 9 is reported and leaves the flag", Poi({nt.Int("IM", 1), nt.Int("IM", 9)}), "", "", "", "", "",
         false, true, 0, -1, 0, 1},
        {"three-character codes change nothing", Poi({nt.Int("$PX", 5), nt.Name("ONX", "Nein")}), "", "", "", "", "",
         false, false, 0, -1, 0, 0},
        {"a later field overwrites, the last official name counts",
         Poi({nt.Name("ON", "Erster"), nt.Name("ON", "Zweiter"), nt.Int("%C", 1), nt.Int("%C", 2)}), "Zweiter", "", "",
         "", "", false, false, 2, -1, 0, 0},
        {"names without a DbName take the value text, with neither an empty text",
         Poi({nt.Text("ON", "Textname"), nt.NoName("11"), nt.Text("BN", "Shell")}), "Textname", "", "", "", "Shell",
         false, false, 0, -1, 0, 0},
    };
    Open();
    PointFeatureProxyFDNT p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the log is cleared, which is fine because AllReports keeps counting across
        // Clear. Reports starts again from zero, so the last check of the loop can expect 0 in the
        // cases after the reported one.
        const int before = AllReports();
        log.Clear();
        Go(p, c.point);
        EXPECT_EQ(p.GetOfficialNameText().toStdString(), c.name);
        EXPECT_EQ(p.GetStreetName().toStdString(), c.street);
        EXPECT_EQ(p.GetHouseNumber().toStdString(), c.houseNumber);
        EXPECT_EQ(p.GetTelephone().toStdString(), c.telephone);
        EXPECT_EQ(p.GetBrandName().toStdString(), c.brand);
        // IsCapital and GetPopulation do not read the record themselves, as the next test shows.
        // They depend on one of the text getters above having done so, and moving them to the
        // front would break the case with all texts.
        EXPECT_EQ(p.IsCapital(), c.capital);
        EXPECT_EQ(p.HasNationalImportance(), c.nationalImportance);
        EXPECT_EQ(p.GetChainId(), c.chainId);
        EXPECT_EQ(p.GetResolverCode(), c.resolverCode);
        EXPECT_EQ(p.GetPopulation(), c.population);
        EXPECT_EQ(AllReports() - before, c.reports);
        EXPECT_EQ(Reports(kPoint, 115), c.reports > 0 ? 1 : 0);
    }
}

// Before the fields are read, these getters return 0 and false, which looks the same as a place
// without population. A caller has to trigger the reading first, for instance with
// GetOfficialNames.
TEST_F(PointProxyTest, PopulationAndCapitalAreReadWithoutLoading)
{
    auto city = Poi({nt.Name("ON", "Muenchen", "GER"), nt.Int("$P", 1500000), nt.Int("$T", 1)});
    Open();
    PointFeatureProxyFDNT p;
    Go(p, city);
    EXPECT_EQ(p.GetPopulation(), 0);
    EXPECT_FALSE(p.IsCapital());
    EXPECT_EQ(Texts(p.GetOfficialNames()), (std::vector<std::string>{"Muenchen"}));
    EXPECT_EQ(p.GetPopulation(), 1500000);
    EXPECT_TRUE(p.IsCapital());
    // Going to the same record again also discards what was read, so the population is back to 0
    // until the next reading.
    Go(p, city);
    EXPECT_EQ(p.GetPopulation(), 0);
}

} // namespace
