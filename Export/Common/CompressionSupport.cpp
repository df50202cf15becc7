#include "Export/Common/CompressionSupport.h"

#include <lzma.h>

#include <cstdlib>
#include <cstring>

#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBQVFCache.h"

namespace CompressionSupport {

namespace {

// Coder options of every map block: lc 3, lp 0, pb 2, normal mode with the BT4 match finder,
// 64 fast bytes, the dictionary as large as the block (not below liblzma's minimum).
bool BlockOptions(lzma_options_lzma& opt, uint32_t n)
{
    if (lzma_lzma_preset(&opt, 6) != 0) return false;
    opt.dict_size = n < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : n;
    opt.lc = 3;
    opt.lp = 0;
    opt.pb = 2;
    opt.mode = LZMA_MODE_NORMAL;
    opt.mf = LZMA_MF_BT4;
    opt.nice_len = LZMACompression::kFastBytes;
    opt.depth = 0;
    opt.ext_flags = 0;  // no end marker: the size travels in the header
    opt.ext_size_low = 0;
    opt.ext_size_high = 0;
    return true;
}

}  // namespace

LZMACompression& LZMACompression::Instance()
{
    static LZMACompression instance;
    return instance;
}

bool LZMACompression::CompressBuffer(uint8_t* dest, uint32_t* destSize, const uint8_t* block, uint32_t n)
{
    ONB_ASSERT(dest != nullptr);
    ONB_ASSERT(destSize != nullptr);
    if (dest == nullptr || destSize == nullptr || (block == nullptr && n > 0)) return false;
    const uint32_t capacity = *destSize;
    if (capacity < kHeaderSize) {
        ONB_ASSERT(capacity >= kHeaderSize);
        return false;
    }

    lzma_options_lzma opt;
    if (!BlockOptions(opt, n)) {
        ONB_ASSERT(false);
        return false;
    }
    lzma_filter filters[2];
    filters[0].id = LZMA_FILTER_LZMA1EXT;
    filters[0].options = &opt;
    filters[1].id = LZMA_VLI_UNKNOWN;
    filters[1].options = nullptr;

    uint8_t props[kPropsSize];
    if (lzma_properties_encode(&filters[0], props) != LZMA_OK) {
        ONB_ASSERT(false);
        return false;
    }
    std::memcpy(dest + kPropsPos, props, kPropsSize);
    BitMaskAccessor::SetU64(dest + kUncompressedSizePos, n);

    size_t outPos = kHeaderSize;
    static const uint8_t kNothing = 0;
    const lzma_ret ret = lzma_raw_buffer_encode(filters, nullptr, n > 0 ? block : &kNothing, n, dest,
                                                &outPos, capacity);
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
    if (stored == nullptr || storedSize < kHeaderSize) return 0;
    return BitMaskAccessor::GetU32(stored + kUncompressedSizePos);
}

bool LZMACompression::DecodeBlock(const uint8_t* stored, uint32_t storedSize, uint8_t* dest, uint32_t* destSize)
{
    if (stored == nullptr || destSize == nullptr || storedSize < kHeaderSize) return false;
    const uint64_t expected = BitMaskAccessor::GetU64(stored + kUncompressedSizePos);
    if (expected > *destSize) return false;

    lzma_filter filter;
    filter.id = LZMA_FILTER_LZMA1EXT;
    filter.options = nullptr;
    if (lzma_properties_decode(&filter, nullptr, stored + kPropsPos, kPropsSize) != LZMA_OK) return false;
    lzma_options_lzma* opt = static_cast<lzma_options_lzma*>(filter.options);
    opt->ext_flags = 0;
    lzma_set_ext_size(*opt, expected);
    lzma_filter filters[2] = {filter, {LZMA_VLI_UNKNOWN, nullptr}};

    size_t inPos = kHeaderSize;
    size_t outPos = 0;
    uint8_t dummy = 0;
    const lzma_ret ret = lzma_raw_buffer_decode(filters, nullptr, stored, &inPos, storedSize,
                                                expected > 0 ? dest : &dummy, &outPos,
                                                static_cast<size_t>(expected));
    std::free(opt);
    // The whole stream must be used up and must give exactly the announced size.
    const bool ok = ret == LZMA_OK && inPos == storedSize && outPos == expected;
    *destSize = static_cast<uint32_t>(outPos);
    return ok;
}

bool LZMACompression::Decompress(uint8_t* dest, uint32_t* destSize, const uint8_t* stored, uint32_t storedSize)
{
    ONB_ASSERT(dest != nullptr);
    ONB_ASSERT(destSize != nullptr);
    ONB_ASSERT(stored != nullptr);
    if (dest == nullptr || destSize == nullptr || stored == nullptr) return false;
    const bool sizeOk = GetUncompressedSize(stored, storedSize) == *destSize;
    ONB_ASSERT(sizeOk);
    if (!sizeOk) return false;
    if (!DecodeBlock(stored, storedSize, dest, destSize)) {
        ONB_ASSERT(false);
        return false;
    }
    return true;
}

bool LZMACompression::CheckRoundTrip(const uint8_t* stored, uint32_t storedSize, const uint8_t* input,
                                     uint32_t inputSize)
{
    m_check.resize(inputSize > 0 ? inputSize : 1);
    uint32_t produced = inputSize;
    if (!Decompress(m_check.data(), &produced, stored, storedSize)) return false;
    ONB_ASSERT(produced == inputSize);
    if (produced != inputSize) return false;
    const bool same = inputSize == 0 || std::memcmp(m_check.data(), input, inputSize) == 0;
    ONB_ASSERT(same);
    return same;
}

uint32_t LZMACompression::Compress(const uint8_t* block, uint32_t n, BlockSink& sink, uint8_t* hash8)
{
    if (!CompressBuffer(m_work, block, n)) return 0;
    const uint32_t stored = static_cast<uint32_t>(m_work.size());
    const uint32_t written = sink.Write(m_work.data(), stored);
    ONB_ASSERT(written == stored);
    if (written != stored) return 0;
    if (!CheckRoundTrip(m_work.data(), stored, block, n)) return 0;
    if (hash8 != nullptr) OnBQVFCache::HashCalculator::Calculate(m_work.data(), stored, hash8);
    return written;
}

}  // namespace CompressionSupport
