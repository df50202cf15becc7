// GDF databases compiled end to end by the console program (`-g grid.db -o grid.qvf`), each
// compile a process of its own in a folder of its own with a fresh permanent-ID store; the
// figures are the medians of the runs (default three).
//
// The complete grid (the default; tests/gdf_builder/CompleteGrid.h): n x n junctions (default
// 300 x 300: 90,000 junctions, 179,400 road elements), a street name per row and per column,
// house numbers on every road element, a forest, lake or park in every block of 3 x 3 cells, an
// order-8 area with a postal code per 30 x 30 district, a state per half, a POI at every tenth
// junction, RDS-TMC codes with the exchange files of their location table on the outer ring:
// every import step and every block of the map file has work. Printed per grid:
//  - end to end: the console program itself (QVFCreatorCustomerApp), wall time from the start of
//    the process to its end, processor time (user and system, all threads) and peak resident
//    memory from the kernel (wait4), and processor microseconds per road element;
//  - per phase (each import step and export block): the same compile once more per run through
//    the console's application object in a process of its own (this program started again with
//    --phases), every log line stamped with the wall and processor time since the start; a phase
//    runs from its first line to the next phase's; wall and processor seconds and processor
//    microseconds per road element;
//  - the map file: its bytes per road element, and each block's bytes (from the run's
//    statistics), bytes per road element and share of the file;
//  - what the blocks hold, from the run's summary lines.
// Options:
//  --navteq     also the Navteq flavour of each grid;
//  --two-cores  each compile once more per run on the first two of the processors this program
//               may use (as `taskset -c 0,1` would pin it), and the ratio to the full runs;
//  --peer       the same complete grid as OpenStreetMap XML (bench/gdf_compile/OsmGrid.h)
//               compiled by mkgmap with routing (--route), its address index (--index) and
//               house numbers (--housenumbers) into one device file (--gmapsupp); both times,
//               peak memories and file sizes and their ratios (and with --two-cores both on two
//               processors). mkgmap is the Debian package of that name (a compiler of routable
//               device maps from OpenStreetMap data, a Java program): `apt-get install mkgmap`.
//               It runs with the Java runtime's default heap limit (a quarter of the memory)
//               unless --peer-heap names one (e.g. 12g, handed over as JAVA_TOOL_OPTIONS=-Xmx12g).
//               The bench only needs it with --peer; ./test.sh never does.
//  --plain      the road grid alone instead (routing only, what this bench measured first,
//               default 300 x 300 and 150 x 150); with --areas b the grid once more with one wood
//               in every block of b x b cells (the town of the map drawing bench), its map drawing
//               block read back with the tests' reader: clusters per second of the map block
//               phase, bytes per stored point, the whole run against the routing-only grid.
//
// Usage: bench_gdf_compile [n ...] [--navteq] [--two-cores] [--peer] [--plain] [--areas b]
//            [--runs k] [--dir folder] [--console path] [--mkgmap path] [--peer-heap size] [--keep]
//    --keep leaves each grid's folder (grid.db, grid.qvf of the last staged run, grid.osm and
//    mkgmap's output) in place.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "Platform/RunCleanup.h"
#include "Platform/TempClusterDb.h"
#include "QVFCreatorCustomerApp/CustomerApp.h"
#include "VyCommon/XLogger.h"
#include "bench/common/ConsoleRun.h"
#include "bench/gdf_compile/OsmGrid.h"
#include "tests/gdf_builder/CompleteGrid.h"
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

// The phases of a compile and the log line each starts with, in the order they run; a phase the
// run leaves out (no POI block without POIs) is absent.
struct Phase {
    const char* name;
    const char* line;
};
const Phase kPhases[] = {
    {"set-up (databases, store, countries)", nullptr},
    {"routing: roads and ferries", "Start importing GDF..."},
    {"routing: indexes and border nodes", "Creating index for DbRoutingEdge..."},
    {"routing: connection matrices, step 1", "Creating connection matrices step 1 ..."},
    {"routing: clusters", "Creating clusters..."},
    {"routing: connection matrices, step 2", "Creating connection matrices step 2 ..."},
    {"routing: manoeuvres", "Creating manoeuvres..."},
    {"routing: edge order", "Correct edge order..."},
    {"geocoding: hierarchy", "Start Geocoding..."},
    {"geocoding: post-processing", "PostProcessing Country:"},
    {"map drawing import", "Start creating map ..."},
    {"POI import", "Start creating POIs ..."},
    {"TMC import", "Start TMC..."},
    {"export: set-up, index pass 1", "Opening cluster database: "},
    {"export: routing and guidance block", "Start exporting routing and guidance cluster ..."},
    {"export: road-name block", "Roadname block starts at offset"},
    {"export: map drawing block", "Map block starts at offset"},
    {"export: geocoding and TMC block", "Geocoding block starts at offset"},
    {"export: POI block", "POI block starts at offset"},
    {"export: index pass 2, statistics", "Creating routing and guidance index pass 2"},
};
constexpr size_t kPhaseCount = sizeof kPhases / sizeof kPhases[0];
constexpr size_t kFirstExportPhase = 13;
constexpr size_t kMapBlockPhase = 16;

// The summary lines of a run that tell what its blocks hold.
const char* const kSummaryLines[] = {"Roads and ferries: ",    "Routing network: ",   "# of streets (~): ",
                                     "Map drawing: ",          " real POIs and ",     " POIs have edge references",
                                     "TMC locations: ",        "TMC part: ",          "Routing and guidance block: ",
                                     "Road-name block: ",      "Map drawing block: ", "Complete size of ",
                                     "Warning: StartTMCExport"};

// --phases: the console run of main.cpp with every log line on standard error, stamped with the
// wall and the processor time since the start.
class StampedLines : public XLoggerListener {
public:
    StampedLines(double start, double cpuStart) : m_start(start), m_cpuStart(cpuStart) {}
    void OnLogLine(const char* text) override
    {
        std::fprintf(stderr, "%.6f %.6f %s\n", Now() - m_start, qvfbench::CpuSeconds() - m_cpuStart, text);
    }

private:
    double m_start, m_cpuStart;
};

int RunPhases(int argc, char** argv)
{
    const double start = Now(), cpuStart = qvfbench::CpuSeconds();
    StampedLines lines(start, cpuStart);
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
    std::fprintf(stderr, "%.6f %.6f END\n", Now() - start, qvfbench::CpuSeconds() - cpuStart);
    log->Reset();
    return ProcessExitStatus(code);
}

// A folder for one compile, without the map file of an earlier one.
void Prepare(const std::string& dir)
{
    qvfbench::PrepareCompileFolder(dir);
    fs::remove(dir + "/grid.qvf");
}

// What a --phases run printed: each phase's wall and processor seconds (-1: absent), the
// blocks' sizes of its statistics, its summary lines.
struct Staged {
    std::vector<double> wall, cpu;
    double total = -1, totalCpu = -1;
    std::vector<std::pair<std::string, uint64_t>> blocks;
    std::vector<std::string> summary;
};

bool ReadStaged(const std::string& file, Staged& out)
{
    std::ifstream in(file);
    std::string line;
    std::vector<double> startWall(kPhaseCount, -1), startCpu(kPhaseCount, -1);
    startWall[0] = startCpu[0] = 0;
    size_t current = 0;
    bool statistics = false;
    out = Staged();
    while (std::getline(in, line)) {
        char* end = nullptr;
        const double t = std::strtod(line.c_str(), &end);
        const double c = std::strtod(end, &end);
        if (end == nullptr || *end != ' ')
            continue;
        const std::string text(end + 1);
        if (text == "END") {
            out.total = t;
            out.totalCpu = c;
            continue;
        }
        for (size_t p = current + 1; p < kPhaseCount; ++p)
            if (text.rfind(kPhases[p].line, 0) == 0) {
                startWall[p] = t;
                startCpu[p] = c;
                current = p;
                break;
            }
        if (text == "Statistics:")
            statistics = true;
        // "Routing/Guidance block size: 46407 Bytes (58%)", "Map block size             : 32 Bytes (0%)"
        const size_t colon = text.find(": ");
        if (statistics && colon != std::string::npos && text.find(" Bytes", colon) != std::string::npos) {
            std::string name = text.substr(0, colon);
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
            if (name.size() > 5 && name.compare(name.size() - 5, 5, " size") == 0) {
                name.resize(name.size() - 5);
                out.blocks.emplace_back(name, std::strtoull(text.c_str() + colon + 2, nullptr, 10));
            }
        }
        for (const char* s : kSummaryLines)
            if (text.find(s) != std::string::npos && (s[0] == ' ' || text.rfind(s, 0) == 0)) {
                out.summary.push_back(text);
                break;
            }
    }
    if (out.total < 0)
        return false;
    out.wall.assign(kPhaseCount, -1);
    out.cpu.assign(kPhaseCount, -1);
    for (size_t p = 0; p < kPhaseCount; ++p) {
        if (startWall[p] < 0)
            continue;
        size_t next = p + 1;
        while (next < kPhaseCount && startWall[next] < 0)
            ++next;
        out.wall[p] = (next < kPhaseCount ? startWall[next] : out.total) - startWall[p];
        out.cpu[p] = (next < kPhaseCount ? startCpu[next] : out.totalCpu) - startCpu[p];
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

enum class Town { Plain, Woods, Complete };

struct Options {
    std::string self, console, root, mkgmap, peerHeap;
    int runs = 3;
    int areaBlocks = 0;
    bool keep = false, twoCores = false;
};

// The medians of a set of runs of one program.
struct RunFigures {
    bool ok = false;
    double wall = 0, cpu = 0, peakMB = 0;
    void Take(const std::vector<ProcessRun>& runs)
    {
        std::vector<double> w, c, p;
        for (const ProcessRun& r : runs) {
            w.push_back(r.seconds);
            c.push_back(r.cpuSeconds);
            p.push_back(double(r.peakKiB) * 1024.0 / 1e6);
        }
        wall = Median(w);
        cpu = Median(c);
        peakMB = Median(p);
        ok = !runs.empty();
    }
};

struct Figures {
    int n = 0;
    bool navteq = false;
    Town town = Town::Plain;
    uint64_t segments = 0;
    bool ok = false;
    RunFigures all, two;
    double phasesTotal = 0, phasesCpu = 0;
    uint64_t fileBytes = 0;
    std::vector<double> phases, phasesCpuSeconds; // medians, -1: absent
    Staged last;                                  // blocks and summary of the last staged run
    MapFigures map;
};

std::string Label(const Figures& f)
{
    const char* town = f.town == Town::Complete ? " complete grid"
                       : f.town == Town::Woods  ? " grid with woods"
                                                : " grid";
    return std::string(f.navteq ? "Navteq " : "") + std::to_string(f.n) + " x " + std::to_string(f.n) + town;
}

// Writes the town's GDF database (and the complete grid's location table) into dir.
void WriteTown(const std::string& dir, int n, Town town, int areaBlocks, bool navteq)
{
    const double w0 = Now();
    GDFBuilder b(navteq ? GDFBuilder::Navteq : GDFBuilder::TeleAtlas);
    int32_t areas = 0;
    if (town == Town::Complete) {
        const CompleteGrid grid(n);
        grid.Write(b);
        grid.WriteLocationTables(dir + "/work/Celdrith/" + CompleteGrid::TableFolder(), b.GetFlavour());
        std::printf("%s%d x %d complete grid: %lld road elements, %d areas, %d districts, %lld POIs, %d TMC "
                    "locations; ",
                    navteq ? "Navteq " : "", n, n, (long long)grid.SegmentCount(), grid.AreaCount(),
                    grid.DistrictCount(), (long long)grid.PoiCount(), grid.RingLength());
    } else if (navteq) {
        WriteNavteqGrid(b, n, 100);
    } else if (town == Town::Woods) {
        areas = WriteMapDrawingTown(b, n, 100, areaBlocks, 7120);
    } else {
        WriteTeleAtlasGrid(b, n, 100);
    }
    b.WriteFile(dir + "/grid.db");
    if (town != Town::Complete)
        std::printf("%s%d x %d grid: %llu road elements, %d woods; ", navteq ? "Navteq " : "", n, n,
                    2ull * uint64_t(n) * uint64_t(n - 1), int(areas));
    std::printf("GDF database written in %.1f s (%llu bytes)\n", Now() - w0,
                (unsigned long long)fs::file_size(dir + "/grid.db"));
    std::fflush(stdout);
}

Figures Measure(const Options& o, int n, Town town, bool navteq)
{
    Figures f;
    f.n = n;
    f.town = town;
    f.navteq = navteq;
    f.segments = 2ull * uint64_t(n) * uint64_t(n - 1);
    const std::string dir = o.root + (navteq ? "/nt-" : "/") + (town == Town::Complete ? "complete-" : "grid-") +
                            std::to_string(n) + (town == Town::Woods ? "-woods" : "");
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The town is built in a process of its own: this one stays small, so the console runs'
    // peaks are their own.
    if (!qvfbench::RunInChildProcess([&] {
            WriteTown(dir, n, town, o.areaBlocks, navteq);
            return true;
        })) {
        std::printf("  the town could not be written in %s\n", dir.c_str());
        return f;
    }
    std::vector<ProcessRun> real, two;
    std::vector<double> phaseTotals, phaseCpus;
    std::vector<std::vector<double>> phases(kPhaseCount), cpus(kPhaseCount);
    const std::vector<std::string> args = {"-g", "grid.db", "-o", "grid.qvf"};
    std::vector<std::string> console = {o.console};
    console.insert(console.end(), args.begin(), args.end());
    for (int k = 0; k < o.runs; ++k) {
        Prepare(dir);
        const ProcessRun r = qvfbench::RunInFolder(console, dir, dir + "/console.txt");
        if (!r.ok) {
            std::printf("  run %d: the console program failed (see %s/console.txt)\n", k + 1, dir.c_str());
            return f;
        }
        f.fileBytes = fs::file_size(dir + "/grid.qvf");
        if (k == 0 && town == Town::Woods)
            f.map = ReadMapFigures(dir + "/grid.qvf");
        real.push_back(r);

        Prepare(dir);
        std::vector<std::string> staged = {o.self, "--phases"};
        staged.insert(staged.end(), args.begin(), args.end());
        const ProcessRun s = qvfbench::RunInFolder(staged, dir, dir + "/phases.txt");
        if (!s.ok || !ReadStaged(dir + "/phases.txt", f.last)) {
            std::printf("  run %d: the staged run failed (see %s/phases.txt)\n", k + 1, dir.c_str());
            return f;
        }
        for (size_t p = 0; p < kPhaseCount; ++p) {
            phases[p].push_back(f.last.wall[p]);
            cpus[p].push_back(f.last.cpu[p]);
        }
        phaseTotals.push_back(f.last.total);
        phaseCpus.push_back(f.last.totalCpu);
        std::printf("  run %d: %.3f s, CPU %.3f s, peak %.0f MB, %llu bytes", k + 1, r.seconds, r.cpuSeconds,
                    double(r.peakKiB) * 1024.0 / 1e6, (unsigned long long)f.fileBytes);
        if (o.twoCores) {
            Prepare(dir);
            const ProcessRun t = qvfbench::RunInFolder(console, dir, dir + "/console-2.txt", 2);
            if (!t.ok) {
                std::printf("\n  run %d on two processors failed (see %s/console-2.txt)\n", k + 1, dir.c_str());
                return f;
            }
            two.push_back(t);
            std::printf("; on two processors %.3f s, CPU %.3f s, peak %.0f MB", t.seconds, t.cpuSeconds,
                        double(t.peakKiB) * 1024.0 / 1e6);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    f.all.Take(real);
    if (o.twoCores)
        f.two.Take(two);
    f.phasesTotal = Median(phaseTotals);
    f.phasesCpu = Median(phaseCpus);
    for (size_t p = 0; p < kPhaseCount; ++p) {
        f.phases.push_back(Median(phases[p]));
        f.phasesCpuSeconds.push_back(Median(cpus[p]));
    }
    f.ok = true;
    if (!o.keep)
        fs::remove_all(dir);
    return f;
}

double PerSegmentMicro(double seconds, uint64_t segments)
{
    return segments ? seconds * 1e6 / double(segments) : 0.0;
}

void Print(const Figures& f, int runs)
{
    if (!f.ok) {
        std::printf("%s: no figures\n", Label(f).c_str());
        return;
    }
    std::printf("%s (%d junctions, %llu road elements), medians of %d:\n", Label(f).c_str(), f.n * f.n,
                (unsigned long long)f.segments, runs);
    if (f.town == Town::Complete) {
        for (const std::string& s : f.last.summary)
            std::printf("  | %s\n", s.c_str());
    }
    std::printf("  %-40s %9s %9s %14s\n", "phase", "wall s", "CPU s", "CPU us/element");
    for (size_t p = 0; p < kPhaseCount; ++p) {
        if (f.phases[p] < 0 && f.phasesCpuSeconds[p] < 0) {
            std::printf("  %-40s %9s\n", kPhases[p].name, "-");
            continue;
        }
        std::printf("  %-40s %9.3f %9.3f %14.2f\n", kPhases[p].name, f.phases[p], f.phasesCpuSeconds[p],
                    PerSegmentMicro(f.phasesCpuSeconds[p], f.segments));
    }
    double importCpu = 0, exportCpu = 0;
    for (size_t p = 0; p < kPhaseCount; ++p)
        if (f.phasesCpuSeconds[p] > 0)
            (p < kFirstExportPhase ? importCpu : exportCpu) += f.phasesCpuSeconds[p];
    std::printf("  %-40s %9s %9.3f %14.2f\n", "import steps", "", importCpu, PerSegmentMicro(importCpu, f.segments));
    std::printf("  %-40s %9s %9.3f %14.2f\n", "export blocks", "", exportCpu, PerSegmentMicro(exportCpu, f.segments));
    std::printf("  %-40s %9.3f %9.3f %14.2f\n", "all phases (staged run)", f.phasesTotal, f.phasesCpu,
                PerSegmentMicro(f.phasesCpu, f.segments));
    std::printf("  %-40s %9.3f %9.3f %14.2f\n", "end to end (console program)", f.all.wall, f.all.cpu,
                PerSegmentMicro(f.all.cpu, f.segments));
    std::printf("  %-40s %9.0f MB\n", "peak memory (console program)", f.all.peakMB);
    if (f.two.ok)
        std::printf("  %-40s %9.3f %9.3f %14.2f   peak %.0f MB, %.2f times the wall time on all\n",
                    "end to end on two processors", f.two.wall, f.two.cpu, PerSegmentMicro(f.two.cpu, f.segments),
                    f.two.peakMB, f.all.wall > 0 ? f.two.wall / f.all.wall : 0.0);
    std::printf("  %-40s %9llu bytes, %.2f bytes per road element\n", "map file", (unsigned long long)f.fileBytes,
                double(f.fileBytes) / double(f.segments));
    uint64_t sum = 0;
    for (const auto& [name, bytes] : f.last.blocks)
        sum += bytes;
    for (const auto& [name, bytes] : f.last.blocks)
        std::printf("    %-38s %9llu bytes, %6.2f bytes per road element, %5.1f %%\n", name.c_str(),
                    (unsigned long long)bytes, double(bytes) / double(f.segments),
                    sum ? 100.0 * double(bytes) / double(sum) : 0.0);
    if (f.map.ok) {
        const double seconds = f.phases[kMapBlockPhase];
        std::printf("  %-40s %9llu clusters, %.0f clusters/s of its phase\n", "map drawing block",
                    (unsigned long long)f.map.clusters, seconds > 0 ? double(f.map.clusters) / seconds : 0.0);
        std::printf("  %-40s %9llu bytes, %llu points, %.2f bytes per point\n", "", (unsigned long long)f.map.bytes,
                    (unsigned long long)f.map.points, f.map.points ? double(f.map.bytes) / double(f.map.points) : 0.0);
    }
}

// The peer: mkgmap on the complete grid written as OpenStreetMap data.
struct PeerFigures {
    int n = 0;
    bool ok = false;
    RunFigures all, two;
    uint64_t osmBytes = 0, tileBytes = 0, deviceBytes = 0;
    OsmGridCounts counts;
};

uint64_t FileSize(const std::string& path)
{
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : uint64_t(size);
}

PeerFigures RunPeer(const Options& o, int n)
{
    PeerFigures p;
    p.n = n;
    const std::string dir = o.root + "/peer-" + std::to_string(n);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const double w0 = Now();
    const CompleteGrid grid(n);
    if (!WriteOsmGrid(grid, dir + "/grid.osm", p.counts))
        return p;
    p.osmBytes = FileSize(dir + "/grid.osm");
    std::printf("%d x %d complete grid as OpenStreetMap data: %llu nodes (%llu of them house numbers, %llu POIs), "
                "%llu ways (%llu streets, %llu areas), written in %.1f s (%llu bytes)\n",
                n, n, (unsigned long long)p.counts.nodes, (unsigned long long)p.counts.addressNodes,
                (unsigned long long)p.counts.pois, (unsigned long long)p.counts.ways,
                (unsigned long long)p.counts.streetWays, (unsigned long long)p.counts.areas, Now() - w0,
                (unsigned long long)p.osmBytes);
    std::printf("  mkgmap: %s, Java heap limit %s\n", o.mkgmap.c_str(),
                o.peerHeap.empty() ? "the runtime's default" : ("-Xmx" + o.peerHeap).c_str());
    std::fflush(stdout);
    const std::vector<std::string> args = {o.mkgmap,
                                           "--route",
                                           "--index",
                                           "--housenumbers",
                                           "--gmapsupp",
                                           "--output-dir=" + dir + "/out",
                                           "--mapname=63240001",
                                           "--description=complete grid",
                                           dir + "/grid.osm"};
    std::vector<ProcessRun> real, two;
    if (!o.peerHeap.empty())
        setenv("JAVA_TOOL_OPTIONS", ("-Xmx" + o.peerHeap).c_str(), 1);
    struct HeapOption {
        bool set;
        ~HeapOption()
        {
            if (set)
                unsetenv("JAVA_TOOL_OPTIONS");
        }
    } heap{!o.peerHeap.empty()};
    for (int k = 0; k < o.runs; ++k) {
        for (int pass = 0; pass < (o.twoCores ? 2 : 1); ++pass) {
            fs::remove_all(dir + "/out");
            const std::string out = dir + (pass ? "/mkgmap-2.txt" : "/mkgmap.txt");
            const ProcessRun r = qvfbench::RunInFolder(args, dir, out, pass ? 2 : 0);
            if (!r.ok || FileSize(dir + "/out/gmapsupp.img") == 0) {
                std::printf("  mkgmap run %d failed (see %s)\n", k + 1, out.c_str());
                return p;
            }
            (pass ? two : real).push_back(r);
            std::printf("  mkgmap run %d%s: %.3f s, CPU %.3f s, peak %.0f MB\n", k + 1,
                        pass ? " on two processors" : "", r.seconds, r.cpuSeconds, double(r.peakKiB) * 1024.0 / 1e6);
            std::fflush(stdout);
        }
    }
    p.tileBytes = FileSize(dir + "/out/63240001.img");
    p.deviceBytes = FileSize(dir + "/out/gmapsupp.img");
    p.all.Take(real);
    if (o.twoCores)
        p.two.Take(two);
    p.ok = true;
    if (!o.keep)
        fs::remove_all(dir);
    return p;
}

void PrintComparison(const Figures& f, const PeerFigures& p)
{
    if (!f.ok || !p.ok)
        return;
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("%d x %d complete grid against mkgmap (medians):\n", f.n, f.n);
    std::printf("  %-28s %12s %12s %8s\n", "", "console", "mkgmap", "ratio");
    std::printf("  %-28s %12.3f %12.3f %8.2f\n", "wall s", f.all.wall, p.all.wall, ratio(f.all.wall, p.all.wall));
    std::printf("  %-28s %12.3f %12.3f %8.2f\n", "CPU s", f.all.cpu, p.all.cpu, ratio(f.all.cpu, p.all.cpu));
    std::printf("  %-28s %12.0f %12.0f %8.2f\n", "peak memory MB", f.all.peakMB, p.all.peakMB,
                ratio(f.all.peakMB, p.all.peakMB));
    if (f.two.ok && p.two.ok)
        std::printf("  %-28s %12.3f %12.3f %8.2f\n", "wall s on two processors", f.two.wall, p.two.wall,
                    ratio(f.two.wall, p.two.wall));
    std::printf("  %-28s %12llu %12llu %8.2f   (mkgmap: gmapsupp.img, map and index; its tile alone %llu bytes)\n",
                "file bytes", (unsigned long long)f.fileBytes, (unsigned long long)p.deviceBytes,
                ratio(double(f.fileBytes), double(p.deviceBytes)), (unsigned long long)p.tileBytes);
    std::printf("  %-28s %12.2f %12.2f\n", "bytes per road element", double(f.fileBytes) / double(f.segments),
                double(p.deviceBytes) / double(f.segments));
    std::printf("  (mkgmap gets no TMC codes: OpenStreetMap data have no place for them)\n");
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

// The path of a program named on the search path, or the name when it contains a slash.
std::string FindProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= list.size()) {
        const size_t colon = std::min(list.find(':', start), list.size());
        const std::string candidate = list.substr(start, colon - start) + "/" + name;
        if (colon > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = colon + 1;
    }
    return "";
}

void Aim(const char* what, double value, const char* unit, bool met)
{
    std::printf("aim: %s: %.2f%s %s\n", what, value, unit, met ? "met" : "NOT met");
}

void PrintCompleteAims(const std::vector<Figures>& all, const std::vector<PeerFigures>& peers)
{
    const Figures* at300 = nullptr;
    for (const Figures& f : all)
        if (f.ok && !f.navteq && f.n == 300)
            at300 = &f;
    for (const Figures& f : all) {
        if (!f.ok)
            continue;
        const std::string label = Label(f);
        if (!f.navteq && f.n == 300) {
            Aim((label + " end to end under 3 s").c_str(), f.all.wall, " s", f.all.wall < 3);
            Aim((label + " under 350 MB peak memory").c_str(), f.all.peakMB, " MB", f.all.peakMB < 350);
        }
        if (!f.navteq && f.n == 1000) {
            if (at300 && at300->all.wall > 0)
                Aim((label + " at most 12 times the 300 x 300 time").c_str(), f.all.wall / at300->all.wall, " times",
                    f.all.wall <= 12 * at300->all.wall);
            Aim((label + " under 3 GB peak memory").c_str(), f.all.peakMB, " MB", f.all.peakMB < 3000);
        }
        const double perSegment = PerSegmentMicro(f.all.cpu, f.segments);
        Aim((label + " at most 15 us of CPU per road element").c_str(), perSegment, " us", perSegment <= 15);
        if (f.two.ok && f.all.wall > 0)
            Aim((label + " on two processors at most 3 times the time on all").c_str(), f.two.wall / f.all.wall,
                " times", f.two.wall <= 3 * f.all.wall);
    }
    for (const PeerFigures& p : peers) {
        const Figures* f = nullptr;
        for (const Figures& x : all)
            if (x.ok && !x.navteq && x.n == p.n)
                f = &x;
        if (!p.ok || !f || p.all.wall <= 0 || p.all.peakMB <= 0)
            continue;
        const std::string label = std::to_string(p.n) + " x " + std::to_string(p.n);
        Aim((label + ": time at most half of mkgmap's").c_str(), f->all.wall / p.all.wall, " times",
            f->all.wall <= 0.5 * p.all.wall);
        Aim((label + ": memory at most half of mkgmap's").c_str(), f->all.peakMB / p.all.peakMB, " times",
            f->all.peakMB <= 0.5 * p.all.peakMB);
        if (f->two.ok && p.two.ok && p.two.wall > 0)
            Aim((label + " on two processors: time at most 0.7 of mkgmap's").c_str(), f->two.wall / p.two.wall,
                " times", f->two.wall <= 0.7 * p.two.wall);
    }
}

void PrintPlainAims(const std::vector<Figures>& all)
{
    const Figures* large = nullptr;
    const Figures* small = nullptr;
    for (const Figures& f : all) {
        if (f.ok && !f.navteq && f.n == 300 && f.town == Town::Plain)
            large = &f;
        if (f.ok && !f.navteq && f.n == 150 && f.town == Town::Plain)
            small = &f;
    }
    if (large) {
        const double bytes = double(large->fileBytes) / double(large->segments);
        Aim("300 x 300 grid end to end under 2 s", large->all.wall, " s", large->all.wall < 2);
        Aim("300 x 300 grid under 300 MB peak memory", large->all.peakMB, " MB", large->all.peakMB < 300);
        Aim("300 x 300 grid fewer than 12 bytes per road element", bytes, "", bytes < 12);
    }
    if (large && small && small->all.wall > 0)
        Aim("300 x 300 grid at most 5 times the 150 x 150 time", large->all.wall / small->all.wall, " times",
            large->all.wall / small->all.wall <= 5);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--phases") == 0)
        return RunPhases(argc - 2, argv + 2);
    std::vector<int> sizes;
    Options o;
    o.root = fs::temp_directory_path().string() + "/bench_gdf_compile";
    o.console = QVF_CONSOLE_PROGRAM;
    std::string mkgmap = "mkgmap";
    bool navteq = false, plain = false, peer = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--dir" && i + 1 < argc)
            o.root = argv[++i];
        else if (a == "--runs" && i + 1 < argc)
            o.runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--console" && i + 1 < argc)
            o.console = argv[++i];
        else if (a == "--mkgmap" && i + 1 < argc)
            mkgmap = argv[++i];
        else if (a == "--peer-heap" && i + 1 < argc)
            o.peerHeap = argv[++i];
        else if (a == "--areas" && i + 1 < argc)
            o.areaBlocks = std::max(1, std::atoi(argv[++i]));
        else if (a == "--keep")
            o.keep = true;
        else if (a == "--navteq")
            navteq = true;
        else if (a == "--plain")
            plain = true;
        else if (a == "--peer")
            peer = true;
        else if (a == "--two-cores")
            o.twoCores = true;
        else if (!a.empty() && a[0] != '-' && std::atoi(a.c_str()) > 0)
            sizes.push_back(std::atoi(a.c_str()));
        else {
            std::fprintf(stderr,
                         "usage: bench_gdf_compile [n ...] [--navteq] [--two-cores] [--peer] [--plain] "
                         "[--areas b] [--runs k] [--dir folder] [--console path] [--mkgmap path] [--peer-heap size] "
                         "[--keep]\n");
            return 2;
        }
    }
    plain = plain || o.areaBlocks > 0;
    if (sizes.empty())
        sizes = plain ? std::vector<int>{300, 150} : std::vector<int>{300};
    if (peer && plain) {
        std::fprintf(stderr, "bench_gdf_compile: --peer compares the complete grid; leave out --plain and --areas\n");
        return 2;
    }
    if (peer) {
        o.mkgmap = FindProgram(mkgmap);
        if (o.mkgmap.empty()) {
            std::fprintf(stderr,
                         "bench_gdf_compile: mkgmap not found (%s). --peer runs the Debian package mkgmap, "
                         "a compiler of routable device maps from OpenStreetMap data; install it with "
                         "`apt-get install mkgmap` (only this bench needs it) or name it with --mkgmap "
                         "path.\n",
                         mkgmap.c_str());
            return 2;
        }
    }
    o.self = fs::canonical("/proc/self/exe").string();
    std::printf("processors: %ld online, %d allowed to this run; ", sysconf(_SC_NPROCESSORS_ONLN),
                qvfbench::AllowedProcessors());
    PrintLoadAverage("at start");
    std::vector<Figures> all;
    std::vector<PeerFigures> peers;
    for (int n : sizes) {
        if (n < 2 || (!plain && 4 * (int64_t(n) - 1) + 1 > 65535)) {
            std::printf("grid size %d skipped: 2 to 16384 junctions a side\n", n);
            continue;
        }
        const Town town = plain ? Town::Plain : Town::Complete;
        all.push_back(Measure(o, n, town, false));
        Print(all.back(), o.runs);
        std::fflush(stdout);
        const Figures first = all.back();
        if (navteq) {
            all.push_back(Measure(o, n, town, true));
            Print(all.back(), o.runs);
            const Figures& nt = all.back();
            if (first.ok && nt.ok && first.all.wall > 0 && first.all.peakMB > 0) {
                const double time = nt.all.wall / first.all.wall, memory = nt.all.peakMB / first.all.peakMB;
                if (plain) {
                    Aim(("Navteq " + std::to_string(n) + " grid within 1.2 times the TeleAtlas time").c_str(), time,
                        " times", time <= 1.2);
                    Aim(("Navteq " + std::to_string(n) + " grid within 1.2 times the TeleAtlas memory").c_str(), memory,
                        " times", memory <= 1.2);
                } else {
                    std::printf("Navteq against TeleAtlas, %d x %d complete: %.2f times the time, %.2f times the "
                                "memory\n",
                                n, n, time, memory);
                }
            }
            std::fflush(stdout);
        }
        if (o.areaBlocks > 0) {
            all.push_back(Measure(o, n, Town::Woods, false));
            Print(all.back(), o.runs);
            if (first.ok && all.back().ok && first.all.wall > 0)
                std::printf("  whole run with woods against the routing-only grid: %.3f s / %.3f s = %.2f times\n",
                            all.back().all.wall, first.all.wall, all.back().all.wall / first.all.wall);
            std::fflush(stdout);
        }
        if (peer) {
            peers.push_back(RunPeer(o, n));
            PrintComparison(first, peers.back());
            std::fflush(stdout);
        }
    }
    if (plain)
        PrintPlainAims(all);
    else
        PrintCompleteAims(all, peers);
    PrintLoadAverage("at the end");
    return 0;
}
