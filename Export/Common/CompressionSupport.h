// LZMA block compression of map file blocks.
//
// Stored form of a compressed block (little-endian), the stand-alone LZMA layout:
//   byte 0   u8   LZMA properties byte (lc, lp, pb)
//   byte 1   u32  dictionary size
//   byte 5   u64  uncompressed size of the block
//   byte 13       raw LZMA stream, no end marker
// The stored length is not part of the block; the caller records it next to the block's offset
// and marks the block compressed there.
//
// Coder settings: lc 3, lp 0, pb 2, binary-tree match finder, 64 fast bytes, dictionary equal to
// the block size (liblzma's minimum of 4096 bytes where the block is smaller).
#ifndef QVF_COMPRESSIONSUPPORT_H
#define QVF_COMPRESSIONSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <vector>

class File;

namespace CompressionSupport {

// Where Compress puts the stored bytes. Write returns the count written.
class BlockSink {
public:
    virtual ~BlockSink() = default;
    virtual uint32_t Write(const uint8_t* bytes, uint32_t count) = 0;
};

// A sink that appends the stored bytes to a vector.
class VectorSink : public BlockSink {
public:
    explicit VectorSink(std::vector<uint8_t>& out) : m_out(out) {}
    uint32_t Write(const uint8_t* bytes, uint32_t count) override
    {
        m_out.insert(m_out.end(), bytes, bytes + count);
        return count;
    }

private:
    std::vector<uint8_t>& m_out;
};

class LZMACompression {
public:
    static constexpr uint32_t kPropsPos = 0;
    static constexpr uint32_t kDictSizePos = 1;
    static constexpr uint32_t kPropsSize = 5;
    static constexpr uint32_t kUncompressedSizePos = 5;
    static constexpr uint32_t kHeaderSize = 13;
    static constexpr uint32_t kFastBytes = 64;
    static constexpr uint32_t kMinDictSize = 4096;

    LZMACompression() = default;
    virtual ~LZMACompression() = default;

    // The instance shared by all callers (safe on any number of threads at once).
    static LZMACompression& Instance();

    // Output buffer size that holds the stored form of any block of n bytes.
    static uint32_t OutputBound(uint32_t n) { return 3 * n + 100; }

    // Compresses the block, writes the stored bytes to the file at its current position,
    // decompresses them again and compares. Result: the count written, or 0 when compression,
    // the write (short count) or the decompress-and-compare check failed. When hash8 is given,
    // the 8-byte hash of the stored bytes is put there.
    uint32_t Compress(const uint8_t* block, uint32_t n, File* file, uint8_t* hash8 = nullptr);
    uint32_t Compress(const uint8_t* block, uint32_t n, BlockSink& sink, uint8_t* hash8 = nullptr);
    // The same stored bytes and result as Compress, made and checked on the calling thread alone;
    // the coder memory stays with the thread for its next block. For workers that compress many
    // blocks each.
    uint32_t CompressOnThisThread(const uint8_t* block, uint32_t n, BlockSink& sink);

    // Compresses into memory. On entry *destSize is the capacity of dest (at least
    // OutputBound(n)); on success it is the stored size.
    bool CompressBuffer(uint8_t* dest, uint32_t* destSize, const uint8_t* block, uint32_t n);
    // Convenience form: stored bytes into a vector.
    bool CompressBuffer(std::vector<uint8_t>& stored, const uint8_t* block, uint32_t n);

    // Decompresses a stored block. On entry *destSize is the expected uncompressed size (the
    // capacity of dest); on return the produced size.
    bool Decompress(uint8_t* dest, uint32_t* destSize, const uint8_t* stored, uint32_t storedSize);

    // Decompresses the stored block and compares it with the input block.
    bool CheckRoundTrip(const uint8_t* stored, uint32_t storedSize, const uint8_t* input, uint32_t inputSize);

    // Low 32 bits of the uncompressed size in the header; 0 for a block shorter than 13 bytes.
    static uint32_t GetUncompressedSize(const uint8_t* stored, uint32_t storedSize);

    // Decodes a stored block into dest (capacity *destSize); sets the produced size.
    bool DecodeBlock(const uint8_t* stored, uint32_t storedSize, uint8_t* dest, uint32_t* destSize);

private:
    // Compresses the block into work and decompresses-and-compares it on a second thread as
    // the stored bytes come out. False when the encoder failed; checked tells the check's result.
    static bool CompressAndCheck(const uint8_t* block, uint32_t n, std::vector<uint8_t>& work, uint32_t& storedSize,
                                 bool& checked);
    // The coder keeps no state between calls: every buffer belongs to the call, so one instance
    // may serve several threads at once.
};

} // namespace CompressionSupport

#endif
