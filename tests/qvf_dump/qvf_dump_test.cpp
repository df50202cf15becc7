// The dump tool as a user runs it: on the map of the POI example, on the map of the test town
// (tests/gdf_builder/TeleAtlasTown.h), on the map of the TMC town (examples/tmc-town.sh,
// tests/gdf_builder/TeleAtlasTmcTown.h) and on that of the complete TeleAtlas town
// (examples/complete-town.sh, tests/gdf_builder/TeleAtlasCompleteTown.h), each compiled by the
// console program, against golden text
// written from the fixtures (data/*.txt; the creation time, the one value that differs from run
// to run, stands there as CREATION-TIME); and on files it must refuse or cannot read through.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/console/console_test_support.h"
#include "tests/gdf_builder/TeleAtlasCompleteTown.h"
#include "tests/gdf_builder/TeleAtlasTmcTown.h"
#include "tests/gdf_compile/town_run.h"
#include "tests/qvf_frame/qvf_map_pois.h"

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    const std::string s = ReadText(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// The two example maps, compiled once for all tests.
class QvfDump : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_town = new TownRun();
        const ScratchFolder& w = s_town->Folder();
        s_compileStart = std::time(nullptr);
        const ProgramRun pois = RunProgram(
            {"-i", SourceFile("examples/speedcams-6-germany-austria.csv"), "-o", "speedcams.qvf"}, w.File("tmp"),
            w.Path());
        ASSERT_EQ(pois.status, 0) << JoinedLines(pois.lines);
        const ProgramRun run = s_town->Compile();
        ASSERT_EQ(run.status, 0) << JoinedLines(run.lines);
        // The TMC town and the complete town as examples/tmc-town.sh and complete-town.sh lay them
        // out: the German location table and the store in the default folders below the data
        // root, here the working folder; both compiled at once.
        s_tmc = new ScratchFolder();
        {
            GDFBuilder b(GDFBuilder::TeleAtlas);
            const TeleAtlasTmcTown tmcTown(b);
            b.WriteFile(s_tmc->File("tmc-town.db"));
            tmcTown.WriteLocationTables(s_tmc->File("work/Celdrith/" + TeleAtlasTmcTown::GermanTableFolder()));
        }
        s_complete = new ScratchFolder();
        {
            GDFBuilder b(GDFBuilder::TeleAtlas);
            const TeleAtlasCompleteTown completeTown(b);
            b.WriteFile(s_complete->File("complete-town.db"));
            completeTown.WriteLocationTables(
                s_complete->File("work/Celdrith/" + TeleAtlasCompleteTown::GermanTableFolder()));
        }
        std::vector<std::unique_ptr<StartedProgram>> runs;
        for (const auto& [folder, name] : {std::pair{s_tmc, "tmc-town"}, std::pair{s_complete, "complete-town"}}) {
            folder->Write("work/Celdrith/BorderDB/BorderDB_TeleAtlas.cfg", "1\n0:sqlite:border.db\n");
            folder->Write("settings.ini", "");
            folder->Write("tmp/.keep", "");
            ProgramOptions options;
            options.environment = {{"QVF_SETTINGS_FILE", folder->File("settings.ini")}};
            runs.push_back(std::make_unique<StartedProgram>(
                std::vector<std::string>{"-g", std::string(name) + ".db", "-o", std::string(name) + ".qvf"},
                folder->File("tmp"), folder->Path(), options));
        }
        for (auto& started : runs) {
            const ProgramRun run = started->Wait();
            ASSERT_EQ(run.status, 0) << JoinedLines(run.lines);
        }
        s_compileEnd = std::time(nullptr);
    }
    static void TearDownTestSuite()
    {
        delete s_town;
        s_town = nullptr;
        delete s_tmc;
        s_tmc = nullptr;
        delete s_complete;
        s_complete = nullptr;
    }

    // The dump program run in the folder of the map it is given.
    static ProgramRun Dump(const std::vector<std::string>& args, unsigned long fileSizeLimit = 0)
    {
        ProgramOptions options;
        options.program = QVF_DUMP_PROGRAM;
        options.captureErrors = true;
        options.fileSizeLimit = fileSizeLimit;
        const std::string& map = args.empty() ? std::string() : args.back();
        const std::string folder = map == "tmc-town.qvf"        ? s_tmc->Path()
                                   : map == "complete-town.qvf" ? s_complete->Path()
                                                                : s_town->Folder().Path();
        return RunProgram(args, "", folder, options);
    }

    // The dump text with the creation time put back as CREATION-TIME, after checking that it is
    // the time of the compilation (local wall clock: within a day of UTC either way).
    static std::string WithoutCreationTime(const ProgramRun& run)
    {
        std::vector<std::string> lines = run.lines;
        const std::string head = "  0x164 creation time         ";
        for (std::string& l : lines) {
            if (l.rfind(head, 0) != 0)
                continue;
            const long long t = std::atoll(l.c_str() + head.size());
            EXPECT_GE(t, static_cast<long long>(s_compileStart) - 86400) << l;
            EXPECT_LE(t, static_cast<long long>(s_compileEnd) + 86400) << l;
            l = head + "CREATION-TIME";
        }
        return JoinedLines(lines);
    }

    static std::string Golden(const std::string& name) { return ReadText(SourceFile("tests/qvf_dump/data/" + name)); }

    static TownRun* s_town; // the folder of the POI example's and the town's maps
    static ScratchFolder* s_tmc; // the folder of the TMC town
    static ScratchFolder* s_complete; // the folder of the complete town
    static std::time_t s_compileStart, s_compileEnd;
};

TownRun* QvfDump::s_town = nullptr;
ScratchFolder* QvfDump::s_tmc = nullptr;
ScratchFolder* QvfDump::s_complete = nullptr;
std::time_t QvfDump::s_compileStart = 0;
std::time_t QvfDump::s_compileEnd = 0;

TEST_F(QvfDump, ExampleMapsMatchTheirGoldenText)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* golden;
    };
    const std::vector<Case> cases = {
        {"POI example, its POIs", {"--pois", "speedcams.qvf"}, "speedcams-6-pois.txt"},
        {"town, routing and road names", {"--routing", "--names", "town.qvf"}, "town-routing-names.txt"},
        {"switches in any order", {"town.qvf", "--names", "--routing"}, "town-routing-names.txt"},
        {"town, map drawing block", {"--map", "town.qvf"}, "town-map.txt"},
        {"TMC town, TMC part", {"--tmc", "tmc-town.qvf"}, "tmc-town-tmc.txt"},
        // Every record of the geocoding block (streets with their edges and names, street, city,
        // zip and state index keys), then the counts of every block.
        {"complete town, geocoding block and summary", {"--geocoding", "--summary", "complete-town.qvf"},
         "complete-town-geocoding-summary.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = Dump(c.args);
        EXPECT_EQ(run.status, 0) << JoinedLines(run.errorLines);
        EXPECT_EQ(WithoutCreationTime(run), Golden(c.golden));
        EXPECT_TRUE(run.errorLines.empty()) << JoinedLines(run.errorLines);
    }
}

TEST_F(QvfDump, BlocksAddTheirLinesToTheFrame)
{
    const ProgramRun frame = Dump({"town.qvf"});
    const ProgramRun all = Dump({"--all", "town.qvf"});
    const ProgramRun pois = Dump({"--pois", "town.qvf"});
    ASSERT_EQ(frame.status, 0);
    ASSERT_EQ(all.status, 0);
    ASSERT_EQ(pois.status, 0);
    // Without switches the frame alone: the golden text up to the first block.
    const std::string golden = Golden("town-routing-names.txt");
    const std::string frameText = golden.substr(0, golden.find("routing block:"));
    EXPECT_EQ(WithoutCreationTime(frame), frameText);
    // --all: every block in the table's order, the town has no POI block; its map drawing block
    // is the zoom table alone (no road of the town is drawn on any level); the town has no address
    // data, so no geocoding block and no TMC part.
    const std::string map = Golden("town-map.txt");
    ASSERT_EQ(map.substr(0, frameText.size()), frameText);
    // The summary counts the town's 20 edges, 13 nodes and 25 sub-edges (the chains of several
    // road elements), the nameless road-name records of the edges and the six zoom levels.
    const std::string summary = "summary: 1257 bytes\n"
                                "  routing and guidance: clusters 1, routing edges 20, routing nodes 13, guidance edges "
                                "20, sub-edges 25\n"
                                "  road names: clusters 1, edge records 20, named edges 0, house-number ranges 0\n"
                                "  map drawing: zoom levels 6, clusters 0, polygons 0, edges 0, points 0\n"
                                "  geocoding: none\n"
                                "  TMC: none\n"
                                "  POIs: none\n";
    EXPECT_EQ(WithoutCreationTime(all), frameText + "POI block: none\n" + golden.substr(frameText.size()) +
                                            map.substr(frameText.size()) + "geocoding: none\nTMC: none\n" + summary);
    EXPECT_EQ(WithoutCreationTime(pois), frameText + "POI block: none\n");
    // Two files: one dump after the other.
    const ProgramRun both = Dump({"--pois", "speedcams.qvf", "town.qvf"});
    EXPECT_EQ(both.status, 0);
    EXPECT_EQ(WithoutCreationTime(both), Golden("speedcams-6-pois.txt") + frameText + "POI block: none\n");
}

TEST_F(QvfDump, RefusesWhatIsNoMapFileOfItsVersion)
{
    const std::vector<uint8_t> town = ReadBytes(s_town->Folder().File("town.qvf"));
    ASSERT_EQ(town.size(), 1257u);
    auto withVersion = [&](uint8_t version, uint8_t headerSizeLow) {
        std::vector<uint8_t> b = town;
        b[4] = version;
        b[8] = headerSizeLow;
        return b;
    };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(town.begin(), town.begin() + n); };
    // The map zoom table lies behind the routing records: without it in the header, a cut before
    // it is reported at the record it passes.
    auto cutWithoutMap = [&](size_t n) {
        std::vector<uint8_t> b = cut(n);
        std::fill(b.begin() + 0x018, b.begin() + 0x020, 0);
        return b;
    };
    struct Case {
        const char* name;
        std::optional<std::vector<uint8_t>> bytes; // written to bad.qvf; none: the example CSV itself
        std::string line;           // on standard error
    };
    const std::string csv = "examples/speedcams-6-germany-austria.csv";
    const std::vector<Case> cases = {
        {"a CSV file", std::nullopt, "qvf_dump: " + SourceFile(csv) + ": not a QVF map file (it does not begin with a map file header)"},
        {"an empty file", std::vector<uint8_t>(), "qvf_dump: bad.qvf: not a QVF map file (it does not begin with a map file header)"},
        {"the older format version 32", withVersion(32, 476 & 0xFF),
         "qvf_dump: bad.qvf: format version 32 (the GUI compiler's older form): this tool reads format version 36"},
        {"a later format version", withVersion(37, 492 & 0xFF),
         "qvf_dump: bad.qvf: format version 37: this tool reads format version 36"},
        {"a header size of another form", withVersion(36, 476 & 0xFF),
         "qvf_dump: bad.qvf: header size 476: format version 36 has 492"},
        {"cut inside the header", cut(300),
         "qvf_dump: bad.qvf: truncated: 300 bytes, shorter than the map file header (492 bytes)"},
        {"cut inside the section table", cut(600),
         "qvf_dump: bad.qvf: truncated or damaged: the section table at 0x000001EC (236 bytes) passes the end of "
         "the file (600 bytes)"},
        {"cut inside the guidance record", cutWithoutMap(900),
         "qvf_dump: bad.qvf: truncated or damaged: the routing cluster 4:0 guidance record at 0x000003F7 (179 "
         "bytes) passes the end of the file (900 bytes)"},
        {"cut inside the road-name record", cutWithoutMap(1224),
         "qvf_dump: bad.qvf: truncated or damaged: the routing cluster 4:0 road-name record at 0x000004AA (31 "
         "bytes) passes the end of the file (1224 bytes)"},
        {"the last byte missing", cut(town.size() - 1),
         "qvf_dump: bad.qvf: truncated or damaged: the map zoom table at 0x000004C9 (32 bytes) passes the end of "
         "the file (" + std::to_string(town.size() - 1) + " bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = SourceFile(csv);
        if (c.bytes) {
            s_town->Folder().Write("bad.qvf", std::string(c.bytes->begin(), c.bytes->end()));
            file = "bad.qvf";
        }
        const ProgramRun run = Dump({"--all", file});
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.lines.empty()) << JoinedLines(run.lines);
        EXPECT_EQ(run.errorLines, std::vector<std::string>{c.line});
    }
}

TEST_F(QvfDump, DamagedBlockEndsTheTextWithStatusOne)
{
    // The first POI cluster's LZMA header claims an uncompressed size of 0: the frame is sound,
    // the POI block is not.
    std::vector<uint8_t> bytes = ReadBytes(s_town->Folder().File("speedcams.qvf"));
    std::vector<qvftest::MapPoiIndexEntry> index;
    std::string error;
    ASSERT_TRUE(qvftest::ReadMapPoiIndex(bytes, 0x370, 1, index, error)) << error;
    ASSERT_EQ(index.size(), 5u);
    for (int i = 5; i < 13; ++i)
        bytes[index[0].offset + i] = 0;
    s_town->Folder().Write("damaged.qvf", std::string(bytes.begin(), bytes.end()));
    const ProgramRun run = Dump({"--pois", "damaged.qvf"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errorLines,
              std::vector<std::string>{"qvf_dump: damaged.qvf: --pois: POI cluster 0: uncompressed size 0 out of range"});
    const std::string golden = Golden("speedcams-6-pois.txt");
    std::string frame = golden.substr(0, golden.find("POI block:"));
    frame.replace(0, frame.find(':'), "damaged.qvf");
    EXPECT_EQ(WithoutCreationTime(run), frame);
}

// A GDF database whose configuration names only a zone none of its data lies in compiles into a
// map without routing clusters and POIs: the trees built of no entries (height 1, no root) read
// as no block, not as damaged ones.
TEST_F(QvfDump, TreesBuiltOfNoEntriesAreNoBlock)
{
    const TownRun town(true, [](GDFBuilder& b) {
        b.Config().m_exportZoneList.clear();
        b.Config().m_exportZoneList.push_back(DbExportZone(64));
    });
    const ProgramRun run = town.Compile();
    ASSERT_EQ(run.status, 0) << JoinedLines(run.lines);
    ProgramOptions options;
    options.program = QVF_DUMP_PROGRAM;
    options.captureErrors = true;
    const ProgramRun dump = RunProgram({"--all", "town.qvf"}, "", town.Folder().Path(), options);
    EXPECT_EQ(dump.status, 0) << JoinedLines(dump.errorLines);
    for (const char* line : {"  routing B-tree         height 1, root 0x00000000", "routing block: none",
                             "POI block: none", "  routing and guidance: none", "  POIs: none"})
        EXPECT_NE(std::find(dump.lines.begin(), dump.lines.end(), line), dump.lines.end()) << line;
}

TEST_F(QvfDump, CommandLine)
{
    const ProgramRun help = Dump({"--help"});
    EXPECT_EQ(help.status, 0);
    ASSERT_FALSE(help.lines.empty());
    EXPECT_EQ(help.lines[0], "usage: qvf_dump [--all | block switches...] FILE.qvf...");
    for (const char* option :
         {"--help", "--all", "--pois", "--routing", "--names", "--map", "--geocoding", "--tmc", "--summary"}) {
        bool listed = false;
        for (const std::string& l : help.lines)
            listed = listed || l.rfind(std::string("  ") + option + " ", 0) == 0;
        EXPECT_TRUE(listed) << option;
    }
    EXPECT_TRUE(help.errorLines.empty());

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string firstError;
    };
    const std::vector<Case> cases = {
        {"no file", {}, "qvf_dump: no map file given"},
        {"only switches", {"--pois"}, "qvf_dump: no map file given"},
        {"unknown switch", {"--maps", "town.qvf"}, "qvf_dump: unknown switch --maps"},
        {"missing file", {"nothere.qvf"}, "qvf_dump: nothere.qvf: cannot open: No such file or directory"},
        {"a folder", {"."}, "qvf_dump: .: not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = Dump(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.lines.empty()) << JoinedLines(run.lines);
        ASSERT_FALSE(run.errorLines.empty());
        EXPECT_EQ(run.errorLines[0], c.firstError);
    }
}

// Standard output that stops taking bytes (here a file size limit of 200 bytes, as a full disk
// would): the tool says so and ends with status 3 instead of 0.
TEST_F(QvfDump, OutputThatCannotBeWrittenIsAFailure)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--help"}, "qvf_dump: the usage text cannot be written: File too large"},
        {{"--all", "town.qvf"}, "qvf_dump: the dump of town.qvf cannot be written: File too large"},
    };
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(args.back());
        const ProgramRun run = Dump(args, 200);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.errorLines, std::vector<std::string>{error});
    }
}

} // namespace
