/*
 * Checks the shapes that the Eps classes build from records of a GDF database. Each test describes
 * nodes, edges and faces with GDFBuilder, passes the builder to Use, and then calls SetGeometry
 * with a GDFEpsGeometrySource and an object id. Records must be complete before Use. Ids without a
 * record make SetGeometry return false.
 */
#include <gtest/gtest.h>

#include "DatabaseInterface/DatabaseGDF/Geometry/GDFEpsGeometrySource.h"
#include "tests/gdf_records/GdfTestDb.h"
#include "tests/geometry/GeometryTestHelpers.h"

namespace {

Coords Points(const EpsLine& line)
{
    Coords out;
    for (int i = 0; i < line.GetSize(); ++i)
        out.emplace_back(line.GetAt(i).GetX(), line.GetAt(i).GetY());
    return out;
}

class EpsFromGdf : public GdfDbTest {};

TEST_F(EpsFromGdf, LinesFromEdges)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    auto n1 = b.Node(0, 0), n2 = b.Node(1000, 0);
    auto e = b.Edge(n1, n2, {{500, 20}});
    Use(b);
    GDFEpsGeometrySource gdf;
    EpsLine line;
    ASSERT_TRUE(line.SetGeometry(gdf, e.getOid(), false));
    EXPECT_EQ(Points(line), (Coords{{0, 0}, {500, 20}, {1000, 0}}));
    // Reuses the filled line: the result has three points, not six, so SetGeometry replaces the
    // old ones.
    ASSERT_TRUE(line.SetGeometry(gdf, e.getOid(), true));
    EXPECT_EQ(Points(line), (Coords{{1000, 0}, {500, 20}, {0, 0}}));

    AllLog log;
    EXPECT_FALSE(line.SetGeometry(gdf, 9999, false));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"EpsLine::SetGeometry: obtained just 0 points"}));
}

TEST_F(EpsFromGdf, FacesAndAreaFeaturesFromTheirEdges)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    auto square = b.SquareFace(0, 0, 1000, 1000);
    // A triangle whose second edge is stored the other way round: c -> b, used from b to c.
    auto a = b.Node(2000, 0), bb = b.Node(2010, 0), c = b.Node(2000, 10);
    auto triangle = b.Face({{b.Edge(a, bb), 0}, {b.Edge(c, bb), 1}, {b.Edge(c, a), 0}});
    auto area = b.Area(1119, {square, triangle});
    Use(b);

    GDFEpsGeometrySource gdf;
    EpsFace face;
    ASSERT_TRUE(face.SetGeometry(gdf, square.getOid()));
    ASSERT_EQ(face.GetSize(), 1);
    // The ring is open: the first corner is not repeated at the end.
    EXPECT_EQ(Points(face[0]), (Coords{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}));
    ASSERT_TRUE(face.SetGeometry(gdf, triangle.getOid()));
    EXPECT_EQ(Points(face[0]), (Coords{{2000, 0}, {2010, 0}, {2000, 10}}));
    EXPECT_FALSE(face.SetGeometry(gdf, 0));

    EpsAreaFeature feature;
    ASSERT_TRUE(feature.SetGeometry(gdf, area.getOid()));
    ASSERT_EQ(feature.GetSize(), 2);
    MercatorRectangle r;
    ASSERT_TRUE(feature.GetBoundingRect(r));
    // Spans both faces: x reaches 2010 through the triangle, y reaches 1000 through the square.
    EXPECT_EQ(r, MercatorRectangle(0, 1000, 2010, 0));
    EXPECT_FALSE(feature.SetGeometry(gdf, 12345));
}

} // namespace
