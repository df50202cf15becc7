// Input of the name index fuzz targets: a query and a stored index, each piece copied into a
// buffer of its own exact size, so that a read past any end is caught.
//
//   byte 0        options: bits 0-1 data-node size (0, 3 by bit 2 of the node; 1 five-byte
//                 chains; 2 thirteen-byte chains), bit 2 completion, bit 3 first pass only,
//                 bit 4 keep result names, bits 5-7 byte budget 256 << n
//   byte 1        query length q
//   2 .. 2+q      the query (up to its first zero)
//   u32           head length h (cut to what follows)
//   h bytes       head: offset array of the further clusters, then the root cluster
//   the rest      the further clusters
#ifndef QVF_FUZZ_NAME_INDEX_FUZZ_INPUT_H
#define QVF_FUZZ_NAME_INDEX_FUZZ_INPUT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexResolver.h"

struct NameIndexFuzzInput {
    uint8_t m_options = 0;
    std::string m_query;
    std::unique_ptr<uint8_t[]> m_head;
    size_t m_headSize = 0;
    std::unique_ptr<uint8_t[]> m_clusters;
    size_t m_clustersSize = 0;

    bool Parse(const uint8_t* data, size_t size)
    {
        if (size < 2)
            return false;
        m_options = data[0];
        const size_t q = data[1];
        size_t at = 2;
        if (size < at + q + 4)
            return false;
        m_query.assign(reinterpret_cast<const char*>(data + at), q);
        m_query = m_query.c_str();
        at += q;
        size_t h = size_t(data[at]) | (size_t(data[at + 1]) << 8) | (size_t(data[at + 2]) << 16) |
                   (size_t(data[at + 3]) << 24);
        at += 4;
        if (h > size - at)
            h = size - at;
        // Empty pieces still get a buffer of their own (of one byte, never read).
        m_headSize = h;
        m_head.reset(new uint8_t[h ? h : 1]);
        std::copy(data + at, data + at + h, m_head.get());
        at += h;
        m_clustersSize = size - at;
        m_clusters.reset(new uint8_t[m_clustersSize ? m_clustersSize : 1]);
        std::copy(data + at, data + size, m_clusters.get());
        return true;
    }
    OnBNameIndexBlock Block() const
    {
        return OnBNameIndexBlock{m_head.get(), uint32_t(m_headSize), m_clusters.get(), uint32_t(m_clustersSize)};
    }
    OnBNameIndexDataNodeSize SizeFunction() const
    {
        switch (m_options & 3) {
        case 1:
            return OnBNameIndexEntryChain::GetSize5;
        case 2:
            return OnBNameIndexEntryChain::GetSize13;
        default:
            return OnBNameIndexEntryChain::GetSize;
        }
    }
    bool Completion() const { return (m_options & 0x04) != 0; }
    bool FirstPassOnly() const { return (m_options & 0x08) != 0; }
    bool CollectNames() const { return (m_options & 0x10) != 0; }
    int32_t Budget() const { return int32_t(256) << ((m_options >> 5) & 7); }
};

// A parsed input with a resolver and a nodes provider on its block.
struct NameIndexFuzzSearch {
    NameIndexFuzzInput m_input;
    OnBNameIndexBlock m_block;
    std::unique_ptr<OnBNameIndexResolver> m_resolver;
    std::unique_ptr<OnBNameIndexResolver::ExternalNodesProviderMemory> m_provider;

    bool Start(const uint8_t* data, size_t size)
    {
        if (!m_input.Parse(data, size))
            return false;
        m_block = m_input.Block();
        m_resolver = std::make_unique<OnBNameIndexResolver>(m_input.SizeFunction());
        m_provider = std::make_unique<OnBNameIndexResolver::ExternalNodesProviderMemory>(m_block);
        return true;
    }
};

#endif
