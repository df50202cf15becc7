// The POI road, CSV to verified map file, for generated POIs: wall time of every phase, CPU time
// of the export workers, peak memory, and liblzma alone compressing the same cluster bytes on the
// same number of threads. Each run is a child process of its own (clean peak memory, its own
// worker pool); the 2-core run is pinned to processors 0 and 1.
//
// Usage: bench_poi_block [count ...] [--dir folder] [--no-2core] [--import-only]
//        (default counts 100000 1000000 3000000; the 2-core run uses the second count, or the
//        only one; --import-only stops each run after the clustering: the serial phases alone)
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Configuration/AppConfig.h"
#include "Configuration/POICsv/CsvHandler.h"
#include "Configuration/POICsv/PoiCsvImport.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Export/Common/CompressionSupport.h"
#include "Export/Common/ExportController.h"
#include "Export/Common/POIBlockExporter.h"
#include "Export/ExportPOI/POIExporter.h"
#include "Import/POIFI/POIClusterer.h"
#include "Import/POIFI/POIStaging.h"
#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/WorkerPool.h"

namespace fs = std::filesystem;

namespace {

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double ProcessCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// CPU time of the calling thread alone: the serial part of a phase.
double ThreadCpu()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

long PeakKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Peak resident memory since the last call (KiB), from the kernel's high-water mark, which is
// then reset to the present size; -1 where the kernel offers neither.
long PhasePeakKiB()
{
    long kib = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmHWM:", 6) == 0)
                kib = std::strtol(line + 6, nullptr, 10);
        std::fclose(f);
    }
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    return kib;
}

// Threads of this process now (the kernel's count), 0 where it is not offered.
int ProcessThreads()
{
    int n = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "Threads:", 8) == 0)
                n = int(std::strtol(line + 8, nullptr, 10));
        std::fclose(f);
    }
    return n;
}

// Processors this process may run on (its affinity mask).
unsigned AvailableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return unsigned(CPU_COUNT(&set));
    return unsigned(sysconf(_SC_NPROCESSORS_ONLN));
}

// Counts the threads of the process every 2 ms and keeps the largest count of each phase
// (itself not counted): how many threads a phase really ran, whatever made them.
class ThreadSampler {
public:
    explicit ThreadSampler(int* most) : m_most(most), m_thread([this] { Run(); }) {}
    ~ThreadSampler()
    {
        m_stop = true;
        m_thread.join();
    }
    void NextPhase() { ++m_phase; }

private:
    void Run()
    {
        while (!m_stop) {
            const int phase = m_phase.load();
            const int n = ProcessThreads() - 1;
            if (phase < 6 && n > m_most[phase])
                m_most[phase] = n;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    int* m_most;
    std::atomic<int> m_phase{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Deterministic POIs over Germany, France and Austria, a third with telephone, some with text
// extensions, names of 8-20 characters.
void Generate(const std::string& path, uint32_t n)
{
    std::ofstream out(path, std::ios::binary);
    out << "CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;Telephone;"
           "NationalImportance;SourceID;ExtentionContentType;ExtentionContent\n";
    uint64_t s = 12345;
    auto rnd = [&]() { return (s = s * 6364136223846793005ull + 1442695040888963407ull) >> 33; };
    const char* countries[] = {"DEU", "FRA", "AUT"};
    const double lon0[] = {6.0, -1.0, 10.0}, lat0[] = {47.5, 43.5, 46.5};
    const double lonW[] = {8.0, 8.0, 6.0}, latW[] = {7.0, 7.0, 2.0};
    char line[512];
    for (uint32_t i = 0; i < n; ++i) {
        int c = int(rnd() % 3);
        double lon = lon0[c] + lonW[c] * double(rnd() % 1000000) / 1e6;
        double lat = lat0[c] + latW[c] * double(rnd() % 1000000) / 1e6;
        int len = std::snprintf(
            line, sizeof line, "%s;%u;POI NAME %u;%05u;CITY %u;STREET %u;%u;%.6f;%.6f;%s;%u;%u;%s;%s\n", countries[c],
            unsigned(rnd() % 40), i, unsigned(rnd() % 99999), unsigned(rnd() % 5000), unsigned(rnd() % 20000),
            unsigned(rnd() % 400), lon, lat, (i % 3 == 0) ? "+49 30 1234567" : "", unsigned(i % 50 == 0), i,
            (i % 10 == 0) ? "T" : "", (i % 10 == 0) ? "extension text" : "");
        out.write(line, len);
    }
}

// Figures of one run; plain data, sent from the child through a pipe.
struct Result {
    uint32_t n = 0;
    unsigned threads = 0;
    unsigned cores = 0;                      // processors the run may use
    int mostThreads[6] = {0, 0, 0, 0, 0, 0}; // the process's threads at most in each phase
    double validate = 0, parse = 0, index = 0, cluster = 0, reopen = 0, exportTotal = 0;
    double cpu[6] = {0, 0, 0, 0, 0, 0};     // process CPU of the same six phases
    double mainCpu[6] = {0, 0, 0, 0, 0, 0}; // CPU of the main thread in them
    long peak[6] = {0, 0, 0, 0, 0, 0};      // peak resident memory of each phase (KiB)
    double pass1 = 0, writeBlock = 0, read = 0, wait = 0, pass2 = 0;
    double workerCpu = 0, workerReadCpu = 0, scanCpu = 0, recordRead = 0, mainCpuWriteBlock = 0, total = 0;
    uint32_t scannedRows = 0;
    uint64_t scannedBytes = 0;
    bool workersRead = false;
    double lzmaWall = 0, lzmaCpu = 0, lzmaCheckWall = 0;
    uint64_t clusterBytes = 0, clusters = 0, fileBytes = 0;
    uint64_t fileHash = 0; // FNV-1a of the map file, its creation time (0x164..0x167) taken as zero
    long peakKiB = 0;
    bool ok = false;
    bool exported = false; // the figures of the POI exporter were taken
};

// The POI block exporter with the benchmark's hook. The export controller lets it go at the end
// of its run: the figures are taken then.
class BenchPOIExporter : public POIBlockExporter {
public:
    BenchPOIExporter(Result* r, std::function<void(const uint8_t*, uint32_t)> hook) : m_r(r)
    {
        Exporter().SetConvertedClusterHook(std::move(hook));
    }
    ~BenchPOIExporter() override
    {
        const POIExporter& e = Exporter();
        m_r->writeBlock = e.GetWriteBlockSeconds();
        m_r->read = e.GetReadSeconds();
        m_r->wait = e.GetWaitSeconds();
        m_r->workerCpu = e.GetWorkerCpuSeconds();
        m_r->workerReadCpu = e.GetWorkerReadCpuSeconds();
        m_r->scanCpu = e.GetScanCpuSeconds();
        m_r->recordRead = e.GetClusterRecordSeconds();
        m_r->scannedRows = e.GetScannedRows();
        m_r->scannedBytes = e.GetScannedBytes();
        m_r->workersRead = e.WorkersRead();
        m_r->pass1 = m_r->pass2 = e.GetIndexSeconds(); // both passes together
        m_r->clusterBytes = e.GetUncompressedTotal();
        m_r->clusters = e.GetClusterCount();
        m_r->exported = true;
    }

private:
    Result* m_r;
};

// liblzma alone on the converted clusters, spread over the pool like the export: compression
// only, then compression with the decompress-and-compare check the export also does.
void LzmaAlone(const std::string& blocksFile, const std::vector<uint32_t>& sizes, Result& r)
{
    std::vector<uint8_t> all(size_t(r.clusterBytes));
    {
        std::ifstream in(blocksFile, std::ios::binary);
        in.read(reinterpret_cast<char*>(all.data()), std::streamsize(all.size()));
    }
    std::vector<size_t> offsets(sizes.size() + 1, 0);
    for (size_t i = 0; i < sizes.size(); ++i)
        offsets[i + 1] = offsets[i] + sizes[i];
    WorkerPool& pool = WorkerPool::Shared();
    for (int withCheck = 0; withCheck < 2; ++withCheck) {
        const double cpu0 = ProcessCpu(), t0 = Now();
        std::atomic<size_t> next{0};
        std::vector<std::future<void>> done;
        for (unsigned t = 0; t < std::max(1u, pool.Threads()); ++t)
            done.push_back(pool.Submit([&, withCheck] {
                CompressionSupport::LZMACompression coder;
                std::vector<uint8_t> stored;
                for (size_t i = next++; i < sizes.size(); i = next++) {
                    coder.CompressBuffer(stored, &all[offsets[i]], sizes[i]);
                    if (withCheck)
                        coder.CheckRoundTrip(stored.data(), uint32_t(stored.size()), &all[offsets[i]], sizes[i]);
                }
            }));
        for (auto& f : done)
            f.get();
        if (withCheck) {
            r.lzmaCheckWall = Now() - t0;
        } else {
            r.lzmaWall = Now() - t0;
            r.lzmaCpu = ProcessCpu() - cpu0;
        }
    }
}

bool g_importOnly = false; // --import-only: each run stops after the clustering

Result RunOnce(const std::string& dir, uint32_t n)
{
    Result r;
    r.n = n;
    r.threads = WorkerPool::ThreadCount();
    r.cores = AvailableCores();
    const std::string csv = dir + "/pois-" + std::to_string(n) + ".csv";
    const std::string dbName = dir + "/bench-" + std::to_string(n) + ".dbs";
    const std::string blocks = dir + "/blocks-" + std::to_string(n) + ".bin";
    Generate(csv, n);
    ProDatabase& db = ProDatabase::Cluster();
    db.BindRecordClasses();
    // The driver's settings for a run without a GDF database.
    if (!db.open(dbName, dbAllAccess, 0xF000, dbOpenParameters::dbTruncate | dbOpenParameters::dbNoBuffering))
        return r;
    const struct {
        uint8_t id;
        const char* iso;
    } cc[] = {{49, "DEU"}, {33, "FRA"}, {43, "AUT"}};
    for (auto& c : cc) {
        DbCountryCode rec;
        rec.m_id = c.id;
        rec.m_iso3 = c.iso;
        insert(rec);
    }
    DbClusterConfig cfg;
    cfg.m_exportZoneList.push_back(DbExportZone(1));
    insert(cfg);
    db.commit();

    const long before = PhasePeakKiB(); // generating the file and preparing the database
    ThreadSampler sampler(r.mostThreads);
    double t = Now(), tc = ProcessCpu(), tm = ThreadCpu();
    const double start = t;
    int phase = 0;
    auto lap = [&]() {
        const double now = Now(), d = now - t, c = ProcessCpu(), m = ThreadCpu();
        r.peak[phase] = PhasePeakKiB();
        r.mainCpu[phase] = m - tm;
        r.cpu[phase++] = c - tc;
        sampler.NextPhase();
        t = now;
        tc = c;
        tm = m;
        return d;
    };
    StdCsvHandler h;
    if (h.Validate(MrString(csv.c_str())) != 0)
        return r;
    r.validate = lap();
    // As the import step does it: the POIs wait in a staging and are written with their clusters.
    POIStaging staging(db);
    staging.Install();
    staging.Expect(h.m_numberOfLines);
    PoiCsvImport::Result imported;
    if (!PoiCsvImport::ParseStandard(h, MrString(csv.c_str()), imported))
        return r;
    staging.Uninstall();
    r.parse = lap();
    // The import step makes no zone index on DbPOI any more (nothing selects POIs by zone).
    r.index = lap();
    POIClusterer clusterer;
    clusterer.SetStaging(&staging);
    if (!clusterer.Run())
        return r;
    db.CreateIndex("DbPOICluster", "m_rect");
    db.CreateIndex("DbPOICluster", "m_exportZone");
    db.commit();
    staging.ReleaseParts();
    r.cluster = lap();
    if (g_importOnly) {
        r.total = t - start;
        r.peakKiB = std::max({PeakKiB(), before, *std::max_element(std::begin(r.peak), std::end(r.peak))});
        db.close();
        fs::remove(csv);
        fs::remove(dbName);
        r.ok = true;
        return r;
    }
    db.close();
    if (!db.open(dbName, dbReadOnly, 0x2800, dbOpenParameters::dbNoAttributes))
        return r;
    r.reopen = lap();

    AppConfig app;
    ExportConfig& e = app.GetExportConfig();
    e.routing_guidance = e.roadnames = e.geocoding = e.tmc = e.map = false;
    e.poi = e.compress_poi = true;
    const std::string target = dir + "/pois-" + std::to_string(n) + ".qvf";
    e.SetOutputFile(MrString(target.c_str()));
    DbClusterConfig cluster;
    ExportController c;
    std::ofstream blockOut(blocks, std::ios::binary);
    std::vector<uint32_t> sizes;
    c.SetPOIExporterFactory([&] {
        return std::make_unique<BenchPOIExporter>(&r, [&](const uint8_t* b, uint32_t size) {
            blockOut.write(reinterpret_cast<const char*>(b), size);
            sizes.push_back(size);
        });
    });
    c.SetAppConfig(&app);
    c.SetClusterConfig(&cluster);
    const double cpu0 = ProcessCpu();
    if (!c.Run())
        return r;
    const double cpuExport = ProcessCpu() - cpu0;
    r.exportTotal = lap();
    r.total = t - start;
    // The high-water mark is reset after every phase: the run's peak is the largest of them.
    r.peakKiB = std::max({PeakKiB(), before, *std::max_element(std::begin(r.peak), std::end(r.peak))});
    blockOut.close();
    if (r.exported)
        r.mainCpuWriteBlock = cpuExport - r.workerCpu;
    r.fileBytes = fs::file_size(target);
    {
        std::ifstream in(target, std::ios::binary);
        uint64_t h = 0xcbf29ce484222325ull, pos = 0;
        char buf[1 << 16];
        while (in.read(buf, sizeof buf) || in.gcount() > 0) {
            for (std::streamsize i = 0; i < in.gcount(); ++i, ++pos)
                h = (h ^ ((pos >= 0x164 && pos < 0x168) ? 0u : uint8_t(buf[i]))) * 0x100000001b3ull;
        }
        r.fileHash = h;
    }
    db.close();
    fs::remove(csv);
    fs::remove(target);
    fs::remove(dbName);
    LzmaAlone(blocks, sizes, r);
    fs::remove(blocks);
    r.ok = true;
    return r;
}

// Runs one count in a child process, pinned to the given processors when any are named.
Result RunChild(const std::string& dir, uint32_t n, const std::vector<int>& cpus)
{
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(2);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (!cpus.empty()) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int c : cpus)
                CPU_SET(c, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        // The POI lines of the import and export stay quiet: the figures are the output.
        Result r = RunOnce(dir, n);
        ssize_t w = write(fds[1], &r, sizeof r);
        _exit(w == ssize_t(sizeof r) ? 0 : 1);
    }
    close(fds[1]);
    Result r;
    ssize_t got = read(fds[0], &r, sizeof r);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != ssize_t(sizeof r))
        r.ok = false;
    return r;
}

void Print(const Result& r, const char* label)
{
    if (!r.ok) {
        std::printf("%s %u POIs: the run failed\n", label, r.n);
        return;
    }
    std::printf("%s %u POIs, %u worker threads:\n", label, r.n, r.threads);
    std::printf(
        "  validate %.2f s, parse+insert %.2f s, index %.2f s, clustering %.2f s, reopen %.2f s, export %.2f s\n",
        r.validate, r.parse, r.index, r.cluster, r.reopen, r.exportTotal);
    std::printf("  process CPU of the same phases: %.2f, %.2f, %.2f, %.2f, %.2f, %.2f s\n", r.cpu[0], r.cpu[1],
                r.cpu[2], r.cpu[3], r.cpu[4], r.cpu[5]);
    std::printf("  main thread CPU of the same phases: %.2f, %.2f, %.2f, %.2f, %.2f, %.2f s\n", r.mainCpu[0],
                r.mainCpu[1], r.mainCpu[2], r.mainCpu[3], r.mainCpu[4], r.mainCpu[5]);
    std::printf("  threads of the process at most in the same phases: %d, %d, %d, %d, %d, %d\n", r.mostThreads[0],
                r.mostThreads[1], r.mostThreads[2], r.mostThreads[3], r.mostThreads[4], r.mostThreads[5]);
    const double walls[6] = {r.validate, r.parse, r.index, r.cluster, r.reopen, r.exportTotal};
    std::printf("  cores busy in the same phases (process CPU / wall, of %u):", r.cores);
    for (int i = 0; i < 6; ++i)
        std::printf("%s %.2f", i ? "," : "", walls[i] > 0 ? r.cpu[i] / walls[i] : 0.0);
    std::printf("\n");
    std::printf("  peak memory of the same phases: %ld, %ld, %ld, %ld, %ld, %ld MiB\n", r.peak[0] / 1024,
                r.peak[1] / 1024, r.peak[2] / 1024, r.peak[3] / 1024, r.peak[4] / 1024, r.peak[5] / 1024);
    std::printf(
        "  export: index passes %.3f s, cluster block %.2f s (main thread reading %.2f s, of it cluster records "
        "%.2f s, waiting for workers "
        "%.2f s), worker CPU %.2f s (reading %.2f s, of it scanning %.2f s; clusters read by %s; %u POI rows "
        "from the scans, kept in %.1f MiB), main thread CPU %.2f s\n",
        r.pass1, r.writeBlock, r.read, r.recordRead, r.wait, r.workerCpu, r.workerReadCpu, r.scanCpu,
        r.workersRead ? "the workers" : "the main thread", r.scannedRows, double(r.scannedBytes) / 1048576.0,
        r.mainCpuWriteBlock);
    std::printf("  %llu clusters, %llu cluster bytes, map file %llu bytes (%.2f bytes per POI, FNV-1a bar the "
                "creation time %016llx)\n",
                (unsigned long long)r.clusters, (unsigned long long)r.clusterBytes, (unsigned long long)r.fileBytes,
                double(r.fileBytes) / r.n, (unsigned long long)r.fileHash);
    std::printf(
        "  liblzma alone on the same bytes and threads: %.2f s wall, %.2f s CPU; with the round-trip check %.2f s\n",
        r.lzmaWall, r.lzmaCpu, r.lzmaCheckWall);
    std::printf("  end to end %.2f s, peak memory %ld MiB\n", r.total, r.peakKiB / 1024);
    if (r.n == 1000000) {
        std::printf("  aim: 1,000,000 POIs under 4 s wall: %.2f s %s\n", r.total, r.total < 4 ? "met" : "NOT met");
        std::printf("  aim: under 150 MB peak memory: %.0f MB %s\n", r.peakKiB * 1024.0 / 1e6,
                    r.peakKiB * 1024.0 / 1e6 < 150 ? "met" : "NOT met");
    }
    if (r.lzmaWall > 0) {
        std::printf("  aim: within 1.5 x liblzma alone: %.2f x %s\n", r.total / r.lzmaWall,
                    r.total / r.lzmaWall <= 1.5 ? "met" : "NOT met");
        // The map file is verified: the compressor's own round trip is part of any run. What the
        // aim leaves for everything else, against what the import takes before the export can
        // read the committed cluster database.
        const double left = 1.5 * r.lzmaWall - r.lzmaCheckWall;
        std::printf("    the round-trip check alone is %.2f x liblzma alone; the aim leaves %.2f s beyond liblzma with "
                    "the check, the import before the export takes %.2f s\n",
                    r.lzmaCheckWall / r.lzmaWall, left, r.validate + r.parse + r.index + r.cluster + r.reopen);
    }
    if (r.lzmaCheckWall > 0)
        std::printf("  aim: the export within 1.5 x liblzma alone with the check: %.2f x %s\n",
                    r.exportTotal / r.lzmaCheckWall, r.exportTotal / r.lzmaCheckWall <= 1.5 ? "met" : "NOT met");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<uint32_t> counts;
    std::string dir = fs::temp_directory_path().string();
    bool twoCores = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--no-2core")
            twoCores = false;
        else if (a == "--import-only") {
            g_importOnly = true;
            twoCores = false;
        } else
            counts.push_back(uint32_t(std::strtoul(a.c_str(), nullptr, 10)));
    }
    if (counts.empty())
        counts = {100000, 1000000, 3000000};
    std::printf("processors available: %u; load average at start: ", unsigned(sysconf(_SC_NPROCESSORS_ONLN)));
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        char buf[128] = {0};
        if (std::fgets(buf, sizeof buf, f))
            std::printf("%s", buf);
        std::fclose(f);
    }
    std::vector<Result> results;
    for (uint32_t n : counts) {
        results.push_back(RunChild(dir, n, {}));
        Print(results.back(), "all cores");
    }
    auto find = [&](uint32_t n) -> const Result* {
        for (const Result& r : results)
            if (r.n == n && r.ok)
                return &r;
        return nullptr;
    };
    const Result* small = find(100000);
    const Result* million = find(1000000);
    const Result* three = find(3000000);
    if (small && million)
        std::printf("aim: 10 times the POIs at most 11 times the time: %.2f %s\n", million->total / small->total,
                    million->total / small->total <= 11 ? "met" : "NOT met");
    if (million && three)
        std::printf("aim: 3,000,000 POIs at most 3.3 times the 1,000,000 time: %.2f %s\n",
                    three->total / million->total, three->total / million->total <= 3.3 ? "met" : "NOT met");
    if (twoCores) {
        const uint32_t n = counts.size() >= 2 ? counts[1] : counts[0];
        Result two = RunChild(dir, n, {0, 1});
        Print(two, "2 cores (0,1)");
        if (const Result* all = find(n); all && two.ok) {
            std::printf("aim: on 2 cores at most 2.2 times the all-core time: %.2f %s\n", two.total / all->total,
                        two.total / all->total <= 2.2 ? "met" : "NOT met");
            // Where the 2-core run spends more CPU than the all-core one, phase by phase.
            const char* names[6] = {"validate", "parse", "index", "clustering", "reopen", "export"};
            std::printf("  process CPU on 2 cores minus on all cores:");
            for (int i = 0; i < 6; ++i)
                std::printf("%s %s %+.2f s", i ? "," : "", names[i], two.cpu[i] - all->cpu[i]);
            std::printf("\n");
            // The least a 2-core run can take with this compressor: liblzma alone with the check on
            // 2 cores, plus the import's main-thread work (a serial chain no thread count shortens),
            // or, were every phase to overlap perfectly, all the run's CPU spread over 2 cores.
            const double serial = all->mainCpu[0] + all->mainCpu[1] + all->mainCpu[2] + all->mainCpu[3];
            double cpu2 = 0;
            for (double c : two.cpu)
                cpu2 += c;
            std::printf("  2-core floor: liblzma with the check %.2f s + import main-thread CPU %.2f s = %.2f s; "
                        "all CPU of the 2-core run / 2 = %.2f s; the aim allows 2.2 x %.2f = %.2f s\n",
                        two.lzmaCheckWall, serial, two.lzmaCheckWall + serial, cpu2 / 2, all->total, 2.2 * all->total);
            // The compressor alone scales with the cores, the aim asks for less than that. Write a run's
            // time as liblzma with the check (L2, L8) plus the rest (R2 >= R8: fewer cores never make
            // the rest quicker). Then T2 <= 2.2 T8 needs R8 >= (L2 - 2.2 L8) / 1.2: the all-core run can
            // meet the 2-core aim only by taking at least L8 + that.
            if (all->lzmaCheckWall > 0 && two.lzmaCheckWall > 0) {
                const double rest = std::max(0.0, (two.lzmaCheckWall - 2.2 * all->lzmaCheckWall) / 1.2);
                const double least = all->lzmaCheckWall + rest;
                std::printf("  the compressor alone: liblzma with the check on 2 cores / on all cores %.2f (liblzma "
                            "alone %.2f); a run meets the 2-core aim only if its all-core time is at least %.2f + "
                            "%.2f = %.2f s%s\n",
                            two.lzmaCheckWall / all->lzmaCheckWall,
                            all->lzmaWall > 0 ? two.lzmaWall / all->lzmaWall : 0.0, all->lzmaCheckWall, rest, least,
                            n == 1000000 && least >= 4 ? " (so not under the 4 s aim as well)" : "");
            }
        }
    }
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        char buf[128] = {0};
        if (std::fgets(buf, sizeof buf, f))
            std::printf("load average at end: %s", buf);
        std::fclose(f);
    }
    return 0;
}
