// End to end: the shipped example compiles into a map file whose frame the project's layout
// decodes, with the header values the command line asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Export/Common/CompressionSupport.h"
#include "Export/Common/QVFFileLayout.h"
#include "Export/ExportPOI/OnBPOIFormat.h"
#include "Export/ExportPOI/POIExporter.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBQVFFrameReader.h"
#include "console_test_support.h"

namespace {

using namespace QVFFileLayout;

// What the map file holds of one POI: name, type, country code of its cluster, position.
using MapPoiValues = std::tuple<std::string, uint16_t, uint8_t, int64_t, int64_t>;

// The POIs of examples/speedcams-6-germany-austria.csv, worked out by hand from the format rules.
//
// Country: the cluster's country code is the id of the country table row of the ISO code:
// DEU -> 49, AUT -> 43.
//
// Position in degrees to mercator units: x = round(lon * 111194.92664492001),
// y = round(6371000 * ln(tan(lat * 0.00872664625997 + 0.78539816339745))), halves away from 0:
//   Berlin     13.4    (written "13,4") 52.5 (written "52,5")  x 1490012  y 6883331
//   Muenchen   11.5761  48.1372                                x 1287204  y 6122851
//   Koeln       6.9603  50.9375                                x  773950  y 6602849
//   Hamburg     9.9937  53.5511                                x 1111249  y 7077666
//   Wien       16.3738  48.2082                                x 1820683  y 6134690
//   Innsbruck  11.4041  47.2692                                x 1268078  y 5979427
//
// Clusters, per country. A run of POIs stays one cluster when width / unit and height / unit
// (width = |right - left| + 1, the same for height) are at most 65535, where
// unit = floor(6 / cos(lat)) at the rectangle side (top or bottom) nearer the equator,
// lat = 2 * atan(exp(y / 6371000)) - pi / 2. Otherwise it is split across its longer side at the
// first POI at or beyond the middle (lower + size / 2), lower part first.
//   DEU: all four: width 716063, height 954816, bottom 6122851 (48.1372 deg) -> unit 8;
//        954816 / 8 = 119352 > 65535: split across y at 6122851 + 477408 = 6600259:
//        {Muenchen} | {Koeln, Hamburg, Berlin}. Muenchen alone: cluster 0, unit 8.
//        The other three: width 716063, height 474818, bottom 6602849 (50.9375 deg) -> unit 9;
//        716063 / 9 = 79562 > 65535: split across x at 773950 + 358031 = 1131981:
//        {Koeln, Hamburg} | {Berlin}. Koeln and Hamburg: 337300 / 9 and 474818 / 9 fit: cluster 1,
//        unit 9. Berlin alone: cluster 2.
//   AUT: both: width 552606, height 155264, bottom 5979427 (47.2692 deg) -> unit 8; 552606 / 8 =
//        69075 > 65535: split across x: {Innsbruck} | {Wien}, one cluster each.
// Stored position: origin = the cluster's smallest x and y; step = (value - origin) / unit,
// rounded half away from zero; the map reads origin + unit * step back. A POI alone in its
// cluster, and Koeln (the origin of cluster 1), come back exactly. Hamburg in cluster 1:
//   x: (1111249 - 773950) / 9 = 37477.67 -> 37478 -> 773950 + 9 * 37478 = 1111252
//   y: (7077666 - 6602849) / 9 = 52757.44 -> 52757 -> 6602849 + 9 * 52757 = 7077662
std::multiset<MapPoiValues> ExamplePois()
{
    return {
        {"BLITZER HAUPTSTRASSE", 5000, 49, 1490012, 6883331}, {"BLITZER RING", 5000, 49, 1287204, 6122851},
        {"MOBILE KONTROLLE", 5001, 49, 773950, 6602849},      {"AMPELBLITZER", 5002, 49, 1111252, 7077662},
        {"RADAR G\xDCRTEL", 5000, 43, 1820683, 6134690},      {"ABSCHNITTSKONTROLLE", 5001, 43, 1268078, 5979427},
    };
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
        EXPECT_EQ(frame.m_supplier, 255);  // no GDF data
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
        // Every POI of the example is in the file, with its name, type, country and position.
        std::vector<MapPoi> pois;
        ASSERT_TRUE(ReadMapPois(out, pois, error)) << error;
        std::multiset<MapPoiValues> found;
        for (const MapPoi& p : pois)
            found.insert({p.poi.name, p.poi.type, p.country, p.poi.x, p.poi.y});
        EXPECT_EQ(found, ExamplePois());
        // Nothing of the blocks that were switched off.
        EXPECT_EQ(frame.m_routingBTree.m_height, 0u);
        EXPECT_EQ(frame.m_geocodingLength, 0u);
    }
}

} // namespace
