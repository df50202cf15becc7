// Figures of the name indexes: 1,000,000 generated Latin-1 names indexed in each of the three
// modes and every name read back with the exact search.
//
//   bench_name_index [--names N] [--modes 012] [--threads T] [--long-streets]
//
// Every item has one entry: 5 bytes (the city-name and postal-code form) in all modes, or 13
// bytes for the street names of mode 2 with --long-streets. BENCH_PHASES=1 in the environment
// adds the CPU seconds of the build's steps (sort, prepare, tree, export), taken one by one.
//
// Each mode runs in a process of its own, so that its peak resident memory (from the kernel,
// wait4) is its own. Printed per mode: the build (sort, tree, export, offset array) in seconds
// and names per second, the stored bytes per name, the clusters, the read-back in seconds and
// names per second (on T threads, each with a resolver of its own), the memory the items take
// (resident after they are made) and the peak of the whole process, and the build's part of it.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Export/Common/VariableKeyLengthIndexBuilder.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexResolver.h"
#include "VyCommon/WorkerPool.h"
#include "tests/name_index/name_index_test_items.h"

namespace {

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU seconds of the whole process (every thread) and of the calling thread.
double ProcessCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}
double ThreadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double ResidentMB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1e6;
}

// Peak resident memory since the last ResetPeak (the kernel's high-water mark).
double PeakMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::strtod(line.c_str() + 6, nullptr) * 1024.0 / 1e6;
    return 0;
}
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The generated names, one after another (made once, before the modes' processes start).
struct NamePool {
    std::vector<char> m_bytes;
    std::vector<uint32_t> m_start;
    const char* Get(uint32_t i) const { return &m_bytes[m_start[i]]; }
};

// A lean item: the name and one entry inline. City names (short entries, ranked), postal codes
// (short entries) or streets (long entries).
class BenchItem : public VariableKeyLengthIndexItem {
public:
    BenchItem(const char* name, uint32_t id, uint8_t importance, bool longEntry)
        : VariableKeyLengthIndexItem(name), m_id(id), m_importance(importance), m_long(longEntry)
    {
    }
    void CreateDataNode(std::vector<uint8_t>& node) const override
    {
        if (m_long) {
            node.assign(OnBNameIndexEntryChain::kLongEntrySize, 0);
            node[0] = OnBNameIndexEntryChain::kLongChainBit;
            std::memcpy(&node[1], &m_id, 4);
        } else {
            node.assign(OnBNameIndexEntryChain::kShortEntrySize, 0);
            node[0] = static_cast<uint8_t>((m_id & 0x0F) << 4);
            node[1] = static_cast<uint8_t>(m_id >> 4);
            node[2] = static_cast<uint8_t>(m_id >> 12);
            node[3] = static_cast<uint8_t>(m_id >> 20);
            node[4] = m_importance;
        }
    }
    void CreateEntryDataNode(uint32_t, std::vector<uint8_t>& node) const override { CreateDataNode(node); }
    uint32_t GetEntryCount() const override { return 1; }
    uint32_t GetEntryPriority(uint32_t) const override { return m_importance; }

private:
    uint32_t m_id;
    uint8_t m_importance;
    bool m_long;
};

struct Figures {
    double buildCpu = 0, buildThreadCpu = 0, readCpu = 0;
    double build = 0, read = 0, itemsMB = 0, peakMB = 0, afterBuildPeakMB = 0;
    uint64_t bytes = 0, clusters = 0, largest = 0, treeBytes = 0, failures = 0;
};

int RunMode(int mode, const NamePool& names, uint32_t count, unsigned threads, bool longStreets)
{
    std::vector<BenchItem> storage;
    storage.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t importance = mode == 0 && i % 20 == 0 ? uint8_t(1 + i % 250) : 0;
        storage.emplace_back(names.Get(i), i, importance, mode == 2 && longStreets);
    }
    std::vector<const BenchItem*> items;
    items.reserve(count);
    for (const BenchItem& item : storage)
        items.push_back(&item);
    Figures f;
    f.itemsMB = ResidentMB();
    ResetPeak();
    if (std::getenv("BENCH_PHASES")) {
        // The build's steps one by one.
        std::vector<const VariableKeyLengthIndexItem*> sorted(items.begin(), items.end());
        double p0 = ProcessCpu();
        SortIndexItems(sorted);
        const double sortS = ProcessCpu() - p0;
        p0 = ProcessCpu();
        VariableKeyLengthTree tree;
        std::string error;
        tree.Prepare(sorted, mode == 0, error);
        const double prepareS = ProcessCpu() - p0;
        p0 = ThreadCpu();
        VariableKeyLengthTreeNode root;
        if (mode == 2) {
            IncompleteHierarchyTreeBuilder b;
            root = b.BuildTree(tree, 0, 0, count);
        } else {
            CompleteHierarchyTreeBuilder b(mode == 0);
            root = b.BuildTree(tree, 0, 0, count);
        }
        const double treeS = ThreadCpu() - p0;
        p0 = ThreadCpu();
        std::vector<uint8_t> out;
        VariableKeyLengthClusterList clusters;
        if (mode == 2) {
            VariableKeyLengthStandardExporter e(out, clusters);
            root.Accept(e);
        } else {
            VariableKeyLengthHierarchyExporter e(out, clusters);
            root.Accept(e);
        }
        const double exportS = ThreadCpu() - p0;
        std::printf("  CPU seconds of the steps: sort %.3f, prepare %.3f (all threads), tree %.3f, export %.3f (one "
                    "thread; %u slots)\n",
                    sortS, prepareS, treeS, exportS, tree.GetSlotCount());
    }

    double t0 = Now();
    double c0 = ProcessCpu(), c1 = ThreadCpu();
    VariableKeyLengthIndexResult index;
    if (mode == 0)
        index = NameIndexBuilderMode0<BenchItem>().Build(items);
    else if (mode == 1)
        index = NameIndexBuilderMode1<BenchItem>().Build(items);
    else
        index = NameIndexBuilderMode2<BenchItem>().Build(items);
    std::vector<uint8_t> head, data;
    const bool assembled = index.m_ok && AssembleNameIndexBlock(index.m_root, index.m_clusters, head, data);
    f.build = Now() - t0;
    f.buildCpu = ProcessCpu() - c0;
    f.buildThreadCpu = ThreadCpu() - c1;
    if (!assembled) {
        std::printf("mode %d: %u names: the build failed: %s\n", mode, count, index.m_error.c_str());
        std::fflush(stdout);
        return 1;
    }
    f.clusters = index.m_clusters.size();
    f.largest = index.m_root.size();
    for (const auto& c : index.m_clusters)
        f.largest = std::max<uint64_t>(f.largest, c.size());
    f.treeBytes = index.m_treeBytes;
    index.m_root.clear();
    index.m_root.shrink_to_fit();
    VariableKeyLengthClusterList().swap(index.m_clusters);
    f.bytes = head.size() + data.size();
    f.afterBuildPeakMB = PeakMB();

    const OnBNameIndexBlock block{head.data(), uint32_t(head.size()), data.data(), uint32_t(data.size())};
    std::atomic<uint64_t> failures{0};
    t0 = Now();
    c0 = ProcessCpu();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            OnBNameIndexResolver resolver(OnBNameIndexEntryChain::GetSize);
            OnBNameIndexResolver::ExternalNodesProviderMemory provider(block);
            std::vector<uint8_t> own;
            uint64_t bad = 0;
            for (uint32_t i = t; i < count; i += threads) {
                OnBTreeSearchState state;
                resolver.StartSearch(storage[i].GetName(), block, provider, state);
                storage[i].CreateDataNode(own);
                if (state.GetCount() != 1 || state.GetHitSize(0) != own.size() ||
                    std::memcmp(state.GetHit(0), own.data(), own.size()) != 0)
                    ++bad;
            }
            failures += bad;
        });
    for (auto& w : workers)
        w.join();
    f.read = Now() - t0;
    f.readCpu = ProcessCpu() - c0;
    f.failures = failures;
    f.peakMB = PeakMB();

    std::printf("mode %d: %u names, %llu clusters (the largest %llu bytes), %.2f bytes per name (%.1f MB stored)\n",
                mode, count, (unsigned long long)f.clusters, (unsigned long long)f.largest, double(f.bytes) / count,
                double(f.bytes) / 1e6);
    std::printf("  build      %7.3f s  %10.0f names/s  CPU %.3f s (this thread %.3f s); key tree %.1f MB, %.1f bytes "
                "per name\n",
                f.build, count / f.build, f.buildCpu, f.buildThreadCpu, double(f.treeBytes) / 1e6,
                double(f.treeBytes) / count);
    std::printf("  read back  %7.3f s  %10.0f names/s  CPU %.3f s on %u threads, %llu names not found as written\n",
                f.read, count / f.read, f.readCpu, threads, (unsigned long long)f.failures);
    std::printf("  memory     items %.0f MB resident; peak while building %.0f MB: the build's part %.0f MB, %.0f "
                "bytes per name\n",
                f.itemsMB, f.afterBuildPeakMB, f.afterBuildPeakMB - f.itemsMB,
                (f.afterBuildPeakMB - f.itemsMB) * 1e6 / count);
    std::fflush(stdout);
    return f.failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    uint32_t count = 1000000;
    std::string modes = "012";
    unsigned threads = WorkerPool::ThreadCount();
    bool longStreets = false;
    for (int i = 1; i < argc; ++i) {
        const bool value = i + 1 < argc;
        if (std::strcmp(argv[i], "--long-streets") == 0)
            longStreets = true;
        else if (std::strcmp(argv[i], "--names") == 0 && value)
            count = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "--modes") == 0 && value)
            modes = argv[++i];
        else if (std::strcmp(argv[i], "--threads") == 0 && value)
            threads = unsigned(std::strtoul(argv[++i], nullptr, 10));
        else {
            std::fprintf(stderr, "usage: bench_name_index [--names N] [--modes 012] [--threads T] [--long-streets]\n");
            return 2;
        }
    }
    if (threads == 0)
        threads = 1;
    std::printf("name indexes of %u generated Latin-1 names, %u threads\n", count, threads);
    NamePool pool;
    {
        const std::vector<std::string> generated = nametest::GenerateNames(count, 1000003);
        pool.m_start.reserve(count);
        for (const std::string& name : generated) {
            pool.m_start.push_back(uint32_t(pool.m_bytes.size()));
            pool.m_bytes.insert(pool.m_bytes.end(), name.c_str(), name.c_str() + name.size() + 1);
        }
    }
    malloc_trim(0);
    int status = 0;
    for (char m : modes) {
        const int mode = m - '0';
        if (mode < 0 || mode > 2)
            continue;
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0)
            _exit(RunMode(mode, pool, count, threads, longStreets));
        int childStatus = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &childStatus, 0, &usage) != pid) {
            status = 1;
            continue;
        }
        std::printf("  process peak %.0f MB (the names shared with the parent process included)\n",
                    double(usage.ru_maxrss) * 1024.0 / 1e6);
        if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0)
            status = 1;
    }
    return status;
}
