#pragma once
// Area features for the map drawing, drawn as corner lists and written through the GDF builder.
// Include "tests/gdf_builder/MapDrawingScenarios.h" and link `qvf_gdf_builder`.
//
//     MapAreaSketch s(b);
//     auto wood = s.Face({{{0, 0}, {0, 90}, {90, 90}, {90, 0}},        // outer loop, clockwise
//                         {{30, 30}, {60, 30}, {60, 60}, {30, 60}}});  // hole, counter-clockwise
//     auto lake = s.Face({{{30, 30}, {30, 60}, {60, 60}, {60, 30}}});   // shares the hole's edges
//     s.Area(7120, {wood});
//
// A loop is a list of corners joined in order and closed implicitly; the map drawing takes
// clockwise loops as outer rings (x east, y north). Face makes one topology node per point and
// one edge per pair of points, so faces drawn along the same corners share their edges (each
// face lists the edge in its own direction); FaceOfOwnEdges gives the face edges of its own, the
// duplicated border of two data sections. Areas get export zone 1 unless said otherwise.
//
// The generated town (WriteMapDrawingTown): the road grid of WriteTeleAtlasGrid (n x n
// junctions, 2 n (n - 1) road elements) with one area of the given class in every block of
// blockCells x blockCells grid cells: a clockwise square face of its own, inset by a tenth of
// the spacing from the block's roads.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "tests/gdf_builder/GDFBuilder.h"

class MapAreaSketch {
public:
    using Corner = std::pair<int32_t, int32_t>;
    using Loop = std::vector<Corner>;

    explicit MapAreaSketch(GDFBuilder& builder) : m_builder(builder) {}

    dbReference<DbNewNode> NodeAt(int32_t x, int32_t y);
    // The edge from one corner to the next, shared with every other use of the two corners.
    GDFBuilder::FaceEdge EdgeAlong(const Corner& from, const Corner& to);
    dbReference<DbFace> Face(const std::vector<Loop>& loops);
    dbReference<DbFace> FaceOfOwnEdges(const std::vector<Loop>& loops);
    dbReference<DbAreaFeature> Area(int32_t featureClass, const std::vector<dbReference<DbFace>>& faces,
                                    int32_t exportZone = 1);
    // An area of one clockwise square face with its lower left corner at (x, y).
    dbReference<DbAreaFeature> Square(int32_t featureClass, int32_t x, int32_t y, int32_t side, int32_t exportZone = 1)
    {
        return Area(featureClass, {Face({{{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}}})}, exportZone);
    }

private:
    GDFBuilder& m_builder;
    std::map<Corner, dbReference<DbNewNode>> m_nodes;
    std::map<std::pair<Corner, Corner>, dbReference<DbEdge>> m_edges; // by (lower, higher) corner
};

// Returns the number of areas written.
int32_t WriteMapDrawingTown(GDFBuilder& builder, int32_t n, int32_t spacing, int32_t blockCells, int32_t areaClass,
                            int32_t x0 = 0, int32_t y0 = 1000);
