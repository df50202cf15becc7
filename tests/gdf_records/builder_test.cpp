// The GDF database builder: what it writes is what the GDF schema and the readers expect.

#include <gtest/gtest.h>

#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "GdfTestDb.h"

namespace {
// Each test describes its data in a GDFBuilder, writes it with Use() and reads it back. The
// references the builder hands out are valid in the written database too, which is why the tests
// can pass them straight to load().
class GdfBuilderTest : public GdfDbTest {};

TEST_F(GdfBuilderTest, FlavourSetsFormatAndSupplier)
{
    const struct {
        GDFBuilder::Flavour flavour;
        int32_t format, supplier;
    } cases[] = {{GDFBuilder::Navteq, 0, 0}, {GDFBuilder::TeleAtlas, 1, 1}};
    for (const auto& c : cases) {
        // Every flavour needs an empty database, because a builder refuses tables that already
        // hold records. The fixture has opened one before the test body, so it is closed first and
        // then opened anew with truncation.
        TearDown();
        SetUp();
        GDFBuilder b(c.flavour);
        b.Node(10, 20);
        b.Node(-5, 40);
        b.Complex(1111, {}, {}, "DEU");
        b.Complex(1111, {}, {}, "AUT");
        b.Complex(1112, {}, {}, "CHE"); // not a country: not listed
        Use(b);
        dbCursor<DbGDFConfig> cfg;
        ASSERT_EQ(cfg.select(), 1);
        EXPECT_EQ(cfg->m_format, c.format);
        EXPECT_EQ(cfg->m_supplier, c.supplier);
        // The covered area is the bounding box of the nodes: x from -5 to 10 and y from 20 to 40,
        // with neither node being a corner of its own at the minimum.
        EXPECT_EQ(cfg->m_coveredArea, dbRectangle(-5, 20, 10, 40));
        ASSERT_EQ(cfg->m_isoCountryCodeList.size(), 2u);
        // The codes come in the order in which the countries were added.
        EXPECT_EQ(cfg->m_isoCountryCodeList[0], "DEU");
        EXPECT_EQ(cfg->m_isoCountryCodeList[1], "AUT");
    }
}

TEST_F(GdfBuilderTest, CombinedIdentifiersCarryTheSection)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    // Section() answers the number of the section in the database, not the section ID passed in.
    // The default section 1/1 holds number 1, so 7/2 gets 2 and 7/3 gets 3; that they equal the
    // IDs is a coincidence of these values.
    EXPECT_EQ(b.Section(7, 2), 2);
    EXPECT_EQ(b.Section(7, 3), 3);
    // These sixteen nodes make the next one number 17, so its combined ID is 3 in the upper 32
    // bits and 17 in the lower.
    for (int i = 0; i < 16; ++i)
        b.Node(i, i);
    auto n17 = b.Node(100, 100);
    // Asking for a known section answers its old number and adds no record, which the count of
    // three sections below confirms.
    EXPECT_EQ(b.Section(7, 2), 2); // known again
    Use(b);
    DbNewNode n;
    ASSERT_TRUE(load(n17, n));
    EXPECT_EQ(n.m_combinedNodeID >> 32, 3);
    EXPECT_EQ(n.m_combinedNodeID & 0xFFFFFFFF, 17);
    dbCursor<DbDatasetSectionID> s;
    ASSERT_EQ(s.select(dbQuery("m_datasetSectionID=", int32_t(n.m_combinedNodeID >> 32))), 1);
    EXPECT_EQ(s->m_datasetID, 7);
    EXPECT_EQ(s->m_sectionID, 3);
    EXPECT_EQ(s.select(), 3); // the default section 1/1 and the two above
    dbCursor<DbNewNode> byId;
    // The shift needs a 64-bit operand, as the section number lies above bit 31.
    EXPECT_EQ(byId.select(dbQuery("m_combinedNodeID=", (int64_t(3) << 32) | 17)), 1);
    EXPECT_EQ(byId.currentRef(), n17);
}

TEST_F(GdfBuilderTest, TopologyAndLineFeatureDerivedFields)
{
    GDFBuilder b(GDFBuilder::Navteq);
    auto n1 = b.Node(0, 0), n2 = b.Node(100, 0), n3 = b.Node(100, 50);
    auto e1 = b.Edge(n1, n2, {{50, -10}});
    // The edge runs from n3 to n2, while l2 passes it from n2 to n3; the 1 given with it there
    // marks that reversal.
    auto e2 = b.Edge(n3, n2); // drawn against the line
    auto j1 = b.Point(4120, {n1}), j2 = b.Point(4120, {n2}), j3 = b.Point(4120, {n3});
    auto l1 = b.Line(4110, {{e1, 0}}, j1, j2);
    auto l2 = b.Line(4110, {{e1, 0}, {e2, 1}}, j1, j3, {b.OfficialCode(5)});
    auto l3 = b.Line(4110, {{e2, 0}}, j3, j2);
    Use(b);

    DbEdge e;
    ASSERT_TRUE(load(e1, e));
    EXPECT_TRUE(e.m_geometryPresent);
    EXPECT_EQ(e.m_fromNodeId, 1);
    EXPECT_EQ(e.m_toNodeId, 2);
    // The shape point (50,-10) widens the rectangle beyond the two end nodes.
    EXPECT_EQ(e.m_rect, dbRectangle(0, -10, 100, 0));
    ASSERT_TRUE(load(e2, e));
    // An edge without shape points stores no geometry; its course is given by its two nodes.
    EXPECT_FALSE(e.m_geometryPresent);
    EXPECT_TRUE(e.m_geometry.isNull());

    DbLineFeature l;
    ASSERT_TRUE(load(l2, l));
    // e1 contributes its two nodes and the shape point, and e2, taken backwards, adds only
    // (100,50). The shared node (100,0) appears once.
    const std::vector<DbXYZ> want = {{0, 0}, {50, -10}, {100, 0}, {100, 50}};
    EXPECT_EQ(std::vector<DbXYZ>(l.m_coordList.begin(), l.m_coordList.end()), want);
    EXPECT_EQ(l.m_rect, dbRectangle(0, -10, 100, 50));
    ASSERT_EQ(l.m_edgeList.size(), 2u);
    EXPECT_EQ(l.m_edgeList[1].m_edge, e2);
    EXPECT_EQ(l.m_edgeList[1].m_lineDirection, 1);
    EXPECT_TRUE(l.m_fromPointIdPresent && l.m_toPointIdPresent);
    EXPECT_EQ(l.m_fromPoint, j1);
    // Feature IDs count per category from 1, so the third point has ID 3.
    EXPECT_EQ(l.m_toPointId, 3);
    ASSERT_EQ(l.m_segAttributeList.size(), 1u);
    EXPECT_EQ(l.m_segAttributeIdList[0], 1);

    DbPointFeature p;
    ASSERT_TRUE(load(j2, p));
    // Only lines that end at the point are listed: l1 and l3 do, while l2 merely passes through
    // j2.
    ASSERT_EQ(p.m_usedInLineFeature.size(), 2u);
    EXPECT_EQ(p.m_usedInLineFeature[0], l1);
    EXPECT_EQ(p.m_usedInLineFeature[1], l3);
    ASSERT_EQ(p.m_nodeList.size(), 1u);
    EXPECT_EQ(p.m_rect, dbRectangle(100, 0, 100, 0));
}

TEST_F(GdfBuilderTest, ComplexFeaturesAndRelationshipsAreLinkedBothWays)
{
    GDFBuilder b(GDFBuilder::TeleAtlas);
    auto face = b.SquareFace(0, 0, 10, 20);
    auto a8 = b.Area(1119, {face}, {b.OfficialCode(9162000)});
    // An area without faces; as the second area it gets feature ID 2, which the relationship's
    // part list shows below.
    auto bu = b.Area(3110, {});
    auto district = b.Complex(1112, {b.Part(a8)});
    auto country = b.Complex(1111, {b.Part(district)}, {}, "DEU");
    auto rel = b.Relationship(1007, {b.Part(bu), b.Part(a8)});
    Use(b);

    DbAreaFeature a;
    ASSERT_TRUE(load(a8, a));
    EXPECT_EQ(a.m_rect, dbRectangle(0, 0, 10, 20));
    ASSERT_EQ(a.m_faceIdList.size(), 1u);
    ASSERT_EQ(a.m_usedInComplexFeature.size(), 1u);
    // The builder was given only the parts of the district; the link from the area back to it is
    // derived while writing, and likewise the one to the relationship.
    EXPECT_EQ(a.m_usedInComplexFeature[0].m_complexFeature, district);
    EXPECT_EQ(a.m_usedInComplexFeature[0].m_featureClassCode, 1112);
    ASSERT_EQ(a.m_usedInRelationship.size(), 1u);
    EXPECT_EQ(a.m_usedInRelationship[0].m_relationship, rel);
    EXPECT_EQ(a.m_usedInRelationship[0].m_relationshipCode, 1007);

    DbComplexFeature c;
    ASSERT_TRUE(load(country, c));
    EXPECT_EQ(c.m_isoCountryCode, "DEU");
    ASSERT_EQ(c.m_partList.size(), 1u);
    EXPECT_EQ(c.m_partList[0].m_featureCategory, GDFBuilder::kComplex);
    EXPECT_EQ(c.m_partList[0].m_complex, district);
    EXPECT_EQ(c.m_partList[0].m_featureId, 1);

    DbRelationship r;
    ASSERT_TRUE(load(rel, r));
    ASSERT_EQ(r.m_partList.size(), 2u);
    EXPECT_EQ(r.m_partList[0].m_area, bu);
    EXPECT_EQ(r.m_partList[0].m_featureId, 2);
    EXPECT_EQ(r.m_partList[1].m_featureCategory, GDFBuilder::kArea);
}

TEST_F(GdfBuilderTest, RefusesForeignReferencesAndAFilledDatabase)
{
    GDFBuilder b(GDFBuilder::Navteq);
    auto n = b.Node(1, 1);
    // The builder holds a single node, so reference 9 is none of its own. The next line asks for a
    // line when none has been added.
    EXPECT_THROW(b.Edge(n, dbReference<DbNewNode>(9)), std::runtime_error);
    EXPECT_THROW(b.EditLine(dbReference<DbLineFeature>(1)), std::runtime_error);
    Use(b);
    EXPECT_THROW(Use(b), std::runtime_error); // tables are no longer empty
}

TEST_F(GdfBuilderTest, WriteFileMakesAFileTheGdfDatabaseOpens)
{
    const std::string file = path + ".own";
    GDFBuilder b(GDFBuilder::TeleAtlas);
    b.Config().m_worldRegion = 3;
    b.Locality(1234567890, "Musterstadt", "GER", "DEU", 2);
    b.WriteFile(file);
    // GDF() is one shared database object, so the fixture's file has to be closed before another
    // can be opened through it.
    TearDown();
    ProDatabase& gdf = ProDatabase::GDF();
    ASSERT_TRUE(gdf.open(file, dbReadOnly));
    gdf.BindRecordClasses();
    dbCursor<DbLocality> loc;
    ASSERT_EQ(loc.select(), 1);
    EXPECT_EQ(loc->m_name, "Musterstadt");
    EXPECT_EQ(loc->m_locSize, 2);
    dbCursor<DbGDFConfig> cfg;
    ASSERT_EQ(cfg.select(), 1);
    EXPECT_EQ(cfg->m_worldRegion, 3);
    gdf.close();
    std::remove(file.c_str());
    // Opens the fixture's file again, so that the TearDown run after the test finds the state it
    // expects.
    SetUp();
}
} // namespace
