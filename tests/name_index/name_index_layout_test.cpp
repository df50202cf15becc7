// Name index writers: tree shapes of the two builders, top entries, the standard and the
// hierarchy exporter's cluster decisions, references, counts, failures, the byte-counted
// 24-bit list and the two-byte key. Layouts are read back with the plain cluster reader.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Export/Common/VariableKeyLengthIndexBuilder.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexFormat.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexResolver.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBRecordUtilities.h"
#include "Tailor/AssertionHandler.h"
#include "tests/name_index/name_index_test_items.h"

namespace {

using namespace nametest;
using Bytes = std::vector<uint8_t>;
using Items = std::vector<std::unique_ptr<VariableKeyLengthIndexItem>>;

// The tag is the number that Tag() reads back, so a shape such as "A#2" shows which item ended up
// under which key. The entry's first field is fixed at 1, so items with equal tags and importances
// have equal data.
std::unique_ptr<VariableKeyLengthIndexItem> Short(const std::string& name, uint16_t tag, uint8_t importance = 0)
{
    return std::make_unique<ShortChainItem>(name, std::vector<ShortEntry>{{1, tag, importance}});
}
std::unique_ptr<VariableKeyLengthIndexItem> ShortN(const std::string& name, std::vector<ShortEntry> entries)
{
    return std::make_unique<ShortChainItem>(name, std::move(entries));
}
// Gives a data node of exactly the wanted size, which lets a test hit a cluster limit to the byte.
// The entry count is passed separately and need not fit the bytes, so hit counts can be tested
// with small nodes.
std::unique_ptr<VariableKeyLengthIndexItem> Raw(const std::string& name, uint32_t bytes, uint16_t tag,
                                                uint32_t entries = 1)
{
    return std::make_unique<RawItem>(name, ShortChainBytes(bytes, tag), entries);
}

// Mode 0 builds the complete tree with top entries, mode 1 the complete tree without them, and
// mode 2 the incomplete tree laid out by the standard exporter.
VariableKeyLengthIndexResult BuildMode(int mode, const Items& items)
{
    return BuildInMode(mode, ItemView(items));
}

// Data node tag: the cluster id of its first entry (either chain form).
std::string Tag(const Bytes& data)
{
    // The first byte tells the two chain forms apart. The id is stored low byte first, at bytes 9
    // and 10 of a long chain and at bytes 2 and 3 of a short one; data too short to hold it gives
    // -1 instead of a read past the end.
    if (!data.empty() && (data[0] & OnBNameIndexEntryChain::kLongChainBit))
        return "#L" + std::to_string(data.size() >= 11 ? (data[9] | (data[10] << 8)) : -1);
    return "#" + std::to_string(data.size() >= 4 ? (data[2] | (data[3] << 8)) : -1);
}

std::string Key(uint8_t key)
{
    if (key == onbnameindex::kEndOfNameKey)
        return "0";
    if (key == onbnameindex::kTopEntryKey)
        return "^";
    return std::string(1, static_cast<char>(key));
}

// (child child ...) for an index node; a child is its key, then #tag (data), @n (reference)
// or its own shape.
std::string Shape(const DecodedNode& node)
{
    // The recursion stops at references: it prints the cluster number and does not open the
    // cluster. A shape thus covers one cluster, and a test that cares about the others decodes
    // them itself.
    switch (node.m_kind) {
    case onbnameindex::kDataNode:
        return Tag(node.m_data);
    case onbnameindex::kReferenceNode:
        return "@" + std::to_string(node.m_cluster);
    default: {
        std::string s = "(";
        // Children are printed in stored order, not sorted, so comparing the strings also checks
        // the order of the entries.
        for (size_t i = 0; i < node.m_children.size(); ++i)
            s += (i ? " " : "") + Key(node.m_children[i].m_key) + Shape(node.m_children[i]);
        return s + ")";
    }
    }
}

std::string RootShape(const VariableKeyLengthIndexResult& index)
{
    DecodedNode root;
    std::string error;
    // A decoding failure comes back as text that equals no expected shape, so the comparison fails
    // and prints the reason.
    if (!DecodeCluster(index.m_root, 0, OnBNameIndexEntryChain::GetSize, root, error))
        return "error: " + error;
    return Shape(root);
}

TEST(NameIndexTreeTest, ShapesOfBothBuilders)
{
    struct Case {
        const char* title;
        int mode;
        std::vector<std::pair<std::string, uint16_t>> names;
        std::string shape;
    };
    // The incomplete tree ends a branch at the first byte that tells a name from the others: ABC
    // and AXY part at their second byte, so C and Y get no node. A lone name has nothing to be
    // told from and leaves a data root. The complete tree has a node for each byte. In both, a
    // name that is a prefix of others hangs under the end-of-name key, which sorts first.
    const std::vector<Case> cases = {
        {"prefix AB of ABC and ABD, incomplete", 2, {{"AB", 1}, {"ABC", 2}, {"ABD", 3}}, "(A(B(0#1 C#2 D#3)))"},
        {"prefix AB of ABC and ABD, complete", 1, {{"AB", 1}, {"ABC", 2}, {"ABD", 3}}, "(A(B(0#1 C#2 D#3)))"},
        {"ABC and AXY: the rest of each name is not in the tree", 2, {{"ABC", 1}, {"AXY", 2}}, "(A(B#1 X#2))"},
        {"ABC and AXY, complete: every byte has a node", 1, {{"ABC", 1}, {"AXY", 2}}, "(A(B(C#1) X(Y#2)))"},
        {"one AB, complete", 1, {{"AB", 1}}, "(A(B#1))"},
        {"one AB, incomplete: a data root", 2, {{"AB", 1}}, "#1"},
        {"order is by unsigned bytes", 2, {{"\xC4X", 1}, {"AX", 2}, {"ZX", 3}}, "(A#2 Z#3 \xC4#1)"},
        {"names in any order, shortest prefix first", 1, {{"BB", 2}, {"B", 1}, {"A", 3}}, "(A#3 B(0#1 B#2))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Items items;
        for (const auto& [name, tag] : c.names)
            items.push_back(Short(name, tag));
        const VariableKeyLengthIndexResult index = BuildMode(c.mode, items);
        ASSERT_TRUE(index.m_ok) << index.m_error;
        EXPECT_EQ(RootShape(index), c.shape);
        // With no further clusters the root shape is the whole index, so the comparison above has
        // missed nothing.
        EXPECT_TRUE(index.m_clusters.empty());
    }
}

TEST(NameIndexTreeTest, TopEntries)
{
    struct Case {
        const char* title;
        std::vector<std::pair<std::string, std::vector<ShortEntry>>> items;
        std::string shape;
    };
    // Each index node begins with copies of the best entries below it. In the first case BERN (9)
    // precedes BERLIN (5) at the root, while BONN (0) is left out, so the nodes under O have no ^
    // child at all. Further down only names still below the node compete: under L that is BERLIN
    // alone.
    const std::vector<Case> cases = {
        {"best first at every level, a single name's chain repeats its own",
         {{"BERLIN", {{1, 1, 5}}}, {"BERN", {{1, 2, 9}}}, {"BONN", {{1, 3, 0}}}},
         "(^#2 ^#1 B(^#2 ^#1 E(^#2 ^#1 R(^#2 ^#1 L(^#1 I(^#1 N#1)) N#2)) O(N(N#3))))"},
        {"identical data nodes give one top entry",
         {{"AA", {{1, 7, 5}}}, {"AB", {{1, 7, 5}}}, {"AC", {{2, 8, 0}}}},
         "(^#7 A(^#7 A#7 B#7 C#8))"},
        {"priority 0 ends the list with fewer than 3",
         {{"X", {{1, 1, 4}, {2, 2, 0}, {3, 3, 0}}}, {"Y", {{4, 4, 0}}}},
         "(^#1 X#1 Y#4)"},
        {"the name that ends at the node's depth gives none there",
         {{"A", {{1, 1, 9}}}, {"AB", {{1, 2, 1}}}},
         "(^#1 ^#2 A(^#2 0#1 B#2))"},
        {"at most 3, by descending priority",
         {{"A", {{1, 1, 1}}}, {"B", {{1, 2, 4}}}, {"C", {{1, 3, 3}}}, {"D", {{1, 4, 2}}}},
         "(^#2 ^#3 ^#4 A#1 B#2 C#3 D#4)"},
        {"equal priorities keep the items' order; an item's own repeats count once",
         {{"P", {{1, 1, 3}, {1, 1, 3}, {2, 1, 3}}}, {"Q", {{1, 5, 3}}}},
         "(^#1 ^#1 ^#5 P#1 Q#5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Items items;
        // Items are added in table order, which matters for equal importances: P comes before Q in
        // the last case because it was added first. The two ^#1 there are different entries, with
        // first fields 1 and 2, that share a tag.
        for (const auto& [name, entries] : c.items)
            items.push_back(ShortN(name, entries));
        const VariableKeyLengthIndexResult index = BuildMode(0, items);
        ASSERT_TRUE(index.m_ok) << index.m_error;
        EXPECT_EQ(RootShape(index), c.shape);
    }
}

// AB carries two entries, and each of them competes for the top list by itself. They must appear
// as two separate nodes, not as a copy of AB's whole chain.
TEST(NameIndexTreeTest, TopEntryNodesHoldOneEntry)
{
    Items items;
    items.push_back(ShortN("AB", {{5, 1, 9}, {6, 2, 8}}));
    items.push_back(ShortN("AC", {{7, 3, 0}}));
    const VariableKeyLengthIndexResult index = BuildMode(0, items);
    ASSERT_TRUE(index.m_ok) << index.m_error;
    DecodedNode root;
    std::string error;
    ASSERT_TRUE(DecodeCluster(index.m_root, 0, OnBNameIndexEntryChain::GetSize, root, error)) << error;
    // AC has importance 0 and adds no top entry, so the count is 2 + 1.
    ASSERT_EQ(root.m_children.size(), 3u); // two top entries and 'A'
    std::vector<ShortEntry> entries;
    // A short chain of one entry takes 5 bytes, so decoding exactly 5 and getting one entry shows
    // that the copy's chain ends there. The better entry (9) comes first, then the other (8).
    ASSERT_TRUE(ShortChainItem::Decode(root.m_children[0].m_data.data(), 5, entries));
    EXPECT_EQ(entries, (std::vector<ShortEntry>{{5, 1, 9}}));
    ASSERT_TRUE(ShortChainItem::Decode(root.m_children[1].m_data.data(), 5, entries));
    EXPECT_EQ(entries, (std::vector<ShortEntry>{{6, 2, 8}}));
    // The item's own node keeps both entries, chained.
    std::vector<PathAndData> paths;
    ASSERT_TRUE(ListPaths(index.m_root, index.m_clusters, OnBNameIndexEntryChain::GetSize, paths, error)) << error;
    // Without this flag the test would pass when no path "AB" is listed, since the checks in the
    // loop would never run.
    bool seen = false;
    for (const auto& p : paths)
        if (p.m_path == "AB") {
            ASSERT_TRUE(ShortChainItem::Decode(p.m_data.data(), static_cast<uint32_t>(p.m_data.size()), entries));
            EXPECT_EQ(entries, (std::vector<ShortEntry>{{5, 1, 9}, {6, 2, 8}}));
            seen = true;
        }
    EXPECT_TRUE(seen);
}

TEST(NameIndexTreeTest, NodeViewsOfAChain)
{
    // One name, built by hand: the complete tree of "ABC" with one top entry a level.
    Items items;
    items.push_back(ShortN("ABC", {{4, 9, 7}}));
    // The tree works on plain pointers, so items must stay alive as long as the tree and its nodes
    // are used.
    std::vector<const VariableKeyLengthIndexItem*> sorted = {items[0].get()};
    VariableKeyLengthTree tree;
    std::string error;
    ASSERT_TRUE(tree.Prepare(sorted, true, error)) << error;
    CompleteHierarchyTreeBuilder builder(true);
    // The last two arguments are a range of items whose end is excluded: 0 to 1 is the one name
    // here, and 1 to 1 further down is empty.
    const VariableKeyLengthTreeNode root = builder.BuildTree(tree, 0, 0, 1);
    // The index nodes are the root, 'A' and 'B'. The data nodes are one top entry in each of these
    // three plus the name's own node under 'C'.
    EXPECT_EQ(builder.GetIndexNodeCount(), 3u);
    EXPECT_EQ(builder.GetDataNodeCount(), 4u);
    struct Level {
        bool index;
        uint8_t key;
        uint32_t keyPosition, ownSize, referenceSize, hits;
    };
    // Depth 0 (root), 1 ('A'), 2 ('B'), then the data node ('C'); each index level has the top
    // entry first, then the next level.
    const std::vector<Level> levels = {
        {true, 'A', 0, 6, 14, 4}, {true, 'A', 0, 6, 14, 3}, {true, 'B', 1, 6, 14, 2}, {false, 'C', 2, 5, 5, 1}};
    VariableKeyLengthTreeNode node = root;
    for (size_t d = 0; d < levels.size(); ++d) {
        SCOPED_TRACE(d);
        const Level& l = levels[d];
        ASSERT_EQ(node.IsIndexNode(), l.index);
        EXPECT_EQ(node.GetKeyByte(), l.key);
        EXPECT_EQ(node.GetKeyPosition(), l.keyPosition);
        EXPECT_EQ(node.GetOwnSize(), l.ownSize);
        EXPECT_EQ(node.GetReferenceSize(), l.referenceSize);
        EXPECT_EQ(VariableKeyLengthExporter::ComputeHits(node), l.hits);
        // Terminal marks the top entries here: even the data node under 'C', which has no children
        // either, is not terminal.
        EXPECT_FALSE(node.IsTerminal());
        // The data node ends the walk, because the index view below is meant for index nodes.
        if (!l.index)
            break;
        const VariableKeyLengthIndexTreeNode index(node);
        ASSERT_EQ(index.GetChildCount(), 2u);
        const VariableKeyLengthTreeNode top = index.GetChild(0);
        EXPECT_TRUE(top.IsDataNode());
        EXPECT_TRUE(top.IsTerminal());
        EXPECT_EQ(top.GetKeyByte(), onbnameindex::kTopEntryKey);
        EXPECT_EQ(VariableKeyLengthDataTreeNode(top).GetHitCount(), 1u);
        // Equality is about which node a view stands for: two siblings differ, while the same
        // child fetched twice is equal.
        EXPECT_FALSE(top == index.GetChild(1));
        EXPECT_TRUE(index.GetChild(1) == index.GetChild(1));
        node = index.GetChild(1);
    }
    // An empty range gives no node.
    const uint64_t before = AssertionFailureCount();
    EXPECT_FALSE(builder.BuildTree(tree, 0, 1, 1).IsValid());
    // A failed assertion is counted and execution goes on, so tests compare the counter before and
    // after the call.
    EXPECT_GT(AssertionFailureCount(), before);
}

TEST(NameIndexStandardExporterTest, InlineUpTo3800AtTheClusterStart)
{
    // Root of 5 children: 15 entry bytes plus the children's sizes.
    struct Case {
        std::vector<uint32_t> sizes; // 13: a long-chain node, else short chains
        bool inlined;
    };
    // The sums are 15 + 20 + 3,765 = 3,800 and 15 + 26 + 10 + 3,750 = 3,801, so the limit itself
    // still counts as inline and one byte more does not.
    const std::vector<Case> cases = {
        {{5, 5, 5, 5, 3765}, true},    // 3,800
        {{13, 13, 5, 5, 3750}, false}, // 3,801
        {{5, 5, 5, 5, 5}, true},
    };
    for (const Case& c : cases) {
        Items items;
        uint32_t total = 15;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            // One-letter names put each data node directly below the root, so no other index node
            // adds to the total.
            const std::string name(1, static_cast<char>('A' + i));
            if (c.sizes[i] == 13)
                items.push_back(std::make_unique<LongChainItem>(name, std::vector<LongEntry>{{1, 2, uint16_t(10 + i), 0}}));
            else
                items.push_back(Raw(name, c.sizes[i], static_cast<uint16_t>(10 + i)));
            total += c.sizes[i];
        }
        SCOPED_TRACE("total " + std::to_string(total));
        const VariableKeyLengthIndexResult index = BuildMode(2, items);
        ASSERT_TRUE(index.m_ok) << index.m_error;
        DecodedNode root;
        std::string error;
        ASSERT_TRUE(DecodeCluster(index.m_root, 0, OnBNameIndexEntryChain::GetSize, root, error)) << error;
        ASSERT_EQ(root.m_children.size(), 5u);
        if (c.inlined) {
            EXPECT_EQ(index.m_root.size(), total);
            EXPECT_TRUE(index.m_clusters.empty());
            // Inline children follow the entries without gaps, in entry order, so each offset is
            // the previous one plus the previous child's size.
            uint32_t at = 15;
            for (size_t i = 0; i < 5; ++i) {
                EXPECT_EQ(root.m_children[i].m_kind, onbnameindex::kDataNode);
                EXPECT_EQ(root.m_children[i].m_offset, at);
                at += c.sizes[i];
            }
        } else {
            // 15 bytes of entries, then one reference per child; each entry points to its own
            // reference, which names the child's cluster.
            EXPECT_EQ(index.m_root.size(), 15u + 4 * 5);
            // The decision covers the node as a whole: once the total is over the limit, all five
            // children leave, even those of 5 bytes that would have fitted.
            ASSERT_EQ(index.m_clusters.size(), 5u);
            for (uint32_t i = 0; i < 5; ++i) {
                EXPECT_EQ(root.m_children[i].m_kind, onbnameindex::kReferenceNode);
                EXPECT_EQ(root.m_children[i].m_offset, 15 + 4 * i);
                EXPECT_EQ(root.m_children[i].m_cluster, i);
                EXPECT_EQ(index.m_clusters[i].size(), c.sizes[i]);
                EXPECT_EQ(Tag(index.m_clusters[i]), c.sizes[i] == 13 ? "#L" + std::to_string(10 + i)
                                                                      : "#" + std::to_string(10 + i));
            }
        }
    }
}

// Checks the numbering when clusters contain references to other clusters: a child cluster is in
// the list before its parent, so it has the lower number.
TEST(NameIndexStandardExporterTest, NestedClustersComeBeforeTheirParent)
{
    // 'A' holds two children too large to stay inline, so 'A' and both of them become clusters;
    // a cluster's index is the list's length when its parent writes the reference.
    Items items;
    items.push_back(Raw("AA", 2500, 1));
    items.push_back(Raw("AB", 2500, 2));
    items.push_back(Raw("B", 3790, 3));
    const VariableKeyLengthIndexResult index = BuildMode(2, items);
    ASSERT_TRUE(index.m_ok) << index.m_error;
    // The root is decided first (6 + 5,006 + 3,790 bytes is over 3,800), then 'A' with its 5,006
    // bytes. AA and AB are stored as 0 and 1, 'A' itself follows as 2, and B gets 3.
    EXPECT_EQ(RootShape(index), "(A@2 B@3)");
    ASSERT_EQ(index.m_clusters.size(), 4u);
    DecodedNode a;
    std::string error;
    ASSERT_TRUE(DecodeCluster(index.m_clusters[2], 0, OnBNameIndexEntryChain::GetSize, a, error)) << error;
    EXPECT_EQ(Shape(a), "(A@0 B@1)");
    EXPECT_EQ(Tag(index.m_clusters[0]), "#1");
    EXPECT_EQ(Tag(index.m_clusters[1]), "#2");
    EXPECT_EQ(Tag(index.m_clusters[3]), "#3");
    // The root is not among the counted clusters, and references count as neither index nor data
    // nodes: the root and 'A' make 2, the three names make 3.
    EXPECT_EQ(index.m_counts.m_clusters, 4u);
    EXPECT_EQ(index.m_counts.m_indexNodes, 2u);
    EXPECT_EQ(index.m_counts.m_dataNodes, 3u);
}

TEST(NameIndexHierarchyExporterTest, FirstOfTenChildren)
{
    // 30 entry bytes, 40 bytes reserved for references: a child becomes a cluster root when
    // 30 + its size + 40 reaches 8,000.
    struct Case {
        const char* firstName;
        uint32_t firstData; // the first child's data node; "ABCD" adds 3 index nodes of 3 bytes
        bool firstIsCluster;
    };
    // Reaching 8,000 is already too much. In the last case 30 + 7,929 + 40 stays one byte below,
    // which is what keeps the whole ABCD branch inline.
    const std::vector<Case> cases = {
        {"A", 7990, true},    // 8,060
        {"A", 7930, true},    // 8,000
        {"ABCD", 7920, false}, // 7,929: 7,999
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.firstName) + " " + std::to_string(c.firstData));
        Items items;
        items.push_back(Raw(c.firstName, c.firstData, 100));
        for (int i = 1; i < 10; ++i)
            items.push_back(Short(std::string(1, static_cast<char>('A' + i)), static_cast<uint16_t>(i)));
        const VariableKeyLengthIndexResult index = BuildMode(1, items);
        ASSERT_TRUE(index.m_ok) << index.m_error;
        DecodedNode root;
        std::string error;
        ASSERT_TRUE(DecodeCluster(index.m_root, 0, OnBNameIndexEntryChain::GetSize, root, error)) << error;
        ASSERT_EQ(root.m_children.size(), 10u);
        if (c.firstIsCluster) {
            EXPECT_EQ(Shape(root), "(A@0 B#1 C#2 D#3 E#4 F#5 G#6 H#7 I#8 J#9)");
            ASSERT_EQ(index.m_clusters.size(), 1u);
            EXPECT_EQ(index.m_clusters[0].size(), c.firstData);
        } else {
            // The first stays inline (7,959 bytes so far, 36 reserved): every other 5-byte child
            // reaches 8,000 and goes to a cluster of its own.
            EXPECT_EQ(Shape(root), "(A(B(C(D#100))) B@0 C@1 D@2 E@3 F@4 G@5 H@6 I@7 J@8)");
            // Each reference moves 4 bytes from the reserve to the used part, so their sum stays
            // at 7,995 and the next 5-byte child reaches 8,000 again. That is why all nine go, and
            // the root ends at 7,995 bytes.
            EXPECT_EQ(index.m_clusters.size(), 9u);
        }
        EXPECT_LT(index.m_root.size(), VariableKeyLengthHierarchyExporter::kClusterLimit);
    }
}

TEST(NameIndexHierarchyExporterTest, ClustersAreNumberedByKeyPosition)
{
    // The cluster root under AAAA (key position 3) is found before the one under BB (key
    // position 1); the sorted list puts BB first.
    Items items;
    // Both data nodes are just large enough to leave their parent, which has a single child: 3
    // entry bytes + 7,995 + 4 reserved = 8,002.
    items.push_back(Raw("AAAA", 7995, 1));
    items.push_back(Raw("BB", 7995, 2));
    const VariableKeyLengthIndexResult index = BuildMode(1, items);
    ASSERT_TRUE(index.m_ok) << index.m_error;
    // The number in a reference comes from the sorted list, not from the order in which the tree
    // is walked: BB is @0 although the branch of AAAA comes first.
    EXPECT_EQ(RootShape(index), "(A(A(A(A@1))) B(B@0))");
    ASSERT_EQ(index.m_clusters.size(), 2u);
    EXPECT_EQ(Tag(index.m_clusters[0]), "#2");
    EXPECT_EQ(Tag(index.m_clusters[1]), "#1");
}

TEST(NameIndexHierarchyExporterTest, NestedReferencesCountOnlyInTheirOwnNode)
{
    // A's size leaves out the references of its 9 cluster children, so the root cluster takes
    // A (30 + 3,955 bytes and 36 of references) and B (4,000) in 8,027 bytes.
    Items items;
    // AA fits into 'A' (30 + 3,955 + 40 = 4,025), while the nine nodes of 7,990 bytes do not. For
    // the root, 'A' then counts as 3,985 bytes, so B passes with 6 + 3,985 + 4,000 + 4 = 7,995.
    items.push_back(Raw("AA", 3955, 1));
    for (int i = 1; i < 10; ++i)
        items.push_back(Raw(std::string{'A', char('A' + i)}, 7990, uint16_t(1 + i)));
    items.push_back(Raw("B", 4000, 20));
    const VariableKeyLengthIndexResult index = BuildMode(1, items);
    ASSERT_TRUE(index.m_ok) << index.m_error;
    // The real size is 6 + 3,985 + 36 + 4,000. A root cluster can therefore exceed 8,000 bytes, by
    // the references inside its inline children.
    EXPECT_EQ(index.m_root.size(), 8027u);
    EXPECT_EQ(index.m_clusters.size(), 9u);
    std::vector<PathAndData> paths;
    std::string error;
    ASSERT_TRUE(ListPaths(index.m_root, index.m_clusters, OnBNameIndexEntryChain::GetSize, paths, error)) << error;
    EXPECT_EQ(paths.size(), 11u);
}

TEST(NameIndexHierarchyExporterTest, ChildOffsetsPast13BitsFailTheBuild)
{
    // The same with 185 references inside A: C, the root's third child, would start at 8,367.
    Items items;
    items.push_back(Raw("AA", 6695, 1));
    // The second bytes 0x42 to 0xFA give 185 names. With AA, 'A' has 186 entries, and its real
    // size is 558 + 6,695 + 740 = 7,993 bytes, of which the root's check sees only 7,253. That
    // lets B and C pass as inline too.
    for (int b = 0x42; b <= 0xFA; ++b)
        items.push_back(Raw(std::string{'A', char(b)}, 7990, uint16_t(b)));
    items.push_back(Raw("B", 365, 2));
    items.push_back(Raw("C", 365, 3));
    const uint64_t before = AssertionFailureCount();
    const VariableKeyLengthIndexResult index = BuildMode(1, items);
    EXPECT_FALSE(index.m_ok);
    // C starts after 9 entry bytes, the 7,993 of 'A' and the 365 of B, which makes 8,367; 13 bits
    // end at 8,191. The build has to fail here, since a shortened offset would lead to a different
    // place.
    EXPECT_NE(index.m_error.find("child offset 8367 is beyond the 13 bits"), std::string::npos) << index.m_error;
    EXPECT_GT(AssertionFailureCount(), before);
    EXPECT_TRUE(index.m_root.empty());
}

TEST(NameIndexHierarchyExporterTest, SmallTreeIsOneCluster)
{
    Items items;
    for (const char* name : {"HAMBURG", "HAMELN", "HANNOVER", "HALLE"})
        items.push_back(Short(name, 1));
    // The items have importance 0, so mode 0 adds no top entries and both modes must list the same
    // four paths.
    for (int mode : {0, 1}) {
        const VariableKeyLengthIndexResult index = BuildMode(mode, items);
        ASSERT_TRUE(index.m_ok) << index.m_error;
        EXPECT_TRUE(index.m_clusters.empty());
        std::vector<PathAndData> paths;
        std::string error;
        ASSERT_TRUE(ListPaths(index.m_root, index.m_clusters, OnBNameIndexEntryChain::GetSize, paths, error)) << error;
        EXPECT_EQ(paths.size(), 4u);
    }
}

// A reference stores its hit count in 16 bits. A sum beyond that must stay at 65,535 and not wrap
// round: 35,000 + 35,000 would otherwise be stored as 4,464.
TEST(NameIndexReferenceTest, HitCountsSaturateAt16Bits)
{
    struct Case {
        int mode;
        uint32_t entriesA, entriesB;
        uint32_t stored;
    };
    const std::vector<Case> cases = {
        {2, 1, 2, 3}, {2, 30000, 35534, 65534}, {2, 30000, 35535, 65535}, {2, 35000, 35000, 0xFFFF},
        {1, 1, 2, 3}, {1, 35000, 35000, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + ": " + std::to_string(c.entriesA + c.entriesB));
        Items items;
        // The sizes force both children out of the root in either mode: 6 + 6,000 is over 3,800,
        // and 6 + 7,990 + 8 reaches 8,000. Inline children would leave no reference to look at.
        const uint32_t bytes = c.mode == 2 ? 3000 : 7990;
        items.push_back(Raw("A", bytes, 1, c.entriesA));
        items.push_back(Raw("B", bytes, 2, c.entriesB));
        const VariableKeyLengthIndexResult index = BuildMode(c.mode, items);
        ASSERT_TRUE(index.m_ok) << index.m_error;
        DecodedNode root;
        std::string error;
        ASSERT_TRUE(DecodeCluster(index.m_root, 0, OnBNameIndexEntryChain::GetSize, root, error)) << error;
        ASSERT_EQ(root.m_children.size(), 2u);
        // Both references carry the same number, the hits of the node that holds them: with 1 and
        // 2 entries each says 3, not its own child's count.
        for (const DecodedNode& ref : root.m_children) {
            EXPECT_EQ(ref.m_kind, onbnameindex::kReferenceNode);
            EXPECT_EQ(ref.m_hits, c.stored);
        }
    }
}

TEST(NameIndexBuildTest, CountsBelongToOneBuild)
{
    struct Case {
        int mode;
        std::vector<std::string> names;
        VariableKeyLengthIndexCounts counts; // built index, built data, index, data, clusters
    };
    // In mode 0 each of the two names has a top entry at the root, under 'A' and under its own
    // second letter: 2 x 3 copies besides the 2 data nodes of the names.
    const std::vector<Case> cases = {
        {2, {"AB", "ABC", "ABD"}, {3, 3, 3, 3, 0}},
        {1, {"AB"}, {2, 1, 2, 1, 0}},
        {1, {"ABC", "AXY"}, {4, 2, 4, 2, 0}},
        {0, {"ABC", "AXY"}, {4, 2 + 2 * 3, 4, 2 + 2 * 3, 0}}, // importance 1: one top entry a level
    };
    for (const Case& c : cases) {
        Items items;
        for (size_t i = 0; i < c.names.size(); ++i)
            items.push_back(Short(c.names[i], static_cast<uint16_t>(i + 1), c.mode == 0 ? 1 : 0));
        // The second round builds from the same items. Counters that carried over from the first
        // build would show up doubled here.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::to_string(c.mode) + " " + c.names[0] + " round " + std::to_string(round));
            const VariableKeyLengthIndexResult index = BuildMode(c.mode, items);
            ASSERT_TRUE(index.m_ok) << index.m_error;
            EXPECT_EQ(index.m_counts.m_builtIndexNodes, c.counts.m_builtIndexNodes);
            EXPECT_EQ(index.m_counts.m_builtDataNodes, c.counts.m_builtDataNodes);
            EXPECT_EQ(index.m_counts.m_indexNodes, c.counts.m_indexNodes);
            EXPECT_EQ(index.m_counts.m_dataNodes, c.counts.m_dataNodes);
            EXPECT_EQ(index.m_counts.m_clusters, c.counts.m_clusters);
        }
    }
}

TEST(NameIndexBuildTest, EmptyItemListGivesAnEmptyIndex)
{
    for (int mode : {0, 1, 2}) {
        const VariableKeyLengthIndexResult index = BuildMode(mode, {});
        EXPECT_TRUE(index.m_ok);
        EXPECT_TRUE(index.m_root.empty());
        EXPECT_TRUE(index.m_clusters.empty());
        Bytes head, data;
        ASSERT_TRUE(AssembleNameIndexBlock(index.m_root, index.m_clusters, head, data));
        // An empty index is stored as the two-byte cluster count 0 alone, without offsets or a
        // root.
        EXPECT_EQ(head, (Bytes{0, 0}));
        OnBNameIndexBlock block{head.data(), uint32_t(head.size()), data.data(), uint32_t(data.size())};
        OnBNameIndexResolver resolver(OnBNameIndexEntryChain::GetSize);
        OnBNameIndexResolver::ExternalNodesProviderMemory provider(block);
        OnBTreeSearchState state;
        // Nothing found has to be a complete answer here: the search returns 0 and does not report
        // that it was cut short.
        EXPECT_EQ(resolver.StartSearch("A", block, provider, state), 0u);
        EXPECT_FALSE(resolver.WasCutShort());
    }
}

TEST(NameIndexBuildTest, LayoutsTheFormatCannotHoldFailTheBuild)
{
    struct Case {
        const char* title;
        int mode;
        std::function<Items()> items;
        const char* error;
    };
    const auto manyChildren = [] {
        Items items;
        // The empty name takes the end-of-name key, and the bytes 1 to 255 supply the other 255
        // keys, which makes 256 children in one node.
        items.push_back(Short("", 1));
        for (int b = 1; b < 256; ++b)
            items.push_back(Short(std::string(1, static_cast<char>(b)), 1));
        return items;
    };
    const std::vector<Case> cases = {
        {"256 children, standard", 2, manyChildren, "256 children"},
        {"256 children, hierarchy", 1, manyChildren, "256 children"},
        {"more clusters than 14 bits name", 2,
         [] {
             // 128 x 128 two-byte names: every first-byte node holds more than 3,800 bytes, so
             // each of its children and itself become clusters: 16,512 in all.
             Items items;
             // Each first-byte node holds 128 x 3 + 128 x 30 = 4,224 bytes, so its children leave
             // it. That makes 16,384 clusters for the names and 128 for their parents, while 14
             // bits can number only 16,384.
             for (int a = 0; a < 128; ++a)
                 for (int b = 0; b < 128; ++b)
                     items.push_back(Raw(std::string{char(0x40 + a), char(0x40 + b)}, 30, 1));
             return items;
         },
         "14 bits"},
        {"a name twice", 2, [] {
             Items items;
             items.push_back(Short("SAME", 1));
             items.push_back(Short("SAME", 2));
             return items;
         },
         "occurs twice"},
        {"a name too long", 1, [] {
             // One byte over the limit of 1,024 is the shortest name that has to be refused.
             Items items;
             items.push_back(Short(std::string(1025, 'L'), 1));
             return items;
         },
         "more than 1024"},
        {"an empty data node", 2, [] {
             Items items;
             items.push_back(std::make_unique<RawItem>("A", Bytes{}));
             return items;
         },
         "is empty"},
        {"a data node with kind bits", 2, [] {
             Items items;
             items.push_back(std::make_unique<RawItem>("A", Bytes{0x02, 0, 0, 0, 0}));
             return items;
         },
         "does not begin as a data node"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const uint64_t before = AssertionFailureCount();
        const Items items = c.items();
        const VariableKeyLengthIndexResult index = BuildMode(c.mode, items);
        EXPECT_FALSE(index.m_ok);
        EXPECT_NE(index.m_error.find(c.error), std::string::npos) << index.m_error;
        // A failed build hands out no partial result: root and clusters are empty whatever the
        // cause.
        EXPECT_TRUE(index.m_root.empty());
        EXPECT_TRUE(index.m_clusters.empty());
        // Only the two faults that come from the layout must also raise an assertion. For the bad
        // items the test asks for the error text alone and leaves the assertion count open.
        const bool layoutFault = std::string(c.error) == "256 children" || std::string(c.error) == "14 bits";
        if (layoutFault) {
            EXPECT_GT(AssertionFailureCount(), before);
        }
    }
}

// An empty name ends at the root, so the tree is a single data node without any index node. The
// build reports this through an assertion but still succeeds, and the data root can be read back.
TEST(NameIndexBuildTest, DataRootOfHierarchyIsAnAssertion)
{
    Items items;
    items.push_back(Short("", 4));
    const uint64_t before = AssertionFailureCount();
    const VariableKeyLengthIndexResult index = BuildMode(1, items);
    EXPECT_TRUE(index.m_ok);
    EXPECT_GT(AssertionFailureCount(), before);
    EXPECT_EQ(RootShape(index), "#4");
}

TEST(NameIndexBlockTest, HeadIsOffsetArrayThenRoot)
{
    Items items;
    // 9 entry bytes and 3 x 1,300 exceed 3,800, so each child becomes a cluster and the offsets
    // are multiples of 1,300.
    items.push_back(Raw("A", 1300, 1));
    items.push_back(Raw("B", 1300, 2));
    items.push_back(Raw("C", 1300, 3));
    const VariableKeyLengthIndexResult index = BuildMode(2, items);
    ASSERT_TRUE(index.m_ok) << index.m_error;
    ASSERT_EQ(index.m_clusters.size(), 3u);
    Bytes head, data;
    ASSERT_TRUE(AssembleNameIndexBlock(index.m_root, index.m_clusters, head, data));
    // The 18 bytes are a two-byte count and four offsets of 4 bytes, one more than there are
    // clusters: 0, 1,300, 2,600 and 3,900. The last is the end of the data, so the length of each
    // cluster is the next offset minus its own.
    ASSERT_EQ(head.size(), 18u + index.m_root.size());
    EXPECT_EQ(Bytes(head.begin(), head.begin() + 18),
              (Bytes{3, 0, 0, 0, 0, 0, 0x14, 0x05, 0, 0, 0x28, 0x0A, 0, 0, 0x3C, 0x0F, 0, 0}));
    EXPECT_EQ(Bytes(head.begin() + 18, head.end()), index.m_root);
    EXPECT_EQ(data.size(), 3900u);
}

TEST(ByteCountedU24ArrayTest, CountThenValues)
{
    struct Case {
        std::vector<int32_t> values;
        bool ok;
        Bytes start; // the first bytes of the output
        size_t size;
    };
    // Multiplying by 0x10101 repeats i in all three bytes, so value 1 is stored as 1, 1, 1. The
    // largest, 0xFEFEFE, still fits into 24 bits.
    std::vector<int32_t> full(255);
    for (int i = 0; i < 255; ++i)
        full[i] = i * 0x10101;
    // The size is 1 + 3 bytes per value, up to 766 for 255 values. A value outside 24 bits fails
    // but keeps its three bytes in the output, so the length still matches the count. 256 values
    // do not fit the count byte and leave just a 0.
    const std::vector<Case> cases = {
        {{}, true, {0}, 1},
        {{1}, true, {1, 1, 0, 0}, 4},
        {{0xFFFFFF, 0, 0x123456}, true, {3, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x56, 0x34, 0x12}, 10},
        {full, true, {255, 0, 0, 0, 1, 1, 1}, 766},
        {{-1}, false, {1}, 4},
        {{0x1000000}, false, {1}, 4},
        {std::vector<int32_t>(256, 7), false, {0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.values.size()) + " values");
        // The two old bytes must be gone afterwards: the function replaces the content and does
        // not append to it.
        Bytes out{9, 9};
        const uint64_t before = AssertionFailureCount();
        EXPECT_EQ(WriteByteCountedU24Array(c.values, out), c.ok);
        EXPECT_EQ(out.size(), c.size);
        ASSERT_GE(out.size(), c.start.size());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + c.start.size()), c.start);
        // The assertion count rises exactly when the call fails; a valid list must not raise it.
        EXPECT_EQ(AssertionFailureCount() > before, !c.ok);
    }
}

TEST(TwoByteKeyTest, ClearSetsBothBytesToZero)
{
    // The pairs with only one byte set would expose a clear that reaches just the other byte.
    const std::vector<std::pair<uint8_t, uint8_t>> cases = {{0, 0}, {0x34, 0x12}, {0xFF, 0xFF}, {0, 1}, {1, 0}};
    for (const auto& [low, high] : cases) {
        OnBTwoByteKey key;
        key.m_bytes[0] = low;
        key.m_bytes[1] = high;
        // The first byte is the low one: 0x34, 0x12 reads as 0x1234.
        EXPECT_EQ(key.GetValue(), low | (high << 8));
        ClearTwoByteKey(key);
        EXPECT_EQ(key.m_bytes[0], 0);
        EXPECT_EQ(key.m_bytes[1], 0);
        EXPECT_EQ(key.GetValue(), 0);
    }
    EXPECT_EQ(OnBTwoByteKey().GetValue(), 0) << "a new key starts cleared";
}

} // namespace
