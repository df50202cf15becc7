/*
 * Encodes a map cluster's polygons, edges and points into one byte record and checks the record by
 * decoding it again. Load fetches the element records, WriteCluster groups them into blocks and
 * stores them kind after kind, and Verify walks the same blocks with the reader classes. Writing
 * and checking share FormBlocks, CountryCodes, EncodePolygon and EncodeEdge, so a change to one of
 * these moves the written bytes and the expected values together. Verify therefore shows that the
 * bytes decode to what the encoders gave, not that the encoders follow the geometry.
 */
#include "Export/ExportMapDrawing/MapClusterConverter.h"

#include <algorithm>
#include <cstdio>

#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "VyCommon/XLogger.h"

using namespace onbmap;

namespace {

// Gives one type per element in source order, so the indexes FormBlocks derives from the result
// can be used directly on s.polygons, s.edges or s.points.
std::vector<uint32_t> TypesOf(const MapClusterSource& s, Kind kind)
{
    std::vector<uint32_t> types;
    if (kind == kPolygons)
        for (const DbMapPolygon& p : s.polygons)
            types.push_back(p.m_type);
    else if (kind == kEdges)
        for (const DbMapEdge& e : s.edges)
            types.push_back(e.m_type);
    else
        for (const DbMapPoint& p : s.points)
            types.push_back(p.m_type);
    return types;
}

// Appends the steps from the decoded position (cx, cy) to the point; moves the position.
template <class Add>
void StepTo(int64_t& cx, int64_t& cy, int64_t x, int64_t y, uint32_t unit, int bits, Add&& add)
{
    std::vector<std::pair<int32_t, int32_t>> parts;
    // The delta is measured from the position a reader has reached, not from the previous source
    // point. What one point loses by being expressed in whole units is made up for by the next and
    // does not add up along the line.
    SplitDelta(UnitOffset(x, cx, unit), UnitOffset(y, cy, unit), bits, parts);
    for (size_t j = 0; j < parts.size(); ++j) {
        add(parts[j].first, parts[j].second, j + 1 == parts.size());
        // Moves by what the step is worth when decoded: with unit 4, a step of 25 adds 100 even if
        // the source point lies at 102. The next delta then starts from 100.
        cx += int64_t(parts[j].first) * unit;
        cy += int64_t(parts[j].second) * unit;
    }
}

} // namespace

bool MapClusterConverter::Load(const DbMapCluster& cluster, MapClusterSource& source, std::string& error)
{
    source.cluster = cluster;
    // Sizing the vectors first lets the loops below fill them by index, and drops whatever an
    // earlier cluster left in source.
    source.polygons.assign(cluster.m_polygons.size(), DbMapPolygon());
    source.edges.assign(cluster.m_edges.size(), DbMapEdge());
    source.points.assign(cluster.m_points.size(), DbMapPoint());
    auto missing = [&](const char* table, oid_t oid) {
        error = std::string("the ") + table + " record " + std::to_string(oid) + " of " + Describe(cluster) +
                " cannot be read";
        return false;
    };
    for (size_t i = 0; i < cluster.m_polygons.size(); ++i)
        if (!load(cluster.m_polygons[i], source.polygons[i]))
            return missing("DbMapPolygon", cluster.m_polygons[i].getOid());
    for (size_t i = 0; i < cluster.m_edges.size(); ++i)
        if (!load(cluster.m_edges[i], source.edges[i]))
            return missing("DbMapEdge", cluster.m_edges[i].getOid());
    for (size_t i = 0; i < cluster.m_points.size(); ++i)
        if (!load(cluster.m_points[i], source.points[i]))
            return missing("DbMapPoint", cluster.m_points[i].getOid());
    return true;
}

std::string MapClusterConverter::Describe(const DbMapCluster& c)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "zoom level %u, cluster %u (zone %d)", unsigned(c.m_zoomLevel),
                  unsigned(c.m_clusterID), int(c.m_exportZone));
    return buf;
}

std::vector<MapClusterConverter::Block> MapClusterConverter::FormBlocks(const std::vector<uint32_t>& types)
{
    std::vector<Block> blocks;
    for (size_t i = 0; i < types.size(); ++i) {
        // A new block starts empty at i and is then extended, so end is one past the last element.
        // Types 5, 5, 7, 5 give (5, 0, 2), (7, 2, 3) and (5, 3, 4); an empty sequence gives no
        // block.
        if (blocks.empty() || blocks.back().type != types[i])
            blocks.push_back(Block{types[i], i, i});
        blocks.back().end = i + 1;
    }
    return blocks;
}

std::vector<uint8_t> MapClusterConverter::CountryCodes(const std::vector<DbMapEdge>& edges)
{
    std::vector<uint8_t> codes;
    // Named edges with the codes 3, 8, 3 and an unnamed one with 5 give {3, 8}. The place of a
    // code in this list is the country index WriteCluster passes on for an edge.
    for (const DbMapEdge& e : edges)
        if (!e.m_name.empty() && std::find(codes.begin(), codes.end(), e.m_countryCode) == codes.end())
            codes.push_back(e.m_countryCode);
    return codes;
}

MapClusterConverter::Encoded MapClusterConverter::EncodePolygon(const DbMapPolygon& polygon, int32_t originX,
                                                                int32_t originY, uint32_t unit)
{
    Encoded e;
    const dbArray<DbMapPolygonPoint>& g = polygon.m_geometry;
    // Two points are the least that make a line; an empty geometry still returns a zero start
    // without steps, so g[0] is not touched.
    ONB_ASSERT(g.size() >= 2);
    if (g.empty())
        return e;
    ONB_ASSERT(!g[0].m_isEndPoint);
    // The offsets are kept whole here and cut to 16 bits only when written. An offset of 70000 is
    // stored as 4464, and Verify, which compares with the whole value, reports the difference.
    e.startX = UnitOffset(g[0].m_x, originX, unit);
    e.startY = UnitOffset(g[0].m_y, originY, unit);
    // Steps go from the position the stored (16-bit) offsets decode to.
    int64_t cx = int64_t(originX) + int64_t(e.startX & 0xFFFF) * unit;
    int64_t cy = int64_t(originY) + int64_t(e.startY & 0xFFFF) * unit;
    for (size_t k = 1; k < g.size(); ++k) {
        const size_t before = e.steps.size();
        // The third field is true for each part but the final one, so a segment split into three
        // parts gives true, true, false.
        StepTo(cx, cy, g[k].m_x, g[k].m_y, unit, kPolygonStepBits, [&](int32_t dx, int32_t dy, bool last) {
            // The intermediate steps of a segment repeat the end flag of the point it starts at.
            e.steps.push_back(Step{dx, dy, !last, last ? g[k].m_isEndPoint : g[k - 1].m_isEndPoint});
        });
        // Without this, a ring whose closing point falls on the position already reached would
        // lose its end and run into the next ring.
        if (e.steps.size() == before && g[k].m_isEndPoint) {
            // A ring end reached by no step of its own marks the step before it.
            if (e.steps.empty())
                e.steps.push_back(Step{0, 0, false, true});
            else
                e.steps.back().ringEnd = true;
        }
    }
    ONB_ASSERT(e.steps.size() <= kMaxPolygonSteps);
    return e;
}

// Works like EncodePolygon, but with the edge step width and without flags. A point that yields no
// step leaves no trace; Verify encodes in the same way, so the step counts still agree.
MapClusterConverter::Encoded MapClusterConverter::EncodeEdge(const DbMapEdge& edge, int32_t originX,
                                                             int32_t originY, uint32_t unit)
{
    Encoded e;
    const dbArray<DbCoord>& g = edge.m_geometry;
    ONB_ASSERT(g.size() >= 2);
    if (g.empty())
        return e;
    e.startX = UnitOffset(g[0].m_x, originX, unit);
    e.startY = UnitOffset(g[0].m_y, originY, unit);
    int64_t cx = int64_t(originX) + int64_t(e.startX & 0xFFFF) * unit;
    int64_t cy = int64_t(originY) + int64_t(e.startY & 0xFFFF) * unit;
    for (size_t k = 1; k < g.size(); ++k)
        StepTo(cx, cy, g[k].m_x, g[k].m_y, unit, kEdgeStepBits,
               [&](int32_t dx, int32_t dy, bool) { e.steps.push_back(Step{dx, dy, false, false}); });
    return e;
}

uint32_t MapClusterConverter::WriteCluster(const MapClusterSource& s, uint8_t* buffer, size_t capacity)
{
    m_overflowed = false;
    OnBMapBuffer b(buffer, capacity);
    OnBMapClusterWriter w(b);
    const DbMapCluster& c = s.cluster;
    const int32_t ox = c.m_rect.lowX(), oy = c.m_rect.lowY();
    const uint32_t unit = c.m_unitSize;
    const std::vector<uint8_t> countries = CountryCodes(s.edges);
    std::vector<Block> blocks[kKinds];
    for (uint32_t k = 0; k < kKinds; ++k)
        blocks[k] = FormBlocks(TypesOf(s, Kind(k)));

    bool ok = w.SetBoundary(c.m_rect.lowX(), c.m_rect.lowY(), c.m_rect.highX(), c.m_rect.highY());
    // The call stands left of && so that it runs even after an earlier failure; ok can turn false
    // but not true again.
    ok = w.SetUnitSize(unit) && ok;
    ok = countries.size() <= kMaxCountries && ok;
    ok = w.SetLayout(uint32_t(blocks[0].size()), uint32_t(blocks[1].size()), uint32_t(blocks[2].size()), countries) &&
         ok;
    // Read after SetLayout has received the block and country counts. From here on pos is the
    // offset of the next element from the start of the buffer.
    size_t pos = w.RecordsStart();
    for (uint32_t k = 0; k < kKinds && !b.Overflowed(); ++k) {
        const Kind kind = Kind(k);
        for (size_t i = 0; i < blocks[k].size() && !b.Overflowed(); ++i) {
            const Block& block = blocks[k][i];
            ok = w.SetBlock(kind, uint32_t(i), block.type, int64_t(pos)) && ok;
            for (size_t j = block.first; j < block.end && !b.Overflowed(); ++j) {
                uint32_t size = 0;
                if (kind == kPolygons) {
                    const Encoded e = EncodePolygon(s.polygons[j], ox, oy, unit);
                    size = OnBMapPolygonWriter::Write(b, pos, uint32_t(e.startX & 0xFFFF), uint32_t(e.startY & 0xFFFF),
                                                      e.steps);
                } else if (kind == kEdges) {
                    const DbMapEdge& edge = s.edges[j];
                    const Encoded e = EncodeEdge(edge, ox, oy, unit);
                    const auto at = std::find(countries.begin(), countries.end(), edge.m_countryCode);
                    // CountryCodes lists the code of each named edge, so only an unnamed edge may
                    // miss here. Its index then equals the size of the list, 2 with two countries,
                    // and Verify does not look at it.
                    ONB_ASSERT(edge.m_name.empty() || at != countries.end());
                    size = OnBMapEdgeWriter::Write(b, pos, uint32_t(e.startX & 0xFFFF), uint32_t(e.startY & 0xFFFF),
                                                   e.steps, edge.m_name, edge.m_nameType,
                                                   uint32_t(at - countries.begin()));
                } else {
                    const DbMapPoint& p = s.points[j];
                    size = OnBMapPointWriter::Write(b, pos, uint32_t(UnitOffset(p.m_pos.m_x, ox, unit) & 0xFFFF),
                                                    uint32_t(UnitOffset(p.m_pos.m_y, oy, unit) & 0xFFFF), p.m_capital,
                                                    p.m_name);
                }
                ok = size != 0 && ok;
                pos += size;
            }
        }
        // The end of one kind is also where the next one begins. For a kind without blocks it
        // equals the start.
        ok = w.SetEndOffset(kind, int64_t(pos)) && ok;
    }
    // Kept apart from the result, since a 0 alone does not tell a lack of room from another
    // failure.
    m_overflowed = b.Overflowed();
    if (!ok || b.Faulted())
        return 0;
    return uint32_t(pos);
}

// Notes a difference without ending the check: m_ok stays false until the next Verify, whatever
// matches afterwards.
void MapClusterConverter::Mismatch(const char* label)
{
    XLogger::Instance()->Log(XLOG_ERROR, "ERROR: QVF Map Cluster verification failed at %s!", label);
    ONB_ASSERT(false);
    m_ok = false;
}

bool MapClusterConverter::Verify(const MapClusterSource& s, const uint8_t* buffer, size_t size)
{
    m_ok = true;
    OnBMapCluster r(buffer, size);
    // The one difference that ends the whole check at once, because the comparisons below need a
    // readable layout.
    if (!r.Valid()) {
        Mismatch("cluster layout");
        return false;
    }
    const DbMapCluster& c = s.cluster;
    // Origin and unit come from the source and not from the record, so a wrong boundary or unit
    // does not alter the expected elements.
    const int32_t ox = c.m_rect.lowX(), oy = c.m_rect.lowY();
    const uint32_t unit = c.m_unitSize;
    if (r.GetXMin() != c.m_rect.lowX() || r.GetYMin() != c.m_rect.lowY() || r.GetXMax() != c.m_rect.highX() ||
        r.GetYMax() != c.m_rect.highY())
        Mismatch("cluster boundary");
    if (r.GetUnitSize() != unit)
        Mismatch("unit size");
    const std::vector<uint8_t> countries = CountryCodes(s.edges);
    static const char* const kCountLabels[kKinds] = {"number of polygon blocks", "number of edge blocks",
                                                     "number of point blocks"};
    static const char* const kTypeLabels[kKinds] = {"polygon block type", "edge block type", "point block type"};
    static const char* const kEndLabels[kKinds] = {"polygon end marker", "edge end marker", "point end marker"};
    for (uint32_t k = 0; k < kKinds; ++k) {
        const Kind kind = Kind(k);
        const std::vector<Block> blocks = FormBlocks(TypesOf(s, kind));
        if (r.GetBlockCount(kind) != blocks.size())
            Mismatch(kCountLabels[k]);
        const size_t n = std::min<size_t>(blocks.size(), r.GetBlockCount(kind));
        for (size_t i = 0; i < n; ++i) {
            const Block& block = blocks[i];
            if (r.GetBlockType(kind, uint32_t(i)) != block.type)
                Mismatch(kTypeLabels[k]);
            uint32_t cursor = 0;
            for (size_t j = block.first; j < block.end; ++j) {
                if (kind == kPolygons) {
                    OnBMapPolygon p;
                    // After a failed read the place of the following element is not known, so the
                    // rest of the block is skipped.
                    if (!r.NextPolygon(uint32_t(i), cursor, p)) {
                        Mismatch(kEndLabels[k]);
                        break;
                    }
                    const Encoded e = EncodePolygon(s.polygons[j], ox, oy, unit);
                    if (p.GetStartX() != e.startX)
                        Mismatch("Polygon: start x-offset");
                    if (p.GetStartY() != e.startY)
                        Mismatch("Polygon: start y-offset");
                    // A set reserved bit is reported under the same label as a wrong count.
                    if (p.GetSteps().size() != e.steps.size() || p.GetReservedBit())
                        Mismatch("Polygon: number of points");
                    for (size_t t = 0; t < std::min(p.GetSteps().size(), e.steps.size()); ++t) {
                        const Step& got = p.GetSteps()[t];
                        const Step& want = e.steps[t];
                        if (got.dx != want.dx)
                            Mismatch("Polygon: IP x-offset");
                        if (got.dy != want.dy)
                            Mismatch("Polygon: IP y-offset");
                        if (got.ringEnd != want.ringEnd)
                            Mismatch("Polygon: IP end point");
                    }
                } else if (kind == kEdges) {
                    OnBMapEdge got;
                    if (!r.NextEdge(uint32_t(i), cursor, got)) {
                        Mismatch(kEndLabels[k]);
                        break;
                    }
                    const DbMapEdge& edge = s.edges[j];
                    const Encoded e = EncodeEdge(edge, ox, oy, unit);
                    if (got.GetStartX() != e.startX)
                        Mismatch("Edge: start x-offset");
                    if (got.GetStartY() != e.startY)
                        Mismatch("Edge: start y-offset");
                    if (got.GetSteps().size() != e.steps.size())
                        Mismatch("Edge: number of points");
                    for (size_t t = 0; t < std::min(got.GetSteps().size(), e.steps.size()); ++t) {
                        if (got.GetSteps()[t].dx != e.steps[t].dx)
                            Mismatch("Edge: IP x-offset");
                        if (got.GetSteps()[t].dy != e.steps[t].dy)
                            Mismatch("Edge: IP y-offset");
                    }
                    if (edge.m_name.empty()) {
                        if (got.HasName())
                            Mismatch("edge name");
                        continue;
                    }
                    if (!got.HasName()) {
                        Mismatch("edge name present");
                        continue;
                    }
                    if (got.GetName() != edge.m_name)
                        Mismatch("edge name");
                    if (got.GetNameType() != edge.m_nameType)
                        Mismatch("edge name type");
                    const std::vector<uint8_t>& stored = r.GetCountryCodes();
                    // Follows the stored index into the stored list and so tests both. The range
                    // check must come first: with two codes, an index of 2 would read past the
                    // end.
                    if (got.GetCountryIndex() >= stored.size() || stored[got.GetCountryIndex()] != edge.m_countryCode)
                        Mismatch("edge country code");
                } else {
                    OnBMapPoint got;
                    if (!r.NextPoint(uint32_t(i), cursor, got)) {
                        Mismatch(kEndLabels[k]);
                        break;
                    }
                    const DbMapPoint& p = s.points[j];
                    if (got.GetX() != UnitOffset(p.m_pos.m_x, ox, unit))
                        Mismatch("Point: x-offset");
                    if (got.GetY() != UnitOffset(p.m_pos.m_y, oy, unit))
                        Mismatch("Point: y-offset");
                    if (got.IsCapital() != p.m_capital)
                        Mismatch("Point: capital");
                    // True when exactly one side has a name. When neither has, the comparison
                    // below still runs, against an empty source name.
                    if (got.HasName() != !p.m_name.empty())
                        Mismatch("Point: name present");
                    else if (got.GetName() != p.m_name)
                        Mismatch("Point: name");
                }
            }
            // Nothing more in the block than its source elements.
            if (kind == kPolygons) {
                OnBMapPolygon extra;
                // With the cursor still at 0 nothing of the block was read, and the call would ask
                // for its first element instead of a surplus one.
                if (cursor != 0 && r.NextPolygon(uint32_t(i), cursor, extra))
                    Mismatch(kEndLabels[k]);
            } else if (kind == kEdges) {
                OnBMapEdge extra;
                if (cursor != 0 && r.NextEdge(uint32_t(i), cursor, extra))
                    Mismatch(kEndLabels[k]);
            } else {
                OnBMapPoint extra;
                if (cursor != 0 && r.NextPoint(uint32_t(i), cursor, extra))
                    Mismatch(kEndLabels[k]);
            }
            // No further element may mean the end of the block or one that could not be decoded;
            // the error text tells the two apart.
            if (!r.ElementError().empty())
                Mismatch(kEndLabels[k]);
        }
    }
    // Compares the whole list, so a code that no edge refers to or a changed order shows as well.
    if (r.GetCountryCodes() != countries)
        Mismatch("edge country code");
    return m_ok;
}
