// Fuzz target: the tolerant search of the name index resolver over a stored index (input
// layout: name_index_fuzz_input.h). Whatever the bytes, the job comes to its end without reading
// outside the block, and its results are whole data nodes.
#include <cstddef>
#include <cstdint>

#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexResolver.h"
#include "fuzz/name_index_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NameIndexFuzzSearch search;
    if (!search.Start(data, size))
        return 0;
    const NameIndexFuzzInput& input = search.m_input;
    OnBNameIndexResolver& resolver = *search.m_resolver;
    OnBNameIndexResolver::ExternalNodesProviderMemory& provider = *search.m_provider;
    resolver.SetupTolerantSearch(input.m_query.c_str(), search.m_block, input.Budget(), input.Completion(),
                                 input.FirstPassOnly(), input.CollectNames());
    // Run by hand as a device would: each stop asks for one cluster.
    for (int stops = 0; resolver.GetState() != OnBNameIndexResolver::kFinished; ++stops) {
        resolver.Run();
        if (resolver.GetState() == OnBNameIndexResolver::kFinished)
            break;
        if (!resolver.IsWaitingForCluster() || stops > (1 << 20))
            __builtin_trap();
        const uint8_t* node = nullptr;
        uint32_t nodeSize = 0;
        if (provider.GetNode(resolver.GetRequestedCluster(), node, nodeSize))
            resolver.SetPendingCluster(node, nodeSize);
        else
            resolver.SetPendingCluster(nullptr, 0);
    }
    const OnBTreeSearchState& results = resolver.GetResults();
    for (uint32_t i = 0; i < results.GetCount(); ++i) {
        const uint32_t hitSize = results.GetHitSize(i);
        if (hitSize == 0 || input.SizeFunction()(results.GetHit(i), hitSize) != hitSize)
            __builtin_trap();
    }
    if (input.CollectNames() && resolver.GetResultNames().size() != results.GetCount())
        __builtin_trap();
    return 0;
}
