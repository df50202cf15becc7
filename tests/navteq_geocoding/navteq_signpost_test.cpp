// The Navteq signpost direction search on routed networks: the breadth-first search against the
// depth-first walk that lowers a shared bound, on random small networks; and the two passes of
// the direction decision.

#include "tests/navteq_geocoding/NavteqGeocodingTest.h"

#include <map>
#include <random>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/SignPostHandlerFDNT.h"
#include "tests/gdf_builder/NavteqTown.h"

namespace {

// The walk as the signpost rule first gave it: depth first, the bound shared by the whole walk
// and lowered whenever a deeper call finds the target below it.
struct DepthFirstWalk {
    int bound;
    int64_t target;
    int Search(const DirectedRoutingEdge& e, int depth)
    {
        if (depth >= bound)
            return bound;
        VyArrayExtL<DirectedRoutingEdge> predecessors;
        e.GetPredecessors(predecessors);
        for (const DirectedRoutingEdge& p : predecessors)
            if (SignPostHandlerFDNT::HoldsLineFeature(p.m_edge, target))
                return depth;
        for (const DirectedRoutingEdge& p : predecessors) {
            const int r = Search(p, depth + 1);
            if (r < bound)
                bound = r;
        }
        return bound;
    }
};

class NavteqSignPostSearch : public NavteqGeocodingTest {
protected:
    // A two-way road of class 4 in Germany, named by its index.
    void Road(const dbReference<DbNewNode>& from, const dbReference<DbNewNode>& to,
              const dbReference<DbPointFeature>& a, const dbReference<DbPointFeature>& z)
    {
        const auto line = b.Line(4110, {{b.Edge(from, to), 0}}, a, z, {nt.OfficialName("r" + std::to_string(lines.size()))});
        DbLineFeature& l = b.EditLine(line);
        l.m_generalAttributes.m_functionalRoadClass = 4;
        l.m_generalAttributes.m_formOfWay = 3;
        l.m_generalAttributes.m_speedCategory = 3;
        l.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow = 1;
        l.m_isoCountryCode = "DEU";
        l.m_exportZone = 1;
        lines.push_back(line);
    }
    // Junctions of a 3 x 3 grid (spacing 1000) and each of its twelve roads with the chance given.
    void RandomGrid(std::mt19937& random, double keep)
    {
        std::map<std::pair<int, int>, dbReference<DbNewNode>> nodes;
        std::map<std::pair<int, int>, dbReference<DbPointFeature>> points;
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y) {
                nodes[{x, y}] = b.Node(1000 * x, 1000 * y);
                points[{x, y}] = b.Point(4120, {nodes[{x, y}]});
                b.EditPoint(points[{x, y}]).m_exportZone = 1;
            }
        std::uniform_real_distribution<double> chance(0, 1);
        const auto road = [&](std::pair<int, int> from, std::pair<int, int> to) {
            if (chance(random) > keep)
                return;
            Road(nodes[from], nodes[to], points[from], points[to]);
        };
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y) {
                if (x < 2)
                    road({x, y}, {x + 1, y});
                if (y < 2)
                    road({x, y}, {x, y + 1});
            }
    }
    void CompareOnRandomGrid(unsigned seed);
    // Roads between consecutive junctions of the list, each named by its index.
    void Chain(const std::vector<std::pair<int32_t, int32_t>>& at, bool closed)
    {
        std::vector<dbReference<DbNewNode>> nodes;
        std::vector<dbReference<DbPointFeature>> points;
        for (const auto& [x, y] : at) {
            nodes.push_back(b.Node(x, y));
            points.push_back(b.Point(4120, {nodes.back()}));
            b.EditPoint(points.back()).m_exportZone = 1;
        }
        const size_t n = at.size();
        for (size_t i = 0; i + 1 < n + (closed ? 1 : 0); ++i) {
            const size_t j = (i + 1) % n;
            Road(nodes[i], nodes[j], points[i], points[j]);
        }
    }
    // The routing edge of a road and the road's combined id.
    std::pair<dbReference<DbRoutingEdge>, int64_t> EdgeOf(size_t road)
    {
        const int64_t id = b.EditLine(lines.at(road)).m_combinedLineFeatureId;
        dbCursor<DbRoutingEdge> c;
        if (c.select() > 0)
            do
                if (c->ContainsLineFeature(id))
                    return {c.currentRef(), id};
            while (c.next());
        ADD_FAILURE() << "no edge for road " << road;
        return {};
    }
    std::vector<dbReference<DbLineFeature>> lines;
};

// Every directed edge against every line feature as target, with the bounds 3 and 6.
void NavteqSignPostSearch::CompareOnRandomGrid(unsigned seed)
{
    int compared = 0, found = 0;
    {
        std::mt19937 random(seed);
        RandomGrid(random, 0.8);
        Import(false);
        ASSERT_TRUE(ok);
        std::vector<int64_t> targets;
        dbCursor<DbLineFeature> lc;
        if (lc.select() > 0)
            do
                targets.push_back(lc->m_combinedLineFeatureId);
            while (lc.next());
        std::vector<dbReference<DbRoutingEdge>> edges;
        dbCursor<DbRoutingEdge> ec;
        if (ec.select() > 0)
            do
                edges.push_back(ec.currentRef());
            while (ec.next());
        ASSERT_FALSE(edges.empty());
        for (const dbReference<DbRoutingEdge>& edge : edges)
            for (uint8_t forward : {0, 1})
                for (int64_t target : targets)
                    for (int bound : {3, 6}) {
                        const DirectedRoutingEdge start(edge, forward);
                        DepthFirstWalk walk{bound, target};
                        const int expected = walk.Search(start, 0);
                        EXPECT_EQ(SignPostHandlerFDNT::SearchTargetDepth(start, target, bound), expected)
                            << "edge " << edge.getOid() << " forward " << int(forward) << " target " << target
                            << " bound " << bound;
                        ++compared;
                        found += expected < bound ? 1 : 0;
                    }
    }
    // The networks are not trivial: most targets are found, some only beyond the small bound.
    EXPECT_GT(found, compared / 2);
    EXPECT_LT(found, compared);
}

TEST_F(NavteqSignPostSearch, TheSecondPassDecidesBeyondTenSteps)
{
    // c0 .. c16 along a line; the sign stands on c16, open only from A to B, its target c0 is 15
    // steps back: 10 against 10 in the first pass, 15 against 20 in the second.
    std::vector<std::pair<int32_t, int32_t>> at;
    for (int32_t i = 0; i < 18; ++i)
        at.push_back({1000 * i, 0});
    Chain(at, false);
    Import(false);
    ASSERT_TRUE(ok);
    const auto [edgeRef, sign] = EdgeOf(16);
    const int64_t target = EdgeOf(0).second;
    DbRoutingEdge edge = Load(edgeRef);
    ASSERT_GT(edge.m_avgSpeedAtoB, 0);
    const bool forward = edge.ContainsLineFeature(sign);
    EXPECT_TRUE(forward);
    // Which end is A decides which way the target lies.
    const uint8_t towards = SignPostHandlerFDNT::SearchTargetDepth(DirectedRoutingEdge(edgeRef, 1), target, 20) < 20;
    EXPECT_EQ(SignPostHandlerFDNT::SearchTargetDepth(DirectedRoutingEdge(edgeRef, towards), target, 20), 15);
    EXPECT_EQ(SignPostHandlerFDNT::SearchTargetDepth(DirectedRoutingEdge(edgeRef, towards), target, 10), 10);
    (towards ? edge.m_avgSpeedBtoA : edge.m_avgSpeedAtoB) = 0;
    for (const bool orientation : {true, false}) {
        bool direction = !orientation;
        EXPECT_TRUE(SignPostHandlerFDNT::FindSignPostDirection(edgeRef, edge, sign, target, orientation, direction));
        EXPECT_EQ(direction, towards ? orientation : !orientation);
    }
}

TEST_F(NavteqSignPostSearch, ATieInBothPassesDropsTheSign)
{
    // A ring of six roads: from c0 the opposite road c3 is two steps back either way.
    Chain({{0, 0}, {1000, 0}, {2000, 1000}, {1000, 2000}, {0, 2000}, {-1000, 1000}}, true);
    Import(false);
    ASSERT_TRUE(ok);
    const auto [edgeRef, sign] = EdgeOf(0);
    const int64_t target = EdgeOf(3).second;
    const DbRoutingEdge edge = Load(edgeRef);
    EXPECT_EQ(SignPostHandlerFDNT::SearchTargetDepth(DirectedRoutingEdge(edgeRef, 1), target, 10), 2);
    EXPECT_EQ(SignPostHandlerFDNT::SearchTargetDepth(DirectedRoutingEdge(edgeRef, 0), target, 10), 2);
    AllLog log;
    bool direction = false;
    EXPECT_FALSE(SignPostHandlerFDNT::FindSignPostDirection(edgeRef, edge, sign, target, true, direction));
    EXPECT_TRUE(log.Contains("ERROR: Direction of signpost not deterministic of target-linefeature[" +
                             std::to_string(target) + "] and signpost-linefeature[" + std::to_string(sign) + "]"));
}

TEST_F(NavteqSignPostSearch, ClosedEdgesAndInnerLineFeatures)
{
    // The sign of the Navteq town stands on bc and points to ce.
    const NavteqTown town(b);
    Import(false);
    ASSERT_TRUE(ok);
    lines = {town.RoadNamed("bc").line};
    const auto [edgeRef, id] = EdgeOf(0);
    DbRoutingEdge edge = Load(edgeRef);
    const DbLineFeature line = b.EditLine(town.RoadNamed("bc").line);
    SignPostHandlerFDNT handler;
    struct Case {
        const char* name;
        bool closed, inner;
        size_t texts;
        std::string log;
    };
    const std::vector<Case> cases = {
        {"open, at the end of the edge", false, false, 1, ""},
        {"closed both ways", true, false, 0,
         "WARNING: AvgSpeed 0 in both directions, but has signposts. Routing edge: id(" +
             std::to_string(edgeRef.getOid()) + ")"},
        {"inner", false, true, 1,
         "WARNING: Signpost declared on inner lineFeature of routingEdge with lineFeature[" + std::to_string(id) + "]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DbRoutingEdge record = edge;
        if (c.closed)
            record.m_avgSpeedAtoB = record.m_avgSpeedBtoA = 0;
        AllLog log;
        SignPostHandlerFDNT::Texts texts;
        SignPostHandlerFDNT::Attributes attributes;
        handler.ReadSignPosts(edgeRef, record, town.RoadNamed("bc").line, line, true, c.inner, texts, attributes);
        EXPECT_EQ(size_t(texts.GetSize()), c.texts);
        EXPECT_EQ(size_t(attributes.GetSize()), c.texts);
        EXPECT_EQ(log.lines.size(), c.log.empty() ? 0u : 1u);
        if (!c.log.empty()) {
            EXPECT_TRUE(log.Contains(c.log)) << c.log;
        }
    }
}

TEST_F(NavteqSignPostSearch, RandomGrid1)
{
    CompareOnRandomGrid(1);
}
TEST_F(NavteqSignPostSearch, RandomGrid2)
{
    CompareOnRandomGrid(2);
}
TEST_F(NavteqSignPostSearch, RandomGrid3)
{
    CompareOnRandomGrid(3);
}

} // namespace
