/*
 * Decodes the variable-length nodes of the two street-name indexes. ReadNode decodes one node,
 * moves the position behind it and tells whether another follows; the size functions and
 * ReadStreetIndexDataNode repeat it until that flag is clear. The first node of a chain has its
 * flags two bits higher than the following ones, so reading must start at the first node.
 */
#include "OnBMapServer/OnBPhysicalStorage/OnBStreetIndexDataNode.h"

#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"

using BM = BitMaskAccessor;

namespace {

// Reads the node at pos; false when it passes size. more: another node follows.
bool ReadNode(const uint8_t* n, uint32_t size, uint32_t& pos, bool first, bool local, OnBStreetIndexEntry& e,
              bool& more)
{
    if (pos >= size)
        return false;
    const uint8_t* p = n + pos;
    const uint8_t b = p[0];
    uint32_t h = 1;
    e = OnBStreetIndexEntry();
    if (local) {
        const bool wide = first ? (b & 0x08) != 0 : (b & 0x02) != 0;
        more = first ? (b & 0x04) != 0 : (b & 0x01) != 0;
        // The index then has a byte of its own; otherwise it shares byte 0 with the flags.
        if (wide) {
            if (pos + 2 > size)
                return false;
            e.m_streetIndex = p[1];
            h = 2;
        } else {
            e.m_streetIndex = first ? uint32_t(b >> 4) : uint32_t(b >> 2);
        }
    } else {
        more = first ? (b & 0x04) != 0 : (b & 0x01) != 0;
        const bool wider = first ? (b & 0x08) != 0 : (b & 0x02) != 0;
        // The third flag counts only when the second is set, as that bit otherwise belongs to the
        // index. A first byte of 0x54 is unit index 5 with another node following.
        const bool widest = wider && (first ? (b & 0x10) != 0 : (b & 0x04) != 0);
        if (pos + 3 > size)
            return false;
        if (!wider) {
            e.m_unitIndex = first ? uint32_t(b >> 4) : uint32_t(b >> 2);
        } else if (!widest) {
            e.m_unitIndex = first ? BM::GetBits16(p, 5, 11) : BM::GetBits16(p, 3, 13);
            h = 2;
        } else {
            e.m_unitIndex = first ? BM::GetBits24(p, 5, 19) : BM::GetBits24(p, 3, 21);
            h = 3;
        }
        if (pos + h + 1 > size)
            return false;
        e.m_streetIndex = p[h];
        h += 1;
    }
    if (pos + h + 3 > size)
        return false;
    const uint32_t word = BM::GetU24(p + h);
    e.m_majorId = word & 0x7FFFFF;
    h += 3;
    // Without this bit the minor id keeps the 0 set by the reset above.
    if (word & 0x800000) {
        if (pos + h + 2 > size)
            return false;
        e.m_minorId = BM::GetU16(p + h);
        h += 2;
    }
    // The position moves only once the whole node has proved to fit.
    pos += h;
    return true;
}

uint32_t Size(const uint8_t* node, uint32_t size, bool local)
{
    uint32_t pos = 0;
    bool more = true;
    for (bool first = true; more; first = false) {
        OnBStreetIndexEntry e;
        // A result of 0 cannot be mistaken for a size, since even the shortest node takes 4 bytes.
        if (!ReadNode(node, size, pos, first, local, e, more))
            return 0;
    }
    return pos;
}

} // namespace

uint32_t OnBFirstStreetIndexDataNode::GetSize(const uint8_t* node, uint32_t size)
{
    return Size(node, size, false);
}

uint32_t OnBLocalStreetIndexDataNode::GetSize(const uint8_t* node, uint32_t size)
{
    return Size(node, size, true);
}

bool ReadStreetIndexDataNode(const uint8_t* node, uint32_t size, bool local, std::vector<OnBStreetIndexEntry>& out,
                             std::string* error)
{
    out.clear();
    // The size is tested first so that an empty node is not read.
    if (size == 0 || (node[0] & 0x03) != 0) {
        if (error != nullptr)
            *error = "first byte of the data node";
        return false;
    }
    uint32_t pos = 0;
    bool more = true;
    for (bool first = true; more; first = false) {
        OnBStreetIndexEntry e;
        // Entries decoded before the failing node stay in out.
        if (!ReadNode(node, size, pos, first, local, e, more)) {
            if (error != nullptr)
                *error = "node " + std::to_string(out.size()) + " passes the end of the data node";
            return false;
        }
        out.push_back(e);
    }
    return true;
}
