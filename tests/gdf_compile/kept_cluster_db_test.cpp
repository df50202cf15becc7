// From a run to its cluster database's dump, as the README shows it: the town compiled with
// QVF_KEEP_CLUSTER_DB, then cluster_dump on the kept database, by its switches.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/gdf_compile/town_run.h"

namespace {

size_t CountStarting(const std::vector<std::string>& lines, const std::string& head)
{
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.rfind(head, 0) == 0; }));
}

ProgramRun ClusterDump(const std::vector<std::string>& args, const std::string& folder)
{
    ProgramOptions options;
    options.program = QVF_CLUSTER_DUMP_PROGRAM;
    options.captureErrors = true;
    return RunProgram(args, "", folder, options);
}

TEST(KeptClusterDb, FromARunToItsDump)
{
    const TownRun town;
    const ScratchFolder& scratch = town.Folder();
    const ProgramRun run = town.Compile({{"QVF_KEEP_CLUSTER_DB", "kept/db.dbs"}});
    ASSERT_EQ(run.status, 0) << run.LastLine();
    EXPECT_TRUE(run.Contains("Cluster database kept as kept/db.dbs"));
    EXPECT_TRUE(std::filesystem::is_regular_file(scratch.File("kept/db.dbs")));
    EXPECT_TRUE(ScratchFolder::Entries(scratch.File("tmp")).empty()); // the run's own folder is gone

    // The town's network as the map file holds it: one cluster of 17 edges and 3 clones, 13
    // junctions (the pseudo nodes are gone), a guidance edge for each of the 22 road elements
    // (all but the back road) and each of the 3 clones, as the map's 25 sub-edges.
    const ProgramRun routing = ClusterDump({"--routing", "kept/db.dbs"}, scratch.Path());
    ASSERT_EQ(routing.status, 0);
    EXPECT_TRUE(routing.errorLines.empty());
    EXPECT_EQ(CountStarting(routing.lines, "cluster #1 layer 4 number 0 zone 1 country 49 "), 1u);
    EXPECT_EQ(CountStarting(routing.lines, "cluster "), 1u);
    EXPECT_EQ(CountStarting(routing.lines, "edge "), 20u);
    EXPECT_EQ(CountStarting(routing.lines, "node "), 13u);
    EXPECT_EQ(CountStarting(routing.lines, "  guidance "), 25u);
    // Without switches the routing tables.
    const ProgramRun all = ClusterDump({"kept/db.dbs"}, scratch.Path());
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.lines, routing.lines);
}

TEST(KeptClusterDb, RunsThatMakeNoDatabaseSaySo)
{
    ScratchFolder scratch;
    ProgramOptions options;
    options.environment = {{"QVF_KEEP_CLUSTER_DB", "kept.dbs"}};
    const ProgramRun run = RunProgram({}, scratch.Path(), scratch.Path(), options);
    EXPECT_EQ(run.status, 0); // the usage text, as without the variable
    EXPECT_TRUE(run.Contains("ERROR: The cluster database cannot be kept as kept.dbs: the run made no cluster database"));
    EXPECT_FALSE(std::filesystem::exists(scratch.File("kept.dbs")));
}

TEST(KeptClusterDb, ClusterDumpCommandLine)
{
    ScratchFolder scratch;
    scratch.Write("table.csv", "CountryCode;Type\nDEU;5000\n");
    const ProgramRun help = ClusterDump({"--help"}, scratch.Path());
    EXPECT_EQ(help.status, 0);
    ASSERT_FALSE(help.lines.empty());
    EXPECT_EQ(help.lines[0], "usage: cluster_dump [switches] FILE.dbs");
    for (const char* part : {"  --routing ", "  --tmc ", "  --geocoding ", "  --map "})
        EXPECT_EQ(CountStarting(help.lines, part), 1u) << part;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string lastError;
    };
    const std::vector<Case> cases = {
        {"unknown switch", {"--pictures", "db.dbs"}, 2, ""},
        {"no database", {"--routing"}, 2, ""},
        {"two databases", {"a.dbs", "b.dbs"}, 2, ""},
        {"missing file", {"nothere.dbs"}, 1, "cluster_dump: cannot open nothere.dbs as a cluster database"},
        {"not a database", {"table.csv"}, 1, "cluster_dump: cannot open table.csv as a cluster database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = ClusterDump(c.args, scratch.Path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.lines.empty());
        ASSERT_FALSE(run.errorLines.empty());
        if (!c.lastError.empty())
            EXPECT_EQ(run.errorLines.back(), c.lastError);
        else
            EXPECT_EQ(run.errorLines.back().rfind("Exit status: ", 0), 0u) << "the usage text ends the lines";
    }
}

} // namespace
