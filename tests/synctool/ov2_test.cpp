/*
 * Checks the way from POI text to OV2 bytes: parsePoiPayload reads "x|y|name" lines into points
 * and bounds, buildSortTree spreads them over a tree of areas, and the writer puts out each area
 * as a skipper block followed by its contents. Expected files are assembled by the small helpers
 * here and compared byte for byte. Other tests look at the tree alone, at odd input lines, or at
 * calls that don't fit a node's mode. The last one lets GPSBabel read a written file as an
 * independent check.
 */
#include "synctool/FileUtils.h"
#include "synctool/Ov2Writer.h"
#include "synctool/ScriptedSyncUi.h"
#include "synctool/TextFile.h"
#include "test_tree.h"
#include "tests/common/RequireServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace SyncTool;
using synctool_test::ReadBytes;
using synctool_test::ScratchDir;

namespace {

// Four bytes, lowest first. The cast to unsigned makes the shifts well defined for negative
// values: -5000 is 0xFFFFEC78 and becomes 78 EC FF FF.
std::string I32(int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    return std::string{char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char((u >> 24) & 0xFF)};
}

// Takes 21 bytes: one type byte and five 4-byte numbers. The length counts the skipper itself plus
// everything inside it, and the upper right corner comes before the lower left.
std::string Skipper(int32_t length, int32_t east, int32_t north, int32_t west, int32_t south)
{
    return "\x01" + I32(length) + I32(east) + I32(north) + I32(west) + I32(south);
}

// The 14 is one type byte, three 4-byte numbers and the closing zero, so a point named "A" takes
// 15 bytes.
std::string Poi(int32_t x, int32_t y, const std::string& name)
{
    return "\x02" + I32(static_cast<int32_t>(14 + name.size())) + I32(x) + I32(y) + name + std::string(1, '\0');
}

// Writes the payload into a fresh file and returns its bytes; `count` gets WriteFile's result.
std::string Written(const ScratchDir& dir, const std::string& payload, const std::string& title, int& count)
{
    SyncFile f;
    EXPECT_TRUE(f.Open(dir / "out.ov2", SyncFile::Mode::Write));
    count = Ov2Writer::WriteFile(f, payload, title);
    // Closed before reading back, so that buffered bytes have reached the file.
    f.Close();
    return ReadBytes(dir / "out.ov2");
}

// n points over 0.5 by 0.5 degrees from (10, 50): a grid, the last point at (10.5, 50.5).
std::string Grid(int n)
{
    // With 101 points the loop ends at i = 99, which is row 9 or 50.45 degrees. The separate last
    // point at 50.5 is what stretches the bounds to the full half degree.
    std::ostringstream s;
    for (int i = 0; i < n - 1; ++i)
        s << 10 + 0.05 * (i % 11) << "|" << 50 + 0.05 * (i / 11 % 11) << "|P" << i << "\n";
    s << "10.5|50.5|P" << n - 1 << "\n";
    return s.str();
}

} // namespace

TEST(Ov2WriterTest, OnePointIsOneSkipperAndOneRecord)
{
    ScratchDir dir("ov2_one");
    int count = 0;
    const std::string bytes = Written(dir, "8.5|47.3|A\n", "", count);
    EXPECT_EQ(count, 1);
    // The box is the point widened by 0.05 degrees on each side and then truncated, hence 844999
    // and 4734999 where rounding would give 845000 and 4735000. The length 36 is 21 for the
    // skipper and 15 for the record.
    EXPECT_EQ(bytes, Skipper(36, 855000, 4734999, 844999, 4725000) + Poi(850000, 4730000, "A"));
    EXPECT_EQ(bytes.size(), 36u);
}

TEST(Ov2WriterTest, ALargeAreaIsSplitEastFirst)
{
    ScratchDir dir("ov2_two");
    int count = 0;
    // The payload names West first, but the file has the eastern half first. A parent block stands
    // before its children and its length covers them: 21 + 39 + 39, where each child is 21 plus a
    // record of 14 + 4.
    const std::string bytes = Written(dir, "0|0|West\n2|2|East\n", "", count);
    EXPECT_EQ(count, 2);
    // widened: -0.05 .. 2.05 (x 100000 truncated: -5000, 204999), cut at 0.99999999999999978 (99999)
    EXPECT_EQ(bytes, Skipper(21 + 39 + 39, 204999, 204999, -5000, -5000) + Skipper(39, 204999, 204999, 99999, -5000) +
                         Poi(200000, 200000, "East") + Skipper(39, 99999, 204999, -5000, -5000) + Poi(0, 0, "West"));
}

TEST(Ov2WriterTest, MoreThanAHundredPointsSplitAnAreaThatIsNotSmall)
{
    std::vector<Ov2Point> points;
    Ov2Bounds bounds;
    ASSERT_EQ(parsePoiPayload(Grid(101), points, bounds), 101);
    CSortTree root(bounds.maxX, bounds.maxY, bounds.minX, bounds.minY);
    // 0.5 degrees plus 0.05 on each side is 0.6, and 0.6 x 0.6 gives 0.36.
    EXPECT_NEAR(root.area(), 0.36, 1e-9);
    buildSortTree(root, points);
    EXPECT_EQ(root.mode, CSortTree::Branches);
    ASSERT_EQ(root.branches.size(), 2u);
    EXPECT_EQ(root.branches[0].points.size() + root.branches[1].points.size(), 101u);

    // Same area with one point fewer: 101 points are split, while exactly 100 still fit in one
    // leaf.
    points.clear();
    ASSERT_EQ(parsePoiPayload(Grid(100), points, bounds), 100);
    CSortTree leaf(bounds.maxX, bounds.maxY, bounds.minX, bounds.minY);
    buildSortTree(leaf, points);
    EXPECT_EQ(leaf.mode, CSortTree::Points);
    EXPECT_EQ(leaf.points.size(), 100u);
    EXPECT_EQ(leaf.points[37].name, "P37");
    // 21 + 100 records of 14 + name: names P0..P9 (2), P10..P99 (3)
    EXPECT_EQ(leaf.getByteSize(), 21 + 10 * 16 + 90 * 17);
}

TEST(Ov2WriterTest, ASmallAreaKeepsManyPointsInOneBlock)
{
    struct Case {
        // Since 11 and 7 have no common factor, i % 11 and i % 7 together run through all 77
        // positions, and 150 points fill the grid almost twice. Steps of 0.009 and 0.01 span 0.09
        // and 0.06, which widen to 0.19 and 0.16.
        double stepX, stepY; // 11 by 7 positions
        int mode;            // of the root
    } cases[] = {
        {0.009, 0.01, CSortTree::Points},  // 0.19 x 0.16 widened: 0.0304, small
        {0.03, 0.03, CSortTree::Branches}, // 0.4 x 0.28: 0.112, halves of 0.056 are small
    };
    for (const Case& c : cases) {
        std::ostringstream s;
        for (int i = 0; i < 150; ++i)
            s << 7 + c.stepX * (i % 11) << "|" << 45 + c.stepY * (i % 7) << "|n\n";
        std::vector<Ov2Point> points;
        Ov2Bounds bounds;
        ASSERT_EQ(parsePoiPayload(s.str(), points, bounds), 150);
        CSortTree root(bounds.maxX, bounds.maxY, bounds.minX, bounds.minY);
        buildSortTree(root, points);
        EXPECT_EQ(root.mode, c.mode) << c.stepX;
        // Adds up the root and its direct branches. As each branch is expected to be a leaf, a sum
        // of 150 means that the split neither lost nor doubled a point.
        size_t held = root.points.size();
        for (const CSortTree& b : root.branches) {
            EXPECT_EQ(b.mode, CSortTree::Points) << c.stepX;
            held += b.points.size();
        }
        EXPECT_EQ(held, 150u);
    }
}

TEST(Ov2WriterTest, CoordinatesAndPayloadEdges)
{
    // Degrees times 100000, cut toward zero and not rounded: -0.000009 gives -0.9 and so 0, and
    // -12.345678 gives -1234567.
    struct Case {
        double degrees;
        int value;
    } coords[] = {{-0.000009, 0}, {12.345678, 1234567}, {-12.345678, -1234567}, {180, 18000000}, {-90, -9000000}};
    for (const Case& c : coords)
        EXPECT_EQ(Ov2Writer::ToFileCoordinate(c.degrees), c.value) << c.degrees;

    // Bad lines act in two ways. An empty line, a line that starts with a bar or one without any
    // bar ends the reading, so "5|6|c" after it is not taken. A line whose coordinate is no number
    // or off the globe is only skipped, and the later "3|4|e" still counts.
    struct Payload {
        const char* what;
        std::string text;
        std::vector<std::string> names;
    } payloads[] = {
        {"third line empty", "1|2|a\n3|4|b\n\n5|6|c\n", {"a", "b"}},
        {"bar first", "1|2|a\n|4|b\n5|6|c\n", {"a"}},
        {"no bar", "1|2|a\nbroken\n5|6|c\n", {"a"}},
        {"empty payload", "", {}},
        {"no line end at the end", "1|2|a\n3|4|b", {"a", "b"}},
        {"CR LF lines", "1|2|a\r\n3|4|b\r\n", {"a", "b"}},
        {"extra fields", "1|2|name|type|more\n", {"name"}},
        {"no name", "1|2\n", {""}},
        {"not on the globe", "nan|2|a\n1|inf|b\n181|0|c\n0|-90.5|d\n3|4|e\n", {"e"}},
        {"no number", "abc|2|a\n1||b\n3|4|e\n", {"e"}},
        {"padded, exponent, suffix", " 8.5 |4.91e1|a\n1e1|2x|b\n", {"a", "b"}},
    };
    for (const Payload& p : payloads) {
        std::vector<Ov2Point> points;
        Ov2Bounds bounds;
        const int n = parsePoiPayload(p.text, points, bounds);
        std::vector<std::string> names;
        for (const Ov2Point& pt : points)
            names.push_back(pt.name);
        EXPECT_EQ(n, static_cast<int>(p.names.size())) << p.what;
        EXPECT_EQ(names, p.names) << p.what;
    }
}

TEST(Ov2WriterTest, CoordinatesOfPaddedExponentAndSuffixedTexts)
{
    std::vector<Ov2Point> points;
    Ov2Bounds bounds;
    // Blanks and tabs around a number are ignored, exponents are understood and letters after the
    // number are dropped: "4.7E+1" is 47 and becomes 4700000, "47.5N" becomes 4750000.
    ASSERT_EQ(parsePoiPayload(" 8.5 |\t49.1 |A\n1e1|4.7E+1|B\n8.25abc|47.5N|C\n", points, bounds), 3);
    const std::pair<int32_t, int32_t> expected[] = {{850000, 4910000}, {1000000, 4700000}, {825000, 4750000}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Ov2Writer::ToFileCoordinate(points[i].x), expected[i].first) << i;
        EXPECT_EQ(Ov2Writer::ToFileCoordinate(points[i].y), expected[i].second) << i;
    }
}

TEST(Ov2WriterTest, LongCoordinatesAreReadWhole)
{
    std::vector<Ov2Point> points;
    Ov2Bounds bounds;
    ASSERT_EQ(parsePoiPayload("8.123456789012|47.1234567890|X\n", points, bounds), 1);
    EXPECT_EQ(Ov2Writer::ToFileCoordinate(points[0].x), 812345);
    EXPECT_EQ(Ov2Writer::ToFileCoordinate(points[0].y), 4712345);
}

TEST(Ov2WriterTest, LongNamesAreCutTo499Characters)
{
    ScratchDir dir("ov2_long");
    int count = 0;
    const std::string bytes = Written(dir, "8.5|47.3|" + std::string(600, 'N') + "\n", "", count);
    EXPECT_EQ(count, 1);
    // The record is 14 + 499 = 513 bytes. Its length field and the skipper's must both use the
    // shortened name, or a reader would look for the next block in the wrong place.
    EXPECT_EQ(bytes, Skipper(21 + 513, 855000, 4734999, 844999, 4725000) + Poi(850000, 4730000, std::string(499, 'N')));
}

TEST(Ov2WriterTest, NoPointNothingWrittenAndATitleBlockAtTheEnd)
{
    ScratchDir dir("ov2_title");
    // Starts at 7 so that the 0 expected below has to come from WriteFile.
    int count = 7;
    EXPECT_EQ(Written(dir, "|1|x\n", "Titel", count), "");
    EXPECT_EQ(count, 0);
    const std::string bytes = Written(dir, "8.5|47.3|A\n", "Blitzer", count);
    EXPECT_EQ(count, 1);
    // The title is stored as a point of its own in a block without extent at -180, -90, after the
    // real points. Its length is 21 + 14 + 7 = 42, and it is not included in the returned count.
    EXPECT_EQ(bytes, Skipper(36, 855000, 4734999, 844999, 4725000) + Poi(850000, 4730000, "A") +
                         Skipper(42, -18000000, -9000000, -18000000, -9000000) + Poi(-18000000, -9000000, "Blitzer"));
}

TEST(Ov2WriterTest, ModeErrorsAreShownAndRefused)
{
    ScriptedSyncUi ui;
    ScopedSyncUi installed(ui);
    CSortTree node(1, 1, 0, 0);
    // A node without branches or points has no mode yet. The size is then that of the bare
    // skipper, and a notice is shown.
    EXPECT_EQ(node.getByteSize(), 21);
    // The first successful addBranch or setLeafs fixes the mode, after which the other kind is
    // refused. The notices are compared in order, so these calls can't be rearranged without
    // changing the list below.
    ASSERT_NE(node.addBranch(CSortTree(1, 1, 0.5, 0)), nullptr);
    EXPECT_FALSE(node.setLeafs({Ov2Point{}}));
    CSortTree leaf(1, 1, 0, 0);
    ASSERT_TRUE(leaf.setLeafs({Ov2Point{}}));
    EXPECT_EQ(leaf.addBranch(CSortTree()), nullptr);
    SyncFile sink;
    CSortTree empty;
    EXPECT_FALSE(writeTreeToOv2(sink, empty));
    EXPECT_EQ(ui.NoticeTexts(),
              (std::vector<std::string>{"CSortTree::getByteSize() Error: undefined mode 0 0 1.000000 1.000000 0.000000 "
                                        "0.000000 0",
                                        "CSortTree::setLeafs() Error: wrong mode for leafs,",
                                        "CSortTree::addBranch() Error: wrong mode for branches,",
                                        "writeTreeToOv2() Error: undefined mode"}));
}

TEST(Ov2WriterTest, GpsBabelReadsEveryPointAsWritten)
{
    const char* babel = "/usr/bin/gpsbabel";
    QVF_REQUIRE(FileExists("/usr/bin/", "gpsbabel"), "gpsbabel (package gpsbabel)");
    ScratchDir dir("ov2_babel");
    // Far apart, so the file holds nested blocks; names with blanks and German letters.
    const std::string payload = "13.37770|52.51628|Brandenburger Tor\n"
                                "11.57549|48.13743|M\xFCnchen Marienplatz\n"
                                "16.37250|48.20849|Wien Stephansdom\n"
                                "-0.12750|51.50722|London\n"
                                "8.54100|47.37690|Z\xFCrich HB\n";
    int count = 0;
    // The returned bytes aren't needed here. The call is made for out.ov2, which GPSBabel reads
    // next.
    Written(dir, payload, "", count);
    ASSERT_EQ(count, 5);
    ScriptedSyncUi ui;
    ScopedSyncUi installed(ui);
    ASSERT_TRUE(ProcessRunner(babel, {"-i", "tomtom", "-f", dir / "out.ov2", "-o", "unicsv", "-F", dir / "out.csv"},
                              dir.Path()));
    std::istringstream csv(ReadBytes(dir / "out.csv"));
    std::string line;
    ASSERT_TRUE(std::getline(csv, line));
    // std::getline removes only the "\n", so the CR of a CR LF line end has to be taken off before
    // comparing.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    EXPECT_EQ(line, "No,Latitude,Longitude,Name");
    std::vector<std::string> rows;
    while (std::getline(csv, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        rows.push_back(line);
    }
    // In the order of the tree's blocks: east before west, north before south. The names are
    // 8-bit (Latin-1) text, which GPSBabel prints as UTF-8; 16.3725 x 100000 truncates to 1637249.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "1,52.516280,13.377700,\"Brandenburger Tor\"", "2,48.208490,16.372490,\"Wien Stephansdom\"",
                        "3,48.137430,11.575490,\"M\xC3\xBCnchen Marienplatz\"",
                        "4,47.376900,8.541000,\"Z\xC3\xBCrich HB\"", "5,51.507220,-0.127500,\"London\""}));
}
