// Zoom levels and generalisation rules of the GUI compiler's map drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "QVFCreatorApp/MapDrawing/MapConfiguration.h"
#include "tests/common/LogCapture.h"
#include "tests/gui_mapdrawing/MapDrawingDb.h"

namespace {

// The GUI class, not the console compiler's class of the same name it builds on.
using gui::MapConfiguration;

// The tests store the cluster record first and create their MapConfiguration afterwards, so that
// the world region is there when it is looked up.
class GuiMapConfiguration : public MapDrawingDbTest {
protected:
    void SetWorldRegion(int32_t region)
    {
        DbClusterConfig c;
        c.m_worldRegion = region;
        insert(c);
    }
};

TEST_F(GuiMapConfiguration, Levels)
{
    SetWorldRegion(0);
    MapConfiguration c;
    ASSERT_EQ(c.GetLevelCount(), 6u);
    const uint32_t meters[] = {6700, 2000, 200, 44, 14, 0};
    // The resolution equals the real meters except at level 5, where the meters are 0 and the
    // resolution is 3. Sizes derived from it thus stay above zero.
    const uint32_t resolution[] = {6700, 2000, 200, 44, 14, 3};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(c.GetRealMeters(i), meters[i]);
        EXPECT_EQ(c.GetResolution(i), resolution[i]);
        EXPECT_EQ(c.GetIncompleteStreets(i), i == 5 ? 1 : 0);
    }
}

// On levels 0 to 4 the accuracy is the resolution times a factor: categories 9 and 11 use 2 on
// levels 0 and 1 (2 * 6700 = 13400) and 4 on levels 2 to 4 (4 * 14 = 56), the others listed use 1.
// Level 5 has fixed values of 3, 5 or 10.
TEST_F(GuiMapConfiguration, EdgeAccuracy)
{
    SetWorldRegion(0);
    MapConfiguration c;
    struct Case {
        uint32_t category, level, accuracy;
    };
    const std::vector<Case> cases = {
        {10, 5, 5},  {12, 5, 3},  {9, 5, 10},  {8, 5, 10},   {11, 5, 10},   {0, 5, 3},   {9, 0, 13400}, {11, 1, 4000},
        {9, 2, 800}, {9, 3, 176}, {11, 4, 56}, {8, 0, 6700}, {10, 1, 2000}, {3, 2, 200}, {15, 3, 44},   {1, 4, 14},
    };
    for (const Case& x : cases)
        EXPECT_EQ(c.GetEdgeAccuracy(x.category, x.level), x.accuracy) << x.category << "/" << x.level;
    Asserts a;
    // Level 6 does not exist: the result is 0 and one assertion is raised.
    EXPECT_EQ(c.GetEdgeAccuracy(9, 6), 0u);
    EXPECT_EQ(a.Count(), 1u);
}

TEST_F(GuiMapConfiguration, PolygonAccuracy)
{
    // side is the square root of the smallest area kept. For category 4 at level 0 it is 30 * 6700
    // = 201000 in region 0, but 10 * 6700 = 67000 in region 1.
    struct Case {
        int32_t region;
        uint32_t category, level, accuracy;
        uint64_t side;
    };
    const std::vector<Case> cases = {
        {1, 4, 0, 13400, 67000},   {0, 4, 0, 13400, 201000}, {2, 4, 0, 13400, 201000}, {0, 3, 0, 13400, 67000},
        {0, 10, 0, 26800, 603000}, {0, 3, 1, 4000, 20000},   {1, 4, 1, 4000, 20000},   {0, 10, 1, 8000, 180000},
        {0, 0, 1, 4000, 60000},    {0, 10, 2, 1600, 18000},  {0, 5, 2, 800, 6000},     {0, 2, 3, 176, 880},
        {0, 6, 3, 88, 880},        {0, 10, 3, 352, 3080},    {0, 11, 3, 176, 880},     {0, 0, 4, 32, 140},
        {0, 1, 4, 32, 280},        {0, 7, 4, 14, 280},       {0, 10, 4, 64, 980},      {0, 9, 4, 32, 280},
        {0, 3, 5, 10, 30},         {0, 4, 5, 5, 30},         {0, 10, 5, 24, 90},       {0, 8, 5, 10, 30},
    };
    SetWorldRegion(0);
    MapConfiguration c;
    for (const Case& x : cases) {
        // Replaces the region read from the record, so one object serves all rows.
        c.SetWorldRegion(x.region);
        uint32_t accuracy = 0;
        uint64_t area = 0;
        c.GetPolygonAccuracy(x.category, x.level, accuracy, area);
        EXPECT_EQ(accuracy, x.accuracy) << x.category << "/" << x.level << " region " << x.region;
        // The area needs 64 bits: 603000 * 603000 is 363,609,000,000.
        EXPECT_EQ(area, x.side * x.side) << x.category << "/" << x.level << " region " << x.region;
    }
}

// Unlike GetEdgeAccuracy(), which returns 0, this call leaves both outputs as they were. A caller
// has to give them a value beforehand.
TEST_F(GuiMapConfiguration, AboveLevelFiveLeavesOutputs)
{
    SetWorldRegion(0);
    MapConfiguration c;
    uint32_t accuracy = 77;
    uint64_t area = 88;
    c.GetPolygonAccuracy(3, 6, accuracy, area);
    EXPECT_EQ(accuracy, 77u);
    EXPECT_EQ(area, 88u);
}

// No cluster record is stored here on purpose; region 0 is the fallback, and the lookup raises one
// assertion.
TEST_F(GuiMapConfiguration, MissingRecordGivesRegionZero)
{
    Asserts a;
    MapConfiguration c;
    EXPECT_EQ(c.GetWorldRegion(), 0);
    EXPECT_EQ(a.Count(), 1u);
}

TEST_F(GuiMapConfiguration, GeneralizationLog)
{
    SetWorldRegion(0);
    MapConfiguration c;
    LogCapture log;
    c.LogGeneralization();
    // Two heading lines and 8 edge categories, then two heading lines and 12 polygon categories:
    // 24 lines, so the last index is 23.
    ASSERT_EQ(log.lines.size(), 2u + 8u + 2u + 12u);
    EXPECT_EQ(log.lines[0], "Generalization Configuration, Map Edges");
    EXPECT_EQ(log.lines[1], " o drawing category: [zoomlevel,accuracy]");
    EXPECT_EQ(log.lines[2], " o RAILWAY               : [0,6700] [1,2000] [2,200] [3,44] [4,14] [5,10] ");
    EXPECT_EQ(log.lines[3], " o BOUNDARY_INTERNATIONAL: [0,13400] [1,4000] [2,800] [3,176] [4,56] [5,10] ");
    EXPECT_EQ(log.lines[4], " o WATERWAY              : [0,6700] [1,2000] [2,200] [3,44] [4,14] [5,5] ");
    EXPECT_EQ(log.lines[9], " o TRAM                  : [0,6700] [1,2000] [2,200] [3,44] [4,14] [5,3] ");
    EXPECT_EQ(log.lines[10], "Generalization Configuration, Map Polygons");
    EXPECT_EQ(log.lines[11], " o drawing category: [zoomlevel,accuracy,sqrt(minimal area)]");
    // Polygon lines start at index 12 in the order of their category, so category 10 is at 22 and
    // category 11 at 23. Each line ends with a blank, which belongs to the expected text.
    EXPECT_EQ(log.lines[12],
              " o AIRPORT_ROAD : [0,13400,201000] [1,4000,60000] [2,800,6000] [3,176,880] [4,32,140] [5,10,30] ");
    EXPECT_EQ(log.lines[22],
              " o WOODLAND     : [0,26800,603000] [1,8000,180000] [2,1600,18000] [3,352,3080] [4,64,980] [5,24,90] ");
    EXPECT_EQ(log.lines[23],
              " o ISLAND       : [0,13400,201000] [1,4000,60000] [2,800,6000] [3,176,880] [4,32,280] [5,10,30] ");
}

} // namespace
