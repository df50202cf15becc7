/*
 * Reads the map display part of a map file and checks it while doing so. ReadMapBlock drives the
 * rest: it takes the header and section table from the file reader, reads the zoom table, collects
 * each level's R-tree leaves, then fetches every cluster a leaf entry names, decompresses it if
 * needed and decodes it into polygons, edges and points. Clusters must follow the zoom table
 * without gaps, level after level, so the order of the walk is itself part of the check. The first
 * damage ends the reading with a message.
 */
#include "qvf_map_reader.h"

#include <lzma.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qvftest {

namespace {

// Get16 and Get32 read little-endian values without any bounds check; callers must have checked
// the length first.
uint16_t Get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool Fail(std::string& error, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Returns false so that a caller can set the message and leave in one statement. Messages are cut
// at 255 characters.
bool Fail(std::string& error, const char* format, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    error = buf;
    return false;
}

// Four 32-bit rectangle sides, a 32-bit offset, a 16-bit size and a 16-bit id: 16 + 4 + 2 + 2 = 24
// bytes. With its 12-byte head, a full leaf takes 12 + 24 * 340 = 8172 bytes.
constexpr uint32_t kLeafEntrySize = 24;
constexpr uint32_t kLeafCapacity = 340;

} // namespace

// A wrong length leaves all words zero; a failed read leaves the words before it filled. The 32 is
// written out because words is a pointer here, so sizeof would give the pointer's size.
bool ReadMapZoomTable(QVFFileReader& r, uint32_t offset, uint32_t length, uint32_t words[8])
{
    if (length != 32) {
        std::memset(words, 0, 32);
        return false;
    }
    for (uint32_t i = 0; i < 8; ++i)
        if (!r.U32(offset + 4 * i, words[i], "zoom table"))
            return false;
    return true;
}

namespace {

// ReadMapLeaves with the bytes of the nodes still to be read: every node of a tree lies in the
// file once, so a damaged tree whose children lead to the same nodes again and again (a few
// kilobytes can name 40^7 leaves) runs out of them instead of reading, and keeping, without end.
bool ReadMapLeavesWithin(QVFFileReader& r, uint32_t root, uint32_t height, std::vector<MapLeaf>& leaves,
                         uint64_t& budget, std::string& why)
{
    // The height falls by one per level: 1 is a leaf, and the limit of 8 bounds the recursion.
    // This return and the failed reads below leave why empty, which tells ReadMapBlock to use the
    // reader's own error text.
    if (height == 0 || height > 8)
        return false;
    if (height > 1) {
        std::vector<QVFFileReader::RChild> children;
        if (!r.ReadRTreeInner(root, children))
            return false;
        // An inner node is charged 4 bytes plus 20 per child, so one with 40 children costs 804.
        // It is charged before the descent, so nodes reached repeatedly use up the budget.
        const uint64_t size = 4 + 20ull * children.size();
        if (size > budget) {
            Fail(why, "its nodes, the one at 0x%08X among them, are read more often than the file has bytes for", root);
            return false;
        }
        budget -= size;
        for (const QVFFileReader::RChild& c : children)
            if (!ReadMapLeavesWithin(r, c.offset, height - 1, leaves, budget, why))
                return false;
        return true;
    }
    MapLeaf leaf;
    leaf.offset = root;
    uint32_t zero = 1, count = 0;
    if (!r.U32(root, zero, "map leaf word 0") || !r.U32(root + 4, leaf.previous, "map leaf previous") ||
        !r.U32(root + 8, count, "map leaf count"))
        return false;
    // An empty leaf counts as damage, so every leaf that reaches the caller has at least one
    // entry.
    if (zero != 0 || count == 0 || count > kLeafCapacity)
        return false;
    const uint64_t size = 12 + uint64_t(kLeafEntrySize) * count;
    if (size > budget) {
        Fail(why, "its nodes, the one at 0x%08X among them, are read more often than the file has bytes for", root);
        return false;
    }
    budget -= size;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t e = root + 12 + uint64_t(kLeafEntrySize) * i;
        MapLeafEntry entry;
        if (!r.I32(e, entry.rect.left, "map leaf rectangle") || !r.I32(e + 4, entry.rect.top, "map leaf rectangle") ||
            !r.I32(e + 8, entry.rect.right, "map leaf rectangle") ||
            !r.I32(e + 12, entry.rect.bottom, "map leaf rectangle") ||
            !r.U32(e + 16, entry.offset, "map leaf cluster offset") ||
            !r.U16(e + 20, entry.size, "map leaf cluster size") ||
            !r.U16(e + 22, entry.clusterId, "map leaf cluster id"))
            return false;
        leaf.entries.push_back(entry);
    }
    leaves.push_back(std::move(leaf));
    return true;
}

} // namespace

// The budget starts at the file's size. If why is given it is always overwritten, with an empty
// string when the walk succeeds or fails for a reason other than the budget.
bool ReadMapLeaves(QVFFileReader& r, uint32_t root, uint32_t height, std::vector<MapLeaf>& leaves, std::string* why)
{
    uint64_t budget = r.Bytes().size();
    std::string reason;
    const bool ok = ReadMapLeavesWithin(r, root, height, leaves, budget, reason);
    if (why != nullptr)
        *why = reason;
    return ok;
}

// Decodes one uncompressed cluster. The 31-byte header holds the boundary (0 to 15), the unit
// (16), three block counts (18, 20, 22), three end offsets (24, 26, 28) and the country count
// (30). The country codes follow, then a 4-byte type and start offset per block, then the
// elements. Kind 0 is polygons, 1 edges, 2 points. On failure, out keeps what was decoded so far.
bool DecodeMapClusterRecord(const uint8_t* p, size_t n, MapClusterRecord& out, std::string& error)
{
    out = MapClusterRecord();
    if (n < 31)
        return Fail(error, "map cluster of %zu bytes is shorter than its header", n);
    out.xMin = static_cast<int32_t>(Get32(p));
    out.yMin = static_cast<int32_t>(Get32(p + 4));
    out.xMax = static_cast<int32_t>(Get32(p + 8));
    out.yMax = static_cast<int32_t>(Get32(p + 12));
    out.unit = Get16(p + 16);
    uint32_t ends[3];
    for (int k = 0; k < 3; ++k) {
        out.blocks[k] = Get16(p + 18 + 2 * k);
        ends[k] = Get16(p + 24 + 2 * k);
    }
    // The end of the last kind is the record's own statement of its size. It is only checked here
    // not to exceed n; ReadMapBlock requires the two to be equal.
    out.size = ends[2];
    const uint32_t countries = p[30];
    // An edge name stores its country index in five bits, so no more than 32 entries could be
    // referred to.
    if (countries > 32)
        return Fail(error, "map cluster lists %u countries", countries);
    const uint64_t table = 31 + countries;
    // With 2 countries and 1, 0 and 3 blocks, the block table starts at 31 + 2 = 33 and the
    // elements at 33 + 4 * 4 = 49.
    const uint64_t start = table + 4ull * (out.blocks[0] + out.blocks[1] + out.blocks[2]);
    if (start > n || ends[0] > n || ends[1] > n || ends[2] > n)
        return Fail(error, "map cluster tables run past its %zu bytes", n);
    out.countries.assign(p + 31, p + table);
    uint64_t entry = table;
    uint64_t kindStart = start;
    for (int k = 0; k < 3; ++k) {
        if (ends[k] < kindStart)
            return Fail(error, "map cluster kind %d ends at %u before it starts", k, ends[k]);
        std::vector<std::pair<uint32_t, uint32_t>> blocks;
        for (uint32_t b = 0; b < out.blocks[k]; ++b, entry += 4)
            blocks.emplace_back(Get16(p + entry), Get16(p + entry + 2));
        for (size_t b = 0; b < blocks.size(); ++b) {
            const uint32_t from = blocks[b].second;
            // A block has no stored length: it ends where the next one of its kind starts, the
            // last one at the end of the kind.
            const uint32_t to = b + 1 < blocks.size() ? blocks[b + 1].second : ends[k];
            // Together with the test of ends against n, this keeps every block inside the record,
            // so the element code below need only compare with left.
            if ((b == 0 && from != kindStart) || from > to || to > ends[k])
                return Fail(error, "map cluster block %zu of kind %d at %u is out of order", b, k, from);
            // Each element advances by at least 5 bytes and never beyond to, so the loop ends
            // exactly at the block's end.
            for (uint32_t at = from; at < to;) {
                const uint32_t left = to - at;
                const uint8_t* e = p + at;
                if (k == 2) {
                    MapPointRecord pt;
                    pt.type = blocks[b].first;
                    // The low seven bits give the point's size in bytes, this byte included. Size
                    // 5 means no name; size 9 means 5 bytes, 3 characters and a terminating zero.
                    const uint32_t size = e[0] & 0x7F;
                    pt.capital = (e[0] & 0x80) != 0;
                    if (size < 5 || size > left)
                        return Fail(error, "map point at %u has size %u", at, size);
                    // Positions are counted in units from the cluster's lower corner: with xMin
                    // -100 and unit 10, a stored 7 gives -30. The 64-bit product cannot overflow.
                    pt.at.x = out.xMin + int64_t(Get16(e + 1)) * out.unit;
                    pt.at.y = out.yMin + int64_t(Get16(e + 3)) * out.unit;
                    if (size > 5) {
                        // The last byte must be zero before the name is read as a C string, or the
                        // read could leave the record. The length test after it refuses a zero in
                        // the middle of the name.
                        if (e[size - 1] != 0)
                            return Fail(error, "map point name at %u has no terminator", at);
                        pt.name.assign(reinterpret_cast<const char*>(e + 5));
                        if (pt.name.size() != size - 6)
                            return Fail(error, "map point name at %u is shorter than its size", at);
                    }
                    out.points.push_back(pt);
                    at += size;
                    continue;
                }
                if (left < 6)
                    return Fail(error, "map element at %u runs past its block", at);
                const uint16_t word = Get16(e);
                // Bit 0 of the word is a flag and the other 15 bits are the step count: 0x000B
                // means 5 steps with the flag set, so base is 6 + 2 * 5 = 16.
                const uint32_t steps = word >> 1;
                const uint64_t base = 6 + 2ull * steps;
                if (base > left)
                    return Fail(error, "map element at %u has %u steps past its block", at, steps);
                MapPoint2 pos{out.xMin + int64_t(Get16(e + 2)) * out.unit, out.yMin + int64_t(Get16(e + 4)) * out.unit};
                std::vector<MapStep> list;
                for (uint32_t i = 0; i < steps; ++i) {
                    const uint8_t bx = e[6 + 2 * i], by = e[7 + 2 * i];
                    MapStep s;
                    if (k == 0) {
                        // Polygon steps give up the low bit of each byte for a flag, which leaves
                        // -64 to 63 for the distance: 0xFB is -5 as a signed byte, so the step is
                        // -3 with the flag set. Edge steps use the whole byte, -128 to 127.
                        s.dx = static_cast<int8_t>(bx) >> 1;
                        s.dy = static_cast<int8_t>(by) >> 1;
                        s.flagX = (bx & 1) != 0;
                        s.flagY = (by & 1) != 0;
                    } else {
                        s.dx = static_cast<int8_t>(bx);
                        s.dy = static_cast<int8_t>(by);
                    }
                    list.push_back(s);
                }
                if (k == 0) {
                    if (word & 1)
                        return Fail(error, "map polygon at %u has bit 0 set", at);
                    MapPolygonRecord poly;
                    poly.type = blocks[b].first;
                    poly.steps = list;
                    // In a ring, or on the jump to the next ring's start.
                    bool jumping = false;
                    // Every step moves pos, but not every step adds a point. flagX marks a step
                    // that stops short of its target, flagY the step that reaches a ring's last
                    // point. From (0,0) with unit 1, the steps (3,0), (0,3) with flagY and (5,5)
                    // give a ring (0,0), (3,0), (3,3) and a second one starting at (8,8). A flagY
                    // on the last step opens no empty ring.
                    poly.rings.push_back({pos});
                    for (const MapStep& s : list) {
                        pos.x += int64_t(s.dx) * out.unit;
                        pos.y += int64_t(s.dy) * out.unit;
                        if (jumping) {
                            if (!s.flagX) {
                                poly.rings.push_back({pos});
                                jumping = false;
                            }
                            continue;
                        }
                        // The steps of a split segment lead to the point its last step reaches.
                        if (s.flagX)
                            continue;
                        poly.rings.back().push_back(pos);
                        if (s.flagY)
                            jumping = true;
                    }
                    out.polygons.push_back(std::move(poly));
                    at += uint32_t(base);
                    continue;
                }
                MapEdgeRecord edge;
                edge.type = blocks[b].first;
                edge.steps = list;
                edge.points.push_back(pos);
                // Unlike in polygons, each step adds a point, so an edge has one point more than
                // it has steps.
                for (const MapStep& s : list) {
                    pos.x += int64_t(s.dx) * out.unit;
                    pos.y += int64_t(s.dy) * out.unit;
                    edge.points.push_back(pos);
                }
                uint64_t size = base;
                if (word & 1) {
                    // A name needs at least two bytes, one for type and country and one for the
                    // terminating zero.
                    if (base + 2 > left)
                        return Fail(error, "map edge name at %u runs past its block", at);
                    edge.named = true;
                    // The low three bits are the name type, the upper five an index into the
                    // cluster's country list: 0x0A is type 2, index 1. The record keeps the
                    // country code itself, not the index.
                    edge.nameType = e[base] & 7;
                    const uint32_t index = e[base] >> 3;
                    if (index >= out.countries.size())
                        return Fail(error, "map edge at %u names country %u of %zu", at, index, out.countries.size());
                    edge.country = out.countries[index];
                    // The search for the zero stops at the block's end; only when it succeeds may
                    // the name be read as a C string. With base 16 and a name of 2 characters, the
                    // edge takes 16 + 1 + 2 + 1 = 20 bytes.
                    const void* zero = std::memchr(e + base + 1, 0, left - base - 1);
                    if (zero == nullptr)
                        return Fail(error, "map edge name at %u has no terminator", at);
                    edge.name.assign(reinterpret_cast<const char*>(e + base + 1));
                    size = base + 1 + edge.name.size() + 1;
                }
                out.edges.push_back(std::move(edge));
                at += uint32_t(size);
            }
        }
        kindStart = ends[k];
    }
    return true;
}

// Fetches one cluster's bytes, copied as they are or unpacked from an LZMA block. That block
// starts with 13 bytes: a properties byte, a 4-byte dictionary size and an 8-byte uncompressed
// size, both little-endian.
bool ReadStoredMapCluster(const std::vector<uint8_t>& bytes, uint32_t offset, uint32_t size, bool compressed,
                          std::vector<uint8_t>& record, std::string& error)
{
    if (uint64_t(offset) + size > bytes.size() || size == 0)
        return Fail(error, "map cluster at 0x%08X of %u bytes lies outside the file", offset, size);
    const uint8_t* p = bytes.data() + offset;
    if (!compressed) {
        record.assign(p, p + size);
        return true;
    }
    if (size < 13)
        return Fail(error, "LZMA block at 0x%08X is shorter than its header", offset);
    uint64_t expected = 0;
    for (int i = 7; i >= 0; --i)
        expected = (expected << 8) | p[5 + i];
    // Checked before the buffer is allocated. It also refuses a header whose size field is all
    // ones, the LZMA mark for an unknown size.
    if (expected > 0x10000)
        return Fail(error, "LZMA block at 0x%08X holds %llu bytes, more than a map cluster", offset,
                    static_cast<unsigned long long>(expected));
    record.assign(expected, 0);
    // No match reaches back beyond the start of the block, so a dictionary as large as the block
    // decodes every valid one: the decoder gets a copy of the header with the dictionary size cut
    // to that, and a damaged header cannot make it allocate up to 4 GB.
    uint8_t header[13];
    std::memcpy(header, p, sizeof header);
    const uint32_t enough = expected < 4096 ? 4096 : uint32_t(expected);
    // The dictionary size is only ever lowered: for a block of 20000 bytes, 8 MiB becomes 20000,
    // while 4096 stays.
    if (Get32(header + 1) > enough)
        for (int i = 0; i < 4; ++i)
            header[1 + i] = uint8_t(enough >> (8 * i));
    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&strm, UINT64_MAX) != LZMA_OK)
        return Fail(error, "no LZMA decoder");
    strm.next_in = header;
    strm.avail_in = sizeof header;
    strm.next_out = record.data();
    strm.avail_out = record.size();
    lzma_ret ret = LZMA_OK;
    // The input comes in two pieces, first the changed header copy, then the stored bytes behind
    // the original header. LZMA_RUN tells the decoder that more will follow.
    while (ret == LZMA_OK && strm.avail_in > 0)
        ret = lzma_code(&strm, LZMA_RUN);
    strm.next_in = p + sizeof header;
    strm.avail_in = size - sizeof header;
    // LZMA_FINISH marks the end of the input. A truncated block does not hang here, as liblzma
    // returns LZMA_BUF_ERROR once it can make no more progress.
    while (ret == LZMA_OK && strm.avail_out > 0)
        ret = lzma_code(&strm, LZMA_FINISH);
    const size_t produced = record.size() - strm.avail_out;
    lzma_end(&strm);
    // LZMA_OK is accepted too, because the loop stops as soon as the buffer is full, possibly
    // before the decoder reports the end of the stream.
    if ((ret != LZMA_OK && ret != LZMA_STREAM_END) || produced != expected)
        return Fail(error, "LZMA block at 0x%08X does not decode", offset);
    return true;
}

bool ReadMapBlock(QVFFileReader& r, MapBlock& block, std::string& error)
{
    block = MapBlock();
    Header h;
    SectionTable t;
    if (!r.ReadHeader(h) || !r.ReadSectionTable(t)) {
        error = r.Error();
        return false;
    }
    if (!ReadMapZoomTable(r, h.zoomTableOffset, h.zoomTableLength, block.zoomTable))
        return Fail(error, "the zoom table at 0x%08X (%u bytes) cannot be read", h.zoomTableOffset, h.zoomTableLength);
    const bool compressed = (h.flags & 1) != 0;
    // The offset where the next cluster must start, kept across levels. With the zoom table at
    // 0x1000, the first cluster is due at 0x1020, and if it takes 0x200 stored bytes the second at
    // 0x1220.
    uint64_t next = uint64_t(h.zoomTableOffset) + 32;
    for (uint32_t level = 0; level < 8; ++level) {
        const TreeEntry& e = t.mapRTree[level];
        // Height 0 marks a level without a tree; its other two fields must then be zero as well.
        if (e.height == 0) {
            if (e.rootOffset != 0 || e.third != 0)
                return Fail(error, "map level %u has a root without a height", level);
            continue;
        }
        std::vector<MapLeaf> leaves;
        std::string why;
        if (!ReadMapLeaves(r, e.rootOffset, e.height, leaves, &why))
            return Fail(error, "the R-tree of map level %u cannot be read: %s", level,
                        (why.empty() ? r.Error() : why).c_str());
        // The leaves chain back to the level's first.
        for (size_t i = 0; i < leaves.size(); ++i) {
            // The first leaf of a level must name 0, each later one the offset of the leaf read
            // just before it, so the chain has to agree with the order of the tree walk.
            const uint32_t previous = i == 0 ? 0 : leaves[i - 1].offset;
            if (leaves[i].previous != previous)
                return Fail(error, "map level %u: leaf at 0x%08X names 0x%08X as previous leaf", level,
                            leaves[i].offset, leaves[i].previous);
        }
        for (const MapLeaf& leaf : leaves)
            for (const MapLeafEntry& entry : leaf.entries) {
                if (entry.offset != next)
                    return Fail(error, "map level %u: cluster at 0x%08X, expected at 0x%08llX", level, entry.offset,
                                static_cast<unsigned long long>(next));
                std::vector<uint8_t> record;
                MapBlock::Cluster c;
                c.level = level;
                c.entry = entry;
                if (!ReadStoredMapCluster(r.Bytes(), entry.offset, entry.size, compressed, record, error) ||
                    !DecodeMapClusterRecord(record.data(), record.size(), c.record, error))
                    return false;
                if (c.record.size != record.size())
                    return Fail(error, "map cluster at 0x%08X has size %u in %zu bytes", entry.offset, c.record.size,
                                record.size());
                // The leaf rectangle's top is the largest y and its bottom the smallest, hence the
                // crossed names.
                if (c.record.xMin != entry.rect.left || c.record.yMax != entry.rect.top ||
                    c.record.xMax != entry.rect.right || c.record.yMin != entry.rect.bottom)
                    return Fail(error, "map cluster at 0x%08X has another boundary than its leaf entry", entry.offset);
                block.clusters.push_back(std::move(c));
                next += entry.size;
            }
    }
    return true;
}

} // namespace qvftest
