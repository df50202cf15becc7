// The test town (tests/gdf_builder/TeleAtlasTown.h) compiled by the console program in a scratch
// folder of its own: the GDF database town.db, an empty settings file, the TeleAtlas permanent-ID
// store (a SQLite file not made yet) configured in the default folder below the working folder,
// and a private TEMP folder tmp/.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/console/console_test_support.h"
#include "tests/gdf_builder/TeleAtlasTown.h"

class GDFBuilder;

class TownRun {
public:
    // withStore false: no store configuration, so that the run cannot open the store. more, when
    // set, adds to the builder's data after the town, before the database is written.
    explicit TownRun(bool withStore = true, const std::function<void(GDFBuilder&)>& more = {});
    // The same, more given the town too (its roads, junctions and positions).
    TownRun(bool withStore, const std::function<void(GDFBuilder&, const TeleAtlasTown&)>& more);
    ~TownRun();

    const ScratchFolder& Folder() const { return m_scratch; }
    const TeleAtlasTown& Town() const { return *m_town; }
    // `-g town.db -o town.qvf` in the folder, with the settings file and the given variables.
    ProgramRun Compile(const std::vector<std::pair<std::string, std::string>>& environment = {}) const;
    // The same with more arguments after the output file.
    ProgramRun CompileWith(const std::vector<std::string>& more,
                           const std::vector<std::pair<std::string, std::string>>& environment = {}) const;

private:
    ScratchFolder m_scratch;
    std::unique_ptr<GDFBuilder> m_builder;
    std::unique_ptr<TeleAtlasTown> m_town;
};

// Makes a scratch folder ready for a GDF run: the permanent-ID store of the flavour (TeleAtlas,
// or Navteq) configured in the default folder below it (a SQLite file not made yet), an empty
// settings file and a private TEMP folder tmp/.
void PrepareGdfFolder(const ScratchFolder& scratch, bool navteq = false);
// `-g database -o map` (names relative to the folder) in a folder prepared so, with its
// settings file.
ProgramRun CompileGdf(const ScratchFolder& scratch, const std::string& database, const std::string& map);

// The lines of a run as one text, each ended by a newline (for failure messages and goldens).
std::string JoinedLines(const std::vector<std::string>& lines);

// Compiles twice, the second run in a later second than the first, and answers the offsets of the
// bytes in which the two map files differ (a failed run or files of two sizes fail the test).
std::vector<size_t> RerunDifferences(const std::function<ProgramRun()>& compile, const std::string& mapFile);
