/*
 * Packs rectangles into a tree level by level: Build turns the entries into leaves, then the hulls
 * of those nodes into inner nodes, until a level yields a single node. BuildNode splits a level's
 * run in two until a piece fits a node, hands the piece to the receiver and appends its hull to
 * m_nextLevel, with the returned file position as identifier. It reads m_level and m_capacity, so
 * Build sets both before each call.
 */
#include "Export/Common/RTreeBuilder.h"

#include <algorithm>

#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"

namespace {

inline int32_t CentreX(const RectangleIdPair& r)
{
    // The extent is taken in 64 bits because it can exceed int32. The half is cut to a whole
    // number: 3 to 8 gives 3 + 5 / 2 = 5.
    return static_cast<int32_t>(r.m_xMin + (static_cast<int64_t>(r.m_xMax) - r.m_xMin) / 2);
}

inline int32_t CentreY(const RectangleIdPair& r)
{
    return static_cast<int32_t>(r.m_yMin + (static_cast<int64_t>(r.m_yMax) - r.m_yMin) / 2);
}

// Orders entries by their centre on one axis. Entries with equal centres are ordered by their
// remaining values, so that the same input always gives the same tree.
struct CentreLess {
    bool byX;
    bool operator()(const RectangleIdPair& a, const RectangleIdPair& b) const
    {
        const int32_t ca = byX ? CentreX(a) : CentreY(a);
        const int32_t cb = byX ? CentreX(b) : CentreY(b);
        if (ca != cb)
            return ca < cb;
        if (a.m_xMin != b.m_xMin)
            return a.m_xMin < b.m_xMin;
        if (a.m_yMin != b.m_yMin)
            return a.m_yMin < b.m_yMin;
        if (a.m_xMax != b.m_xMax)
            return a.m_xMax < b.m_xMax;
        if (a.m_yMax != b.m_yMax)
            return a.m_yMax < b.m_yMax;
        return a.m_id < b.m_id;
    }
};

} // namespace

void RTreeInnerNode::Set(const RectangleIdPair* entries, uint32_t count)
{
    // Entries past 409 would run over the end of m_image, hence the cut below.
    ONB_ASSERT(count <= kMaxChildren);
    if (count > kMaxChildren)
        count = kMaxChildren;
    m_count = count;
    BitMaskAccessor::SetU32(m_image + kCountPos, count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* e = m_image + kEntriesPos + kEntrySize * i;
        int32_t r[4];
        RTreeBuilder::ConvertRectangle(entries[i], r);
        for (int k = 0; k < 4; ++k)
            BitMaskAccessor::SetI32(e + 4 * k, r[k]);
        BitMaskAccessor::SetU32(e + 16, entries[i].m_id);
    }
}

RTreeBuilder::RTreeBuilder(RTreeNodeReceiver& receiver, uint32_t leafCapacity)
    : m_leafCapacity(leafCapacity), m_capacity(leafCapacity), m_receiver(receiver)
{
    ONB_ASSERT(leafCapacity >= 1);
    if (m_leafCapacity < 1)
        m_leafCapacity = m_capacity = 1;
}

RectangleIdPair RTreeBuilder::Hull(const RectangleIdPair* entries, uint32_t count)
{
    RectangleIdPair h;
    if (count == 0)
        return h;
    // Starts from the first entry, not from zeros, which would pull the origin into the hull.
    h = entries[0];
    h.m_id = 0;
    for (uint32_t i = 1; i < count; ++i) {
        h.m_xMin = std::min(h.m_xMin, entries[i].m_xMin);
        h.m_yMin = std::min(h.m_yMin, entries[i].m_yMin);
        h.m_xMax = std::max(h.m_xMax, entries[i].m_xMax);
        h.m_yMax = std::max(h.m_yMax, entries[i].m_yMax);
    }
    return h;
}

void RTreeBuilder::ConvertRectangle(const RectangleIdPair& r, int32_t out[4])
{
    out[0] = r.m_xMin;
    out[1] = r.m_yMax;
    out[2] = r.m_xMax;
    out[3] = r.m_yMin;
}

uint32_t RTreeBuilder::Build(RectangleIdPair* entries, uint32_t count)
{
    ONB_ASSERT(entries != nullptr && count >= 1);
    if (entries == nullptr || count == 0)
        return 0;
    m_nextLevel.clear();
    m_level = 0;
    std::vector<RectangleIdPair> levelEntries;
    do {
        RectangleIdPair* e = entries;
        uint32_t n = count;
        if (m_level == 0) {
            m_capacity = m_leafCapacity;
        } else {
            // BuildNode reads this level's entries while it appends to m_nextLevel, so the two
            // must be separate vectors and the target must start empty.
            levelEntries.swap(m_nextLevel);
            m_nextLevel.clear();
            e = levelEntries.data();
            n = static_cast<uint32_t>(levelEntries.size());
            m_capacity = kInnerCapacity;
        }
        BuildNode(Hull(e, n), e, n);
        ++m_level;
    } while (m_nextLevel.size() > 1);
    m_nextLevel.clear();
    return m_level;
}

void RTreeBuilder::BuildNode(RectangleIdPair steer, RectangleIdPair* e, uint32_t count)
{
    if (count <= m_capacity) {
        RectangleIdPair hull = Hull(e, count);
        if (m_level == 0) {
            hull.m_id = m_receiver.WriteNode(e, count);
        } else {
            m_inner.Set(e, count);
            hull.m_id = m_receiver.GetFilePosition(m_inner);
        }
        m_nextLevel.push_back(hull);
        return;
    }

    // Size of the first part: whole nodes.
    uint32_t n = m_capacity;
    // Rounding half down to whole nodes leaves at most the last node of a level partly filled.
    // With capacity 340 and 2000 entries, half is 1000 and n is 1000 - 320 = 680, two full nodes.
    // Up to twice the capacity, the first part is exactly one node.
    if (count > 2 * m_capacity) {
        const uint32_t half = count / 2;
        n = half - half % m_capacity;
    }

    // Cuts across the longer side of steer; equal sides are cut by y.
    const bool byX =
        static_cast<int64_t>(steer.m_xMax) - steer.m_xMin > static_cast<int64_t>(steer.m_yMax) - steer.m_yMin;
    const CentreLess less{byX};
    // Only the cut has to be exact: a part that is split again is reordered there. A part that
    // becomes a node keeps the sorted order of this split.
    std::nth_element(e, e + n, e + count, less);
    RectangleIdPair lastOfFirst;
    if (n <= m_capacity) {
        std::sort(e, e + n, less);
        lastOfFirst = e[n - 1];
    } else {
        // nth_element leaves the first part unordered, so its largest entry has to be searched
        // for.
        lastOfFirst = *std::max_element(e, e + n, less);
    }
    // After the partition e[n] is the smallest entry of the second part.
    const RectangleIdPair firstOfSecond = e[n];
    if (count - n <= m_capacity)
        std::sort(e + n, e + count, less);

    // The parts are bounded by the centres at the cut, not by their hulls. These bounds only
    // choose the axis of later splits; the stored rectangles come from Hull.
    RectangleIdPair first = steer;
    RectangleIdPair second = steer;
    if (byX) {
        first.m_xMax = CentreX(lastOfFirst);
        second.m_xMin = CentreX(firstOfSecond);
    } else {
        first.m_yMax = CentreY(lastOfFirst);
        second.m_yMin = CentreY(firstOfSecond);
    }
    // The order matters: it fixes the order of the nodes in the file and of their hulls in
    // m_nextLevel.
    BuildNode(first, e, n);
    BuildNode(second, e + n, count - n);
}
