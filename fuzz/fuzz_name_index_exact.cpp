// Fuzz target: the exact search of the name index resolver over a stored index (input layout:
// name_index_fuzz_input.h). Whatever the bytes, the search ends without reading outside the
// block, and every hit it reports is a whole data node of the size its size function gives.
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
    const OnBNameIndexBlock& block = search.m_block;
    OnBNameIndexResolver& resolver = *search.m_resolver;
    OnBNameIndexResolver::ExternalNodesProviderMemory& provider = *search.m_provider;
    OnBTreeSearchState state;
    const uint32_t hits = resolver.StartSearch(input.m_query.c_str(), block, provider, state);
    if (hits != state.GetCount())
        __builtin_trap();
    uint64_t total = 0;
    for (uint32_t i = 0; i < state.GetCount(); ++i) {
        const uint32_t hitSize = state.GetHitSize(i);
        if (hitSize == 0 || input.SizeFunction()(state.GetHit(i), hitSize) != hitSize)
            __builtin_trap();
        total += hitSize;
    }
    if (total != state.GetBytes().size())
        __builtin_trap();
    // A second search with the same resolver gives the same hits.
    OnBTreeSearchState again;
    if (resolver.StartSearch(input.m_query.c_str(), block, provider, again) != hits || again.GetBytes() != state.GetBytes())
        __builtin_trap();
    return 0;
}
