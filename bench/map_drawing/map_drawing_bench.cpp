// The map drawing import on generated towns: a TeleAtlas road grid of n x n junctions 100 units
// apart with one wood (one area of class 7120, a square face of its own) in every block of
// b x b grid cells, drawn by the test flavour of tests/map_drawing_import (areas of one class,
// city centres; with --roads also every road element on every level). Each town is built and
// drawn in a process of its own; printed per town: the time of each zoom level and phase (lines,
// areas, points, city centres, clusters) from the driver's log lines, the whole step, the number
// of clusters, the processor time of the step, the resident memory before the step and its peak
// during the step, and the peak of the whole process (wait4).
//
// Usage: bench_map_drawing [n:b ...] [--roads] [--dir folder] [--keep]
//    default towns 300:9 300:6 300:4 300:3 381:3 (1,089 to 15,876 areas); --keep leaves the
//    databases in the folder (default a fresh one under /tmp).
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFactoryFDTA.h"
#include "Import/MapDrawingFI/MapDrawingHandlerFI.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"
#include "tests/gdf_builder/MapDrawingScenarios.h"
#include "tests/map_drawing_import/TestMapFlavour.h"

namespace {

double CpuSeconds()
{
    struct rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resets the process's peak resident memory to its current size (Linux: clear_refs 5).
void ResetPeakMemory()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The peak resident memory in MB since the last reset (VmHWM).
double PeakMemoryMB()
{
    double kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr)
            if (std::sscanf(line, "VmHWM: %lf", &kb) == 1)
                break;
        std::fclose(f);
    }
    return kb / 1024.0;
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The flavour without its roads unless asked for.
class BenchProvider : public TestMapProvider {
public:
    explicit BenchProvider(bool roads) : m_roads(roads) {}
    void GetLineFeatureGroups(uint32_t level, LineFeatureGroupList& groups) override
    {
        if (m_roads)
            TestMapProvider::GetLineFeatureGroups(level, groups);
    }

private:
    bool m_roads;
};

// The phase each log line of the driver ends.
class PhaseClock : public XLoggerListener {
public:
    static constexpr int kPhases = 5;
    static constexpr const char* kNames[kPhases] = {"lines", "areas", "points", "city centres", "clusters"};

    void OnLogLine(const char* text) override
    {
        const double now = Now();
        int level = -1;
        if (std::sscanf(text, "Creating map zoom level %d", &level) == 1 && level >= 0 && level < 6) {
            m_level = level;
            m_last = now;
            return;
        }
        if (m_level < 0)
            return;
        const std::string t = text;
        int phase = -1;
        if (t.find(" edges with ") != std::string::npos)
            phase = 0;
        else if (t.find(" polygons with ") != std::string::npos)
            phase = 1;
        else if (t.find(" map point elements total.") != std::string::npos)
            phase = 2;
        else if (t.find(" city centers detected.") != std::string::npos)
            phase = 3;
        else if (t.find(" map cluster created.") != std::string::npos)
            phase = 4;
        if (phase < 0)
            return;
        m_seconds[m_level][phase] += now - m_last;
        m_last = now;
    }

    double m_seconds[6][kPhases] = {};

private:
    int m_level = -1;
    double m_last = 0;
};

int DrawTown(int32_t n, int32_t block, bool roads, const std::string& folder)
{
    SetAssertionAbort(false);
    const double built = Now();
    GDFBuilder b(GDFBuilder::TeleAtlas);
    const int32_t areas = WriteMapDrawingTown(b, n, 100, block, 7120);
    if (!OpenMapDrawingDatabases(b, folder, n * 100 + block)) {
        std::fprintf(stderr, "bench_map_drawing: cannot open the databases in %s\n", folder.c_str());
        return 1;
    }
    const double opened = Now();
    ClusterDbConfig config;
    FeatureProxyFactoryFDTA proxies;
    BenchProvider provider(roads);
    provider.SetClusterDbConfig(&config);
    provider.SetFeatureProxyFactory(&proxies);
    TestMapEdgeFactory edges;
    edges.SetFeatureProxyFactory(&proxies);
    TestMapPolygonFactory polygons;
    polygons.SetFeatureProxyFactory(&proxies);
    TestMapPointFactory points;
    MapDrawingHandlerFI driver;
    driver.SetClusterDbConfig(&config);
    driver.SetElementProvider(&provider);
    driver.SetEdgeFactory(&edges);
    driver.SetPolygonFactory(&polygons);
    driver.SetPointFactory(&points);
    driver.SetFeatureProxyFactory(&proxies);

    PhaseClock clock;
    XLogger* log = XLogger::Instance();
    log->SetMasks(0x1FFFFFFF, 0);
    log->Open(&clock, nullptr);
    ResetPeakMemory();
    const double before = PeakMemoryMB();
    const double start = Now();
    const double cpuStart = CpuSeconds();
    const bool ok = driver.Run();
    const double seconds = Now() - start;
    const double cpu = CpuSeconds() - cpuStart;
    const double peak = PeakMemoryMB();
    log->Reset();
    dbCursor<DbMapCluster> clusters;
    const int count = clusters.select();
    std::printf("town %d x %d junctions, %d areas (block %d)%s: %s in %.3f s (%.3f s of processor time), %d "
                "clusters (data written in %.2f s)\n",
                n, n, areas, block, roads ? ", roads drawn" : "", ok ? "drawn" : "FAILED", seconds, cpu, count,
                opened - built);
    std::printf("  resident memory %.1f MB before the step, at most %.1f MB during it\n", before, peak);
    std::printf("  level");
    for (const char* name : PhaseClock::kNames)
        std::printf(" %12s", name);
    std::printf("\n");
    for (int z = 0; z < 6; ++z) {
        std::printf("  %5d", z);
        for (int p = 0; p < PhaseClock::kPhases; ++p)
            std::printf(" %11.3fs", clock.m_seconds[z][p]);
        std::printf("\n");
    }
    std::fflush(stdout);
    ProDatabase::GDF().close();
    ProDatabase::Cluster().close();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::pair<int32_t, int32_t>> towns;
    bool roads = false;
    bool keep = false;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        int n = 0, b = 0;
        if (std::strcmp(argv[i], "--roads") == 0)
            roads = true;
        else if (std::strcmp(argv[i], "--keep") == 0)
            keep = true;
        else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc)
            folder = argv[++i];
        else if (std::sscanf(argv[i], "%d:%d", &n, &b) == 2 && n >= 2 && n <= 2000 && b >= 1 && b < n)
            towns.emplace_back(n, b);
        else {
            std::fprintf(stderr, "usage: bench_map_drawing [n:b ...] [--roads] [--dir folder] [--keep]\n");
            return 2;
        }
    }
    if (towns.empty())
        towns = {{300, 9}, {300, 6}, {300, 4}, {300, 3}, {381, 3}};
    if (folder.empty()) {
        std::string templ = "/tmp/qvf-map-bench-XXXXXX";
        if (::mkdtemp(templ.data()) == nullptr) {
            std::perror("bench_map_drawing");
            return 1;
        }
        folder = templ;
    }
    std::filesystem::create_directories(folder);
    int status = 0;
    for (const auto& [n, b] : towns) {
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0)
            std::_Exit(DrawTown(n, b, roads, folder));
        int result = 0;
        struct rusage usage = {};
        ::wait4(child, &result, 0, &usage);
        std::printf("  peak memory of the process (data written included) %.1f MB\n\n",
                    static_cast<double>(usage.ru_maxrss) / 1024.0);
        if (!WIFEXITED(result) || WEXITSTATUS(result) != 0)
            status = 1;
    }
    if (!keep) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    return status;
}
