/*
 * Decodes the routing block's two indexes and the routing, guidance and road-name records of its
 * clusters. The index readers fetch through QVFFileReader; the record decoders work on bytes in
 * memory through a small helper whose reads are unchecked, so a successful Has must come before
 * them. Each record decoder first resets its result and message, then works from the head onwards.
 * The routing and guidance decoders also compare their offset tables with the place they have
 * reached, so gaps and overlaps are refused. The road-name decoders take the cluster's edge count
 * from the caller, since it is not in the record.
 */
#include "qvf_routing_reader.h"

#include <set>

namespace qvftest {

namespace {

// Bounds-checked little-endian reads of a byte range.
class Bytes {
public:
    // The message is held by reference, so the caller's string must outlive this object.
    Bytes(const uint8_t* p, size_t n, std::string& error) : m_p(p), m_n(n), m_error(error) {}
    bool Has(size_t pos, size_t count, const char* what)
    {
        // Written as a subtraction so that a huge pos or count cannot overflow: with 10 bytes, pos
        // 8 and count 3, the test is 3 <= 2 and fails. Only the first failure is recorded, which
        // keeps the message nearest to the cause.
        if (pos <= m_n && count <= m_n - pos)
            return true;
        if (m_error.empty())
            m_error = std::string(what) + " at " + std::to_string(pos) + " beyond " + std::to_string(m_n);
        return false;
    }
    uint32_t U8(size_t pos) const { return m_p[pos]; }
    uint32_t U16(size_t pos) const { return uint32_t(m_p[pos]) | (uint32_t(m_p[pos + 1]) << 8); }
    uint32_t U32(size_t pos) const { return U16(pos) | (U16(pos + 2) << 16); }

private:
    const uint8_t* m_p;
    size_t m_n;
    std::string& m_error;
};

} // namespace

bool ReadRoutingLeaves(QVFFileReader& r, uint32_t leaf, std::vector<std::vector<RoutingRTreeEntry>>& leaves)
{
    leaves.clear();
    std::set<uint32_t> seen; // a damaged chain may lead back to a leaf read already
    // The chain is followed through the previous links until 0, so the leaves come out last one
    // first.
    while (leaf != 0) {
        if (!seen.insert(leaf).second)
            return false;
        uint32_t zero = 0, previous = 0, count = 0;
        if (!r.U32(leaf, zero, "leaf word 0") || !r.U32(leaf + 4, previous, "previous leaf") ||
            !r.U32(leaf + 8, count, "leaf count"))
            return false;
        // Leaves with no entries are refused, and the limit on their number bounds the memory a
        // long chain can take.
        if (zero != 0 || count == 0 || count > 255 || leaves.size() > 100000)
            return false;
        std::vector<RoutingRTreeEntry> entries(count);
        for (uint32_t k = 0; k < count; ++k) {
            // Entries of 32 bytes follow the 12-byte leaf head.
            const uint64_t e = leaf + 12 + 32ull * k;
            RoutingRTreeEntry& x = entries[k];
            uint32_t word = 0;
            if (!r.I32(e, x.rect.left, "left") || !r.I32(e + 4, x.rect.top, "top") ||
                !r.I32(e + 8, x.rect.right, "right") || !r.I32(e + 12, x.rect.bottom, "bottom") ||
                !r.U32(e + 16, word, "key") || !r.U32(e + 20, x.routingOffset, "routing offset") ||
                !r.U32(e + 24, x.guidanceOffset, "guidance offset") || !r.U32(e + 28, x.guidanceSize, "guidance size"))
                return false;
            // The word holds the key in its low 24 bits and the flags in the top eight: 0x03000102
            // is key 258 with flags 3.
            x.key = word & 0xFFFFFF;
            x.flags = word >> 24;
        }
        leaves.push_back(std::move(entries));
        leaf = previous;
    }
    return true;
}

bool ReadRoutingBTree(QVFFileReader& r, uint32_t node, uint32_t height, std::vector<RoutingBTreeEntry>& entries)
{
    // The 24-bit cluster keys fit in far fewer levels: a deeper tree is damaged.
    if (height == 0 || height > kMaxRoutingBTreeHeight)
        return false;
    if (height > 1) {
        uint32_t child0 = 0;
        std::vector<std::pair<uint32_t, uint32_t>> keyed;
        // The first child has no key in the node, so it is read on its own ahead of the keyed
        // ones.
        if (!r.ReadBTreeInner(node, child0, keyed) || !ReadRoutingBTree(r, child0, height - 1, entries))
            return false;
        for (const auto& k : keyed) {
            // Marks the first entry the subtree will add. The key stored in the inner node has to
            // be that entry's key, and a subtree that adds nothing is refused.
            const size_t before = entries.size();
            if (!ReadRoutingBTree(r, k.second, height - 1, entries))
                return false;
            if (entries.size() == before || entries[before].key != k.first)
                return false;
        }
        return true;
    }
    uint32_t count = 0;
    if (!r.U32(node, count, "B-tree leaf count") || count == 0 || count > 409)
        return false;
    for (uint32_t k = 0; k < count; ++k) {
        const uint64_t e = node + 4 + 20ull * k;
        RoutingBTreeEntry x;
        uint32_t word = 0;
        if (!r.U32(e, word, "key") || !r.U32(e + 4, x.routingOffset, "routing offset") ||
            !r.U32(e + 8, x.guidanceOffset, "guidance offset") || !r.U16(e + 12, x.guidanceSize, "guidance size") ||
            !r.U16(e + 14, x.namesLength, "names length") || !r.U32(e + 16, x.namesOffset, "names offset"))
            return false;
        x.key = word & 0xFFFFFF;
        x.flags = word >> 24;
        // entries is shared by the whole recursion, so the last key may come from an earlier leaf.
        // This makes keys strictly ascending over the entire tree and refuses duplicates.
        if (!entries.empty() && entries.back().key >= x.key)
            return false;
        entries.push_back(x);
    }
    return true;
}

bool DecodeRoutingRecord(const uint8_t* p, size_t n, RoutingRecord& out, std::string& error)
{
    out = RoutingRecord();
    error.clear();
    Bytes b(p, n, error);
    if (!b.Has(0, 6, "header"))
        return false;
    // E counts the edges, F the far nodes and N the nodes; each is a single byte, so the tables
    // below stay small.
    const uint32_t edgeArray = b.U16(0), E = b.U8(2), F = b.U8(3), N = b.U8(4);
    out.country = b.U8(5);
    // G is the length of the one-byte part of the node offset table, which starts at 134 behind
    // the 16-bit part. Eight nodes give G = 6, which puts the additional count at 140.
    const uint32_t G = N - N / 4;
    if (!b.Has(134 + G, 1, "additional count"))
        return false;
    const uint32_t A = b.U8(134 + G);
    if (!b.Has(135 + G, 3 * A, "additional clusters"))
        return false;
    for (uint32_t k = 0; k < A; ++k) {
        const size_t at = 135 + G + 3 * k;
        out.additional.push_back(b.U8(at) | (b.U8(at + 1) << 8) | (b.U8(at + 2) << 16));
    }
    // The edge array starts at an even offset right behind the additional clusters, with at most
    // one byte of padding. With G = 6 and two additional clusters they end at 147, so only 148 is
    // accepted.
    if (edgeArray % 2 != 0 || edgeArray < 135 + G + 3 * A || edgeArray > 136 + G + 3 * A) {
        error = "edge array offset " + std::to_string(edgeArray);
        return false;
    }
    if (!b.Has(edgeArray, 8 * E + 4 * F, "edges and far nodes"))
        return false;
    for (uint32_t i = 0; i < E; ++i) {
        const size_t e = edgeArray + 8 * i;
        RoutingEdge x;
        const uint32_t w = b.U16(e + 2);
        // The length has 17 bits, the lowest being the top bit of the next word; bit 14 of that
        // word scales it by 16. A first word of 100 with 0x8000 gives 201, and with 0xC000 it
        // gives 3216.
        const uint32_t value = (b.U16(e) << 1) | (w >> 15);
        x.length = (w & 0x4000) ? value * 16 : value;
        x.speedAB = (w >> 7) & 0x7F;
        x.speedBA = w & 0x7F;
        const uint32_t b4 = b.U8(e + 4), b5 = b.U8(e + 5);
        x.octantA = b4 >> 5;
        x.octantB = (b4 >> 2) & 7;
        x.train = b4 & 2;
        x.ferry = b4 & 1;
        x.toll = b5 & 0x80;
        x.tunnel = b5 & 0x40;
        x.motorway = b5 & 0x20;
        x.through = b5 & 0x10;
        x.pedestrians = b5 & 0x08;
        x.timed = b5 & 0x04;
        x.farA = b5 & 0x02;
        x.farB = b5 & 0x01;
        x.nodeA = uint8_t(b.U8(e + 6));
        x.nodeB = uint8_t(b.U8(e + 7));
        // The far flag decides which table the node number refers to, and so which count limits
        // it. Later code can then index either table with it directly.
        if ((x.farA ? x.nodeA >= F : x.nodeA >= N) || (x.farB ? x.nodeB >= F : x.nodeB >= N)) {
            error = "edge " + std::to_string(i) + " names a node beyond its table";
            return false;
        }
        out.edges.push_back(x);
    }
    for (uint32_t k = 0; k < F; ++k)
        out.farNodes.push_back(b.U32(edgeArray + 8 * E + 4 * k));
    uint32_t at = edgeArray + 8 * E + 4 * F;
    for (uint32_t i = 0; i < N; ++i) {
        // Every fourth node has a full 16-bit offset, and the three behind it have a one-byte
        // distance from that. Node 6 takes its anchor from byte 8 and its distance from byte 138.
        const uint32_t anchor = b.U16(6 + 2 * (i / 4));
        const uint32_t stored = i % 4 == 0 ? anchor : anchor + b.U8(133 + i - i / 4);
        // Node bodies have to follow each other without gaps, so the stored offset must be the
        // place where the previous body ended.
        if (stored != at) {
            error = "node " + std::to_string(i) + " table offset " + std::to_string(stored) + ", found at " +
                    std::to_string(at);
            return false;
        }
        if (!b.Has(at, 2, "node"))
            return false;
        RoutingNode x;
        x.offset = at;
        const uint32_t nearCount = b.U8(at) >> 4, farCount = b.U8(at) & 15;
        x.isVirtual = b.U8(at + 1) & 0x80;
        x.matrixType = (b.U8(at + 1) >> 5) & 3;
        const uint32_t t = nearCount + farCount;
        // Matrix type 1 has one row for each edge at the node, near and far together. Up to eight
        // edges a row fits one byte, beyond that it takes two: 5 edges need 5 bytes, 10 need 20.
        const uint32_t rows = x.matrixType == 1 ? (t <= 8 ? t : 2 * t) : 0;
        // Other matrix types and set low bits are refused without a message, which is why an empty
        // error is possible.
        if (x.matrixType > 1 || (b.U8(at + 1) & 0x1F) != 0 ||
            !b.Has(at, 2 + nearCount + 4 * farCount + rows, "node body"))
            return false;
        for (uint32_t j = 0; j < nearCount; ++j)
            x.nearEdges.push_back(uint8_t(b.U8(at + 2 + j)));
        for (uint32_t j = 0; j < farCount; ++j)
            x.farEdges.push_back(b.U32(at + 2 + nearCount + 4 * j));
        // The rows start behind the near edges of one byte and the far edges of four.
        const uint32_t m = at + 2 + nearCount + 4 * farCount;
        if (x.matrixType == 1)
            for (uint32_t j = 0; j < t; ++j)
                x.rows.push_back(t <= 8 ? b.U8(m + j) : b.U16(m + 2 * j));
        at = m + rows;
        out.nodes.push_back(x);
    }
    // The end of the last node, which may lie before n. Whether the record must fill its bytes is
    // left to the caller.
    out.size = at;
    return true;
}

bool DecodeGuidanceRecord(const uint8_t* p, size_t n, GuidanceRecord& out, std::string& error)
{
    out = GuidanceRecord();
    error.clear();
    Bytes b(p, n, error);
    if (!b.Has(0, 24, "header"))
        return false;
    out.left = int32_t(b.U32(0));
    out.bottom = int32_t(b.U32(4));
    out.right = int32_t(b.U32(8));
    out.top = int32_t(b.U32(12));
    out.subEdgeTotal = b.U16(16);
    out.flags = b.U8(20);
    out.unit = b.U8(21);
    const uint32_t N = b.U8(22), E = b.U8(23);
    const bool wide = out.flags & 1, compact = out.flags & 2;
    // The compact form has a 16-bit offset for every eighth edge in bytes 24 to 87, then one byte
    // for each edge in between. Sixteen edges put the node table at 88 + 14 = 102, against 24 + 32
    // = 56 in the plain form.
    const uint32_t nodes = compact ? 88 + E - E / 8 : 24 + 2 * E;
    // A node entry is one manoeuvre byte and a point; the wide flag doubles the coordinates from
    // 16 to 32 bits.
    const uint32_t entry = wide ? 9 : 5, point = wide ? 8 : 4;
    auto coord = [&](size_t at) { return wide ? b.U32(at) : b.U16(at); };
    // One check covers the head, the edge offset table and the node table, so the reads from them
    // below need none of their own.
    if (!b.Has(0, nodes + entry * N, "node table"))
        return false;
    for (uint32_t i = 0; i < N; ++i) {
        const size_t at = nodes + entry * i;
        out.manoeuvres.push_back(uint8_t(b.U8(at)));
        out.nodes.emplace_back(coord(at + 1), coord(at + 1 + point / 2));
    }
    uint32_t at = nodes + entry * N;
    for (uint32_t i = 0; i < E; ++i) {
        // Edge 9 in the compact form adds byte 95 to the 16-bit value at 26. Every eighth edge has
        // no byte and takes the 16-bit value as it is.
        const uint32_t table =
            compact ? b.U16(24 + 2 * (i / 8)) + (i % 8 ? b.U8(87 + i - i / 8) : 0) : b.U16(24 + 2 * i);
        if (table != at) {
            error = "edge " + std::to_string(i) + " table offset " + std::to_string(table) + ", found at " +
                    std::to_string(at);
            return false;
        }
        if (!b.Has(at, 2, "edge"))
            return false;
        GuidanceEdge x;
        x.flags = uint8_t(b.U8(at));
        const uint32_t count = b.U8(at + 1);
        // A two-bit field says how many bytes follow the edge head: one for 1, four for 2,
        // otherwise none. They are stepped over and not kept.
        const uint32_t opposite = (x.flags >> 4) & 3;
        at += 2 + (opposite == 1 ? 1 : opposite == 2 ? 4 : 0);
        if (x.flags & 0x40) {
            if (!b.Has(at, 4, "clone origin"))
                return false;
            x.cloneOf = b.U32(at);
            at += 4;
        }
        for (uint32_t k = 0; k < count; ++k) {
            if (!b.Has(at, 3, "sub-edge"))
                return false;
            GuidanceSubEdge s;
            const uint32_t b0 = b.U8(at), b1 = b.U8(at + 1), ips = b.U8(at + 2);
            s.startOmitted = b0 & 1;
            s.endOmitted = b0 & 2;
            s.roadClass = uint8_t((b0 >> 3) & 7);
            s.flags1 = uint8_t(b1);
            at += 3;
            // Covers all the points in one go. In the narrow form, three byte pairs with a start
            // point and no end point need 6 + 4 = 10 bytes.
            if (!b.Has(at, 2 * ips + (s.startOmitted ? 0 : point) + (s.endOmitted ? 0 : point), "sub-edge points"))
                return false;
            // The signed byte pairs are stored ahead of the start and end points, so they must be
            // read first.
            for (uint32_t j = 0; j < ips; ++j)
                s.ips.emplace_back(int8_t(b.U8(at + 2 * j)), int8_t(b.U8(at + 2 * j + 1)));
            at += 2 * ips;
            if (!s.startOmitted) {
                s.startX = coord(at);
                s.startY = coord(at + point / 2);
                at += point;
            }
            if (!s.endOmitted) {
                s.endX = coord(at);
                s.endY = coord(at + point / 2);
                at += point;
            }
            if (b1 & 0x80) {
                // Only sub-edges with another one behind them carry a size byte; the last one's
                // chain ends by its own flags.
                const bool last = k + 1 == count;
                uint32_t chainEnd = 0;
                if (!last) {
                    if (!b.Has(at, 1, "size byte"))
                        return false;
                    // The size counts from the byte behind it. It is compared with the place the
                    // chain really ends once that has been walked.
                    chainEnd = at + 1 + b.U8(at);
                    ++at;
                }
                for (bool more = true; more;) {
                    if (!b.Has(at, 2, "extension"))
                        return false;
                    const uint32_t type = b.U8(at) & 0x7F;
                    more = b.U8(at) & 0x80;
                    // The length includes the type byte: fixed at 2 for type 1, the low four bits
                    // of the second byte for type 2, all of that byte for type 3. An unknown type
                    // gets 0 and is refused just below.
                    const uint32_t length = type == 1   ? 2
                                            : type == 2 ? (b.U8(at + 1) & 15)
                                            : type == 3 ? b.U8(at + 1)
                                                        : 0;
                    // Both bytes read above belong to the extension, so anything shorter than 2 is
                    // damaged. The minimum also makes each turn of the loop move forward.
                    if (length < 2 || !b.Has(at, length, "extension body"))
                        return false;
                    s.extensionTypes.push_back(uint8_t(type));
                    at += length;
                }
                if (!last && at != chainEnd) {
                    error = "extension chain does not end at its size byte";
                    return false;
                }
            }
            x.subEdges.push_back(s);
        }
        out.edges.push_back(x);
    }
    out.size = at;
    return true;
}

bool DecodeNamelessRoadNames(const uint8_t* p, size_t n, uint32_t edges, NamelessRoadNames& out, std::string& error)
{
    out = NamelessRoadNames();
    error.clear();
    Bytes b(p, n, error);
    // Seven fixed bytes and a 16-bit record offset for each edge. This decoder accepts only
    // clusters in which no road has a name and no house numbers exist.
    if (!b.Has(0, 7 + 2 * edges, "road-name head"))
        return false;
    out.country = uint8_t(b.U8(0));
    out.houseNumbers = b.U16(1);
    out.flags = uint8_t(b.U8(3));
    out.language = uint8_t(b.U8(4));
    if (b.U16(5) != 0) {
        error = "smallest-unit references present";
        return false;
    }
    for (uint32_t j = 0; j < edges; ++j) {
        const uint32_t at = b.U16(7 + 2 * j);
        if (!b.Has(at, 3, "road-name record"))
            return false;
        // The one form accepted: no flags, 0xFF for no smallest unit, and an official list of
        // count 0.
        if (b.U8(at) != 0 || b.U8(at + 1) != 0xFF || b.U8(at + 2) != 0) {
            error = "record of edge " + std::to_string(j) + " is not empty";
            return false;
        }
        out.recordOffsets.push_back(at);
    }
    // A high half of 15 ends the house-number part, so with no ranges the part is this byte alone,
    // and it must be the last of the record.
    if (!b.Has(out.houseNumbers, 1, "house numbers") || b.U8(out.houseNumbers) != 0xF0 || out.houseNumbers + 1 != n) {
        error = "house-number part is not the single end byte at the end";
        return false;
    }
    return true;
}

namespace {

// A zero-terminated text at pos; pos moves behind it.
bool Text(Bytes& b, size_t n, size_t& pos, std::string& out)
{
    out.clear();
    for (;;) {
        // Checked for each character, so a text without its closing zero fails at the end of the
        // record.
        if (!b.Has(pos, 1, "road-name text"))
            return false;
        const uint32_t c = b.U8(pos++);
        if (c == 0)
            return true;
        out.push_back(char(c));
        if (pos > n)
            return false;
    }
}

// A list at pos: count, info bytes (withInfo), entries with the cluster's language byte and
// phoneme text (carries) or plain texts.
bool List(Bytes& b, size_t n, size_t pos, bool withInfo, bool carries, uint8_t clusterFlags,
          std::vector<RoadNameText>& out)
{
    if (!b.Has(pos, 1, "road-name list"))
        return false;
    const uint32_t count = b.U8(pos++);
    // The count is one byte, so at most 255 entries are set up before their texts have been
    // checked.
    out.assign(count, RoadNameText());
    if (withInfo) {
        if (!b.Has(pos, count, "road-name info bytes"))
            return false;
        // The info bytes of all entries stand together ahead of the first text, so they need a
        // pass of their own.
        for (uint32_t i = 0; i < count; ++i)
            out[i].info = uint8_t(b.U8(pos++));
    }
    for (RoadNameText& t : out) {
        if (!Text(b, n, pos, t.text))
            return false;
        // The cluster's flags, not the entry, decide what follows each text: bit 0 a language
        // byte, bit 2 a phoneme text, in that order.
        if (carries && (clusterFlags & 0x01)) {
            if (!b.Has(pos, 1, "language byte"))
                return false;
            t.language = int(b.U8(pos++));
        }
        if (carries && (clusterFlags & 0x04)) {
            t.hasPhoneme = true;
            if (!Text(b, n, pos, t.phoneme))
                return false;
        }
    }
    return true;
}

} // namespace

bool DecodeRoadNames(const uint8_t* p, size_t n, uint32_t edges, RoadNameClusterText& out, std::string& error)
{
    out = RoadNameClusterText();
    error.clear();
    Bytes b(p, n, error);
    if (!b.Has(0, 7, "road-name head"))
        return false;
    out.country = uint8_t(b.U8(0));
    out.houseNumbers = b.U16(1);
    out.flags = uint8_t(b.U8(3));
    out.language = uint8_t(b.U8(4));
    const uint32_t units = b.U16(5);
    // The references are closed by four more bytes, which are there only when there is at least
    // one reference.
    if (!b.Has(7, 4 * size_t(units) + (units ? 4 : 0), "smallest-unit references"))
        return false;
    for (uint32_t i = 0; i < units; ++i)
        out.units.push_back(b.U32(7 + 4 * i));
    if (units != 0 && b.U32(7 + 4 * units) != 0) {
        error = "the four bytes behind the smallest-unit references are not zero";
        return false;
    }
    // Two smallest units put the edge offsets at 11 + 8 = 19; without units they follow the head
    // directly.
    const size_t table = units == 0 ? 7 : 11 + 4 * size_t(units);
    if (!b.Has(table, 2 * size_t(edges), "edge offsets"))
        return false;
    for (uint32_t j = 0; j < edges; ++j) {
        RoadNameRecordText r;
        r.offset = b.U16(table + 2 * j);
        if (!b.Has(r.offset, 2, "road-name record"))
            return false;
        r.flags = uint8_t(b.U8(r.offset));
        r.unit = uint8_t(b.U8(r.offset + 1));
        if (r.flags & 0xE0) {
            error = "record of edge " + std::to_string(j) + " has flag bits 5-7 set";
            return false;
        }
        // 0xFF stands for no unit; other values have to be an index into the references read
        // above.
        if (r.unit != 0xFF && r.unit >= units) {
            error = "record of edge " + std::to_string(j) + " names smallest unit " + std::to_string(r.unit);
            return false;
        }
        size_t head = r.offset + 2;
        uint32_t parts[5] = {0, 0, 0, 0, 0};
        // Only parts whose flag is set have an offset word, so a word's place depends on the lower
        // flags. With flags 0x05, the words at 2 and 4 belong to bits 0 and 2, and the official
        // list starts at 6. Offsets count from the start of the record.
        for (int bit = 0; bit < 5; ++bit)
            if (r.flags & (1u << bit)) {
                if (!b.Has(head, 2, "record part offset"))
                    return false;
                parts[bit] = r.offset + b.U16(head);
                head += 2;
            }
        // head now stands behind the last offset word, where the official list begins; it is the
        // one part that has no flag.
        if (!List(b, n, head, false, true, out.flags, r.official))
            return false;
        if ((r.flags & 0x01) && !List(b, n, parts[0], false, true, out.flags, r.alternate))
            return false;
        if ((r.flags & 0x02) && !List(b, n, parts[1], true, false, out.flags, r.routes))
            return false;
        if ((r.flags & 0x04) && !List(b, n, parts[2], true, true, out.flags, r.signPosts))
            return false;
        size_t at = parts[3];
        // The has flag is set before the text is read, so a part that is present but empty can be
        // told from one that is absent.
        if ((r.flags & 0x08) && !(r.hasAdditional = true, Text(b, n, at, r.additional)))
            return false;
        at = parts[4];
        if ((r.flags & 0x10) && !(r.hasExit = true, Text(b, n, at, r.exit)))
            return false;
        out.records.push_back(r);
    }
    // House-number ranges: edge steps add up from the first edge with ranges.
    size_t pos = out.houseNumbers;
    // -1 means no range has been read yet. The first step is then the edge number itself and later
    // ones are added: steps 2, 0 and 3 give edges 2, 2 and 5, so a 0 adds a further range to the
    // same edge.
    int64_t edge = -1;
    for (;;) {
        if (!b.Has(pos, 1, "house-number range"))
            return false;
        const uint32_t head = b.U8(pos);
        uint32_t step = head >> 4;
        // The high half of the head byte is the step up to 13; 14 says that the step has a byte of
        // its own behind the body, and 15 ends the part.
        if (step == 15)
            break;
        HouseNumberRangeText r;
        r.isShort = (head & 0x01) != 0;
        r.left = (head & 0x02) != 0;
        r.mixed = (head & 0x04) != 0;
        r.ascending = (head & 0x08) != 0;
        const size_t body = r.isShort ? 3 : 6;
        if (!b.Has(pos, body + (step == 14 ? 1 : 0), "house-number range"))
            return false;
        if (r.isShort) {
            r.first = b.U8(pos + 1);
            r.steps = b.U8(pos + 2);
        } else {
            // The long form packs two 20-bit numbers into five bytes, sharing the middle one. The
            // bytes 34 12 A5 0B 00 (hex) give a first of 0x51234, with the 5 from the middle byte
            // on top, and steps of 0xBA, with its A at the bottom.
            const uint32_t low = b.U16(pos + 1) | (b.U8(pos + 3) << 16);
            const uint32_t high = b.U8(pos + 3) | (b.U16(pos + 4) << 8);
            r.first = low & 0xFFFFF;
            r.steps = high >> 4;
        }
        if (step == 14)
            step = b.U8(pos + body);
        edge = edge < 0 ? step : edge + step;
        if (edge >= int64_t(edges)) {
            error = "house-number range of edge " + std::to_string(edge) + " beyond the cluster's edges";
            return false;
        }
        r.edge = uint32_t(edge);
        out.ranges.push_back(r);
        // step may have been replaced by the extra byte's value, so the head byte is asked again
        // whether that byte was there.
        pos += body + (head >> 4 == 14 ? 1 : 0);
    }
    // pos stands on the end byte, which must be the last byte of the record.
    if (pos + 1 != n) {
        error = "bytes behind the house-number part";
        return false;
    }
    return true;
}

} // namespace qvftest
