// The Navteq line feature proxy: average speeds, road classes and drawing categories as tables,
// the preferred route number, the extra name, RDS-TMC elements, the 2200/7500 pair, and the
// merge and guidance tests.
#include <string>
#include <utility>
#include <vector>

#include "DbAccess/DbAccessFDNT/LineFeatureProxyFDNT.h"
#include "tests/navteq_proxies/NavteqFixture.h"

namespace {

// Checks what the Navteq line proxy computes from stored records by comparing its getters with
// tables of expected results. Records are written first through the fixture's builders nt and b,
// Open follows, and then a proxy is moved from record to record with Go. One proxy serves a whole
// table, so a value left over from the previous record makes the next case fail. Reports pile up
// over a test, which is why the tables compare the count before and after a case.
const char* const kLine = "LineFeatureProxyFDNT";

// The record fields the classifications read.
struct Road {
    // The cases change only the fields they are about, so a changed default shifts many expected
    // values. Functional class 2 with form of way 3, for instance, means column 3 of the speed
    // table in France, because one is added to the class.
    std::string iso = "FRA";
    int32_t featureClass = 4110;
    int16_t speedCategory = 3;
    uint8_t functionalClass = 2;
    uint8_t formOfWay = 3;
    bool urban = false, ramp = false, timeRestricted = false, additionalInfo = false;
    uint8_t direction = 4;
    std::vector<std::pair<uint16_t, uint8_t>> limits; // limit, type
};

class LineProxyTest : public NavteqFixture {
protected:
    // Creates the line with country and feature class, then fills in the remaining attributes
    // through EditLine. The tests call it before Open and keep the returned reference for Go.
    dbReference<DbLineFeature> Make(const Road& r)
    {
        auto line = nt.Road(r.iso, {}, {}, r.featureClass);
        DbGeneralAttributes& g = b.EditLine(line).m_generalAttributes;
        // The cast turns -1 into 0xFFFF, which the proxy has to treat as an unusable category and
        // not as a row number.
        g.m_speedCategory = uint16_t(r.speedCategory);
        g.m_functionalRoadClass = r.functionalClass;
        g.m_formOfWay = r.formOfWay;
        g.m_urbanLink = r.urban;
        g.m_ramp = r.ramp;
        g.m_passengerCarFlow.m_timeRestricted = r.timeRestricted;
        g.m_passengerCarFlow.m_directionOfTrafficFlow = r.direction;
        // One entry is enough, since the road class rules used here depend on whether the list has
        // additional information at all.
        if (r.additionalInfo)
            g.m_additionalInfo.push_back(b.Name("Exit", "ENG"));
        for (const auto& [limit, type] : r.limits) {
            DbSpeedLimit l;
            l.m_limit = limit;
            l.m_type = type;
            g.m_speedLimits.push_back(l);
        }
        return line;
    }
};

template <class Value> struct ClassificationCase {
    const char* what;
    Road road;
    Value expected;
    int reportLine; // of LineFeatureProxyFDNT; 0: none
};

// Takes the road by value, so a shared base such as frenchRamp stays as it is and edits can be
// nested. The plain function pointer accepts only lambdas that capture nothing.
Road With(Road r, void (*edit)(Road&))
{
    edit(r);
    return r;
}

// The table speed comes first, then the four-fifths reductions, and the cap by a speed limit last.
// For the French ramp, functional class 2 plus one gives column 3 and 95; the ramp makes it 95 * 4
// / 5 = 76; a limit of 60 then gives 60. Capping before reducing would give 48 instead.
TEST_F(LineProxyTest, AverageSpeeds)
{
    const Road frenchRamp = With(Road(), [](Road& r) {
        r.speedCategory = 2;
        r.functionalClass = 2;
        r.formOfWay = 10;
        r.ramp = true;
    });
    const std::vector<ClassificationCase<uint32_t>> cases = {
        {"French road: rest-of-world row 2 column 3", With(frenchRamp, [](Road& r) { r.ramp = false; }), 95, 0},
        {"French ramp: four fifths of it", frenchRamp, 76, 0},
        {"the same with a limit of 60", With(frenchRamp, [](Road& r) { r.limits = {{60, 1}}; }), 60, 0},
        {"the same ramp in the USA: north-American table, no ramp reduction",
         With(frenchRamp, [](Road& r) { r.iso = "USA"; }), 73, 0},
        {"urban link of speed category 1: urban row 2",
         With(Road(), [](Road& r) {
             r.urban = true;
             r.speedCategory = 1;
             r.functionalClass = 1;
         }),
         70, 0},
        {"Germany: no plus one",
         With(Road(), [](Road& r) {
             // Functional class 2 stays column 2 here, whereas the same class on the French road
             // above is read from column 3.
             r.iso = "DEU";
             r.speedCategory = 2;
         }),
         116, 0},
        {"Germany, functional class 1, form of way 3: column 1",
         With(Road(), [](Road& r) {
             r.iso = "DEU";
             r.functionalClass = 1;
         }),
         98, 0},
        {"form of way 1: no plus one",
         With(Road(), [](Road& r) {
             r.speedCategory = 1;
             r.functionalClass = 0;
             r.formOfWay = 1;
         }),
         131, 0},
        {"limits of other types do not limit",
         With(Road(), [](Road& r) {
             // Were type 2 or 3 taken into account, the result would drop from 95 to 30.
             r.functionalClass = 0;
             r.limits = {{30, 2}, {40, 3}};
         }),
         95, 0},
        {"the smallest limit of type 1",
         With(Road(), [](Road& r) {
             // The uncapped speed is 95, as in the case above, so both 90 and 70 would lower it
             // and the smaller one decides. The 20 is even smaller but has type 2.
             r.functionalClass = 0;
             r.limits = {{90, 1}, {70, 1}, {20, 2}};
         }),
         70, 0},
        {"a limit in miles per hour, times 1.6093",
         With(Road(), [](Road& r) {
             // The country decides that the limit is in miles: 50 * 1.6093 = 80.465, cut to 80.
             // Read as kilometres it would give 50.
             r.iso = "GBR";
             r.speedCategory = 2;
             r.functionalClass = 0;
             r.formOfWay = 1;
             r.limits = {{50, 1}};
         }),
         80, 0},
        {"time-restricted flow: four fifths",
         With(Road(), [](Road& r) {
             r.functionalClass = 0;
             r.formOfWay = 1;
             r.timeRestricted = true;
         }),
         80, 0},
        {"ferry 18, time restricted 14", With(Road(), [](Road& r) {
             // The reduction is cut to a whole number: 18 * 4 / 5 = 14.4 becomes 14.
             r.featureClass = 4130;
             r.timeRestricted = true;
         }),
         14, 0},
        {"speed category -1, the record default: reported, the slowest row",
         With(Road(), [](Road& r) { r.speedCategory = -1; }), 50, 520},
        {"speed category 9: reported, the slowest row", With(Road(), [](Road& r) { r.speedCategory = 9; }), 50, 520},
        {"column 7: reported, clamped to 6", With(Road(), [](Road& r) {
             // Class 6 plus one gives column 7, one past the last column, so the speed is read
             // from column 6 after the report.
             r.functionalClass = 6;
             r.speedCategory = 4;
         }),
         45, 530},
        {"functional class unset with form of way 1: column -1 reported, clamped to 0",
         With(Road(), [](Road& r) {
             // The unset class 0xFF counts as -1. Form of way 1 is needed here because the plus
             // one of other roads would turn -1 into the valid column 0. After clamping, the
             // result is the same 131 as for class 0 above.
             r.functionalClass = 0xFF;
             r.formOfWay = 1;
             r.speedCategory = 1;
         }),
         131, 530},
    };
    std::vector<dbReference<DbLineFeature>> lines;
    for (const auto& c : cases)
        lines.push_back(Make(c.road));
    Open();
    LineFeatureProxyFDNT line;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const int before = AllReports();
        Go(line, lines[i]);
        EXPECT_EQ(line.GetAverageSpeed(), cases[i].expected);
        // The difference shows that this case added exactly one report or none. The check below
        // can only ask for at least one, because 520 and 530 are each expected by two cases and
        // their counts carry over.
        EXPECT_EQ(AllReports() - before, cases[i].reportLine == 0 ? 0 : 1);
        if (cases[i].reportLine != 0) {
            EXPECT_GE(Reports(kLine, cases[i].reportLine), 1);
        }
    }
}

// The numbered cases follow the road class rules in order, and the first rule that fits decides.
// Case 4 shows this: a motorway ramp with additional information misses the first two rules and
// falls through to class 1. The drawing category is checked on the same roads but follows rules of
// its own.
TEST_F(LineProxyTest, RoadClassesAndDrawingCategories)
{
    auto road = [](uint8_t fow, uint8_t frc, bool urban = false, bool ramp = false, bool info = false,
                   uint8_t direction = 4) {
        // Form of way comes before functional class in the parameters, the reverse of their order
        // in Road. Both are uint8_t, so swapped arguments compile without a word.
        Road r;
        r.formOfWay = fow;
        r.functionalClass = frc;
        r.urban = urban;
        r.ramp = ramp;
        r.additionalInfo = info;
        r.direction = direction;
        return r;
    };
    struct Case {
        const char* what;
        Road road;
        uint32_t roadClass, drawing;
    };
    // In the drawing column, form of way 1 gives 0; otherwise functional classes 0 and 1 give 1,
    // class 2 gives 2 and class 3 gives 3. Class 4 depends on more: direction 4 gives 6, direction
    // 2 gives 4, and forms of way 14 and 15 change that 4 to 5 and 6.
    const std::vector<Case> cases = {
        {"1: motorway without ramp", road(1, 4), 0, 0},
        {"2: motorway ramp without additional information", road(1, 3, false, true), 0, 0},
        {"3: functional class 0..1 on a dual carriageway", road(2, 1), 1, 1},
        {"4: motorway ramp with additional information", road(1, 2, false, true, true), 1, 0},
        {"5: rural, class 2..4, dual carriageway", road(2, 3), 2, 3},
        {"6: rural, class 0..1, single carriageway", road(3, 0), 2, 1},
        {"7: urban, class 0..1", road(3, 1, true), 3, 1},
        {"8: rural, class 2..4, single carriageway", road(3, 4), 3, 6},
        {"9: urban, class 2..3", road(3, 2, true), 4, 2},
        {"10: class 4 in one direction", road(3, 4, true, false, false, 2), 5, 4},
        {"11: otherwise", road(3, 4, true), 6, 6},
        {"an unset functional class", road(3, 0xFF), 6, 6},
        {"form of way 14", road(14, 4, true, false, false, 2), 5, 5},
        {"form of way 15", road(15, 4, true, false, false, 2), 5, 6},
        {"a ferry: the road rules, drawing category 7", With(road(3, 4), [](Road& r) { r.featureClass = 4130; }), 3,
         7},
    };
    std::vector<dbReference<DbLineFeature>> lines;
    for (const auto& c : cases)
        lines.push_back(Make(c.road));
    // Neither a road nor a ferry, so asking for its drawing category is reported. It stays out of
    // the table because the table has to end without a report.
    auto other = Make(With(Road(), [](Road& r) { r.featureClass = 7500; }));
    Open();
    LineFeatureProxyFDNT line;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        Go(line, lines[i]);
        EXPECT_EQ(line.GetRoadClass(), cases[i].roadClass);
        EXPECT_EQ(line.GetDrawingCategory(), cases[i].drawing);
        EXPECT_EQ(line.IsMotorway(), cases[i].road.formOfWay == 1);
    }
    EXPECT_EQ(AllReports(), 0);
    Go(line, other);
    EXPECT_EQ(line.GetDrawingCategory(), 4u);
    EXPECT_EQ(Reports(kLine, 299), 1);
}

// A number's type decides its rank, not its place in the list: the French road stores type 2 last
// and still returns it. The ferry carries the same A9 as the German road, which shows that the
// feature class alone suppresses the number.
TEST_F(LineProxyTest, PreferredRouteNumberAndExtraName)
{
    OpenCountries();
    auto german = nt.Road("DEU", {}, {nt.RouteNumber("E45", 1), nt.RouteNumber("A9", 2)});
    auto french = nt.Road("FRA", {}, {nt.RouteNumber("N7", 3), nt.RouteNumber("X1", 7), nt.RouteNumber("A6", 2)});
    auto strange = nt.Road("FRA", {}, {nt.RouteNumber("X1", 7), nt.RouteNumber("Y0", 0)});
    auto exit = nt.Road("DEU", {}, {nt.Run({nt.Name("@X", "12a", "GER")})});
    auto ferry = nt.Road("DEU", {}, {nt.RouteNumber("A9", 2)}, 4130);
    Open();
    struct Case {
        const char* what;
        dbReference<DbLineFeature> road;
        std::string number;
        int type, country;
    };
    const std::vector<Case> cases = {
        {"Germany prefers type 2 and drops the first character", german, "9", 2, 49},
        {"France ranks type 2 first; type 7 has priority 0", french, "A6", 2, 33},
        {"types outside 1..6 never win", strange, "", 0, 33},
        {"a ferry has no preferred route number", ferry, "", 0, 49},
    };
    LineFeatureProxyFDNT line;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Go(line, c.road);
        // A start value that no case expects, so the test notices if the proxy fails to write 0
        // when there is no preferred number.
        unsigned char type = 99;
        EXPECT_EQ(line.GetPreferredRouteNumber(type).ToLatin1(), c.number);
        EXPECT_EQ(int(type), c.type);
        EXPECT_EQ(line.GetCountryCode(), c.country);
        // On false, GetExtraName must leave its argument alone; callers can therefore keep a
        // default in it.
        GDFName extra("untouched", "");
        EXPECT_FALSE(line.GetExtraName(extra));
        EXPECT_EQ(std::string(extra.GetText()), "untouched");
    }
    Go(line, exit);
    GDFName extra;
    ASSERT_TRUE(line.GetExtraName(extra));
    EXPECT_EQ(std::string(extra.GetText()), "12a");
    EXPECT_EQ(AllReports(), 0);
}

TEST_F(LineProxyTest, RdsTmcElementsOfOneTable)
{
    auto road = nt.Road("DEU");
    // The two digits after D are the table number and the last five the location code, so the
    // texts name 12345 and 42 in table 1 and 7 in table 2. The refused second text leaves no gap:
    // 42 moves up to index 1.
    b.EditLine(road).m_generalAttributes.m_rdsTmc = {"+D01+12345", "XYZ", "-D01P00042", "+D02+00007"};
    Open();
    LineFeatureProxyFDNT line;
    Go(line, road);
    VyArray<RdsTmcElementFI>& all = line.GetAllRdsTmcElements();
    ASSERT_EQ(all.GetSize(), 3); // the refused text is reported and left out
    EXPECT_EQ(AllReports(), 1);
    EXPECT_TRUE(log.Contains("Invalid RDS-TMC code 'XYZ' on LineFeature (oid=" + std::to_string(road.getOid()) +
                             ") skipped"));
    EXPECT_EQ(all[0].m_locationCode, 12345u);
    EXPECT_EQ(all[1].m_locationCode, 42u);
    EXPECT_EQ(all[2].m_locationTableNumber, 2);
    // The text argument has no influence on the selection; all three values must find the same two
    // elements. The third argument picks the table, and table 3 below finds nothing.
    for (const char* text : {"", "any text", "D01"}) {
        SCOPED_TRACE(text);
        VyArray<RdsTmcElementFI>& one = line.GetRdsTmcElements(MrString(text), 13, 1);
        ASSERT_EQ(one.GetSize(), 2);
        EXPECT_EQ(one[0].m_locationCode, 12345u);
        EXPECT_EQ(one[1].m_locationCode, 42u);
    }
    EXPECT_EQ(line.GetRdsTmcElements(MrString(""), 13, 3).GetSize(), 0);
}

// A match needs a relationship 2200, a class-7500 line in it with "BT", and equal rectangles of
// that line and the road. The cases take these away one at a time and check which failures are
// reported and which stay silent.
TEST_F(LineProxyTest, RelatedClass7500Line)
{
    using P = GDFBuilder;
    const NavteqLayer::German g = nt.MakeGerman();
    // A road whose class-7500 partner lies elsewhere, with a road of that rectangle in the pair.
    auto farRoad = nt.Road("DEU");
    auto near = nt.Road("DEU");
    // The class-7500 line is laid on the edge of near and so has the rectangle of near, not of
    // farRoad. With near in the same relationship, farRoad merely is not the road meant, and
    // nothing is reported.
    const dbReference<DbEdge> nearEdge = b.EditLine(near).m_edgeList[0].m_edge;
    auto elsewhere7500 = b.Line(7500, {{nearEdge, 0}}, {}, {}, {nt.Run({nt.Int("BT", 4)})});
    b.Relationship(2200, {P::Part(farRoad), P::Part(elsewhere7500), P::Part(near)});
    // Its partner with no road of its rectangle.
    auto lonely = nt.Road("DEU");
    // The same class-7500 line again, but without near. Now no road in the relationship fits its
    // rectangle, which is reported.
    b.Relationship(2200, {P::Part(lonely), P::Part(elsewhere7500)});
    // A class-7500 line without "BT".
    auto noBt = nt.Road("DEU");
    // It lies on the road's own edge, so the rectangles agree and only the absent "BT" prevents
    // the match.
    auto unmarked7500 = b.Line(7500, {{b.EditLine(noBt).m_edgeList[0].m_edge, 0}});
    b.Relationship(2200, {P::Part(noBt), P::Part(unmarked7500)});
    auto plain = nt.Road("DEU");
    Open();
    struct Case {
        const char* what;
        dbReference<DbLineFeature> road;
        bool matches;
        int reportLine;
    };
    const std::vector<Case> cases = {
        {"2200 with a class-7500 line of BT 4 and an equal rectangle", g.leopoldstrasse, true, 0},
        {"the partner elsewhere, a road of its rectangle in the pair", farRoad, false, 0},
        {"the partner elsewhere, no road of its rectangle", lonely, false, 457},
        {"a class-7500 line without BT", noBt, false, 420},
        {"no relationship 2200", plain, false, 0},
    };
    LineFeatureProxyFDNT line;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = AllReports();
        Go(line, c.road);
        EXPECT_EQ(line.MatchesRelatedClass7500Line(), c.matches);
        EXPECT_EQ(AllReports() - before, c.reportLine == 0 ? 0 : 1);
        if (c.reportLine != 0) {
            EXPECT_EQ(Reports(kLine, c.reportLine), 1);
        }
    }
}

// CanMergeWith and HasSameGuidanceAttributes look at different attributes, so each pair states
// both answers. The second roads mostly share one geometry and differ from same in a single
// attribute, which ties a wrong answer to that attribute.
TEST_F(LineProxyTest, MergeAndGuidanceTests)
{
    using P = GDFBuilder;
    // Three roads in a row: a -> b -> c; d meets b at its from point, head to head.
    auto n1 = b.Node(0, 9000), n2 = b.Node(100, 9000), n3 = b.Node(200, 9000), n4 = b.Node(100, 9100);
    auto j1 = b.Point(4120, {n1}), j2 = b.Point(4120, {n2}), j3 = b.Point(4120, {n3}), j4 = b.Point(4120, {n4});
    auto line = [&](const dbReference<DbNewNode>& from, const dbReference<DbNewNode>& to,
                    const dbReference<DbPointFeature>& pf, const dbReference<DbPointFeature>& pt) {
        auto l = b.Line(4110, {{b.Edge(from, to)}}, pf, pt);
        b.EditLine(l).m_isoCountryCode = "FRA";
        b.EditLine(l).m_generalAttributes.m_functionalRoadClass = 2;
        b.EditLine(l).m_generalAttributes.m_formOfWay = 3;
        return l;
    };
    auto first = line(n1, n2, j1, j2), same = line(n2, n3, j2, j3);
    auto otherClass = line(n2, n3, j2, j3), toll = line(n2, n3, j2, j3), paired = line(n2, n3, j2, j3);
    auto limited = line(n2, n3, j2, j3), inJunction = line(n2, n3, j2, j3);
    // The first and third of these end at n2, while oneWayOn starts there. That decides how
    // direction values compare at j2: two roads ending there carry traffic through when their
    // values are opposite (2 and 3), whereas one ending and one starting there need equal values.
    auto oneWay = line(n1, n2, j1, j2), oneWayOn = line(n2, n3, j2, j3), oneWayBack = line(n4, n2, j4, j2);
    b.EditLine(otherClass).m_generalAttributes.m_functionalRoadClass = 3;
    b.EditLine(toll).m_generalAttributes.m_tollRoad = true;
    // A default limit is enough, because the other road has none and the lists already differ.
    b.EditLine(limited).m_generalAttributes.m_speedLimits.push_back(DbSpeedLimit());
    for (auto l : {oneWay, oneWayOn})
        b.EditLine(l).m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow = 2;
    b.EditLine(oneWayBack).m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow = 3;
    const dbReference<DbEdge> edge = b.EditLine(paired).m_edgeList[0].m_edge;
    // Placed on the edge of paired and marked with BT 4, so paired fulfils the conditions of the
    // class-7500 match tested above.
    auto marker = b.Line(7500, {{edge, 0}}, {}, {}, {nt.Run({nt.Int("BT", 4)})});
    b.Relationship(2200, {P::Part(paired), P::Part(marker)});
    b.Relationship(2110, {P::Part(inJunction), P::Part(first)});
    // The same road as first, but outside the 2110 relationship. The other cases use this one so
    // that the relationship cannot affect their guidance result.
    auto clean = line(n1, n2, j1, j2);
    Open();
    struct Case {
        const char* what;
        dbReference<DbLineFeature> a, b;
        bool merge, guidance;
    };
    const std::vector<Case> cases = {
        {"alike", clean, same, true, true},
        {"another functional class", clean, otherClass, false, true},
        {"a toll road", clean, toll, false, true},
        {"one of them in a 2200 pair with a class-7500 line", clean, paired, false, true},
        {"other speed limits", clean, limited, true, false},
        {"one of them in a 2110 relationship", first, inJunction, true, false},
        {"one-way, the same direction", oneWay, oneWayOn, true, true},
        {"one-way, meeting head to head in opposite directions", oneWay, oneWayBack, true, true},
        {"one-way in a row against each other", oneWayOn, oneWayBack, false, true},
    };
    // Both records must be loaded at the same time to be compared, hence two proxies.
    LineFeatureProxyFDNT pa, pb;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Go(pa, c.a);
        Go(pb, c.b);
        // j2 is the junction at which the two roads are to be joined, and all pairs touch there.
        EXPECT_EQ(pa.CanMergeWith(pb, j2), c.merge);
        EXPECT_EQ(pa.HasSameGuidanceAttributes(pb), c.guidance);
    }
    EXPECT_EQ(AllReports(), 0);
}

} // namespace
