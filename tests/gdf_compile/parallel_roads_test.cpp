// Parallel roads between the same two junctions, compiled end to end by the console program: long
// ones (their shapes need more intermediate points than one sub-edge holds), many of them (more
// than a node's 15 meeting edges); each network compiles, its map file decodes, every road is an
// edge of its own and every stored point lies in its record's rectangle.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/console/console_test_support.h"
#include "tests/gdf_builder/GDFBuilder.h"
#include "tests/gdf_builder/TeleAtlasTown.h"
#include "tests/gdf_compile/town_run.h"
#include "tests/qvf_frame/qvf_file_reader.h"
#include "tests/qvf_frame/qvf_map_routing.h"
#include "tests/qvf_frame/qvf_routing_reader.h"

namespace {

// n roads from a junction at (0, 1000) to one at (length, 1000): road 0 straight, road k > 0 out
// to y = 1000 + 100 k by shape points at x = 1000 and x = length - 1000 (k even above, odd below).
void WriteParallelRoads(GDFBuilder& b, int n, int32_t length)
{
    const auto junction = [&](int32_t x, dbReference<DbNewNode>& node) {
        node = b.Node(x, 1000);
        const auto p = b.Point(4120, {node});
        b.EditPoint(p).m_exportZone = 1;
        return p;
    };
    dbReference<DbNewNode> a, z;
    const auto pa = junction(0, a), pz = junction(length, z);
    for (int k = 0; k < n; ++k) {
        std::vector<DbXYZ> shape;
        if (k > 0) {
            const int32_t y = 1000 + (k % 2 == 0 ? 1 : -1) * 100 * ((k + 1) / 2);
            shape = {DbXYZ(1000, y), DbXYZ(length - 1000, y)};
        }
        const auto line = b.Line(4110, {{b.Edge(a, z, shape), 0}}, pa, pz);
        SetTownRoadAttributes(b.EditLine(line));
    }
    b.Config().m_exportZoneList.clear();
    b.Config().m_exportZoneList.push_back(DbExportZone(1));
}

TEST(ParallelRoads, LongAndManyCompileAndDecode)
{
    const struct {
        int roads;
        int32_t length;
    } cases[] = {{2, 100000}, {3, 90000}, {3, 100000}, {16, 100000}, {16, 1000000}};
    for (const auto& t : cases) {
        SCOPED_TRACE(std::to_string(t.roads) + " roads of " + std::to_string(t.length));
        ScratchFolder scratch;
        ASSERT_FALSE(scratch.Path().empty());
        {
            GDFBuilder b(GDFBuilder::TeleAtlas);
            WriteParallelRoads(b, t.roads, t.length);
            b.WriteFile(scratch.File("roads.db"));
        }
        PrepareGdfFolder(scratch);
        const ProgramRun run = CompileGdf(scratch, "roads.db", "roads.qvf");
        ASSERT_EQ(run.status, 0) << JoinedLines(run.lines);

        qvftest::QVFFileReader r;
        qvftest::SectionTable st;
        ASSERT_TRUE(r.Load(scratch.File("roads.qvf")) && r.ReadSectionTable(st)) << r.Error();
        std::vector<qvftest::MapRoutingCluster> clusters;
        std::string error;
        ASSERT_TRUE(qvftest::ReadMapRoutingClusters(r, st, clusters, error)) << error;
        // Every road an edge of its own (the roads are of net2 class 4: routing layer 4).
        size_t edges = 0;
        for (const qvftest::MapRoutingCluster& c : clusters) {
            SCOPED_TRACE(c.entry.key);
            const qvftest::RoutingRecord& rr = c.routingRecord;
            const qvftest::GuidanceRecord& gr = c.guidanceRecord;
            EXPECT_EQ(c.entry.key >> 21, 4u);
            edges += rr.edges.size();
            for (size_t i = 0; i < rr.edges.size(); ++i) {
                EXPECT_GE(rr.edges[i].length, uint32_t(t.length) * 99 / 100) << "edge " << i;
                // The shape lies in the record's rectangle: every stored point is an offset from its
                // lower left corner in grid units, and the corner plus the offset stays inside.
                for (const qvftest::GuidanceSubEdge& s : gr.edges[i].subEdges) {
                    if (!s.endOmitted) {
                        EXPECT_LE(gr.left + int64_t(s.endX) * gr.unit, int64_t(gr.right) + gr.unit);
                        EXPECT_LE(gr.bottom + int64_t(s.endY) * gr.unit, int64_t(gr.top) + gr.unit);
                    }
                }
            }
        }
        EXPECT_EQ(edges, size_t(t.roads));
    }
}

} // namespace
