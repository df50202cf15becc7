// Fuzz target: the readers of the data nodes of the city-name, state and zip indexes (city nodes
// of 5-byte entries, position nodes of 13-byte entries). Whatever the bytes, they answer without
// reading outside them; a node they accept is written again byte for byte from its entries, and
// the entry-chain size functions of the resolver give it its own size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "OnBMapServer/OnBPhysicalStorage/OnBCityNameIndexDataNode.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexResolver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const uint32_t n = uint32_t(size);
    std::string error;
    std::vector<OnBCityNameIndexDataNode::Entry> cities;
    if (OnBCityNameIndexDataNode::Read(data, n, cities, &error)) {
        std::vector<uint8_t> again(cities.size() * OnBCityNameIndexDataNode::kEntrySize);
        for (size_t i = 0; i < cities.size(); ++i)
            if (!OnBCityNameIndexDataNode::WriteEntry(cities[i], i + 1 < cities.size(),
                                                      &again[i * OnBCityNameIndexDataNode::kEntrySize]))
                __builtin_trap();
        if (again.size() != size || std::memcmp(again.data(), data, size) != 0)
            __builtin_trap();
        if (OnBNameIndexEntryChain::GetSize5(data, n) != n || OnBNameIndexEntryChain::GetSize(data, n) != n)
            __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    error.clear();
    std::vector<OnBZipNameIndexPositionNode::Entry> positions;
    if (OnBZipNameIndexPositionNode::Read(data, n, positions, &error)) {
        std::vector<uint8_t> again(positions.size() * OnBZipNameIndexPositionNode::kEntrySize);
        for (size_t i = 0; i < positions.size(); ++i)
            if (!OnBZipNameIndexPositionNode::WriteEntry(positions[i], i == 0, i + 1 < positions.size(),
                                                         &again[i * OnBZipNameIndexPositionNode::kEntrySize]))
                __builtin_trap();
        if (again.size() != size || std::memcmp(again.data(), data, size) != 0)
            __builtin_trap();
        if (OnBNameIndexEntryChain::GetSize13(data, n) != n || OnBNameIndexEntryChain::GetSize(data, n) != n)
            __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
