// The TMC part of the geocoding block in qvf_dump: per country its TMC table, and per table entry
// the location B-tree's nodes, the location block array and every unit with its elements (a
// value element with the location code the B-tree gives it, its name, linear reference, chain
// counters and edge references; a reference element with the code it names).
#include "qvf_dump_blocks.h"
#include "qvf_geocoding_reader.h"

namespace qvftest {

namespace {

// Writes the references as a bracketed list, "[]" when there are none. The junction switch picks
// the fields shown: exit or entrance with the ramp number for junctions, the internal mark for
// edges along the road. The name is built from one number with the cluster key above the low eight
// bits: key 0x12 and index 5 give 0x1205.
std::string Edges(const std::vector<TmcEdgeRef>& refs, bool junction)
{
    std::string text = "[";
    for (size_t i = 0; i < refs.size(); ++i) {
        const TmcEdgeRef& r = refs[i];
        text += (i ? ", " : "") + ElementName((r.clusterKey << 8) | r.index) + (r.directionAB ? " AB" : " BA");
        if (junction)
            text += (r.exit ? " exit " : " entrance ") + std::to_string(r.ramp);
        else if (r.internal)
            text += " internal";
    }
    return text + "]";
}

// The location is either empty or starts with its own space, because it is joined directly to the
// word before it. A reference element ends early, as its line shows only the links and the code it
// names.
void DumpElement(std::string& text, size_t index, const TmcElement& e, const std::string& location)
{
    if (!e.value) {
        DumpLine(text, "      %zu kind %u next %+d previous %+d reference %u", index, e.kind, e.next, e.previous,
                 e.reference);
        return;
    }
    std::string about = location;
    about += e.hasName ? " " + Quoted(e.name) : " name by reference";
    about += e.hasLinear ? " linear " + Quoted(e.linearFirst) + " " + Quoted(e.linearSecond) : " no linear reference";
    // The two flag bits are shown only beside a code: flags 0x18 print both cuts, 0x08 only the
    // routing one.
    if (e.hasCode)
        about += " code " + std::to_string(e.code) + ((e.flags & 0x08) ? " routing cut" : "") +
                 ((e.flags & 0x10) ? " junctions cut" : "");
    // The strings made by Edges live until this whole call is finished, so their c_str() pointers
    // may be passed here but must not be stored in variables beforehand.
    DumpLine(text, "      %zu kind %u next %+d previous %+d location%s counters %u/%u from previous %s to next %s "
                   "junctions + %s - %s",
             index, e.kind, e.next, e.previous, about.c_str(), e.previousCounter, e.nextCounter,
             Edges(e.fromPrevious, false).c_str(), Edges(e.toNext, false).c_str(), Edges(e.posJunctions, true).c_str(),
             Edges(e.negJunctions, true).c_str());
}

} // namespace

// The whole geocoding block is read although only its TMC part is printed, so an error in a street
// set or a name index also ends this dump with false.
bool DumpTmc(QVFFileReader& r, const SectionTable&, std::string& text, std::string& error)
{
    Header h;
    if (!r.ReadHeader(h)) {
        error = r.Error();
        return false;
    }
    if (h.geocodingLength == 0) {
        DumpLine(text, "TMC: none");
        return true;
    }
    std::vector<GeoCountry> countries;
    if (!ReadGeocoding(r, countries, error))
        return false;
    for (const GeoCountry& c : countries) {
        // Without a table the RDS code comes from the country record itself; otherwise the one
        // read along with the TMC tables is printed.
        if (c.tmc.tables.empty()) {
            DumpLine(text, "TMC country id %u rds %u: no table", c.id, c.rdsCode);
            continue;
        }
        DumpLine(text, "TMC country id %u rds %u: %zu table%s", c.id, c.tmc.rdsCode, c.tmc.tables.size(),
                 c.tmc.tables.size() == 1 ? "" : "s");
        for (const TmcTable& t : c.tmc.tables) {
            DumpLine(text, "  table %u ca %u: B-tree %u level%s, root 0x%08X; block array at 0x%08X, %u bytes, %zu units",
                     t.number, t.caType, t.levels, t.levels == 1 ? "" : "s", t.root, t.arrayOffset, t.arraySize,
                     t.units.size());
            // Level 1 is the lowest level, where the count is of entries; the nodes above it count
            // keys.
            for (const TmcTreeNode& n : t.nodes)
                DumpLine(text, "    node 0x%08X level %u: %u %s", n.offset, n.level, n.count,
                         n.level == 1 ? "entries" : "keys");
            // The B-tree leads from a code to a place, but the dump goes through the places, so
            // the map is turned round here. The key is the unit's position in the block array and
            // the element's position in the unit. If two codes name one place, the later one is
            // kept.
            std::map<std::pair<uint32_t, uint32_t>, uint32_t> codeOf;
            for (const auto& [code, place] : t.locations)
                codeOf[place] = code;
            for (size_t k = 0; k < t.units.size(); ++k) {
                const TmcUnit& u = t.units[k];
                std::string clusters;
                for (uint32_t key : u.clusters)
                    clusters += " " + ClusterName(key);
                DumpLine(text, "    unit %zu at 0x%08X: %u bytes, clusters%s, %zu elements", k, u.offset, u.size,
                         clusters.empty() ? " none" : clusters.c_str(), u.elements.size());
                for (size_t j = 0; j < u.elements.size(); ++j) {
                    // An element that no code leads to is still printed, with an empty location.
                    const auto code = codeOf.find({uint32_t(k), uint32_t(j)});
                    DumpElement(text, j, u.elements[j],
                                code == codeOf.end() ? "" : " " + std::to_string(code->second));
                }
            }
        }
    }
    return true;
}

} // namespace qvftest
