// A TeleAtlas road network compiled end to end by the console program: square grids of
// junctions (default 300 x 300, that is 90,000 junctions and 179,400 road elements, and
// 150 x 150), each compiled three times with `-g grid.db -o grid.qvf`; with --navteq also the same
// grids as Navteq data (functional road class 4, WriteNavteqGrid), compared with the TeleAtlas ones. Every run is a process of
// its own with a fresh permanent-ID store; the figures are the medians of the runs.
//
//  - end to end and peak memory: the console program itself (QVFCreatorCustomerApp), timed from
//    the start of the process to its end, peak resident memory from the kernel (wait4);
//  - the phases: the same compile once more per run through the console's application object in
//    a process of its own (this program started again with --phases), every log line stamped
//    with the time since the start; a phase runs from its first line to the next phase's;
//  - bytes per road element: the map file's size over the number of road elements;
//  - with --areas b, the grid carries one wood in every block of b x b cells (the town of
//    WriteMapDrawingTown) and the map drawing block is read back with the tests' reader: its
//    clusters per second of the map block phase, its bytes per stored point, and the whole run
//    against the same grid without woods (whose map block is all but empty: the routing-only
//    time).
//
// Usage: bench_gdf_compile [n ...] [--areas b] [--dir folder] [--runs k] [--console path] [--keep] [--navteq]
//    --keep leaves each grid's folder (grid.db, grid.qvf of the last staged run) in place.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Platform/RunCleanup.h"
#include "Platform/TempClusterDb.h"
#include "QVFCreatorCustomerApp/CustomerApp.h"
#include "VyCommon/XLogger.h"
#include "bench/common/ConsoleRun.h"
#include "tests/gdf_builder/GDFBuilder.h"
#include "tests/gdf_builder/MapDrawingScenarios.h"
#include "tests/gdf_builder/NavteqTown.h"
#include "tests/gdf_builder/TeleAtlasTown.h"
#include "tests/qvf_frame/qvf_file_reader.h"
#include "tests/qvf_frame/qvf_map_reader.h"

namespace fs = std::filesystem;

namespace {

using qvfbench::Now;
using qvfbench::ProcessRun;

// The phases of a compile and the log line each starts with.
struct Phase {
    const char* name;
    const char* line;
};
const Phase kPhases[] = {
    {"set-up (databases, store, countries)", nullptr},
    {"roads and ferries", "Start importing GDF..."},
    {"indexes and border nodes", "Creating index for DbRoutingEdge..."},
    {"connection matrices, step 1", "Creating connection matrices step 1 ..."},
    {"clusters", "Creating clusters..."},
    {"connection matrices, step 2", "Creating connection matrices step 2 ..."},
    {"manoeuvres", "Creating manoeuvres..."},
    {"edge order", "Correct edge order..."},
    {"map drawing import, TMC", "Start creating map ..."},
    {"export", "Opening cluster database: "},
    {"map drawing block, POIs, index pass 2", "Creating map drawing clusters ..."},
};
constexpr size_t kMapBlockPhase = 10;
constexpr size_t kPhaseCount = sizeof kPhases / sizeof kPhases[0];

// --phases: the console run of main.cpp with every log line on standard error, stamped.
class StampedLines : public XLoggerListener {
public:
    explicit StampedLines(double start) : m_start(start) {}
    void OnLogLine(const char* text) override { std::fprintf(stderr, "%.6f %s\n", Now() - m_start, text); }

private:
    double m_start;
};

int RunPhases(int argc, char** argv)
{
    const double start = Now();
    StampedLines lines(start);
    XLogger* log = XLogger::Instance();
    log->SetMasks(0x1FFFFFFF, 0);
    log->Open(&lines, nullptr);
    uint32_t code = kRunFailed;
    {
        TempClusterDb clusterDb;
        CustomerApp app(std::vector<std::string>(argv, argv + argc), clusterDb.DatabasePath());
        app.Configure();
        code = app.Execute();
        clusterDb.Remove();
    }
    RunCleanup::RemoveAll();
    std::fprintf(stderr, "%.6f END\n", Now() - start);
    log->Reset();
    return ProcessExitStatus(code);
}

// A folder for one compile, without the map file of an earlier one.
void Prepare(const std::string& dir)
{
    qvfbench::PrepareCompileFolder(dir);
    fs::remove(dir + "/grid.qvf");
}

// Phase durations from the stamped lines of a --phases run; false when a phase is missing.
bool ReadPhases(const std::string& file, std::vector<double>& seconds, double& total)
{
    std::ifstream in(file);
    std::string line;
    std::vector<double> starts(kPhaseCount, -1);
    starts[0] = 0;
    total = -1;
    while (std::getline(in, line)) {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos)
            continue;
        const double t = std::strtod(line.c_str(), nullptr);
        const std::string text = line.substr(blank + 1);
        if (text == "END")
            total = t;
        for (size_t p = 1; p < kPhaseCount; ++p)
            if (starts[p] < 0 && text.rfind(kPhases[p].line, 0) == 0)
                starts[p] = t;
    }
    if (total < 0)
        return false;
    seconds.assign(kPhaseCount, 0);
    for (size_t p = 0; p < kPhaseCount; ++p) {
        if (starts[p] < 0)
            return false;
        const double end = p + 1 < kPhaseCount ? starts[p + 1] : total;
        seconds[p] = end - starts[p];
    }
    return true;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The map drawing block of a map file: clusters, stored bytes (zoom table and clusters), points.
struct MapFigures {
    bool ok = false;
    uint64_t clusters = 0, bytes = 0, points = 0;
};

MapFigures ReadMapFigures(const std::string& path)
{
    MapFigures m;
    qvftest::QVFFileReader r;
    qvftest::MapBlock block;
    std::string error;
    if (!r.Load(path) || !qvftest::ReadMapBlock(r, block, error)) {
        std::printf("  map block of %s unreadable: %s\n", path.c_str(), error.c_str());
        return m;
    }
    m.bytes = 32;
    for (const qvftest::MapBlock::Cluster& c : block.clusters) {
        ++m.clusters;
        m.bytes += c.entry.size;
        for (const qvftest::MapPolygonRecord& p : c.record.polygons)
            m.points += p.steps.size() + 1;
        for (const qvftest::MapEdgeRecord& e : c.record.edges)
            m.points += e.points.size();
        m.points += c.record.points.size();
    }
    m.ok = true;
    return m;
}

struct Figures {
    int n = 0;
    bool navteq = false;
    int areaBlocks = 0; // 0: the plain grid
    uint64_t segments = 0;
    bool ok = false;
    double total = 0, phasesTotal = 0, peakMB = 0, bytesPerSegment = 0;
    uint64_t fileBytes = 0;
    std::vector<double> phases;
    MapFigures map;
};

Figures Measure(const std::string& self, const std::string& console, const std::string& root, int n, int areaBlocks,
                int runs, bool keep, bool navteq)
{
    Figures f;
    f.n = n;
    f.areaBlocks = areaBlocks;
    f.navteq = navteq;
    f.segments = 2ull * uint64_t(n) * uint64_t(n - 1);
    const std::string dir = root + (navteq ? "/nt-grid-" : "/grid-") + std::to_string(n) + (areaBlocks ? "-woods" : "");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const double w0 = Now();
    int32_t areas = 0;
    {
        GDFBuilder b(navteq ? GDFBuilder::Navteq : GDFBuilder::TeleAtlas);
        if (navteq)
            WriteNavteqGrid(b, n, 100);
        else if (areaBlocks > 0)
            areas = WriteMapDrawingTown(b, n, 100, areaBlocks, 7120);
        else
            WriteTeleAtlasGrid(b, n, 100);
        b.WriteFile(dir + "/grid.db");
    }
    std::printf("%s%d x %d grid: %llu road elements, %d woods, GDF database written in %.1f s (%llu bytes)\n",
                navteq ? "Navteq " : "", n, n, (unsigned long long)f.segments, int(areas), Now() - w0,
                (unsigned long long)fs::file_size(dir + "/grid.db"));
    std::fflush(stdout);
    std::vector<double> totals, peaks, phaseTotals;
    std::vector<std::vector<double>> phases(kPhaseCount);
    const std::vector<std::string> args = {"-g", "grid.db", "-o", "grid.qvf"};
    for (int k = 0; k < runs; ++k) {
        Prepare(dir);
        std::vector<std::string> real = {console};
        real.insert(real.end(), args.begin(), args.end());
        ProcessRun r = qvfbench::RunInFolder(real, dir, dir + "/console.txt");
        if (!r.ok) {
            std::printf("  run %d: the console program failed (see %s/console.txt)\n", k + 1, dir.c_str());
            return f;
        }
        f.fileBytes = fs::file_size(dir + "/grid.qvf");
        if (k == 0)
            f.map = ReadMapFigures(dir + "/grid.qvf");
        totals.push_back(r.seconds);
        peaks.push_back(double(r.peakKiB) * 1024.0 / 1e6);

        Prepare(dir);
        std::vector<std::string> staged = {self, "--phases"};
        staged.insert(staged.end(), args.begin(), args.end());
        ProcessRun s = qvfbench::RunInFolder(staged, dir, dir + "/phases.txt");
        std::vector<double> seconds;
        double total = 0;
        if (!s.ok || !ReadPhases(dir + "/phases.txt", seconds, total)) {
            std::printf("  run %d: the staged run failed or lacks a phase (see %s/phases.txt)\n", k + 1, dir.c_str());
            return f;
        }
        for (size_t p = 0; p < kPhaseCount; ++p)
            phases[p].push_back(seconds[p]);
        phaseTotals.push_back(total);
        std::printf("  run %d: %.3f s, peak %.0f MB, %llu bytes\n", k + 1, r.seconds, peaks.back(),
                    (unsigned long long)f.fileBytes);
        std::fflush(stdout);
    }
    f.total = Median(totals);
    f.peakMB = Median(peaks);
    f.phasesTotal = Median(phaseTotals);
    for (size_t p = 0; p < kPhaseCount; ++p)
        f.phases.push_back(Median(phases[p]));
    f.bytesPerSegment = double(f.fileBytes) / double(f.segments);
    f.ok = true;
    if (!keep)
        fs::remove_all(dir);
    return f;
}

void Print(const Figures& f)
{
    if (!f.ok) {
        std::printf("%s%d x %d grid: no figures\n", f.navteq ? "Navteq " : "", f.n, f.n);
        return;
    }
    std::printf("%s%d x %d grid%s (%d junctions, %llu road elements), medians:\n", f.navteq ? "Navteq " : "", f.n,
                f.n, f.areaBlocks ? " with woods" : "", f.n * f.n, (unsigned long long)f.segments);
    for (size_t p = 0; p < kPhaseCount; ++p)
        std::printf("  %-40s %8.3f s\n", kPhases[p].name, f.phases[p]);
    std::printf("  %-40s %8.3f s\n", "all phases (staged run)", f.phasesTotal);
    std::printf("  %-40s %8.3f s\n", "end to end (console program)", f.total);
    std::printf("  %-40s %8.0f MB\n", "peak memory (console program)", f.peakMB);
    std::printf("  %-40s %8llu bytes, %.2f bytes per road element\n", "map file", (unsigned long long)f.fileBytes,
                f.bytesPerSegment);
    if (f.map.ok) {
        const double seconds = f.phases[kMapBlockPhase];
        std::printf("  %-40s %8llu clusters, %.0f clusters/s of its phase\n", "map drawing block",
                    (unsigned long long)f.map.clusters, seconds > 0 ? double(f.map.clusters) / seconds : 0.0);
        std::printf("  %-40s %8llu bytes, %llu points, %.2f bytes per point\n", "", (unsigned long long)f.map.bytes,
                    (unsigned long long)f.map.points,
                    f.map.points ? double(f.map.bytes) / double(f.map.points) : 0.0);
    }
}

void PrintLoadAverage(const char* when)
{
    char buf[128] = {0};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(buf, sizeof buf, f))
            buf[0] = 0;
        std::fclose(f);
    }
    std::printf("load average %s: %s%s", when, buf, std::strchr(buf, '\n') ? "" : "\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--phases") == 0)
        return RunPhases(argc - 2, argv + 2);
    std::vector<int> sizes;
    std::string dir = fs::temp_directory_path().string() + "/bench_gdf_compile";
    std::string console = QVF_CONSOLE_PROGRAM;
    int runs = 3;
    int areaBlocks = 0;
    bool keep = false, navteq = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--console" && i + 1 < argc)
            console = argv[++i];
        else if (a == "--areas" && i + 1 < argc)
            areaBlocks = std::max(1, std::atoi(argv[++i]));
        else if (a == "--keep")
            keep = true;
        else if (a == "--navteq")
            navteq = true;
        else
            sizes.push_back(std::atoi(a.c_str()));
    }
    if (sizes.empty())
        sizes = {300, 150};
    const std::string self = fs::canonical("/proc/self/exe").string();
    std::printf("processors available: %ld; ", sysconf(_SC_NPROCESSORS_ONLN));
    PrintLoadAverage("at start");
    std::vector<Figures> all;
    for (int n : sizes) {
        if (n < 2) {
            std::printf("grid size %d skipped: at least 2 junctions a side\n", n);
            continue;
        }
        all.push_back(Measure(self, console, dir, n, 0, runs, keep, false));
        Print(all.back());
        std::fflush(stdout);
        const Figures plain = all.back();
        if (navteq) {
            all.push_back(Measure(self, console, dir, n, 0, runs, keep, true));
            Print(all.back());
            const Figures& nt = all.back();
            if (plain.ok && nt.ok && plain.total > 0 && plain.peakMB > 0) {
                std::printf("aim: Navteq %d x %d within 1.2 times the TeleAtlas time: %.2f times %s\n", n, n,
                            nt.total / plain.total, nt.total <= 1.2 * plain.total ? "met" : "NOT met");
                std::printf("aim: Navteq %d x %d within 1.2 times the TeleAtlas memory: %.2f times %s\n", n, n,
                            nt.peakMB / plain.peakMB, nt.peakMB <= 1.2 * plain.peakMB ? "met" : "NOT met");
            }
            std::fflush(stdout);
        }
        if (areaBlocks > 0) {
            all.push_back(Measure(self, console, dir, n, areaBlocks, runs, keep, false));
            Print(all.back());
            if (plain.ok && all.back().ok && plain.total > 0)
                std::printf("  whole run with woods against the routing-only grid: %.3f s / %.3f s = %.2f times\n",
                            all.back().total, plain.total, all.back().total / plain.total);
            std::fflush(stdout);
        }
    }
    const Figures* large = nullptr;
    const Figures* small = nullptr;
    for (const Figures& f : all) {
        if (f.ok && !f.navteq && f.n == 300 && f.areaBlocks == 0)
            large = &f;
        if (f.ok && !f.navteq && f.n == 150 && f.areaBlocks == 0)
            small = &f;
    }
    if (large) {
        std::printf("aim: 300 x 300 end to end under 2 s: %.3f s %s\n", large->total, large->total < 2 ? "met" : "NOT met");
        std::printf("aim: under 300 MB peak memory: %.0f MB %s\n", large->peakMB, large->peakMB < 300 ? "met" : "NOT met");
        std::printf("aim: fewer than 12 bytes per road element: %.2f %s\n", large->bytesPerSegment,
                    large->bytesPerSegment < 12 ? "met" : "NOT met");
    }
    if (large && small && small->total > 0)
        std::printf("aim: at most 5 times the 150 x 150 time: %.2f times %s\n", large->total / small->total,
                    large->total / small->total <= 5 ? "met" : "NOT met");
    PrintLoadAverage("at the end");
    return 0;
}
