/*
 * Walks a stored name index into a flat list of keys and unpacks the data nodes found on the way.
 * The walk keeps its own stack of places still to visit, each with the key bytes that led there,
 * and copies a data node out whole. Such a node carries no length, so its size is found by running
 * through its entries until one says that none follows. The two decoders later unpack these copies
 * with the same size and node routines, so walk and decoding agree on where a node ends.
 */
#include "qvf_name_index_reader.h"

namespace qvftest {

namespace {

uint32_t U16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t U24(const uint8_t* p)
{
    return U16(p) | uint32_t(p[2]) << 16;
}
uint32_t NameIndexU32(const uint8_t* p)
{
    return U24(p) | uint32_t(p[3]) << 24;
}

// Size of the city node at p (available bytes); 0 when it runs past them.
uint32_t CitySize(const uint8_t* p, uint64_t available)
{
    // The first entry's bit 2 sets the layout for the whole run, and the bit for a further entry
    // moves with it: bit 5 in 13-byte entries, bit 3 in 5-byte ones. Two short entries starting
    // with 0x08 and 0x00 give 10. The first byte is read unchecked, so callers must have at least
    // one.
    const bool position = (p[0] & 0x04) != 0;
    const uint32_t entry = position ? 13 : 5;
    const uint8_t more = position ? 0x20 : 0x08;
    for (uint64_t at = 0; at + entry <= available; at += entry)
        if ((p[at] & more) == 0)
            return uint32_t(at + entry);
    return 0;
}

// One street node at p + pos; false when it passes size.
bool StreetNode(const uint8_t* p, uint64_t size, uint64_t& pos, bool first, bool local, StreetIndexEntry& e,
                bool& more)
{
    if (pos >= size)
        return false;
    const uint8_t* n = p + pos;
    const uint8_t b = n[0];
    uint64_t h = 1;
    e = StreetIndexEntry();
    // The first node holds the node kind in bits 0-1, so its flags sit two bits higher than those
    // of the nodes behind it.
    more = (b & (first ? 0x04 : 0x01)) != 0;
    if (local) {
        // The flag moves the street number into a byte of its own. Without it the number is what
        // is left of the first byte: four bits in the first node, six in later ones.
        if ((b & (first ? 0x08 : 0x02)) != 0) {
            if (pos + 2 > size)
                return false;
            e.street = n[1];
            h = 2;
        } else {
            e.street = first ? uint32_t(b >> 4) : uint32_t(b >> 2);
        }
    } else {
        const bool wider = (b & (first ? 0x08 : 0x02)) != 0;
        const bool widest = wider && (b & (first ? 0x10 : 0x04)) != 0;
        // Checked before the width is used because U24 may read three bytes. No valid node is
        // lost: the shortest one with a unit has five bytes.
        if (pos + 3 > size)
            return false;
        // The wider forms spend one more bit on the second width flag. A first node starting 0x28
        // 0x01 has bit 3 set and bit 4 clear, so its unit is 0x0128 >> 5 = 9 and two bytes are
        // used.
        const unsigned shift = first ? 5 : 3;
        if (!wider) {
            e.unit = first ? uint32_t(b >> 4) : uint32_t(b >> 2);
        } else if (!widest) {
            e.unit = U16(n) >> shift;
            h = 2;
        } else {
            e.unit = U24(n) >> shift;
            h = 3;
        }
        if (pos + h + 1 > size)
            return false;
        e.street = n[h++];
    }
    if (pos + h + 3 > size)
        return false;
    const uint32_t word = U24(n + h);
    // The major id has 23 bits; the top bit of the three bytes says that a 16-bit minor id
    // follows. Without it minor stays 0.
    e.major = word & 0x7FFFFF;
    h += 3;
    if ((word & 0x800000) != 0) {
        if (pos + h + 2 > size)
            return false;
        e.minor = U16(n + h);
        h += 2;
    }
    // pos moves only when the whole node was read, and then by at least four bytes, so the loops
    // over street nodes come to an end.
    pos += h;
    return true;
}

uint32_t StreetSize(const uint8_t* p, uint64_t available, bool local)
{
    // The same loop as in DecodeStreetNode with the entries dropped; 0 tells the caller that a
    // node ran past the bytes.
    uint64_t pos = 0;
    bool more = true;
    for (bool first = true; more; first = false) {
        StreetIndexEntry e;
        if (!StreetNode(p, available, pos, first, local, e, more))
            return 0;
    }
    return uint32_t(pos);
}

} // namespace

bool ReadNameIndex(const std::vector<uint8_t>& bytes, uint64_t head, uint32_t headLength, uint64_t available,
                   IndexNodes nodes, std::vector<IndexKey>& keys, std::string& error)
{
    keys.clear();
    if (headLength < 2 || available < headLength || head + available > bytes.size()) {
        error = "name index head at " + std::to_string(head) + " (" + std::to_string(headLength) +
                " bytes) passes its part";
        return false;
    }
    const uint8_t* h = bytes.data() + head;
    const uint32_t n = U16(h);
    // Without further clusters the base is left out too, and the root follows the count directly.
    // With three clusters the root starts at 6 + 12 = 18.
    const uint64_t rootAt = n == 0 ? 2 : 6 + 4ull * n;
    if (rootAt > headLength) {
        error = "name index: the offset array of " + std::to_string(n) + " clusters passes the head";
        return false;
    }
    const uint8_t* further = h + headLength;
    const uint64_t furtherSize = available - headLength;
    const uint32_t base = n == 0 ? 0 : NameIndexU32(h + 2);
    struct Cluster {
        const uint8_t* start;
        uint64_t size;
    };
    auto cluster = [&](uint32_t i, Cluster& c) {
        if (i >= n)
            return false;
        // The array holds ends only, so a cluster starts where the one before it ends and the
        // first starts at the base. With base 0 and ends 40 and 100, cluster 1 covers bytes 40 to
        // 99 behind the head.
        const uint64_t from = uint64_t(base) + (i == 0 ? 0 : NameIndexU32(h + 6 + 4ull * (i - 1)));
        const uint64_t to = uint64_t(base) + NameIndexU32(h + 6 + 4ull * i);
        if (from > to || to > furtherSize)
            return false;
        c = {further + from, to - from};
        return true;
    };
    struct Pending {
        Cluster in;        // the cluster the node lies in
        uint64_t at;       // the node's offset in it
        std::string path;  // key bytes so far
        uint32_t hops = 0; // references followed in a row
    };
    // The root cluster is the rest of the head behind the offset array.
    std::vector<Pending> stack{{{h + rootAt, headLength - rootAt}, 0, "", 0}};
    if (headLength == rootAt)
        return true; // an empty index
    uint64_t steps = 0;
    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        // In a proper tree each node has at least one byte of its own, so more visits than bytes
        // means nodes are shared or lead back to themselves. Without this limit a loop would never
        // end.
        if (++steps > available + 1) {
            error = "name index: a node is reached more often than the index has bytes";
            return false;
        }
        if (p.at >= p.in.size) {
            error = "name index: a node at " + std::to_string(p.at) + " passes its cluster";
            return false;
        }
        const uint8_t* node = p.in.start + p.at;
        const uint64_t left = p.in.size - p.at;
        switch (node[0] & 3) {
        case 0: {
            const uint32_t size = nodes == IndexNodes::kCity ? CitySize(node, left)
                                                             : StreetSize(node, left, nodes == IndexNodes::kLocalStreets);
            if (size == 0) {
                error = "name index: the data node of \"" + p.path + "\" passes its cluster";
                return false;
            }
            IndexKey k;
            // The closing 0 or 1 is a marker and is cut off the key. A path of "ab" and 0 gives
            // the whole name "ab"; a path of just "ab" gives the same key with whole false, as the
            // name may go on.
            k.whole = !p.path.empty() && p.path.back() == 0;
            k.top = !p.path.empty() && p.path.back() == 1;
            k.key = k.whole || k.top ? p.path.substr(0, p.path.size() - 1) : p.path;
            k.node.assign(node, node + size);
            keys.push_back(std::move(k));
            break;
        }
        case 1: {
            Cluster c;
            // hops counts references that lead straight to references. Nine in a row are followed
            // and a tenth is refused; passing an index node sets the count back to 0.
            if (left < 4 || p.hops > 8 || !cluster(U16(node) >> 2, c)) {
                error = "name index: a reference below \"" + p.path + "\" names no cluster of the index";
                return false;
            }
            // A reference enters its cluster at the first byte and adds nothing to the key.
            stack.push_back({c, 0, p.path, p.hops + 1});
            break;
        }
        case 2: {
            // The entries in their stored order: pushed in reverse.
            std::vector<Pending> children;
            for (uint64_t at = 0;; at += 3) {
                if (at + 3 > left) {
                    error = "name index: the index node of \"" + p.path + "\" passes its cluster";
                    return false;
                }
                const uint8_t* e = node + at;
                // Bits 4-15 give the low 12 bits of the offset and bit 3 adds the thirteenth: the
                // bytes 0x2A 0x01 give 0x12 + 0x1000 = 0x1012. The offset is checked against the
                // cluster only when the child is popped.
                const uint32_t offset = (U16(e) >> 4) + ((e[0] & 0x08) != 0 ? 0x1000 : 0);
                children.push_back({p.in, offset, p.path + char(e[2]), 0});
                if ((e[0] & 0x04) == 0)
                    break;
            }
            for (size_t i = children.size(); i-- > 0;)
                stack.push_back(children[i]);
            break;
        }
        default:
            error = "name index: a node of kind 3 below \"" + p.path + "\"";
            return false;
        }
    }
    return true;
}

bool DecodeCityNode(const std::vector<uint8_t>& node, std::vector<CityIndexEntry>& out, std::string& error)
{
    out.clear();
    // The empty test must come first, since both tests behind it read byte 0. The size must match
    // exactly, so bytes behind the last entry are refused.
    if (node.empty() || (node[0] & 3) != 0 || CitySize(node.data(), node.size()) != node.size()) {
        error = "not a city-name index node";
        return false;
    }
    const bool position = (node[0] & 0x04) != 0;
    for (size_t at = 0; at < node.size(); at += position ? 13 : 5) {
        const uint8_t* p = node.data() + at;
        CityIndexEntry e;
        e.position = position;
        if (position) {
            e.x = int32_t(NameIndexU32(p + 1));
            e.y = int32_t(NameIndexU32(p + 5));
            e.cluster = U16(p + 9);
            e.extra = U16(p + 11);
        } else {
            // Bit 2 set here would claim the other layout in the middle of a run. Bit 3 is left
            // out of the test because it says that another entry follows.
            if ((p[0] & 0x07) != 0) {
                error = "city entry " + std::to_string(out.size()) + ": bits 0-2 are not 0";
                return false;
            }
            // The index is 12 bits wide: the bytes 0x50 0x01 give 0x0150 >> 4 = 21.
            e.index = U16(p) >> 4;
            e.cluster = U16(p + 2);
            e.importance = p[4];
        }
        out.push_back(e);
    }
    return true;
}

bool DecodeStreetNode(const std::vector<uint8_t>& node, bool local, std::vector<StreetIndexEntry>& out,
                      std::string& error)
{
    out.clear();
    if (node.empty() || (node[0] & 3) != 0) {
        error = "not a street index node";
        return false;
    }
    uint64_t pos = 0;
    bool more = true;
    for (bool first = true; more; first = false) {
        StreetIndexEntry e;
        if (!StreetNode(node.data(), node.size(), pos, first, local, e, more)) {
            error = "street index node " + std::to_string(out.size()) + " passes the data node";
            return false;
        }
        out.push_back(e);
    }
    // The last node says that none follows, so bytes left over do not belong to the list.
    if (pos != node.size()) {
        error = "street index data node longer than its nodes";
        return false;
    }
    return true;
}

} // namespace qvftest
