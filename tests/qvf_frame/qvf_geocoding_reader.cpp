/*
 * Decodes the geocoding block into countries with their areas, units, streets, name keys and TMC
 * tables. ReadGeocoding goes from the world record to each country record, where ReadIndex first
 * lists the clusters; ReadCluster later fills them through ReadArea, ReadUnit and ReadStreetSet.
 * Country offsets count within the block and record offsets within their cluster, while index
 * nodes, clusters and the countries' name indexes are placed by absolute file offset. Span bounds
 * the reads within a part and writes into the caller's error string. A failure travels up as
 * false, and the countries finished before it stay in the output.
 */
#include "qvf_geocoding_reader.h"

#include <cstdio>

namespace qvftest {

namespace {

// A node must have all 4000 bytes in the file even if it is partly filled. That leaves room for
// 199 leaf entries (4 + 20 * 199 = 3984) or 499 keys in an inner node (8 + 8 * 499 = 4000).
constexpr uint32_t kNodeSize = 4000;

// A window on the file bytes with positions counted from base. U8, U16 and U32 do not check
// anything, so Need must have covered their bytes first. Since b and error are references, a Span
// must not outlive them, and even its const methods can set the error.
struct Span {
    const std::vector<uint8_t>& b;
    uint64_t base, size;
    std::string& error;
    bool Need(uint64_t at, uint64_t n, const char* field) const
    {
        // Both ends are tested because the part's size comes from the file too and may claim more
        // than the file holds.
        if (at + n > size || base + at + n > b.size()) {
            error = std::string(field) + ": passes its part (" + std::to_string(at + n) + " > " +
                    std::to_string(size) + ")";
            return false;
        }
        return true;
    }
    uint32_t U8(uint64_t at) const { return b[base + at]; }
    uint32_t U16(uint64_t at) const { return b[base + at] | (b[base + at + 1] << 8); }
    uint32_t U32(uint64_t at) const { return U16(at) | (U16(at + 2) << 16); }
    // A zero-ended text at at; false when it has no end within the part.
    bool Text(uint64_t& at, std::string& out, const char* field) const
    {
        out.clear();
        while (true) {
            if (!Need(at, 1, field))
                return false;
            // The position moves past the ending zero as well, so the caller can read the next
            // item from it.
            const uint8_t c = uint8_t(U8(at++));
            if (c == 0)
                return true;
            out.push_back(char(c));
        }
    }
    // The list ends with a zero byte where the next name would start, so an empty name cannot
    // occur in it. With multi set, each name is followed by its language bytes; without it,
    // languages stays empty.
    bool Names(uint64_t at, bool multi, std::vector<GeoName>& out) const
    {
        out.clear();
        while (true) {
            if (!Need(at, 1, "name block"))
                return false;
            if (U8(at) == 0)
                return true;
            GeoName n;
            if (!Text(at, n.text, "name"))
                return false;
            while (multi) {
                if (!Need(at, 1, "language byte"))
                    return false;
                const uint32_t l = U8(at++);
                // The low seven bits are the language and the top bit says that another byte
                // follows: 0x82 0x05 gives the languages 2 and 5. The value 127 is turned into 0.
                n.languages.push_back((l & 0x7F) == 127 ? 0 : int(l & 0x7F));
                if ((l & 0x80) == 0)
                    break;
            }
            out.push_back(n);
        }
    }
};

// budget: the bytes of the nodes still to be read. Every node of the index lies in the file once,
// so a damaged index whose children name the same nodes again and again runs out of them instead
// of reading, and keeping, without end.
bool ReadIndex(const std::vector<uint8_t>& b, uint32_t node, uint32_t level, std::vector<GeoCluster>& out,
               uint64_t& budget, std::string& error)
{
    Span s{b, node, kNodeSize, error};
    if (!s.Need(0, kNodeSize, "index node"))
        return false;
    // The level counts down to 1 at the leaves, so this limit also bounds the depth of the
    // recursion.
    if (level == 0 || level > 8) {
        error = "index: bad height";
        return false;
    }
    // A file of 16764 bytes has room for four nodes, so the fifth read ends here.
    if (budget < kNodeSize) {
        char at[16];
        std::snprintf(at, sizeof at, "0x%08X", node);
        error = std::string("index: its nodes, the one at ") + at +
                " among them, are read more often than the file has bytes for";
        return false;
    }
    budget -= kNodeSize;
    if (level == 1) {
        const uint32_t n = s.U32(0);
        // The count is checked against the node before the loop, in 64 bits; afterwards the 32-bit
        // positions below cannot overflow.
        if (!s.Need(4, 20ull * n, "index leaf"))
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            GeoCluster c;
            c.id = s.U32(4 + 20 * i);
            c.offset = s.U32(8 + 20 * i);
            c.length = s.U32(12 + 20 * i);
            c.indexLength = s.U32(16 + 20 * i);
            c.unitLength = s.U32(20 + 20 * i);
            out.push_back(c);
        }
        return true;
    }
    // With m keys there are m + 1 children: the first at 4, the others at 12 + 8 * i, each behind
    // its key. The keys are not looked at, since every child is visited, in stored order.
    const uint32_t m = s.U32(0);
    if (!s.Need(8, 8ull * m, "index inner node"))
        return false;
    if (!ReadIndex(b, s.U32(4), level - 1, out, budget, error))
        return false;
    for (uint32_t i = 0; i < m; ++i)
        if (!ReadIndex(b, s.U32(12 + 8 * i), level - 1, out, budget, error))
            return false;
    return true;
}

bool ReadArea(const Span& c, uint32_t at, bool alternative, bool multi, GeoArea& a)
{
    if (!c.Need(at, 18, "area record"))
        return false;
    const uint32_t w = c.U16(at);
    // In a normal record the word holds two things: 0x0016 is kind 2 with parent index 5. In the
    // alternative form all 16 bits are the parent index, and kind -1 marks the area as such.
    a.kind = alternative ? -1 : int(w & 3);
    a.parentIndex = alternative ? w : w >> 2;
    a.parentCluster = c.U16(at + 2);
    a.centerX = int32_t(c.U32(at + 4));
    a.centerY = int32_t(c.U32(at + 8));
    a.indexOffset = c.U32(at + 12);
    a.indexLength = c.U16(at + 16);
    uint64_t names = at + 18;
    // Only the alternative form and kind 2 have a rectangle and a unit count. For the other kinds
    // the names start right at 18, so this position has to follow every optional part.
    if (alternative || a.kind == 2) {
        if (!c.Need(at + 18, 18, "area rectangle and unit count"))
            return false;
        for (int i = 0; i < 4; ++i)
            a.rect[i] = int32_t(c.U32(at + 18 + 4 * i));
        const uint32_t n = c.U16(at + 34);
        if (alternative) {
            if (!c.Need(at + 36, 4ull * n, "unit references"))
                return false;
            for (uint32_t j = 0; j < n; ++j)
                a.unitRefs.emplace_back(c.U16(at + 36 + 4 * j), c.U16(at + 38 + 4 * j));
            names = at + 36 + 4ull * n;
        } else if (n == 0) {
            // Without units the four bytes in front of the unit table are missing too, so the
            // names follow the count directly.
            names = at + 36;
        } else {
            // The four bytes behind the count are stepped over, then each unit has a 3-byte end:
            // two units have theirs at 40 and 43, and the names start at 46. The ends are running
            // totals, which ReadCluster turns into sizes.
            if (!c.Need(at + 36, 4 + 3ull * n, "unit table"))
                return false;
            for (uint32_t j = 0; j < n; ++j)
                a.unitEnds.push_back(c.U16(at + 40 + 3 * j) | (c.U8(at + 42 + 3 * j) << 16));
            names = at + 40 + 3ull * n;
        }
    }
    return c.Names(names, multi, a.names);
}

// The street set of a unit: S simple, C complex streets, R cluster references (u24 each), then
// the simple (2 bytes) and complex (5 bytes) tables and the edge lists.
bool ReadStreetSet(const Span& c, uint64_t at, uint64_t size, std::vector<GeoStreet>& out)
{
    out.clear();
    if (size == 0)
        return true;
    if (size < 3) {
        c.error = "street set shorter than its counts";
        return false;
    }
    if (!c.Need(at, size, "street set"))
        return false;
    const uint32_t s = c.U8(at), n = c.U8(at + 1), r = c.U8(at + 2);
    // Positions within the set: two references, three simple streets and one complex street put
    // the simple table at 9, the complex one at 15 and the edge lists at 20.
    const uint64_t simple = 3 + 3ull * r, complex = simple + 2ull * s, lists = complex + 5ull * n;
    if (lists > size) {
        c.error = "street set: its tables pass the set";
        return false;
    }
    // Joins a cluster key of three bytes with the edge's position in that cluster: key 0x000102
    // and position 7 give 0x00010207. The reference is checked here, so the callers may pass it as
    // stored.
    auto edge = [&](uint32_t position, uint32_t ref, GeoStreet& street) {
        if (ref >= r) {
            c.error = "street set: cluster reference " + std::to_string(ref) + " of " + std::to_string(r);
            return false;
        }
        const uint32_t key = c.U16(at + 3 + 3ull * ref) | (c.U8(at + 5 + 3ull * ref) << 16);
        street.edges.push_back(key << 8 | position);
        return true;
    };
    for (uint32_t i = 0; i < s; ++i) {
        GeoStreet street;
        const uint64_t p = at + simple + 2ull * i;
        // The second byte holds both the reference, in its low four bits, and the flag, so a
        // simple street can reach only the first 16 cluster references.
        street.flag = (c.U8(p + 1) & 0x10) != 0;
        if (!edge(c.U8(p), c.U8(p + 1) & 0x0F, street))
            return false;
        out.push_back(street);
    }
    for (uint32_t j = 0; j < n; ++j) {
        GeoStreet street;
        street.complex = true;
        const uint64_t p = at + complex + 5ull * j;
        const uint32_t b = c.U8(p);
        street.flag = (b & 0x40) != 0;
        street.value4 = (b >> 2) & 0x0F;
        street.value2 = b & 0x03;
        if (!edge(c.U8(p + 1), c.U8(p + 2), street))
            return false;
        // With the top bit clear the last two bytes are a second edge. With it set they are a
        // word: if odd, its upper 15 bits are a position in the edge lists, so 0x000D starts at
        // byte 6; if even, the street has just the one edge.
        if ((b & 0x80) == 0) {
            if (!edge(c.U8(p + 3), c.U8(p + 4), street))
                return false;
        } else if ((c.U16(p + 3) & 1) != 0) {
            // A list has no stored length: the top bit of an entry's second byte says that another
            // follows. The bound is therefore tested before each entry, or a damaged list would
            // run on past the set.
            for (uint64_t e = lists + (c.U16(p + 3) >> 1);; e += 2) {
                if (e + 2 > size) {
                    c.error = "street set: an edge list passes the set";
                    return false;
                }
                if (!edge(c.U8(at + e), c.U8(at + e + 1) & 0x7F, street))
                    return false;
                if ((c.U8(at + e + 1) & 0x80) == 0)
                    break;
            }
        }
        out.push_back(street);
    }
    return true;
}

bool ReadUnit(const Span& c, uint32_t at, uint32_t size, GeoUnit& u)
{
    if (!c.Need(at, 11, "unit record"))
        return false;
    u.cluster = c.U16(at);
    u.index = c.U16(at + 2);
    u.localIndexOffset = c.U32(at + 4);
    u.localIndexLength = c.U16(at + 8);
    const uint32_t flag = c.U8(at + 10), kind = flag & 0x0F, length = flag >> 4;
    if (!c.Need(at + 11, length, "postal code"))
        return false;
    // These kinds store the code as a little-endian number of kind + 2 bytes: flag byte 0x31 means
    // kind 1 with three bytes, and 39 30 00 gives "12345". The text has no leading zeros. Kind 3
    // stores the characters themselves.
    if (kind <= 2) {
        if (length != kind + 2)
            return false;
        uint32_t v = 0;
        for (uint32_t i = 0; i < length; ++i)
            v |= c.U8(at + 11 + i) << (8 * i);
        u.zip = std::to_string(v);
    } else if (kind == 3) {
        for (uint32_t i = 0; i < length; ++i)
            u.zip.push_back(char(c.U8(at + 11 + i)));
    } else {
        c.error = "postal code of kind " + std::to_string(kind);
        return false;
    }
    u.recordOffset = at;
    u.streetSetOffset = at + 11 + length;
    // This must come before the street set's size is worked out, because the unsigned subtraction
    // would wrap to a huge size.
    if (length + 11 > size) {
        c.error = "unit record shorter than its postal code";
        return false;
    }
    u.size = size;
    return ReadStreetSet(c, u.streetSetOffset, size - 11 - length, u.streets);
}

// Expects the id, offset and lengths that ReadIndex has put into g and fills in the rest. Bit 0 of
// the flags says that names carry language bytes, bit 2 that the cluster is one area in the
// alternative form.
bool ReadCluster(const std::vector<uint8_t>& b, GeoCluster& g, std::string& error)
{
    Span c{b, g.offset, g.length, error};
    if (!c.Need(0, 1, "cluster flags"))
        return false;
    g.flags = uint8_t(c.U8(0));
    const bool multi = (g.flags & 1) != 0;
    // A street index lies in the cluster, its further clusters behind its head up to the units.
    auto index = [&](uint32_t offset, uint32_t length, uint32_t end, bool local, std::vector<IndexKey>& keys) {
        if (length == 0)
            return true;
        // The sum is made in 64 bits so that it cannot wrap, and it keeps end - offset below from
        // going negative.
        if (offset + uint64_t(length) > end) {
            error = "a street index passes its cluster";
            return false;
        }
        return ReadNameIndex(b, g.offset + uint64_t(offset), length, end - offset,
                             local ? IndexNodes::kLocalStreets : IndexNodes::kAreaStreets, keys, error);
    };
    // In this form the area record stands right behind the flags, without a count or offset table.
    // No units are read, so its street index may reach up to the cluster's end.
    if ((g.flags & 4) != 0) {
        GeoArea a;
        if (!ReadArea(c, 1, true, multi, a) || !index(a.indexOffset, a.indexLength, g.length, false, a.streetKeys))
            return false;
        g.areas.push_back(a);
        return true;
    }
    if (!c.Need(1, 2, "record count"))
        return false;
    const uint32_t n = c.U16(1);
    if (!c.Need(3, 2ull * n, "record offsets"))
        return false;
    // The units take the last unitLength bytes: in a cluster of 1000 bytes with 300 for units they
    // start at 700, and the street indexes must end by there.
    const uint32_t unitsAt = g.length - g.unitLength;
    for (uint32_t i = 0; i < n; ++i) {
        GeoArea a;
        // Record offsets count from the byte behind the flags, so a stored 20 means position 21 in
        // the cluster.
        if (!ReadArea(c, 1 + c.U16(3 + 2 * i), false, multi, a))
            return false;
        if (a.kind == 2) {
            // Unit records of the kind-2 areas follow each other from unitsAt, in area order.
            uint32_t first = unitsAt;
            // Relies on the size that ReadUnit stores, and must run before this area's own units
            // are added, because their ends count from this start.
            for (const GeoUnit& u : g.units)
                first += u.size;
            uint32_t start = 0;
            // Each end is also the next start: ends 40 and 100 give units of 40 and 60 bytes. A
            // falling end is refused, as the size would wrap.
            for (uint32_t end : a.unitEnds) {
                GeoUnit u;
                if (end < start || !ReadUnit(c, first + start, end - start, u))
                    return false;
                g.units.push_back(u);
                start = end;
            }
        }
        if (!index(a.indexOffset, a.indexLength, unitsAt, false, a.streetKeys))
            return false;
        g.areas.push_back(a);
    }
    // The local indexes lie in front of the units like those of the areas, so they have the same
    // limit.
    for (GeoUnit& u : g.units)
        if (!index(u.localIndexOffset, u.localIndexLength, unitsAt, true, u.localKeys))
            return false;
    return true;
}

} // namespace

// A file without the block fails here at the world record, since its part has no bytes; a caller
// for whom that is no error tests geocodingLength first, as the dumps do.
bool ReadGeocoding(QVFFileReader& r, std::vector<GeoCountry>& countries, std::string& error)
{
    countries.clear();
    Header h;
    if (!r.ReadHeader(h)) {
        error = r.Error();
        return false;
    }
    const std::vector<uint8_t>& b = r.Bytes();
    Span w{b, h.geocodingOffset, h.geocodingLength, error};
    if (!w.Need(0, 3, "world record"))
        return false;
    if (w.U8(0) != 1) {
        error = "world record: byte 0 is not 1";
        return false;
    }
    const uint32_t n = w.U16(1);
    if (!w.Need(3, 2ull * n, "world offsets"))
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = 1 + w.U16(3 + 2 * i);
        // No country length is stored: a country ends where the next one starts, and the last one
        // ends with the block.
        const uint32_t end = i + 1 < n ? 1 + w.U16(5 + 2 * i) : h.geocodingLength;
        Span c{b, h.geocodingOffset + at, end - at, error};
        // The order of the offsets is tested first, because with end below at the size given to
        // the Span has wrapped and Need could not be relied on.
        if (end < at || !c.Need(0, 72, "country record"))
            return false;
        GeoCountry g;
        g.rdsCode = uint8_t(c.U8(18));
        g.id = uint8_t(c.U8(19));
        g.flags = uint8_t(c.U8(24));
        g.language = uint8_t(c.U8(25));
        for (int k = 0; k < 4; ++k)
            g.rect[k] = int32_t(c.U32(26 + 4 * k));
        g.height = c.U32(42);
        g.root = c.U32(46);
        for (int k = 0; k < 3; ++k) {
            g.sections[k][0] = c.U32(50 + 6 * k);
            g.sections[k][1] = c.U16(54 + 6 * k);
        }
        // The TMC table is two bytes and 13 for each entry, so one entry makes 15. The two bytes
        // more in the check below are the count of 8-byte items behind it.
        const uint32_t tmc = 2 + 13 * c.U8(69);
        if (!c.Need(68, tmc + 2, "TMC table"))
            return false;
        for (uint32_t k = 0; k < tmc; ++k)
            g.tmcTable.push_back(uint8_t(c.U8(68 + k)));
        if (!ReadTmcTables(b, g.tmcTable, g.tmc, error)) {
            error = "country " + std::to_string(g.id) + ": " + error;
            return false;
        }
        // Steps over the 8-byte items, which are not kept: one TMC entry and three items lead to
        // 68 + 15 + 2 + 24 = 109.
        uint64_t at2 = 68 + tmc + 2 + 8ull * c.U16(68 + tmc);
        if ((g.flags & 0x20) != 0) {
            // The abbreviations up to an empty one, then a section (u32 offset, u16 length) each.
            while (true) {
                GeoState state;
                if (!c.Text(at2, state.abbreviation, "state abbreviations"))
                    return false;
                if (state.abbreviation.empty())
                    break;
                g.states.push_back(state);
            }
            if (g.states.empty()) {
                error = "country record: flag bit 5 set but no state";
                return false;
            }
            // The sections stand behind the whole list of abbreviations, in the same order, hence
            // a second pass.
            for (GeoState& state : g.states) {
                if (!c.Need(at2, 6, "state section"))
                    return false;
                state.offset = c.U32(at2);
                state.length = c.U16(at2 + 4);
                at2 += 6;
            }
        }
        // An empty word ends each list. A list without words is kept as an empty one, so a
        // position in wordLists always means the same list.
        for (int list = 0; list < 3; ++list) {
            std::vector<std::string> words;
            while (true) {
                std::string word;
                if (!c.Text(at2, word, "word list"))
                    return false;
                if (word.empty())
                    break;
                words.push_back(word);
            }
            g.wordLists.push_back(words);
        }
        // The names follow; their form (the country's language flag) is not stored: not read.
        uint64_t indexBudget = b.size();
        // This gives the clusters only their place and lengths; their contents are read at the end
        // of the loop. The budget starts afresh for each country.
        if (!ReadIndex(b, g.root, g.height, g.clusters, indexBudget, error))
            return false;
        // The name indexes: their further clusters follow the head, checked up to the file's end.
        auto names = [&](uint32_t offset, uint32_t length, std::vector<IndexKey>& keys, const char* which) {
            if (length == 0)
                return true;
            // The offset is tested first so that b.size() - offset cannot wrap. That test sets no
            // error text, which is why a message is supplied below.
            if (offset >= b.size() || !ReadNameIndex(b, offset, length, b.size() - offset, IndexNodes::kCity, keys,
                                                     error)) {
                error = "country " + std::to_string(g.id) + ", " + which + ": " +
                        (error.empty() ? "passes the file" : error);
                return false;
            }
            return true;
        };
        if (!names(g.sections[0][0], g.sections[0][1], g.cityKeys, "city-name index") ||
            !names(g.sections[1][0], g.sections[1][1], g.zipKeys, "zip index"))
            return false;
        for (const GeoState& state : g.states) {
            // The list is added before it is read, so stateKeys keeps one list per state in the
            // order of states, empty for a state without an index.
            g.stateKeys.emplace_back();
            if (!names(state.offset, state.length, g.stateKeys.back(), "state index"))
                return false;
        }
        for (GeoCluster& cl : g.clusters)
            if (!ReadCluster(b, cl, error)) {
                // Some checks, such as the one for falling unit ends, return false without a text,
                // so the cluster's id is reported instead.
                if (error.empty())
                    error = "cluster " + std::to_string(cl.id) + " does not read";
                return false;
            }
        // A country is added only once all its parts have been read.
        countries.push_back(g);
    }
    return true;
}

} // namespace qvftest
