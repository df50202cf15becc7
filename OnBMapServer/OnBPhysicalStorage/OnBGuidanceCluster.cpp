/*
 * Decodes a guidance record from raw bytes into a GuidanceClusterImage, and tells whether a set of
 * edge starts suits the compact offset table. DecodeGuidanceCluster reads the header, the edge
 * offsets and the nodes; ReadEdge, ReadSubEdge, ReadChain and ReadExtension then descend from an
 * edge to its single extensions. They share one Reader, which holds the bytes, checks ranges and
 * keeps the first error text. Positions are passed down, and the sizes of edges and sub-edges come
 * back to tell where the next one starts. A failure at any depth ends the decoding with false.
 */
#include "OnBMapServer/OnBPhysicalStorage/OnBGuidanceCluster.h"

#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"

using BM = BitMaskAccessor;

namespace onbguidance {

// Types 2 and 3 carry their length in byte 1, so two readable bytes are a precondition;
// ReadExtension asks for them first. The length is returned as stored, not compared with the
// contents: for type 2, byte 1 = 0x29 gives 9.
uint32_t ExtensionLength(const uint8_t* p)
{
    switch (p[0] & 0x7F) {
    case kSimpleSpeedLimit:
        return 2;
    case kExtendedSpeedLimit:
        return p[1] & 0x0F;
    case kLaneConnectivity:
        return p[1];
    default:
        return 0;
    }
}

// The edge at i - i % 8 supplies the anchor of the group of i. With starts[8] = 40, a starts[10]
// of 295 still fits (difference 255) and 296 does not. A start before its anchor is refused first,
// which keeps the unsigned difference from wrapping.
bool CompactTableFits(const std::vector<uint32_t>& starts)
{
    for (size_t i = 0; i < starts.size(); ++i) {
        if (i % 8 == 0)
            continue;
        const uint32_t anchor = starts[i - i % 8];
        if (starts[i] < anchor || starts[i] - anchor > 0xFF)
            return false;
    }
    return true;
}

namespace {

// Range checks and error text for one record. The bytes and the error string belong to the caller
// and must outlive the reader.
class Reader {
public:
    Reader(const uint8_t* data, size_t length, std::string& error) : m_d(data), m_len(length), m_error(error) {}
    bool Need(size_t pos, size_t count, const char* what)
    {
        // Subtracting after pos <= m_len is known avoids the wrap that pos + count could have.
        if (pos <= m_len && count <= m_len - pos)
            return true;
        // A text already set is kept, so the message names the place that failed first.
        if (m_error.empty())
            m_error = std::string(what) + " at offset " + std::to_string(pos) + " runs past the record end " +
                      std::to_string(m_len);
        return false;
    }
    bool Fail(const std::string& text, size_t pos)
    {
        if (m_error.empty())
            m_error = text + " at offset " + std::to_string(pos);
        return false;
    }
    // Checks nothing itself: the range must have passed Need before.
    const uint8_t* At(size_t pos) const { return m_d + pos; }

private:
    const uint8_t* m_d;
    size_t m_len;
    std::string& m_error;
};

bool ReadExtension(Reader& r, uint32_t pos, ExtensionImage& x)
{
    if (!r.Need(pos, 2, "extension"))
        return false;
    const uint8_t* p = r.At(pos);
    x.offset = pos;
    x.type = p[0] & 0x7F;
    x.follows = (p[0] & 0x80) != 0;
    const uint32_t len = ExtensionLength(p);
    // A stored length of 0 or 1 passes here; the checks by type below reject it.
    if (!r.Need(pos, len, "extension"))
        return false;
    if (x.type == kSimpleSpeedLimit) {
        x.speed.type = kSimpleSpeedLimit;
        x.speed.limit = p[1];
        // The simple form has no direction bits, so its limit holds both ways.
        x.speed.aToB = x.speed.bToA = true;
        return true;
    }
    if (x.type == kExtendedSpeedLimit) {
        const uint32_t periods = p[1] >> 4;
        if (len < 4)
            return r.Fail("extended speed limit shorter than 4 bytes", pos);
        x.speed.type = kExtendedSpeedLimit;
        x.speed.aToB = (p[2] & 1) != 0;
        x.speed.bToA = (p[2] & 2) != 0;
        x.speed.kind = uint8_t((p[2] >> 2) & 0x1F);
        x.speed.limit = p[3];
        if (x.speed.kind == kTimeDependentKind) {
            // The length nibble ends at 15, so at most five periods fit. Byte 1 = 0x29 means two
            // periods and 5 + 4 = 9 bytes. The equality also guarantees that the day mask and the
            // period pairs lie within the bytes checked above.
            if (len != 5 + 2 * periods)
                return r.Fail("time-dependent speed limit of a wrong length", pos);
            x.speed.dayMask = p[4];
            for (uint32_t k = 0; k < periods; ++k)
                x.speed.periods.emplace_back(p[5 + 2 * k], p[6 + 2 * k]);
        } else if (len != 4 || periods != 0) {
            return r.Fail("extended speed limit of a wrong length", pos);
        }
        return true;
    }
    // Lane connectivity.
    if (!r.Need(pos, 8, "lane connectivity"))
        return false;
    // The counts sit at bytes 6 and 7, which a short stored length would not cover, hence the
    // separate request for 8 bytes. One far successor and two connections need 8 + 4 + 4 = 16
    // bytes.
    const uint32_t c = p[6], f = p[7];
    if (len != 8 + 4 * f + 2 * c)
        return r.Fail("lane connectivity of a wrong length", pos);
    x.lanes.maskAB = BM::GetU16(p + 2);
    x.lanes.maskBA = BM::GetU16(p + 4);
    for (uint32_t k = 0; k < f; ++k)
        x.lanes.farSuccessors.push_back(BM::GetU32(p + 8 + 4 * k));
    for (uint32_t j = 0; j < c; ++j) {
        // Connections lie behind the far successors, although their count comes first. The bytes
        // 0x21, 0x31 give node B, successor 2, from lane 1 to lane 3.
        const uint8_t* q = p + 8 + 4 * f + 2 * j;
        LaneConnectionImage lc;
        lc.atNodeB = (q[0] & 1) != 0;
        lc.far = (q[0] & 2) != 0;
        lc.successor = uint8_t(q[0] >> 4);
        lc.fromLane = uint8_t(q[1] & 0x0F);
        lc.toLane = uint8_t(q[1] >> 4);
        x.lanes.connections.push_back(lc);
    }
    return true;
}

// Walks a chain from pos; `limit` is the end the size byte gives (0: walk to the end of the chain).
bool ReadChain(Reader& r, uint32_t pos, uint32_t limit, std::vector<ExtensionImage>& chain, uint32_t& walked)
{
    walked = 0;
    for (;;) {
        // A size byte of 0 makes limit equal to pos and ends the walk at once. It is not mistaken
        // for the open form, because pos lies behind the header and so is not 0.
        if (limit != 0 && pos + walked >= limit)
            break;
        if (!r.Need(pos + walked, 1, "extension"))
            return false;
        const uint8_t type = *r.At(pos + walked) & 0x7F;
        // Another type ends the chain and is not counted in walked, so the caller takes the chain
        // to end before it.
        if (type < kSimpleSpeedLimit || type > kLaneConnectivity)
            break;
        ExtensionImage x;
        if (!ReadExtension(r, pos + walked, x))
            return false;
        // A successful ReadExtension means a length of at least 2, so the walk moves on in each
        // round.
        walked += ExtensionLength(r.At(pos + walked));
        chain.push_back(x);
        if (!x.follows)
            break;
    }
    return true;
}

// Appends to s.ips and s.chain, so both must be empty on entry; ReadEdge sees to that. `last`
// marks the final sub-edge of the edge, whose chain has no size byte in front.
bool ReadSubEdge(Reader& r, uint32_t pos, bool wide, bool last, SubEdgeImage& s)
{
    if (!r.Need(pos, 3, "sub-edge"))
        return false;
    const uint8_t* p = r.At(pos);
    s.offset = pos;
    s.startOmitted = (p[0] & 0x01) != 0;
    s.endOmitted = (p[0] & 0x02) != 0;
    s.reverse = (p[0] & 0x04) != 0;
    s.roadClass = uint8_t((p[0] >> 3) & 7);
    s.laneCategory = uint8_t(p[0] >> 6);
    s.intersectionInternal = (p[1] & 0x01) != 0;
    s.fullyDigitized = (p[1] & 0x02) != 0;
    s.ramp = (p[1] & 0x04) != 0;
    s.roundabout = (p[1] & 0x08) != 0;
    s.pluralJunction = (p[1] & 0x10) != 0;
    s.urban = (p[1] & 0x20) != 0;
    s.paved = (p[1] & 0x40) != 0;
    s.extensions = (p[1] & 0x80) != 0;
    const uint32_t n = p[2];
    uint32_t at = pos + 3;
    if (!r.Need(at, 2 * n, "intermediate points"))
        return false;
    for (uint32_t k = 0; k < n; ++k)
        s.ips.emplace_back(int8_t(*r.At(at + 2 * k)), int8_t(*r.At(at + 2 * k + 1)));
    at += 2 * n;
    const uint32_t ps = PointSize(wide);
    // Reads one point at `at` and moves past it, so the start must be read before the end. An
    // omitted point takes no bytes and leaves its coordinates at 0.
    auto point = [&](uint32_t& x, uint32_t& y) {
        if (!r.Need(at, ps, "point"))
            return false;
        x = wide ? BM::GetU32(r.At(at)) : BM::GetU16(r.At(at));
        y = wide ? BM::GetU32(r.At(at + ps / 2)) : BM::GetU16(r.At(at + ps / 2));
        at += ps;
        return true;
    };
    if (!s.startOmitted && !point(s.startX, s.startY))
        return false;
    if (!s.endOmitted && !point(s.endX, s.endY))
        return false;
    uint32_t walked = 0;
    if (s.extensions && !last) {
        if (!r.Need(at, 1, "extension size"))
            return false;
        s.hasSizeByte = true;
        s.sizeByte = *r.At(at);
        ++at;
        if (!r.Need(at, s.sizeByte, "extension chain"))
            return false;
        if (!ReadChain(r, at, at + s.sizeByte, s.chain, walked))
            return false;
        // The chain can stop before the size byte's end, or its last extension can reach beyond
        // it. Either way the start of the next sub-edge would be in doubt, so both are errors.
        if (walked != s.sizeByte)
            return r.Fail("extension chain does not match its size byte", at);
        at += s.sizeByte;
    } else if (s.extensions) {
        if (!ReadChain(r, at, 0, s.chain, walked))
            return false;
        at += walked;
    }
    s.size = at - pos;
    return true;
}

bool ReadEdge(Reader& r, uint32_t pos, bool wide, EdgeImage& e)
{
    if (!r.Need(pos, 2, "edge"))
        return false;
    const uint8_t* p = r.At(pos);
    e.offset = pos;
    e.drawingCategory = uint8_t(p[0] & 7);
    e.uTurn = (p[0] & 0x08) != 0;
    e.oppositeKind = uint8_t((p[0] >> 4) & 3);
    e.clone = (p[0] & 0x40) != 0;
    e.subEdgeCount = p[1];
    if (p[0] & 0x80)
        return r.Fail("edge flag bit 7 set", pos);
    uint32_t at = pos + 2;
    if (e.oppositeKind == 1) {
        if (!r.Need(at, 1, "opposite lane"))
            return false;
        e.opposite = *r.At(at);
        at += 1;
    } else if (e.oppositeKind == 2) {
        if (!r.Need(at, 4, "opposite lane"))
            return false;
        e.opposite = BM::GetU32(r.At(at));
        at += 4;
    } else if (e.oppositeKind == 3) {
        return r.Fail("opposite-lane kind 3", pos);
    }
    if (e.clone) {
        if (!r.Need(at, 4, "clone origin"))
            return false;
        e.cloneOf = BM::GetU32(r.At(at));
        at += 4;
    }
    // The sub-edges e holds on entry are written over (their lists keep their memory); the
    // caller drops e when this fails.
    uint32_t used = 0;
    for (uint32_t k = 0; k < e.subEdgeCount; ++k) {
        if (used == e.subEdges.size())
            e.subEdges.emplace_back();
        SubEdgeImage& s = e.subEdges[used];
        // The lists are moved out before the reset, because assigning a fresh SubEdgeImage would
        // give up their memory. They go back in cleared, as ReadSubEdge appends.
        std::vector<std::pair<int8_t, int8_t>> ips = std::move(s.ips);
        std::vector<ExtensionImage> chain = std::move(s.chain);
        ips.clear();
        chain.clear();
        s = SubEdgeImage();
        s.ips = std::move(ips);
        s.chain = std::move(chain);
        if (!ReadSubEdge(r, at, wide, k + 1 == e.subEdgeCount, s))
            return false;
        at += s.size;
        ++used;
    }
    // Drops sub-edges left from an earlier record: with five held and three read, three remain.
    e.subEdges.resize(used);
    e.size = at - pos;
    return true;
}

} // namespace

// After a failure out holds the parts read so far, so it is usable only after true. Bytes behind
// the last edge are accepted; out.size tells where the record ends.
bool DecodeGuidanceCluster(const uint8_t* data, size_t length, GuidanceClusterImage& out, std::string& error)
{
    // What out held goes; the memory of its lists is used again for this record.
    std::vector<uint32_t> offsets = std::move(out.edgeOffsets);
    std::vector<NodeImage> nodeImages = std::move(out.nodes);
    // Edge i later takes over the sub-edge list of the former edge i from here.
    std::vector<EdgeImage> spare = std::move(out.edges);
    out = GuidanceClusterImage();
    offsets.clear();
    nodeImages.clear();
    out.edgeOffsets = std::move(offsets);
    out.nodes = std::move(nodeImages);
    error.clear();
    Reader r(data, length, error);
    if (!r.Need(0, kHeaderSize, "header"))
        return false;
    out.left = BM::GetI32(data);
    out.bottom = BM::GetI32(data + 4);
    out.right = BM::GetI32(data + 8);
    out.top = BM::GetI32(data + 12);
    // Both totals are copied as stored and not compared with what is decoded.
    out.subEdgeTotal = BM::GetU16(data + 16);
    out.pointTotal = BM::GetU16(data + 18);
    out.flags = data[20];
    out.wide = (out.flags & kFlagWide) != 0;
    out.compact = (out.flags & kFlagCompact) != 0;
    out.driveLeft = (out.flags & kFlagLeft) != 0;
    out.unit = data[21];
    const uint32_t n = data[22], e = data[23];
    if (out.flags & 0xF8)
        return r.Fail("flag bits 3-7 set", 20);
    const uint32_t nodes = NodeTableOffset(e, out.compact);
    // Covers the header and the whole offset table at once, so the loop below may index data
    // directly.
    if (!r.Need(0, nodes, "edge offset table"))
        return false;
    for (uint32_t i = 0; i < e; ++i) {
        if (!out.compact) {
            out.edgeOffsets.push_back(BM::GetU16(data + kHeaderSize + 2 * i));
        } else {
            // At most 255 edges give i / 8 up to 31, which stays within the anchors at bytes 24 to
            // 87. Edge 10 takes anchor 1 at byte 26 and its difference at byte 87 + 10 - 1 = 96.
            const uint32_t anchor = BM::GetU16(data + kHeaderSize + 2 * (i / 8));
            out.edgeOffsets.push_back(i % 8 == 0 ? anchor : anchor + data[87 + i - i / 8]);
        }
    }
    const uint32_t entry = NodeEntrySize(out.wide);
    if (!r.Need(nodes, size_t(entry) * n, "node table"))
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = data + nodes + entry * i;
        NodeImage ni;
        ni.manoeuvre = p[0];
        ni.x = out.wide ? BM::GetU32(p + 1) : BM::GetU16(p + 1);
        ni.y = out.wide ? BM::GetU32(p + 5) : BM::GetU16(p + 3);
        out.nodes.push_back(ni);
    }
    uint32_t expected = nodes + entry * n;
    out.edges.reserve(e);
    for (uint32_t i = 0; i < e; ++i) {
        // Edges lie without gaps, the first one right behind the node table. The stored offset
        // must therefore equal the end that the decoded sizes give; a mismatch shows that table
        // and edges disagree.
        if (out.edgeOffsets[i] != expected)
            return r.Fail("edge " + std::to_string(i) + " not behind its predecessor", expected);
        EdgeImage ei;
        if (i < spare.size())
            ei.subEdges = std::move(spare[i].subEdges);
        if (!ReadEdge(r, expected, out.wide, ei))
            return false;
        expected += ei.size;
        out.edges.push_back(std::move(ei));
    }
    out.size = expected;
    return true;
}

} // namespace onbguidance
