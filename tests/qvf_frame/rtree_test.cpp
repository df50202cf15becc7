// R-tree builder: splits, node order, inner node images and the hull invariants.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "Export/Common/RTreeBuilder.h"
#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"

namespace {

// Records every node it gets; positions are handed out as if nodes were written one after the
// other (leaves 8 + 20 * count bytes, inner nodes their image size), starting at 1000.
class RecordingReceiver : public RTreeNodeReceiver {
public:
    // One received node. Entries and image are copies, so they can be examined after Build has
    // returned; only the one matching the leaf flag is filled.
    struct Node {
        bool leaf;
        uint32_t position;
        std::vector<RectangleIdPair> entries; // leaves: as handed over
        std::vector<uint8_t> image;           // inner nodes: the image bytes
    };

    // Returns where the leaf starts and then moves on by its size: 292 entries at 1000 put the
    // next node at 1000 + 8 + 5840 = 6848.
    uint32_t WriteNode(const RectangleIdPair* entries, uint32_t count) override
    {
        Node n{true, m_next, std::vector<RectangleIdPair>(entries, entries + count), {}};
        m_next += 8 + 20 * count;
        nodes.push_back(n);
        return n.position;
    }
    // Despite its name this also records the node and advances the position, so the builder has to
    // call it once per inner node.
    uint32_t GetFilePosition(const RTreeInnerNode& node) override
    {
        Node n{false, m_next, {}, std::vector<uint8_t>(node.Image(), node.Image() + node.ImageSize())};
        m_next += node.ImageSize();
        nodes.push_back(n);
        return n.position;
    }

    std::vector<Node> nodes;

private:
    uint32_t m_next = 1000;
};

// Makes a grid of small rectangles with up to 4 units of jitter and sides of 1 to 40, so
// neighbours may overlap. Identifiers are unique, from 100000 upwards. The shuffle keeps the input
// order from helping the builder, and the fixed seed makes a run repeatable.
std::vector<RectangleIdPair> Grid(uint32_t count, int32_t stepX, int32_t stepY, uint32_t perRow, uint32_t seed)
{
    std::vector<RectangleIdPair> v;
    std::mt19937 rng(seed);
    for (uint32_t i = 0; i < count; ++i) {
        RectangleIdPair r;
        r.m_xMin = static_cast<int32_t>(i % perRow) * stepX + static_cast<int32_t>(rng() % 5);
        r.m_yMin = static_cast<int32_t>(i / perRow) * stepY - static_cast<int32_t>(rng() % 5);
        r.m_xMax = r.m_xMin + 1 + static_cast<int32_t>(rng() % 40);
        r.m_yMax = r.m_yMin + 1 + static_cast<int32_t>(rng() % 40);
        r.m_id = 100000 + i;
        v.push_back(r);
    }
    std::shuffle(v.begin(), v.end(), rng);
    return v;
}

// y grows upwards: top is the largest y and bottom the smallest.
struct Box {
    int32_t left, top, right, bottom;
};

// Reads the 16 bytes of a stored rectangle. The order is left, top, right, bottom, which differs
// from the xMin, yMin, xMax, yMax of RectangleIdPair.
Box ReadBox(const uint8_t* p)
{
    return {BitMaskAccessor::GetI32(p), BitMaskAccessor::GetI32(p + 4), BitMaskAccessor::GetI32(p + 8),
            BitMaskAccessor::GetI32(p + 12)};
}

// Walks the tree from the root (last node) and checks: every child rectangle in an inner node is
// the exact hull of that child's entries, every leaf is reached once, all leaves on the same
// depth, and every input identifier is found exactly once. Returns the height seen.
uint32_t CheckTree(const RecordingReceiver& rec, const std::vector<RectangleIdPair>& input)
{
    // Inner nodes name their children by position, so this map resolves them. If two nodes shared
    // a position, one would overwrite the other, which the size check shows.
    std::map<uint32_t, const RecordingReceiver::Node*> byPos;
    for (const auto& n : rec.nodes)
        byPos[n.position] = &n;
    EXPECT_EQ(byPos.size(), rec.nodes.size());

    // A multiset keeps repeats, so an entry placed in two leaves is noticed as well as a lost one.
    std::multiset<uint32_t> ids;
    std::set<uint32_t> leafDepths;
    // Returns the hull of the node as a Box.
    std::function<Box(const RecordingReceiver::Node&, uint32_t)> walk = [&](const RecordingReceiver::Node& n,
                                                                            uint32_t depth) -> Box {
        if (n.leaf) {
            leafDepths.insert(depth);
            // The hull starts from the first entry, so a leaf must not be empty.
            Box h{n.entries[0].m_xMin, n.entries[0].m_yMax, n.entries[0].m_xMax, n.entries[0].m_yMin};
            for (const auto& e : n.entries) {
                ids.insert(e.m_id);
                h.left = std::min(h.left, e.m_xMin);
                h.right = std::max(h.right, e.m_xMax);
                h.top = std::max(h.top, e.m_yMax);
                h.bottom = std::min(h.bottom, e.m_yMin);
            }
            return h;
        }
        // An image is a 4-byte count followed by 20 bytes per child: 16 for its rectangle and 4
        // for its position. The largest allowed image has 4 + 20 * 409 = 8184 bytes.
        const uint32_t count = BitMaskAccessor::GetU32(n.image.data());
        EXPECT_GE(count, 1u);
        EXPECT_LE(count, 409u);
        EXPECT_EQ(n.image.size(), 4 + 20 * count);
        // The box starts inside out so that the first child replaces all four sides.
        Box h{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = n.image.data() + 4 + 20 * i;
            const Box stored = ReadBox(e);
            const uint32_t child = BitMaskAccessor::GetU32(e + 16);
            auto it = byPos.find(child);
            EXPECT_NE(it, byPos.end()) << "child position " << child;
            // EXPECT does not stop the test, so an unknown position has to be skipped before the
            // iterator is used.
            if (it == byPos.end())
                continue;
            EXPECT_LT(it->second->position, n.position) << "children are written before their parent";
            // The hull is computed anew from the leaves upwards, and the stored rectangle must
            // equal it. One that is merely large enough fails.
            const Box actual = walk(*it->second, depth + 1);
            EXPECT_EQ(stored.left, actual.left);
            EXPECT_EQ(stored.top, actual.top);
            EXPECT_EQ(stored.right, actual.right);
            EXPECT_EQ(stored.bottom, actual.bottom);
            h.left = std::min(h.left, actual.left);
            h.right = std::max(h.right, actual.right);
            h.top = std::max(h.top, actual.top);
            h.bottom = std::min(h.bottom, actual.bottom);
        }
        return h;
    };
    // The root counts as depth 1, so the depth of the leaves is the height that Build returns.
    walk(rec.nodes.back(), 1);
    EXPECT_EQ(leafDepths.size(), 1u) << "leaves on different depths";
    std::multiset<uint32_t> expected;
    for (const auto& e : input)
        expected.insert(e.m_id);
    EXPECT_EQ(ids, expected);
    return leafDepths.empty() ? 0 : *leafDepths.begin();
}

struct SplitCase {
    uint32_t count;
    uint32_t capacity;
    uint32_t height;
    std::vector<uint32_t> leafSizes; // in the order handed to the receiver
    uint32_t innerNodes;
};

TEST(RTreeBuilderTest, SplitsAndHeights)
{
    // Leaves are filled to capacity and only the last takes the rest: 1000 = 3 * 292 + 124. One
    // entry beyond the capacity already needs a second leaf and a root above both.
    const std::vector<SplitCase> cases = {
        {1, 292, 1, {1}, 0},
        {292, 292, 1, {292}, 0},
        {293, 292, 2, {292, 1}, 1},
        {584, 292, 2, {292, 292}, 1},
        {1000, 292, 2, {292, 292, 292, 124}, 1},
        {255, 255, 1, {255}, 0},
        {256, 255, 2, {255, 1}, 1},
        {341, 340, 2, {340, 1}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " entries, capacity " << c.capacity);
        auto entries = Grid(c.count, 50, 50, 40, c.count);
        // Build may reorder the array it is given, so the tree is checked against a copy taken
        // before.
        const auto input = entries;
        RecordingReceiver rec;
        RTreeBuilder b(rec, c.capacity);
        EXPECT_EQ(b.Build(entries.data(), c.count), c.height);
        std::vector<uint32_t> leafSizes;
        uint32_t inner = 0;
        for (const auto& n : rec.nodes) {
            if (n.leaf)
                leafSizes.push_back(static_cast<uint32_t>(n.entries.size()));
            else
                ++inner;
        }
        EXPECT_EQ(leafSizes, c.leafSizes);
        EXPECT_EQ(inner, c.innerNodes);
        // A set that fits one leaf has no inner node, and that leaf is the root.
        EXPECT_EQ(rec.nodes.back().leaf, c.height == 1) << "the root is the last node";
        EXPECT_EQ(CheckTree(rec, input), c.height);
    }
}

TEST(RTreeBuilderTest, InnerNodeImageOfTwoLeaves)
{
    // 293 entries in a row: the first leaf takes the 292 with the smallest x centres.
    std::vector<RectangleIdPair> entries;
    for (uint32_t i = 0; i < 293; ++i) {
        // Rectangle i spans x from 10 * i to 10 * i + 4 and y from -5 to 7, with i as identifier,
        // so the expected hulls can be worked out by hand.
        RectangleIdPair r{static_cast<int32_t>(i) * 10, -5, static_cast<int32_t>(i) * 10 + 4, 7, i};
        entries.push_back(r);
    }
    // Reversing the input makes sure the ascending order in the leaves comes from the builder.
    std::reverse(entries.begin(), entries.end());
    RecordingReceiver rec;
    RTreeBuilder b(rec, 292);
    ASSERT_EQ(b.Build(entries.data(), 293), 2u);
    ASSERT_EQ(rec.nodes.size(), 3u);
    // Leaves keep the order of the split: ascending centre x.
    for (uint32_t i = 0; i < 292; ++i)
        EXPECT_EQ(rec.nodes[0].entries[i].m_id, i);
    EXPECT_EQ(rec.nodes[1].entries[0].m_id, 292u);
    const std::vector<uint8_t>& img = rec.nodes[2].image;
    ASSERT_EQ(img.size(), 44u);
    EXPECT_EQ(BitMaskAccessor::GetU32(img.data()), 2u);
    const Box first = ReadBox(img.data() + 4);
    EXPECT_EQ(first.left, 0);
    EXPECT_EQ(first.top, 7);
    // Entry 291 is the last in the first leaf: 291 * 10 + 4 = 2914. Entry 292 alone gives the
    // second hull, 2920 to 2924.
    EXPECT_EQ(first.right, 2914);
    EXPECT_EQ(first.bottom, -5);
    // The first child entry starts at byte 4 and has its position at 4 + 16 = 20; the second
    // starts at 24 and has it at 40.
    EXPECT_EQ(BitMaskAccessor::GetU32(img.data() + 20), 1000u);
    const Box second = ReadBox(img.data() + 24);
    EXPECT_EQ(second.left, 2920);
    EXPECT_EQ(second.right, 2924);
    EXPECT_EQ(BitMaskAccessor::GetU32(img.data() + 40), 1000u + 8 + 20 * 292);
}

TEST(RTreeBuilderTest, CutAxisFollowsTheShapeOfTheSet)
{
    struct Case {
        const char* name;
        int32_t dx, dy; // step between neighbouring rectangles
        bool cutInX;
    };
    const std::vector<Case> cases = {{"wide set cut in x", 100, 1, true}, {"tall set cut in y", 1, 100, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RectangleIdPair> entries;
        for (uint32_t i = 0; i < 600; ++i) {
            // Ids run against the position so that the cut, not the input order, decides.
            const int32_t x = static_cast<int32_t>((i * 7919) % 600);
            // 7919 and 600 have no common factor, so x takes each value from 0 to 599 exactly
            // once, in scattered order.
            entries.push_back({x * c.dx, x * c.dy, x * c.dx + 3, x * c.dy + 3, 599 - i});
        }
        RecordingReceiver rec;
        RTreeBuilder b(rec, 292);
        ASSERT_EQ(b.Build(entries.data(), 600), 2u);
        ASSERT_GE(rec.nodes.size(), 2u);
        const auto& firstLeaf = rec.nodes[0].entries;
        ASSERT_EQ(firstLeaf.size(), 292u);
        int32_t maxFirst = INT32_MIN;
        for (const auto& e : firstLeaf)
            maxFirst = std::max(maxFirst, c.cutInX ? e.m_xMin : e.m_yMin);
        // The comparison can be strict because the steps are at least 1, so no two rectangles
        // share a coordinate.
        for (const auto& e : rec.nodes[1].entries)
            EXPECT_GT(c.cutInX ? e.m_xMin : e.m_yMin, maxFirst);
    }
}

TEST(RTreeBuilderTest, ThreeLevels)
{
    // 409 * 292 + 1 entries: 410 leaves, two inner nodes on level 1, one root.
    const uint32_t count = 409 * 292 + 1;
    auto entries = Grid(count, 30, 30, 400, 99);
    const auto input = entries;
    RecordingReceiver rec;
    RTreeBuilder b(rec, 292);
    EXPECT_EQ(b.Build(entries.data(), count), 3u);
    uint32_t leaves = 0, inner = 0;
    for (const auto& n : rec.nodes)
        (n.leaf ? leaves : inner)++;
    EXPECT_EQ(leaves, 410u);
    EXPECT_EQ(inner, 3u);
    EXPECT_EQ(BitMaskAccessor::GetU32(rec.nodes.back().image.data()), 2u) << "root with two children";
    // All leaves come before the first inner node.
    for (uint32_t i = 0; i < leaves; ++i)
        EXPECT_TRUE(rec.nodes[i].leaf);
    EXPECT_EQ(CheckTree(rec, input), 3u);
}

TEST(RTreeBuilderTest, SameEntriesInAnotherOrderGiveTheSameTree)
{
    auto a = Grid(5000, 20, 20, 70, 5);
    // Duplicated centres: ties must be broken the same way whatever the input order.
    for (uint32_t i = 0; i < 200; ++i)
        a.push_back({0, 0, 10, 10, 900000 + i});
    // Both arrays are prepared before either build, since Build may change the order of its input.
    auto b = a;
    std::mt19937 rng(11);
    std::shuffle(b.begin(), b.end(), rng);
    // Each receiver counts from 1000, so equal trees get equal child positions and their images
    // can be compared byte for byte.
    RecordingReceiver ra, rb;
    RTreeBuilder ba(ra, 292), bb(rb, 292);
    // The 200 added rectangles are identical except for their identifiers, so only the identifier
    // can decide their order.
    EXPECT_EQ(ba.Build(a.data(), static_cast<uint32_t>(a.size())), bb.Build(b.data(), static_cast<uint32_t>(b.size())));
    ASSERT_EQ(ra.nodes.size(), rb.nodes.size());
    for (size_t i = 0; i < ra.nodes.size(); ++i) {
        // The sizes must match before the loop indexes both vectors with the same k.
        ASSERT_EQ(ra.nodes[i].entries.size(), rb.nodes[i].entries.size());
        for (size_t k = 0; k < ra.nodes[i].entries.size(); ++k)
            EXPECT_EQ(ra.nodes[i].entries[k].m_id, rb.nodes[i].entries[k].m_id);
        EXPECT_EQ(ra.nodes[i].image, rb.nodes[i].image);
    }
}

} // namespace
