// The public-transport file reader on small documents, and the map drawing step of the compiler
// driver drawing a railway, a subway and a tram line from such a file on zoom levels 4 and 5,
// in the cluster database and through the exported map drawing block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Configuration/AppConfig.h"
#include "Configuration/ClusterDbConfig.h"
#include "Configuration/ExportConfig.h"
#include "Configuration/QVFCreator.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapConfiguration.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapEdge.h"
#include "Export/Common/ExportController.h"
#include "Import/MapDrawingFI/MapConfiguration.h"
#include "Import/MapDrawingFI/PublicTrafficHandler.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBMapCluster.h"
#include "VyCommon/MercatorGeometry.h"
#include "tests/common/AllRecords.h"
#include "tests/common/LogCapture.h"
#include "tests/map_drawing_import/MapDrawingTestDb.h"
#include "tests/qvf_frame/qvf_file_reader.h"
#include "tests/qvf_frame/qvf_map_reader.h"

namespace {

using LatLon = std::pair<double, double>;

// Keeps every edge it is given.
class EdgeList : public MapShapeReceiver {
public:
    // Takes over the raw pointer, so the list frees the edge when it goes out of scope. The order
    // of the list is the order in which the reader handed the edges over, and the tests compare by
    // position.
    void ReceiveEdge(MapEdge* edge) override { edges.emplace_back(edge); }
    std::vector<std::unique_ptr<MapEdge>> edges;
};

// The pair holds latitude first and longitude second, the reverse of the X and Y order in the
// file. The tests compare the result for exact equality with the reader's points, so both must
// round in the same way.
MapMercatorPoint Mercator(const LatLon& p)
{
    MercatorPosition m;
    m.SetFromDegrees(p.first, p.second);
    return MapMercatorPoint(m.m_x, m.m_y);
}

// Writes the second value of each pair as GeoX and the first as GeoY. std::to_string prints six
// decimals, so 12.25 becomes "12.250000"; sample coordinates with more decimals than that would
// lose digits before the reader sees them.
std::string GeoCodes(const std::vector<LatLon>& points)
{
    std::string out = "<GeomLIN>";
    for (const LatLon& p : points)
        out += "<GeoCode><GeoX>" + std::to_string(p.second) + "</GeoX><GeoY>" + std::to_string(p.first) +
               "</GeoY></GeoCode>";
    return out + "</GeomLIN>";
}

// The inner text goes in as it stands, without escaping. This lets a case leave out the CatID,
// repeat the ObjName or add a second GeomLIN, but names with markup characters would break the
// document.
std::string Traffic(const std::string& objId, const std::string& inner)
{
    return "<Traffic><ObjID>" + objId + "</ObjID>" + inner + "</Traffic>";
}

// The declared encoding matters to the case with a UTF-8 name: its two bytes \303\237 are read as
// one character.
std::string Document(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PublicTraffic>\n" + body + "\n</PublicTraffic>\n";
}

// Gives the tests two ways in: Write followed by a direct call of the reader, or Write followed by
// RunMapStep for the whole map step.
class PublicTrafficTest : public MapDrawingTestDb {
protected:
    // Binary mode keeps the bytes as given, line ends included. The temporary stream is closed at
    // the end of its statement, so the file is complete on disk before its path is returned.
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = File(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The map drawing step of the compiler driver with the test flavour on an empty GDF database,
    // drawing nothing but the public-transport file.
    bool RunMapStep(const std::string& path)
    {
        // The database has to be open before the import steps run; it is empty here, so whatever
        // is drawn later can only come from the public-transport file.
        Open(GDFBuilder(GDFBuilder::TeleAtlas));
        ClusterDbConfig& cluster = m_config.GetClusterDbConfig();
        // One chained assignment switches off all the other parts of the cluster database, so a
        // failure of the run points at the map step.
        cluster.global_elements = cluster.routing_guidance = cluster.geocoding = cluster.poi = cluster.tmc = false;
        cluster.map = true;
        cluster.m_mapFromGdf = false;
        cluster.m_publicTransport = true;
        cluster.m_publicTransportFile = MrString(path.c_str());
        // The creator and the factory are given pointers into m_config, not copies. As m_config is
        // declared before them, it is destroyed after them.
        m_creator.SetConfig(&m_config);
        m_factory.SetClusterDbConfig(&cluster);
        return m_creator.RunImportSteps(m_factory);
    }

    // Kept for the length of the test: the run's databases are closed with them.
    AppConfig m_config;
    QVFCreator m_creator;
    TestMapHandlerFactory m_factory;
};

TEST_F(PublicTrafficTest, LinesOfSmallDocuments)
{
    // From a to b the line runs east on one latitude, from b to c north on one longitude, so a
    // swap of the two coordinates would show up in the comparison.
    const LatLon a{51.5, 12.25}, b{51.5, 12.5}, c{51.75, 12.5};
    struct Line {
        uint16_t category;
        std::string name; // Latin-1
        std::vector<LatLon> points;
    };
    // Each case holds the element text, the expected result of Read, the edges in the order they
    // are handed over, and one log line in which '@' takes the place of the file path.
    struct Case {
        const char* name;
        std::string body;
        bool ok;
        std::vector<Line> lines;
        std::string logLine; // expected among the log lines when not empty
    };
    const std::string sn = "<ObjName>S1</ObjName>";
    const std::vector<Case> cases = {
        {"two names, points in document order with a repeat kept",
         Traffic("7", "<CatID>210</CatID><ObjName>A</ObjName><ObjName>B</ObjName>" + GeoCodes({a, b, b, c})),
         true,
         {{8, "A,B", {a, b, b, c}}},
         "1 map edges created."},
        {"no CatID", Traffic("8", sn + GeoCodes({a, b})), true, {{0, "S1", {a, b}}}, ""},
        {"the three categories",
         Traffic("1", "<CatID>210</CatID>" + sn + GeoCodes({a, b})) +
             Traffic("2", "<CatID> 230 </CatID>" + sn + GeoCodes({b, c})) +
             Traffic("3", "<CatID>240</CatID>" + sn + GeoCodes({c, a})),
         true,
         {{8, "S1", {a, b}}, {14, "S1", {b, c}}, {15, "S1", {c, a}}},
         "3 map edges created."},
        {"a GeoCode before any GeoX and GeoY",
         Traffic("9", "<CatID>240</CatID>" + sn + "<GeomLIN><GeoCode/></GeomLIN>" + GeoCodes({a, b})),
         true,
         {{15, "S1", {a, b}}},
         "Warning: The public-transport file @, ObjID 9: 1 points before any GeoX and GeoY left out."},
        {"lines of one point and of none",
         Traffic("10", "<CatID>210</CatID>" + GeoCodes({a})) + Traffic("11", "<CatID>210</CatID>"),
         true,
         {},
         "Warning: The public-transport file @, ObjID 10: a line of 1 points is not drawn."},
        {"a UTF-8 name",
         Traffic("4", "<CatID>230</CatID><ObjName>U Stra\303\237e</ObjName>" + GeoCodes({a, b})),
         true,
         {{14, "U Stra\337e", {a, b}}}, // in Latin-1
         ""},
        {"an unknown CatID after a good line",
         Traffic("1", "<CatID>210</CatID>" + sn + GeoCodes({a, b})) +
             Traffic("17", "<CatID>220</CatID>" + sn + GeoCodes({a, b})) +
             Traffic("18", "<CatID>210</CatID>" + sn + GeoCodes({a, b})),
         false,
         {{8, "S1", {a, b}}},
         "ERROR: The public-transport file @, ObjID 17: unknown CatID \"220\"!"},
        {"a decimal comma",
         Traffic("5", "<CatID>210</CatID><GeomLIN><GeoCode><GeoX>12,5</GeoX><GeoY>51.5</GeoY></GeoCode></GeomLIN>"),
         false,
         {},
         "ERROR: The public-transport file @, ObjID 5: GeoX \"12,5\" is no longitude!"},
        {"a latitude off the globe",
         Traffic("6", "<GeomLIN><GeoCode><GeoX>12</GeoX><GeoY>90</GeoY></GeoCode></GeomLIN>"),
         false,
         {},
         "ERROR: The public-transport file @, ObjID 6: GeoY \"90\" is no latitude!"},
        {"a point outside any line",
         GeoCodes({a}),
         false,
         {},
         "ERROR: The public-transport file @: a GeoCode outside any Traffic element!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("lines.xml", Document(c.body));
        // Made anew in each round, so that a log line of an earlier case cannot satisfy the check
        // of a later one.
        LogCapture log;
        EdgeList received;
        PublicTrafficHandler reader;
        EXPECT_EQ(reader.Read(MrString(path.c_str()), received), c.ok);
        EXPECT_EQ(reader.GetEdgesCreated(), received.edges.size());
        // Has to stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(received.edges.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const MapEdge& e = *received.edges[i];
            EXPECT_EQ(e.m_category, c.lines[i].category) << i;
            EXPECT_EQ(e.m_identifier, 0u) << "export zone of line " << i;
            EXPECT_EQ(e.m_name.ToLatin1(), c.lines[i].name) << i;
            std::vector<MapMercatorPoint> points;
            // Copied into a standard vector so that one comparison covers the count, the order and
            // the values, and a failure prints both lists.
            for (int k = 0; k < e.m_points.GetSize(); ++k)
                points.push_back(e.m_points[k]);
            std::vector<MapMercatorPoint> expected;
            for (const LatLon& p : c.lines[i].points)
                expected.push_back(Mercator(p));
            // Exact equality, with no tolerance: the reader must neither simplify the line nor
            // drop the repeated point of the first case.
            EXPECT_EQ(points, expected) << i;
            // The flags are checked apart from the coordinates; a point fresh from the reader must
            // carry neither of them.
            for (const MapMercatorPoint& p : points)
                EXPECT_FALSE(p.GetFlagX() || p.GetFlagY());
        }
        if (!c.logLine.empty()) {
            std::string line = c.logLine;
            // Lines without a placeholder, such as "1 map edges created.", are looked up
            // unchanged.
            const size_t at = line.find('@');
            if (at != std::string::npos)
                line.replace(at, 1, path);
            EXPECT_TRUE(log.Contains(line)) << line;
        }
        // Works in both directions: a failed read must log an error, and a successful one must
        // not, even when it logged a warning.
        EXPECT_EQ(log.HasPrefix("ERROR:"), !c.ok);
    }
}

// Reading must fail in all three cases, yet edges completed before the fault stay with the
// receiver and are still counted in the log.
TEST_F(PublicTrafficTest, FilesThatCannotBeRead)
{
    // The cut below searches for the ObjID with its tag. The digit alone would not do, as the
    // CatID 210 of the first line also begins with 2.
    const std::string whole = Document(Traffic("1", "<CatID>210</CatID>" + GeoCodes({{51.5, 12.25}, {51.5, 12.5}})) +
                                       Traffic("2", "<CatID>230</CatID>" + GeoCodes({{51.5, 12.25}, {51.6, 12.5}})));
    // Cut inside the second line: the first was handed over, the second is dropped unfinished.
    const std::string truncated = whole.substr(0, whole.find("<ObjID>2"));
    // The count of edges differs only for the truncated document, where the first line was already
    // complete when the text broke off.
    struct Case {
        const char* name;
        std::string path;
        uint32_t edges;
        std::string line;
        std::string detail; // the line after it, when not empty
    } cases[] = {
        {"a missing file", File("missing.xml"), 0, "Error: Unable to open file!",
         "Public-transport file: " + File("missing.xml")},
        {"a truncated document", Write("truncated.xml", truncated), 1,
         "ERROR: The public-transport file " + File("truncated.xml") + " is not well-formed XML!", ""},
        {"not XML at all", Write("plain.xml", "Traffic;210;12.5;51.5\n"), 0,
         "ERROR: The public-transport file " + File("plain.xml") + " is not well-formed XML!", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EdgeList received;
        PublicTrafficHandler reader;
        EXPECT_FALSE(reader.Read(MrString(c.path.c_str()), received));
        EXPECT_EQ(received.edges.size(), c.edges);
        // The position is needed, not just the presence, because the detail has to be the very
        // next line of the log.
        const auto at = std::find(log.lines.begin(), log.lines.end(), c.line);
        // Must come before the access to the following line, which would be invalid if nothing had
        // been found.
        ASSERT_NE(at, log.lines.end()) << c.line;
        if (!c.detail.empty()) {
            ASSERT_NE(at + 1, log.lines.end());
            EXPECT_EQ(*(at + 1), c.detail);
        }
        EXPECT_TRUE(log.Contains(std::to_string(c.edges) + " map edges created."));
    }
}

// ---- the map drawing step ------------------------------------------------------------------

// Distance of p from the polyline, in Mercator units.
double DistanceToLine(const DbCoord& p, const std::vector<MapMercatorPoint>& line)
{
    double best = INFINITY;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const double ax = line[i].GetX(), ay = line[i].GetY();
        const double dx = line[i + 1].GetX() - ax, dy = line[i + 1].GetY() - ay;
        const double length2 = dx * dx + dy * dy;
        // t is the place of the foot of the perpendicular along the segment, 0 at its start and 1
        // at its end. A segment of length zero would divide by zero, so it counts as its start
        // point.
        double t = length2 > 0 ? ((p.m_x - ax) * dx + (p.m_y - ay) * dy) / length2 : 0.0;
        // Keeps the foot on the segment. For a segment from (0,0) to (10,0) and the point (12,5),
        // t is 1.2 and becomes 1, so the distance is measured to (10,0) and is about 5.39, not 5.
        t = std::fmin(1.0, std::fmax(0.0, t));
        best = std::fmin(best, std::hypot(p.m_x - (ax + t * dx), p.m_y - (ay + t * dy)));
    }
    return best;
}

// A railway of 6 km with a kink, a subway and a tram, near Leipzig, with the style keys they are
// drawn with.
struct TransportLine {
    int catId;
    // The category times 8: 8 gives 64, 14 gives 112 and 15 gives 120. The lower three bits are
    // zero for these lines.
    uint32_t styleKey;
    std::vector<LatLon> points;
};
// Both drawing tests take their input and their expectations from this table. A new entry needs a
// CatID the reader knows and a style key that no other entry uses, as the drawn points are
// collected by that key.
const std::vector<TransportLine> kLines = {
    {210, 64, {{51.30, 12.30}, {51.32, 12.34}, {51.33, 12.38}}},
    {230, 112, {{51.34, 12.37}, {51.341, 12.372}, {51.345, 12.375}}},
    {240, 120, {{51.335, 12.36}, {51.335, 12.365}}},
};

// The ObjIDs count from 1, the names from L0, and the lines stand in the order of the table.
std::string LinesDocument()
{
    std::string body;
    for (size_t i = 0; i < kLines.size(); ++i)
        body += Traffic(std::to_string(i + 1), "<CatID>" + std::to_string(kLines[i].catId) + "</CatID><ObjName>L" +
                                                   std::to_string(i) + "</ObjName>" + GeoCodes(kLines[i].points));
    return Document(body);
}

std::vector<MapMercatorPoint> MercatorLine(const TransportLine& line)
{
    std::vector<MapMercatorPoint> out;
    for (const LatLon& p : line.points)
        out.push_back(Mercator(p));
    return out;
}

// The level's edge accuracy for the line in Mercator units (its metres are cos(latitude) units).
double EdgeTolerance(const TransportLine& line, int level)
{
    return MapConfiguration().GetEdgeAccuracy(line.styleKey / 8, level) / std::cos(line.points[0].first * M_PI / 180.0);
}

TEST_F(PublicTrafficTest, LinesOnZoomLevelsFourAndFiveOfAMapStep)
{
    const std::vector<TransportLine>& lines = kLines;
    const std::string path = Write("publictraffic.xml", LinesDocument());
    LogCapture log;
    ASSERT_TRUE(RunMapStep(path));
    // The message is expected twice, matching the two zoom levels on which the three lines are
    // drawn.
    EXPECT_EQ(log.Count("3 VESTREL public traffic edges created."), 2);

    const std::vector<DbMapConfiguration> configurations = qvftest::AllRecords<DbMapConfiguration>();
    ASSERT_EQ(configurations.size(), 1u);
    EXPECT_EQ(configurations[0].m_zoomLevelList.size(), 6u);
    std::map<std::pair<int, uint32_t>, std::vector<DbCoord>> drawn; // (level, style key) -> points
    std::vector<int> clustersPerLevel(6, 0);
    for (const DbMapCluster& c : qvftest::AllRecords<DbMapCluster>()) {
        // The checked access throws for a zoom level above 5, where a plain index would write
        // outside the vector.
        ++clustersPerLevel.at(c.m_zoomLevel);
        EXPECT_TRUE(c.m_polygons.empty() && c.m_points.empty());
        for (const auto& ref : c.m_edges) {
            DbMapEdge e;
            ASSERT_TRUE(load(ref, e));
            // Points are pooled over all clusters of a level, so a line spread over several
            // clusters or edges is still judged as a whole.
            std::vector<DbCoord>& d = drawn[{c.m_zoomLevel, e.m_type}];
            d.insert(d.end(), e.m_geometry.begin(), e.m_geometry.end());
        }
    }
    EXPECT_EQ(clustersPerLevel[0] + clustersPerLevel[1] + clustersPerLevel[2] + clustersPerLevel[3], 0);
    EXPECT_GT(clustersPerLevel[4], 0);
    EXPECT_GT(clustersPerLevel[5], 0);
    // Three lines on two levels make six keys. This has to be checked before the loop below, whose
    // lookups with [] would add any missing key.
    EXPECT_EQ(drawn.size(), 2 * lines.size());
    for (int level = 4; level <= 5; ++level)
        for (const TransportLine& line : lines) {
            SCOPED_TRACE("level " + std::to_string(level) + " style key " + std::to_string(line.styleKey));
            const std::vector<DbCoord>& d = drawn[{level, line.styleKey}];
            ASSERT_FALSE(d.empty());
            const std::vector<MapMercatorPoint> source = MercatorLine(line);
            // One unit of slack is added to the level's accuracy.
            const double tolerance = EdgeTolerance(line, level) + 1;
            // This shows only that nothing is drawn away from the source line. That the line is
            // drawn to its full length follows from the check of its ends.
            for (const DbCoord& p : d)
                EXPECT_LE(DistanceToLine(p, source), tolerance) << p.m_x << "," << p.m_y;
            // The ends of a line survive the simplification.
            for (const MapMercatorPoint& end : {source.front(), source.back()}) {
                bool found = false;
                for (const DbCoord& p : d)
                    found = found || (p.m_x == end.GetX() && p.m_y == end.GetY());
                EXPECT_TRUE(found) << end.GetX() << "," << end.GetY();
            }
        }
}

// The same lines through the map file: the map step's clusters exported as a compressed map
// drawing block, walked with the tests' reader and every cluster decoded by the on-board reader.
TEST_F(PublicTrafficTest, LinesThroughTheExportedMapBlock)
{
    ASSERT_TRUE(RunMapStep(Write("publictraffic.xml", LinesDocument())));
    ExportConfig& e = m_config.GetExportConfig();
    // Everything but the map is switched off, so the file is written from the one part this test
    // has built.
    e.routing_guidance = e.roadnames = e.geocoding = e.tmc = e.poi = false;
    e.map = e.compress_map = true;
    const std::string target = File("publictraffic.qvf");
    e.SetOutputFile(MrString(target.c_str()));
    // The export is given the address of the first record, so there must be exactly one and the
    // vector has to live until the controller has run.
    std::vector<DbClusterConfig> clusterConfig = qvftest::AllRecords<DbClusterConfig>();
    ASSERT_EQ(clusterConfig.size(), 1u);
    ExportController controller;
    controller.SetAppConfig(&m_config);
    controller.SetClusterConfig(&clusterConfig[0]);
    // A fixed value, so that the output does not depend on the time of the run.
    controller.SetCreationTime(1);
    ASSERT_TRUE(controller.Run());

    qvftest::QVFFileReader r;
    ASSERT_TRUE(r.Load(target)) << r.Error();
    qvftest::Header h;
    ASSERT_TRUE(r.ReadHeader(h));
    qvftest::MapBlock block;
    std::string error;
    ASSERT_TRUE(qvftest::ReadMapBlock(r, block, error)) << error;
    // The zoom table holds the six levels of the configuration, the last with incomplete streets.
    const std::vector<DbZoomLevel> levels = qvftest::AllRecords<DbMapConfiguration>().at(0).m_zoomLevelList;
    ASSERT_EQ(levels.size(), 6u);
    // The table has eight words. A used one holds the metres per pixel, with the top bit set for
    // incomplete streets: 25 metres with the bit would be 0x80000019. The two words after the six
    // levels must hold the filler 0x7FFFFFFF.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(block.zoomTable[i], i < levels.size() ? uint32_t(levels[i].m_realMetersPerPixel) |
                                                              (levels[i].m_incompleteStreets ? 0x80000000u : 0u)
                                                        : 0x7FFFFFFFu)
            << "zoom table word " << i;

    // (level, style key) -> the decoded points, each with the unit of its cluster.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<std::pair<DbCoord, uint32_t>>> drawn;
    for (const qvftest::MapBlock::Cluster& c : block.clusters) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " cluster " + std::to_string(c.entry.clusterId));
        EXPECT_TRUE(c.level == 4 || c.level == 5);
        std::vector<uint8_t> record;
        ASSERT_TRUE(qvftest::ReadStoredMapCluster(r.Bytes(), c.entry.offset, c.entry.size, (h.flags & 1) != 0, record,
                                                  error))
            << error;
        onbmap::OnBMapClusterImage image;
        ASSERT_TRUE(onbmap::DecodeMapCluster(record.data(), record.size(), image, error)) << error;
        EXPECT_TRUE(image.blocks[onbmap::kPolygons].empty() && image.blocks[onbmap::kPoints].empty());
        // Runs on across all edge blocks of the cluster, because the tests' reader lists the edges
        // in one flat sequence while the on-board image groups them by type.
        size_t edge = 0;
        for (const onbmap::OnBMapClusterImage::Block& b : image.blocks[onbmap::kEdges])
            for (const onbmap::OnBMapEdge& onBoard : b.edges) {
                // Start positions count in units of the cluster from its lower corner: with xMin
                // 1000, unit 4 and start 5, x is 1020. The 64-bit arithmetic keeps the product
                // from overflowing.
                int64_t x = image.xMin + int64_t(onBoard.GetStartX()) * image.unit;
                int64_t y = image.yMin + int64_t(onBoard.GetStartY()) * image.unit;
                std::vector<qvftest::MapPoint2> points{{x, y}};
                for (const onbmap::Step& step : onBoard.GetSteps()) {
                    // Each step is relative to the point before it, so x and y must carry on from
                    // step to step. From 1020, a dx of -2 at unit 4 leads to 1012.
                    x += int64_t(step.dx) * image.unit;
                    y += int64_t(step.dy) * image.unit;
                    points.push_back({x, y});
                }
                // Both readers agree on the edge.
                ASSERT_LT(edge, c.record.edges.size());
                const qvftest::MapEdgeRecord& read = c.record.edges[edge++];
                EXPECT_EQ(read.type, b.type);
                ASSERT_EQ(read.points.size(), points.size());
                for (size_t i = 0; i < points.size(); ++i)
                    EXPECT_TRUE(read.points[i].x == points[i].x && read.points[i].y == points[i].y) << i;
                // The unit is kept with each point because clusters may differ in it, and it
                // decides how far rounding can have moved the point.
                for (const qvftest::MapPoint2& p : points)
                    drawn[{c.level, b.type}].emplace_back(DbCoord(int32_t(p.x), int32_t(p.y)), image.unit);
            }
        // Catches edges which the tests' reader found but the on-board image lacks; the assertion
        // inside the loop covers the opposite case.
        EXPECT_EQ(edge, c.record.edges.size());
    }
    EXPECT_EQ(drawn.size(), 2 * kLines.size());
    for (uint32_t level : {4u, 5u})
        for (const TransportLine& line : kLines) {
            SCOPED_TRACE("level " + std::to_string(level) + " style key " + std::to_string(line.styleKey));
            const auto& d = drawn[{level, line.styleKey}];
            ASSERT_FALSE(d.empty());
            const std::vector<MapMercatorPoint> source = MercatorLine(line);
            const double accuracy = EdgeTolerance(line, int(level)) + 1;
            // Compared with the check in the database, one cluster unit is added, since the
            // exported positions lie on the grid of their cluster.
            for (const auto& [p, unit] : d)
                EXPECT_LE(DistanceToLine(p, source), accuracy + unit) << p.m_x << "," << p.m_y;
            // The ends of the line, each to within a unit of its cluster.
            for (const MapMercatorPoint& end : {source.front(), source.back()}) {
                bool found = false;
                // An exact match, as in the database test, cannot be asked for after the rounding
                // to the grid.
                for (const auto& [p, unit] : d)
                    found = found || std::hypot(double(p.m_x) - end.GetX(), double(p.m_y) - end.GetY()) <= unit;
                EXPECT_TRUE(found) << end.GetX() << "," << end.GetY();
            }
        }
}

TEST_F(PublicTrafficTest, ABadFileFailsTheMapStep)
{
    // The line has no geometry at all, so it is the unknown category alone that makes the step
    // fail.
    const std::string path = Write("bad.xml", Document(Traffic("42", "<CatID>999</CatID>")));
    LogCapture log;
    EXPECT_FALSE(RunMapStep(path));
    EXPECT_TRUE(log.Contains("ERROR: The public-transport file " + path + ", ObjID 42: unknown CatID \"999\"!"));
    EXPECT_TRUE(log.Contains("ERROR: The map drawing could not be built!"));
    // A failed step must not leave a map configuration record behind that would pass for a
    // finished drawing.
    EXPECT_TRUE(qvftest::AllRecords<DbMapConfiguration>().empty());
}

} // namespace
