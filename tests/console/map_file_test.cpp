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

uint32_t U32(const std::vector<uint8_t>& b, uint64_t pos)
{
    return pos + 4 <= b.size() ? uint32_t(b[pos]) | uint32_t(b[pos + 1]) << 8 | uint32_t(b[pos + 2]) << 16 |
                                     uint32_t(b[pos + 3]) << 24
                               : 0;
}

// Every POI of a map file whose POI cluster B-tree is a single leaf: the leaf lists each cluster's
// key, stored offset and stored size; each cluster is an LZMA block holding one on-board POI cluster.
bool ReadPois(const std::vector<uint8_t>& bytes, const OnBQVFFrame& frame, std::vector<onbpoi::OnBPOIImage>& pois,
              std::string& error)
{
    if (frame.m_poiBTree.m_height != 1) {
        error = "POI B-tree is not a single leaf";
        return false;
    }
    const uint64_t leaf = frame.m_poiBTree.m_rootOffset;
    const uint32_t count = U32(bytes, leaf);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t e = leaf + POIExporter::kBTreeLeafHeader + uint64_t(POIExporter::kBTreeLeafEntry) * i;
        const uint32_t offset = U32(bytes, e + 4);
        const uint32_t stored = U32(bytes, e + 8);
        if (uint64_t(offset) + stored > bytes.size() || stored == 0) {
            error = "cluster outside the file";
            return false;
        }
        auto& lzma = CompressionSupport::LZMACompression::Instance();
        uint32_t size = CompressionSupport::LZMACompression::GetUncompressedSize(&bytes[offset], stored);
        std::vector<uint8_t> cluster(size);
        if (size == 0 || !lzma.Decompress(cluster.data(), &size, &bytes[offset], stored)) {
            error = "cluster does not decompress";
            return false;
        }
        onbpoi::OnBPOIClusterImage image;
        if (!onbpoi::DecodePOICluster(cluster.data(), size, image, error))
            return false;
        pois.insert(pois.end(), image.pois.begin(), image.pois.end());
    }
    return true;
}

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
        std::vector<onbpoi::OnBPOIImage> pois;
        ASSERT_TRUE(ReadPois(bytes, frame, pois, error)) << error;
        std::multiset<std::pair<std::string, uint16_t>> found;
        for (const onbpoi::OnBPOIImage& p : pois)
            found.insert({p.name, p.type});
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
