/*
 * Packs the entries of one search word into a data node of variable-length, bit-packed records,
 * and reads the node back to prove it. CreateDataNode walks the entries in order, picks the
 * shortest record form for each value and appends the ids; VerifyDataNode then parses the bytes
 * and compares them with the entries. The first entry has a different bit layout from the later
 * ones, so entry order matters, and Merge appends to keep the first one in place. The area and
 * local variants differ mainly in the unit index, which only the area one stores.
 */
#include "Export/ExportGeocoding/StreetIndexItem.h"

#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBStreetIndexDataNode.h"
#include "VyCommon/XLogger.h"

using BM = BitMaskAccessor;

namespace {

constexpr uint32_t kMaxMajor = 0x7FFFFF;
constexpr uint32_t kMinorFollows = 0x800000;

// The major id with its minor bit, then the minor id; the node grows by what is written.
void AppendIds(std::vector<uint8_t>& node, uint32_t major, uint32_t minor)
{
    // A minor id of 0 costs nothing: the ids take 3 bytes, or 5 with a minor id. For major 5 and
    // minor 7 the 24-bit value is 0x800005, followed by 7 in 16 bits.
    const size_t at = node.size();
    node.resize(at + (minor != 0 ? 5 : 3), 0);
    // The mask keeps an oversized major id out of bit 23, which tells the reader whether a minor
    // id follows.
    BM::SetU24(&node[at], int64_t((major & kMaxMajor) | (minor != 0 ? kMinorFollows : 0)));
    if (minor != 0)
        BM::SetU16(&node[at + 3], int64_t(minor & 0xFFFF));
}

bool Ids(uint32_t major, uint32_t minor, std::string& reason)
{
    if (major > kMaxMajor) {
        reason = "major id " + std::to_string(major) + " beyond 23 bits";
        return false;
    }
    if (minor > 0xFFFF) {
        reason = "minor id " + std::to_string(minor) + " beyond 16 bits";
        return false;
    }
    return true;
}

template <class Item> void LogMerged(const Item& item)
{
    // Runs after each merge, so once past 100 entries a word is logged again with every further
    // merge.
    if (item.GetEntryCount() > StreetIndexItem::kMergeWarning)
        XLogger::Instance()->Log(XLOG_PROGRESS, "Street index with more than 100 entries... %s", item.GetName());
}

} // namespace

bool StreetIndexItem::CheckEntry(const Entry& e, bool first, std::string& reason)
{
    // The first node has 24 - 5 bits for the unit in its longest form, later ones 24 - 3. Unit
    // 524288 (2^19) is therefore refused in first place but fits in any later one.
    const uint32_t unitBits = first ? 19 : 21;
    if (e.m_unitIndex >= (1u << unitBits)) {
        reason = "unit index " + std::to_string(e.m_unitIndex) + " beyond " + std::to_string(unitBits) + " bits";
        return false;
    }
    if (e.m_streetIndex > 255) {
        reason = "street index " + std::to_string(e.m_streetIndex) + " beyond 8 bits";
        return false;
    }
    return Ids(e.m_majorId, e.m_minorId, reason);
}

bool LocalStreetIndexItem::CheckEntry(const Entry& e, std::string& reason)
{
    if (e.m_streetIndex > 255) {
        reason = "street index " + std::to_string(e.m_streetIndex) + " beyond 8 bits";
        return false;
    }
    return Ids(e.m_majorId, e.m_minorId, reason);
}

void StreetIndexItem::Merge(const StreetIndexItem& other)
{
    m_entries.insert(m_entries.end(), other.m_entries.begin(), other.m_entries.end());
    LogMerged(*this);
}

void LocalStreetIndexItem::Merge(const LocalStreetIndexItem& other)
{
    m_entries.insert(m_entries.end(), other.m_entries.begin(), other.m_entries.end());
    LogMerged(*this);
}

void StreetIndexItem::CreateDataNode(std::vector<uint8_t>& node) const
{
    node.clear();
    ONB_ASSERT(!m_entries.empty());
    // Upper bound per entry: 3 bytes of flags and unit, 1 of street index, 5 of ids.
    node.reserve(9 * m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        const bool first = i == 0, more = i + 1 < m_entries.size();
        std::string reason;
        ONB_ASSERT(CheckEntry(e, first, reason));
        const size_t at = node.size();
        const uint32_t unit = e.m_unitIndex;
        if (first) {
            // In a first record bit 2 says that another entry follows, bit 3 that the unit needs
            // more than this byte, and bit 4 of the longer forms that it takes three bytes instead
            // of two. Unit 9 with a successor becomes 0x94.
            if (unit <= 15) {
                node.push_back(uint8_t((more ? 0x04 : 0) | (unit << 4)));
            } else if (unit <= 2047) {
                node.resize(at + 2, 0);
                node[at] = uint8_t((more ? 0x04 : 0) | 0x08);
                BM::SetBits16(&node[at], 5, 11, unit);
            } else {
                node.resize(at + 3, 0);
                node[at] = uint8_t((more ? 0x04 : 0) | 0x18);
                BM::SetBits24(&node[at], 5, 19, unit & 0x7FFFF);
            }
        } else {
            // Later records have the more bit at bit 0 and the length bits at 1 and 2, which
            // leaves 6, 13 or 21 bits for the unit. Unit 9 as the last entry becomes 0x24.
            if (unit <= 63) {
                node.push_back(uint8_t((more ? 0x01 : 0) | (unit << 2)));
            } else if (unit <= 8191) {
                node.resize(at + 2, 0);
                node[at] = uint8_t((more ? 0x01 : 0) | 0x02);
                BM::SetBits16(&node[at], 3, 13, unit);
            } else {
                node.resize(at + 3, 0);
                node[at] = uint8_t((more ? 0x01 : 0) | 0x06);
                BM::SetBits24(&node[at], 3, 21, unit & 0x1FFFFF);
            }
        }
        node.push_back(uint8_t(e.m_streetIndex));
        AppendIds(node, e.m_majorId, e.m_minorId);
    }
    // The final length is what the node class computes from the bytes, so a change to the record
    // forms above must be matched there.
    node.resize(OnBFirstStreetIndexDataNode::GetSize(node.data(), uint32_t(node.size())));
    ONB_ASSERT(VerifyDataNode(node));
}

void LocalStreetIndexItem::CreateDataNode(std::vector<uint8_t>& node) const
{
    node.clear();
    ONB_ASSERT(!m_entries.empty());
    node.reserve(7 * m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        const bool first = i == 0, more = i + 1 < m_entries.size();
        std::string reason;
        ONB_ASSERT(CheckEntry(e, reason));
        const uint32_t street = e.m_streetIndex & 0xFF;
        if (first) {
            // Street 20 with a successor becomes 0x0C, 0x14: a flag byte, then the whole index.
            // Below 16 the index shares the flag byte.
            if (street < 16) {
                node.push_back(uint8_t((more ? 0x04 : 0) | (street << 4)));
            } else {
                node.push_back(uint8_t((more ? 0x04 : 0) | 0x08));
                node.push_back(uint8_t(street));
            }
        } else {
            // Street 3 with a successor becomes 0x0D in one byte, street 4 becomes 0x03, 0x04.
            if (street <= 3) {
                node.push_back(uint8_t((more ? 0x01 : 0) | (street << 2)));
            } else {
                node.push_back(uint8_t((more ? 0x01 : 0) | 0x02));
                node.push_back(uint8_t(street));
            }
        }
        AppendIds(node, e.m_majorId, e.m_minorId);
    }
    node.resize(OnBLocalStreetIndexDataNode::GetSize(node.data(), uint32_t(node.size())));
    ONB_ASSERT(VerifyDataNode(node));
}

bool StreetIndexItem::VerifyDataNode(const std::vector<uint8_t>& node, std::string* reason) const
{
    std::vector<OnBStreetIndexEntry> read;
    if (!ReadStreetIndexDataNode(node.data(), uint32_t(node.size()), false, read, reason))
        return false;
    // The count is compared first, so the loop never indexes past m_entries. A value cut down on
    // writing shows up here: street 300 is stored as 44. The unit reference m_unit is not
    // compared, as it is not in the node.
    bool ok = read.size() == m_entries.size();
    for (size_t i = 0; ok && i < read.size(); ++i) {
        const Entry& e = m_entries[i];
        ok = read[i].m_unitIndex == e.m_unitIndex && read[i].m_streetIndex == e.m_streetIndex &&
             read[i].m_majorId == e.m_majorId && read[i].m_minorId == e.m_minorId;
    }
    if (!ok && reason != nullptr)
        *reason = std::string("street index node of \"") + GetName() + "\" does not read back";
    return ok;
}

bool LocalStreetIndexItem::VerifyDataNode(const std::vector<uint8_t>& node, std::string* reason) const
{
    std::vector<OnBStreetIndexEntry> read;
    if (!ReadStreetIndexDataNode(node.data(), uint32_t(node.size()), true, read, reason))
        return false;
    bool ok = read.size() == m_entries.size();
    for (size_t i = 0; ok && i < read.size(); ++i) {
        const Entry& e = m_entries[i];
        ok = read[i].m_streetIndex == e.m_streetIndex && read[i].m_majorId == e.m_majorId &&
             read[i].m_minorId == e.m_minorId;
    }
    if (!ok && reason != nullptr)
        *reason = std::string("local street index node of \"") + GetName() + "\" does not read back";
    return ok;
}
