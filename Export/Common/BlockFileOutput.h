#pragma once
// Writing a block's bytes at the end of the map file being built, as the block exporters do: the
// position where the next bytes go, and a write that either stores all bytes or marks the block
// as failed (a short write leaves the file unusable, so the exporter stops at its next check).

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
