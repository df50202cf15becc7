#include "qvf_dump.h"

#include <cstdarg>
#include <cstdio>

#include "qvf_file_reader.h"
#include "qvf_map_reader.h"

namespace qvftest {

namespace {

void Add(std::string& t, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Add(std::string& t, const char* format, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    t += buf;
    t += '\n';
}

void Tree(std::string& t, QVFFileReader& r, const char* name, const TreeEntry& e, const char* third)
{
    if (e.height == 0 && e.rootOffset == 0 && e.third == 0)
        return;
    Add(t, "  %-22s height %u, root 0x%08X, %s %u", name, e.height, e.rootOffset, third, e.third);
    if (e.height > 1) {
        std::vector<QVFFileReader::RChild> children;
        if (r.ReadRTreeInner(e.rootOffset, children)) {
            for (const auto& c : children)
                Add(t, "    child 0x%08X  left %d top %d right %d bottom %d", c.offset, c.rect.left, c.rect.top,
                    c.rect.right, c.rect.bottom);
        }
    }
}

bool Dump(QVFFileReader& r, const std::string& path, std::string& t)
{
    Header h;
    if (!r.ReadHeader(h)) {
        t = "damaged header: " + r.Error() + "\n";
        return false;
    }
    Add(t, "%s: %zu bytes", path.c_str(), r.Bytes().size());
    Add(t, "header");
    Add(t, "  0x004 format version        %u", h.formatVersion);
    Add(t, "  0x008 header size           %u", h.headerSize);
    Add(t, "  0x00C section table at      0x%08X", h.sectionTableOffset);
    Add(t, "  0x010 geocoding section     0x%08X, %u bytes", h.geocodingOffset, h.geocodingLength);
    Add(t, "  0x018 map zoom table        0x%08X, %u bytes", h.zoomTableOffset, h.zoomTableLength);
    Add(t, "  0x020 largest routing cluster %u bytes", h.maxRoutingCluster);
    Add(t, "  0x024 routing layers        %u", h.routingLayers);
    Add(t, "  0x028 layer 0 clusters      %u", h.layer0Clusters);
    Add(t, "  0x02C cluster database      \"%s\"", h.clusterDbName.c_str());
    Add(t, "  0x0AC file name             \"%s\"", h.fileName.c_str());
    Add(t, "  0x12C bounds                left %d top %d right %d bottom %d", h.bounds.left, h.bounds.top,
        h.bounds.right, h.bounds.bottom);
    Add(t, "  0x13C flags                 0x%08X%s%s%s%s%s", h.flags, (h.flags & 1) ? " map-compressed" : "",
        (h.flags & 2) ? " poi-compressed" : "", (h.flags & 4) ? " geocoding-compressed" : "",
        (h.flags & 8) ? " long-haul" : "", (h.flags & 16) ? " lower-case-names" : "");
    Add(t, "  0x140 world region          %u", h.worldRegion);
    Add(t, "  0x141 supplier              %u", h.supplier);
    Add(t, "  0x142 content kind          %u (%s)", h.contentKind,
        h.contentKind == 0   ? "POI only"
        : h.contentKind == 1 ? "map"
                             : "supplier 3");
    Add(t, "  0x144 section table size    %u", h.sectionTableSize);
    Add(t, "  0x150 layer 7 clusters      %u", h.layer7Clusters);
    Add(t, "  0x154 constant              0x%04X", h.constant154);
    Add(t, "  0x158 export zone           %u", h.exportZone);
    Add(t, "  0x15C content version       %u.%u", h.majorVersion, h.minorVersion);
    Add(t, "  0x164 creation time         %u", h.creationTime);
    Add(t, "  0x170 master type           0x%08X", h.masterType);
    if (!h.tailZero || !h.namePaddingZero)
        Add(t, "  warning: reserved bytes are not zero");

    SectionTable s;
    if (!r.ReadSectionTable(s)) {
        t += "damaged section table: " + r.Error() + "\n";
        return false;
    }
    Add(t, "section table");
    if (s.routingBTree.height || s.routingBTree.rootOffset)
        Add(t, "  %-22s height %u, root 0x%08X", "routing B-tree", s.routingBTree.height, s.routingBTree.rootOffset);
    char name[40];
    for (int l = 0; l < 8; ++l) {
        std::snprintf(name, sizeof name, "routing layer %d R-tree", l);
        Tree(t, r, name, s.routingRTree[l], "last leaf");
    }
    for (int z = 0; z < 8; ++z) {
        std::snprintf(name, sizeof name, "map level %d R-tree", z);
        Tree(t, r, name, s.mapRTree[z], "root size");
    }
    Tree(t, r, "POI R-tree", s.poiRTree, "root size");
    if (s.routingKeyMin || s.routingKeyMax)
        Add(t, "  %-22s %u .. %u", "routing cluster keys", s.routingKeyMin, s.routingKeyMax);
    if (s.poiBTree.height || s.poiBTree.rootOffset)
        Add(t, "  %-22s height %u, root 0x%08X, root size %u", "POI B-tree", s.poiBTree.height, s.poiBTree.rootOffset,
            s.poiBTree.third);
    if (h.zoomTableLength != 0) {
        MapBlock map;
        std::string error;
        if (!ReadMapBlock(r, map, error)) {
            t += "damaged map block: " + error + "\n";
            return false;
        }
        t += DumpMapBlock(map);
    }
    return true;
}

} // namespace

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
