/*
 * Writes a CompleteGrid as OpenStreetMap XML: the bounds, then the nodes, then the ways that refer
 * to them. Nodes take consecutive ids from 1 in the order junctions, house numbers, POIs, area
 * corners; the ways work these ids out again instead of looking them up, so both halves must count
 * alike. ForEachPiece cuts the streets at district changes and drives house numbers, street ways
 * and interpolation ways in one common order. Writer formats the records and turns metres into
 * degrees.
 */
#include "bench/gdf_compile/OsmGrid.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

double Longitude(double x)
{
    // The divisor is one degree of arc on a sphere of radius 6371000 m (6371000 * pi / 180), so x
    // = 222389.85 gives 2 degrees.
    return x / 111194.92664492001;
}

double Latitude(double y)
{
    // Inverse spherical Mercator on the same radius; 0.785... is pi / 4, so y = 0 gives atan(1) -
    // pi / 4 = 0, the equator.
    return (2 * (std::atan(std::exp(y / 6371000.0)) - 0.7853981633974483)) * 180.0 / M_PI;
}

// A run of a street's road elements in one district: positions [first, end).
struct Piece {
    // Elements first to end - 1 touch junctions first to end, so walks over junctions include end.
    int32_t street = 0, first = 0, end = 0, district = 0;
};

// The pieces of every street, streets in order, each from its start.
void ForEachPiece(const CompleteGrid& g, const std::function<void(const Piece&)>& f)
{
    const int32_t steps = g.Side() - 1;
    for (int32_t s = 0; s < g.StreetCount(); ++s) {
        Piece piece{s, 0, 0, g.SegmentAt(g.SegmentOf(s, 0)).district};
        for (int32_t p = 1; p <= steps; ++p) {
            // The -1, which must not be a district's number, closes the street's final piece.
            // Districts 7, 7, 9 on three elements give [0, 2) at p = 2 and [2, 3) at p = 3; the
            // piece opened at p = 3 is never passed on.
            const int32_t d = p < steps ? g.SegmentAt(g.SegmentOf(s, p)).district : -1;
            if (d == piece.district)
                continue;
            piece.end = p;
            f(piece);
            piece = Piece{s, p, 0, d};
        }
    }
}

// Borrows the stream, which must stay open while it writes. Ids and references go out as given, so
// keeping them unique and matching is up to the caller.
class Writer {
public:
    explicit Writer(std::FILE* f) : m_f(f) {}

    void Node(uint64_t id, double x, double y) { std::fprintf(m_f, "<node id=\"%llu\" %s/>\n", ULL(id), At(x, y)); }
    void NodeWithTags(uint64_t id, double x, double y, const std::vector<std::pair<const char*, std::string>>& tags)
    {
        std::fprintf(m_f, "<node id=\"%llu\" %s>\n", ULL(id), At(x, y));
        Tags(tags);
        std::fputs("</node>\n", m_f);
    }
    void Way(uint64_t id, const std::vector<uint64_t>& refs,
             const std::vector<std::pair<const char*, std::string>>& tags)
    {
        std::fprintf(m_f, "<way id=\"%llu\">\n", ULL(id));
        for (uint64_t r : refs)
            std::fprintf(m_f, "<nd ref=\"%llu\"/>\n", ULL(r));
        Tags(tags);
        std::fputs("</way>\n", m_f);
    }

private:
    static unsigned long long ULL(uint64_t v) { return static_cast<unsigned long long>(v); }
    // Returns the writer's own buffer, which the next call overwrites. Seven decimals of a degree
    // are about 1 cm on the ground.
    const char* At(double x, double y)
    {
        std::snprintf(m_at, sizeof m_at, "lat=\"%.7f\" lon=\"%.7f\"", Latitude(y), Longitude(x));
        return m_at;
    }
    void Tags(const std::vector<std::pair<const char*, std::string>>& tags)
    {
        // Only values are escaped, so keys must need no escaping. Going character by character
        // keeps the ampersand of a new entity from being escaped again.
        for (const auto& [k, v] : tags) {
            std::string escaped;
            for (char c : v) {
                switch (c) {
                case '&':
                    escaped += "&amp;";
                    break;
                case '<':
                    escaped += "&lt;";
                    break;
                case '>':
                    escaped += "&gt;";
                    break;
                case '"':
                    escaped += "&quot;";
                    break;
                default:
                    escaped += c;
                }
            }
            std::fprintf(m_f, "<tag k=\"%s\" v=\"%s\"/>\n", k, escaped.c_str());
        }
    }

    std::FILE* m_f;
    char m_at[64] = {};
};

// Indexed by Poi::kind like CompleteGrid::PoiKinds(), so the rows must keep that list's order and
// kind must stay within 0 to 4.
const char* const kPoiTags[][2] = {
    {"amenity", "fuel"}, {"tourism", "hotel"}, {"amenity", "restaurant"}, {"amenity", "car_rental"}, {"shop", "car"}};

} // namespace

bool WriteOsmGrid(const CompleteGrid& g, const std::string& path, OsmGridCounts& counts)
{
    counts = OsmGridCounts();
    std::vector<char> buffer(1 << 20); // outlives the file
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    // Has to precede the first output, since setvbuf may only be called on an unused stream.
    std::setvbuf(file.get(), buffer.data(), _IOFBF, buffer.size());
    Writer w(file.get());
    const int32_t n = g.Side();
    const double offset = g.Spacing() / 10.0;
    std::fprintf(file.get(),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"bench_gdf_compile\">\n");
    std::fprintf(file.get(), "<bounds minlat=\"%.7f\" minlon=\"%.7f\" maxlat=\"%.7f\" maxlon=\"%.7f\"/>\n",
                 Latitude(g.Y(0) - g.Spacing()), Longitude(g.X(0) - g.Spacing()), Latitude(g.Y(n - 1) + g.Spacing()),
                 Longitude(g.X(n - 1) + g.Spacing()));

    // Junctions: node j n + i + 1.
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i)
            w.Node(uint64_t(j) * uint64_t(n) + uint64_t(i) + 1, g.X(i), g.Y(j));
    // With n = 300 the junctions hold ids 1 to 90000 and the house numbers start at 90001.
    uint64_t nextNode = uint64_t(n) * uint64_t(n) + 1;
    auto junctionNode = [n](const CompleteGrid::Junction& at) {
        return uint64_t(at.j) * uint64_t(n) + uint64_t(at.i) + 1;
    };

    // Address nodes, piece by piece, left side then right side; the interpolation ways below walk
    // the pieces in the same order.
    const uint64_t firstAddressNode = nextNode;
    ForEachPiece(g, [&](const Piece& piece) {
        const CompleteGrid::Street street = g.StreetAt(piece.street);
        const CompleteGrid::District district = g.DistrictAt(piece.district);
        const double dx = street.row ? (street.reversed ? -1 : 1) : 0, dy = street.row ? 0 : (street.reversed ? -1 : 1);
        for (int side = 0; side < 2; ++side) {
            // (-dy, dx) points left of the direction of travel: for an eastward street (1, 0) side
            // 0 moves by (0, offset), to the north, and side 1 to the south.
            const double nx = (side == 0 ? -dy : dy) * offset, ny = (side == 0 ? dx : -dx) * offset;
            for (int32_t q = piece.first; q <= piece.end; ++q) {
                const CompleteGrid::Junction at = g.StreetJunction(piece.street, q);
                const bool last = q == piece.end;
                // No element of this piece starts at end, so the last node takes element end - 1
                // and its last number. Piece [0, 2) gives three nodes a side: the first numbers of
                // elements 0 and 1, then the last number of element 1.
                const CompleteGrid::Segment s = g.SegmentAt(g.SegmentOf(piece.street, last ? q - 1 : q));
                const int32_t number =
                    side == 0 ? (last ? s.leftLast : s.leftFirst) : (last ? s.rightLast : s.rightFirst);
                // Shifts the node off the junction into the element it numbers, which at the end
                // of the piece means backwards.
                const double along = last ? -offset : offset;
                w.NodeWithTags(nextNode++, g.X(at.i) + nx + dx * along, g.Y(at.j) + ny + dy * along,
                               {{"addr:housenumber", std::to_string(number)},
                                {"addr:street", street.name},
                                {"addr:city", district.name},
                                {"addr:postcode", district.postalCode}});
                ++counts.addressNodes;
            }
        }
    });

    for (int64_t p = 0; p < g.PoiCount(); ++p) {
        const CompleteGrid::Poi poi = g.PoiAt(p);
        const CompleteGrid::PoiKind& kind = CompleteGrid::PoiKinds()[size_t(poi.kind)];
        w.NodeWithTags(nextNode++, poi.x, poi.y,
                       {{kPoiTags[poi.kind][0], kPoiTags[poi.kind][1]},
                        {"name", poi.name},
                        {"phone", poi.telephone},
                        {"brand", kind.brand}});
        ++counts.pois;
    }

    // Each area takes four consecutive ids in order round its rectangle, so area 2 has firstCorner
    // + 8 to firstCorner + 11.
    const uint64_t firstCorner = nextNode;
    for (int32_t a = 0; a < g.AreaCount(); ++a) {
        const CompleteGrid::Area area = g.AreaAt(a);
        w.Node(nextNode++, area.left, area.bottom);
        w.Node(nextNode++, area.left, area.top);
        w.Node(nextNode++, area.right, area.top);
        w.Node(nextNode++, area.right, area.bottom);
    }
    counts.nodes = nextNode - 1;

    uint64_t nextWay = 1;
    ForEachPiece(g, [&](const Piece& piece) {
        const CompleteGrid::Street street = g.StreetAt(piece.street);
        const CompleteGrid::District district = g.DistrictAt(piece.district);
        std::vector<uint64_t> refs;
        // Including end lets neighbouring pieces share a junction node; without it the street
        // would break at the district border.
        for (int32_t q = piece.first; q <= piece.end; ++q)
            refs.push_back(junctionNode(g.StreetJunction(piece.street, q)));
        w.Way(nextWay++, refs,
              {{"highway", "residential"},
               {"name", street.name},
               {"addr:city", district.name},
               {"addr:postcode", district.postalCode},
               {"is_in:county", CompleteGrid::StateAt(district.state).name},
               {"addr:country", "DE"}});
        ++counts.streetWays;
    });
    // Replays the ids given to the house numbers. Both walks must take end - first + 1 nodes a
    // side, side 0 first, or all later interpolation ways would refer to the wrong nodes.
    uint64_t addressNode = firstAddressNode;
    ForEachPiece(g, [&](const Piece& piece) {
        for (int side = 0; side < 2; ++side) {
            std::vector<uint64_t> refs;
            for (int32_t q = piece.first; q <= piece.end; ++q)
                refs.push_back(addressNode++);
            w.Way(nextWay++, refs, {{"addr:interpolation", side == 0 ? "odd" : "even"}});
        }
    });
    for (int32_t a = 0; a < g.AreaCount(); ++a) {
        const uint64_t c = firstCorner + 4 * uint64_t(a);
        std::vector<std::pair<const char*, std::string>> tags;
        switch (g.AreaAt(a).kind) {
        case CompleteGrid::AreaKind::Forest:
            tags = {{"landuse", "forest"}};
            break;
        case CompleteGrid::AreaKind::Lake:
            tags = {{"natural", "water"}, {"water", "lake"}};
            break;
        case CompleteGrid::AreaKind::Park:
            tags = {{"leisure", "park"}};
            break;
        }
        // Repeating c closes the ring, which makes the way an area.
        w.Way(nextWay++, {c, c + 1, c + 2, c + 3, c}, tags);
        ++counts.areas;
    }
    // The total is three ways per piece (the street and its two interpolation ways) plus one per
    // area.
    counts.ways = nextWay - 1;
    std::fputs("</osm>\n", file.get());
    // ferror catches earlier failed writes, fclose a failed flush of the last buffer, as on a full
    // disk. release() prevents a second close; if ferror already reports an error it is not
    // reached, and the unique_ptr closes the file.
    if (std::ferror(file.get()) || std::fclose(file.release()) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}
