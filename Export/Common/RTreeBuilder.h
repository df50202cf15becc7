// Static R-tree, packed bottom-up from a complete list of rectangles.
//
// Inner node image (little-endian), written unchanged by every receiver:
//   byte 0            u32     count c of children, at most 409
//   byte 4 + 20*i     4 x i32 bounding rectangle of child i: left, top, right, bottom
//                             (x-min, y-max, x-max, y-min)
//   byte 20 + 20*i    u32     file offset of child node i
// A node's rectangle is the exact hull of its entries. Leaves are written by the receiver in its
// own layout (WriteNode); their entries also store rectangles as left, top, right, bottom.
//
// Nodes reach the receiver depth-first, left part before right part, all nodes of a level before
// the level above; the last node handed over is the root.
#ifndef QVF_RTREEBUILDER_H
#define QVF_RTREEBUILDER_H

#include <cstddef>
#include <cstdint>
#include <vector>

// One input entry: x-min, y-min, x-max, y-max and the caller's identifier.
struct RectangleIdPair {
    int32_t m_xMin = 0;
    int32_t m_yMin = 0;
    int32_t m_xMax = 0;
    int32_t m_yMax = 0;
    uint32_t m_id = 0;
};

// In-memory form of one inner node; Image() gives the stored bytes.
class RTreeInnerNode {
public:
    static constexpr uint32_t kMaxChildren = 409;
    static constexpr uint32_t kCountPos = 0;
    static constexpr uint32_t kEntriesPos = 4;
    static constexpr uint32_t kEntrySize = 20;
    static constexpr uint32_t kMaxImageSize = kEntriesPos + kEntrySize * kMaxChildren; // 8184

    static uint32_t ImageSize(uint32_t count) { return kEntriesPos + kEntrySize * count; }

    uint32_t Count() const { return m_count; }
    const uint8_t* Image() const { return m_image; }
    uint32_t ImageSize() const { return ImageSize(m_count); }

    // Fills the image from child entries (identifier = child file position).
    void Set(const RectangleIdPair* entries, uint32_t count);

private:
    uint32_t m_count = 0;
    uint8_t m_image[kMaxImageSize] = {};
};

class RTreeNodeReceiver {
public:
    virtual ~RTreeNodeReceiver() = default;
    // Writes one leaf in the receiver's layout at the current file position; returns that position.
    virtual uint32_t WriteNode(const RectangleIdPair* entries, uint32_t count) = 0;
    // Writes the inner node image (node.ImageSize() bytes) at the current position; returns it.
    virtual uint32_t GetFilePosition(const RTreeInnerNode& node) = 0;
};

class RTreeBuilder {
public:
    static constexpr uint32_t kInnerCapacity = RTreeInnerNode::kMaxChildren;
    static constexpr uint32_t kPOILeafCapacity = 292;
    static constexpr uint32_t kRoutingLeafCapacity = 255;
    static constexpr uint32_t kMapLeafCapacity = 340;

    RTreeBuilder(RTreeNodeReceiver& receiver, uint32_t leafCapacity);
    virtual ~RTreeBuilder() = default;

    // Builds the tree over count entries (at least 1; they are reordered in place).
    // Result: the height (number of levels); 0 when count is 0 (asserted; no node written).
    uint32_t Build(RectangleIdPair* entries, uint32_t count);

    // Exact hull of entries (x-min, y-min, x-max, y-max; identifier 0).
    static RectangleIdPair Hull(const RectangleIdPair* entries, uint32_t count);
    // Stored corner order: left, top, right, bottom (second and fourth value exchanged).
    static void ConvertRectangle(const RectangleIdPair& r, int32_t out[4]);

private:
    void BuildNode(RectangleIdPair steer, RectangleIdPair* entries, uint32_t count);

    uint32_t m_level = 0;
    uint32_t m_leafCapacity;
    uint32_t m_capacity;
    std::vector<RectangleIdPair> m_nextLevel;
    RTreeNodeReceiver& m_receiver;
    RTreeInnerNode m_inner;
};

#endif
