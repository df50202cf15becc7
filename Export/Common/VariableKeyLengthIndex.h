// Variable-key-length name index: the key tree over 8-bit names and its standard exporter.
//
// The items (cities, postal codes, streets) supply a name and the bytes of their data node. The
// items are sorted byte-wise; a tree builder turns them into a key tree in which every index node
// branches on one key byte; an exporter packs the tree into byte clusters that reference each
// other (stored layout: OnBMapServer/OnBPhysicalStorage/OnBNameIndexFormat.h).
//
// Two tree shapes:
//   incomplete (IncompleteHierarchyTreeBuilder)  branching stops where a prefix becomes unique;
//                                                the rest of the name is not in the tree
//   complete (CompleteHierarchyTreeBuilder)      every byte of every name has a node of its own;
//                                                with top entries, every index node first lists
//                                                up to 3 single-entry data nodes (key byte 1) of
//                                                the best-ranked entries below it
// Two exporters: VariableKeyLengthStandardExporter (clusters of at most 3,800 bytes, decided node
// by node) here, and VariableKeyLengthHierarchyExporter (clusters of about 8,000 bytes, decided
// child by child over the whole tree) in VariableKeyLengthHierarchyExporter.h.
//
// Storage of the tree. The tree owns every node; the node classes are light views into it. A
// name's unique tail in a complete tree (one node per byte, each with the same top entries) is
// stored once as a chain slot and shown level by level, so memory stays near a few dozen bytes
// per name whatever the names' lengths. Children of an index slot are consecutive slots, and
// every child slot carries its own cluster flag (it has one parent).
//
// Invariants of a built tree:
//  1. Slot 0 is the root; every child slot comes after its parent, so walking the slots
//     backwards visits children before parents.
//  2. Names are at most kMaxNameLength bytes; a name's bytes past its end read 0. Names are
//     unique, unless the build allows repeated names: equal names then end in sibling data
//     nodes (key byte 0), in the order of the sorted list (the sort keeps input order for them).
//  3. Subtree sizes and hit counts of index slots are cached once the build is complete.
#ifndef QVF_VARIABLEKEYLENGTHINDEX_H
#define QVF_VARIABLEKEYLENGTHINDEX_H

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "VyCommon/Strings/VyString.h"

// ---- Items ---------------------------------------------------------------------------------

class VariableKeyLengthIndexItem {
public:
    VariableKeyLengthIndexItem() = default;
    explicit VariableKeyLengthIndexItem(const char* name) : m_name(name) {}
    VariableKeyLengthIndexItem(const VariableKeyLengthIndexItem&) = default;
    VariableKeyLengthIndexItem& operator=(const VariableKeyLengthIndexItem&) = default;
    virtual ~VariableKeyLengthIndexItem() = default;

    void SetName(const char* name) { m_name = name; }
    const char* GetName() const { return m_name.c_str(); }

    // The build of a large list calls the node operations for different items at the same time
    // (on threads of its own): they must not change anything the items share.
    //
    // The data node of all entries (its first byte has bits 0-1 clear); node comes empty.
    virtual void CreateDataNode(std::vector<uint8_t>& node) const = 0;
    // A data node of one entry, for the top entries. The base reports an assertion and leaves
    // node empty.
    virtual void CreateEntryDataNode(uint32_t entry, std::vector<uint8_t>& node) const;
    virtual uint32_t GetEntryCount() const = 0;
    // Rank of an entry for the top entries; 0 = never. The base reports an assertion, gives 0.
    virtual uint32_t GetEntryPriority(uint32_t entry) const;

    // Byte-wise order of the names as unsigned bytes, a prefix first: -1, 0 or 1.
    static int CompareNames(const VariableKeyLengthIndexItem* a, const VariableKeyLengthIndexItem* b);

protected:
    VyString m_name;
};

struct VariableKeyLengthIndexItemEntryReference {
    uint32_t m_item = 0; // position in the sorted item list
    uint32_t m_entry = 0;
    int32_t m_priority = 0;
};

// ---- Counts of one build -------------------------------------------------------------------

struct VariableKeyLengthIndexCounts {
    // Nodes the tree builder made (a chain counts every level it stands for).
    uint64_t m_builtIndexNodes = 0;
    uint64_t m_builtDataNodes = 0;
    // Nodes the exporter wrote: index nodes, data nodes, further clusters.
    uint64_t m_indexNodes = 0;
    uint64_t m_dataNodes = 0;
    uint64_t m_clusters = 0;
};

// ---- Tree ----------------------------------------------------------------------------------

class VariableKeyLengthTree;
class VariableKeyLengthVisitor;
class VariableKeyLengthIndexTreeNode;
class VariableKeyLengthDataTreeNode;

// A node of a key tree (a view; the tree owns the node).
class VariableKeyLengthTreeNode {
public:
    VariableKeyLengthTreeNode() = default;
    VariableKeyLengthTreeNode(const VariableKeyLengthTree* tree, uint32_t slot, uint32_t level, uint32_t sub)
        : m_tree(tree), m_slot(slot), m_level(level), m_sub(sub)
    {
    }

    bool IsValid() const { return m_tree != nullptr; }
    bool IsIndexNode() const;
    bool IsDataNode() const { return IsValid() && !IsIndexNode(); }
    bool IsTerminal() const;
    // 1 for a terminal node, else the byte of the key text at the key position.
    uint8_t GetKeyByte() const;
    uint32_t GetKeyPosition() const;

    // Calls VisitIndexNode or VisitDataNode.
    void Accept(VariableKeyLengthVisitor& visitor) const;
    // Index node: 3 bytes per child; data node: its bytes.
    uint32_t GetOwnSize() const;
    // Index node: entries and one reference per child; data node: its bytes.
    uint32_t GetReferenceSize() const;

    // Names the node within its tree (stable for the tree's life).
    uint64_t GetIdentity() const
    {
        return (static_cast<uint64_t>(m_slot) << 32) | (static_cast<uint64_t>(m_level) << 8) | m_sub;
    }
    const VariableKeyLengthTree* GetTree() const { return m_tree; }
    bool operator==(const VariableKeyLengthTreeNode& other) const
    {
        return m_tree == other.m_tree && GetIdentity() == other.GetIdentity();
    }

protected:
    friend class VariableKeyLengthTree;
    const VariableKeyLengthTree* m_tree = nullptr;
    uint32_t m_slot = 0;
    uint32_t m_level = 0; // 0: the slot itself; chain slots: 1 + depth of the level shown
    uint32_t m_sub = 0;   // chain levels: 0 the level, 1 + j its top entry j
};

class VariableKeyLengthIndexTreeNode : public VariableKeyLengthTreeNode {
public:
    explicit VariableKeyLengthIndexTreeNode(const VariableKeyLengthTreeNode& node) : VariableKeyLengthTreeNode(node) {}

    uint32_t GetChildCount() const;
    VariableKeyLengthTreeNode GetChild(uint32_t i) const;
    // The cluster flag of child i (set by the cluster calculator).
    bool IsClusterChild(uint32_t i) const;
    void SetClusterChild(uint32_t i, bool root) const;
};

class VariableKeyLengthDataTreeNode : public VariableKeyLengthTreeNode {
public:
    explicit VariableKeyLengthDataTreeNode(const VariableKeyLengthTreeNode& node) : VariableKeyLengthTreeNode(node) {}

    const uint8_t* GetData() const;
    uint32_t GetDataSize() const;
    // The item's entry count, or 1 for a top-entry node.
    uint32_t GetHitCount() const;
};

class VariableKeyLengthVisitor {
public:
    virtual ~VariableKeyLengthVisitor() = default;
    virtual void VisitDataNode(const VariableKeyLengthDataTreeNode& node) = 0;
    virtual void VisitIndexNode(const VariableKeyLengthIndexTreeNode& node) = 0;
};

class VariableKeyLengthTree {
public:
    static constexpr uint32_t kMaxNameLength = 1024;
    static constexpr uint32_t kMaxTopEntries = 3;
    static constexpr uint32_t kStandardClusterLimit = 3800;

    VariableKeyLengthTree() = default;
    VariableKeyLengthTree(const VariableKeyLengthTree&) = delete;
    VariableKeyLengthTree& operator=(const VariableKeyLengthTree&) = delete;

    // Takes the items in sorted order: copies their names, makes their data nodes and, with
    // topEntries, the data nodes of their best-ranked entries. False (with the reason) for a
    // name that is too long or that occurs twice, or a data node that is empty or does not
    // begin as one. Large lists are prepared on threads of their own (WorkerPool::ThreadCount()):
    // the items' node operations are then called for different items at the same time.
    // With repeatedNames a name may occur more than once (complete trees without top entries).
    bool Prepare(const std::vector<const VariableKeyLengthIndexItem*>& sorted, bool topEntries, std::string& error,
                 bool repeatedNames = false);

    uint32_t GetItemCount() const { return m_itemCount; }
    uint32_t GetNameLength(uint32_t item) const { return m_nameStart[item + 1] - m_nameStart[item] - 1; }
    // Byte of a name; 0 at and past its end.
    uint8_t GetNameByte(uint32_t item, uint32_t position) const
    {
        return position < GetNameLength(item) ? static_cast<uint8_t>(m_names[m_nameStart[item] + position]) : 0;
    }
    const char* GetName(uint32_t item) const { return &m_names[m_nameStart[item]]; }

    bool IsEmpty() const { return m_slots.empty(); }
    VariableKeyLengthTreeNode GetRoot() const { return VariableKeyLengthTreeNode(this, 0, 0, 0); }

    // Packed size (the standard exporter's rule) and hit total of a subtree.
    uint32_t GetSubtreeSize(const VariableKeyLengthTreeNode& node) const;
    uint32_t GetHitCount(const VariableKeyLengthTreeNode& node) const;

    // Memory held by the tree, in bytes.
    uint64_t GetMemoryBytes() const;

    // A level of a name's tail in a complete tree, for the exporters' straight walk: the index
    // nodes of the depths depth .. length - 1, each with the same top entries before the next
    // level, and the item's data node below the last.
    struct ChainLevels {
        uint32_t m_depth = 0;
        uint32_t m_length = 0;
        const char* m_name = nullptr;
        uint32_t m_topCount = 0;
        const uint8_t* m_topData[kMaxTopEntries] = {};
        uint32_t m_topSize[kMaxTopEntries] = {};
        const uint8_t* m_data = nullptr;
        uint32_t m_dataSize = 0;
        bool m_holdsClusterRoots = false; // some level has a cluster-root child
    };
    // False when the node is not an index level of a chain.
    bool GetChainLevels(const VariableKeyLengthTreeNode& node, ChainLevels& levels) const;

    // ---- for the tree builders ----
    enum SlotKind : uint8_t { kIndexSlot = 0, kDataSlot = 1, kChainSlot = 2 };
    uint32_t AddSlots(uint32_t count);
    void SetIndexSlot(uint32_t slot, uint32_t firstChild, uint32_t childCount, uint32_t keyPosition, uint8_t keyByte);
    // A data slot showing data record 'record' (an item's node or a top-entry node).
    void SetDataSlot(uint32_t slot, uint32_t record, uint32_t keyPosition, uint8_t keyByte, bool terminal);
    // The tail of one item from depth 'depth' on, in a complete tree.
    void SetChainSlot(uint32_t slot, uint32_t item, uint32_t depth);
    uint32_t GetItemRecord(uint32_t item) const { return item; }
    // Top-entry records of an item (best first) and of a range at a depth (the range's best,
    // skipping the item whose name has exactly 'depth' bytes); result: their count.
    uint32_t GetItemTopCount(uint32_t item) const { return m_topCount.empty() ? 0 : m_topCount[item]; }
    uint32_t CollectTopEntries(uint32_t first, uint32_t last, uint32_t depth, uint32_t* records) const;
    // Fills the caches of invariant 3 and clears the cluster flags.
    void FinishBuild();
    uint32_t GetSlotCount() const { return static_cast<uint32_t>(m_slots.size()); }

    // ---- for the cluster calculator and exporters ----
    void ClearClusterFlags() const;
    // Whether some level of a chain slot has a cluster-root child.
    bool ChainHoldsClusterRoots(uint32_t slot) const;

private:
    friend class VariableKeyLengthTreeNode;
    friend class VariableKeyLengthIndexTreeNode;
    friend class VariableKeyLengthDataTreeNode;

    struct Slot {
        uint32_t m_ref = 0;      // index: first child slot; data: data record; chain: item
        uint32_t m_keyPos = 0;   // index, data: key position; chain: start depth
        uint16_t m_count = 0;    // index: child count
        uint8_t m_keyByte = 0;   // index, data
        uint8_t m_flags = 0;     // kind (bits 0-1), terminal
    };
    static constexpr uint8_t kKindBits = 0x03;
    static constexpr uint8_t kTerminalFlag = 0x04;
    // Per-slot cluster flags.
    static constexpr uint8_t kClusterRootFlag = 0x01; // the slot is a cluster root
    static constexpr uint8_t kChainRootsFlag = 0x02;  // a chain slot holds cluster roots

    SlotKind Kind(uint32_t slot) const { return static_cast<SlotKind>(m_slots[slot].m_flags & kKindBits); }
    // Data records: item i's node is record i; the top-entry records follow. Their bytes lie
    // one after another in m_data.
    uint32_t RecordSize(uint32_t record) const { return m_recordStart[record + 1] - m_recordStart[record]; }
    const uint8_t* RecordData(uint32_t record) const { return m_data.data() + m_recordStart[record]; }
    uint32_t RecordHits(uint32_t record) const { return record < m_itemCount ? m_itemHits[record] : 1; }
    int32_t TopPriority(uint32_t record) const { return m_topPriority[record - m_itemCount]; }
    bool SameRecordBytes(uint32_t a, uint32_t b) const;
    // Size and hits of chain level 'depth' of a chain slot.
    uint32_t ChainLevelSize(uint32_t slot, uint32_t depth) const;
    uint32_t ChainLevelHits(uint32_t slot, uint32_t depth) const;
    // Depth of the chain level a view of a chain slot shows, and the view of a level (or of its
    // top entry sub - 1); the start level is always shown as level 0 of the slot.
    uint32_t ChainDepth(const VariableKeyLengthTreeNode& node) const;
    VariableKeyLengthTreeNode ChainView(uint32_t slot, uint32_t depth, uint32_t sub) const;
    uint32_t ChainRecord(const VariableKeyLengthTreeNode& node) const;

    uint32_t m_itemCount = 0;
    std::vector<char> m_names;          // every name zero-terminated, in sorted order
    std::vector<uint32_t> m_nameStart;  // per item, and the end
    std::vector<uint8_t> m_data;        // data node bytes
    std::vector<uint32_t> m_recordStart; // per record, and the end
    std::vector<uint32_t> m_itemHits;   // entry count per item
    std::vector<int32_t> m_topPriority; // per top-entry record
    std::vector<uint32_t> m_topFirst;
    std::vector<uint8_t> m_topCount;
    std::vector<Slot> m_slots;
    std::vector<uint32_t> m_sizeCache; // per slot: GetSubtreeSize
    std::vector<uint32_t> m_hitCache;  // per slot: GetHitCount
    mutable std::vector<uint8_t> m_clusterFlags; // per slot
    mutable std::unordered_set<uint64_t> m_chainRoots; // identities of cluster roots inside chains
};

// ---- Tree builders -------------------------------------------------------------------------

// Both builders take a tree prepared with the sorted items and build the node for the items
// [first, last), which share their first 'depth' bytes; BuildTree(tree, 0, 0, count) builds the
// whole tree. An empty range is an assertion and gives an invalid node.
void ReportEmptyRange();

template <class Builder> class VariableKeyLengthTreeBuilder {
public:
    VariableKeyLengthTreeNode BuildTree(VariableKeyLengthTree& tree, uint32_t depth, uint32_t first, uint32_t last)
    {
        const bool range = first < last && last <= tree.GetItemCount();
        if (!range) {
            ReportEmptyRange();
            return VariableKeyLengthTreeNode();
        }
        const uint32_t slot = tree.AddSlots(1);
        static_cast<Builder*>(this)->Build(tree, slot, depth, first, last);
        tree.FinishBuild();
        return VariableKeyLengthTreeNode(&tree, slot, 0, 0);
    }
    uint64_t GetIndexNodeCount() const { return m_indexNodes; }
    uint64_t GetDataNodeCount() const { return m_dataNodes; }

protected:
    std::vector<uint32_t> m_groups; // group starts of the nodes on the current path
    uint64_t m_indexNodes = 0;
    uint64_t m_dataNodes = 0;
};

class IncompleteHierarchyTreeBuilder : public VariableKeyLengthTreeBuilder<IncompleteHierarchyTreeBuilder> {
private:
    friend class VariableKeyLengthTreeBuilder<IncompleteHierarchyTreeBuilder>;
    void Build(VariableKeyLengthTree& tree, uint32_t slot, uint32_t depth, uint32_t first, uint32_t last);
};

class CompleteHierarchyTreeBuilder : public VariableKeyLengthTreeBuilder<CompleteHierarchyTreeBuilder> {
public:
    explicit CompleteHierarchyTreeBuilder(bool topEntries) : m_topEntries(topEntries) {}
    bool HasTopEntries() const { return m_topEntries; }

private:
    friend class VariableKeyLengthTreeBuilder<CompleteHierarchyTreeBuilder>;
    void Build(VariableKeyLengthTree& tree, uint32_t slot, uint32_t depth, uint32_t first, uint32_t last);
    bool m_topEntries;
};

// ---- Exporters -----------------------------------------------------------------------------

using VariableKeyLengthClusterList = std::vector<std::vector<uint8_t>>;

// What the exporters of one build share: the counts and the first failure. A failure is a
// layout the format cannot hold (an offset of 8,192 or more, 256 or more children, a cluster
// index beyond 14 bits, a node that does not fit); it is also reported as an assertion.
struct VariableKeyLengthExportState {
    VariableKeyLengthIndexCounts m_counts;
    bool m_ok = true;
    std::string m_error;
    std::vector<uint32_t> m_offsets; // entry offsets of the nodes being written, innermost last
    void Fail(const char* file, int line, const std::string& what);
};

class VariableKeyLengthExporter : public VariableKeyLengthVisitor {
public:
    // The exporter writes the node it visits into output and further clusters into clusters.
    VariableKeyLengthExporter(std::vector<uint8_t>& output, VariableKeyLengthClusterList& clusters,
                              VariableKeyLengthExportState* state = nullptr);

    bool Ok() const { return m_state->m_ok; }
    const std::string& GetError() const { return m_state->m_error; }
    const VariableKeyLengthIndexCounts& GetCounts() const { return m_state->m_counts; }
    VariableKeyLengthExportState& GetState() { return *m_state; }

    // Packed size (standard rule) and hit total of a subtree.
    class SizeCalculator : public VariableKeyLengthVisitor {
    public:
        void VisitDataNode(const VariableKeyLengthDataTreeNode& node) override;
        void VisitIndexNode(const VariableKeyLengthIndexTreeNode& node) override;
        uint32_t m_size = 0;
    };
    class HitCounter : public VariableKeyLengthVisitor {
    public:
        void VisitDataNode(const VariableKeyLengthDataTreeNode& node) override;
        void VisitIndexNode(const VariableKeyLengthIndexTreeNode& node) override;
        uint32_t m_hits = 0;
    };
    static uint32_t ComputeSize(const VariableKeyLengthTreeNode& node);
    static uint32_t ComputeHits(const VariableKeyLengthTreeNode& node);

protected:
    // Index entry of child 'child' of the index node at nodePosition, pointing to childOffset.
    bool WriteChildEntry(uint32_t nodePosition, uint32_t child, uint32_t childOffset,
                         const VariableKeyLengthTreeNode& node);
    bool WriteEntry(uint32_t nodePosition, uint32_t child, uint32_t childOffset, uint8_t key, bool more);
    // Reference at position to cluster 'cluster', hit count saturated to 16 bits.
    bool WriteReference(uint32_t position, uint32_t cluster, uint32_t hits);
    // Checks the node kind and the n entries' offsets (from m_offsets[first] on); false on a
    // difference.
    bool CheckEntries(uint32_t nodePosition, size_t first, uint32_t n);
    void AppendData(const VariableKeyLengthDataTreeNode& node);
    // Starts an index node of n children at the output's end: checks n (1 to 255), writes the
    // node kind, reserves the entries and n offsets in m_offsets (from 'first' on). False (the
    // build failed) when n does not fit.
    bool BeginIndexNode(const VariableKeyLengthIndexTreeNode& node, uint32_t& n, uint32_t& position, size_t& first);

    std::vector<uint8_t>& m_output;
    VariableKeyLengthClusterList& m_clusters;
    VariableKeyLengthExportState m_ownState;
    VariableKeyLengthExportState* m_state;
};

class VariableKeyLengthStandardExporter : public VariableKeyLengthExporter {
public:
    VariableKeyLengthStandardExporter(std::vector<uint8_t>& output, VariableKeyLengthClusterList& clusters,
                                      VariableKeyLengthExportState* state = nullptr)
        : VariableKeyLengthExporter(output, clusters, state)
    {
    }
    void VisitDataNode(const VariableKeyLengthDataTreeNode& node) override;
    void VisitIndexNode(const VariableKeyLengthIndexTreeNode& node) override;
};

// ---- Helpers -------------------------------------------------------------------------------

class WorkerPool;
// Threads for the work on 'count' things of one build: a pool of its own for large counts (a
// build may itself run as a task of the shared pool), null (work on the calling thread) below.
std::unique_ptr<WorkerPool> MakeIndexBuildPool(size_t count);

// Sorts items by CompareNames (large lists on threads of their own, WorkerPool::ThreadCount()).
void SortIndexItems(std::vector<const VariableKeyLengthIndexItem*>& items);

// Byte 0 the number of values (one byte), then each value as three little-endian bytes. A list
// of more than 255 values, or a value outside 0..0xFFFFFF, is an assertion and gives false (the
// array then holds what the format could take: the low 8 bits of the count, values cut to 24 bits).
bool WriteByteCountedU24Array(const std::vector<int32_t>& values, std::vector<uint8_t>& out);

// The stored form of a built index: head = offset array (32-bit, base 0) of the further
// clusters' sizes followed by the root cluster; data = the further clusters one after another.
// False when the offset array cannot count the clusters.
bool AssembleNameIndexBlock(const std::vector<uint8_t>& root, const VariableKeyLengthClusterList& clusters,
                            std::vector<uint8_t>& head, std::vector<uint8_t>& data);

#endif
