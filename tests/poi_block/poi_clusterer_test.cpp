// The POI cluster splitter: limits, split points, unit sizes, termination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Export/ExportPOI/OnBPOIFormat.h"
#include "Import/POIFI/POIClusterer.h"
#include "LogCapture.h"
#include "VyCommon/WorkerPool.h"

namespace {

struct Made {
    POIClusterBounds bounds;
    std::vector<POIClusterEntry> entries;
    uint32_t unit;
};

class RecordingSplitter : public POIClusterSplitter {
public:
    std::vector<Made> clusters;
    std::vector<POIClusterEntry> rejected;

protected:
    void MakeCluster(const POIClusterBounds& b, POIClusterEntry* e, uint32_t n, uint32_t unit) override
    {
        clusters.push_back({b, std::vector<POIClusterEntry>(e, e + n), unit});
    }
    void RejectPOI(const POIClusterEntry& e, uint32_t) override { rejected.push_back(e); }
};

POIClusterBounds BoundsOf(const std::vector<POIClusterEntry>& e)
{
    POIClusterBounds b{e[0].x, e[0].y, e[0].x, e[0].y};
    for (const auto& p : e) {
        b.minX = std::min(b.minX, p.x);
        b.maxX = std::max(b.maxX, p.x);
        b.minY = std::min(b.minY, p.y);
        b.maxY = std::max(b.maxY, p.y);
    }
    return b;
}

std::vector<POIClusterEntry> Points(uint32_t n, int32_t x0, int32_t y0, int32_t dx, int32_t dy, uint32_t size = 20)
{
    std::vector<POIClusterEntry> v(n);
    for (uint32_t i = 0; i < n; ++i) {
        v[i].x = x0 + int32_t(i) * dx;
        v[i].y = y0 + int32_t(i) * dy;
        v[i].ref = i + 1;
        v[i].recordSize = size;
    }
    return v;
}

RecordingSplitter Split(std::vector<POIClusterEntry> v)
{
    RecordingSplitter s;
    s.CreateCluster(BoundsOf(v), v.data(), uint32_t(v.size()));
    return s;
}

// Every made cluster keeps the format's limits and every POI lands exactly once.
void CheckLimits(const RecordingSplitter& s, size_t expected)
{
    std::set<uint32_t> refs;
    for (const Made& m : s.clusters) {
        EXPECT_LE(m.entries.size(), 255u);
        EXPECT_GE(m.entries.size(), 1u);
        // The farthest POI is (max - min) / unit steps from the origin, rounded: at most 65535.
        ASSERT_GT(m.unit, 0u);
        // (max - min) / unit + 1/2 < 65536.
        EXPECT_LT((int64_t(m.bounds.maxX) - m.bounds.minX) * 2 + m.unit, int64_t(2 * 65536) * m.unit);
        EXPECT_LT((int64_t(m.bounds.maxY) - m.bounds.minY) * 2 + m.unit, int64_t(2 * 65536) * m.unit);
        uint64_t bytes = POIClusterSplitter::TableBytes(uint32_t(m.entries.size()));
        for (const auto& e : m.entries) {
            bytes += e.recordSize + e.extensionSize;
            EXPECT_TRUE(refs.insert(e.ref).second);
        }
        EXPECT_LE(bytes, 100000u);
    }
    EXPECT_EQ(refs.size() + s.rejected.size(), expected);
}

} // namespace

TEST(POIClusterer, CountSplits)
{
    struct Case {
        uint32_t n;
        std::vector<size_t> sizes;
    } cases[] = {
        {255, {255}}, {256, {128, 128}}, {1000, {}}, // checked below: the first part is cut at a multiple of 255
    };
    LogCapture log;
    for (const Case& c : cases) {
        RecordingSplitter s = Split(Points(c.n, 1000, 1000, 0, 0));
        CheckLimits(s, c.n);
        if (c.n <= 256) {
            std::vector<size_t> sizes;
            for (const Made& m : s.clusters)
                sizes.push_back(m.entries.size());
            EXPECT_EQ(sizes, c.sizes);
        } else {
            // The first part of 1000 is cut at a multiple of 255.
            ASSERT_FALSE(s.clusters.empty());
            EXPECT_EQ(s.clusters[0].entries.size(), 255u);
        }
    }
}

TEST(POIClusterer, WideSpreadSplitsAtTheMiddleOfTheLongerSide)
{
    LogCapture log;
    // 200 POIs along x, 3000 units apart at the equator: 597000 units wide, far beyond 65535 x 6.
    RecordingSplitter s = Split(Points(200, 0, 0, 3000, 0));
    CheckLimits(s, 200);
    EXPECT_GT(s.clusters.size(), 1u);
    EXPECT_TRUE(log.Contains("Splitting POI cluster because of exceeding offset position (width=597001, height=1)."));
    // The first split is at the middle: every POI of the first cluster lies left of it.
    for (const auto& e : s.clusters[0].entries)
        EXPECT_LT(e.x, 597000 / 2);
}

TEST(POIClusterer, StepsNeverReach65536)
{
    // Width 393214 units at unit 6: 393213 / 6 = 65535.5 rounds to 65536, so it must split.
    LogCapture log;
    RecordingSplitter s = Split({POIClusterEntry{0, 0, 1, 0, 20, 0}, POIClusterEntry{393213, 0, 2, 0, 20, 0}});
    EXPECT_EQ(s.clusters.size(), 2u);
    RecordingSplitter t = Split({POIClusterEntry{0, 0, 1, 0, 20, 0}, POIClusterEntry{393212, 0, 2, 0, 20, 0}});
    EXPECT_EQ(t.clusters.size(), 1u);
    CheckLimits(s, 2);
}

TEST(POIClusterer, UnitSizeByLatitude)
{
    auto yAt = [](double lat) {
        return int32_t(std::lround(6371000.0 * std::log(std::tan(lat * M_PI / 360 + M_PI / 4))));
    };
    struct Case {
        int32_t minY, maxY;
        uint32_t unit;
    } cases[] = {
        {0, 0, 6},
        {-100000, 100000, 6},
        {yAt(48.0), yAt(49.0), 8},
        {yAt(-49.0), yAt(-48.0), 8},
        {yAt(60.0), yAt(61.0), 12},
        {yAt(89.9), yAt(89.99), 255}, // the unit is one byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(POIClusterSplitter::UnitSize(POIClusterBounds{0, c.minY, 10, c.maxY}), c.unit) << c.minY;
}

TEST(POIClusterer, OversizedPOIIsLeftOutAndTheSplitEnds)
{
    LogCapture log;
    // Ten POIs at one place, each 30000 bytes, one of 120000: identical positions cannot be split
    // by position, so the count is halved until every part fits.
    std::vector<POIClusterEntry> v = Points(10, 500, 500, 0, 0, 30000);
    v[3].recordSize = 120000;
    RecordingSplitter s = Split(v);
    CheckLimits(s, 10);
    ASSERT_EQ(s.rejected.size(), 1u);
    EXPECT_EQ(s.rejected[0].ref, 4u);
    // Records must also start within the first 65535 bytes: at most two 30000-byte POIs a cluster.
    for (const Made& m : s.clusters)
        EXPECT_LE(m.entries.size(), 2u);
    // An extension may sit behind the 16-bit area, as long as the cluster stays within 100000.
    std::vector<POIClusterEntry> w = Points(2, 0, 0, 1, 1, 100);
    w[0].extensionSize = 70000;
    RecordingSplitter t = Split(w);
    EXPECT_EQ(t.clusters.size(), 1u);
}

TEST(POIClusterer, ByteLimitSplitIsLogged)
{
    LogCapture log;
    RecordingSplitter s = Split(Points(100, 0, 0, 1, 1, 1000));
    CheckLimits(s, 100);
    EXPECT_GT(s.clusters.size(), 1u);
    EXPECT_TRUE(log.Contains("Splitting POI cluster because size ("));
}

// Long runs split their parts on several threads: the same clusters, in the same order, with
// the same log lines, as on one thread.
TEST(POIClusterer, LongRunsGiveTheSameClustersWhateverTheThreadCount)
{
    // 40000 POIs at one position: count splits only. The lower part of every split is a
    // multiple of 255: 19890 | 20110 -> 9945 | 10165 -> 4845 | 5320 -> 2550 | 2770 -> 1275 | 1495
    // -> 510 | 985 -> 255 | 730 -> 255 | 475 -> 237 | 238.
    std::vector<size_t> expected(155, 255);
    expected.push_back(237);
    expected.push_back(238);
    for (unsigned threads : {0u, 1u, 4u}) {
        WorkerPool pool(threads);
        std::vector<POIClusterEntry> v = Points(40000, 5000, 5000, 0, 0);
        RecordingSplitter s;
        s.SetWorkerPool(&pool);
        s.CreateCluster(BoundsOf(v), v.data(), uint32_t(v.size()));
        std::vector<size_t> sizes;
        for (const Made& m : s.clusters)
            sizes.push_back(m.entries.size());
        EXPECT_EQ(sizes, expected) << threads;
        CheckLimits(s, 40000);
    }

    // 60000 POIs spread over a wide area with varied record sizes, some too big for any cluster:
    // offset and byte splits with their log lines, rejections.
    auto spread = [] {
        std::vector<POIClusterEntry> v(60000);
        uint64_t seed = 7;
        for (uint32_t i = 0; i < v.size(); ++i) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            v[i].x = int32_t((seed >> 33) % 4000000);
            v[i].y = 5000000 + int32_t((seed >> 13) % 3000000);
            v[i].ref = i + 1;
            v[i].recordSize = 20 + (i % 7) * 150;
            v[i].extensionSize = i % 9973 == 0 ? 120000 : 0;
        }
        return v;
    };
    struct Run {
        std::vector<uint32_t> refs; // cluster by cluster
        std::vector<uint32_t> units, rejected;
        std::vector<std::string> log;
        uint32_t splits = 0;
    };
    auto run = [&](unsigned threads) {
        WorkerPool pool(threads);
        LogCapture log;
        std::vector<POIClusterEntry> v = spread();
        RecordingSplitter s;
        s.SetWorkerPool(&pool);
        s.CreateCluster(BoundsOf(v), v.data(), uint32_t(v.size()));
        CheckLimits(s, 60000);
        Run r;
        for (const Made& m : s.clusters) {
            r.units.push_back(m.unit);
            for (const POIClusterEntry& e : m.entries)
                r.refs.push_back(e.ref);
            r.refs.push_back(0);
        }
        for (const POIClusterEntry& e : s.rejected)
            r.rejected.push_back(e.ref);
        r.log = log.lines;
        r.splits = s.GetSplitCount();
        return r;
    };
    const Run one = run(0);
    // i % 9973 == 0 below 60000: refs 1, 9974, 19947, 29920, 39893, 49866, 59839 are too big.
    std::vector<uint32_t> rejected = one.rejected;
    std::sort(rejected.begin(), rejected.end());
    EXPECT_EQ(rejected, (std::vector<uint32_t>{1, 9974, 19947, 29920, 39893, 49866, 59839}));
    EXPECT_FALSE(one.log.empty());
    for (unsigned threads : {1u, 3u, 8u}) {
        const Run many = run(threads);
        EXPECT_EQ(many.refs, one.refs) << threads;
        EXPECT_EQ(many.units, one.units) << threads;
        EXPECT_EQ(many.rejected, one.rejected) << threads;
        EXPECT_EQ(many.log, one.log) << threads;
        EXPECT_EQ(many.splits, one.splits) << threads;
    }
}
