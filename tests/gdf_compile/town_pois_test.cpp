// GDF POIs compiled end to end: the test town with POI point features tied to its roads, compiled
// by the console program with -g, and with -g and a POI file of -i into one map; the POI block
// read back by the tests' own reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "OnBMapServer/OnBPhysicalStorage/OnBQVFFrameReader.h"
#include "tests/gdf_builder/TeleAtlasLayer.h"
#include "tests/gdf_compile/town_run.h"

namespace {

// Each row serves twice: AddPois writes it into the GDF data as a point, and the first test checks
// the compiled map against the same fields. An empty brand or telephone means the attribute is not
// written at all, not that it is written empty.
struct GdfPoi {
    int32_t featureClass;
    std::string name, brand, telephone;
    std::string road; // of the town, by 1022
    int32_t x, y;
    uint16_t type; // expected
};

// Names have to stay unique, because the test finds each POI by name in the dump and in the map.
// The rows cover a POI with brand and telephone, one without a brand and one without a telephone,
// on roads that the town must know under the given names.
const GdfPoi kPois[] = {
    {7311, "Aral Tankstelle", "Aral", "+49891234", "r1", 500, 1010, 1001},
    {7314, "Hotel Ibis", "", "+4989777", "r2", 1500, 1010, 1200},
    {9910, "Autohaus", "BMW Niederlassung", "", "r4", 500, 2010, 2455},
    {7315, "Pizza am Eck", "Pizza Hut", "+4930111", "ck", 2010, 1200, 1502},
};

// TownRun calls this after the town is built and before the database is written, so the roads
// looked up here already exist.
void AddPois(GDFBuilder& b, const TeleAtlasTown& town)
{
    TeleAtlasLayer ta(b);
    for (const GdfPoi& p : kPois) {
        std::vector<TAField> fields{TAField::Name("ON", p.name, "GER")};
        if (!p.brand.empty())
            fields.push_back(TAField::Name("BN", p.brand, "GER"));
        if (!p.telephone.empty())
            fields.push_back(TAField::Text("TL", p.telephone));
        // Every POI gets a node of its own at its position, and its attributes come as one run
        // built from the fields that are present.
        const auto point = b.Point(p.featureClass, {b.Node(p.x, p.y)}, {ta.Run(fields)});
        // The dump is expected to show this value again, as "zone 1".
        b.EditPoint(point).m_exportZone = 1;
        // The relationship, road first and point second, is the only link from the POI to a road.
        // The summary line of the program counts GDF points without a road of a known country as
        // left out, so a POI without this link could not be expected in the map.
        b.Relationship(1022, {GDFBuilder::Part(town.RoadNamed(p.road).line), GDFBuilder::Part(point)});
    }
}

using PoiKey = std::tuple<std::string, uint16_t, uint8_t, int64_t, int64_t>; // name, type, country, x, y

// A multiset makes the comparison independent of the order in which the map stores its POIs, while
// two equal POIs still count as two. Telephone and brand are not part of the key.
std::multiset<PoiKey> Keys(const std::vector<MapPoi>& pois)
{
    std::multiset<PoiKey> out;
    for (const MapPoi& p : pois)
        out.insert({p.poi.name, p.poi.type, p.country, p.poi.x, p.poi.y});
    return out;
}

TEST(TownPois, GdfPoisAloneAndWithAPoiFile)
{
    TownRun town(true, AddPois);
    // The variable makes the program keep its cluster database. The path is relative, so the dump
    // below has to run in the same folder to find it.
    const ProgramRun run = town.Compile({{"QVF_KEEP_CLUSTER_DB", "kept/db.dbs"}});
    ASSERT_EQ(run.status, 0) << JoinedLines(run.lines);

    // The kept cluster database lists each GDF POI with its type, country and routing edge.
    ProgramOptions dumpOptions;
    dumpOptions.program = QVF_CLUSTER_DUMP_PROGRAM;
    // Without capturing the error output, the check for empty error lines would have nothing to
    // look at.
    dumpOptions.captureErrors = true;
    const ProgramRun dump = RunProgram({"--pois", "kept/db.dbs"}, "", town.Folder().Path(), dumpOptions);
    ASSERT_EQ(dump.status, 0);
    EXPECT_TRUE(dump.errorLines.empty());
    ASSERT_EQ(dump.lines.size(), std::size(kPois)) << JoinedLines(dump.lines);
    for (const GdfPoi& expected : kPois) {
        SCOPED_TRACE(expected.name);
        // The blank in front lets the text follow the type number directly: the first row gives "
        // type 1001 (500,1010) zone 1 country 49 ".
        const std::string position = " (" + std::to_string(expected.x) + "," + std::to_string(expected.y) + ")";
        const auto line = std::find_if(dump.lines.begin(), dump.lines.end(), [&](const std::string& l) {
            // The quotes and blanks around the name rule out a match on only a part of a longer
            // name.
            return l.find(" name \"" + expected.name + "\" ") != std::string::npos;
        });
        ASSERT_NE(line, dump.lines.end());
        EXPECT_NE(line->find(" type " + std::to_string(expected.type) + position + " zone 1 country 49 "),
                  std::string::npos)
            << *line;
        // A dash in the place of the edge fails the test, and so does one for the cluster below.
        EXPECT_EQ(line->find(" edge - "), std::string::npos) << *line;
        EXPECT_NE(line->find(" phone \"" + expected.telephone + "\" "), std::string::npos) << *line;
        EXPECT_EQ(line->find(" cluster - "), std::string::npos) << *line;
    }
    std::vector<uint8_t> bytes;
    OnBQVFFrame frame;
    std::string error;
    ASSERT_TRUE(ReadQVFFile(town.Folder().File("town.qvf"), bytes, frame, &error)) << error;
    std::vector<qvftest::MapPoiCluster> clusters;
    ASSERT_TRUE(qvftest::ReadMapPoiClusters(bytes, frame.m_poiBTree.m_rootOffset, frame.m_poiBTree.m_height,
                                            clusters, error))
        << error;
    // The entries point into clusters, so that vector must stay unchanged for as long as byName is
    // used. A name stored twice would collapse into one entry here; the size check on pois further
    // down counts list entries instead.
    std::map<std::string, std::pair<const onbpoi::OnBPOIImage*, const qvftest::MapPoiCluster*>> byName;
    for (const qvftest::MapPoiCluster& c : clusters)
        for (const onbpoi::OnBPOIImage& p : c.image.pois)
            byName[p.name] = {&p, &c};
    ASSERT_EQ(byName.size(), std::size(kPois));
    for (const GdfPoi& expected : kPois) {
        SCOPED_TRACE(expected.name);
        ASSERT_EQ(byName.count(expected.name), 1u);
        const onbpoi::OnBPOIImage& p = *byName[expected.name].first;
        const onbpoi::OnBPOIClusterImage& cluster = byName[expected.name].second->image;
        EXPECT_EQ(p.type, expected.type);
        EXPECT_EQ(cluster.countryCode, 49);
        // Positions are stored in steps of the cluster's unit, rounded to the nearest step.
        ASSERT_GE(cluster.unit, 1);
        // Doubling the distance avoids halving the unit in integers: a unit of 5 admits an offset
        // of 2 (4 <= 5) but not 3, and a unit of 1 demands the exact position.
        EXPECT_LE(2 * std::abs(p.x - expected.x), cluster.unit) << p.x;
        EXPECT_LE(2 * std::abs(p.y - expected.y), cluster.unit) << p.y;
        EXPECT_EQ(p.telephone, expected.telephone);
        EXPECT_EQ(p.hasTelephone, !expected.telephone.empty());
        EXPECT_TRUE(p.hasEdge); // every one lies on a routed road
        EXPECT_FALSE(p.isVirtual);
    }
    std::vector<MapPoi> pois;
    ASSERT_TRUE(ReadMapPois(town.Folder().File("town.qvf"), pois, error)) << error;
    ASSERT_EQ(pois.size(), std::size(kPois));

    // The CSV POIs of a file-only run, and the same file beside the GDF POIs: one map holds both,
    // the file's POIs as they were.
    ScratchFolder temp, work;
    const std::string csv = SourceFile("examples/speedcams-6-germany-austria.csv");
    const ProgramRun csvRun = RunProgram({"-i", csv, "-o", work.File("csv.qvf")}, temp.Path(), work.Path());
    ASSERT_EQ(csvRun.status, 0) << JoinedLines(csvRun.lines);
    std::vector<MapPoi> csvPois;
    ASSERT_TRUE(ReadMapPois(work.File("csv.qvf"), csvPois, error)) << error;
    ASSERT_FALSE(csvPois.empty());

    // This run writes town.qvf again, so the POIs of the GDF-only map had to be read into pois
    // before it.
    const ProgramRun both = town.CompileWith({"-i", csv});
    ASSERT_EQ(both.status, 0) << JoinedLines(both.lines);
    std::vector<MapPoi> all;
    ASSERT_TRUE(ReadMapPois(town.Folder().File("town.qvf"), all, error)) << error;
    std::multiset<PoiKey> expected = Keys(pois);
    const std::multiset<PoiKey> fromFile = Keys(csvPois);
    // Inserting keeps duplicates: a POI that occurs in both sources is expected twice in the
    // common map.
    expected.insert(fromFile.begin(), fromFile.end());
    EXPECT_EQ(Keys(all), expected);
    EXPECT_EQ(all.size(), pois.size() + csvPois.size());
}

// The town has no GDF POIs here, so the POI counts in the summary come from the three CSV rows
// alone.
TEST(TownPois, ThePoisLeftOutOfThePoiFilesAreInTheSummary)
{
    const TownRun town;
    // A POI too big for any cluster, one that fits and a row that makes no POI.
    std::string rows = "CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;Telephone;"
                       "NationalImportance;SourceID;ExtentionContentType;ExtentionContent\n";
    // The row itself is valid and is read as a POI; only its name of 110000 characters keeps it
    // out of a cluster. The third row fails earlier, as a longitude of 200 is no position on
    // earth.
    rows += "DEU;5000;" + std::string(110000, 'A') + ";;;;;13.4;52.5;;0;;;\n";
    rows += "DEU;5000;Klein;;;;;13.4;52.5;;0;;;\n";
    rows += "DEU;5000;Weg;;;;;200;52.5;;0;;;\n";
    const std::string csv = town.Folder().Write("pois.csv", rows);
    const ProgramRun run = town.CompileWith({"-i", csv});
    ASSERT_EQ(run.status, 0) << JoinedLines(run.lines);
    EXPECT_TRUE(run.Contains("1 POIs left out: more than a POI cluster can hold"));
    // rfind with start 0 can match only at the beginning of the line, so this is a test for the
    // prefix.
    const auto summary = std::find_if(run.lines.begin(), run.lines.end(),
                                      [](const std::string& l) { return l.rfind("  POIs: ", 0) == 0; });
    ASSERT_NE(summary, run.lines.end()) << JoinedLines(run.lines);
    // Three rows give two POIs, as one row makes none; of these two, one is too big, which leaves
    // one POI in one cluster.
    EXPECT_NE(summary->find("POIs of the POI files 2, clusters 1, POIs 1, "), std::string::npos) << *summary;
    EXPECT_NE(summary->find("; left out GDF points (no road of a known country) 0, rows of the POI files (no POI "
                            "created) 1, POIs (more than a POI cluster can hold) 1"),
              std::string::npos)
        << *summary;
}

} // namespace
