#pragma once
// Writing a block's bytes at the end of the map file being built, as the block exporters do: the
// position where the next bytes go, and a write that either stores all bytes or marks the block
// as failed (a short write leaves the file unusable, so the exporter stops at its next check);
// BlockFileWriter adds the index nodes a block exporter writes through its tree builders.

#include <cstdint>

#include "VyCommon/File.h"

namespace BlockFileOutput {

// The file's current position; 0 without a file.
inline uint64_t Position(const File* file)
{
    uint64_t pos = 0;
    if (file != nullptr)
        file->GetPosition(pos);
    return pos;
}

// Writes count bytes; answers count, or 0 after setting failed when the file took fewer.
inline uint32_t Write(File* file, const uint8_t* bytes, uint32_t count, bool& failed)
{
    uint32_t written = 0;
    if (file == nullptr || file->Write(bytes, count, written) != kStreamOk || written != count) {
        failed = true;
        return 0;
    }
    return written;
}

} // namespace BlockFileOutput

// The file side of a block exporter: its output file, whether a write failed, and the tree nodes
// written so far (the last one is a tree's root when the builder is done).
class BlockFileWriter {
public:
    void SetOutputFile(File* file) { m_file = file; }

protected:
    uint64_t Position() const { return BlockFileOutput::Position(m_file); }
    uint32_t WriteBytes(const uint8_t* bytes, uint32_t count)
    {
        return BlockFileOutput::Write(m_file, bytes, count, m_writeFailed);
    }
    // Writes one tree node at the current position and records it as the last node written;
    // answers its position.
    uint32_t WriteNodeImage(const uint8_t* image, uint32_t size)
    {
        const uint32_t pos = uint32_t(Position());
        WriteBytes(image, size);
        m_lastNodePosition = pos;
        m_lastNodeSize = size;
        ++m_nodeCount;
        return pos;
    }

    File* m_file = nullptr;
    bool m_writeFailed = false;
    uint32_t m_lastNodePosition = 0;
    uint32_t m_lastNodeSize = 0;
    uint32_t m_nodeCount = 0;
};
