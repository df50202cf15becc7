/*
 * Decodes TMC location tables from the bytes of a map file and rejects input that breaks the
 * layout's rules. ReadTmcTables takes the table entries one by one: it walks the B-tree, which
 * maps location codes to a unit and an element, then decodes the units found through the block
 * array, and last checks that tree and units name the same elements. A failed check puts its text
 * into one shared error string and returns false up the call chain. FindTmcLocation stands apart:
 * it looks up a single code directly in the file bytes, starting from the root and level count of
 * a table already read.
 */
#include "qvf_tmc_reader.h"

#include <set>

namespace qvftest {

namespace {

constexpr uint32_t kTmcNodeSize = 4000;
// A full leaf fills the node exactly: 4 + 6 * 666 = 4000.
constexpr uint32_t kMaxLeafEntries = 666;  // (4000 - 4) / 6
// A full inner node uses 8 + 6 * 664 = 3992 bytes, so its last 8 bytes fall under the zero padding
// check in WalkTree.
constexpr uint32_t kMaxInnerKeys = 664;    // 665 children: (4000 - 8) / 6
// Element offsets inside a unit have 13 bits, so they reach 8191 at most.
constexpr uint32_t kMaxUnitSize = 8192;
// An edge reference has six bits for its cluster index, 0 to 63.
constexpr uint32_t kMaxClusters = 64;
constexpr uint32_t kMaxLevels = 8;

// Little-endian access to a byte vector that it refers to but does not own; the vector and the
// error string must outlive it. The U getters do no bounds check, so a successful Need over the
// same bytes has to come first.
struct TmcBytes {
    const std::vector<uint8_t>& b;
    std::string& error;
    // The sum is taken in 64 bits, so a 32-bit offset near its maximum cannot wrap round and pass.
    bool Need(uint64_t at, uint64_t n, const std::string& what) const
    {
        if (at + n > b.size()) {
            error = what + ": passes the end of the file (" + std::to_string(at + n) + " > " +
                    std::to_string(b.size()) + ")";
            return false;
        }
        return true;
    }
    uint32_t U8(uint64_t at) const { return b[at]; }
    uint32_t U16(uint64_t at) const { return b[at] | (b[at + 1] << 8); }
    uint32_t U24(uint64_t at) const { return U16(at) | (b[at + 2] << 16); }
    uint32_t U32(uint64_t at) const { return U16(at) | (U16(at + 2) << 16); }
    // Returns false so that a caller can set the message and leave in one statement.
    bool Fail(const std::string& what) const
    {
        error = what;
        return false;
    }
};

// The node at offset on the given level, its keys within [low, high] (high exclusive unless 0).
// Nodes may not overlap: a tree whose children meet again would be walked without end.
bool WalkTree(const TmcBytes& f, uint32_t offset, uint32_t level, uint32_t low, uint32_t high, TmcTable& t,
              uint32_t& lastKey, bool& any)
{
    // Recursion ends at level 1, the leaves. lastKey and any are carried from leaf to leaf, which
    // makes the ascending order hold across the whole tree and not just within a node.
    const std::string at = "table " + std::to_string(t.number) + " B-tree node at " + std::to_string(offset);
    if (!f.Need(offset, kTmcNodeSize, at))
        return false;
    // Two nodes overlap when each starts before the other ends; a node reached twice overlaps
    // itself and is caught here too.
    for (const TmcTreeNode& other : t.nodes)
        if (offset < other.offset + kTmcNodeSize && other.offset < offset + kTmcNodeSize)
            return f.Fail(at + ": overlaps the node at " + std::to_string(other.offset));
    TmcTreeNode node;
    node.offset = offset;
    node.level = level;
    node.count = f.U32(offset);
    t.nodes.push_back(node);
    const bool leaf = level == 1;
    const uint32_t used = leaf ? 4 + 6 * node.count : 8 + 6 * node.count;
    // This limit must be tested before used serves as a loop start, because a huge count could
    // wrap the 32-bit product. An inner node may have 0 keys, leaving it one child, but a leaf
    // needs at least one entry.
    if (leaf ? node.count == 0 || node.count > kMaxLeafEntries : node.count > kMaxInnerKeys)
        return f.Fail(at + ": " + std::to_string(node.count) + (leaf ? " entries" : " keys"));
    for (uint32_t i = used; i < kTmcNodeSize; ++i)
        if (f.U8(offset + i) != 0)
            return f.Fail(at + ": byte " + std::to_string(i) + " after the content is not 0");
    // any tells whether a key has been seen yet; without it a first key of 0 would fail against
    // the initial lastKey of 0.
    auto inRange = [&](uint32_t key) { return key >= low && (high == 0 || key < high) && (!any || key > lastKey); };
    if (leaf) {
        for (uint32_t k = 0; k < node.count; ++k) {
            const uint64_t e = offset + 4 + 6ull * k;
            const uint32_t key = f.U16(e);
            if (!inRange(key))
                return f.Fail(at + ": key " + std::to_string(key) + " out of order");
            if (f.U8(e + 5) != 0)
                return f.Fail(at + ": entry " + std::to_string(k) + " byte 5 is not 0");
            // A leaf entry is the code (2 bytes), the unit index (2), the element index (1) and a
            // zero byte.
            t.locations[key] = {f.U16(e + 2), f.U8(e + 4)};
            lastKey = key;
            any = true;
        }
        return true;
    }
    // Child i holds the keys from key i (low for child 0) up to key i + 1.
    std::vector<uint32_t> keys = {low}, children = {f.U32(offset + 4)};
    for (uint32_t i = 0; i < node.count; ++i) {
        keys.push_back(f.U16(offset + 8 + 6ull * i));
        children.push_back(f.U32(offset + 10 + 6ull * i));
        if (keys.back() <= keys[keys.size() - 2] && i > 0)
            return f.Fail(at + ": keys not ascending");
    }
    for (size_t i = 0; i < children.size(); ++i) {
        // The next key closes a child's range; the last child inherits the parent's upper bound.
        // With keys 100 and 200 under a root, the children cover 0-99, 100-199 and 200 upwards.
        const uint32_t below = i + 1 < keys.size() ? keys[i + 1] : high;
        if (!WalkTree(f, children[i], level - 1, keys[i], below, t, lastKey, any))
            return false;
    }
    return true;
}

// Reads two zero-terminated strings in a row. Returns false when end comes before a terminator,
// and then next is left unset.
bool ReadNames(const TmcBytes& f, uint64_t at, uint64_t end, std::string& first, std::string& second, uint64_t& next)
{
    for (std::string* s : {&first, &second}) {
        s->clear();
        while (true) {
            if (at >= end)
                return false;
            const uint8_t c = uint8_t(f.U8(at++));
            if (c == 0)
                break;
            s->push_back(char(c));
        }
    }
    next = at;
    return true;
}

// Decodes count references and moves at past them. It does no bounds check, so the caller must
// have made sure that 2 bytes per plain reference or 3 per junction reference are there.
bool EdgeRefs(const TmcBytes& f, uint64_t& at, uint32_t count, bool junction, const std::vector<uint32_t>& clusters,
              std::vector<TmcEdgeRef>& out, const std::string& where)
{
    for (uint32_t i = 0; i < count; ++i) {
        TmcEdgeRef r;
        uint32_t bits = 0;
        if (junction) {
            r.ramp = f.U8(at);
            bits = f.U8(at + 1);
            r.index = f.U8(at + 2);
            r.exit = (bits & 2) != 0;
            at += 3;
        } else {
            bits = f.U8(at);
            r.index = f.U8(at + 1);
            r.internal = (bits & 2) != 0;
            at += 2;
        }
        r.directionAB = (bits & 1) != 0;
        // Bits 2-7 index the unit's cluster array. For example, 0x0B sets directionAB and the exit
        // or internal bit, and picks cluster 2.
        const uint32_t cluster = bits >> 2;
        if (cluster >= clusters.size())
            return f.Fail(where + ": edge reference to cluster " + std::to_string(cluster) + " of " +
                          std::to_string(clusters.size()));
        r.clusterKey = clusters[cluster];
        out.push_back(r);
    }
    return true;
}

// Expects u.offset and u.size to be set and fills in the rest. The unit is laid out as cluster
// keys, 4-byte element headers, element bodies and the linear reference block.
bool ReadTmcUnit(const TmcBytes& f, uint32_t number, TmcUnit& u)
{
    const std::string at = "unit " + std::to_string(number) + " at " + std::to_string(u.offset);
    if (u.size == 0 || u.size > kMaxUnitSize)
        return f.Fail(at + ": " + std::to_string(u.size) + " bytes");
    if (!f.Need(u.offset, u.size, at))
        return false;
    const uint64_t base = u.offset, end = base + u.size;
    const uint32_t c = f.U8(base);
    // The extra 4 bytes make sure one element header can be read, since the number of elements is
    // worked out from the first one.
    if (c > kMaxClusters || 1 + 3 * c + 4 > u.size)
        return f.Fail(at + ": cluster array of " + std::to_string(c) + " keys");
    for (uint32_t i = 0; i < c; ++i)
        u.clusters.push_back(f.U24(base + 1 + 3 * i));
    const uint32_t head = 1 + 3 * c;
    // The low 3 bits of the header word are the kind, the upper 13 the offset from the unit's
    // start.
    const uint32_t firstOffset = f.U16(base + head) >> 3;
    if (firstOffset <= head || (firstOffset - head) % 4 != 0 || firstOffset > u.size)
        return f.Fail(at + ": the first element does not start after the header");
    // The element count is not stored; it follows from where the first body begins. With 2
    // clusters head is 7, and a first offset of 19 gives (19 - 7) / 4 = 3 elements.
    const uint32_t count = (firstOffset - head) / 4;
    std::vector<uint32_t> distances(count, 0); // of the value elements' linear references
    uint32_t expected = firstOffset;
    for (uint32_t i = 0; i < count; ++i) {
        const std::string where = at + " element " + std::to_string(i);
        const uint64_t h = base + head + 4 * i;
        TmcElement e;
        e.kind = f.U16(h) & 7;
        e.offset = f.U16(h) >> 3;
        e.next = int8_t(f.U8(h + 2));
        e.previous = int8_t(f.U8(h + 3));
        if (e.kind > 6)
            return f.Fail(where + ": kind " + std::to_string(e.kind));
        // Bodies must follow each other without gaps or overlaps, so each offset has to equal the
        // end of the body before it.
        if (e.offset != expected)
            return f.Fail(where + ": starts at " + std::to_string(e.offset) + ", not at " + std::to_string(expected));
        // next and previous are signed steps from this element's own index; 0 points back at the
        // element itself.
        if (int64_t(i) + e.next < 0 || int64_t(i) + e.next >= count || int64_t(i) + e.previous < 0 ||
            int64_t(i) + e.previous >= count)
            return f.Fail(where + ": a delta leaves the header");
        uint64_t p = base + e.offset;
        // Kinds 0-3 carry a full body, kinds 4-6 just a 16-bit reference.
        e.value = e.kind <= 3;
        if (!e.value) {
            if (p + 2 > end)
                return f.Fail(where + ": runs past the unit");
            e.reference = f.U16(p);
            p += 2;
        } else {
            if (p + 8 > end)
                return f.Fail(where + ": runs past the unit");
            const uint32_t distance = f.U16(p);
            const uint32_t nPrevious = f.U8(p + 2), nNext = f.U8(p + 4), junctions = f.U8(p + 7);
            e.previousCounter = f.U8(p + 3);
            e.nextCounter = f.U8(p + 5);
            e.flags = f.U8(p + 6);
            if ((e.flags & 0xE4) != 0 || (junctions & 0xC0) != 0)
                return f.Fail(where + ": unused bits set");
            // Bit 0 announces a code and must be set exactly when bit 3 or bit 4 is.
            if (((e.flags & 1) != 0) != ((e.flags & 0x18) != 0))
                return f.Fail(where + ": the code flag does not agree with the cut flags");
            // The smallest size the body can have, with a name counted as its terminator alone.
            // Two previous edges, one next edge and junctions 0x0A (2 positive, 1 negative) need 8
            // + 6 + 9 = 23 bytes. This check covers the unchecked reads in EdgeRefs and of the
            // code.
            const uint64_t need = 8 + 2ull * (nPrevious + nNext) + 3ull * ((junctions & 7) + (junctions >> 3)) +
                                  ((e.flags & 1) ? 2 : 0) + ((e.flags & 2) ? 1 : 0);
            if (p + need > end)
                return f.Fail(where + ": runs past the unit");
            uint64_t q = p + 8;
            if (!EdgeRefs(f, q, nPrevious, false, u.clusters, e.fromPrevious, where) ||
                !EdgeRefs(f, q, nNext, false, u.clusters, e.toNext, where) ||
                !EdgeRefs(f, q, junctions & 7, true, u.clusters, e.posJunctions, where) ||
                !EdgeRefs(f, q, junctions >> 3, true, u.clusters, e.negJunctions, where))
                return false;
            if (e.flags & 1) {
                e.hasCode = true;
                e.code = f.U16(q);
                q += 2;
            }
            if (e.flags & 2) {
                e.hasName = true;
                while (true) {
                    if (q >= end)
                        return f.Fail(where + ": name without its end");
                    const uint8_t ch = uint8_t(f.U8(q++));
                    if (ch == 0)
                        break;
                    e.name.push_back(char(ch));
                }
            }
            p = q;
            // A distance of 0 means no linear reference. Others are resolved after the loop,
            // because the block's start is known only once the last element has been read.
            e.hasLinear = distance != 0;
            distances[i] = distance;
        }
        expected = uint32_t(p - base);
        u.elements.push_back(e);
    }
    // The linear reference block: pairs of names from the end of the last element to the unit's.
    std::set<uint32_t> entries;
    uint64_t p = base + expected;
    while (p < end) {
        std::string a, b;
        // Remembers where each pair starts, so that a distance leading into the middle of a name
        // is refused below.
        entries.insert(uint32_t(p - base));
        if (!ReadNames(f, p, end, a, b, p))
            return f.Fail(at + ": linear reference block does not end with the unit");
    }
    for (size_t i = 0; i < u.elements.size(); ++i) {
        TmcElement& e = u.elements[i];
        if (!e.value || !e.hasLinear)
            continue;
        // The distance counts from the element's own start, not from the unit's. Several elements
        // may share one entry.
        const uint32_t entry = e.offset + distances[i];
        uint64_t next = 0;
        if (entries.count(entry) == 0 || !ReadNames(f, base + entry, end, e.linearFirst, e.linearSecond, next))
            return f.Fail(at + " element " + std::to_string(i) + ": linear reference distance leads to no entry");
    }
    return true;
}

} // namespace

// table holds 2 head bytes and 13 bytes per entry, while the offsets in it point into file. On
// failure, out keeps the tables completed before the bad one.
bool ReadTmcTables(const std::vector<uint8_t>& file, const std::vector<uint8_t>& table, TmcCountry& out,
                   std::string& error)
{
    out = TmcCountry();
    TmcBytes t{table, error};
    if (!t.Need(0, 2, "TMC table"))
        return false;
    const uint32_t n = t.U8(1);
    if (table.size() != 2 + 13ull * n)
        return t.Fail("TMC table of " + std::to_string(table.size()) + " bytes for " + std::to_string(n) + " entries");
    out.rdsCode = t.U8(0);
    if (n == 0 && out.rdsCode != 0)
        return t.Fail("TMC table without entries names RDS country code " + std::to_string(out.rdsCode));
    const TmcBytes f{file, error};
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t e = 2 + 13ull * i;
        TmcTable tt;
        tt.number = t.U8(e);
        tt.caType = t.U8(e + 1);
        tt.levels = t.U8(e + 2);
        tt.root = t.U32(e + 3);
        tt.arrayOffset = t.U32(e + 7);
        tt.arraySize = t.U16(e + 11);
        const std::string at = "table " + std::to_string(tt.number);
        if (tt.caType > 2)
            return t.Fail(at + ": conditional access type " + std::to_string(tt.caType));
        if (tt.levels == 0 || tt.levels > kMaxLevels)
            return t.Fail(at + ": " + std::to_string(tt.levels) + " B-tree levels");
        uint32_t last = 0;
        bool any = false;
        // Bounds 0 and 0 leave the root's key range open, as a high of 0 means no upper limit.
        if (!WalkTree(f, tt.root, tt.levels, 0, 0, tt, last, any))
            return false;
        // The block array: u16 u, u32 offset of unit 0, u ends of 24 bits.
        if (!f.Need(tt.arrayOffset, tt.arraySize, at + " block array") || tt.arraySize < 6)
            return f.Fail(at + ": block array of " + std::to_string(tt.arraySize) + " bytes");
        const uint32_t units = f.U16(tt.arrayOffset);
        if (tt.arraySize != 6 + 3 * units)
            return f.Fail(at + ": block array of " + std::to_string(tt.arraySize) + " bytes for " +
                          std::to_string(units) + " units");
        const uint32_t first = f.U32(tt.arrayOffset + 2);
        uint32_t start = 0;
        for (uint32_t k = 0; k < units; ++k) {
            TmcUnit u;
            // Unit ends are cumulative from unit 0's start: ends 100 and 250 give sizes 100 and
            // 150, the second unit starting at first + 100.
            const uint32_t unitEnd = f.U24(tt.arrayOffset + 6 + 3 * k);
            if (unitEnd <= start)
                return f.Fail(at + ": unit " + std::to_string(k) + " ends before it starts");
            u.offset = first + start;
            u.size = unitEnd - start;
            if (!ReadTmcUnit(f, k, u)) {
                error = at + " " + error;
                return false;
            }
            tt.units.push_back(u);
            start = unitEnd;
        }
        // Every tree entry names a value element, and every value element has one entry.
        std::set<std::pair<uint32_t, uint32_t>> named;
        for (const auto& [code, place] : tt.locations) {
            // The order of these tests matters: both indexes must be proved in range before the
            // element is looked at.
            if (place.first >= tt.units.size() || place.second >= tt.units[place.first].elements.size() ||
                !tt.units[place.first].elements[place.second].value)
                return f.Fail(at + ": location " + std::to_string(code) + " names no value element");
            if (!named.insert(place).second)
                return f.Fail(at + ": location " + std::to_string(code) + " names an element another code names");
        }
        // The reverse direction. A tree entry has one byte for the element index, so a value
        // element at index 256 or above cannot be named and fails here.
        for (size_t k = 0; k < tt.units.size(); ++k)
            for (size_t j = 0; j < tt.units[k].elements.size(); ++j)
                if (tt.units[k].elements[j].value && named.count({uint32_t(k), uint32_t(j)}) == 0)
                    return f.Fail(at + ": unit " + std::to_string(k) + " element " + std::to_string(j) +
                                  " is in no B-tree entry");
        out.tables.push_back(tt);
    }
    return true;
}

// Searches the file bytes themselves and does not consult table.locations. When the code is not
// found, unit and element stay unchanged.
bool FindTmcLocation(const std::vector<uint8_t>& file, const TmcTable& table, uint32_t code, uint32_t& unit,
                     uint32_t& element)
{
    std::string error;
    const TmcBytes f{file, error};
    uint32_t node = table.root;
    for (uint32_t level = table.levels; level > 1; --level) {
        if (!f.Need(node, kTmcNodeSize, "node"))
            return false;
        // The largest i whose key is at most the code; child 0 below key 1.
        uint32_t child = f.U32(node + 4);
        const uint32_t n = f.U32(node);
        // Ascending keys make the last match the right one: with keys 100 and 200, code 150 ends
        // at child 1 and code 200 at child 2. The kMaxInnerKeys limit keeps the reads inside the
        // node whatever count is stored.
        for (uint32_t i = 0; i < n && i < kMaxInnerKeys; ++i)
            if (f.U16(node + 8 + 6ull * i) <= code)
                child = f.U32(node + 10 + 6ull * i);
        node = child;
    }
    // With 0 levels the loop above does not run, and the root must not be taken for a leaf.
    if (table.levels == 0 || !f.Need(node, kTmcNodeSize, "leaf"))
        return false;
    const uint32_t m = f.U32(node);
    for (uint32_t k = 0; k < m && k < kMaxLeafEntries; ++k)
        if (f.U16(node + 4 + 6ull * k) == code) {
            unit = f.U16(node + 6 + 6ull * k);
            element = f.U8(node + 8 + 6ull * k);
            return true;
        }
    return false;
}

} // namespace qvftest
