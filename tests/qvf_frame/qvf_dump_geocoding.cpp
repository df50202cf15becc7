// The geocoding block in qvf_dump: each country record, then its clusters in index order with
// their area records and units.
#include "qvf_dump_blocks.h"
#include "qvf_geocoding_reader.h"

namespace qvftest {

bool DumpGeocoding(QVFFileReader& r, const SectionTable&, std::string& text, std::string& error)
{
    Header h;
    if (!r.ReadHeader(h)) {
        error = r.Error();
        return false;
    }
    if (h.geocodingLength == 0) {
        DumpLine(text, "geocoding: none");
        return true;
    }
    std::vector<GeoCountry> countries;
    if (!ReadGeocoding(r, countries, error))
        return false;
    DumpLine(text, "geocoding: world at 0x%08X, %u bytes, %zu countries", h.geocodingOffset, h.geocodingLength,
             countries.size());
    for (const GeoCountry& c : countries) {
        DumpLine(text, "country id %u rds %u flags 0x%02X language %u rect %d,%d,%d,%d index height %u root 0x%08X",
                 c.id, c.rdsCode, c.flags, c.language, c.rect[0], c.rect[1], c.rect[2], c.rect[3], c.height, c.root);
        for (const GeoCluster& g : c.clusters) {
            DumpLine(text, "  cluster %u at 0x%08X: %u bytes, index %u, units %u, flags 0x%02X", g.id, g.offset,
                     g.length, g.indexLength, g.unitLength, g.flags);
            for (size_t i = 0; i < g.areas.size(); ++i) {
                const GeoArea& a = g.areas[i];
                std::string names;
                for (const GeoName& n : a.names)
                    names += " " + Quoted(n.text);
                DumpLine(text, "    area %zu kind %d parent %u/%u units %zu refs %zu street index %u+%u:%s", i, a.kind,
                         a.parentCluster, a.parentIndex, a.unitEnds.size(), a.unitRefs.size(), a.indexOffset,
                         a.indexLength, names.c_str());
            }
            for (size_t j = 0; j < g.units.size(); ++j) {
                const GeoUnit& u = g.units[j];
                DumpLine(text, "    unit %zu area %u/%u zip %s, %u bytes, local index %u+%u", j, u.cluster, u.index,
                         Quoted(u.zip).c_str(), u.size, u.localIndexOffset, u.localIndexLength);
            }
        }
    }
    return true;
}

} // namespace qvftest
