// qvf_dump --map: the map drawing block through the zoom levels' R-trees. The zoom table first
// (metres per pixel, "+" where the level's streets are incomplete), then per cluster a line with
// its leaf entry and header, and a line per element in absolute map units.
//
//   map-zoom 6700+ 2000 200 44 14 0 2147483647 2147483647
//   map-cluster 0.3 at 0x0001F2C0 stored 211 size 340 rect 770000 6600000 780000 6610000 unit 64 countries 49
//   map-polygon 0.3 type 12 rings 2: [ 770064 6600128 ... ] [ ... ]
//   map-edge 0.3 type 9 name "B 12" name-type 1 country 49: 770000 6600000 770640 6600000
//   map-point 0.3 type 4 capital name "Ort": 771000 6601000
#include "qvf_dump_blocks.h"
#include "qvf_map_reader.h"

namespace qvftest {

namespace {

std::string Points(const std::vector<MapPoint2>& points)
{
    std::string s;
    for (const MapPoint2& q : points)
        s += " " + std::to_string(q.x) + " " + std::to_string(q.y);
    return s;
}

} // namespace

bool DumpMapDrawing(QVFFileReader& r, const SectionTable&, std::string& text, std::string& error)
{
    Header h;
    if (!r.ReadHeader(h)) {
        error = r.Error();
        return false;
    }
    if (h.zoomTableLength == 0) {
        DumpLine(text, "map-zoom - (no map drawing block)");
        return true;
    }
    MapBlock block;
    if (!ReadMapBlock(r, block, error))
        return false;
    std::string zoom;
    for (uint32_t w : block.zoomTable)
        zoom += " " + std::to_string(w & 0x7FFFFFFFu) + ((w & 0x80000000u) ? "+" : "");
    DumpLine(text, "map-zoom%s", zoom.c_str());
    for (const MapBlock::Cluster& c : block.clusters) {
        const MapClusterRecord& m = c.record;
        const std::string name = std::to_string(c.level) + "." + std::to_string(c.entry.clusterId);
        std::string countries;
        for (uint8_t code : m.countries)
            countries += " " + std::to_string(code);
        DumpLine(text, "map-cluster %s at 0x%08X stored %u size %u rect %d %d %d %d unit %u countries%s", name.c_str(),
                 c.entry.offset, c.entry.size, m.size, m.xMin, m.yMin, m.xMax, m.yMax, m.unit,
                 countries.empty() ? " -" : countries.c_str());
        for (const MapPolygonRecord& p : m.polygons) {
            std::string rings;
            for (const auto& ring : p.rings)
                rings += " [" + Points(ring) + " ]";
            DumpLine(text, "map-polygon %s type %u rings %zu:%s", name.c_str(), p.type, p.rings.size(), rings.c_str());
        }
        for (const MapEdgeRecord& e : m.edges) {
            std::string label;
            if (e.named)
                label = " name " + Quoted(e.name) + " name-type " + std::to_string(e.nameType) + " country " +
                        std::to_string(e.country);
            DumpLine(text, "map-edge %s type %u%s:%s", name.c_str(), e.type, label.c_str(), Points(e.points).c_str());
        }
        for (const MapPointRecord& p : m.points)
            DumpLine(text, "map-point %s type %u%s name %s: %lld %lld", name.c_str(), p.type, p.capital ? " capital" : "",
                     Quoted(p.name).c_str(), static_cast<long long>(p.at.x), static_cast<long long>(p.at.y));
    }
    return true;
}

} // namespace qvftest
