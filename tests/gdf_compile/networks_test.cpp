// The networks of TeleAtlasTown.h as the GDF database holds them: what meets where, and the
// attributes the routing import reads.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbNewNode.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DatabaseInterface/DatabaseGDF/DbXYZCoord.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "tests/gdf_builder/GDFBuilder.h"
#include "tests/gdf_builder/TeleAtlasTown.h"

namespace {

// Each test fills a GDFBuilder in memory, and Open writes it to a file of its own and opens that
// read only. The checks then read through cursors and load. The database is reached through
// ProDatabase::GDF() in every step, so a test must close it before the next one opens its file.
class Networks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name in the path keeps tests that run at the same time in separate processes
        // off each other's file.
        path = ::testing::TempDir() + "gdf_networks_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db";
        ProDatabase::GDF().BindRecordClasses();
    }
    void TearDown() override
    {
        // Closing comes first so that the file is no longer in use when it is removed. TearDown
        // also runs after a failed assertion, and remove only returns false if the file was never
        // written.
        ProDatabase::GDF().close();
        std::filesystem::remove(path);
    }
    // A failed ASSERT_TRUE returns from Open alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to end the test too.
    void Open(const GDFBuilder& b)
    {
        b.WriteFile(path);
        ASSERT_TRUE(ProDatabase::GDF().open(path, dbReadOnly));
    }
    // Number of line features at each junction position "x,y".
    static std::map<std::string, size_t> LinesAtJunctions()
    {
        // The counts come from each point feature's own list of line features, not from a scan of
        // the lines. Without point features the map stays empty.
        std::map<std::string, size_t> out;
        dbCursor<DbPointFeature> points;
        if (points.select() == 0)
            return out;
        do {
            DbNewNode node;
            DbXYZCoord xyz;
            // A point that can't be resolved to a coordinate is left out and shows up as a missing
            // key in the comparison. In a do-while, continue still evaluates the condition, so the
            // cursor moves on.
            if (!load(points->m_nodeList.at(0), node) || !load(node.m_xyz, xyz))
                continue;
            out[std::to_string(xyz.m_coordList[0].m_x) + "," + std::to_string(xyz.m_coordList[0].m_y)] =
                points->m_usedInLineFeature.size();
        } while (points.next() != nullptr);
        return out;
    }
    std::string path;
};

TEST_F(Networks, TownJunctionsMeetAsDrawn)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    // The town must be built before Open writes the builder's content. It is kept because its road
    // and ban ids are used for loading from the opened file.
    TeleAtlasTown town(b);
    ASSERT_NO_FATAL_FAILURE(Open(b));
    // Each line feature counts at both its ends, so the numbers add up to 46, twice the 23 lines
    // expected below. A new road changes both.
    const std::map<std::string, size_t> expected = {
        {"0,1000", 2},    {"1000,1000", 4}, {"2000,1000", 3}, {"2600,1000", 3}, {"3000,1000", 1},
        {"1000,500", 1},  {"2000,1500", 3}, {"2560,1500", 3}, {"2600,1470", 3}, {"2640,1500", 2},
        {"2600,1530", 3}, {"0,2000", 2},    {"1000,2000", 3}, {"1300,2000", 2}, {"1600,2000", 2},
        {"2000,2000", 3}, {"2600,2000", 3}, {"2600,2800", 2}, {"3000,2800", 1},
    };
    EXPECT_EQ(LinesAtJunctions(), expected);

    dbCursor<DbLineFeature> lines;
    ASSERT_EQ(lines.select(), 23);
    // r1 is the plain case; the other rows depart from it in flow, form of way, feature class or
    // the back road flag.
    const struct {
        const char* road;
        int32_t featureClass;
        uint8_t flow, formOfWay;
        bool backRoad;
    } roads[] = {
        {"r1", 4110, 1, 3, false}, {"r5", 4110, 2, 3, false},   {"hf", 4110, 3, 3, false},
        {"rb3", 4110, 2, 4, false}, {"ferry", 4130, 1, 3, false}, {"bx", 4110, 1, 3, true},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        DbLineFeature line;
        ASSERT_TRUE(load(town.RoadNamed(r.road).line, line));
        EXPECT_EQ(line.m_featureClassCode, r.featureClass);
        EXPECT_EQ(line.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow, r.flow);
        EXPECT_EQ(line.m_generalAttributes.m_formOfWay, r.formOfWay);
        EXPECT_EQ(line.m_generalAttributes.m_backRoad, r.backRoad);
        EXPECT_EQ(line.m_generalAttributes.m_net2Class, 4);
        EXPECT_EQ(line.m_isoCountryCode, "DEU");
        EXPECT_EQ(line.m_exportZone, 1);
    }

    // The bans: code 2103, the first road, the junction, then the rest in driving order; the
    // junction knows its ban.
    const struct {
        size_t ban;
        // Counts the junction as well as the roads: 4 parts are three roads and the junction.
        size_t parts;
        const char* via;
    } bans[] = {{0, 3, "B"}, {1, 4, "C"}, {2, 5, "K"}};
    for (const auto& t : bans) {
        SCOPED_TRACE(t.via);
        const TeleAtlasTown::Ban& ban = town.Bans().at(t.ban);
        DbRelationship rel;
        ASSERT_TRUE(load(ban.relationship, rel));
        EXPECT_EQ(rel.m_relationshipCode, 2103);
        // Must stay an ASSERT, as the lines below index the list up to this size.
        ASSERT_EQ(rel.m_partList.size(), t.parts);
        EXPECT_EQ(rel.m_partList[0].m_line, town.RoadNamed(ban.roads[0]).line);
        EXPECT_EQ(rel.m_partList[1].m_featureCategory, GDFBuilder::kPoint);
        // The junction sits at index 1, which shifts the later roads by one: part 2 is roads[1],
        // part 3 is roads[2].
        for (size_t i = 2; i < t.parts; ++i)
            EXPECT_EQ(rel.m_partList[i].m_line, town.RoadNamed(ban.roads[i - 1]).line);
        DbPointFeature via;
        ASSERT_TRUE(load(rel.m_partList[1].m_point, via));
        ASSERT_EQ(via.m_usedInRelationship.size(), 1u);
        EXPECT_EQ(via.m_usedInRelationship[0].m_relationshipCode, 2103);
        EXPECT_EQ(via.m_usedInRelationship[0].m_relationship, ban.relationship);
    }
}

TEST_F(Networks, GridOfThreeByThree)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    WriteTeleAtlasGrid(b, 3, 100);
    ASSERT_NO_FATAL_FAILURE(Open(b));
    // 2 * 3 * 2 road elements; corners meet two, sides three, the centre four.
    dbCursor<DbLineFeature> lines;
    EXPECT_EQ(lines.select(), 12);
    // Three junctions a side, 100 apart, starting at 0,1000. The counts add up to 24, two ends for
    // each of the 12 lines.
    const std::map<std::string, size_t> expected = {
        {"0,1000", 2}, {"100,1000", 3}, {"200,1000", 2}, {"0,1100", 3}, {"100,1100", 4},
        {"200,1100", 3}, {"0,1200", 2}, {"100,1200", 3}, {"200,1200", 2},
    };
    EXPECT_EQ(LinesAtJunctions(), expected);
}

} // namespace
