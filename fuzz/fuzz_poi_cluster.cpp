// Fuzz target: the decoder of an uncompressed on-board POI cluster. Whatever the bytes, it answers
// without reading outside them; a cluster it accepts is consistent with its own tables.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Export/ExportPOI/OnBPOIFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    onbpoi::OnBPOIClusterImage image;
    std::string error;
    if (!onbpoi::DecodePOICluster(data, size, image, error)) {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    if (size < onbpoi::kHeaderSize || image.pois.size() != data[onbpoi::kPOICountOffset] || image.recordsEnd > size ||
        image.adminTable.size() != data[onbpoi::kAdminCountOffset] ||
        image.routingTable.size() != data[onbpoi::kRoutingCountOffset])
        __builtin_trap();
    for (const onbpoi::OnBPOIImage& poi : image.pois) {
        if (poi.offset >= size || poi.recordSize == 0 || poi.offset + uint64_t(poi.recordSize) > size)
            __builtin_trap();
        if (poi.hasExtension && poi.extensionOffset + uint64_t(poi.extensionSize) > size)
            __builtin_trap();
        if (poi.isVirtual && poi.recordSize != onbpoi::kVirtualRecordSize)
            __builtin_trap();
    }
    return 0;
}
