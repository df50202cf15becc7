// A list of cluster identifiers as a byte record: u8 count (its low 8 bits), then every id as
// an unsigned 24-bit little-endian value. The record is read back and checked.
#pragma once

#include <cstdint>

#include "VyCommon/VyContainer/VyArray.h"

namespace gui {

class ClusterIdArrayExporter {
public:
    static constexpr int kWorkingSize = 10000;

    // Fills bytes with the record of ids (1 + 3 n bytes). An id outside 0..0xFFFFFF, more than
    // 255 ids and a read-back difference are assertion failures; the record stays as written.
    static void Export(const VyArrayExtL<int32_t>& ids, VyArrayExtL<uint8_t>& bytes);
};

} // namespace gui
