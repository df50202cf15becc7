// The TMC import after the routing import of the TeleAtlas motorway town
// (tests/gdf_builder/TeleAtlasMotorwayTown.h), with the exchange files of
// data/motorway-town/ (table 13/1: the motorway A1 with its locations 1001 to 1006, its road and
// segment, the local road K12; POINTS.DAT with CR LF line ends, the offsets under a file name of
// another letter case). Table 4/9, which the Swiss road references, is in the catalogue but its
// folder does not exist.
//
// The dump of the TMC tables is compared with data/motorway-town.expected, written from the
// drawing and the files (the junctions at W1 in the order of W1's meeting edges, where the
// routing import puts the clone of o first): the locations' blocks in the order of their keys,
// and in braces
//   {a1}  the routing edge of a road (a1, o, ...), {o'} the clone of o, {border} the border edge;
//   {L:13/1/1002} the record of a location, {R:13/1/500} of a linear reference;
//   {merc:13.4,52.1} the Mercator position of longitude and latitude;
//   {rect:a2 a3} the rectangle covering the routing edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdgeMap.h"
#include "Import/HandlerFactoryFD.h"
#include "Import/RoutingGuidanceFI/RoutingGuidanceHandlerFI.h"
#include "ImportFD/ImportFDTA/HandlerFactoryFDTA.h"
#include "TmcDump.h"
#include "TmcTestSupport.h"
#include "VyCommon/MercatorGeometry.h"
#include "tests/gdf_builder/TeleAtlasMotorwayTown.h"

namespace {

using namespace tmctest;

const std::string kData = std::string(QVF_SOURCE_DIR) + "/tests/tmc_import/data/";

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text split into location blocks (a "location" line and the indented lines below it),
// sorted by the location's key, followed by the other lines in their order.
std::string Canonical(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> blocks;
    std::string rest, line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (line.rfind("location ", 0) == 0) {
            std::istringstream words(line);
            std::string word, ref, key;
            words >> word >> ref >> key;
            blocks.emplace_back(key, line + "\n");
        } else if (line.rfind("  ", 0) == 0 && !blocks.empty() && rest.empty()) {
            blocks.back().second += line + "\n";
        } else {
            rest += line + "\n";
        }
    }
    std::stable_sort(blocks.begin(), blocks.end());
    std::string out;
    for (const auto& b : blocks)
        out += b.second;
    return out + rest;
}

class MotorwayTownTest : public TmcDbTest {
protected:
    void SetUp() override
    {
        TmcDbTest::SetUp();
        char templ[] = "/tmp/qvf-tmc-town-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        storeDir = templ;
        GDFBuilder b(GDFBuilder::TeleAtlas);
        town = std::make_unique<TeleAtlasMotorwayTown>(b);
        OpenGdf(b, {1, 5});
        WriteClusterConfig(5);
        settings.SetGdfDatabaseName(MrString::FromUtf8(gdfPath));
        // The catalogue of this run: table 13/1 in the fixture folder, 4/9 in one that is missing.
        settings.ClearLocationTables();
        CountryCodeElement german(13, 1, 1, 2007, 4), swiss(4, 9, 1, 2007, 4);
        german.m_locationTableVersion = swiss.m_locationTableVersion = MrString("5.01");
        settings.AddLocationTable(german, MrString((kData + "motorway-town/").c_str()));
        settings.AddLocationTable(swiss, MrString((kData + "no-such-folder/").c_str()));
        SetAssertionAbort(false);
    }
    void TearDown() override
    {
        TmcDbTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(storeDir, ec);
    }

    void ImportRoutingThenTmc()
    {
        std::ofstream(storeDir + "/BorderDB_Test.cfg") << "1\n0:sqlite:borderdb.sqlite\n";
        std::unique_ptr<PSTControl> store = OpenTestStore(storeDir + "/BorderDB_Test.cfg", ranges);
        HandlerFactoryFDTA factory;
        factory.SetPSTControl(store.get());
        factory.SetIDProvider(&ranges);
        factory.SetClusterDbConfig(&settings);
        RoutingGuidanceHandlerFI* routing = factory.CreateRoutingGuidanceHandler();
        ASSERT_NE(routing, nullptr);
        ASSERT_TRUE(routing->Run());
        factory.ReleaseRoutingGuidanceHandler(routing);
        TMCHandlerFI* tmc = factory.CreateTMCHandler();
        ASSERT_NE(tmc, nullptr);
        EXPECT_TRUE(tmc->Run());
        for (int i = 0; i < tmc->GetLocationTables().GetSize(); ++i)
            tables.push_back(std::to_string(tmc->GetLocationTables()[i].m_countryCode) + "/" +
                             std::to_string(tmc->GetLocationTables()[i].m_locationTableNumber));
        factory.ReleaseTMCHandler(tmc);
        store->Close();
    }

    // The routing edge of a road of the drawing ("o'": the clone of o; "border": the border edge).
    dbReference<DbRoutingEdge> EdgeNamed(const std::string& name)
    {
        dbReference<DbRoutingEdge> found;
        if (name == "border" || name.back() == '\'') {
            const dbReference<DbRoutingEdge> origin =
                name == "border" ? dbReference<DbRoutingEdge>() : EdgeNamed(name.substr(0, name.size() - 1));
            int count = 0;
            dbCursor<DbRoutingEdge> edges;
            if (edges.select() > 0)
                do {
                    const bool match = name == "border" ? edges->m_layer == 7 : edges->m_cloneOf == origin;
                    if (match) {
                        found = edges.currentRef();
                        ++count;
                    }
                } while (edges.next() != nullptr);
            EXPECT_EQ(count, 1) << name;
            return found;
        }
        EXPECT_TRUE(DbRoutingEdgeMap::Find(int32_t(town->Road(name).getOid()), found)) << name;
        return found;
    }
    template <class T> static std::string RecordOf(const std::string& key)
    {
        int cc = 0, tn = 0, id = 0;
        EXPECT_EQ(std::sscanf(key.c_str(), "%d/%d/%d", &cc, &tn, &id), 3) << key;
        dbCursor<T> c;
        EXPECT_EQ(c.select(dbQuery("m_id =", int32_t(id), " and m_countryCode =", uint8_t(cc),
                                   " and m_locationTableNumber =", uint8_t(tn))),
                  1)
            << key;
        return "#" + std::to_string(c.currentId());
    }
    // The expected text with every placeholder replaced.
    std::string Expected()
    {
        std::string text = ReadFile(kData + "motorway-town.expected");
        std::string out;
        size_t last = 0;
        for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', last)) {
            const size_t close = text.find('}', open);
            if (close == std::string::npos) {
                ADD_FAILURE() << "unclosed placeholder";
                break;
            }
            out.append(text, last, open - last);
            last = close + 1;
            const std::string what = text.substr(open + 1, close - open - 1);
            const std::string kind = what.substr(0, what.find(':'));
            const std::string arg = what.substr(what.find(':') + 1);
            if (kind == "L") {
                out += RecordOf<DbLocationId>(arg);
            } else if (kind == "R") {
                out += RecordOf<DbLinearReference>(arg);
            } else if (kind == "merc") {
                double lon = 0, lat = 0;
                EXPECT_EQ(std::sscanf(arg.c_str(), "%lf,%lf", &lon, &lat), 2) << arg;
                MercatorPosition p;
                p.SetFromDegrees(lat, lon);
                out += "(" + std::to_string(p.m_x) + "," + std::to_string(p.m_y) + ")";
            } else if (kind == "rect") {
                std::istringstream names(arg);
                std::string name;
                bool first = true;
                dbRectangle r;
                while (names >> name) {
                    const dbRectangle e = Load(EdgeNamed(name)).m_rect;
                    r = first ? e
                              : dbRectangle(std::min(r.lowX(), e.lowX()), std::min(r.lowY(), e.lowY()),
                                            std::max(r.highX(), e.highX()), std::max(r.highY(), e.highY()));
                    first = false;
                }
                out += "(" + std::to_string(r.lowX()) + "," + std::to_string(r.lowY()) + ")-(" +
                       std::to_string(r.highX()) + "," + std::to_string(r.highY()) + ")";
            } else {
                out += "#" + std::to_string(EdgeNamed(what).getOid());
            }
        }
        out.append(text, last, std::string::npos);
        return out;
    }

    std::string storeDir;
    TestRanges ranges;
    ClusterDbConfig settings;
    std::unique_ptr<TeleAtlasMotorwayTown> town;
    std::vector<std::string> tables;
};

TEST_F(MotorwayTownTest, LocationsMatchTheDrawingAndTheFiles)
{
    AllLog log;
    ImportRoutingThenTmc();
    std::ostringstream dump;
    DumpTmcTables(dump);
    EXPECT_EQ(Canonical(dump.str()), Canonical(Expected()));
    // The second table is met, but has no folder: logged once, not imported, not marked.
    EXPECT_EQ(tables, (std::vector<std::string>{"13/1", "4/9"}));
    EXPECT_EQ(log.Count("Error: the folder " + kData +
                        "no-such-folder/ of CountryCode 4 with LocationTableNumber 9 does not exist; the table is not "
                        "imported"),
              1);
    EXPECT_TRUE(log.Contains("Info: CountryCode 13, LocationTableNumber 1 with Version 5.01"));
    // 1099 has offsets but no record (its only reference is of another table version); 1006 a
    // point but no record.
    EXPECT_TRUE(log.Contains("Warning: 1 main LocationIds couldn't be added"));
    EXPECT_TRUE(log.Contains("Warning: 1 LinearReferences couldn't be added to the DbLocationId-Elements"));
    EXPECT_TRUE(log.Contains("Inserted 8 DBRoutingEdges"));
    EXPECT_TRUE(log.Contains("TMC finished"));
}

} // namespace
