// Figures of the map file frame: R-tree build over 1,000,000 rectangles, and the block
// compressor (compress, store, decompress-and-compare) against liblzma's own raw encoder on
// the same blocks with the same settings.
#include <lzma.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Export/Common/CompressionSupport.h"
#include "Export/Common/RTreeBuilder.h"

namespace {

// Seconds elapsed since the given point, read from the same steady clock the callers take their
// start from.
double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Stands in for the map file during the build: it stores no node but counts them and hands out the
// positions they would have, so the measured time contains no file output.
class CountingReceiver : public RTreeNodeReceiver {
public:
    // Returns the position before moving on. A leaf of 10 rectangles takes 12 + 28 * 10 = 292
    // bytes, so the first leaf gets 728 and the node after it 1020.
    uint32_t WriteNode(const RectangleIdPair*, uint32_t count) override
    {
        ++leaves;
        const uint32_t p = pos;
        pos += 12 + 28 * count;
        return p;
    }
    // Inner nodes draw on the same running position as the leaves, so no two nodes share an
    // offset.
    uint32_t GetFilePosition(const RTreeInnerNode& n) override
    {
        ++inner;
        const uint32_t p = pos;
        pos += n.ImageSize();
        return p;
    }
    uint32_t pos = 728, leaves = 0, inner = 0;
};

// Drops the compressed bytes and only adds up their number. Returning count reports the whole
// write as taken.
class NullSink : public CompressionSupport::BlockSink {
public:
    uint32_t Write(const uint8_t*, uint32_t count) override
    {
        bytes += count;
        return count;
    }
    uint64_t bytes = 0;
};

// Cluster-like blocks: records of small numbers and repeated street and city names.
std::vector<std::vector<uint8_t>> MakeBlocks(uint32_t count)
{
    // The fixed seed gives the same blocks on every run, which keeps the figures of different runs
    // comparable.
    std::mt19937 rng(42);
    const char* names[] = {"Hauptstrasse", "Bahnhofstrasse", "Muenchen", "Stuttgart",    "Tankstelle",
                           "Parkhaus",     "Kirchweg",       "Am Markt", "Rathausplatz", "Industriestrasse"};
    std::vector<std::vector<uint8_t>> blocks;
    for (uint32_t b = 0; b < count; ++b) {
        // The + 1 makes the upper bound reachable: sizes run from 4096 to 65536 bytes, both
        // included.
        const uint32_t size = 4096 + rng() % (65536 - 4096 + 1);
        std::vector<uint8_t> v;
        v.reserve(size);
        while (v.size() < size) {
            // A record starts with four bytes of any value and four below 16; a name and its
            // terminating zero follow.
            for (int i = 0; i < 8; ++i)
                v.push_back(static_cast<uint8_t>(rng() % (i < 4 ? 256 : 16)));
            const std::string n = names[rng() % 10];
            v.insert(v.end(), n.begin(), n.end());
            v.push_back(0);
        }
        // The loop adds whole records and can overshoot. The longest record has 8 + 16 + 1 = 25
        // bytes, so up to 24 bytes are cut off here, possibly in the middle of a name.
        v.resize(size);
        blocks.push_back(std::move(v));
    }
    return blocks;
}

} // namespace

int main()
{
    // R-tree.
    {
        const uint32_t n = 1000000;
        std::mt19937 rng(7);
        std::vector<RectangleIdPair> rects(n);
        for (uint32_t i = 0; i < n; ++i) {
            // The remainder is made signed before the offset is subtracted, so x runs from
            // -2,000,000 to 1,999,999.
            const int32_t x = static_cast<int32_t>(rng() % 4000000) - 2000000;
            const int32_t y = static_cast<int32_t>(rng() % 3000000) + 4000000;
            // The second corner lies 0 to 4999 units beyond the first, so a rectangle is never
            // inverted but may shrink to a line or a point. The index serves as its id.
            rects[i] = {x, y, x + static_cast<int32_t>(rng() % 5000), y + static_cast<int32_t>(rng() % 5000), i};
        }
        for (uint32_t cap :
             {RTreeBuilder::kPOILeafCapacity, RTreeBuilder::kRoutingLeafCapacity, RTreeBuilder::kMapLeafCapacity}) {
            // Build takes a pointer to modifiable data, so each capacity works on its own copy and
            // starts from the same order. The copy is made before the clock starts.
            std::vector<RectangleIdPair> work = rects;
            CountingReceiver rec;
            RTreeBuilder b(rec, cap);
            const auto t0 = std::chrono::steady_clock::now();
            const uint32_t h = b.Build(work.data(), n);
            const double s = Seconds(t0);
            std::printf("R-tree, %u rectangles, leaf capacity %u: %.3f s (height %u, %u leaves, %u inner nodes)\n", n,
                        cap, s, h, rec.leaves, rec.inner);
        }
    }

    // Block compression.
    {
        const uint32_t count = 1000;
        const auto blocks = MakeBlocks(count);
        uint64_t input = 0;
        for (const auto& b : blocks)
            input += b.size();

        // The two coders take turns block by block, so that load from other programs hits both.
        std::vector<uint8_t> out(3 * 65536 + 100);
        uint64_t rawOut = 0;
        double rawS = 0, ourS = 0, bufS = 0, checkS = 0;
        std::vector<uint8_t> stored;
        NullSink sink;
        CompressionSupport::LZMACompression& lzma = CompressionSupport::LZMACompression::Instance();
        for (const auto& b : blocks) {
            auto t0 = std::chrono::steady_clock::now();
            lzma_options_lzma opt;
            // The preset fills the whole structure first; the assignments below then replace
            // single fields, so their order matters.
            lzma_lzma_preset(&opt, 6);
            // The dictionary is as large as the block, since no match can reach further back. The
            // lower bound keeps it within what liblzma accepts.
            opt.dict_size = b.size() < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : static_cast<uint32_t>(b.size());
            opt.lc = 3;
            opt.lp = 0;
            opt.pb = 2;
            opt.mode = LZMA_MODE_NORMAL;
            opt.mf = LZMA_MF_BT4;
            opt.nice_len = 64;
            opt.depth = 0;
            opt.ext_flags = 0;
            opt.ext_size_low = opt.ext_size_high = 0;
            // liblzma finds the end of a filter chain by the LZMA_VLI_UNKNOWN entry.
            lzma_filter f[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
            // The encoder appends at pos and advances it, so it has to start at 0 for each block
            // to be the compressed size afterwards.
            size_t pos = 0;
            if (lzma_raw_buffer_encode(f, nullptr, b.data(), b.size(), out.data(), &pos, out.size()) != LZMA_OK) {
                std::printf("liblzma failed\n");
                return 1;
            }
            rawOut += pos;
            rawS += Seconds(t0);

            t0 = std::chrono::steady_clock::now();
            // A result of 0 counts as failure and ends the benchmark.
            if (lzma.Compress(b.data(), static_cast<uint32_t>(b.size()), sink) == 0) {
                std::printf("block compressor failed\n");
                return 1;
            }
            ourS += Seconds(t0);

            t0 = std::chrono::steady_clock::now();
            // Runs the two parts once more on their own to split the time. CompressBuffer fills
            // stored, which CheckRoundTrip then compares with the block; neither run enters ourS.
            lzma.CompressBuffer(stored, b.data(), static_cast<uint32_t>(b.size()));
            bufS += Seconds(t0);
            t0 = std::chrono::steady_clock::now();
            lzma.CheckRoundTrip(stored.data(), static_cast<uint32_t>(stored.size()), b.data(),
                                static_cast<uint32_t>(b.size()));
            checkS += Seconds(t0);
        }
        const double mb = static_cast<double>(input) / (1024.0 * 1024.0);
        std::printf("%u blocks of 4-64 KiB, %.1f MiB in\n", count, mb);
        std::printf("liblzma raw encoder      : %.2f MiB/s, %.1f%% of input\n", mb / rawS, 100.0 * rawOut / input);
        std::printf("block compressor (+check): %.2f MiB/s, %.1f%% of input (13-byte header each)\n", mb / ourS,
                    100.0 * sink.bytes / input);
        // Both coders read the same input, so the ratio of throughputs is the inverse ratio of
        // times: 2.0 s for liblzma and 2.5 s for the block compressor give 0.800. Values above 1
        // mean the block compressor is faster.
        std::printf("throughput ratio         : %.3f\n", rawS / ourS);
        std::printf("parts: compression %.2f s, decompress-and-compare %.2f s, liblzma %.2f s\n", bufS, checkS, rawS);
    }
    return 0;
}
