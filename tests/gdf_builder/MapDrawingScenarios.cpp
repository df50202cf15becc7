/*
 * Turns loops of corner points into GDF nodes, edges, faces and areas in the builder, and lays
 * such areas over a generated road grid. A sketch remembers its nodes by position and its edges by
 * corner pair, so loops drawn along the same corners meet in the same topology. FaceOfOwnEdges
 * goes past both maps and makes fresh records on every call.
 */
#include "tests/gdf_builder/MapDrawingScenarios.h"

#include "tests/gdf_builder/TeleAtlasTown.h"

dbReference<DbNewNode> MapAreaSketch::NodeAt(int32_t x, int32_t y)
{
    auto [at, made] = m_nodes.try_emplace(Corner(x, y));
    if (made)
        at->second = m_builder.Node(x, y);
    return at->second;
}

// The key puts the lower corner first, so both directions of travel find one edge. From (0, 90) to
// (0, 0) the key is (0, 0)-(0, 90) and the orient is 1, while the opposite call gives 0.
GDFBuilder::FaceEdge MapAreaSketch::EdgeAlong(const Corner& from, const Corner& to)
{
    const bool forward = from < to;
    const std::pair<Corner, Corner> key = forward ? std::make_pair(from, to) : std::make_pair(to, from);
    auto [at, made] = m_edges.try_emplace(key);
    if (made)
        at->second =
            m_builder.Edge(NodeAt(key.first.first, key.first.second), NodeAt(key.second.first, key.second.second));
    return GDFBuilder::FaceEdge{at->second, static_cast<uint8_t>(forward ? 0 : 1)};
}

dbReference<DbFace> MapAreaSketch::Face(const std::vector<Loop>& loops)
{
    std::vector<GDFBuilder::FaceEdge> edges;
    for (const Loop& loop : loops) {
        // The modulo closes the loop: with four corners, i = 3 joins corner 3 to corner 0. An
        // empty loop adds no edges.
        for (size_t i = 0; i < loop.size(); ++i)
            edges.push_back(EdgeAlong(loop[i], loop[(i + 1) % loop.size()]));
    }
    return m_builder.Face(edges);
}

dbReference<DbFace> MapAreaSketch::FaceOfOwnEdges(const std::vector<Loop>& loops)
{
    std::vector<GDFBuilder::FaceEdge> edges;
    for (const Loop& loop : loops) {
        std::vector<dbReference<DbNewNode>> nodes;
        for (const Corner& c : loop)
            nodes.push_back(m_builder.Node(c.first, c.second));
        // Each edge is made in the loop's own direction, so the orient is always 0.
        for (size_t i = 0; i < loop.size(); ++i)
            edges.push_back(GDFBuilder::FaceEdge{m_builder.Edge(nodes[i], nodes[(i + 1) % nodes.size()]), 0});
    }
    return m_builder.Face(edges);
}

dbReference<DbAreaFeature> MapAreaSketch::Area(int32_t featureClass, const std::vector<dbReference<DbFace>>& faces,
                                               int32_t exportZone)
{
    const dbReference<DbAreaFeature> area = m_builder.Area(featureClass, faces);
    m_builder.EditArea(area).m_exportZone = exportZone;
    return area;
}

int32_t WriteMapDrawingTown(GDFBuilder& b, int32_t n, int32_t spacing, int32_t blockCells, int32_t areaClass,
                            int32_t x0, int32_t y0)
{
    WriteTeleAtlasGrid(b, n, spacing, x0, y0);
    MapAreaSketch sketch(b);
    // Integer division: a spacing below 10 gives no inset.
    const int32_t inset = spacing / 10;
    const int32_t block = blockCells * spacing;
    int32_t areas = 0;
    // Only whole blocks get an area, and blockCells must be at least 1 for the loops to end. With
    // n = 6 and blockCells = 2 there are 5 cells a side, so 2 x 2 = 4 areas and a free strip one
    // cell wide at the high ends.
    for (int32_t bj = 0; (bj + 1) * blockCells <= n - 1; ++bj) {
        for (int32_t bi = 0; (bi + 1) * blockCells <= n - 1; ++bi) {
            // With x0 = 0, spacing 100 and blockCells 2, the first block runs from 10 to 190 and
            // the second from 210 to 390.
            const int32_t left = x0 + bi * block + inset, right = x0 + (bi + 1) * block - inset;
            const int32_t bottom = y0 + bj * block + inset, top = y0 + (bj + 1) * block - inset;
            sketch.Area(areaClass,
                        {sketch.FaceOfOwnEdges({{{left, bottom}, {left, top}, {right, top}, {right, bottom}}})});
            ++areas;
        }
    }
    return areas;
}
