/*
 * Turns the bytes of a map file into annotated text, or into one message saying why it was turned
 * down. DumpMapFile loads the file and hands its bytes to DumpMapBytes, which runs RefusalReason
 * first, then Dump for the header and section table, then the function of each requested block in
 * the order given. These steps share one QVFFileReader that holds the bytes, and append to one
 * string, mostly through DumpLine. DumpQVF and DumpQVFBytes go straight to Dump, without
 * RefusalReason or any blocks.
 */
#include "qvf_dump.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "qvf_dump_blocks.h"
#include "qvf_file_reader.h"
#include "qvf_map_pois.h"
#include "qvf_routing_reader.h"

namespace qvftest {

// The list is built on the first call and is constant afterwards, so the pointers FindDumpBlock
// hands out into it stay valid while the program runs normally. A new block needs only an entry
// here to be found by its switch.
const std::vector<DumpBlock>& DumpBlocks()
{
    static const std::vector<DumpBlock> blocks = {
        {"--pois", "the POI block: each cluster, then each POI with its fields", &DumpPois},
        {"--routing", "the routing and guidance block: R-tree leaves, clusters, edges, nodes with their turn "
                      "matrices, guidance records, nodes, edges and sub-edges",
         &DumpRouting},
        {"--names", "the road-name block: the road-name record of each routing cluster", &DumpRoadNames},
        {"--map", "the map drawing block: zoom table, then each zoom level's clusters with their polygons, edges "
                  "and points",
         &DumpMapDrawing},
        {"--geocoding", "the geocoding block: each country record, its clusters with their areas and units",
         &DumpGeocoding},
        {"--tmc", "the TMC part of the geocoding block: each country's TMC table, per location table its "
                  "B-tree nodes, block array and units with their elements",
         &DumpTmc},
        {"--summary", "the number of records of each kind every block holds", &DumpSummary},
    };
    return blocks;
}

const DumpBlock* FindDumpBlock(const std::string& option)
{
    // The match is exact and case-sensitive, because std::string compares the characters of
    // b.option and not its address.
    for (const DumpBlock& b : DumpBlocks())
        if (option == b.option)
            return &b;
    return nullptr;
}

// Appends one formatted line and its newline. If formatting fails (negative n), only the newline
// is added.
void DumpLine(std::string& t, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    va_list again;
    // The first vsnprintf uses up ap, so a second pass over the same arguments needs this copy,
    // taken before that call.
    va_copy(again, ap);
    char buf[512];
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    // n leaves out the terminating zero, so 511 characters still fit in buf, while 512 take the
    // branch below.
    if (n >= 0 && size_t(n) < sizeof buf) {
        t += buf;
    } else if (n > 0) {
        // n already tells the full length, so the second pass gets a string of exactly that size
        // plus one for the zero vsnprintf writes. pop_back then drops that zero, which would
        // otherwise end up in the text.
        std::string long_(size_t(n) + 1, '\0');
        std::vsnprintf(long_.data(), long_.size(), format, again);
        long_.pop_back();
        t += long_;
    }
    va_end(again);
    t += '\n';
}

// Reads each stored byte as one Latin-1 character and writes it as UTF-8 between quotes. Escaping
// control bytes keeps a name on one line: a stored newline comes out as \x0A.
std::string Quoted(const std::string& stored)
{
    std::string q = "\"";
    for (const char ch : stored) {
        // Plain char may be signed. Without the cast a byte such as 0xE9 would be negative and
        // fall into the control character branch.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            q += '\\';
            q += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            q += hex;
        } else if (c < 0x80) {
            q += char(c);
        } else {
            // Two-byte UTF-8: the top two bits go into the lead byte and the low six into the
            // next. For 0xE9 that gives 0xC3, then 0xA9.
            q += char(0xC0 | (c >> 6));
            q += char(0x80 | (c & 0x3F));
        }
    }
    return q + "\"";
}

std::string ClusterName(uint32_t id)
{
    // Bits 21 to 23 come before the colon and bits 0 to 20 after it; higher bits are dropped.
    // 0x200005 gives "1:5".
    return std::to_string((id >> 21) & 7) + ":" + std::to_string(id & 0x1FFFFF);
}

// The low byte numbers the element and the upper 24 bits are the cluster id that ClusterName
// takes. 0x20000503 gives "1:5.3".
std::string ElementName(uint32_t id)
{
    return ClusterName(id >> 8) + "." + std::to_string(id & 0xFF);
}

namespace {


// Prints one line for a tree that is present; third is the label for the entry's last value, whose
// meaning differs between trees.
void Tree(std::string& t, QVFFileReader& r, const char* name, const TreeEntry& e, const char* third)
{
    if (e.Absent())
        return;
    DumpLine(t, "  %-22s height %u, root 0x%08X, %s %u", name, e.height, e.rootOffset, third, e.third);
    // Only a root with a level beneath it has child boxes to list, so a tree of height 1 gets just
    // its summary line.
    if (e.height > 1) {
        std::vector<QVFFileReader::RChild> children;
        if (r.ReadRTreeInner(e.rootOffset, children)) {
            for (const auto& c : children)
                DumpLine(t, "    child 0x%08X  left %d top %d right %d bottom %d", c.offset, c.rect.left, c.rect.top,
                    c.rect.right, c.rect.bottom);
        }
    }
}

// Writes the header and then the section table. A bad header replaces t with the reason, while a
// bad section table adds the reason after the header lines already written.
bool Dump(QVFFileReader& r, const std::string& path, std::string& t)
{
    Header h;
    if (!r.ReadHeader(h)) {
        t = "damaged header: " + r.Error() + "\n";
        return false;
    }
    DumpLine(t, "%s: %zu bytes", path.c_str(), r.Bytes().size());
    DumpLine(t, "header");
    DumpLine(t, "  0x004 format version        %u", h.formatVersion);
    DumpLine(t, "  0x008 header size           %u", h.headerSize);
    DumpLine(t, "  0x00C section table at      0x%08X", h.sectionTableOffset);
    DumpLine(t, "  0x010 geocoding section     0x%08X, %u bytes", h.geocodingOffset, h.geocodingLength);
    DumpLine(t, "  0x018 map zoom table        0x%08X, %u bytes", h.zoomTableOffset, h.zoomTableLength);
    DumpLine(t, "  0x020 largest routing cluster %u bytes", h.maxRoutingCluster);
    DumpLine(t, "  0x024 routing layers        %u", h.routingLayers);
    DumpLine(t, "  0x028 layer 0 clusters      %u", h.layer0Clusters);
    DumpLine(t, "  0x02C cluster database      \"%s\"", h.clusterDbName.c_str());
    DumpLine(t, "  0x0AC file name             \"%s\"", h.fileName.c_str());
    DumpLine(t, "  0x12C bounds                left %d top %d right %d bottom %d", h.bounds.left, h.bounds.top,
        h.bounds.right, h.bounds.bottom);
    // Each set bit adds its word after the raw value, so flags 0x5 show " map-compressed
    // geocoding-compressed". Bits without a word are still visible in the hex number.
    DumpLine(t, "  0x13C flags                 0x%08X%s%s%s%s%s", h.flags, (h.flags & 1) ? " map-compressed" : "",
        (h.flags & 2) ? " poi-compressed" : "", (h.flags & 4) ? " geocoding-compressed" : "",
        (h.flags & 8) ? " long-haul" : "", (h.flags & 16) ? " lower-case-names" : "");
    DumpLine(t, "  0x140 world region          %u", h.worldRegion);
    DumpLine(t, "  0x141 supplier              %u", h.supplier);
    DumpLine(t, "  0x142 content kind          %u (%s)", h.contentKind,
        h.contentKind == 0   ? "POI only"
        : h.contentKind == 1 ? "map"
                             : "supplier 3");
    DumpLine(t, "  0x144 section table size    %u", h.sectionTableSize);
    DumpLine(t, "  0x150 layer 7 clusters      %u", h.layer7Clusters);
    DumpLine(t, "  0x154 constant              0x%04X", h.constant154);
    DumpLine(t, "  0x158 export zone           %u", h.exportZone);
    DumpLine(t, "  0x15C content version       %u.%u", h.majorVersion, h.minorVersion);
    DumpLine(t, "  0x164 creation time         %u", h.creationTime);
    DumpLine(t, "  0x170 master type           0x%08X", h.masterType);
    // Nonzero reserved bytes are reported but do not make the dump fail.
    if (!h.tailZero || !h.namePaddingZero)
        DumpLine(t, "  warning: reserved bytes are not zero");

    SectionTable s;
    if (!r.ReadSectionTable(s)) {
        t += "damaged section table: " + r.Error() + "\n";
        return false;
    }
    DumpLine(t, "section table");
    // This entry has no third value to print, so it does not go through Tree.
    if (s.routingBTree.height || s.routingBTree.rootOffset)
        DumpLine(t, "  %-22s height %u, root 0x%08X", "routing B-tree", s.routingBTree.height, s.routingBTree.rootOffset);
    char name[40];
    for (int l = 0; l < 8; ++l) {
        std::snprintf(name, sizeof name, "routing layer %d R-tree", l);
        // For the routing trees the third value is a file offset, for the map and POI trees a
        // size, hence the different labels. RefusalReason makes the same distinction.
        Tree(t, r, name, s.routingRTree[l], "last leaf");
    }
    for (int z = 0; z < 8; ++z) {
        std::snprintf(name, sizeof name, "map level %d R-tree", z);
        Tree(t, r, name, s.mapRTree[z], "root size");
    }
    Tree(t, r, "POI R-tree", s.poiRTree, "root size");
    if (s.routingKeyMin || s.routingKeyMax)
        DumpLine(t, "  %-22s %u .. %u", "routing cluster keys", s.routingKeyMin, s.routingKeyMax);
    if (s.poiBTree.height || s.poiBTree.rootOffset)
        DumpLine(t, "  %-22s height %u, root 0x%08X, root size %u", "POI B-tree", s.poiBTree.height, s.poiBTree.rootOffset,
            s.poiBTree.third);
    return true;
}

// Reads a little-endian 32-bit value: bytes 24 00 00 00 (hex) give 36. There is no bounds check,
// so the caller must know that pos + 4 does not exceed the size. The casts come before the shifts
// because a byte would otherwise be shifted as a signed int.
uint32_t Word(const std::vector<uint8_t>& b, uint64_t pos)
{
    return uint32_t(b[pos]) | uint32_t(b[pos + 1]) << 8 | uint32_t(b[pos + 2]) << 16 | uint32_t(b[pos + 3]) << 24;
}

std::string Hex(uint64_t v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%08llX", static_cast<unsigned long long>(v));
    return buf;
}

} // namespace

// Checks run from the front of the file inwards, and each one makes the reads of the next
// possible. Reordering them could make Word read beyond the buffer.
std::string RefusalReason(QVFFileReader& r)
{
    const std::vector<uint8_t>& b = r.Bytes();
    const uint64_t size = b.size();
    const std::string bytes = std::to_string(size) + " bytes";
    const std::string wanted = std::to_string(kDumpFormatVersion);
    // Two zero words, then a small format version: what every map file begins with.
    if (size < 12 || Word(b, 0) != 0 || Word(b, 4) == 0 || Word(b, 4) > 0xFFFF)
        return "not a QVF map file (it does not begin with a map file header)";
    // At least 12 bytes are known to be present here, enough for these two words and no more.
    const uint32_t version = Word(b, 4), headerSize = Word(b, 8);
    if (version != kDumpFormatVersion)
        return "format version " + std::to_string(version) + (version == 32 ? " (the GUI compiler's older form)" : "") +
               ": this tool reads format version " + wanted;
    if (headerSize != kDumpHeaderSize)
        return "header size " + std::to_string(headerSize) + ": format version " + wanted + " has " +
               std::to_string(kDumpHeaderSize);
    // headerSize has just been found equal to the constant, so this compares the real file length
    // with it. The reads at header offsets up to 0x144 below depend on it.
    if (size < kDumpHeaderSize)
        return "truncated: " + bytes + ", shorter than the map file header (" + std::to_string(kDumpHeaderSize) +
               " bytes)";
    const uint32_t table = Word(b, 0x00C), tableSize = Word(b, 0x144);
    if (tableSize != kDumpSectionTableSize)
        return "section table size " + std::to_string(tableSize) + ": format version " + wanted + " has " +
               std::to_string(kDumpSectionTableSize);
    // The sum is taken in 64 bits. In 32 bits an offset of 0xFFFFFFF0 plus 236 would wrap round to
    // 220 and seem to fit.
    if (table < kDumpHeaderSize || uint64_t(table) + kDumpSectionTableSize > size)
        return "truncated or damaged: the section table at " + Hex(table) + " (" +
               std::to_string(kDumpSectionTableSize) + " bytes) passes the end of the file (" + bytes + ")";
    // Every part the header and the section table point at must lie inside the file.
    struct Part {
        std::string name;
        uint64_t offset, length;
    };
    std::vector<Part> parts = {{"geocoding section", Word(b, 0x010), Word(b, 0x014)},
                               {"map zoom table", Word(b, 0x018), Word(b, 0x01C)}};
    // Queues the parts named by the tree entry at offset at in the section table. third says that
    // the entry has a third word, thirdIsOffset that this word is a position and not the root's
    // size.
    auto tree = [&](const std::string& name, uint32_t at, bool third, bool thirdIsOffset) {
        const uint32_t height = Word(b, table + at), root = Word(b, table + at + 4);
        const uint32_t extra = third ? Word(b, table + at + 8) : 0;
        if (TreeEntry{height, root, extra}.Absent())
            return;
        // Where the entry gives no root size, a length of 1 demands that at least the root's first
        // byte lies in the file.
        parts.push_back({name + " root", root, third && !thirdIsOffset ? extra : 1});
        if (thirdIsOffset && extra != 0)
            parts.push_back({name + " last leaf", extra, 1});
    };
    tree("routing B-tree", 0x00, false, false);
    // Entries are 12 bytes apart, so layer 3 is at 0x2C, and eight of them end at 0x68, where the
    // map levels start. The last entry read, at 0xE0, ends at 0xEC, which is exactly the 236 bytes
    // checked above.
    for (uint32_t l = 0; l < 8; ++l)
        tree("routing layer " + std::to_string(l) + " R-tree", 0x08 + 12 * l, true, true);
    for (uint32_t z = 0; z < 8; ++z)
        tree("map level " + std::to_string(z) + " R-tree", 0x68 + 12 * z, true, false);
    tree("POI R-tree", 0xCC, true, false);
    tree("POI B-tree", 0xE0, true, false);
    auto outside = [&](const Part& p) {
        return "truncated or damaged: the " + p.name + " at " + Hex(p.offset) + " (" + std::to_string(p.length) +
               " bytes) passes the end of the file (" + bytes + ")";
    };
    // Offset and length both zero mean the part is not there. A part may end exactly at the end of
    // the file: offset 1000 with length 24 needs 1024 bytes.
    for (const Part& p : parts)
        if ((p.offset != 0 || p.length != 0) && p.offset + p.length > size)
            return outside(p);
    // Every record the indexes of the blocks list lies inside the file too.
    const uint32_t routingHeight = Word(b, table), routingRoot = Word(b, table + 4);
    if (!TreeEntry{routingHeight, routingRoot, 0}.Absent()) {
        std::vector<RoutingBTreeEntry> entries;
        // The reader may have no message of its own when the entries are rejected, so a general
        // one stands in for it.
        if (!ReadRoutingBTree(r, routingRoot, routingHeight, entries))
            return "truncated or damaged: the routing B-tree: " +
                   (r.Error().empty() ? std::string("entries out of order or out of range") : r.Error());
        // The routing record is checked with length 1, so only its start is covered here; the
        // guidance and road-name records are checked over the lengths in their entry.
        for (const RoutingBTreeEntry& e : entries) {
            const std::string cluster = "routing cluster " + ClusterName(e.key);
            for (const Part& p : {Part{cluster + " routing record", e.routingOffset, 1},
                                  Part{cluster + " guidance record", e.guidanceOffset, e.guidanceSize},
                                  Part{cluster + " road-name record", e.namesOffset, e.namesLength}})
                if (p.offset + p.length > size)
                    return outside(p);
        }
    }
    const uint32_t poiHeight = Word(b, table + 0xE0), poiRoot = Word(b, table + 0xE4);
    if (poiHeight != 0 || poiRoot != 0) {
        std::vector<MapPoiIndexEntry> entries;
        std::string error;
        // Only the verdict and the message are used; the entries themselves are not looked at
        // again here.
        if (!ReadMapPoiIndex(b, poiRoot, poiHeight, entries, error))
            return "truncated or damaged: " + error + " (" + bytes + ")";
    }
    return "";
}

// On refusal or a damaged frame text comes back empty. When a block fails, text keeps what was
// written before, and the blocks after it are not run.
int DumpMapBytes(std::vector<uint8_t> bytes, const std::string& name, const std::vector<const DumpBlock*>& blocks,
                 std::string& text, std::string& error)
{
    text.clear();
    error.clear();
    QVFFileReader r;
    r.SetBytes(std::move(bytes));
    // This has to come before Dump, so that a file of another form or a cut one is reported as
    // refused and not as damaged.
    const std::string reason = RefusalReason(r);
    if (!reason.empty()) {
        error = name + ": " + reason;
        return kDumpRefused;
    }
    if (!Dump(r, name, text)) {
        error = name + ": " + text;
        text.clear();
        // Dump ends its message with a newline, which error should not carry.
        if (!error.empty() && error.back() == '\n')
            error.pop_back();
        return kDumpDamaged;
    }
    SectionTable t;
    // Dump keeps its section table to itself, so the blocks need it read again. The result is not
    // tested because the same read has just succeeded in Dump.
    r.ReadSectionTable(t);
    for (const DumpBlock* b : blocks) {
        std::string why;
        if (!b->dump(r, t, text, why)) {
            error = name + ": " + b->option + ": " + (why.empty() ? std::string("the block cannot be read") : why);
            return kDumpDamaged;
        }
    }
    return kDumpOk;
}

int DumpMapFile(const std::string& path, const std::vector<const DumpBlock*>& blocks, std::string& text,
                std::string& error)
{
    text.clear();
    std::error_code ec;
    // Turns away directories and other special files. A missing path passes this test and is
    // reported by the open below, with the system's reason. The error_code forms are used so that
    // a file system error does not throw.
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
        error = path + ": not a file";
        return kDumpRefused;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open: " + std::strerror(errno);
        return kDumpRefused;
    }
    // The extra parentheses round the first argument keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = path + ": cannot read: " + std::strerror(errno);
        return kDumpRefused;
    }
    return DumpMapBytes(std::move(bytes), path, blocks, text, error);
}

// Puts the load error in t itself, since there is no separate error string; the return value tells
// the caller which of the two t holds.
bool DumpQVF(const std::string& path, std::string& t)
{
    t.clear();
    QVFFileReader r;
    if (!r.Load(path)) {
        t = r.Error() + "\n";
        return false;
    }
    return Dump(r, path, t);
}

bool DumpQVFBytes(std::vector<uint8_t> bytes, const std::string& name, std::string& t)
{
    t.clear();
    QVFFileReader r;
    r.SetBytes(std::move(bytes));
    return Dump(r, name, t);
}

} // namespace qvftest
