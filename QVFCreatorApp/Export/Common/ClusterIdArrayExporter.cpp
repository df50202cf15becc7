/*
 * Packs an id list into a counted byte record inside an oversized buffer, cuts the buffer to the
 * record and compares it with the list again.
 */
#include "QVFCreatorApp/Export/Common/ClusterIdArrayExporter.h"

#include <algorithm>

#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "Tailor/AssertionHandler.h"

namespace gui {

void ClusterIdArrayExporter::Export(const VyArrayExtL<int32_t>& ids, VyArrayExtL<uint8_t>& bytes)
{
    const int n = ids.GetSize();
    // The working area grows with a long list instead of being overrun.
    bytes.SetSize(std::max(kWorkingSize, 1 + 3 * n));
    uint8_t* p = bytes.GetData();
    p[0] = static_cast<uint8_t>(n & 0xFF);
    for (int i = 0; i < n; ++i)
        BitMaskAccessor::SetU24(p + 1 + 3 * i, ids[i]);
    // The length follows the stored count byte, not n: 300 ids store 44, which leaves 133 bytes,
    // and the comparison of r[0] with n below reports it.
    const int count = bytes[0];
    bytes.SetSize(3 * count + 1);

    const uint8_t* r = bytes.GetData();
    if (r[0] != n)
        AssertionFailed("ClusterIdArrayExporter", 71);
    for (int i = 0; i < count && i < n; ++i)
        if (static_cast<int64_t>(BitMaskAccessor::GetU24(r + 1 + 3 * i)) != ids[i])
            AssertionFailed("ClusterIdArrayExporter", 75);
}

} // namespace gui
