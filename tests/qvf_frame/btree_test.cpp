// B-tree builder: leaves and inner nodes at their capacities, keys of inner nodes, duplicates.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "Export/Common/BTreeBuilder.h"

namespace {

using Pair = KeyValuePair<uint32_t, uint32_t>;

// Takes the place of a file writer: it hands out positions one after the other without gaps and
// keeps each node in the order received, so the tests can walk the finished tree in memory. No two
// nodes share a position, which lets Find use it as a lookup key.
class RecordingReceiver : public BTreeNodeReceiver<uint32_t, uint32_t> {
public:
    // A leaf fills pairs and leaves image empty, an inner node does the reverse; the leaf flag
    // tells which of the two to read.
    struct Node {
        bool leaf;
        uint32_t position;
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        std::vector<uint8_t> image;
    };
    uint32_t WriteNode(const Pair* pairs, uint32_t count) override
    {
        Node n{true, m_next, {}, {}};
        for (uint32_t i = 0; i < count; ++i)
            n.pairs.emplace_back(pairs[i].m_key, pairs[i].m_value);
        // A leaf counts as 4 bytes plus 12 per pair, so one of 682 pairs takes 8188 bytes and the
        // node after it starts at 728 + 8188 = 8916.
        m_next += 4 + 12 * count;
        nodes.push_back(n);
        return n.position;
    }
    uint32_t GetFilePosition(const OnBBTreeSimpleInnerNode& node) override
    {
        Node n{false, m_next, {}, std::vector<uint8_t>(node.Image(), node.Image() + node.ImageSize())};
        m_next += node.ImageSize();
        nodes.push_back(n);
        return n.position;
    }
    std::vector<Node> nodes;

private:
    uint32_t m_next = 728;
};

// Keys are 1, 4, 7 and so on, and the value is the rank of the key, so key = 3 * value + 1 and no
// key occurs twice. The shuffle leaves the sorting to the builder; the fixed seed keeps a failing
// case repeatable.
std::vector<Pair> MakePairs(uint32_t count, uint32_t seed)
{
    std::vector<Pair> v;
    for (uint32_t i = 0; i < count; ++i)
        v.emplace_back(i * 3 + 1, i);
    std::mt19937 rng(seed);
    std::shuffle(v.begin(), v.end(), rng);
    return v;
}

// Looks a key up from the root as a device would: in each inner node take the last child
// whose key is not greater than the key searched.
bool Find(const RecordingReceiver& rec, uint32_t key, uint32_t& value, uint32_t& depth)
{
    std::map<uint32_t, const RecordingReceiver::Node*> byPos;
    for (const auto& n : rec.nodes)
        byPos[n.position] = &n;
    // The root is the node received last, because a parent holds the positions of its children and
    // so follows them. back() needs at least one node: a tree of no pairs must not be searched.
    const RecordingReceiver::Node* n = &rec.nodes.back();
    depth = 1;
    while (!n->leaf) {
        const uint8_t* img = n->image.data();
        const uint32_t k = OnBBTreeSimpleInnerNode::GetKeyCount(img);
        uint32_t child = OnBBTreeSimpleInnerNode::GetChild(img, 0);
        // k keys separate k + 1 children: child 0 has no key of its own, child j begins at key j.
        // The keys ascend, so the last match wins: with keys 5 and 7, a search for 6 ends at child
        // 1.
        for (uint32_t j = 1; j <= k; ++j) {
            if (OnBBTreeSimpleInnerNode::GetKey(img, j) <= key)
                child = OnBBTreeSimpleInnerNode::GetChild(img, j);
        }
        auto it = byPos.find(child);
        // A child position that was never handed out is a broken link and counts as not found.
        if (it == byPos.end())
            return false;
        n = it->second;
        ++depth;
    }
    for (const auto& p : n->pairs) {
        if (p.first == key) {
            value = p.second;
            return true;
        }
    }
    return false;
}

// The input of one Build call and the tree expected from it. The height includes the leaf level,
// so a single leaf has height 1; innerNodes counts the inner nodes of all levels with the root.
struct Case {
    uint32_t count;
    uint32_t leafCapacity;
    uint32_t fanOut;
    uint32_t height;
    uint32_t leaves;
    uint32_t innerNodes;
};

TEST(BTreeBuilderTest, LeavesAndInnerNodesAtCapacity)
{
    // Capacities are tried exactly full and one pair over. 682 * 1024 pairs fill 1024 leaves under
    // one root; one pair more gives 1025 leaves, two parents and a root, so 3 inner nodes. With 28
    // pairs and capacities of 3, 10 leaves need 4 parents, those need 2, and those a root. No
    // pairs give height 1 without any node.
    const std::vector<Case> cases = {
        {0, 682, 1024, 1, 0, 0},
        {1, 682, 1024, 1, 1, 0},
        {682, 682, 1024, 1, 1, 0},
        {683, 682, 1024, 2, 2, 1},
        {409, 409, 1024, 1, 1, 0},
        {410, 409, 1024, 2, 2, 1},
        {682 * 1024, 682, 1024, 2, 1024, 1},
        {682 * 1024 + 1, 682, 1024, 3, 1025, 3},
        // Small capacities to see several levels at once.
        {27, 3, 3, 3, 9, 4},
        {28, 3, 3, 4, 10, 4 + 2 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " pairs, leaf " << c.leafCapacity << ", fan-out " << c.fanOut);
        auto pairs = MakePairs(c.count, c.count);
        RecordingReceiver rec;
        // The last argument is the room for one inner node: fanOut children with fanOut - 1 keys
        // take 8 * (fanOut - 1) + 8 = 8 * fanOut bytes.
        BTreeBuilder<uint32_t, uint32_t> b(rec, c.leafCapacity, c.fanOut, 8 * c.fanOut);
        EXPECT_EQ(b.Build(pairs.data(), c.count), c.height);
        uint32_t leaves = 0, inner = 0;
        for (const auto& n : rec.nodes) {
            if (n.leaf) {
                ++leaves;
                EXPECT_LE(n.pairs.size(), c.leafCapacity);
                EXPECT_TRUE(std::is_sorted(n.pairs.begin(), n.pairs.end()));
            } else {
                ++inner;
                const uint32_t k = OnBBTreeSimpleInnerNode::GetKeyCount(n.image.data());
                // k keys and k + 1 children take 8 * k + 8 bytes, so the image must have no unused
                // tail.
                EXPECT_EQ(n.image.size(), 8 * k + 8);
                EXPECT_LE(k + 1, c.fanOut);
            }
        }
        EXPECT_EQ(leaves, c.leaves);
        EXPECT_EQ(inner, c.innerNodes);
        // Every key is found again from the root, on the full height.
        for (uint32_t i = 0; i < c.count; i += (c.count > 5000 ? 997 : 1)) {
            // In the two largest cases only each 997th key is looked up, about 700 in all, as Find
            // builds its position map anew on every call.
            uint32_t value = 0, depth = 0;
            ASSERT_TRUE(Find(rec, i * 3 + 1, value, depth)) << "key " << i * 3 + 1;
            EXPECT_EQ(value, i);
            // Equal depth for the keys looked up shows that their leaves lie on one level.
            EXPECT_EQ(depth, c.height);
        }
    }
}

// The smallest input that needs an inner node at leaf capacity 682: the second leaf holds a single
// pair, and the root's only key is the first key of that leaf, 682 * 3 + 1 = 2047.
TEST(BTreeBuilderTest, InnerNodeOf683Clusters)
{
    auto pairs = MakePairs(683, 3);
    RecordingReceiver rec;
    BTreeBuilder<uint32_t, uint32_t> b(rec, 682, 1024, 8192);
    ASSERT_EQ(b.Build(pairs.data(), 683), 2u);
    ASSERT_EQ(rec.nodes.size(), 3u);
    EXPECT_EQ(rec.nodes[0].pairs.size(), 682u);
    EXPECT_EQ(rec.nodes[1].pairs.size(), 1u);
    const auto& img = rec.nodes[2].image;
    ASSERT_EQ(img.size(), 16u);
    EXPECT_EQ(OnBBTreeSimpleInnerNode::GetKeyCount(img.data()), 1u);
    EXPECT_EQ(OnBBTreeSimpleInnerNode::GetChild(img.data(), 0), 728u);
    EXPECT_EQ(OnBBTreeSimpleInnerNode::GetKey(img.data(), 1), 682u * 3 + 1) << "the 683rd smallest key";
    EXPECT_EQ(OnBBTreeSimpleInnerNode::GetChild(img.data(), 1), 728u + 4 + 12 * 682);
}

TEST(BTreeBuilderTest, FullInnerNodeFillsItsBuffer)
{
    auto pairs = MakePairs(1024, 4);
    RecordingReceiver rec;
    // Leaf capacity 1 turns 1024 pairs into 1024 leaves, just what one inner node can hold: 1023
    // keys, 8 * 1023 + 8 = 8192 bytes.
    BTreeBuilder<uint32_t, uint32_t> b(rec, 1, 1024, 8192);
    ASSERT_EQ(b.Build(pairs.data(), 1024), 2u);
    EXPECT_EQ(rec.nodes.back().image.size(), 8192u);
    EXPECT_EQ(OnBBTreeSimpleInnerNode::GetKeyCount(rec.nodes.back().image.data()), 1023u);
}

TEST(BTreeBuilderTest, DuplicateKeysStayInTheirRun)
{
    // Keys 5 5 5 5 7 with leaf capacity 2: leaves (5,5) (5,5) (7); the inner keys are 5 and 7.
    std::vector<Pair> pairs = {{7, 40}, {5, 10}, {5, 20}, {5, 30}, {5, 35}};
    RecordingReceiver rec;
    BTreeBuilder<uint32_t, uint32_t> b(rec, 2, 1024, 8192);
    ASSERT_EQ(b.Build(pairs.data(), 5), 2u);
    ASSERT_EQ(rec.nodes.size(), 4u);
    // Equal keys keep the order they were given in.
    EXPECT_EQ(rec.nodes[0].pairs, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 10}, {5, 20}}));
    EXPECT_EQ(rec.nodes[1].pairs, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 30}, {5, 35}}));
    EXPECT_EQ(rec.nodes[2].pairs, (std::vector<std::pair<uint32_t, uint32_t>>{{7, 40}}));
    const auto& img = rec.nodes[3].image;
    // Each inner key is the first key of its child, even if the leaf before ends with the same
    // key. A descent as in Find takes key 5 to the second leaf, while the run of fives begins one
    // leaf further left.
    EXPECT_EQ(OnBBTreeSimpleInnerNode::GetKeyCount(img.data()), 2u);
    EXPECT_EQ(OnBBTreeSimpleInnerNode::GetKey(img.data(), 1), 5u);
    EXPECT_EQ(OnBBTreeSimpleInnerNode::GetKey(img.data(), 2), 7u);
}

} // namespace

// ---- SimplifiedBTreeBuilder ------------------------------------------------------------------

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Export/Common/SimplifiedBTreeBuilder.h"

namespace {

struct AdminItem {
    uint32_t a, b, c, d;
};

class AdminIndexBuilder : public SimplifiedBTreeBuilder<uint32_t, AdminItem> {
public:
    using SimplifiedBTreeBuilder::SimplifiedBTreeBuilder;
    // Writes the item without its key and returns the bytes used, which must agree with
    // GetLeafItemSize. With the 4-byte key before it, a leaf entry takes 20 bytes.
    uint32_t WriteLeafItem(const AdminItem& item, uint8_t* dest) override
    {
        BitMaskAccessor::SetU32(dest, item.a);
        BitMaskAccessor::SetU32(dest + 4, item.b);
        BitMaskAccessor::SetU32(dest + 8, item.c);
        BitMaskAccessor::SetU32(dest + 12, item.d);
        return 16;
    }
    uint32_t GetLeafItemSize() const override { return 16; }
};

TEST(SimplifiedBTreeBuilderTest, LeavesOf199AndInnerNodesOf499)
{
    // The process id in the name keeps test processes running at the same time from writing to one
    // file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("qvf_sbt_" + std::to_string(getpid()))).string();
    struct Case {
        uint32_t count;
        uint32_t height;
    };
    // A leaf of 199 entries takes 4 + 199 * 20 = 3984 of the 4000 bytes, so the 200th pair opens a
    // second leaf. 199 * 499 = 99301 pairs fill 499 leaves below one root; the next pair needs a
    // 500th leaf and with it a third level.
    for (const Case c :
         {Case{0, 1}, Case{1, 1}, Case{199, 1}, Case{200, 2}, Case{199 * 499, 2}, Case{199 * 499 + 1, 3}}) {
        SCOPED_TRACE(c.count);
        std::vector<KeyValuePair<uint32_t, AdminItem>> pairs;
        // Keys run down from count to 1, so the input is in reverse order and the first value of
        // an item is count - key, which the lookup below relies on.
        for (uint32_t i = 0; i < c.count; ++i)
            pairs.emplace_back(c.count - i, AdminItem{i, i + 1, i + 2, i + 3});
        uint32_t height = 0, root = 0, rootSize = 0;
        {
            File f(MrString(path.c_str()), File::kGenericRead | File::kGenericWrite, 0, File::kCreateAlways,
                   File::kAttributeNormal);
            ASSERT_EQ(f.Open(), 0u);
            uint32_t w = 0;
            // Sixteen bytes before the first node make sure that the positions in the tree are
            // offsets in the file, not offsets from the first node.
            const uint8_t pad[16] = {};
            f.Write(pad, 16, w);
            AdminIndexBuilder b(&f, 4000, 4000);
            height = b.Build(pairs.data(), c.count);
            EXPECT_TRUE(b.Ok());
            root = b.GetRootPosition();
            rootSize = b.GetRootSize();
            // The file is closed before it is read back through a second stream, so that all its
            // bytes are there.
            f.Close();
        }
        EXPECT_EQ(height, c.height);
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (c.count == 0) {
            EXPECT_EQ(bytes.size(), 16u) << "no node written";
            continue;
        }
        EXPECT_EQ(root + rootSize, bytes.size()) << "the root is written last";
        // Look up a few keys from the root.
        for (uint32_t key : {1u, c.count, (c.count + 1) / 2}) {
            uint32_t off = root;
            // Nodes in the file carry no leaf flag that this walk could ask, so the height
            // decides: after height - 1 steps down, off is the position of a leaf.
            for (uint32_t level = height; level > 1; --level) {
                const uint8_t* img = bytes.data() + off;
                const uint32_t k = OnBBTreeSimpleInnerNode::GetKeyCount(img);
                EXPECT_LE(k + 1, 499u);
                uint32_t child = OnBBTreeSimpleInnerNode::GetChild(img, 0);
                for (uint32_t j = 1; j <= k; ++j)
                    if (OnBBTreeSimpleInnerNode::GetKey(img, j) <= key)
                        child = OnBBTreeSimpleInnerNode::GetChild(img, j);
                off = child;
            }
            const uint32_t n = BitMaskAccessor::GetU32(bytes.data() + off);
            EXPECT_LE(n, 199u);
            bool found = false;
            for (uint32_t i = 0; i < n; ++i) {
                // Entries follow the 4-byte count, each a 4-byte key and the 16 bytes of
                // WriteLeafItem.
                const uint8_t* e = bytes.data() + off + 4 + 20 * i;
                if (BitMaskAccessor::GetU32(e) != key)
                    continue;
                found = true;
                EXPECT_EQ(BitMaskAccessor::GetU32(e + 4), c.count - key);
                // The fourth value lies at 4 + 12 = 16 and was set to the first plus 3, so both
                // ends of the item are checked.
                EXPECT_EQ(BitMaskAccessor::GetU32(e + 16), c.count - key + 3);
            }
            EXPECT_TRUE(found) << key;
        }
    }
    std::remove(path.c_str());
}

} // namespace
