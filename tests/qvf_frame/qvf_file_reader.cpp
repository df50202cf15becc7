/*
 * Keeps a whole file in memory and decodes its little-endian numbers, header, section table and
 * inner tree nodes. Load or SetBytes must supply the bytes first; the number readers then take
 * absolute file offsets and ask Need for the range before they touch a byte. A failed check
 * returns false and leaves its message in m_error, which a later success does not clear, so Error
 * has a meaning only after a false. ReadSectionTable reads the header itself to find the table and
 * needs no earlier ReadHeader.
 */
#include "qvf_file_reader.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace qvftest {

bool QVFFileReader::Load(const std::string& path)
{
    // Binary mode keeps the bytes as they are; with newline translation the positions would no
    // longer match the offsets stored in the file. If the open fails, the bytes of an earlier load
    // stay in place.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        m_error = "cannot open " + path;
        return false;
    }
    m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool QVFFileReader::Need(uint64_t pos, uint64_t count, const char* field)
{
    // The sum is made in 64 bits, so a 32-bit offset near 0xFFFFFFFF plus a count cannot wrap to a
    // small number. A range that ends exactly at the file's end passes: 492 bytes at 0 are fine in
    // a file of 492.
    if (pos + count > m_bytes.size()) {
        char buf[200];
        std::snprintf(buf, sizeof buf, "%s: %llu bytes at 0x%llX pass the end of the file (%zu bytes)", field,
                      static_cast<unsigned long long>(count), static_cast<unsigned long long>(pos), m_bytes.size());
        m_error = buf;
        return false;
    }
    return true;
}

bool QVFFileReader::U8(uint64_t pos, uint8_t& v, const char* field)
{
    if (!Need(pos, 1, field))
        return false;
    v = m_bytes[pos];
    return true;
}

bool QVFFileReader::U16(uint64_t pos, uint16_t& v, const char* field)
{
    if (!Need(pos, 2, field))
        return false;
    v = static_cast<uint16_t>(m_bytes[pos] | (m_bytes[pos + 1] << 8));
    return true;
}

bool QVFFileReader::U32(uint64_t pos, uint32_t& v, const char* field)
{
    // The check comes before v is touched, so a failed read leaves the caller's value as it was.
    if (!Need(pos, 4, field))
        return false;
    // Built from the highest byte down: the bytes 78 56 34 12 give 0x12345678 on a machine of
    // either byte order.
    v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | m_bytes[pos + i];
    return true;
}

bool QVFFileReader::I32(uint64_t pos, int32_t& v, const char* field)
{
    uint32_t u = 0;
    if (!U32(pos, u, field))
        return false;
    v = static_cast<int32_t>(u);
    return true;
}

bool QVFFileReader::ReadHeader(Header& h)
{
    // This one check covers the header up to 0x1EB. The name and tail loops below index m_bytes
    // directly and depend on it.
    if (!Need(0, 492, "file header"))
        return false;
    bool ok =
        U16(0x000, h.word0, "0x000") && U16(0x002, h.word2, "0x002") && U32(0x004, h.formatVersion, "format version") &&
        U32(0x008, h.headerSize, "header size") && U32(0x00C, h.sectionTableOffset, "section table offset") &&
        U32(0x010, h.geocodingOffset, "geocoding offset") && U32(0x014, h.geocodingLength, "geocoding length") &&
        U32(0x018, h.zoomTableOffset, "zoom table offset") && U32(0x01C, h.zoomTableLength, "zoom table length") &&
        U32(0x020, h.maxRoutingCluster, "largest routing cluster") && U32(0x024, h.routingLayers, "routing layers") &&
        U32(0x028, h.layer0Clusters, "layer 0 clusters");
    // Reads a name field of 128 bytes and tells whether everything behind the name is zero. "AB"
    // followed by zeros gives true; "AB", a zero and then "C" gives the name "AB" and false. A
    // field with no zero at all gives a name of 128 characters and false.
    auto text = [&](uint32_t pos, std::string& out) {
        out.clear();
        uint32_t i = 0;
        while (i < 128 && m_bytes[pos + i] != 0)
            out.push_back(static_cast<char>(m_bytes[pos + i++]));
        bool zero = i < 128;
        for (; i < 128; ++i)
            zero = zero && m_bytes[pos + i] == 0;
        return zero;
    };
    // Both calls stand on their own lines because they also fill the names; joined by && the
    // second name would stay unread whenever the first padding is not zero.
    const bool pad1 = text(0x02C, h.clusterDbName);
    const bool pad2 = text(0x0AC, h.fileName);
    h.namePaddingZero = pad1 && pad2;
    ok = ok && I32(0x12C, h.bounds.left, "left") && I32(0x130, h.bounds.top, "top") &&
         I32(0x134, h.bounds.right, "right") && I32(0x138, h.bounds.bottom, "bottom") && U32(0x13C, h.flags, "flags") &&
         U8(0x140, h.worldRegion, "world region") && U8(0x141, h.supplier, "supplier") &&
         U8(0x142, h.contentKind, "content kind") && U8(0x143, h.byte143, "0x143") &&
         U32(0x144, h.sectionTableSize, "section table size") && U32(0x148, h.reserved148, "0x148") &&
         U32(0x14C, h.reserved14C, "0x14C") && U32(0x150, h.layer7Clusters, "layer 7 clusters") &&
         U16(0x154, h.constant154, "0x154") && U16(0x156, h.word156, "0x156") &&
         U32(0x158, h.exportZone, "export zone") && U16(0x15C, h.majorVersion, "major version") &&
         U16(0x15E, h.minorVersion, "minor version") && U32(0x160, h.reserved160, "0x160") &&
         U32(0x164, h.creationTime, "creation time") && U32(0x168, h.word168, "0x168") &&
         U16(0x16C, h.word16C, "0x16C") && U16(0x16E, h.word16E, "0x16E") && U32(0x170, h.masterType, "master type");
    // Non-zero bytes in the tail only clear this flag; they do not make the read fail.
    h.tailZero = true;
    for (uint32_t i = 0x174; i < 492; ++i)
        h.tailZero = h.tailZero && m_bytes[i] == 0;
    return ok;
}

bool QVFFileReader::ReadSectionTable(SectionTable& t)
{
    Header h;
    if (!ReadHeader(h))
        return false;
    if (!Need(h.sectionTableOffset, 236, "section table"))
        return false;
    // The 59 words of 4 bytes are the 236 bytes checked above, so the results of U32 need no test.
    for (uint32_t i = 0; i < 59; ++i)
        U32(h.sectionTableOffset + 4 * i, t.words[i], "section table word");
    // Takes a byte position in the table and turns it into a word index: 0xE0 gives the words 56,
    // 57 and 58, the last three.
    auto entry = [&](uint32_t byte, bool three) {
        TreeEntry e;
        e.height = t.words[byte / 4];
        e.rootOffset = t.words[byte / 4 + 1];
        e.third = three ? t.words[byte / 4 + 2] : 0;
        return e;
    };
    t.routingBTree = entry(0x00, false);
    // Eight entries of 12 bytes from 0x08 end at 0x68, where the map trees begin, and those end at
    // 0xC8.
    for (int l = 0; l < 8; ++l)
        t.routingRTree[l] = entry(0x08 + 12 * l, true);
    for (int z = 0; z < 8; ++z)
        t.mapRTree[z] = entry(0x68 + 12 * z, true);
    t.wordC8 = t.words[0xC8 / 4];
    t.poiRTree = entry(0xCC, true);
    t.routingKeyMin = t.words[0xD8 / 4];
    t.routingKeyMax = t.words[0xDC / 4];
    t.poiBTree = entry(0xE0, true);
    return true;
}

bool QVFFileReader::ReadRTreeInner(uint32_t offset, std::vector<RChild>& children)
{
    uint32_t count = 0;
    if (!U32(offset, count, "R-tree node count"))
        return false;
    // An empty node is refused as well. The largest one accepted takes 4 + 20 * 409 = 8184 bytes.
    if (count == 0 || count > 409) {
        m_error = "R-tree node count " + std::to_string(count) + " out of range";
        return false;
    }
    if (!Need(offset + 4, 20ull * count, "R-tree node entries"))
        return false;
    children.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t e = offset + 4 + 20ull * i;
        RChild c;
        // The field names are empty because the entries were checked as a whole above, so these
        // reads cannot fail.
        I32(e, c.rect.left, "");
        I32(e + 4, c.rect.top, "");
        I32(e + 8, c.rect.right, "");
        I32(e + 12, c.rect.bottom, "");
        U32(e + 16, c.offset, "");
        if (c.offset >= m_bytes.size()) {
            m_error = "R-tree child offset past the end";
            return false;
        }
        children.push_back(c);
    }
    return true;
}

bool QVFFileReader::ReadBTreeInner(uint32_t offset, uint32_t& child0, std::vector<std::pair<uint32_t, uint32_t>>& keyed)
{
    uint32_t k = 0;
    if (!U32(offset, k, "B-tree key count"))
        return false;
    // A node with k keys has k + 1 children: the count and child 0 take 8 bytes, each key with its
    // child 8 more, so three keys need 32 bytes. The product is made in 64 bits, as a damaged
    // count could wrap it in 32. A node without keys is accepted and gives child 0 alone.
    if (!Need(offset, 8ull * k + 8, "B-tree inner node"))
        return false;
    U32(offset + 4, child0, "");
    keyed.clear();
    for (uint32_t j = 1; j <= k; ++j) {
        uint32_t key = 0, child = 0;
        U32(offset + 8ull * j, key, "");
        U32(offset + 8ull * j + 4, child, "");
        keyed.emplace_back(key, child);
    }
    return true;
}

} // namespace qvftest
