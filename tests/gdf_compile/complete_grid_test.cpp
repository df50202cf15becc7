// The complete grid of the whole-compile benchmark (tests/gdf_builder/CompleteGrid.h), small:
// 10 x 10 junctions in districts of 5 x 5 (four order-8 areas with a postal code each, two
// states), compiled by the console program in both flavours with the location table of its
// ring beside it. Every block the grid feeds is read back with the tests' readers and holds what
// the grid put in: a routing edge per road element named after its street, the three area kinds
// drawn, each district below its state with its postal code, the ring's TMC locations and the
// POIs.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "OnBMapServer/OnBPhysicalStorage/OnBQVFFrameReader.h"
#include "tests/console/console_test_support.h"
#include "tests/gdf_builder/CompleteGrid.h"
#include "tests/gdf_builder/GDFBuilder.h"
#include "tests/gdf_compile/town_run.h"
#include "tests/qvf_frame/qvf_file_reader.h"
#include "tests/qvf_frame/qvf_geocoding_reader.h"
#include "tests/qvf_frame/qvf_map_pois.h"
#include "tests/qvf_frame/qvf_map_reader.h"
#include "tests/qvf_frame/qvf_map_routing.h"

namespace {

TEST(CompleteGridCompile, EveryBlockReadsBackWhatTheGridHolds)
{
    const CompleteGrid grid(10, 100, 0, 1000, 5);
    ASSERT_EQ(grid.DistrictCount(), 4);
    for (const GDFBuilder::Flavour flavour : {GDFBuilder::TeleAtlas, GDFBuilder::Navteq}) {
        const bool navteq = flavour == GDFBuilder::Navteq;
        SCOPED_TRACE(navteq ? "Navteq" : "TeleAtlas");
        ScratchFolder scratch;
        {
            GDFBuilder b(flavour);
            grid.Write(b);
            b.WriteFile(scratch.File("grid.db"));
        }
        grid.WriteLocationTables(scratch.File("work/Celdrith/" + CompleteGrid::TableFolder()), flavour);
        PrepareGdfFolder(scratch, navteq);
        const ProgramRun run = CompileGdf(scratch, "grid.db", "grid.qvf");
        ASSERT_EQ(run.status, 0) << JoinedLines(run.lines);

        qvftest::QVFFileReader r;
        ASSERT_TRUE(r.Load(scratch.File("grid.qvf")));
        qvftest::SectionTable t;
        ASSERT_TRUE(r.ReadSectionTable(t)) << r.Error();
        std::string error;

        // Routing and road names: every road element is a routing edge of its own (no junction
        // joins two road elements alone), named after its street.
        std::vector<qvftest::MapRoutingCluster> routing;
        ASSERT_TRUE(qvftest::ReadMapRoutingClusters(r, t, routing, error)) << error;
        std::map<std::string, int64_t> edgesNamed;
        int64_t edges = 0;
        for (const qvftest::MapRoutingCluster& c : routing) {
            qvftest::RoadNameClusterText names;
            const uint32_t count = uint32_t(c.routingRecord.edges.size());
            ASSERT_TRUE(qvftest::DecodeRoadNames(c.names.data(), c.names.size(), count, names, error)) << error;
            for (uint32_t j = 0; j < count; ++j) {
                ASSERT_FALSE(names.records[j].official.empty()) << "cluster " << c.entry.key << " edge " << j;
                ++edgesNamed[names.records[j].official[0].text];
            }
            edges += count;
        }
        EXPECT_EQ(edges, grid.SegmentCount());
        std::map<std::string, int64_t> expectedNames;
        for (int32_t s = 0; s < grid.StreetCount(); ++s)
            expectedNames[grid.StreetAt(s).name] = grid.Side() - 1;
        EXPECT_EQ(edgesNamed, expectedNames);

        // Map drawing: the forests, lakes and parks (categories 10, 3 and 8 in both flavours).
        qvftest::MapBlock map;
        ASSERT_TRUE(qvftest::ReadMapBlock(r, map, error)) << error;
        std::set<uint32_t> categories;
        for (const qvftest::MapBlock::Cluster& c : map.clusters)
            for (const qvftest::MapPolygonRecord& p : c.record.polygons)
                categories.insert(p.type);
        EXPECT_EQ(categories, (std::set<uint32_t>{3, 8, 10}));

        // Geocoding: each district an area below its state, with its postal code; the states
        // below the country; the ring's locations in the TMC part.
        std::vector<qvftest::GeoCountry> countries;
        ASSERT_TRUE(qvftest::ReadGeocoding(r, countries, error)) << error;
        ASSERT_EQ(countries.size(), 1u);
        const qvftest::GeoCountry& country = countries[0];
        std::map<std::pair<uint32_t, uint32_t>, std::string> named;
        for (const qvftest::GeoCluster& c : country.clusters)
            for (size_t i = 0; i < c.areas.size(); ++i)
                if (!c.areas[i].names.empty())
                    named[{c.id, uint32_t(i)}] = c.areas[i].names[0].text;
        std::map<std::string, std::string> parentOf;
        std::map<std::string, std::set<std::string>> zipsOf;
        for (const qvftest::GeoCluster& c : country.clusters) {
            for (const qvftest::GeoArea& a : c.areas) {
                if (a.names.empty())
                    continue;
                const auto parent = named.find({a.parentCluster, a.parentIndex});
                parentOf[a.names[0].text] = parent == named.end() ? "-" : parent->second;
            }
            for (const qvftest::GeoUnit& u : c.units)
                zipsOf[named[{u.cluster, u.index}]].insert(u.zip);
        }
        std::map<std::string, std::string> expectedParents;
        std::map<std::string, std::set<std::string>> expectedZips;
        for (int32_t d = 0; d < grid.DistrictCount(); ++d) {
            const CompleteGrid::District district = grid.DistrictAt(d);
            expectedParents[district.name] = CompleteGrid::StateAt(district.state).name;
            expectedZips[district.name] = {district.postalCode};
        }
        expectedParents[CompleteGrid::StateAt(0).name] = "-";
        expectedParents[CompleteGrid::StateAt(1).name] = "-";
        EXPECT_EQ(parentOf, expectedParents);
        EXPECT_EQ(zipsOf, expectedZips);
        ASSERT_EQ(country.tmc.tables.size(), 1u);
        const qvftest::TmcTable& tmc = country.tmc.tables[0];
        EXPECT_EQ(tmc.number, CompleteGrid::kTable);
        std::set<uint32_t> locations, expectedLocations;
        for (const auto& [code, at] : tmc.locations)
            locations.insert(code);
        for (int32_t code = 1; code <= grid.RingLength(); ++code)
            expectedLocations.insert(uint32_t(code));
        EXPECT_EQ(locations, expectedLocations);

        // POIs: the grid's, by name, each with its routing edge.
        std::vector<uint8_t> bytes;
        OnBQVFFrame frame;
        ASSERT_TRUE(ReadQVFFile(scratch.File("grid.qvf"), bytes, frame, &error)) << error;
        std::set<std::string> pois, expectedPois;
        if (frame.m_poiBTree.m_height > 0) {
            std::vector<qvftest::MapPoiCluster> clusters;
            ASSERT_TRUE(qvftest::ReadMapPoiClusters(bytes, frame.m_poiBTree.m_rootOffset, frame.m_poiBTree.m_height,
                                                    clusters, error))
                << error;
            for (const qvftest::MapPoiCluster& c : clusters)
                for (const onbpoi::OnBPOIImage& p : c.image.pois) {
                    EXPECT_TRUE(p.hasEdge) << p.name;
                    pois.insert(p.name);
                }
        }
        for (int64_t p = 0; p < grid.PoiCount(); ++p)
            expectedPois.insert(grid.PoiAt(p).name);
        EXPECT_EQ(pois, expectedPois);
    }
}

} // namespace
