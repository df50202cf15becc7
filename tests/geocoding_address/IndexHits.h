#pragma once
// Test helpers of the address index tests: what the resolver's exact search finds for a key in a
// stored index (head and further clusters), a stored index read from a file at its section, and
// the position entries a key finds.
// Header-only.

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Export/Common/QVFSection.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBCityNameIndexDataNode.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexResolver.h"

namespace addresstest {

using Bytes = std::vector<uint8_t>;

inline std::vector<Bytes> IndexHits(const Bytes& head, const Bytes& data, const char* key)
{
    const OnBNameIndexBlock block{head.data(), uint32_t(head.size()), data.data(), uint32_t(data.size())};
    OnBNameIndexResolver resolver(OnBNameIndexEntryChain::GetSize);
    OnBNameIndexResolver::ExternalNodesProviderMemory provider(block);
    OnBTreeSearchState state;
    resolver.StartSearch(key, block, provider, state);
    std::vector<Bytes> hits;
    for (uint32_t i = 0; i < state.GetCount(); ++i)
        hits.emplace_back(state.GetHit(i), state.GetHit(i) + state.GetHitSize(i));
    return hits;
}

struct StoredIndex {
    Bytes m_head, m_data;
};

// The index at a section of a file: the head, then the clusters its offset array counts.
inline StoredIndex ReadStoredIndex(const std::string& path, const QVFSection& section)
{
    std::ifstream in(path, std::ios::binary);
    const Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    StoredIndex s;
    if (section.m_length < 2 || section.m_offset + section.m_length > all.size())
        return s;
    s.m_head.assign(all.begin() + section.m_offset, all.begin() + section.m_offset + section.m_length);
    const uint32_t n = s.m_head[0] | (s.m_head[1] << 8);
    uint32_t total = 0;
    if (n > 0 && 6 + 4 * n <= s.m_head.size()) {
        const uint8_t* p = &s.m_head[6 + 4 * (n - 1)];
        total = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
    }
    const size_t start = section.m_offset + section.m_length;
    if (start + total <= all.size())
        s.m_data.assign(all.begin() + start, all.begin() + start + total);
    return s;
}

// The entries of the key's position nodes (extended postal codes) in a zip index; false when a
// position node does not read.
inline bool PositionEntries(const StoredIndex& index, const char* key,
                            std::vector<OnBZipNameIndexPositionNode::Entry>& out)
{
    out.clear();
    for (const Bytes& hit : IndexHits(index.m_head, index.m_data, key)) {
        if (hit.empty() || (hit[0] & OnBZipNameIndexPositionNode::kPositionNodeBit) == 0)
            continue;
        std::vector<OnBZipNameIndexPositionNode::Entry> entries;
        if (!OnBZipNameIndexPositionNode::Read(hit.data(), uint32_t(hit.size()), entries))
            return false;
        out.insert(out.end(), entries.begin(), entries.end());
    }
    return true;
}

} // namespace addresstest
