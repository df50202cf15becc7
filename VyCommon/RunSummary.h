// RunSummary: what a compile run put into each block of the map file and what it left out, with
// counts, gathered from the import steps and the block exporters as they report on the console,
// and printed by the driver as the run's last lines.
//
//     RunSummary& s = RunSummary::Instance();
//     s.Reset();                                             // at the start of a run
//     s.Holds(RunSummary::kRouting, "routing edges", 21);    // from the routing import
//     s.LeftOut(RunSummary::kRouting, "line features (not routable)", 1);
//     s.Written(RunSummary::kRouting, 476);                  // the block's bytes in the file
//     for (const std::string& line : s.Lines()) ...
//
// Invariants:
//  1. Each block's counts keep the order of their first report; a count reported again under
//     the same text adds up (one report per location table, per country ...).
//  2. A block is listed when it was written (Written), whatever it holds; one not written is
//     listed as "none" (with the reason given) when something was reported for it, so what was
//     left out still shows.
//  3. Safe on any thread; the text depends on the reports alone.
#ifndef VYCOMMON_RUNSUMMARY_H
#define VYCOMMON_RUNSUMMARY_H

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class RunSummary {
public:
    // The blocks in file order, the TMC part beside the geocoding block it lives in.
    enum Block { kRouting, kRoadNames, kMap, kGeocoding, kTmc, kPois, kBlockCount };

    static RunSummary& Instance();

    void Reset();
    void Holds(Block block, const char* what, uint64_t count);
    void LeftOut(Block block, const char* what, uint64_t count);
    void Written(Block block, uint64_t bytes);
    // Adds bytes to a block written in parts (the TMC part of each country).
    void AddWritten(Block block, uint64_t bytes);
    uint64_t WrittenBytes(Block block) const;
    // Why a block is not in the map file ("no address data"); listed after "none".
    void NotWritten(Block block, const char* why);
    // The count reported under the text so far (0 when none was).
    uint64_t HoldsCount(Block block, const char* what) const;

    static const char* BlockName(Block block);
    // One line a block, in file order: "Routing and guidance: routing edges 21, ..., 476 bytes;
    // left out line features (not routable) 1"; "POIs: none; left out ..." for one not written.
    std::vector<std::string> Lines() const;

private:
    using Counts = std::vector<std::pair<std::string, uint64_t>>;
    struct Entry {
        Counts holds, leftOut;
        bool written = false;
        uint64_t bytes = 0;
        std::string why; // not written

    };
    static void Add(Counts& counts, const char* what, uint64_t count);

    mutable std::mutex m_mutex;
    Entry m_blocks[kBlockCount];
};

#endif
