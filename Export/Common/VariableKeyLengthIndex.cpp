#include "Export/Common/VariableKeyLengthIndex.h"

#include <algorithm>
#include <cstring>
#include <future>

#include "Export/Common/QVFOffsetArrayExporter.h"
#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexFormat.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/WorkerPool.h"

namespace onb = onbnameindex;

namespace {

// A name cut for a message.
std::string Shown(const char* name)
{
    std::string s(name, strnlen(name, 40));
    if (name[s.size()] != 0)
        s += "...";
    return "'" + s + "'";
}

uint32_t KeyPositionAt(uint32_t depth)
{
    return depth == 0 ? 0 : depth - 1;
}

} // namespace

// ---- Items ---------------------------------------------------------------------------------

void VariableKeyLengthIndexItem::CreateEntryDataNode(uint32_t, std::vector<uint8_t>& node) const
{
    ONB_ASSERT(false); // items without entry nodes are never built with top entries
    node.clear();
}

uint32_t VariableKeyLengthIndexItem::GetEntryPriority(uint32_t) const
{
    ONB_ASSERT(false); // items without priorities are never built with top entries
    return 0;
}

int VariableKeyLengthIndexItem::CompareNames(const VariableKeyLengthIndexItem* a, const VariableKeyLengthIndexItem* b)
{
    const int c = std::strcmp(a->GetName(), b->GetName()); // compares as unsigned bytes
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void SortIndexItems(std::vector<const VariableKeyLengthIndexItem*>& items)
{
    // The first 8 bytes, big-endian and padded with zeros, order the names as the bytes do; the
    // full comparison only settles equal prefixes.
    struct Keyed {
        uint64_t m_prefix;
        const VariableKeyLengthIndexItem* m_item;
    };
    std::vector<Keyed> keyed(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const unsigned char* name = reinterpret_cast<const unsigned char*>(items[i]->GetName());
        uint64_t prefix = 0;
        int k = 0;
        for (; k < 8 && name[k] != 0; ++k)
            prefix = (prefix << 8) | name[k];
        if (k < 8)
            prefix = k == 0 ? 0 : prefix << (8 * (8 - k));
        keyed[i] = Keyed{prefix, items[i]};
    }
    const auto less = [](const Keyed& a, const Keyed& b) {
        if (a.m_prefix != b.m_prefix)
            return a.m_prefix < b.m_prefix;
        return VariableKeyLengthIndexItem::CompareNames(a.m_item, b.m_item) < 0;
    };
    constexpr size_t kParallelFrom = 1 << 16;
    WorkerPool& pool = WorkerPool::Shared();
    const size_t parts = keyed.size() >= kParallelFrom ? std::max(1u, pool.Threads()) : 1;
    if (parts <= 1) {
        std::sort(keyed.begin(), keyed.end(), less);
    } else {
        // Sorted runs on the workers, then merged pairwise.
        std::vector<size_t> bounds(parts + 1);
        for (size_t p = 0; p <= parts; ++p)
            bounds[p] = keyed.size() * p / parts;
        std::vector<std::future<void>> done;
        for (size_t p = 0; p < parts; ++p)
            done.push_back(pool.Submit([&, p] { std::sort(keyed.begin() + bounds[p], keyed.begin() + bounds[p + 1], less); }));
        for (auto& f : done)
            f.get();
        for (size_t width = 1; width < parts; width *= 2) {
            done.clear();
            for (size_t p = 0; p + width < parts; p += 2 * width) {
                const size_t lo = bounds[p], mid = bounds[p + width], hi = bounds[std::min(parts, p + 2 * width)];
                done.push_back(pool.Submit([&, lo, mid, hi] {
                    std::inplace_merge(keyed.begin() + lo, keyed.begin() + mid, keyed.begin() + hi, less);
                }));
            }
            for (auto& f : done)
                f.get();
        }
    }
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = keyed[i].m_item;
}

// ---- Tree storage --------------------------------------------------------------------------

uint32_t VariableKeyLengthTree::AddRecord(const std::vector<uint8_t>& bytes, uint32_t hits, int32_t priority)
{
    DataRecord r;
    r.m_offset = static_cast<uint32_t>(m_data.size());
    r.m_size = static_cast<uint32_t>(bytes.size());
    r.m_hits = hits;
    r.m_priority = priority;
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    m_records.push_back(r);
    return static_cast<uint32_t>(m_records.size() - 1);
}

bool VariableKeyLengthTree::SameRecordBytes(uint32_t a, uint32_t b) const
{
    const DataRecord& ra = m_records[a];
    const DataRecord& rb = m_records[b];
    return ra.m_size == rb.m_size && std::memcmp(&m_data[ra.m_offset], &m_data[rb.m_offset], ra.m_size) == 0;
}

bool VariableKeyLengthTree::Prepare(const std::vector<const VariableKeyLengthIndexItem*>& sorted, bool topEntries,
                                    std::string& error)
{
    const size_t n = sorted.size();
    m_nameStart.resize(n);
    m_nameLength.resize(n);
    m_records.reserve(n);
    m_slots.clear();
    size_t nameBytes = 0;
    for (const VariableKeyLengthIndexItem* item : sorted)
        nameBytes += std::strlen(item->GetName()) + 1;
    if (nameBytes > UINT32_MAX) {
        error = "the names take more than 4 GB";
        return false;
    }
    m_names.resize(nameBytes);
    size_t at = 0;
    std::vector<uint8_t> node;
    for (size_t i = 0; i < n; ++i) {
        const char* name = sorted[i]->GetName();
        const size_t length = std::strlen(name);
        if (length > kMaxNameLength) {
            error = "name " + Shown(name) + " has " + std::to_string(length) + " bytes, more than " +
                    std::to_string(kMaxNameLength);
            return false;
        }
        m_nameStart[i] = static_cast<uint32_t>(at);
        m_nameLength[i] = static_cast<uint32_t>(length);
        std::memcpy(&m_names[at], name, length + 1);
        at += length + 1;
        if (i > 0 && m_nameLength[i - 1] == length && std::memcmp(GetName(i - 1), name, length) == 0) {
            error = "name " + Shown(name) + " occurs twice";
            return false;
        }
        node.clear();
        sorted[i]->CreateDataNode(node);
        if (node.empty() || onb::Kind(node.data()) != onb::kDataNode) {
            error = "the data node of " + Shown(name) + (node.empty() ? " is empty" : " does not begin as a data node");
            return false;
        }
        if (m_data.size() + node.size() > UINT32_MAX) {
            error = "the data nodes take more than 4 GB";
            return false;
        }
        AddRecord(node, sorted[i]->GetEntryCount(), 0);
    }
    if (!topEntries)
        return true;

    // The best-ranked entries of each item, each data node once.
    m_topFirst.resize(n);
    m_topCount.assign(n, 0);
    std::vector<VariableKeyLengthIndexItemEntryReference> refs;
    for (size_t i = 0; i < n; ++i) {
        const VariableKeyLengthIndexItem* item = sorted[i];
        refs.clear();
        const uint32_t entries = item->GetEntryCount();
        for (uint32_t e = 0; e < entries; ++e)
            refs.push_back({static_cast<uint32_t>(i), e, static_cast<int32_t>(item->GetEntryPriority(e))});
        std::stable_sort(refs.begin(), refs.end(),
                         [](const auto& a, const auto& b) { return a.m_priority > b.m_priority; });
        m_topFirst[i] = static_cast<uint32_t>(m_records.size());
        for (const auto& ref : refs) {
            if (m_topCount[i] >= kMaxTopEntries || ref.m_priority == 0)
                break;
            node.clear();
            item->CreateEntryDataNode(ref.m_entry, node);
            if (node.empty() || onb::Kind(node.data()) != onb::kDataNode) {
                error = "the entry data node " + std::to_string(ref.m_entry) + " of " + Shown(item->GetName()) +
                        (node.empty() ? " is empty" : " does not begin as a data node");
                return false;
            }
            const uint32_t record = AddRecord(node, 1, ref.m_priority);
            bool repeated = false;
            for (uint32_t k = 0; k < m_topCount[i] && !repeated; ++k)
                repeated = SameRecordBytes(m_topFirst[i] + k, record);
            if (repeated) {
                m_data.resize(m_records.back().m_offset);
                m_records.pop_back();
            } else {
                ++m_topCount[i];
            }
        }
    }
    return true;
}

uint32_t VariableKeyLengthTree::CollectTopEntries(uint32_t first, uint32_t last, uint32_t depth,
                                                  uint32_t* records) const
{
    // The best 3 distinct data nodes among the items' own best ones: ordered by descending
    // priority, equal priorities in the order of the items (and of their entries).
    struct Chosen {
        uint32_t m_record;
        int32_t m_priority;
        uint64_t m_order;
    };
    Chosen chosen[kMaxTopEntries];
    uint32_t count = 0;
    const auto before = [](const Chosen& a, const Chosen& b) {
        return a.m_priority != b.m_priority ? a.m_priority > b.m_priority : a.m_order < b.m_order;
    };
    const auto settle = [&]() {
        for (uint32_t k = 1; k < count; ++k)
            for (uint32_t j = k; j > 0 && before(chosen[j], chosen[j - 1]); --j)
                std::swap(chosen[j], chosen[j - 1]);
    };
    for (uint32_t item = first; item < last; ++item) {
        if (m_topCount.empty() || m_topCount[item] == 0 || m_nameLength[item] == depth)
            continue;
        for (uint32_t j = 0; j < m_topCount[item]; ++j) {
            const uint32_t record = m_topFirst[item] + j;
            const Chosen c{record, m_records[record].m_priority, (static_cast<uint64_t>(item) << 2) | j};
            int same = -1;
            for (uint32_t k = 0; k < count && same < 0; ++k)
                if (SameRecordBytes(chosen[k].m_record, record))
                    same = static_cast<int>(k);
            if (same >= 0) {
                if (c.m_priority > chosen[same].m_priority) {
                    chosen[same] = c;
                    settle();
                }
            } else if (count < kMaxTopEntries) {
                chosen[count++] = c;
                settle();
            } else if (c.m_priority > chosen[count - 1].m_priority) {
                chosen[count - 1] = c;
                settle();
            }
        }
    }
    for (uint32_t k = 0; k < count; ++k)
        records[k] = chosen[k].m_record;
    return count;
}

uint32_t VariableKeyLengthTree::AddSlots(uint32_t count)
{
    const uint32_t first = static_cast<uint32_t>(m_slots.size());
    m_slots.resize(m_slots.size() + count);
    return first;
}

void VariableKeyLengthTree::SetIndexSlot(uint32_t slot, uint32_t firstChild, uint32_t childCount, uint32_t keyPosition,
                                         uint8_t keyByte)
{
    Slot& s = m_slots[slot];
    s.m_ref = firstChild;
    s.m_count = static_cast<uint16_t>(childCount);
    s.m_keyPos = keyPosition;
    s.m_keyByte = keyByte;
    s.m_flags = kIndexSlot;
}

void VariableKeyLengthTree::SetDataSlot(uint32_t slot, uint32_t record, uint32_t keyPosition, uint8_t keyByte,
                                        bool terminal)
{
    Slot& s = m_slots[slot];
    s.m_ref = record;
    s.m_count = 0;
    s.m_keyPos = keyPosition;
    s.m_keyByte = terminal ? onb::kTopEntryKey : keyByte;
    s.m_flags = static_cast<uint8_t>(kDataSlot | (terminal ? kTerminalFlag : 0));
}

void VariableKeyLengthTree::SetChainSlot(uint32_t slot, uint32_t item, uint32_t depth)
{
    Slot& s = m_slots[slot];
    s.m_ref = item;
    s.m_count = 0;
    s.m_keyPos = depth;
    s.m_keyByte = 0;
    s.m_flags = kChainSlot;
}

uint32_t VariableKeyLengthTree::ChainLevelSize(uint32_t slot, uint32_t depth) const
{
    const uint32_t item = m_slots[slot].m_ref;
    const uint32_t length = m_nameLength[item];
    const uint32_t tops = GetItemTopCount(item);
    uint64_t topBytes = 0;
    for (uint32_t j = 0; j < tops; ++j)
        topBytes += m_records[m_topFirst[item] + j].m_size;
    uint64_t size = m_records[item].m_size;
    for (uint32_t level = length; level > depth; --level) {
        const uint64_t n = tops + 1;
        const uint64_t all = onb::kEntrySize * n + topBytes + size;
        size = all <= kStandardClusterLimit ? all : (onb::kEntrySize + onb::kReferenceSize) * n;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
}

uint32_t VariableKeyLengthTree::ChainLevelHits(uint32_t slot, uint32_t depth) const
{
    const uint32_t item = m_slots[slot].m_ref;
    const uint64_t hits = m_records[item].m_hits +
                          static_cast<uint64_t>(GetItemTopCount(item)) * (m_nameLength[item] - depth);
    return static_cast<uint32_t>(std::min<uint64_t>(hits, UINT32_MAX));
}

void VariableKeyLengthTree::FinishBuild()
{
    const size_t n = m_slots.size();
    m_sizeCache.assign(n, 0);
    m_hitCache.assign(n, 0);
    m_clusterFlags.assign(n, 0);
    m_chainRoots.clear();
    for (size_t i = n; i-- > 0;) {
        const Slot& s = m_slots[i];
        switch (Kind(static_cast<uint32_t>(i))) {
        case kDataSlot:
            m_sizeCache[i] = m_records[s.m_ref].m_size;
            m_hitCache[i] = m_records[s.m_ref].m_hits;
            break;
        case kChainSlot:
            m_sizeCache[i] = ChainLevelSize(static_cast<uint32_t>(i), s.m_keyPos);
            m_hitCache[i] = ChainLevelHits(static_cast<uint32_t>(i), s.m_keyPos);
            break;
        default: {
            uint64_t t = 0, hits = 0;
            for (uint32_t c = 0; c < s.m_count; ++c) {
                t += m_sizeCache[s.m_ref + c];
                hits += m_hitCache[s.m_ref + c];
            }
            const uint64_t h = uint64_t(onb::kEntrySize) * s.m_count;
            const uint64_t size = h + t <= kStandardClusterLimit ? h + t : h + uint64_t(onb::kReferenceSize) * s.m_count;
            m_sizeCache[i] = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
            m_hitCache[i] = static_cast<uint32_t>(std::min<uint64_t>(hits, UINT32_MAX));
            break;
        }
        }
    }
}

uint32_t VariableKeyLengthTree::ChainDepth(const VariableKeyLengthTreeNode& node) const
{
    return node.m_level == 0 ? m_slots[node.m_slot].m_keyPos : node.m_level - 1;
}

VariableKeyLengthTreeNode VariableKeyLengthTree::ChainView(uint32_t slot, uint32_t depth, uint32_t sub) const
{
    if (sub == 0 && depth == m_slots[slot].m_keyPos)
        return VariableKeyLengthTreeNode(this, slot, 0, 0);
    return VariableKeyLengthTreeNode(this, slot, depth + 1, sub);
}

uint32_t VariableKeyLengthTree::ChainRecord(const VariableKeyLengthTreeNode& node) const
{
    const uint32_t item = m_slots[node.m_slot].m_ref;
    return node.m_sub > 0 ? m_topFirst[item] + node.m_sub - 1 : GetItemRecord(item);
}

uint32_t VariableKeyLengthTree::GetSubtreeSize(const VariableKeyLengthTreeNode& node) const
{
    if (Kind(node.m_slot) != kChainSlot)
        return m_sizeCache[node.m_slot];
    if (node.m_level == 0)
        return m_sizeCache[node.m_slot];
    if (node.m_sub > 0)
        return m_records[ChainRecord(node)].m_size;
    return ChainLevelSize(node.m_slot, ChainDepth(node));
}

uint32_t VariableKeyLengthTree::GetHitCount(const VariableKeyLengthTreeNode& node) const
{
    if (Kind(node.m_slot) != kChainSlot || node.m_level == 0)
        return m_hitCache[node.m_slot];
    if (node.m_sub > 0)
        return 1;
    return ChainLevelHits(node.m_slot, ChainDepth(node));
}

uint64_t VariableKeyLengthTree::GetMemoryBytes() const
{
    return m_names.capacity() + 4 * (m_nameStart.capacity() + m_nameLength.capacity()) + m_data.capacity() +
           sizeof(DataRecord) * m_records.capacity() + 4 * m_topFirst.capacity() + m_topCount.capacity() +
           sizeof(Slot) * m_slots.capacity() + 4 * (m_sizeCache.capacity() + m_hitCache.capacity()) +
           m_clusterFlags.capacity() + 32 * m_chainRoots.size();
}

void VariableKeyLengthTree::ClearClusterFlags() const
{
    std::fill(m_clusterFlags.begin(), m_clusterFlags.end(), 0);
    m_chainRoots.clear();
}

bool VariableKeyLengthTree::ChainHoldsClusterRoots(uint32_t slot) const
{
    return (m_clusterFlags[slot] & kChainRootsFlag) != 0;
}

// ---- Node views ----------------------------------------------------------------------------

bool VariableKeyLengthTreeNode::IsIndexNode() const
{
    switch (m_tree->Kind(m_slot)) {
    case VariableKeyLengthTree::kIndexSlot:
        return true;
    case VariableKeyLengthTree::kDataSlot:
        return false;
    default:
        return m_sub == 0 && m_tree->ChainDepth(*this) < m_tree->m_nameLength[m_tree->m_slots[m_slot].m_ref];
    }
}

bool VariableKeyLengthTreeNode::IsTerminal() const
{
    if (m_tree->Kind(m_slot) == VariableKeyLengthTree::kChainSlot)
        return m_sub > 0;
    return (m_tree->m_slots[m_slot].m_flags & VariableKeyLengthTree::kTerminalFlag) != 0;
}

uint8_t VariableKeyLengthTreeNode::GetKeyByte() const
{
    if (m_tree->Kind(m_slot) != VariableKeyLengthTree::kChainSlot)
        return m_tree->m_slots[m_slot].m_keyByte;
    if (m_sub > 0)
        return onb::kTopEntryKey;
    return m_tree->GetNameByte(m_tree->m_slots[m_slot].m_ref, GetKeyPosition());
}

uint32_t VariableKeyLengthTreeNode::GetKeyPosition() const
{
    if (m_tree->Kind(m_slot) != VariableKeyLengthTree::kChainSlot)
        return m_tree->m_slots[m_slot].m_keyPos;
    const uint32_t depth = m_tree->ChainDepth(*this);
    return m_sub > 0 ? depth : KeyPositionAt(depth);
}

void VariableKeyLengthTreeNode::Accept(VariableKeyLengthVisitor& visitor) const
{
    if (IsIndexNode())
        visitor.VisitIndexNode(VariableKeyLengthIndexTreeNode(*this));
    else
        visitor.VisitDataNode(VariableKeyLengthDataTreeNode(*this));
}

uint32_t VariableKeyLengthTreeNode::GetOwnSize() const
{
    if (IsIndexNode())
        return onb::kEntrySize * VariableKeyLengthIndexTreeNode(*this).GetChildCount();
    return VariableKeyLengthDataTreeNode(*this).GetDataSize();
}

uint32_t VariableKeyLengthTreeNode::GetReferenceSize() const
{
    if (IsIndexNode())
        return (onb::kEntrySize + onb::kReferenceSize) * VariableKeyLengthIndexTreeNode(*this).GetChildCount();
    return VariableKeyLengthDataTreeNode(*this).GetDataSize();
}

uint32_t VariableKeyLengthIndexTreeNode::GetChildCount() const
{
    if (m_tree->Kind(m_slot) == VariableKeyLengthTree::kIndexSlot)
        return m_tree->m_slots[m_slot].m_count;
    return m_tree->GetItemTopCount(m_tree->m_slots[m_slot].m_ref) + 1;
}

VariableKeyLengthTreeNode VariableKeyLengthIndexTreeNode::GetChild(uint32_t i) const
{
    const VariableKeyLengthTree::Slot& s = m_tree->m_slots[m_slot];
    if (m_tree->Kind(m_slot) == VariableKeyLengthTree::kIndexSlot)
        return VariableKeyLengthTreeNode(m_tree, s.m_ref + i, 0, 0);
    const uint32_t depth = m_tree->ChainDepth(*this);
    const uint32_t tops = m_tree->GetItemTopCount(s.m_ref);
    return i < tops ? m_tree->ChainView(m_slot, depth, i + 1) : m_tree->ChainView(m_slot, depth + 1, 0);
}

bool VariableKeyLengthIndexTreeNode::IsClusterChild(uint32_t i) const
{
    if (m_tree->Kind(m_slot) == VariableKeyLengthTree::kIndexSlot)
        return (m_tree->m_clusterFlags[m_tree->m_slots[m_slot].m_ref + i] & VariableKeyLengthTree::kClusterRootFlag) != 0;
    return m_tree->ChainHoldsClusterRoots(m_slot) && m_tree->m_chainRoots.count(GetChild(i).GetIdentity()) != 0;
}

void VariableKeyLengthIndexTreeNode::SetClusterChild(uint32_t i, bool root) const
{
    if (m_tree->Kind(m_slot) == VariableKeyLengthTree::kIndexSlot) {
        uint8_t& flags = m_tree->m_clusterFlags[m_tree->m_slots[m_slot].m_ref + i];
        flags = static_cast<uint8_t>(root ? (flags | VariableKeyLengthTree::kClusterRootFlag)
                                          : (flags & ~VariableKeyLengthTree::kClusterRootFlag));
        return;
    }
    if (root) {
        m_tree->m_clusterFlags[m_slot] |= VariableKeyLengthTree::kChainRootsFlag;
        m_tree->m_chainRoots.insert(GetChild(i).GetIdentity());
    } else if (m_tree->ChainHoldsClusterRoots(m_slot)) {
        m_tree->m_chainRoots.erase(GetChild(i).GetIdentity());
    }
}

const uint8_t* VariableKeyLengthDataTreeNode::GetData() const
{
    const uint32_t record =
        m_tree->Kind(m_slot) == VariableKeyLengthTree::kChainSlot ? m_tree->ChainRecord(*this) : m_tree->m_slots[m_slot].m_ref;
    return m_tree->m_data.data() + m_tree->m_records[record].m_offset;
}

uint32_t VariableKeyLengthDataTreeNode::GetDataSize() const
{
    const uint32_t record =
        m_tree->Kind(m_slot) == VariableKeyLengthTree::kChainSlot ? m_tree->ChainRecord(*this) : m_tree->m_slots[m_slot].m_ref;
    return m_tree->m_records[record].m_size;
}

uint32_t VariableKeyLengthDataTreeNode::GetHitCount() const
{
    const uint32_t record =
        m_tree->Kind(m_slot) == VariableKeyLengthTree::kChainSlot ? m_tree->ChainRecord(*this) : m_tree->m_slots[m_slot].m_ref;
    return m_tree->m_records[record].m_hits;
}

// ---- Tree builders -------------------------------------------------------------------------

namespace {

// Pushes the starts of the groups of [first, last) by the byte at 'depth' (names that end there
// join the first group); result: the number of groups.
uint32_t PushGroups(const VariableKeyLengthTree& tree, uint32_t depth, uint32_t first, uint32_t last,
                    std::vector<uint32_t>& groups)
{
    uint32_t count = 0;
    uint8_t previous = 0;
    uint32_t start = first;
    for (uint32_t i = first; i < last; ++i) {
        const uint8_t b = tree.GetNameByte(i, depth);
        if (b != previous) {
            if (i > start) {
                groups.push_back(start);
                ++count;
            }
            start = i;
            previous = b;
        }
    }
    groups.push_back(start);
    return count + 1;
}

} // namespace

VariableKeyLengthTreeNode IncompleteHierarchyTreeBuilder::BuildTree(VariableKeyLengthTree& tree, uint32_t depth,
                                                                    uint32_t first, uint32_t last)
{
    ONB_ASSERT(first < last && last <= tree.GetItemCount());
    if (!(first < last && last <= tree.GetItemCount()))
        return VariableKeyLengthTreeNode();
    const uint32_t slot = tree.AddSlots(1);
    Build(tree, slot, depth, first, last);
    tree.FinishBuild();
    return VariableKeyLengthTreeNode(&tree, slot, 0, 0);
}

void IncompleteHierarchyTreeBuilder::Build(VariableKeyLengthTree& tree, uint32_t slot, uint32_t depth, uint32_t first,
                                           uint32_t last)
{
    const uint32_t keyPos = KeyPositionAt(depth);
    if (last - first == 1) {
        tree.SetDataSlot(slot, tree.GetItemRecord(first), keyPos, tree.GetNameByte(first, keyPos), false);
        ++m_dataNodes;
        return;
    }
    ++m_indexNodes;
    const size_t base = m_groups.size();
    const uint32_t groups = PushGroups(tree, depth, first, last, m_groups);
    const uint32_t firstChild = tree.AddSlots(groups);
    tree.SetIndexSlot(slot, firstChild, groups, keyPos, tree.GetNameByte(first, keyPos));
    for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t end = g + 1 < groups ? m_groups[base + g + 1] : last;
        Build(tree, firstChild + g, depth + 1, m_groups[base + g], end);
    }
    m_groups.resize(base);
}

VariableKeyLengthTreeNode CompleteHierarchyTreeBuilder::BuildTree(VariableKeyLengthTree& tree, uint32_t depth,
                                                                  uint32_t first, uint32_t last)
{
    ONB_ASSERT(first < last && last <= tree.GetItemCount());
    if (!(first < last && last <= tree.GetItemCount()))
        return VariableKeyLengthTreeNode();
    const uint32_t slot = tree.AddSlots(1);
    Build(tree, slot, depth, first, last);
    tree.FinishBuild();
    return VariableKeyLengthTreeNode(&tree, slot, 0, 0);
}

void CompleteHierarchyTreeBuilder::Build(VariableKeyLengthTree& tree, uint32_t slot, uint32_t depth, uint32_t first,
                                         uint32_t last)
{
    const uint32_t keyPos = KeyPositionAt(depth);
    if (last - first == 1) {
        const bool continues = depth == 0 ? tree.GetNameByte(first, 0) != 0
                                          : tree.GetNameByte(first, depth - 1) != 0 && tree.GetNameByte(first, depth) != 0;
        if (continues) {
            // The index nodes of the levels depth .. length - 1, each with the item's top entries,
            // and the data node below the last one.
            tree.SetChainSlot(slot, first, depth);
            const uint64_t levels = tree.GetNameLength(first) - depth;
            m_indexNodes += levels;
            m_dataNodes += 1 + (m_topEntries ? levels * tree.GetItemTopCount(first) : 0);
        } else {
            tree.SetDataSlot(slot, tree.GetItemRecord(first), keyPos, tree.GetNameByte(first, keyPos), false);
            ++m_dataNodes;
        }
        return;
    }
    ++m_indexNodes;
    uint32_t tops[VariableKeyLengthTree::kMaxTopEntries];
    const uint32_t topCount = m_topEntries ? tree.CollectTopEntries(first, last, depth, tops) : 0;
    const size_t base = m_groups.size();
    const uint32_t groups = PushGroups(tree, depth, first, last, m_groups);
    const uint32_t firstChild = tree.AddSlots(topCount + groups);
    tree.SetIndexSlot(slot, firstChild, topCount + groups, keyPos, tree.GetNameByte(first, keyPos));
    for (uint32_t k = 0; k < topCount; ++k)
        tree.SetDataSlot(firstChild + k, tops[k], depth, 0, true);
    m_dataNodes += topCount;
    for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t end = g + 1 < groups ? m_groups[base + g + 1] : last;
        Build(tree, firstChild + topCount + g, depth + 1, m_groups[base + g], end);
    }
    m_groups.resize(base);
}

// ---- Exporters -----------------------------------------------------------------------------

void VariableKeyLengthExportState::Fail(const char* file, int line, const std::string& what)
{
    AssertionFailed(file, line);
    if (m_ok) {
        m_ok = false;
        m_error = what;
    }
}

VariableKeyLengthExporter::VariableKeyLengthExporter(std::vector<uint8_t>& output,
                                                     VariableKeyLengthClusterList& clusters,
                                                     VariableKeyLengthExportState* state)
    : m_output(output), m_clusters(clusters), m_state(state ? state : &m_ownState)
{
}

void VariableKeyLengthExporter::SizeCalculator::VisitDataNode(const VariableKeyLengthDataTreeNode& node)
{
    m_size = node.GetDataSize();
}

void VariableKeyLengthExporter::SizeCalculator::VisitIndexNode(const VariableKeyLengthIndexTreeNode& node)
{
    m_size = node.GetTree()->GetSubtreeSize(node);
}

void VariableKeyLengthExporter::HitCounter::VisitDataNode(const VariableKeyLengthDataTreeNode& node)
{
    m_hits = node.GetHitCount();
}

void VariableKeyLengthExporter::HitCounter::VisitIndexNode(const VariableKeyLengthIndexTreeNode& node)
{
    m_hits = node.GetTree()->GetHitCount(node);
}

uint32_t VariableKeyLengthExporter::ComputeSize(const VariableKeyLengthTreeNode& node)
{
    SizeCalculator calculator;
    node.Accept(calculator);
    return calculator.m_size;
}

uint32_t VariableKeyLengthExporter::ComputeHits(const VariableKeyLengthTreeNode& node)
{
    HitCounter counter;
    node.Accept(counter);
    return counter.m_hits;
}

bool VariableKeyLengthExporter::WriteChildEntry(uint32_t nodePosition, uint32_t child, uint32_t childOffset,
                                                const VariableKeyLengthTreeNode& node)
{
    if (childOffset >= onb::kOffsetLimit) {
        m_state->Fail(__FILE__, __LINE__,
                      "child offset " + std::to_string(childOffset) + " is beyond the 13 bits of an index entry");
        return false;
    }
    const VariableKeyLengthIndexTreeNode index(node);
    const bool more = child + 1 < index.GetChildCount();
    const uint8_t key = index.GetChild(child).GetKeyByte();
    uint8_t* entry = &m_output[nodePosition + onb::kEntrySize * child];
    const uint32_t kindBits = child == 0 ? (entry[0] & onb::kKindMask) : 0;
    const uint32_t word = ((childOffset & onb::kOffsetLowMask) << onb::kOffsetLowShift) |
                          ((childOffset & onb::kOffsetHighValue) ? onb::kOffsetHighBit : 0) |
                          (more ? onb::kMoreEntriesBit : 0) | kindBits;
    entry[0] = static_cast<uint8_t>(word);
    entry[1] = static_cast<uint8_t>(word >> 8);
    entry[onb::kEntryKeyPos] = key;
    if (onb::EntryOffset(entry) != childOffset || onb::EntryKey(entry) != key || onb::HasMoreEntries(entry) != more ||
        (entry[0] & onb::kKindMask) != kindBits) {
        m_state->Fail(__FILE__, __LINE__, "index entry at " + std::to_string(nodePosition) + " does not read back");
        return false;
    }
    return true;
}

bool VariableKeyLengthExporter::WriteReference(uint32_t position, uint32_t cluster, uint32_t hits)
{
    if (cluster > onb::kMaxClusterIndex) {
        m_state->Fail(__FILE__, __LINE__,
                      "cluster index " + std::to_string(cluster) + " is beyond the 14 bits of a reference");
        return false;
    }
    if (m_output.size() < position + onb::kReferenceSize)
        m_output.resize(position + onb::kReferenceSize);
    uint8_t* ref = &m_output[position];
    BitMaskAccessor::SetU16(ref, (static_cast<int64_t>(cluster) << onb::kClusterIndexShift) | onb::kReferenceNode);
    BitMaskAccessor::SetU16(ref + onb::kReferenceHitsPos, std::min<uint32_t>(hits, onb::kSaturatedHits));
    if (onb::Kind(ref) != onb::kReferenceNode || onb::ReferenceClusterIndex(ref) != cluster) {
        m_state->Fail(__FILE__, __LINE__, "reference at " + std::to_string(position) + " does not read back");
        return false;
    }
    return true;
}

bool VariableKeyLengthExporter::CheckEntries(uint32_t nodePosition, size_t first, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        if (onb::EntryOffset(&m_output[nodePosition + onb::kEntrySize * i]) != m_state->m_offsets[first + i]) {
            m_state->Fail(__FILE__, __LINE__,
                          "entry " + std::to_string(i) + " of the index node at " + std::to_string(nodePosition) +
                              " lost its offset");
            return false;
        }
    }
    if (onb::Kind(&m_output[nodePosition]) != onb::kIndexNode) {
        m_state->Fail(__FILE__, __LINE__, "index node at " + std::to_string(nodePosition) + " lost its kind");
        return false;
    }
    return true;
}

void VariableKeyLengthExporter::AppendData(const VariableKeyLengthDataTreeNode& node)
{
    const uint8_t* data = node.GetData();
    m_output.insert(m_output.end(), data, data + node.GetDataSize());
    ++m_state->m_counts.m_dataNodes;
}

void VariableKeyLengthStandardExporter::VisitDataNode(const VariableKeyLengthDataTreeNode& node)
{
    AppendData(node);
}

void VariableKeyLengthStandardExporter::VisitIndexNode(const VariableKeyLengthIndexTreeNode& node)
{
    if (!Ok())
        return;
    const uint32_t n = node.GetChildCount();
    if (n < 1 || n > 255) {
        m_state->Fail(__FILE__, __LINE__, "index node with " + std::to_string(n) + " children (1 to 255 fit)");
        return;
    }
    const uint32_t p = static_cast<uint32_t>(m_output.size());
    const uint32_t h = onb::kEntrySize * n;
    uint64_t t = 0;
    for (uint32_t i = 0; i < n; ++i)
        t += ComputeSize(node.GetChild(i));
    m_output.resize(p + h, 0);
    m_output[p] = onb::kIndexNode;
    ++m_state->m_counts.m_indexNodes;
    const size_t first = m_state->m_offsets.size();
    m_state->m_offsets.resize(first + n);
    uint32_t position = p + h;
    if (h + t > VariableKeyLengthTree::kStandardClusterLimit) {
        // Every child goes into a cluster of its own; the node keeps references.
        const uint32_t hits = ComputeHits(node);
        for (uint32_t i = 0; i < n && Ok(); ++i) {
            std::vector<uint8_t> cluster;
            VariableKeyLengthStandardExporter child(cluster, m_clusters, m_state);
            node.GetChild(i).Accept(child);
            m_state->m_offsets[first + i] = position;
            WriteChildEntry(p, i, position, node);
            WriteReference(position, static_cast<uint32_t>(m_clusters.size()), hits);
            m_clusters.push_back(std::move(cluster));
            ++m_state->m_counts.m_clusters;
            position += onb::kReferenceSize;
        }
    } else if (p + h + t <= VariableKeyLengthTree::kStandardClusterLimit) {
        for (uint32_t i = 0; i < n && Ok(); ++i) {
            m_output.resize(position);
            node.GetChild(i).Accept(*this);
            m_state->m_offsets[first + i] = position;
            WriteChildEntry(p, i, position, node);
            position = static_cast<uint32_t>(m_output.size());
        }
    } else {
        m_state->Fail(__FILE__, __LINE__,
                      "index node of " + std::to_string(h + t) + " bytes at " + std::to_string(p) +
                          " does not fit its cluster of " + std::to_string(VariableKeyLengthTree::kStandardClusterLimit));
        m_state->m_offsets.resize(first);
        return;
    }
    if (Ok())
        CheckEntries(p, first, n);
    m_state->m_offsets.resize(first);
    m_output.resize(position);
}

// ---- Helpers -------------------------------------------------------------------------------

bool WriteByteCountedU24Array(const std::vector<int32_t>& values, std::vector<uint8_t>& out)
{
    out.clear();
    const bool countFits = values.size() <= 0xFF;
    ONB_ASSERT(countFits);
    bool ok = countFits;
    const size_t count = values.size() & 0xFF;
    out.resize(1 + 3 * count);
    out[0] = static_cast<uint8_t>(count);
    for (size_t i = 0; i < count; ++i) {
        const bool fits = values[i] >= 0 && values[i] <= 0xFFFFFF;
        ONB_ASSERT(fits);
        ok = ok && fits;
        BitMaskAccessor::SetU24(&out[1 + 3 * i], values[i] & 0xFFFFFF);
    }
    return ok;
}

bool AssembleNameIndexBlock(const std::vector<uint8_t>& root, const VariableKeyLengthClusterList& clusters,
                            std::vector<uint8_t>& head, std::vector<uint8_t>& data)
{
    std::vector<uint32_t> sizes(clusters.size());
    uint64_t total = 0;
    for (size_t i = 0; i < clusters.size(); ++i) {
        sizes[i] = static_cast<uint32_t>(clusters[i].size());
        total += clusters[i].size();
    }
    head.clear();
    data.clear();
    if (total > UINT32_MAX || !QVFOffsetArrayExporter::Export(0, sizes, false, head, true))
        return false;
    head.insert(head.end(), root.begin(), root.end());
    data.reserve(static_cast<size_t>(total));
    for (const auto& c : clusters)
        data.insert(data.end(), c.begin(), c.end());
    return true;
}
