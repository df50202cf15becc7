/*
 * Packs and unpacks the two kinds of index data node byte by byte, so the stored form does not
 * depend on the alignment or byte order of the host. The writers store a single entry, and their
 * caller chooses the flags that link entries into a chain. The readers take a whole node, follow
 * those flags and accept it only when the chain ends exactly at its last byte. Each reader tests
 * the low bits of the first byte before decoding, which is how it refuses a node of the other
 * kind.
 */
#include "OnBMapServer/OnBPhysicalStorage/OnBCityNameIndexDataNode.h"

#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"

using BM = BitMaskAccessor;

namespace {

bool Fail(std::string* error, const std::string& what)
{
    if (error != nullptr)
        *error = what;
    return false;
}

} // namespace

namespace OnBCityNameIndexDataNode {

bool WriteEntry(const Entry& e, bool more, uint8_t* out)
{
    // Both bytes are set before the index because SetBits16 keeps the bits outside its field, here
    // bits 0-3 with the flag. Index 0x123 with a following entry gives the word 0x1238, stored as
    // 38 12.
    out[0] = more ? kMoreBit : 0;
    out[1] = 0;
    bool ok = BM::SetBits16(out, kIndexShift, kIndexWidth, e.m_index);
    // The call stands before "&& ok" so that a field is still stored when an earlier one did not
    // fit.
    ok = BM::SetU16(out + kClusterPos, e.m_clusterId) && ok;
    ok = BM::SetU8(out + kImportancePos, e.m_importance) && ok;
    return ok;
}

bool Read(const uint8_t* node, uint32_t size, std::vector<Entry>& out, std::string* error)
{
    out.clear();
    if (size < kEntrySize)
        return Fail(error, "city node of " + std::to_string(size) + " bytes");
    if ((node[0] & (kKindBits | kPositionNodeBit)) != 0)
        return Fail(error, "city node begins with bits 0-2 set");
    // Two entries need size 10: the one at 0 has the more bit, the one at 5 has not, and 5 + 5
    // equals the size. Entries decoded before a failure stay in out, so use them only after a true
    // result.
    for (uint32_t at = 0;; at += kEntrySize) {
        if (at + kEntrySize > size)
            return Fail(error, "city node chain passes its " + std::to_string(size) + " bytes");
        const uint8_t* p = node + at;
        if (at > 0 && (p[0] & (kKindBits | kPositionNodeBit)) != 0)
            return Fail(error, "city entry " + std::to_string(at / kEntrySize) + " has bits 0-2 set");
        Entry e;
        e.m_index = BM::GetBits16(p, kIndexShift, kIndexWidth);
        e.m_clusterId = BM::GetU16(p + kClusterPos);
        e.m_importance = BM::GetU8(p + kImportancePos);
        out.push_back(e);
        if ((p[0] & kMoreBit) == 0) {
            if (at + kEntrySize != size)
                return Fail(error, "city node has bytes after its chain");
            return true;
        }
    }
}

} // namespace OnBCityNameIndexDataNode

namespace OnBZipNameIndexPositionNode {

bool WriteEntry(const Entry& e, bool first, bool more, uint8_t* out)
{
    out[0] = uint8_t((first ? kPositionNodeBit : 0) | (more ? kMoreBit : 0));
    BM::SetI32(out + kXPos, e.m_x);
    BM::SetI32(out + kYPos, e.m_y);
    bool ok = BM::SetU16(out + kClusterPos, e.m_clusterId);
    ok = BM::SetU16(out + kExtraPos, e.m_extra) && ok;
    // The coordinates right after storing them.
    ok = BM::GetI32(out + kXPos) == e.m_x && BM::GetI32(out + kYPos) == e.m_y && ok;
    return ok;
}

bool Read(const uint8_t* node, uint32_t size, std::vector<Entry>& out, std::string* error)
{
    out.clear();
    if (size < kEntrySize)
        return Fail(error, "position node of " + std::to_string(size) + " bytes");
    // The mask leaves out only bit 5, so a node can begin with 0x04 or 0x24 and its later entries
    // with 0x00 or 0x20.
    if ((node[0] & (kZeroBits | kPositionNodeBit)) != kPositionNodeBit)
        return Fail(error, "position node does not begin with bit 2 alone of bits 0-4 and 6-7");
    for (uint32_t at = 0;; at += kEntrySize) {
        if (at + kEntrySize > size)
            return Fail(error, "position node chain passes its " + std::to_string(size) + " bytes");
        const uint8_t* p = node + at;
        if (at > 0 && (p[0] & (kZeroBits | kPositionNodeBit)) != 0)
            return Fail(error, "position entry " + std::to_string(at / kEntrySize) + " has bits 0-4 or 6-7 set");
        Entry e;
        e.m_x = BM::GetI32(p + kXPos);
        e.m_y = BM::GetI32(p + kYPos);
        e.m_clusterId = BM::GetU16(p + kClusterPos);
        e.m_extra = BM::GetU16(p + kExtraPos);
        out.push_back(e);
        if ((p[0] & kMoreBit) == 0) {
            if (at + kEntrySize != size)
                return Fail(error, "position node has bytes after its chain");
            return true;
        }
    }
}

} // namespace OnBZipNameIndexPositionNode
