#include "Export/Common/CompressionSupport.h"

#include <lzma.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBQVFCache.h"

namespace CompressionSupport {

namespace {

// Coder options of every map block: lc 3, lp 0, pb 2, normal mode with the BT4 match finder,
// 64 fast bytes, the dictionary as large as the block (the encoder's not below liblzma's minimum;
// the stored header says n).
bool BlockOptions(lzma_options_lzma& opt, uint32_t n)
{
    if (lzma_lzma_preset(&opt, 6) != 0)
        return false;
    opt.dict_size = n < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : n;
    opt.lc = 3;
    opt.lp = 0;
    opt.pb = 2;
    opt.mode = LZMA_MODE_NORMAL;
    opt.mf = LZMA_MF_BT4;
    opt.nice_len = LZMACompression::kFastBytes;
    opt.depth = 0;
    opt.ext_flags = 0; // no end marker: the size travels in the header
    opt.ext_size_low = 0;
    opt.ext_size_high = 0;
    return true;
}

// The encoder set-up of one block, and the stored header in front of the stream: properties,
// dictionary size and the 64-bit uncompressed size. 'filters' points into 'opt'.
bool PrepareBlock(uint32_t n, lzma_options_lzma& opt, lzma_filter (&filters)[2], uint8_t* dest)
{
    if (!BlockOptions(opt, n)) {
        ONB_ASSERT(false);
        return false;
    }
    filters[0].id = LZMA_FILTER_LZMA1EXT;
    filters[0].options = &opt;
    filters[1].id = LZMA_VLI_UNKNOWN;
    filters[1].options = nullptr;
    uint8_t props[LZMACompression::kPropsSize];
    if (lzma_properties_encode(&filters[0], props) != LZMA_OK) {
        ONB_ASSERT(false);
        return false;
    }
    std::memcpy(dest + LZMACompression::kPropsPos, props, LZMACompression::kPropsSize);
    // The header names the block size as the dictionary size: no match reaches back further.
    // (The encoder itself works with at least liblzma's minimum, which changes no output.)
    BitMaskAccessor::SetU32(dest + LZMACompression::kPropsPos + 1, n);
    BitMaskAccessor::SetU64(dest + LZMACompression::kUncompressedSizePos, n);
    return true;
}

// Starts the encoder of one block of n bytes on strm (whose allocator is set); dest holds
// OutputBound(n) bytes and gets the stored header. False when the encoder cannot start.
bool StartBlockEncoder(uint32_t n, uint8_t* dest, lzma_stream& strm)
{
    lzma_options_lzma opt;
    lzma_filter filters[2];
    if (!PrepareBlock(n, opt, filters, dest))
        return false;
    if (lzma_raw_encoder(&strm, filters) != LZMA_OK) {
        ONB_ASSERT(false);
        lzma_end(&strm);
        return false;
    }
    return true;
}

} // namespace

LZMACompression& LZMACompression::Instance()
{
    static LZMACompression instance;
    return instance;
}

bool LZMACompression::CompressBuffer(uint8_t* dest, uint32_t* destSize, const uint8_t* block, uint32_t n)
{
    ONB_ASSERT(dest != nullptr);
    ONB_ASSERT(destSize != nullptr);
    if (dest == nullptr || destSize == nullptr || (block == nullptr && n > 0))
        return false;
    const uint32_t capacity = *destSize;
    if (capacity < kHeaderSize) {
        ONB_ASSERT(capacity >= kHeaderSize);
        return false;
    }

    lzma_options_lzma opt;
    lzma_filter filters[2];
    if (!PrepareBlock(n, opt, filters, dest))
        return false;

    size_t outPos = kHeaderSize;
    static const uint8_t kNothing = 0;
    const lzma_ret ret =
        lzma_raw_buffer_encode(filters, nullptr, n > 0 ? block : &kNothing, n, dest, &outPos, capacity);
    if (ret != LZMA_OK) {
        ONB_ASSERT(ret == LZMA_OK);
        return false;
    }
    *destSize = static_cast<uint32_t>(outPos);
    return true;
}

bool LZMACompression::CompressBuffer(std::vector<uint8_t>& stored, const uint8_t* block, uint32_t n)
{
    stored.resize(OutputBound(n));
    uint32_t size = static_cast<uint32_t>(stored.size());
    if (!CompressBuffer(stored.data(), &size, block, n)) {
        stored.clear();
        return false;
    }
    stored.resize(size);
    return true;
}

uint32_t LZMACompression::GetUncompressedSize(const uint8_t* stored, uint32_t storedSize)
{
    if (stored == nullptr || storedSize < kHeaderSize)
        return 0;
    return BitMaskAccessor::GetU32(stored + kUncompressedSizePos);
}

namespace {

// DecodeBlock with the decoder's memory from the given allocator (null: the C library's).
bool DecodeWith(const lzma_allocator* allocator, const uint8_t* stored, uint32_t storedSize, uint8_t* dest,
                uint32_t* destSize)
{
    if (stored == nullptr || destSize == nullptr || storedSize < LZMACompression::kHeaderSize)
        return false;
    const uint64_t expected = BitMaskAccessor::GetU64(stored + LZMACompression::kUncompressedSizePos);
    if (expected > *destSize)
        return false;

    lzma_filter filter;
    filter.id = LZMA_FILTER_LZMA1EXT;
    filter.options = nullptr;
    if (lzma_properties_decode(&filter, nullptr, stored + LZMACompression::kPropsPos, LZMACompression::kPropsSize) != LZMA_OK)
        return false;
    lzma_options_lzma* opt = static_cast<lzma_options_lzma*>(filter.options);
    opt->ext_flags = 0;
    lzma_set_ext_size(*opt, expected);
    // No match reaches back beyond the start of the block, so a dictionary as large as the block
    // decodes every valid stream; a damaged header must not make the decoder allocate up to 4 GB.
    const uint64_t enough = std::max<uint64_t>(expected, LZMA_DICT_SIZE_MIN);
    if (opt->dict_size > enough)
        opt->dict_size = static_cast<uint32_t>(enough);
    lzma_filter filters[2] = {filter, {LZMA_VLI_UNKNOWN, nullptr}};

    size_t inPos = LZMACompression::kHeaderSize;
    size_t outPos = 0;
    uint8_t dummy = 0;
    const lzma_ret ret = lzma_raw_buffer_decode(filters, allocator, stored, &inPos, storedSize,
                                                expected > 0 ? dest : &dummy, &outPos, static_cast<size_t>(expected));
    std::free(opt);
    // The whole stream must be used up and must give exactly the announced size.
    const bool ok = ret == LZMA_OK && inPos == storedSize && outPos == expected;
    *destSize = static_cast<uint32_t>(outPos);
    return ok;
}

// Decompress with the decoder's memory from the given allocator.
bool DecompressWith(const lzma_allocator* allocator, uint8_t* dest, uint32_t* destSize, const uint8_t* stored,
                    uint32_t storedSize)
{
    ONB_ASSERT(dest != nullptr);
    ONB_ASSERT(destSize != nullptr);
    ONB_ASSERT(stored != nullptr);
    if (dest == nullptr || destSize == nullptr || stored == nullptr)
        return false;
    const bool sizeOk = LZMACompression::GetUncompressedSize(stored, storedSize) == *destSize;
    ONB_ASSERT(sizeOk);
    if (!sizeOk)
        return false;
    if (!DecodeWith(allocator, stored, storedSize, dest, destSize)) {
        ONB_ASSERT(false);
        return false;
    }
    return true;
}

// CheckRoundTrip decoding into 'check' (at least the input's size, at least 1 byte) with the
// decoder's memory from the given allocator.
bool CheckRoundTripWith(const lzma_allocator* allocator, uint8_t* check, const uint8_t* stored, uint32_t storedSize,
                        const uint8_t* input, uint32_t inputSize)
{
    uint32_t produced = inputSize;
    if (!DecompressWith(allocator, check, &produced, stored, storedSize))
        return false;
    ONB_ASSERT(produced == inputSize);
    if (produced != inputSize)
        return false;
    const bool same = inputSize == 0 || std::memcmp(check, input, inputSize) == 0;
    ONB_ASSERT(same);
    return same;
}

} // namespace

bool LZMACompression::DecodeBlock(const uint8_t* stored, uint32_t storedSize, uint8_t* dest, uint32_t* destSize)
{
    return DecodeWith(nullptr, stored, storedSize, dest, destSize);
}

bool LZMACompression::Decompress(uint8_t* dest, uint32_t* destSize, const uint8_t* stored, uint32_t storedSize)
{
    return DecompressWith(nullptr, dest, destSize, stored, storedSize);
}

bool LZMACompression::CheckRoundTrip(const uint8_t* stored, uint32_t storedSize, const uint8_t* input,
                                     uint32_t inputSize)
{
    std::vector<uint8_t> check(inputSize > 0 ? inputSize : 1);
    return CheckRoundTripWith(nullptr, check.data(), stored, storedSize, input, inputSize);
}

namespace {

// Decodes the stored stream while the encoder is still producing it and compares the output
// with the input block. The encoder publishes how many stored bytes are final; the decoder reads
// up to there and waits for more.
class ConcurrentCheck {
public:
    ConcurrentCheck(const uint8_t* stored, const uint8_t* input, uint32_t n, std::vector<uint8_t>& out)
        : m_stored(stored), m_input(input), m_n(n), m_out(out)
    {
    }

    void Publish(size_t available, bool done)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_available = available;
            m_done = done;
        }
        m_cv.notify_one();
    }

    // Runs on the checking thread; the result is read after join.
    void Run() { m_ok = Decode(); }

    bool Ok() const { return m_ok; }

private:
    bool Decode()
    {
        uint8_t props[LZMACompression::kPropsSize];
        std::memcpy(props, m_stored + LZMACompression::kPropsPos, sizeof props);
        lzma_filter filter;
        filter.id = LZMA_FILTER_LZMA1EXT;
        filter.options = nullptr;
        if (lzma_properties_decode(&filter, nullptr, props, sizeof props) != LZMA_OK) {
            Drain();
            return false;
        }
        lzma_options_lzma* opt = static_cast<lzma_options_lzma*>(filter.options);
        opt->ext_flags = 0;
        lzma_set_ext_size(*opt, m_n);
        lzma_filter filters[2] = {filter, {LZMA_VLI_UNKNOWN, nullptr}};
        lzma_stream strm = LZMA_STREAM_INIT;
        lzma_ret ret = lzma_raw_decoder(&strm, filters);
        std::free(opt);
        if (ret != LZMA_OK) {
            lzma_end(&strm);
            Drain();
            return false;
        }
        m_out.resize(m_n > 0 ? m_n : 1);
        size_t consumed = LZMACompression::kHeaderSize;
        strm.next_out = m_out.data();
        strm.avail_out = m_n;
        ret = LZMA_OK;
        for (;;) {
            size_t available;
            bool done;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cv.wait(lock, [&] { return m_done || m_available > consumed; });
                available = m_available;
                done = m_done;
            }
            if (available > consumed) {
                strm.next_in = m_stored + consumed;
                strm.avail_in = available - consumed;
                ret = lzma_code(&strm, LZMA_RUN);
                consumed = available - strm.avail_in;
                if (ret != LZMA_OK)
                    break;
            } else if (done) {
                break;
            }
        }
        const size_t produced = size_t(strm.total_out);
        lzma_end(&strm);
        // Every stored byte must have been used and must give exactly the input block.
        const bool streamOk = ret == LZMA_STREAM_END || (ret == LZMA_OK && m_n == 0);
        const bool allUsed = Drain() && consumed == m_final;
        return streamOk && allUsed && produced == m_n && (m_n == 0 || std::memcmp(m_out.data(), m_input, m_n) == 0);
    }

    // Waits for the encoder to finish and takes the final stored size.
    bool Drain()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_done; });
        m_final = m_available;
        return true;
    }

    const uint8_t* m_stored;
    const uint8_t* m_input;
    uint32_t m_n;
    std::vector<uint8_t>& m_out;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    size_t m_available = 0;
    size_t m_final = 0;
    bool m_done = false;
    bool m_ok = false;
};

} // namespace

bool LZMACompression::CompressAndCheck(const uint8_t* block, uint32_t n, std::vector<uint8_t>& work,
                                       uint32_t& storedSize, bool& checked)
{
    checked = false;
    if (block == nullptr && n > 0)
        return false;
    static const uint8_t kNothing = 0;
    const uint8_t* input = n > 0 ? block : &kNothing;
    lzma_stream strm = LZMA_STREAM_INIT;
    work.resize(OutputBound(n));
    if (!StartBlockEncoder(n, work.data(), strm))
        return false;
    uint8_t* dest = work.data();
    const size_t capacity = work.size();
    std::vector<uint8_t> decoded;
    ConcurrentCheck check(dest, input, n, decoded);
    std::thread checker([&check] { check.Run(); });
    // Output in slices, so that the check can follow the encoder.
    static constexpr size_t kSlice = 4096;
    strm.next_in = input;
    strm.avail_in = n;
    size_t outPos = kHeaderSize;
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK) {
        strm.next_out = dest + outPos;
        strm.avail_out = std::min(kSlice, capacity - outPos);
        if (strm.avail_out == 0)
            break;
        const size_t before = strm.avail_out;
        ret = lzma_code(&strm, LZMA_FINISH);
        outPos += before - strm.avail_out;
        if (ret == LZMA_OK)
            check.Publish(outPos, false);
    }
    lzma_end(&strm);
    check.Publish(outPos, true);
    checker.join();
    if (ret != LZMA_STREAM_END) {
        ONB_ASSERT(ret == LZMA_STREAM_END);
        return false;
    }
    storedSize = static_cast<uint32_t>(outPos);
    checked = check.Ok();
    ONB_ASSERT(checked);
    return true;
}

uint32_t LZMACompression::Compress(const uint8_t* block, uint32_t n, BlockSink& sink, uint8_t* hash8)
{
    uint32_t stored = 0;
    bool checked = false;
    // The round trip is checked while the block is compressed; a block that fails the check is
    // still written.
    std::vector<uint8_t> work;
    if (!CompressAndCheck(block, n, work, stored, checked))
        return 0;
    const uint32_t written = sink.Write(work.data(), stored);
    ONB_ASSERT(written == stored);
    if (written != stored)
        return 0;
    if (!checked)
        return 0;
    if (hash8 != nullptr)
        OnBQVFCache::HashCalculator::Calculate(work.data(), stored, hash8);
    return written;
}

namespace {

// Coder memory of one thread, kept between its blocks. Every block gets an encoder, and its
// check a decoder, for its own size; without this each coder's tables and dictionary would come
// fresh from the system and be zeroed page by page.
class KeptCoderMemory {
public:
    static constexpr size_t kHeader = 16;                // capacity in front of each block
    static constexpr size_t kMaxKept = size_t(32) << 20; // bytes kept free at most

    KeptCoderMemory() : allocator{&Alloc, &Free, this} {}
    ~KeptCoderMemory()
    {
        for (auto& [capacity, block] : m_free)
            std::free(block);
    }
    KeptCoderMemory(const KeptCoderMemory&) = delete;
    KeptCoderMemory& operator=(const KeptCoderMemory&) = delete;

    lzma_allocator allocator;

private:
    static void* Alloc(void* opaque, size_t nmemb, size_t size)
    {
        auto* self = static_cast<KeptCoderMemory*>(opaque);
        if (size != 0 && nmemb > (SIZE_MAX - kHeader) / size)
            return nullptr;
        const size_t wanted = std::max<size_t>(nmemb * size, 1);
        // The smallest kept block that holds it, unless it is far larger.
        auto it = self->m_free.lower_bound(wanted);
        if (it != self->m_free.end() && it->first <= 2 * wanted + 4096) {
            uint8_t* block = it->second;
            self->m_kept -= it->first;
            self->m_free.erase(it);
            return block + kHeader;
        }
        auto* block = static_cast<uint8_t*>(std::malloc(kHeader + wanted));
        if (block == nullptr)
            return nullptr;
        std::memcpy(block, &wanted, sizeof wanted);
        return block + kHeader;
    }
    static void Free(void* opaque, void* ptr)
    {
        if (ptr == nullptr)
            return;
        auto* self = static_cast<KeptCoderMemory*>(opaque);
        uint8_t* block = static_cast<uint8_t*>(ptr) - kHeader;
        size_t capacity = 0;
        std::memcpy(&capacity, block, sizeof capacity);
        if (self->m_kept + capacity > kMaxKept) {
            std::free(block);
            return;
        }
        self->m_kept += capacity;
        self->m_free.emplace(capacity, block);
    }

    std::multimap<size_t, uint8_t*> m_free;
    size_t m_kept = 0;
};

} // namespace

uint32_t LZMACompression::CompressOnThisThread(const uint8_t* block, uint32_t n, BlockSink& sink)
{
    if (block == nullptr && n > 0)
        return 0;
    thread_local KeptCoderMemory memory;
    // The stored bytes and the check's output: only grown, never cleared (both are written
    // before they are read).
    thread_local std::vector<uint8_t> work, check;
    static const uint8_t kNothing = 0;
    const uint8_t* input = n > 0 ? block : &kNothing;
    const size_t capacity = OutputBound(n);
    if (work.size() < capacity)
        work.resize(capacity);
    if (check.size() < std::max<size_t>(n, 1))
        check.resize(std::max<size_t>(n, 1));
    lzma_stream strm = LZMA_STREAM_INIT;
    strm.allocator = &memory.allocator;
    if (!StartBlockEncoder(n, work.data(), strm))
        return 0;
    uint8_t* dest = work.data();
    strm.next_in = input;
    strm.avail_in = n;
    size_t outPos = kHeaderSize;
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK && outPos < capacity) {
        strm.next_out = dest + outPos;
        strm.avail_out = capacity - outPos;
        const size_t before = strm.avail_out;
        ret = lzma_code(&strm, LZMA_FINISH);
        outPos += before - strm.avail_out;
    }
    lzma_end(&strm);
    if (ret != LZMA_STREAM_END) {
        ONB_ASSERT(ret == LZMA_STREAM_END);
        return 0;
    }
    const uint32_t stored = static_cast<uint32_t>(outPos);
    // The round trip is checked before the bytes go out; a block that fails the check is still
    // written, as Compress does.
    const bool checked = CheckRoundTripWith(&memory.allocator, check.data(), dest, stored, input, n);
    ONB_ASSERT(checked);
    const uint32_t written = sink.Write(dest, stored);
    ONB_ASSERT(written == stored);
    if (written != stored || !checked)
        return 0;
    return written;
}

} // namespace CompressionSupport
