// Fuzz target: the guidance cluster decoder of the map server. Whatever the bytes, it answers
// without reading outside them; a record it accepts is consistent with its own tables: every
// edge, sub-edge and extension it found lies in the record, and the counts match the header.
#include <cstddef>
#include <cstdint>
#include <string>

#include "OnBMapServer/OnBPhysicalStorage/OnBGuidanceCluster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    onbguidance::GuidanceClusterImage image;
    std::string error;
    if (!onbguidance::DecodeGuidanceCluster(data, size, image, error)) {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    if (size < onbguidance::kHeaderSize || image.size > size || image.nodes.size() != data[22] ||
        image.edges.size() != data[23] || image.edgeOffsets.size() != image.edges.size())
        __builtin_trap();
    for (const onbguidance::EdgeImage& e : image.edges) {
        if (uint64_t(e.offset) + e.size > size || e.subEdges.size() != e.subEdgeCount)
            __builtin_trap();
        for (const onbguidance::SubEdgeImage& s : e.subEdges) {
            if (uint64_t(s.offset) + s.size > size || s.ips.size() > onbguidance::kMaxIPs)
                __builtin_trap();
            for (const onbguidance::ExtensionImage& x : s.chain)
                if (x.offset >= size)
                    __builtin_trap();
        }
    }
    return 0;
}
