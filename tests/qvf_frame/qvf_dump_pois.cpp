// qvf_dump --pois: the POI block through its B-tree, one line per cluster, then one line per POI
// of the cluster with every field the POI record holds (absent fields as "-").
//
//   poi-cluster 0 key 3 country 49 origin 773950 6602849 unit 1 size 67 pois 1 types 5001x1 routing - admin -
//   poi 0.0 type 5001 x 773950 y 6602849 flags 0x... name "MOBILE KONTROLLE" house "12" (u8) ...
#include <cinttypes>

#include "qvf_dump_blocks.h"
#include "qvf_map_pois.h"

namespace qvftest {

namespace {

// Kind 0 means no house number and is handled by the caller. Without that check it would come out
// as "text" here.
const char* HouseNumberKind(uint8_t kind)
{
    switch (kind) {
    case 1:
        return "u8";
    case 2:
        return "u16";
    default:
        return "text";
    }
}

// Two digits per byte with nothing between them, high half first: the bytes 0x3F 0x0A give "3F0A".
std::string Hex(const std::vector<uint8_t>& data)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : data) {
        s += kDigits[b >> 4];
        s += kDigits[b & 15];
    }
    return s;
}

// Gives the last field of a POI line. Types 1 and 2 are shown with their contents, another type by
// its number alone, so an unknown extension still leaves a trace in the dump.
std::string Extension(const onbpoi::OnBPOIImage& p)
{
    if (!p.hasExtension)
        return "-";
    if (p.extensionType == 1) {
        const onbpoi::OnBHotelValues& h = p.hotel;
        char head[96];
        // Only the numbers go through the fixed buffer, which has room for their longest forms.
        // The stored texts, whose length is open, are appended as strings.
        std::snprintf(head, sizeof head, "hotel rating %u price %u amenities 0x%04X phone ", h.rating,
                      h.priceCategory, h.amenities);
        std::string s = head + Quoted(h.altTelephone) + " descriptions";
        if (h.descriptions.empty())
            s += " -";
        for (const auto& [language, description] : h.descriptions)
            s += " " + std::to_string(language) + ":" + Quoted(description);
        return s;
    }
    if (p.extensionType == 2)
        return "generic " + std::to_string(p.genericData.size()) + " bytes " + Hex(p.genericData);
    return "type " + std::to_string(p.extensionType);
}

// Keeps an absent field apart from an empty one: absent gives a bare "-", present but empty gives
// a pair of quotes.
std::string TextOrNone(bool present, const std::string& text)
{
    return present ? Quoted(text) : std::string("-");
}

} // namespace

bool DumpPois(QVFFileReader& r, const SectionTable& t, std::string& text, std::string& error)
{
    if (t.poiBTree.Absent()) {
        DumpLine(text, "POI block: none");
        return true;
    }
    std::vector<MapPoiCluster> clusters;
    if (!ReadMapPoiClusters(r.Bytes(), t.poiBTree.rootOffset, t.poiBTree.height, clusters, error))
        return false;
    // The POIs are summed up beforehand because the summary line stands ahead of the clusters.
    // Virtual POIs are counted too.
    size_t total = 0;
    for (const MapPoiCluster& c : clusters)
        total += c.image.pois.size();
    DumpLine(text, "POI block: %zu clusters, %zu POIs", clusters.size(), total);
    for (size_t ci = 0; ci < clusters.size(); ++ci) {
        const onbpoi::OnBPOIClusterImage& c = clusters[ci].image;
        std::string types, routing, admin;
        // Each list item brings its own leading space, which is why the format below has no space
        // before the %s and an empty list is replaced by " -".
        for (const auto& [type, run] : c.typeRuns)
            types += " " + std::to_string(type) + "x" + std::to_string(run);
        for (uint32_t id : c.routingTable)
            routing += " " + ClusterName(id);
        for (const auto& [cluster, position] : c.adminTable)
            admin += " " + std::to_string(cluster) + ":" + std::to_string(position);
        DumpLine(text, "poi-cluster %zu key %u country %u origin %d %d unit %u size %u pois %zu types%s routing%s admin%s",
                 ci, clusters[ci].entry.key, c.countryCode, c.originX, c.originY, c.unit, clusters[ci].size, c.pois.size(),
                 types.empty() ? " -" : types.c_str(), routing.empty() ? " -" : routing.c_str(),
                 admin.empty() ? " -" : admin.c_str());
        for (size_t i = 0; i < c.pois.size(); ++i) {
            const onbpoi::OnBPOIImage& p = c.pois[i];
            // A virtual POI stands for another one, so only its own few fields and the target are
            // printed. The target id holds the index in its low 8 bits and the cluster above them:
            // 770 = 3 * 256 + 2 gives "3.2".
            if (p.isVirtual) {
                DumpLine(text, "poi %zu.%zu virtual type %u flags 0x%02X admin %u target %u.%u", ci, i, p.type,
                         p.flags, p.adminIndex, p.targetId >> 8, p.targetId & 0xFF);
                continue;
            }
            const std::string house = p.houseNumberKind == 0
                                          ? std::string("-")
                                          : Quoted(p.houseNumber) + " (" + HouseNumberKind(p.houseNumberKind) + ")";
            // Shows the index into the cluster's admin table first, then in brackets the cluster
            // and position it leads to, so that both can be compared with the admin list of the
            // cluster line.
            const std::string adminRef = p.hasAdmin ? std::to_string(p.adminIndex) + " (" +
                                                          std::to_string(p.adminClusterId) + ":" +
                                                          std::to_string(p.adminPosition) + ")"
                                                    : std::string("-");
            // The edge decides about the address fields as well: with an edge, street and postal
            // are "-", without one they are printed and the edge is "-". The city depends on the
            // admin reference in the same way.
            const std::string edge = p.hasEdge ? ElementName(p.edgeId) : std::string("-");
            const std::string source = p.sourceIdPresent ? std::to_string(p.sourceId) : std::string("-");
            // The coordinates are 64 bits wide, hence PRId64. The name has no presence mark and is
            // quoted even when empty.
            DumpLine(text,
                     "poi %zu.%zu type %u x %" PRId64 " y %" PRId64
                     " flags 0x%02X name %s house %s street %s postal %s city %s phone %s national %d source %s "
                     "admin %s edge %s ext %s",
                     ci, i, p.type, p.x, p.y, p.flags, Quoted(p.name).c_str(), house.c_str(),
                     TextOrNone(!p.hasEdge, p.streetName).c_str(), TextOrNone(!p.hasEdge, p.postalCode).c_str(),
                     TextOrNone(!p.hasAdmin, p.cityName).c_str(), TextOrNone(p.hasTelephone, p.telephone).c_str(),
                     p.nationalImportance ? 1 : 0, source.c_str(), adminRef.c_str(), edge.c_str(),
                     Extension(p).c_str());
        }
    }
    return true;
}

} // namespace qvftest
