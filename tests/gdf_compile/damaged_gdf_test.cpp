// The console compiler on damaged copies of the builder's town (tests/gdf_builder/TeleAtlasTown.h,
// and for the road build the Navteq town of tests/gdf_builder/NavteqTown.h):
// every damage that breaks the rules of the GDF schema fails the run with status 4 and a line that
// names the table, the row and the column (or the cause SQLite gives), no map is written and the
// map file of the run before stays as it was. Beside them the cases the import tolerates: each
// compiles with status 0 and its map file decodes.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbStorage.h"
#include "DatabaseInterface/Schemas.h"
#include "tests/console/console_test_support.h"
#include "tests/gdf_builder/GDFBuilder.h"
#include "tests/gdf_builder/NavteqTown.h"
#include "tests/gdf_builder/TeleAtlasTown.h"
#include "tests/gdf_compile/town_run.h"
#include "tests/qvf_frame/qvf_file_reader.h"
#include "tests/qvf_frame/qvf_map_routing.h"
#include "tests/qvf_frame/qvf_routing_reader.h"

namespace {

// Put in place as the target before a failing run and compared byte for byte afterwards, so a run
// that truncated, replaced or deleted the target shows up. The text need not be a readable map,
// because the run only has to leave it alone.
const std::string kPrevious = "the map file of the run before";

// Runs SQL on a database file (the lists of the GDF tables read as JSON through qvf_json); the
// first error is a test failure.
void Exec(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // SQL functions belong to one connection in SQLite, so this has to run on each handle opened
    // here before a statement can call qvf_json.
    ASSERT_EQ(dbstore::RegisterJson(db, GDFSchema()), SQLITE_OK);
    char* error = nullptr;
    // sqlite3_exec runs all statements of the string in turn and stops at the first that fails.
    // The border case of the Navteq test relies on this with two UPDATEs in one string.
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // An EXPECT, not an ASSERT, so that the message is freed and the connection closed after a
    // failure too. The message stays null on success and must not be streamed as a null pointer.
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// The first column of the first row a query gives, as text ("" for none).
std::string Query(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    std::string out;
    // Each step runs only when the one before succeeded, so a failed open, bad SQL, no row and a
    // NULL value all give "". Integers come back as decimal text that callers splice into further
    // SQL. No JSON function is registered here, so queries must read plain columns.
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK && sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0) != nullptr)
        out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    // The text was copied into out above, since finalizing makes SQLite's pointer invalid. The
    // statement has to go before the connection, because sqlite3_close refuses to close while one
    // is open.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

// Overwrites the first bytes of a page of the file with 0xFF (pages count from 1).
void SpoilPage(const std::string& path, long page)
{
    const long size = std::stol(Query(path, "PRAGMA page_size"));
    // Opened for reading and writing together because output alone would empty the file, and the
    // rest of the database has to stay intact.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f.good());
    // Pages count from 1 but file offsets from 0: with a page size of 4096, page 3 starts at byte
    // 8192.
    f.seekp((page - 1) * size);
    // A table's root page, unless it is page 1, begins with its B-tree header, whose first byte is
    // the page type. 0xFF is no type SQLite knows, so reading the table reports a malformed image
    // while the file still opens as a database.
    const std::string junk(64, '\xFF');
    f.write(junk.data(), std::streamsize(junk.size()));
}

std::string ReadFile(const std::string& path)
{
    // A file that is missing reads as "", which differs from kPrevious, so a deleted map fails the
    // comparison as well as a changed one.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Every routing cluster of the map file found through the routing B-tree, and its routing and
// guidance records decoded by the tests' reader; "" when all of it reads.
std::string DecodeRouting(const std::string& path, size_t& clusters)
{
    // Reset first, so that an early return leaves 0 and not a count from an earlier call.
    clusters = 0;
    qvftest::QVFFileReader r;
    qvftest::SectionTable t;
    if (!r.Load(path) || !r.ReadSectionTable(t))
        return "no map file: " + r.Error();
    std::vector<qvftest::MapRoutingCluster> stored;
    std::string error;
    if (!qvftest::ReadMapRoutingClusters(r, t, stored, error))
        return error;
    clusters = stored.size();
    return "";
}

// Fixture whose tests write a town, damage the file with SQL or raw bytes, compile it and inspect
// the lines and the map. Each test gets its own object and scratch folder, but the cases looped
// over inside one test share both, so every case has to restore or rewrite the files it depends
// on.
class DamagedTown : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty folder path.
        ASSERT_FALSE(scratch.Path().empty());
        // The configurations of both flavours name the same border.db, the file Compile removes
        // before each run.
        scratch.Write("work/Celdrith/BorderDB/BorderDB_TeleAtlas.cfg", "1\n0:sqlite:border.db\n");
        scratch.Write("work/Celdrith/BorderDB/BorderDB_Navteq2.cfg", "1\n0:sqlite:border.db\n");
        scratch.Write("settings.ini", "");
        std::filesystem::create_directories(scratch.File("tmp"));
    }

    // The town written into town.db, with what extra adds to the builder first.
    void WriteTown(const std::function<void(GDFBuilder&, TeleAtlasTown&)>& extra = {})
    {
        // The tolerated cases write the town once per case under the same name, so the database of
        // the case before has to go first. Removing a file that does not exist is no error.
        std::filesystem::remove(scratch.File("town.db"));
        GDFBuilder b(GDFBuilder::TeleAtlas);
        // The town is drawn before extra runs, because extra looks up its roads, and the file is
        // written last so that it holds what extra added. The builder ends with this call;
        // afterwards the town serves only to look up row numbers.
        town = std::make_unique<TeleAtlasTown>(b);
        if (extra)
            extra(b, *town);
        b.WriteFile(scratch.File("town.db"));
    }
    // The object number of a line feature is also its rowid in the written file, which lets a test
    // address a road in SQL by its name in the drawing. WriteTown must have run, as town is null
    // before.
    std::string Row(const std::string& road) const { return std::to_string(town->RoadNamed(road).line.getOid()); }

    // The Navteq town written into nt-town.db.
    void WriteNavteqTown()
    {
        std::filesystem::remove(scratch.File("nt-town.db"));
        GDFBuilder b(GDFBuilder::Navteq);
        navteq = std::make_unique<NavteqTown>(b);
        b.WriteFile(scratch.File("nt-town.db"));
    }
    std::string NavteqRow(const std::string& road) const
    {
        return std::to_string(navteq->RoadNamed(road).line.getOid());
    }

    ProgramRun Compile(const std::string& db = "town")
    {
        // Without this a run would meet the permanent-ID store that an earlier case in the same
        // folder left behind, and its result would depend on the order of the cases.
        std::filesystem::remove(scratch.File("work/Celdrith/BorderDB/border.db"));
        ProgramOptions options;
        options.environment = {{"QVF_SETTINGS_FILE", scratch.File("settings.ini")}};
        // One base name gives input and target: "nt-town" reads nt-town.db and writes nt-town.qvf.
        // The names are passed relative, which is why the expected errors say town.db and not a
        // full path.
        return RunProgram({"-g", db + ".db", "-o", db + ".qvf"}, scratch.File("tmp"), scratch.Path(), options);
    }

    // Whether the run printed a line containing the text.
    static bool Printed(const ProgramRun& run, const std::string& text)
    {
        return std::any_of(run.lines.begin(), run.lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    ScratchFolder scratch;
    // Null until WriteTown and replaced by every call, so row numbers have to be asked for after
    // the latest one.
    std::unique_ptr<TeleAtlasTown> town;
    std::unique_ptr<NavteqTown> navteq;
};

TEST_F(DamagedTown, BrokenRowsFailNamingTableRowAndColumn)
{
    WriteTown();
    // The intact bytes are kept and written back before each case. The row and page numbers looked
    // up once below therefore hold for all cases.
    const std::string clean = ReadFile(scratch.File("town.db"));
    const std::string lf = "UPDATE DbLineFeature SET ";
    const std::string r2 = Row("r2"), ck = Row("ck"), gt = Row("gt");
    const std::string whereR2 = " WHERE rowid = " + r2;
    // Junction B (its node and its point feature) and the first page of the line features' table.
    const std::string nodeB = Query(scratch.File("town.db"),
                                    "SELECT rowid FROM DbNewNode WHERE \"m_rect.lowX\" = 1000 AND \"m_rect.lowY\" = 1000");
    // An empty answer would end the SQL at "WHERE rowid = ", and the case would fail on its own
    // statement instead of testing the import.
    ASSERT_FALSE(nodeB.empty());
    // Road r2 starts at B, so its from point leads to the point feature without a search by
    // position.
    const std::string pointB = Query(scratch.File("town.db"), "SELECT m_fromPoint FROM DbLineFeature WHERE rowid = " + r2);
    ASSERT_FALSE(pointB.empty());
    // Read from the intact file, before any damage. SQLite counts root pages from 1, as SpoilPage
    // does.
    const long lineRoot =
        std::stol(Query(scratch.File("town.db"), "SELECT rootpage FROM sqlite_master WHERE name = 'DbLineFeature'"));

    struct Case {
        const char* name;
        std::function<void(const std::string& db)> damage;
        std::vector<std::string> lines; // printed, in this order, each as part of a line
    };
    // Building the case table runs no SQL: this returns a function that keeps its own copy of the
    // text and executes it once the loop has restored the file.
    const auto sql = [](std::string text) { return [text](const std::string& db) { Exec(db, text); }; };
    const std::string at = "table DbLineFeature, row ";
    // The stored list is turned into JSON, one member is replaced and the result goes back into
    // the column. The fragment is left open on purpose: a case appends path, value and closing
    // bracket, such as '$[0].m_x', 1000.5).
    const std::string coords = "m_coordList = json_set(qvf_json(m_coordList, 'DbLineFeature', 'm_coordList'), ";
    // Several values sit just where a careless read would pass. 4294971406 is 2^32 + 4110, so
    // cutting it to 32 bits would give the valid class 4110; 4294967296 is 2^32 and would become
    // 0; -2147483649 is one below the lowest 32-bit value. For the texts that break off, the
    // character in the message is their length, 19 and 16. The four node list bytes, lowest first,
    // make the 99999 that the message names.
    const Case cases[] = {
        {"feature class code NULL", sql(lf + "m_featureClassCode = NULL" + whereR2),
         {"ERROR: Bad data in town.db: " + at + r2 + ", column m_featureClassCode: NULL where an integer is stored!"}},
        {"feature class code a text", sql(lf + "m_featureClassCode = 'road'" + whereR2),
         {at + r2 + ", column m_featureClassCode: the text 'road' where an integer is stored"}},
        {"feature class code a real number", sql(lf + "m_featureClassCode = 4110.5" + whereR2),
         {at + r2 + ", column m_featureClassCode: the real number 4110.5 where an integer is stored"}},
        {"feature class code beyond 32 bits", sql(lf + "m_featureClassCode = 4294971406" + whereR2),
         {at + r2 + ", column m_featureClassCode: 4294971406 lies outside the 32-bit signed range"}},
        {"combined line feature id NULL", sql(lf + "m_combinedLineFeatureId = NULL" + whereR2),
         {at + r2 + ", column m_combinedLineFeatureId: NULL where an integer is stored"}},
        {"combined line feature id a text", sql(lf + "m_combinedLineFeatureId = 'x12'" + whereR2),
         {at + r2 + ", column m_combinedLineFeatureId: the text 'x12' where an integer is stored"}},
        {"from point a text", sql(lf + "m_fromPoint = 'B'" + whereR2),
         {at + r2 + ", column m_fromPoint: the text 'B' where an integer is stored"}},
        {"to point a real number", sql(lf + "m_toPoint = 2.5" + whereR2),
         {at + r2 + ", column m_toPoint: the real number 2.5 where an integer is stored"}},
        {"to point naming no row", sql(lf + "m_toPoint = 99999" + whereR2),
         {at + r2 + ", column m_toPoint: point feature 99999 names no row of DbPointFeature"}},
        {"from point naming no row", sql(lf + "m_fromPoint = 77777 WHERE rowid = " + ck),
         {at + ck + ", column m_fromPoint: point feature 77777 names no row of DbPointFeature"}},
        {"coordinate no integer", sql(lf + coords + "'$[0].m_x', 1000.5)" + whereR2),
         {at + r2 + ", column m_coordList: element 0, m_x: 1000.5 is no integer"}},
        {"coordinate a text", sql(lf + coords + "'$[1].m_y', 'north')" + whereR2),
         {at + r2 + ", column m_coordList: element 1, m_y: no number where an integer is stored"}},
        {"coordinate beyond 32 bits", sql(lf + coords + "'$[1].m_x', 4294967296)" + whereR2),
         {at + r2 + ", column m_coordList: element 1, m_x: 4294967296 lies outside the 32-bit signed range"}},
        {"coordinate NULL", sql(lf + coords + "'$[0].m_y', json('null'))" + whereR2),
         {at + r2 + ", column m_coordList: element 0, m_y: null where a value is stored"}},
        {"coordinate list cut short",
         sql(lf + "m_coordList = substr(m_coordList, 1, length(m_coordList) - 1)" + whereR2),
         {at + r2 + ", column m_coordList: element 1, m_z: a list that breaks off after "}},
        {"coordinate list that does not parse", sql(lf + "m_coordList = '[{\"m_x\":1000,\"m_y\":' WHERE rowid = " + gt),
         {at + gt + ", column m_coordList: a text that breaks off (after character 19)"}},
        {"edge list that does not parse", sql(lf + "m_edgeList = '[{\"m_edgeId\":1},' WHERE rowid = " + gt),
         {at + gt + ", column m_edgeList: a text that breaks off (after character 16)"}},
        {"rectangle corner beyond 32 bits", sql(lf + "\"m_rect.highX\" = -2147483649" + whereR2),
         {at + r2 + ", column m_rect.highX: -2147483649 lies outside the 32-bit signed range"}},
        {"junction node naming no row", sql("UPDATE DbPointFeature SET m_nodeList = x'9F860100' WHERE rowid = " + pointB),
         {"table DbPointFeature, row " + pointB + ", column m_nodeList: element 0, node 99999 names no row of DbNewNode"}},
        {"junction position a text", sql("UPDATE DbNewNode SET \"m_rect.lowX\" = 'east' WHERE rowid = " + nodeB),
         {"table DbNewNode, row " + nodeB + ", column m_rect.lowX: the text 'east' where an integer is stored"}},
        {"table missing", sql("DROP TABLE DbLineFeature"),
         {"ERROR: Cannot open db file town.db!", "ERROR: The database reports: no such table: DbLineFeature!"}},
        {"no database", [](const std::string& db) { std::ofstream(db, std::ios::trunc) << std::string(4096, 'x'); },
         {"ERROR: Cannot open db file town.db!", "ERROR: The database reports: file is not a database!"}},
        {"line feature pages spoilt", [&](const std::string& db) { SpoilPage(db, lineRoot); },
         {"Database Error", "ERROR: The database reports: database disk image is malformed (table DbLineFeature)!"}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        {
            // Replaces the whole file, undoing the damage of the case before. The temporary stream
            // closes at the end of the statement, so the bytes are written out before the damage
            // opens the file.
            std::ofstream(scratch.File("town.db"), std::ios::binary | std::ios::trunc) << clean;
        }
        t.damage(scratch.File("town.db"));
        scratch.Write("town.qvf", kPrevious);
        const ProgramRun run = Compile();
        EXPECT_EQ(run.status, 4) << JoinedLines(run.lines);
        // The lines in their order, the second right under the first.
        auto from = run.lines.begin();
        // The first expected text may stand anywhere in the output. From then on from points at
        // the line after the last match, so a second text found further down fails the comparison
        // below although it was printed.
        for (size_t k = 0; k < t.lines.size(); ++k) {
            const auto found = std::find_if(from, run.lines.end(), [&](const std::string& l) {
                return l.find(t.lines[k]) != std::string::npos;
            });
            // Has to be fatal: with no match, found + 1 would step past the end of the lines.
            ASSERT_NE(found, run.lines.end()) << t.lines[k] << "\n" << JoinedLines(run.lines);
            if (k > 0) {
                EXPECT_EQ(found, from) << t.lines[k] << " not right under " << t.lines[k - 1];
            }
            from = found + 1;
        }
        EXPECT_EQ(ReadFile(scratch.File("town.qvf")), kPrevious);
        // The search looks for .qvf anywhere in the name, so a half-written map under a longer
        // name, such as town.qvf with a suffix, is caught too.
        for (const std::string& name : ScratchFolder::Entries(scratch.Path()))
            EXPECT_TRUE(name == "town.qvf" || name.find(".qvf") == std::string::npos) << name;
    }
}

TEST_F(DamagedTown, ToleratedCasesCompileAndDecode)
{
    // Additions go through the builder before the file is written. References that lead nowhere,
    // or a null in a stored list, are put in afterwards by SQL on the finished rows.
    struct Case {
        const char* name;
        std::function<void(GDFBuilder&, TeleAtlasTown&)> build; // added to the town
        std::function<void(const std::string& db)> edit;         // SQL on the written town
    };
    // A junction of export zone 1 at (x, y) with its node.
    const auto junction = [](GDFBuilder& b, int32_t x, int32_t y, dbReference<DbNewNode>& node) {
        // The node goes back through the parameter because a road needs both: its edge joins
        // nodes, while its line feature joins the point features that hold them.
        node = b.Node(x, y);
        const auto p = b.Point(4120, {node});
        b.EditPoint(p).m_exportZone = 1;
        return p;
    };
    // Node and point of the same end belong together: n1 with p1, n2 with p2. The edge is built
    // from the nodes and the line feature from the points, and nothing here checks that they
    // match.
    const auto road = [](GDFBuilder& b, const dbReference<DbNewNode>& n1, const dbReference<DbPointFeature>& p1,
                         const dbReference<DbNewNode>& n2, const dbReference<DbPointFeature>& p2,
                         const std::vector<DbXYZ>& shape = {}) {
        const auto line = b.Line(4110, {{b.Edge(n1, n2, shape), 0}}, p1, p2);
        SetTownRoadAttributes(b.EditLine(line));
        return line;
    };
    // Junction T of the town (the east end of gt): its point and node.
    const auto junctionT = [](GDFBuilder& b, TeleAtlasTown& town, dbReference<DbNewNode>& node) {
        const dbReference<DbPointFeature> t = b.EditLine(town.RoadNamed("gt").line).m_toPoint;
        node = b.EditPoint(t).m_nodeList.at(0);
        return t;
    };
    const auto partOfBan = [this](size_t ban, size_t part, const std::string& value) {
        // The ban's row is looked up when the edit runs, not when the case table is built, since
        // town is still null at that time. Ban, part and value are copied because the function
        // outlives this call. Parts count from 0, so part 3 is the last of a ban of four and a
        // middle one of a ban of five; value is spliced in as SQL.
        return [this, ban, part, value](const std::string& db) {
            Exec(db, "UPDATE DbRelationship SET m_partList = json_set(qvf_json(m_partList, 'DbRelationship', "
                     "'m_partList'), '$[" + std::to_string(part) + "].m_line', " + value + ") WHERE rowid = " +
                         std::to_string(town->Bans().at(ban).relationship.getOid()));
        };
    };
    const Case cases[] = {
        {"a self-loop at T",
         [&](GDFBuilder& b, TeleAtlasTown& town) {
             dbReference<DbNewNode> n;
             const auto t = junctionT(b, town, n);
             // Both ends are T itself, at (3000, 1000). The two shape points give the loop its
             // extent; without them it would be a road of no length, which is the next case.
             road(b, n, t, n, t, {{3100, 1000, 0}, {3100, 1100, 0}});
         },
         {}},
        {"a zero-length road from T",
         [&](GDFBuilder& b, TeleAtlasTown& town) {
             dbReference<DbNewNode> n, z;
             const auto t = junctionT(b, town, n);
             // The second junction lies on T's own coordinates but has a node and point of its
             // own. z is passed by reference, so it holds the new node when the body of road runs,
             // in whatever order the arguments are evaluated.
             road(b, n, t, z, junction(b, 3000, 1000, z));
         },
         {}},
        {"a ban turning back into its first road",
         [](GDFBuilder& b, TeleAtlasTown& town) {
             const auto r2 = town.RoadNamed("r2").line;
             // The parts are the road, the junction at its end and the same road again, so the
             // forbidden manoeuvre is a turn back at r2's to point.
             b.Relationship(2103, {GDFBuilder::Part(r2), GDFBuilder::Part(b.EditLine(r2).m_toPoint), GDFBuilder::Part(r2)});
         },
         {}},
        {"a ban whose last part names no line feature", {}, partOfBan(1, 3, "99999")},
        {"a ban whose middle part is null", {}, partOfBan(2, 3, "json('null')")},
        {"sixteen roads at one junction",
         [&](GDFBuilder& b, TeleAtlasTown&) {
             dbReference<DbNewNode> hub;
             const auto h = junction(b, 6000, 6000, hub);
             for (int i = 0; i < 16; ++i) {
                 dbReference<DbNewNode> end;
                 // The ends form a grid of four columns and four rows above the hub, so no two
                 // coincide: i = 0 gives (5550, 6300), i = 5 gives (5850, 6400) and i = 15 gives
                 // (6450, 6600).
                 const auto e = junction(b, 6000 + 300 * (i % 4) - 450, 6300 + 100 * (i / 4), end);
                 road(b, hub, h, end, e);
             }
         },
         {}},
        {"a road whose to point is NULL", {},
         [this](const std::string& db) { Exec(db, "UPDATE DbLineFeature SET m_toPoint = NULL WHERE rowid = " + Row("qr")); }},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // Built anew for each case, so additions and edits do not pile up. An empty build leaves
        // the plain town.
        WriteTown(t.build);
        if (t.edit)
            t.edit(scratch.File("town.db"));
        // With the old map gone, the decoding below can only read what this run wrote.
        std::filesystem::remove(scratch.File("town.qvf"));
        const ProgramRun run = Compile();
        ASSERT_EQ(run.status, 0) << JoinedLines(run.lines);
        EXPECT_FALSE(Printed(run, "ERROR")) << JoinedLines(run.lines);
        size_t clusters = 0;
        EXPECT_EQ(DecodeRouting(scratch.File("town.qvf"), clusters), "");
        // Checked besides the empty error text, so that a map without any routing cluster does not
        // pass as decoded.
        EXPECT_GT(clusters, 0u);
    }
}

TEST_F(DamagedTown, NoRoutableRoadIsAWarningWithTheLineFeaturesRead)
{
    // The town's roads all made railways (class 4210): 23 line features, none routable.
    WriteTown();
    // With no WHERE this changes all rows, and only their class. They stay readable, so the run
    // has to report a lack of roads and not bad data.
    Exec(scratch.File("town.db"), "UPDATE DbLineFeature SET m_featureClassCode = 4210");
    const ProgramRun run = Compile();
    EXPECT_TRUE(run.Contains("Warning: No routable road in the GDF database: 23 line features read, none of them a road "
                             "element or ferry connection open to cars!"))
        << JoinedLines(run.lines);
}

// The road build is one chain walk for both flavours: Navteq data fail it the same way.
TEST_F(DamagedTown, NavteqRoadBuildFailsNamingTableRowAndColumn)
{
    WriteNavteqTown();
    const std::string db = scratch.File("nt-town.db");
    const std::string clean = ReadFile(db);
    const std::string bc = NavteqRow("bc"), ce = NavteqRow("ce");
    const std::string pointB = Query(db, "SELECT m_fromPoint FROM DbLineFeature WHERE rowid = " + bc);
    ASSERT_FALSE(pointB.empty());
    const std::string at = "table DbLineFeature, row ";
    const std::string coords = "m_coordList = json_set(qvf_json(m_coordList, 'DbLineFeature', 'm_coordList'), ";
    struct Case {
        const char* name;
        std::string sql;
        std::string line; // printed as part of a line
    };
    // Each case expects a single line, so only its presence is checked. The border case runs two
    // updates, first putting all points on the border and then breaking the reference, and expects
    // the same message as the case without border points.
    const Case cases[] = {
        {"feature class code a text", "UPDATE DbLineFeature SET m_featureClassCode = 'road' WHERE rowid = " + bc,
         at + bc + ", column m_featureClassCode: the text 'road' where an integer is stored"},
        {"to point naming no row", "UPDATE DbLineFeature SET m_toPoint = 99999 WHERE rowid = " + ce,
         at + ce + ", column m_toPoint: point feature 99999 names no row of DbPointFeature"},
        // The border nodes made before the failure are freed with the failed run.
        {"to point naming no row, the points on the database border",
         "UPDATE DbPointFeature SET m_onDatabaseBorder = 1; UPDATE DbLineFeature SET m_toPoint = 99999 WHERE rowid = " +
             ce,
         at + ce + ", column m_toPoint: point feature 99999 names no row of DbPointFeature"},
        {"from point naming no row", "UPDATE DbLineFeature SET m_fromPoint = 77777 WHERE rowid = " + bc,
         at + bc + ", column m_fromPoint: point feature 77777 names no row of DbPointFeature"},
        {"junction node naming no row", "UPDATE DbPointFeature SET m_nodeList = x'9F860100' WHERE rowid = " + pointB,
         "table DbPointFeature, row " + pointB + ", column m_nodeList: element 0, node 99999 names no row of DbNewNode"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        {
            // Restores the intact town before each case; bc, ce and pointB were read from it and
            // stay valid.
            std::ofstream(db, std::ios::binary | std::ios::trunc) << clean;
        }
        Exec(db, t.sql);
        scratch.Write("nt-town.qvf", kPrevious);
        const ProgramRun run = Compile("nt-town");
        EXPECT_EQ(run.status, 4) << JoinedLines(run.lines);
        EXPECT_TRUE(Printed(run, t.line)) << t.line << "\n" << JoinedLines(run.lines);
        EXPECT_EQ(ReadFile(scratch.File("nt-town.qvf")), kPrevious);
    }

    // No road element left: a warning with the line features the table holds.
    {
        // The last case of the loop left the database with a broken node list, which has to be
        // undone before the class change is tested by itself.
        std::ofstream(db, std::ios::binary | std::ios::trunc) << clean;
    }
    Exec(db, "UPDATE DbLineFeature SET m_featureClassCode = 4210");
    // Counted in the file, so the expected warning does not depend on how many roads the Navteq
    // town has. The update changes no number of rows, so counting after it is as good as before.
    const std::string held = Query(db, "SELECT count(*) FROM DbLineFeature");
    ASSERT_FALSE(held.empty());
    const ProgramRun run = Compile("nt-town");
    EXPECT_TRUE(run.Contains("Warning: No routable road in the GDF database: " + held +
                             " line features read, none of them a road element or ferry connection open to cars!"))
        << JoinedLines(run.lines);
}

} // namespace
