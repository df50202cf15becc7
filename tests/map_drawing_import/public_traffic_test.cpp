// The public-transport file reader on small documents, and the map drawing step of the compiler
// driver drawing a railway, a subway and a tram line from such a file on zoom levels 4 and 5.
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
#include "Configuration/QVFCreator.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapConfiguration.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapEdge.h"
#include "Import/MapDrawingFI/MapConfiguration.h"
#include "Import/MapDrawingFI/PublicTrafficHandler.h"
#include "VyCommon/MercatorGeometry.h"
#include "tests/common/AllRecords.h"
#include "tests/common/LogCapture.h"
#include "tests/map_drawing_import/MapDrawingTestDb.h"

namespace {

using LatLon = std::pair<double, double>;

// Keeps every edge it is given.
class EdgeList : public MapShapeReceiver {
public:
    void ReceiveEdge(MapEdge* edge) override { edges.emplace_back(edge); }
    std::vector<std::unique_ptr<MapEdge>> edges;
};

MapMercatorPoint Mercator(const LatLon& p)
{
    MercatorPosition m;
    m.SetFromDegrees(p.first, p.second);
    return MapMercatorPoint(m.m_x, m.m_y);
}

std::string GeoCodes(const std::vector<LatLon>& points)
{
    std::string out = "<GeomLIN>";
    for (const LatLon& p : points)
        out += "<GeoCode><GeoX>" + std::to_string(p.second) + "</GeoX><GeoY>" + std::to_string(p.first) +
               "</GeoY></GeoCode>";
    return out + "</GeomLIN>";
}

std::string Traffic(const std::string& objId, const std::string& inner)
{
    return "<Traffic><ObjID>" + objId + "</ObjID>" + inner + "</Traffic>";
}

std::string Document(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PublicTraffic>\n" + body + "\n</PublicTraffic>\n";
}

class PublicTrafficTest : public MapDrawingTestDb {
protected:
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
        Open(GDFBuilder(GDFBuilder::TeleAtlas));
        ClusterDbConfig& cluster = m_config.GetClusterDbConfig();
        cluster.global_elements = cluster.routing_guidance = cluster.geocoding = cluster.poi = cluster.tmc = false;
        cluster.map = true;
        cluster.m_mapFromGdf = false;
        cluster.m_publicTransport = true;
        cluster.m_publicTransportFile = MrString(path.c_str());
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
    const LatLon a{51.5, 12.25}, b{51.5, 12.5}, c{51.75, 12.5};
    struct Line {
        uint16_t category;
        std::string name; // Latin-1
        std::vector<LatLon> points;
    };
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
        LogCapture log;
        EdgeList received;
        PublicTrafficHandler reader;
        EXPECT_EQ(reader.Read(MrString(path.c_str()), received), c.ok);
        EXPECT_EQ(reader.GetEdgesCreated(), received.edges.size());
        ASSERT_EQ(received.edges.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const MapEdge& e = *received.edges[i];
            EXPECT_EQ(e.m_category, c.lines[i].category) << i;
            EXPECT_EQ(e.m_identifier, 0u) << "export zone of line " << i;
            EXPECT_EQ(e.m_name.ToLatin1(), c.lines[i].name) << i;
            std::vector<MapMercatorPoint> points;
            for (int k = 0; k < e.m_points.GetSize(); ++k)
                points.push_back(e.m_points[k]);
            std::vector<MapMercatorPoint> expected;
            for (const LatLon& p : c.lines[i].points)
                expected.push_back(Mercator(p));
            EXPECT_EQ(points, expected) << i;
            for (const MapMercatorPoint& p : points)
                EXPECT_FALSE(p.GetFlagX() || p.GetFlagY());
        }
        if (!c.logLine.empty()) {
            std::string line = c.logLine;
            const size_t at = line.find('@');
            if (at != std::string::npos)
                line.replace(at, 1, path);
            EXPECT_TRUE(log.Contains(line)) << line;
        }
        EXPECT_EQ(log.HasPrefix("ERROR:"), !c.ok);
    }
}

TEST_F(PublicTrafficTest, FilesThatCannotBeRead)
{
    const std::string whole = Document(Traffic("1", "<CatID>210</CatID>" + GeoCodes({{51.5, 12.25}, {51.5, 12.5}})) +
                                       Traffic("2", "<CatID>230</CatID>" + GeoCodes({{51.5, 12.25}, {51.6, 12.5}})));
    // Cut inside the second line: the first was handed over, the second is dropped unfinished.
    const std::string truncated = whole.substr(0, whole.find("<ObjID>2"));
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
        const auto at = std::find(log.lines.begin(), log.lines.end(), c.line);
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
        double t = length2 > 0 ? ((p.m_x - ax) * dx + (p.m_y - ay) * dy) / length2 : 0.0;
        t = std::fmin(1.0, std::fmax(0.0, t));
        best = std::fmin(best, std::hypot(p.m_x - (ax + t * dx), p.m_y - (ay + t * dy)));
    }
    return best;
}

TEST_F(PublicTrafficTest, LinesOnZoomLevelsFourAndFiveOfAMapStep)
{
    // A railway of 6 km with a kink, a subway and a tram, near Leipzig.
    struct Line {
        int catId;
        uint32_t styleKey;
        std::vector<LatLon> points;
    };
    const std::vector<Line> lines = {
        {210, 64, {{51.30, 12.30}, {51.32, 12.34}, {51.33, 12.38}}},
        {230, 112, {{51.34, 12.37}, {51.341, 12.372}, {51.345, 12.375}}},
        {240, 120, {{51.335, 12.36}, {51.335, 12.365}}},
    };
    std::string body;
    for (size_t i = 0; i < lines.size(); ++i)
        body += Traffic(std::to_string(i + 1), "<CatID>" + std::to_string(lines[i].catId) + "</CatID><ObjName>L" +
                                                   std::to_string(i) + "</ObjName>" + GeoCodes(lines[i].points));
    const std::string path = Write("publictraffic.xml", Document(body));
    LogCapture log;
    ASSERT_TRUE(RunMapStep(path));
    EXPECT_EQ(log.Count("3 VESTREL public traffic edges created."), 2);

    const std::vector<DbMapConfiguration> configurations = qvftest::AllRecords<DbMapConfiguration>();
    ASSERT_EQ(configurations.size(), 1u);
    EXPECT_EQ(configurations[0].m_zoomLevelList.size(), 6u);
    const MapConfiguration rules;
    std::map<std::pair<int, uint32_t>, std::vector<DbCoord>> drawn; // (level, style key) -> points
    std::vector<int> clustersPerLevel(6, 0);
    for (const DbMapCluster& c : qvftest::AllRecords<DbMapCluster>()) {
        ++clustersPerLevel.at(c.m_zoomLevel);
        EXPECT_TRUE(c.m_polygons.empty() && c.m_points.empty());
        for (const auto& ref : c.m_edges) {
            DbMapEdge e;
            ASSERT_TRUE(load(ref, e));
            std::vector<DbCoord>& d = drawn[{c.m_zoomLevel, e.m_type}];
            d.insert(d.end(), e.m_geometry.begin(), e.m_geometry.end());
        }
    }
    EXPECT_EQ(clustersPerLevel[0] + clustersPerLevel[1] + clustersPerLevel[2] + clustersPerLevel[3], 0);
    EXPECT_GT(clustersPerLevel[4], 0);
    EXPECT_GT(clustersPerLevel[5], 0);
    EXPECT_EQ(drawn.size(), 2 * lines.size());
    for (int level = 4; level <= 5; ++level)
        for (const Line& line : lines) {
            SCOPED_TRACE("level " + std::to_string(level) + " style key " + std::to_string(line.styleKey));
            const std::vector<DbCoord>& d = drawn[{level, line.styleKey}];
            ASSERT_FALSE(d.empty());
            std::vector<MapMercatorPoint> source;
            for (const LatLon& p : line.points)
                source.push_back(Mercator(p));
            // Tolerances are metres; a Mercator unit here is cos(latitude) metres.
            const double tolerance =
                rules.GetEdgeAccuracy(line.styleKey / 8, level) / std::cos(line.points[0].first * M_PI / 180.0) + 1;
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

TEST_F(PublicTrafficTest, ABadFileFailsTheMapStep)
{
    const std::string path = Write("bad.xml", Document(Traffic("42", "<CatID>999</CatID>")));
    LogCapture log;
    EXPECT_FALSE(RunMapStep(path));
    EXPECT_TRUE(log.Contains("ERROR: The public-transport file " + path + ", ObjID 42: unknown CatID \"999\"!"));
    EXPECT_TRUE(log.Contains("ERROR: The map drawing could not be built!"));
    EXPECT_TRUE(qvftest::AllRecords<DbMapConfiguration>().empty());
}

} // namespace
