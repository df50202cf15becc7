// What a GDF run tells the person at the console: a line per import step and per export block
// with its counts and the counts of what it left out, then the summary of the map file block by
// block, worked out from the town's drawing
// (tests/gdf_builder/TeleAtlasTown.h); and, when the permanent-ID store cannot be opened, the line
// after the cause names the store's configuration file.

#include <filesystem>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/gdf_builder/GDFBuilder.h"
#include "tests/gdf_compile/town_run.h"
#include "tests/qvf_frame/qvf_file_reader.h"
#include "tests/qvf_frame/qvf_map_routing.h"

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(GdfMessages, ALinePerStepAndBlockWithItsCounts)
{
    const TownRun town;
    const ProgramRun run = town.Compile();
    ASSERT_EQ(run.status, 0) << JoinedLines(run.lines);

    // The stored sizes of the export lines are those the map file holds.
    qvftest::QVFFileReader r;
    ASSERT_TRUE(r.Load(town.Folder().File("town.qvf")));
    qvftest::Header h;
    qvftest::SectionTable t;
    ASSERT_TRUE(r.ReadHeader(h) && r.ReadSectionTable(t)) << r.Error();
    std::vector<qvftest::RoutingBTreeEntry> entries;
    ASSERT_TRUE(qvftest::ReadRoutingBTree(r, t.routingBTree.rootOffset, t.routingBTree.height, entries));
    ASSERT_EQ(entries.size(), 1u);
    const qvftest::RoutingBTreeEntry& e = entries[0];
    // The one routing record ends where the guidance block begins.
    const uint32_t routingStored = e.guidanceOffset - e.routingOffset;
    EXPECT_EQ(routingStored, h.maxRoutingCluster);

    // 23 line features, the back road bx left out; the two bans of four and five parts each make
    // their clones (cg; kw and rb3); 17 edges and the 3 clones, the 13 junctions that are no
    // pseudo nodes, a guidance edge for each of the 22 routable road elements, all in one cluster.
    const std::vector<std::string> expected = {
        "QVFCreatorCustomerApp version: 106.0",
        "Supported QVF version: 36",
        "Country table: countries 88",
        "Roads and ferries: line features read 23, left out 1 (not routable)",
        "Turn bans of more than three parts: made 2 (merged 0, clone edges 3), left out 0",
        "Routing network: routing edges 20, routing nodes 13, guidance edges 22, clusters 1",
        // The town has no addresses: no area, unit or street; every routing edge gets its
        // (empty) road name.
        "Geocoding: administrative areas 0, smallest units 0, streets 0, road names 20",
        // No road of the town is drawn on any zoom level (net2 class 4): six levels, no cluster.
        "Map drawing: zoom levels 6, map clusters 0",
        "POIs: from the GDF database 0, from the POI files 0",
        // The town has no RDS-TMC references: no location table to read.
        "TMC locations: location tables read 0 of 0, locations 0, linear references 0; left out location offsets 0, "
        "linear references 0",
        "Routing and guidance block: clusters 1, routing records " + std::to_string(routingStored) + " bytes (largest " +
            std::to_string(routingStored) + "), guidance records " + std::to_string(e.guidanceSize) + " bytes (largest " +
            std::to_string(e.guidanceSize) + ")",
        "Road-name block: clusters 1, " + std::to_string(e.namesLength) + " bytes",
        // The block is its zoom table alone.
        "Map drawing block: clusters 0, " + std::to_string(h.zoomTableLength) + " bytes (largest 0)",
        // The summary: the blocks' bytes as the file holds them, what each step left out.
        "Map file town.qvf: " + std::to_string(r.Bytes().size()) + " bytes",
        "  Routing and guidance: routing edges 20, routing nodes 13, guidance edges 22, clusters 1, " +
            std::to_string(routingStored + e.guidanceSize) + " bytes; left out line features (not routable) 1, turn "
            "bans 0",
        "  Road names: clusters 1, road-name records 1, house-number ranges 0, " + std::to_string(e.namesLength) +
            " bytes",
        "  Map drawing: zoom levels 6, clusters 0, " + std::to_string(h.zoomTableLength) +
            " bytes; left out area groups (not drawable) 0",
        "  Geocoding: none (no address data); left out road elements (no single line feature) 0, streets (more "
        "than 255 in a smallest unit) 0",
        "  TMC: none (no geocoding block); left out location tables (not read) 0, location offsets 0, linear "
        "references 0",
        "  POIs: none (no POIs); left out GDF points (no road of a known country) 0",
    };
    EXPECT_EQ(run.lines, expected);
}

TEST(GdfMessages, AStoreThatCannotBeOpenedIsNamed)
{
    struct Case {
        const char* name;
        bool withStore;
        int32_t supplier; // of the GDF database's configuration
        std::string detail; // the line under the error
    };
    const Case cases[] = {
        // No store configuration in the default folder below the working folder.
        {"no store configuration", false, 1,
         "Permanent-ID store configuration: work/Celdrith/BorderDB/BorderDB_TeleAtlas.cfg"},
        // A supplier without a store of its own (the line was lost behind the assertion that the
        // lookup of the store logs).
        {"a supplier without a store", true, 9,
         "Permanent-ID store configuration: none for supplier 9 of the GDF database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TownRun town(c.withStore, [&](GDFBuilder& b) { b.Config().m_supplier = c.supplier; });
        const ProgramRun run = town.Compile();
        EXPECT_EQ(run.status, 4);
        ASSERT_GE(run.lines.size(), 5u);
        const std::vector<std::string> last(run.lines.end() - 5, run.lines.end());
        EXPECT_EQ(last, (std::vector<std::string>{"ERROR: The routing network could not be built!",
                                                  "ERROR: Cannot open permanent db! Server down?", c.detail,
                                                  "Internal Error occured!", "Exit code: 0x40000000"}))
            << JoinedLines(run.lines);
    }
}

// A settings file that is there but cannot be read fails a GDF run before anything is read: its
// values (the data root, the postal codes, the phonemes) would all have been taken as missing and
// the built-in defaults used without a word. The previous map stays.
TEST(GdfMessages, ASettingsFileThatCannotBeReadFailsTheRun)
{
    const TownRun town;
    const ScratchFolder& w = town.Folder();
    const ProgramRun first = town.Compile();
    ASSERT_EQ(first.status, 0) << JoinedLines(first.lines);
    const std::string before = ReadAll(w.File("town.qvf"));
    std::filesystem::remove(w.File("settings.ini"));
    std::filesystem::create_directories(w.File("settings.ini"));
    const ProgramRun run = CompileGdf(w, "town.db", "town.qvf");
    EXPECT_EQ(run.status, 4);
    ASSERT_GE(run.lines.size(), 3u);
    const std::vector<std::string> last(run.lines.end() - 3, run.lines.end());
    EXPECT_EQ(last, (std::vector<std::string>{"ERROR: The settings file " + w.File("settings.ini") + " is a folder!",
                                              "Internal Error occured!", "Exit code: 0x40000000"}))
        << JoinedLines(run.lines);
    EXPECT_EQ(ReadAll(w.File("town.qvf")), before);
}

// A target that is a file the run reads besides the database, the settings file, a TMC
// location table's file or the permanent-ID store with its configuration file, is refused before anything is read: the map
// replaced it whole before (the store's permanent IDs lost).
TEST(GdfMessages, ATargetThatTheRunReadsIsRefused)
{
    const TownRun town;
    const ScratchFolder& w = town.Folder();
    w.Write("settings.ini", "; the settings\n");
    w.Write("work/Celdrith/TMC/German/TMC5_01/NAMES.DAT", "names of a location table\n");
    const ProgramRun first = town.Compile(); // makes the store
    ASSERT_EQ(first.status, 0) << JoinedLines(first.lines);
    // The target, and the file as the run names it (the store below the working folder).
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"settings.ini", w.File("settings.ini")},
        {"work/Celdrith/BorderDB/border.db", "work/Celdrith/BorderDB/border.db"},
        {"work/Celdrith/BorderDB/BorderDB_TeleAtlas.cfg", "work/Celdrith/BorderDB/BorderDB_TeleAtlas.cfg"},
        {"work/Celdrith/TMC/German/TMC5_01/NAMES.DAT", "work/Celdrith/TMC/German/TMC5_01/NAMES.DAT"},
    };
    for (const auto& [target, input] : cases) {
        SCOPED_TRACE(target);
        const std::string before = ReadAll(w.File(target));
        const ProgramRun run = CompileGdf(w, "town.db", target);
        EXPECT_EQ(run.status, 4);
        ASSERT_GE(run.lines.size(), 3u);
        const std::vector<std::string> last(run.lines.end() - 3, run.lines.end());
        EXPECT_EQ(last, (std::vector<std::string>{"ERROR: The target " + target + " is the input file " + input + "!",
                                                  "Internal Error occured!", "Exit code: 0x40000000"}))
            << JoinedLines(run.lines);
        EXPECT_EQ(ReadAll(w.File(target)), before);
    }
}

} // namespace
