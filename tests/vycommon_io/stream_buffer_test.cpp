/*
 * These tests cover a fixed-size byte ring and the input stream that reads ahead through it. The
 * ring is filled in two steps, by copying into the region from GetWriteRegion and then calling
 * CommitWrite, and emptied by Read, Skip or ReadUntil. InputStreamBuffer is placed over a memory
 * source or a silent one to check how it batches reads, passes on status codes, times out and
 * splits lines. A status and a byte count are returned separately, and several tests depend on
 * telling them apart.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "VyCommon/InputStreamBuffer.h"
#include "VyCommon/InputStreamMemory.h"

TEST(RingBuffer, FillWrapAndDrain)
{
    // All 8 bytes are usable, so a full ring and an empty one are both valid states and must be
    // told apart.
    RingBuffer ring(8);
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_EQ(ring.FreeSpace(), 8u);
    uint8_t* region = nullptr;
    uint32_t length = 0;
    ring.GetWriteRegion(region, length);
    ASSERT_EQ(length, 8u);
    std::memcpy(region, "abcdef", 6);
    ring.CommitWrite(6);
    EXPECT_EQ(ring.UsedBytes(), 6u);
    uint8_t out[16] = {};
    EXPECT_EQ(ring.Read(out, 4), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "abcd");
    // Reading is at offset 4 and writing at offset 6. Six bytes are free in total, but a region is
    // always contiguous, so filling the ring takes two rounds.
    ring.GetWriteRegion(region, length);
    EXPECT_EQ(length, 2u); // up to the end of the storage
    std::memcpy(region, "gh", 2);
    ring.CommitWrite(2);
    ring.GetWriteRegion(region, length);
    EXPECT_EQ(length, 4u); // the free space at the start
    std::memcpy(region, "ijkl", 4);
    ring.CommitWrite(10); // limited to the free space
    EXPECT_TRUE(ring.IsFull());
    EXPECT_EQ(ring.FreeSpace(), 0u);
    EXPECT_EQ(ring.UsedBytes(), 8u);
    ring.GetWriteRegion(region, length);
    EXPECT_EQ(length, 0u);
    // Peek leaves the bytes in place: Skip then drops "efg", and the following Read still finds
    // "hijkl".
    EXPECT_EQ(ring.Peek(out, 16), 8u); // wraps: two pieces
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8), "efghijkl");
    EXPECT_EQ(ring.Skip(3), 3u);
    EXPECT_FALSE(ring.IsFull());
    EXPECT_EQ(ring.Read(out, 16), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), "hijkl");
    EXPECT_TRUE(ring.IsEmpty());
    ring.Clear();
    EXPECT_EQ(ring.UsedBytes(), 0u);
}

TEST(InputStreamBuffer, ServesSmallReadsFromLargeSourceReads)
{
    std::string data;
    for (int i = 0; i < 5000; ++i)
        data.push_back(static_cast<char>('a' + i % 26));
    // 5000 bytes are four full rings of 1024 and a rest of 904, which gives the read count checked
    // at the end.
    InputStreamMemory source(data);
    InputStreamBuffer buffer(&source, 1024);
    std::string out;
    for (;;) {
        char c;
        uint32_t got = 0;
        // The last byte still comes with kStreamOk; the end is reported by a separate read that
        // delivers nothing.
        const uint32_t status = buffer.Read(&c, 1, got);
        if (status != kStreamOk) {
            EXPECT_EQ(status, kStreamEndOfData);
            break;
        }
        ASSERT_EQ(got, 1u);
        out.push_back(c);
    }
    EXPECT_EQ(out, data);
    // 5 reads of up to 1024 bytes plus the one that reports the end.
    EXPECT_EQ(source.ReadCalls(), 6u);
}

TEST(InputStreamBuffer, PassesSourceErrorsAndFlushDropsBufferedBytes)
{
    InputStreamMemory source("0123456789");
    // The source can deliver "0123" before it fails. The error must not spoil the first read,
    // which can be served from those bytes, and shows up only when the buffer is empty again.
    source.FailAt(4, kStreamError);
    InputStreamBuffer buffer(&source, 16);
    char out[16];
    uint32_t got = 0;
    EXPECT_EQ(buffer.Read(out, 2, got), kStreamOk);
    EXPECT_EQ(std::string(out, got), "01");
    EXPECT_EQ(buffer.Flush(), kStreamOk); // "23" dropped
    EXPECT_EQ(buffer.Read(out, 2, got), kStreamError);
    EXPECT_EQ(got, 0u);
}

namespace {
// A source that never delivers anything and never fails.
class SilentStream : public InputStream {
public:
    // Success with zero bytes means nothing has arrived yet, which differs from kStreamEndOfData.
    // The buffer has to ask again until its timeout runs out.
    uint32_t Read(void*, uint32_t, uint32_t& got) override
    {
        got = 0;
        ++calls;
        return kStreamOk;
    }
    uint32_t Flush() override { return kStreamOk; }
    int calls = 0;
};

uint32_t g_fakeTick = 0;
uint32_t FakeTick()
{
    // Time moves by 10 with each query, so the timeout passes without real waiting.
    return g_fakeTick += 10;
}
} // namespace

TEST(InputStreamBuffer, TimeoutEndsAReadWithoutData)
{
    SilentStream source;
    InputStreamBuffer buffer(&source, 64);
    buffer.SetTimeout(100);
    EXPECT_EQ(buffer.GetTimeout(), 100u);
    // The source gets its own fixed timeout rather than the 100 set on the buffer.
    EXPECT_EQ(source.GetTimeout(), InputStreamBuffer::kSourceTimeout);
    Platform::SetTickSource(FakeTick);
    char out[4];
    // The odd start value shows that Read sets the count to 0 itself.
    uint32_t got = 99;
    EXPECT_EQ(buffer.Read(out, 4, got), kStreamOk);
    // The tick source is global, so it is put back before the checks and later tests are not
    // affected.
    Platform::SetTickSource(nullptr);
    EXPECT_EQ(got, 0u);
    // A timeout of 100 at 10 per query is about ten queries. The bounds leave room for more than
    // one query per pass.
    EXPECT_GE(source.calls, 5);
    EXPECT_LE(source.calls, 20);
}

TEST(InputStreamBuffer, OptionalOperationsAreRefused)
{
    InputStreamMemory source("x");
    InputStreamBuffer buffer(&source, 8);
    EXPECT_EQ(buffer.Mark(), kStreamError);
    EXPECT_EQ(buffer.ResetToMark(), kStreamError);
    // The source itself accepts a mark, so the refusal comes from the buffer.
    EXPECT_EQ(source.Mark(), kStreamOk);
}

TEST(RingBuffer, ReadUntilAcrossTheWrap)
{
    RingBuffer ring(8);
    uint8_t* region = nullptr;
    uint32_t length = 0;
    ring.GetWriteRegion(region, length);
    std::memcpy(region, "xxxxxab\n", 8);
    ring.CommitWrite(8);
    uint8_t skip[5];
    // This leaves "ab\n" in the last three places, and the next write fills the five at the start.
    ring.Read(skip, 5);
    ring.GetWriteRegion(region, length); // wraps to the start: 5 bytes free
    ASSERT_EQ(length, 5u);
    std::memcpy(region, "cd\nef", 5);
    ring.CommitWrite(5);
    std::string out;
    bool found = false, dropped = false;
    // The returned count includes the delimiter.
    EXPECT_EQ(ring.ReadUntil('\n', out, 100, found, dropped), 3u);
    EXPECT_TRUE(found);
    EXPECT_EQ(out, "ab\n");
    out.clear();
    // The limit cuts only what is stored. The whole line is still consumed, so the next call
    // starts at "ef" and not in the middle of this line.
    EXPECT_EQ(ring.ReadUntil('\n', out, 2, found, dropped), 3u); // across the wrap, kept to 2 bytes
    EXPECT_TRUE(found);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(out, "cd");
    out.clear();
    dropped = false;
    // Without a delimiter the rest is handed over with found false, so a line can be continued
    // after a refill.
    EXPECT_EQ(ring.ReadUntil('\n', out, 100, found, dropped), 2u);
    EXPECT_FALSE(found);
    EXPECT_EQ(out, "ef");
    EXPECT_TRUE(ring.IsEmpty());
}

TEST(InputStreamBuffer, ReadLineIntoMatchesByteReads)
{
    // The third line has 45 bytes with its line break, so a ring of 16 must be filled at least
    // three times for it.
    const std::string data = "first line\n\nthird, longer than the ring of sixteen bytes\nlast";
    for (uint32_t chunk : {1u, 3u, 1000u}) {
        InputStreamMemory source(data, chunk);
        InputStreamBuffer buffer(&source, 16);
        std::vector<std::string> lines;
        for (;;) {
            std::string line;
            bool dropped = false;
            size_t bytes = 0;
            const uint32_t status = buffer.ReadLineInto(line, 1000, dropped, bytes);
            EXPECT_EQ(bytes, line.size());
            // The loop ends on zero bytes, not on the status: "last" has no line break and arrives
            // together with kStreamEndOfData, so stopping on the status would lose it.
            if (bytes == 0) {
                EXPECT_EQ(status, kStreamEndOfData);
                break;
            }
            lines.push_back(line);
            EXPECT_EQ(status, line.back() == '\n' ? kStreamOk : kStreamEndOfData);
        }
        EXPECT_EQ(lines, (std::vector<std::string>{"first line\n", "\n",
                                                   "third, longer than the ring of sixteen bytes\n", "last"}))
            << chunk;
    }
}
