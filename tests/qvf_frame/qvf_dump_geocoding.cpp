// The geocoding block in qvf_dump: each country record with its states, then its clusters in index
// order with their area records (and an area's street index) and units (each street of the unit's
// street set with its entry edges and the road name of its first edge, then the local street
// index), then the country's city-name, zip and state indexes key by key.
//
//   unit 0 area 1000/0 zip "80331", 43 bytes, local index 100+200
//     street 0 simple flag 1 edges 4:0.3 "Hauptstrasse"
//     local-key "HAUPTSTRASSE" street 0 id 5
//   city-key "MUENCHEN" area 1000/0 importance 191
//   city-key "FREI"... area 1001/0 importance 0      (the index stops where no other key shares)
#include <map>

#include "qvf_dump_blocks.h"
#include "qvf_geocoding_reader.h"
#include "qvf_map_routing.h"

namespace qvftest {

namespace {

// The first official name of every routing edge's road-name record, by edge id.
bool EdgeNames(QVFFileReader& r, const SectionTable& t, std::map<uint32_t, std::string>& names, std::string& error)
{
    std::vector<MapRoutingCluster> clusters;
    if (!ReadMapRoutingClusters(r, t, clusters, error))
        return false;
    for (const MapRoutingCluster& c : clusters) {
        // Clusters without road names and records without an official name add nothing to the map,
        // so a failed lookup later means that there is no name to show, not that the file is
        // damaged.
        if (c.names.empty())
            continue;
        RoadNameClusterText text;
        // Road-name record j belongs to edge j of the same cluster, so the decoder is given the
        // edge count of the routing record, and the loop below stops at the shorter of the two.
        const uint32_t count = uint32_t(c.routingRecord.edges.size());
        if (!DecodeRoadNames(c.names.data(), c.names.size(), count, text, error))
            return false;
        for (uint32_t j = 0; j < count && j < text.records.size(); ++j)
            if (!text.records[j].official.empty())
                names[c.entry.key << 8 | j] = text.records[j].official[0].text;
    }
    return true;
}

// How a key's path ends: "" for a whole name, "..." where the path stops before the name's end.
const char* KeyEnd(const IndexKey& k)
{
    // The test of whole comes first, so a key that has both marks is shown as a whole name.
    return k.whole ? "" : k.top ? " top" : "...";
}

// The minor number is left out when it is 0: major 5 with minor 0 gives "5", major 5 with minor 2
// gives "5/2".
std::string Ids(const StreetIndexEntry& e)
{
    return std::to_string(e.major) + (e.minor != 0 ? "/" + std::to_string(e.minor) : "");
}

// Prints one line per key with all its entries. The local argument selects both how
// DecodeStreetNode reads the node and what is printed: entries of an area's index name a unit and
// a street, those of a unit's own index only the street, since the unit line above already tells
// the unit. When a node fails to decode, the lines of the keys before it stay in the text.
bool StreetKeys(const std::vector<IndexKey>& keys, bool local, const char* indent, std::string& text,
                std::string& error)
{
    for (const IndexKey& k : keys) {
        std::vector<StreetIndexEntry> entries;
        if (!DecodeStreetNode(k.node, local, entries, error)) {
            // The decoder's message is kept and the key put in front of it, so the error tells
            // which node of the index is damaged.
            error = "street key " + Quoted(k.key) + ": " + error;
            return false;
        }
        std::string line;
        for (const StreetIndexEntry& e : entries)
            line += local ? " street " + std::to_string(e.street) + " id " + Ids(e)
                          : " unit " + std::to_string(e.unit) + " street " + std::to_string(e.street) + " id " + Ids(e);
        DumpLine(text, "%s%s %s%s%s", indent, local ? "local-key" : "street-key", Quoted(k.key).c_str(),
                 KeyEnd(k), line.c_str());
    }
    return true;
}

// Serves the city-name, zip and state indexes alike. The head is the label of each line and also
// opens the error message, which is how a reader tells the three apart.
bool NameKeys(const std::vector<IndexKey>& keys, const std::string& head, std::string& text, std::string& error)
{
    for (const IndexKey& k : keys) {
        std::vector<CityIndexEntry> entries;
        if (!DecodeCityNode(k.node, entries, error)) {
            error = head + " " + Quoted(k.key) + ": " + error;
            return false;
        }
        std::string line;
        // An entry is one of two kinds: a position with its coordinates, cluster and extra value,
        // or a reference to an area as cluster/index with its importance. The position mark
        // decides which fields are printed.
        for (const CityIndexEntry& e : entries)
            line += e.position ? " position " + std::to_string(e.x) + "," + std::to_string(e.y) + " in " +
                                     std::to_string(e.cluster) + " extra " + std::to_string(e.extra)
                               : " area " + std::to_string(e.cluster) + "/" + std::to_string(e.index) + " importance " +
                                     std::to_string(e.importance);
        DumpLine(text, "  %s %s%s%s", head.c_str(), Quoted(k.key).c_str(), KeyEnd(k), line.c_str());
    }
    return true;
}

} // namespace

bool DumpGeocoding(QVFFileReader& r, const SectionTable& t, std::string& text, std::string& error)
{
    Header h;
    if (!r.ReadHeader(h)) {
        error = r.Error();
        return false;
    }
    // A length of 0 means that the map has no such block. That counts as success, and the routing
    // data is not read for it.
    if (h.geocodingLength == 0) {
        DumpLine(text, "geocoding: none");
        return true;
    }
    std::vector<GeoCountry> countries;
    if (!ReadGeocoding(r, countries, error))
        return false;
    // The names of all edges are collected before the first line is written, so damage in the
    // routing or road-name data fails this dump with nothing of the geocoding block in the text.
    std::map<uint32_t, std::string> edgeNames;
    if (!EdgeNames(r, t, edgeNames, error))
        return false;
    DumpLine(text, "geocoding: world at 0x%08X, %u bytes, %zu countries", h.geocodingOffset, h.geocodingLength,
             countries.size());
    for (const GeoCountry& c : countries) {
        DumpLine(text, "country id %u rds %u flags 0x%02X language %u rect %d,%d,%d,%d index height %u root 0x%08X",
                 c.id, c.rdsCode, c.flags, c.language, c.rect[0], c.rect[1], c.rect[2], c.rect[3], c.height, c.root);
        for (const GeoState& s : c.states)
            DumpLine(text, "  state %s city-name index 0x%08X+%u", Quoted(s.abbreviation).c_str(), s.offset, s.length);
        for (const GeoCluster& g : c.clusters) {
            DumpLine(text, "  cluster %u at 0x%08X: %u bytes, index %u, units %u, flags 0x%02X", g.id, g.offset,
                     g.length, g.indexLength, g.unitLength, g.flags);
            // Areas, and the units below, are numbered by their place in the cluster's lists.
            for (size_t i = 0; i < g.areas.size(); ++i) {
                const GeoArea& a = g.areas[i];
                std::string names, refs;
                for (const GeoName& n : a.names)
                    names += " " + Quoted(n.text);
                for (const auto& [cluster, position] : a.unitRefs)
                    refs += " " + std::to_string(cluster) + "/" + std::to_string(position);
                DumpLine(text, "    area %zu kind %d parent %u/%u units %zu refs %zu%s street index %u+%u:%s", i, a.kind,
                         a.parentCluster, a.parentIndex, a.unitEnds.size(), a.unitRefs.size(), refs.c_str(),
                         a.indexOffset, a.indexLength, names.c_str());
                if (!StreetKeys(a.streetKeys, false, "      ", text, error))
                    return false;
            }
            for (size_t j = 0; j < g.units.size(); ++j) {
                const GeoUnit& u = g.units[j];
                DumpLine(text, "    unit %zu area %u/%u zip %s, %u bytes, local index %u+%u", j, u.cluster, u.index,
                         Quoted(u.zip).c_str(), u.size, u.localIndexOffset, u.localIndexLength);
                for (size_t k = 0; k < u.streets.size(); ++k) {
                    const GeoStreet& s = u.streets[k];
                    std::string edges;
                    for (uint32_t e : s.edges)
                        edges += " " + ElementName(e);
                    // Only the first edge is looked up. A street without edges, or whose first
                    // edge has no official name, gets a bare "-", which differs from a stored text
                    // because those are quoted.
                    const auto name = s.edges.empty() ? edgeNames.end() : edgeNames.find(s.edges[0]);
                    // The strings built inside the argument list live until the call has returned,
                    // so their c_str() pointers stay valid while the line is formatted. They must
                    // not be moved into pointer variables ahead of the call.
                    DumpLine(text, "      street %zu %s flag %d%s edges%s %s", k, s.complex ? "complex" : "simple",
                             s.flag ? 1 : 0,
                             s.complex ? (" name " + std::to_string(s.value4) + "/" + std::to_string(s.value2)).c_str()
                                       : "",
                             edges.c_str(), name == edgeNames.end() ? "-" : Quoted(name->second).c_str());
                }
                if (!StreetKeys(u.localKeys, true, "      ", text, error))
                    return false;
            }
        }
        // The zip index is printed only if the whole city-name index could be decoded, which keeps
        // the text ending at the first damage.
        if (!NameKeys(c.cityKeys, "city-key", text, error) || !NameKeys(c.zipKeys, "zip-key", text, error))
            return false;
        // The key lists of the states run parallel to the state records: list s takes its label
        // from state s. The double bound covers lists of different length.
        for (size_t s = 0; s < c.stateKeys.size() && s < c.states.size(); ++s)
            if (!NameKeys(c.stateKeys[s], "state " + Quoted(c.states[s].abbreviation) + " city-key", text, error))
                return false;
    }
    return true;
}

} // namespace qvftest
