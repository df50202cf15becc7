// Classification of TeleAtlas road elements and ferries from their record fields.
#include <gtest/gtest.h>

#include "DbAccess/DbAccessFDTA/RoadClassificationFDTA.h"
#include "Tailor/AssertionHandler.h"
#include "tests/common/AssertionCount.h"

namespace {

// Checks the rules that derive speed class, average speed, road class, drawing category,
// routability and mergeability from the fields of a line record. No database is involved: a Road
// lists the inputs with neutral defaults, Make() copies them into a DbLineFeature, and the static
// functions of RoadClassificationFDTA are called on the result. Most tests are tables in which a
// row names only the fields that matter to it, so everything else keeps the default given here.
struct Road {
    int32_t featureClass = 4110;
    uint8_t net2 = 255;
    uint8_t formOfWay = 255;
    uint8_t frc = 0xFF;
    // Read as a signed 16-bit number this is -1, which falls into speed class 8. A row that gives
    // no speed is therefore rated as the slowest class.
    uint16_t speed = 0xFFFF;
    bool urban = false;
    // 4 stands for no flow, 1 for both directions, and 2 and 3 for the two one-way directions.
    // Rows that depend on traffic have to set it.
    uint8_t flow = 4;
    bool timeRestricted = false;
    bool freeway = false;
    bool additionalInfo = false;
};

DbLineFeature Make(const Road& r)
{
    DbLineFeature line;
    line.m_featureClassCode = r.featureClass;
    DbGeneralAttributes& g = line.m_generalAttributes;
    g.m_net2Class = r.net2;
    g.m_formOfWay = r.formOfWay;
    g.m_functionalRoadClass = r.frc;
    g.m_speedCategory = r.speed;
    g.m_urbanLink = r.urban;
    g.m_passengerCarFlow.m_directionOfTrafficFlow = r.flow;
    g.m_passengerCarFlow.m_timeRestricted = r.timeRestricted;
    g.m_freeway = r.freeway;
    // Only whether the list is empty matters here. The number 7 refers to no record, as nothing in
    // these tests loads it.
    if (r.additionalInfo)
        g.m_additionalInfo.append(dbReference<DbName>(7));
    return line;
}

TEST(RoadClassificationFDTA, SpeedClasses)
{
    // Both sides of each limit are listed. The upper limit belongs to the slower class: 131 is
    // class 1 and 130 is class 2, down to 11 in class 7 and 10 in class 8. Zero and negative
    // speeds stay in class 8.
    const struct {
        int16_t speed;
        int expected;
    } cases[] = {{140, 1}, {131, 1}, {130, 2}, {101, 2}, {100, 3}, {91, 3}, {90, 4}, {71, 4}, {70, 5},
                 {51, 5},  {50, 6},  {31, 6},  {30, 7},  {11, 7},  {10, 8}, {0, 8},  {-1, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(RoadClassificationFDTA::SpeedClass(c.speed), c.expected) << c.speed;
}

TEST(RoadClassificationFDTA, AverageSpeed)
{
    // The row of a speed table is the speed class and the column follows from net2 and form of
    // way. At 140 the class is 1, so a rural road with net2 0 and form of way 1 gets 131. Links
    // and time restrictions reduce the value to four fifths, rounded down: 93 gives 74 and 131
    // gives 104. A ferry starts from 18, and with both reductions it goes to 14 and then 11.
    const struct {
        const char* what;
        Road road;
        int32_t worldRegion;
        // Tells whether the speed is in miles per hour. It is converted before it is classed, so
        // 60 becomes 96 and falls into class 3 instead of class 5.
        bool mph;
        uint32_t expected;
    } cases[] = {
        {"rural net2 0 fow 1 at 140: C row 1 column 0", {.net2 = 0, .formOfWay = 1, .speed = 140}, 0, false, 131},
        {"the same with fow 3: column 1", {.net2 = 0, .formOfWay = 3, .speed = 140}, 0, false, 125},
        {"urban: B row 3 column 1", {.net2 = 0, .formOfWay = 3, .speed = 140, .urban = true}, 0, false, 72},
        {"urban at 50: B row 6 column 1", {.net2 = 0, .formOfWay = 3, .speed = 50, .urban = true}, 0, false, 37},
        {"60 mph are 96 km/h: class 3", {.net2 = 0, .formOfWay = 1, .speed = 60}, 0, true, 97},
        {"60 km/h: class 5", {.net2 = 0, .formOfWay = 1, .speed = 60}, 0, false, 70},
        {"net2 255 fow 1: column 4, class 8", {.net2 = 255, .formOfWay = 1}, 0, false, 20},
        {"net2 255 fow 3: column 5", {.net2 = 255, .formOfWay = 3}, 0, false, 7},
        {"net2 9 counts as 4", {.net2 = 9, .formOfWay = 1, .speed = 80}, 0, false, 65},
        {"world region 1: A row 4 column 2", {.net2 = 2, .formOfWay = 1, .speed = 80}, 1, false, 81},
        {"world region 1 ignores urban: A row 1 column 0",
         {.net2 = 0, .formOfWay = 1, .speed = 140, .urban = true},
         1,
         false,
         105},
        {"link: C row 3 column 2 = 93, four fifths", {.net2 = 1, .formOfWay = 10, .speed = 100}, 0, false, 74},
        {"time restricted: 131 four fifths",
         {.net2 = 0, .formOfWay = 1, .speed = 140, .timeRestricted = true},
         0,
         false,
         104},
        {"ferry", {.featureClass = 4130}, 0, false, 18},
        {"ferry fow 10", {.featureClass = 4130, .formOfWay = 10}, 0, false, 14},
        {"ferry fow 10 time restricted", {.featureClass = 4130, .formOfWay = 10, .timeRestricted = true}, 0, false, 11},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoadClassificationFDTA::GetAverageSpeed(Make(c.road), c.worldRegion, c.mph), c.expected) << c.what;
}

TEST(RoadClassificationFDTA, RoadClass)
{
    // The functional road class is looked at first: 0 and 1 settle the result in the first four
    // rows. The others use 5, so that net2, form of way, the urban flag and the flow decide. Being
    // urban makes a road less important: net2 2 gives 2 in the country and 4 in town.
    const struct {
        const char* what;
        Road road;
        uint32_t expected;
    } cases[] = {
        {"motorway", {.net2 = 0, .formOfWay = 1, .frc = 0}, 0},
        {"motorway link without additional info", {.formOfWay = 10, .frc = 0}, 0},
        {"motorway link with additional info", {.formOfWay = 10, .frc = 0, .additionalInfo = true}, 1},
        {"frc 1 dual carriageway", {.net2 = 3, .formOfWay = 2, .frc = 1}, 1},
        {"rural net2 2 dual carriageway", {.net2 = 2, .formOfWay = 2, .frc = 5}, 2},
        {"rural net2 0 single carriageway", {.net2 = 0, .formOfWay = 3, .frc = 5}, 2},
        {"urban net2 1", {.net2 = 1, .formOfWay = 2, .frc = 5, .urban = true}, 3},
        {"rural net2 3 single carriageway", {.net2 = 3, .formOfWay = 3, .frc = 5}, 3},
        {"urban net2 2", {.net2 = 2, .formOfWay = 3, .frc = 5, .urban = true}, 4},
        {"urban net2 4 one-way", {.net2 = 4, .formOfWay = 3, .frc = 5, .urban = true, .flow = 2}, 5},
        {"urban net2 4 without flow", {.net2 = 4, .formOfWay = 3, .frc = 5, .urban = true}, 6},
        {"net2 255", {.net2 = 255, .formOfWay = 3, .frc = 5}, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoadClassificationFDTA::GetRoadClass(Make(c.road), 0), c.expected) << c.what;
}

TEST(RoadClassificationFDTA, DrawingCategoryAndMotorway)
{
    // The last check provokes an assertion on purpose, and the test has to go on to count it.
    SetAssertionAbort(false);
    // Outside region 1 a functional road class of 0 makes a motorway. In region 1 it does not, and
    // the freeway flag does instead, even with net2 3. Form of way 14 and 15 are decided before
    // the flow: 15 gives 6 although traffic runs both ways.
    const struct {
        const char* what;
        Road road;
        int32_t worldRegion;
        uint32_t expected;
        bool motorway;
    } cases[] = {
        {"ferry", {.featureClass = 4130}, 0, 7, false},
        {"frc 0 outside region 1", {.net2 = 0, .frc = 0}, 0, 0, true},
        {"frc 0 in region 1 is no motorway", {.net2 = 1, .frc = 0}, 1, 1, false},
        {"freeway in region 1", {.net2 = 3, .frc = 5, .freeway = true}, 1, 0, true},
        {"net2 2", {.net2 = 2, .frc = 5}, 0, 2, false},
        {"net2 3", {.net2 = 3, .frc = 5}, 0, 3, false},
        {"fow 14", {.net2 = 4, .formOfWay = 14, .frc = 5}, 0, 5, false},
        {"fow 15", {.net2 = 4, .formOfWay = 15, .frc = 5, .flow = 1}, 0, 6, false},
        {"no flow", {.net2 = 4, .formOfWay = 3, .frc = 5}, 0, 6, false},
        {"two-way minor road", {.net2 = 4, .formOfWay = 3, .frc = 5, .flow = 1}, 0, 4, false},
    };
    // Both functions are checked on the same line because they have to agree: in this table a
    // motorway is exactly a line of category 0.
    for (const auto& c : cases) {
        const DbLineFeature line = Make(c.road);
        EXPECT_EQ(RoadClassificationFDTA::GetDrawingCategory(line, c.worldRegion), c.expected) << c.what;
        EXPECT_EQ(RoadClassificationFDTA::IsMotorway(line, c.worldRegion), c.motorway) << c.what;
    }
    Asserts asserts;
    // A feature class that is neither road nor ferry raises one assertion and still gets an
    // answer, 4, the same as a two-way minor road.
    EXPECT_EQ(RoadClassificationFDTA::GetDrawingCategory(Make({.featureClass = 1119}), 0), 4u);
    EXPECT_EQ(asserts.Count(), 1u);
    EXPECT_EQ(Asserts::Last(), Asserts::Text("LineFeatureProxyFDTA", 286));
}

TEST(RoadClassificationFDTA, Routable)
{
    // One line for each kind of feature class: road element, ferry, and one that is neither.
    DbLineFeature road = Make({}), ferry = Make({.featureClass = 4130}), area = Make({.featureClass = 1119});
    EXPECT_TRUE(RoadClassificationFDTA::IsRoutable(road));
    EXPECT_TRUE(RoadClassificationFDTA::IsRoutable(ferry));
    EXPECT_FALSE(RoadClassificationFDTA::IsRoutable(area));
    // The flag alone is enough to exclude a road that was routable two lines earlier.
    road.m_generalAttributes.m_backRoad = true;
    EXPECT_FALSE(RoadClassificationFDTA::IsRoutable(road));
}

TEST(RoadClassificationFDTA, Merging)
{
    // These references are only compared with each other, so they need no records behind them.
    const dbReference<DbPointFeature> p(5), q(6), r(7);
    // Traffic must be able to run on through p. If both lines start or both end there, one is
    // passed against its own direction, so one-way flows have to be opposite, 2 with 3. If one
    // ends where the other starts, the flows have to be equal. The later rows let the flows match
    // and change one other property each.
    const struct {
        const char* what;
        Road a, b;
        bool aFromP, bFromP; // which end of each meets p
        bool expected;
    } cases[] = {
        {"from-points, flows 2 and 3", {.net2 = 4, .flow = 2}, {.net2 = 4, .flow = 3}, true, true, true},
        {"from-points, flows 2 and 2", {.net2 = 4, .flow = 2}, {.net2 = 4, .flow = 2}, true, true, false},
        {"to-points, flows 3 and 2", {.net2 = 4, .flow = 3}, {.net2 = 4, .flow = 2}, false, false, true},
        {"in a row, flows 2 and 2", {.net2 = 4, .flow = 2}, {.net2 = 4, .flow = 2}, false, true, true},
        {"in a row, flows 2 and 3", {.net2 = 4, .flow = 2}, {.net2 = 4, .flow = 3}, false, true, false},
        {"two-way and no flow", {.net2 = 4, .flow = 1}, {.net2 = 4, .flow = 4}, false, true, false},
        {"net2 differs", {.net2 = 3, .flow = 1}, {.net2 = 4, .flow = 1}, false, true, false},
        {"road and ferry", {.net2 = 4, .flow = 1}, {.featureClass = 4130, .net2 = 4, .flow = 1}, false, true, false},
        {"drawing categories 5 and 6",
         {.net2 = 4, .formOfWay = 14, .flow = 1},
         {.net2 = 4, .formOfWay = 15, .flow = 1},
         false,
         true,
         false},
        {"time restriction differs",
         {.net2 = 4, .flow = 1},
         {.net2 = 4, .flow = 1, .timeRestricted = true},
         false,
         true,
         false},
    };
    for (const auto& c : cases) {
        DbLineFeature a = Make(c.a), b = Make(c.b);
        // The far ends are q for a and r for b, so the two lines meet in p and nowhere else.
        a.m_fromPoint = c.aFromP ? p : q;
        a.m_toPoint = c.aFromP ? q : p;
        b.m_fromPoint = c.bFromP ? p : r;
        b.m_toPoint = c.bFromP ? r : p;
        EXPECT_EQ(RoadClassificationFDTA::CanMergeWith(a, b, p, 0), c.expected) << c.what;
    }
    // Two lines that can be merged serve as the baseline. Traffic runs both ways on them, so it
    // does not matter that both start at p.
    DbLineFeature a = Make({.net2 = 4, .flow = 1}), b = Make({.net2 = 4, .flow = 1});
    a.m_fromPoint = p;
    b.m_fromPoint = p;
    EXPECT_TRUE(RoadClassificationFDTA::CanMergeWith(a, b, p, 0));
    b.m_generalAttributes.m_tollRoad = true;
    EXPECT_FALSE(RoadClassificationFDTA::CanMergeWith(a, b, p, 0));
    // Each flag is cleared before the next one is set, so every refusal comes from a single
    // difference between the lines.
    b.m_generalAttributes.m_tollRoad = false;
    b.m_generalAttributes.m_pedestrians = true;
    EXPECT_FALSE(RoadClassificationFDTA::CanMergeWith(a, b, p, 0));
    b.m_generalAttributes.m_pedestrians = false;
    b.m_generalAttributes.m_divided = true;
    EXPECT_FALSE(RoadClassificationFDTA::CanMergeWith(a, b, p, 0));
}

} // namespace
