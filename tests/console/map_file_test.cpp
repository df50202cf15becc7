// End to end: the shipped example compiles into a map file whose frame the project's layout
// decodes, with the header values the command line asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Export/Common/CompressionSupport.h"
#include "Export/Common/QVFFileLayout.h"
#include "Export/ExportPOI/OnBPOIFormat.h"
#include "Export/ExportPOI/POIExporter.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBQVFFrameReader.h"
#include "console_test_support.h"

namespace {

using namespace QVFFileLayout;

struct HeaderCase {
    const char* name;
    std::vector<std::string> extra;
    uint8_t world;
    uint16_t major, minor;
    uint32_t masterType;
};

TEST(MapFile, ExampleCompilesWithTheRequestedHeader)
{
    const std::vector<HeaderCase> cases = {
        {"as the sync tool starts it", {"-w", "0"}, 0, 0, 0, 0},
        {"all header switches", {"-w", "3", "-ma", "2007", "-mi", "4", "-mt", "304"}, 3, 2007, 4, 0x0130FFFFu},
        {"hexadecimal master type", {"-mt", "0x130"}, 0, 0, 0, 0x0130FFFFu},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder temp;
        ScratchFolder work;
        const std::string out = work.File("maps/speedcams.qvf");
        std::vector<std::string> args = {"-i", SourceFile("examples/speedcams-6-germany-austria.csv"), "-o", out};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ProgramRun run = RunProgram(args, temp.Path(), work.Path());
        ASSERT_EQ(run.status, 0) << run.LastLine();
        EXPECT_TRUE(run.Contains("6 POIs created"));
        EXPECT_TRUE(ScratchFolder::Entries(temp.Path()).empty());

        std::vector<uint8_t> bytes;
        OnBQVFFrame frame;
        std::string error;
        ASSERT_TRUE(ReadQVFFile(out, bytes, frame, &error)) << error;
        EXPECT_EQ(frame.m_formatVersion, kFormatVersion);
        EXPECT_EQ(frame.m_sectionTableOffset, kHeaderSize);
        EXPECT_EQ(frame.m_worldRegion, c.world);
        EXPECT_EQ(frame.m_supplier, 255); // no GDF data
        EXPECT_EQ(frame.m_contentKind, 0); // POI-only map
        EXPECT_EQ(frame.m_majorContentVersion, c.major);
        EXPECT_EQ(frame.m_minorContentVersion, c.minor);
        EXPECT_EQ(frame.m_masterType, c.masterType);
        EXPECT_EQ(frame.m_routingLayers, 5u);
        EXPECT_EQ(frame.m_fileName, "speedcams.qvf");
        EXPECT_EQ(frame.m_clusterDbName, "db.dbs");
        EXPECT_NE(frame.m_flags & kFlagPOICompressed, 0u);
        // The POI block is there: both of its indexes have a root inside the file.
        for (const OnBQVFTreeEntry& tree : {frame.m_poiRTree, frame.m_poiBTree}) {
            EXPECT_GE(tree.m_height, 1u);
            EXPECT_GE(tree.m_rootOffset, kFrameSize);
            EXPECT_GT(tree.m_third, 0u);
            EXPECT_LE(static_cast<uint64_t>(tree.m_rootOffset) + tree.m_third, bytes.size());
        }
        // Every POI of the example is in the file, with its name and type.
        std::vector<MapPoi> pois;
        ASSERT_TRUE(ReadMapPois(out, pois, error)) << error;
        std::multiset<std::pair<std::string, uint16_t>> found;
        for (const MapPoi& p : pois)
            found.insert({p.poi.name, p.poi.type});
        const std::multiset<std::pair<std::string, uint16_t>> expected = {
            {"BLITZER HAUPTSTRASSE", 5000}, {"BLITZER RING", 5000},       {"MOBILE KONTROLLE", 5001},
            {"AMPELBLITZER", 5002},         {"RADAR G\xDCRTEL", 5000}, {"ABSCHNITTSKONTROLLE", 5001},
        };
        EXPECT_EQ(found, expected);
        // Nothing of the blocks that were switched off.
        EXPECT_EQ(frame.m_routingBTree.m_height, 0u);
        EXPECT_EQ(frame.m_geocodingLength, 0u);
    }
}

} // namespace
