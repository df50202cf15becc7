// Fuzz target: the routing cluster reader of the map server (OnBRoutingCluster and its edge and
// node views). Whatever the bytes, every offset is checked against the record: a field that does
// not lie in it reads as 0 or null and marks the view faulted, and nothing is read outside. Like a
// device, the walk stops at the first fault.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OnBMapServer/OnBPhysicalStorage/OnBRoutingCluster.h"

namespace {
volatile uint64_t g_sink = 0;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The views take writable bytes: a copy of exactly the input, so that a read past its end
    // is one past the allocation.
    std::vector<uint8_t> bytes(data, data + size);
    uint8_t* p = bytes.data();
    const OnBRoutingCluster rc(p, size);
    const auto inside = [&](const uint8_t* at, size_t n) { return at >= p && uint64_t(at - p) + n <= size; };

    const uint32_t edges = rc.GetEdgeCount(), far = rc.GetFarNodeCount(), nodes = rc.GetNodeCount();
    uint64_t sink = rc.GetCountryCode() + rc.GetEdgeArrayOffset();
    const uint32_t additional = rc.GetAdditionalCount();
    for (uint32_t k = 0; k < additional && !rc.Faulted(); ++k)
        sink += rc.GetAdditionalCluster(k);
    for (uint32_t i = 0; i < edges && !rc.Faulted(); ++i) {
        uint8_t* slot = rc.Edge(i);
        if (slot == nullptr)
            continue;
        if (!inside(slot, onbrouting::kEdgeSize))
            __builtin_trap();
        const OnBRoutingEdge e(slot);
        sink += e.GetLength() + e.GetSpeedAtoB() + e.GetSpeedBtoA() + e.GetOctantA() + e.GetOctantB() + e.GetNodeA() +
                e.GetNodeB() + e.Get5(OnBRoutingEdge::kFarA) + e.Get4(OnBRoutingEdge::kFerry);
    }
    for (uint32_t k = 0; k < far && !rc.Faulted(); ++k)
        sink += rc.GetFarNode(k);
    for (uint32_t i = 0; i < nodes && !rc.Faulted(); ++i) {
        uint8_t* at = rc.Node(i);
        if (at == nullptr)
            continue;
        const OnBRoutingNode n(at);
        if (!inside(at, n.GetSize()))
            __builtin_trap();
        const uint32_t nearCount = n.GetNearCount(), farCount = n.GetFarCount();
        sink += n.IsVirtual() + n.GetMatrixType();
        for (uint32_t j = 0; j < nearCount; ++j)
            sink += n.GetNearEdge(j);
        for (uint32_t j = 0; j < farCount; ++j)
            sink += n.GetFarEdge(j);
        const uint32_t t = nearCount + farCount;
        if (n.GetMatrixType() == 1)
            for (uint32_t j = 0; j < t; ++j)
                sink += n.GetMatrixRow(j);
        for (uint32_t from = 0; from < t; ++from)
            for (uint32_t into = 0; into < t; ++into)
                sink += n.IsTurnAllowed(from, into);
    }
    const uint32_t recordSize = rc.GetRecordSize();
    // A size worked out from the bytes never lies beyond them.
    if (recordSize > size)
        __builtin_trap();
    g_sink = sink; // what was read is used
    return 0;
}
