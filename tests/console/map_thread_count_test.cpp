// End to end: the console program writes the same map file bytes whatever number of worker
// threads the POI export runs on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Export/Common/QVFFileLayout.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBQVFFrameReader.h"
#include "console_test_support.h"

namespace {

using namespace QVFFileLayout;

// FNV-1a (64 bits) of a map file with its creation time (0x164..0x167) taken as zero.
uint64_t HashWithoutCreationTime(std::vector<uint8_t> bytes)
{
    for (uint64_t i = kCreationTimePos; i < kCreationTimePos + 4 && i < bytes.size(); ++i)
        bytes[i] = 0;
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 0x100000001b3ull;
    return h;
}

// 3000 POIs in 174 clusters: with 8 workers the clusters are converted and compressed on several
// threads at once. Whatever the thread count, the bytes are the same. The size is that of the
// one-threaded writer of the previous release for this file; the hash pins the bytes of the
// present format (the LZMA block headers now store the block size as dictionary size, so the
// previous release's hash 0xfa4ce9359731f757 no longer applies).
TEST(MapFile, SameBytesWhateverTheThreadCount)
{
    constexpr uint64_t kReleasedSize = 108286;
    constexpr uint64_t kReleasedHash = 0xa28c9eefb9223e68ull;
    const char* previous = std::getenv("QVF_THREADS");
    const std::string saved = previous ? previous : "";
    std::vector<uint8_t> first;
    for (const char* threads : {"1", "2", "8"}) {
        SCOPED_TRACE(std::string("threads ") + threads);
        ::setenv("QVF_THREADS", threads, 1);
        ScratchFolder temp;
        ScratchFolder work;
        const std::string out = work.File("map.qvf");
        const ProgramRun run = RunProgram({"-i", Fixture("pois-3000-three-countries-wide.csv"), "-o", out, "-w", "0"},
                                          temp.Path(), work.Path());
        ASSERT_EQ(run.status, 0) << run.LastLine();
        EXPECT_TRUE(run.Contains("3000 POIs created"));
        EXPECT_TRUE(run.Contains("Total POI cluster count = 174"));
        std::vector<uint8_t> bytes;
        OnBQVFFrame frame;
        std::string error;
        ASSERT_TRUE(ReadQVFFile(out, bytes, frame, &error)) << error;
        EXPECT_EQ(bytes.size(), kReleasedSize);
        EXPECT_EQ(HashWithoutCreationTime(bytes), kReleasedHash);
        std::vector<MapPoi> pois;
        ASSERT_TRUE(ReadMapPois(out, pois, error)) << error;
        ASSERT_EQ(pois.size(), 3000u);
        // Every row once: the names run "POI 0 ..." to "POI 2999 ...".
        std::set<int> numbers;
        for (const MapPoi& p : pois)
            numbers.insert(std::atoi(p.poi.name.c_str() + 4));
        EXPECT_EQ(numbers.size(), 3000u);
        EXPECT_EQ(*numbers.begin(), 0);
        EXPECT_EQ(*numbers.rbegin(), 2999);
        if (first.empty()) {
            first = bytes;
        } else {
            ASSERT_EQ(bytes.size(), first.size());
            for (size_t i = 0; i < bytes.size(); ++i) {
                if (i < kCreationTimePos || i >= kCreationTimePos + 4) {
                    ASSERT_EQ(bytes[i], first[i]) << "byte " << i;
                }
            }
        }
    }
    if (previous)
        ::setenv("QVF_THREADS", saved.c_str(), 1);
    else
        ::unsetenv("QVF_THREADS");
}

} // namespace
