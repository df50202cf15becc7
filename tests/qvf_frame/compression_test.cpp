// LZMA block compression: stored form, round trips, failures, and decoding of the stored blocks
// by the LZMA SDK's own decoder (an independent implementation, as on the device).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Export/Common/CompressionSupport.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBQVFCache.h"

#ifdef QVF_HAVE_LZMA_SDK_DECODER
#include QVF_LZMA_SDK_DECODER_HEADER
#endif

namespace {

using Bytes = std::vector<uint8_t>;
using CompressionSupport::LZMACompression;

// Takes the low eight bits of each draw. The standard fixes the sequence of mt19937, so a seed
// gives the same bytes on every platform.
Bytes RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>(rng());
    return b;
}

// Walks the 67 characters in steps of 7 and shifts by one more every 13 bytes: byte 13 is
// words[(91 + 1) % 67] = words[25]. The pattern repeats after 13 * 67 = 871 bytes, so longer
// blocks compress well without being one plain run.
Bytes TextLike(size_t n)
{
    const std::string words = "Hauptstrasse 12;Bahnhofstrasse;Muenchen;80331;Tankstelle;Parkplatz;";
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(words[(i * 7 + i / 13) % words.size()]);
    return b;
}

// Reads eight bytes with the lowest first, whatever the byte order of the host: 34 12 followed by
// zeros gives 0x1234. The caller must make sure that pos + 8 does not pass the end.
uint64_t StoredU64(const Bytes& b, size_t pos)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | b[pos + i];
    return v;
}

// Fills the four bytes up with zeros at the high end, so that StoredU64 can do the reading.
uint32_t StoredU32(const Bytes& b, size_t pos)
{
    return static_cast<uint32_t>(StoredU64(Bytes{b[pos], b[pos + 1], b[pos + 2], b[pos + 3], 0, 0, 0, 0}, 0));
}

#ifdef QVF_HAVE_LZMA_SDK_DECODER
// The SDK passes its allocator object first; malloc needs no state, so it is ignored here and in
// SdkFree.
void* SdkAlloc(void*, size_t size)
{
    return malloc(size);
}
void SdkFree(void*, void* address)
{
    free(address);
}

// Decodes a stored block with the SDK decoder: properties from bytes 0-4, size from 5-12.
bool SdkDecode(const Bytes& stored, Bytes& out)
{
    // The header is 5 bytes of properties and 8 of size; without all 13 there is nothing to
    // decode.
    if (stored.size() < 13)
        return false;
    const uint64_t size = StoredU64(stored, 5);
    out.assign(size, 0);
    SizeT destLen = size;
    SizeT srcLen = stored.size() - 13;
    ELzmaStatus status;
    ISzAlloc alloc = {SdkAlloc, SdkFree};
    // data() of an empty vector may be null, so an empty block gets the address of this byte
    // instead.
    Byte dummy = 0;
    const SRes res = LzmaDecode(size > 0 ? out.data() : &dummy, &destLen, stored.data() + 13, &srcLen, stored.data(), 5,
                                LZMA_FINISH_END, &status, &alloc);
    // Success alone is not enough: the output must have the full size and the input must be used
    // up, so bytes left behind the stream fail as well. Both end states are accepted, since the
    // size in the header makes an end mark unnecessary.
    return res == SZ_OK && destLen == size && srcLen == stored.size() - 13 &&
           (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK);
}
#endif

// Takes in the whole block and returns the full count, which tells the compressor that nothing was
// lost.
class VectorSink : public CompressionSupport::BlockSink {
public:
    uint32_t Write(const uint8_t* bytes, uint32_t count) override
    {
        data.insert(data.end(), bytes, bytes + count);
        return count;
    }
    Bytes data;
};

// Stores nothing and reports half of the bytes as written, as a full disk might, to drive the
// failure path of the writers.
class ShortSink : public CompressionSupport::BlockSink {
public:
    uint32_t Write(const uint8_t*, uint32_t count) override { return count / 2; }
};

struct BlockCase {
    const char* name;
    Bytes input;
};

// Used by the round-trip test and the one-thread test. The sizes go up and down, from 65536 to 300
// and back up to 100000, so coder memory passed from one block to the next meets both larger and
// smaller blocks.
std::vector<BlockCase> Blocks()
{
    return {
        {"empty", {}},
        {"one byte", {0x42}},
        {"12 bytes", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"zeros 4 KiB", Bytes(4096, 0)},
        {"text 5000", TextLike(5000)},
        {"text 64 KiB", TextLike(65536)},
        {"random 300", RandomBytes(300, 1)},
        {"random 20000", RandomBytes(20000, 2)},
        {"text 100000 (dictionary above 64 KiB)", TextLike(100000)},
    };
}

// The stored form of the block; empty when compression failed.
Bytes StoredBlock(const Bytes& input)
{
    Bytes stored;
    // Even an empty input has a stored form of at least 13 bytes, so an empty result can only mean
    // failure.
    if (!LZMACompression::Instance().CompressBuffer(stored, input.data(), static_cast<uint32_t>(input.size())))
        stored.clear();
    return stored;
}

TEST(LZMACompressionTest, StoredFormAndRoundTrip)
{
    LZMACompression& lzma = LZMACompression::Instance();
    for (const auto& c : Blocks()) {
        SCOPED_TRACE(c.name);
        const uint32_t n = static_cast<uint32_t>(c.input.size());
        // The failure counter runs on through the whole process, so tests compare it with its
        // value before the call and not with zero.
        const uint64_t before = AssertionFailureCount();
        Bytes stored;
        ASSERT_TRUE(lzma.CompressBuffer(stored, c.input.data(), n));
        ASSERT_GE(stored.size(), 13u);
        // Properties byte lc=3 lp=0 pb=2: (pb * 5 + lp) * 9 + lc = 93.
        EXPECT_EQ(stored[0], 93);
        EXPECT_EQ(StoredU32(stored, 1), n) << "dictionary size: the block size";
        EXPECT_EQ(StoredU64(stored, 5), n) << "uncompressed size";
        EXPECT_EQ(LZMACompression::GetUncompressedSize(stored.data(), static_cast<uint32_t>(stored.size())), n);

        // One byte more than the block needs: it catches a write past the end and gives the empty
        // block a real buffer.
        Bytes back(n + 1, 0xEE);
        // On entry the room in the buffer, on return the number of bytes decoded.
        uint32_t produced = n;
        EXPECT_TRUE(lzma.Decompress(back.data(), &produced, stored.data(), static_cast<uint32_t>(stored.size())));
        EXPECT_EQ(produced, n);
        EXPECT_TRUE(std::equal(c.input.begin(), c.input.end(), back.begin()));
        EXPECT_EQ(back[n], 0xEE) << "decoder wrote past the block";
        EXPECT_TRUE(lzma.CheckRoundTrip(stored.data(), static_cast<uint32_t>(stored.size()), c.input.data(), n));
        EXPECT_EQ(AssertionFailureCount(), before);

#ifdef QVF_HAVE_LZMA_SDK_DECODER
        Bytes sdk;
        EXPECT_TRUE(SdkDecode(stored, sdk)) << "the SDK decoder rejects the stored block";
        EXPECT_EQ(sdk, c.input);
#endif
    }
}

TEST(LZMACompressionTest, CompressibleInputShrinksIncompressibleGrowsALittle)
{
    LZMACompression& lzma = LZMACompression::Instance();
    Bytes stored;
    const Bytes text = TextLike(32768);
    ASSERT_TRUE(lzma.CompressBuffer(stored, text.data(), static_cast<uint32_t>(text.size())));
    EXPECT_LT(stored.size(), text.size() / 4);

    const Bytes noise = RandomBytes(32768, 7);
    // Uses the buffer that still holds the compressed text: the call must replace its contents, or
    // the size limits and the round trip below would fail.
    ASSERT_TRUE(lzma.CompressBuffer(stored, noise.data(), static_cast<uint32_t>(noise.size())));
    EXPECT_GT(stored.size(), noise.size());
    // For 32768 bytes the limit is 32768 + 655 + 100 = 33523.
    EXPECT_LT(stored.size(), noise.size() + noise.size() / 50 + 100);
    EXPECT_LE(stored.size(), LZMACompression::OutputBound(static_cast<uint32_t>(noise.size())));
    EXPECT_TRUE(lzma.CheckRoundTrip(stored.data(), static_cast<uint32_t>(stored.size()), noise.data(),
                                    static_cast<uint32_t>(noise.size())));
}

TEST(LZMACompressionTest, UncompressedSizeOfShortBuffers)
{
    // All bytes are 0xFF, so the result 0 shows that the length is checked before any size is
    // read: the size field ends at byte 12, the thirteenth.
    const Bytes twelve(12, 0xFF);
    EXPECT_EQ(LZMACompression::GetUncompressedSize(twelve.data(), 12), 0u);
    EXPECT_EQ(LZMACompression::GetUncompressedSize(nullptr, 0), 0u);
    Bytes thirteen(13, 0);
    thirteen[5] = 0x34;
    thirteen[6] = 0x12;
    // The size field starts at byte 5, so byte 9 holds bits 32 to 39. The whole field reads
    // 0x100001234, of which only the low half is returned.
    thirteen[9] = 0x01; // bit 32: above the low 32 bits
    EXPECT_EQ(LZMACompression::GetUncompressedSize(thirteen.data(), 13), 0x1234u);
}

TEST(LZMACompressionTest, DictionarySizeInTheHeaderBeyondTheBlockStillDecodes)
{
    // The dictionary size of a stored header comes from the file: whatever it says above the block
    // size, the block decodes to the same bytes (no match reaches back beyond its start). The decoder
    // works with a dictionary of the block size; the fuzz corpus file
    // map_file/lzma-dictionary-size-4g.qvf checks that it does not allocate what the header asks.
    const Bytes input = TextLike(5000);
    const uint32_t n = static_cast<uint32_t>(input.size());
    const Bytes stored = StoredBlock(input);
    ASSERT_FALSE(stored.empty());
    // The block's own size comes first as a control, then one value below it and three above, up
    // to the largest the field can hold.
    const uint32_t sizes[] = {5000, 4096, 65536, 0x10000000, 0xFFFFFFFF};
    for (uint32_t dict : sizes) {
        SCOPED_TRACE(dict);
        Bytes header = stored;
        // The dictionary size fills bytes 1 to 4, lowest first: 0x10000000 is stored as 00 00 00
        // 10.
        header[1] = static_cast<uint8_t>(dict);
        header[2] = static_cast<uint8_t>(dict >> 8);
        header[3] = static_cast<uint8_t>(dict >> 16);
        header[4] = static_cast<uint8_t>(dict >> 24);
        Bytes back(n, 0);
        uint32_t produced = n;
        // DecodeBlock takes the stored block first and the output after it, the other way round
        // from Decompress.
        ASSERT_TRUE(LZMACompression::Instance().DecodeBlock(header.data(), static_cast<uint32_t>(header.size()),
                                                            back.data(), &produced));
        EXPECT_EQ(produced, n);
        EXPECT_EQ(back, input);
    }
}

TEST(LZMACompressionTest, DamagedBlocksFailTheCheck)
{
    LZMACompression& lzma = LZMACompression::Instance();
    const Bytes input = TextLike(20000);
    const uint32_t n = static_cast<uint32_t>(input.size());
    const Bytes stored = StoredBlock(input);
    ASSERT_FALSE(stored.empty());

    struct Damage {
        const char* name;
        std::function<void(Bytes&)> apply;
    };
    // Each entry breaks one thing in a sound block. The size 20000 is 0x4E20, so flipping the
    // lowest bit claims 20001 bytes. The largest valid properties byte is (4 * 5 + 4) * 9 + 8 =
    // 224, which makes 225 the first invalid one.
    const std::vector<Damage> damages = {
        {"flipped stream byte", [](Bytes& b) { b[b.size() / 2] ^= 0x55; }},
        {"truncated stream", [](Bytes& b) { b.erase(b.end() - 5, b.end()); }},
        {"trailing garbage",
         [](Bytes& b) {
             // Two bytes behind a complete stream: the block itself could still be decoded, yet
             // the check must turn it down.
             b.push_back(0);
             b.push_back(1);
         }},
        {"wrong size in header", [](Bytes& b) { b[5] ^= 1; }},
        {"bad properties byte", [](Bytes& b) { b[0] = 225; }},
        {"header only", [](Bytes& b) { b.erase(b.begin() + 13, b.end()); }},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        // Works on a fresh copy, so that the kinds of damage do not add up.
        Bytes bad = stored;
        d.apply(bad);
        const uint64_t before = AssertionFailureCount();
        EXPECT_FALSE(lzma.CheckRoundTrip(bad.data(), static_cast<uint32_t>(bad.size()), input.data(), n));
        // A failed check must also be counted as an assertion failure, not just return false.
        EXPECT_GT(AssertionFailureCount(), before);
    }
}

TEST(LZMACompressionTest, CompressWritesTheStoredBytesAndTheirHash)
{
    LZMACompression& lzma = LZMACompression::Instance();
    const Bytes input = TextLike(9000);
    VectorSink sink;
    uint8_t hash[8];
    const uint32_t written = lzma.Compress(input.data(), static_cast<uint32_t>(input.size()), sink, hash);
    ASSERT_GT(written, 0u);
    EXPECT_EQ(written, sink.data.size());
    Bytes expected;
    ASSERT_TRUE(lzma.CompressBuffer(expected, input.data(), static_cast<uint32_t>(input.size())));
    EXPECT_EQ(sink.data, expected) << "the same block must always give the same bytes";
    // The hash is the XOR of the stored bytes per lane of eight.
    uint8_t ref[8] = {};
    // Byte i goes into lane i % 8, so bytes 0, 8 and 16 share lane 0; a last group of fewer than
    // eight bytes touches only the first lanes.
    for (size_t i = 0; i < sink.data.size(); ++i)
        ref[i % 8] ^= sink.data[i];
    EXPECT_EQ(0, std::memcmp(hash, ref, 8));
}

TEST(LZMACompressionTest, ShortWriteGivesZero)
{
    LZMACompression& lzma = LZMACompression::Instance();
    const Bytes input = TextLike(9000);
    ShortSink sink;
    const uint64_t before = AssertionFailureCount();
    // A block written in part must not look like a stored one, so the result is 0 and not the
    // number of bytes the sink took.
    EXPECT_EQ(lzma.Compress(input.data(), static_cast<uint32_t>(input.size()), sink), 0u);
    EXPECT_GT(AssertionFailureCount(), before);
}

// The one-thread form gives the bytes and result of Compress, also for blocks of other sizes one
// after the other on the same thread (its coder memory is handed from block to block) and on
// several threads at once.
TEST(LZMACompressionTest, CompressOnThisThreadGivesWhatCompressGives)
{
    LZMACompression& lzma = LZMACompression::Instance();
    const std::vector<BlockCase> blocks = Blocks();
    // Results and bytes of Compress are collected first and only read afterwards, so the threads
    // below can share them without a lock.
    std::vector<Bytes> expected;
    std::vector<uint32_t> results;
    for (const auto& c : blocks) {
        VectorSink sink;
        results.push_back(lzma.Compress(c.input.data(), static_cast<uint32_t>(c.input.size()), sink));
        expected.push_back(sink.data);
        ASSERT_EQ(results.back(), sink.data.size()) << c.name;
    }
    // Runs over all blocks on the calling thread, forwards or backwards, and notes the names of
    // those that differ. Backwards, the largest block comes first and the later ones meet memory
    // already used for it.
    auto runAll = [&](bool backwards, std::vector<std::string>& failures) {
        for (size_t k = 0; k < blocks.size(); ++k) {
            const size_t i = backwards ? blocks.size() - 1 - k : k;
            VectorSink sink;
            const uint32_t r =
                lzma.CompressOnThisThread(blocks[i].input.data(), static_cast<uint32_t>(blocks[i].input.size()), sink);
            if (r != results[i] || sink.data != expected[i])
                failures.push_back(blocks[i].name);
        }
    };
    std::vector<std::string> failures;
    const uint64_t before = AssertionFailureCount();
    runAll(false, failures);
    runAll(true, failures);
    // The message after << is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(failures.empty()) << failures.front();
    // One list per thread, so no two threads write to the same vector.
    std::vector<std::string> perThread[3];
    {
        std::vector<std::thread> threads;
        // The index is captured by value because the loop changes it while the threads run. The
        // middle thread goes backwards, so that blocks of different sizes are likely to be
        // compressed side by side.
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([&, t] { runAll(t == 1, perThread[t]); });
        // All threads must be joined before their lists are read, and before the vector goes:
        // destroying a thread that is still joinable ends the program.
        for (auto& t : threads)
            t.join();
    }
    for (const auto& f : perThread)
        EXPECT_TRUE(f.empty()) << f.front();
    EXPECT_EQ(AssertionFailureCount(), before);

    // A short write gives 0, as Compress does.
    ShortSink shortSink;
    const Bytes input = TextLike(9000);
    EXPECT_EQ(lzma.CompressOnThisThread(input.data(), static_cast<uint32_t>(input.size()), shortSink), 0u);
    EXPECT_GT(AssertionFailureCount(), before);
}

} // namespace
