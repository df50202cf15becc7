// The exits and entrances of TMC locations on a small motorway drawn edge by edge:
//
//              t (two-way, TMC)     s (two-way side road)   q, q2 (ramps carrying TMC codes)
//               |                    |                       |
//   r0 ramp --> n0 ==== m1 ====> n1 ==== m2 ====> n2 --> r1 ramp (and k1, a clone of r1)
//                                |                       |
//                               b7 (border layer)        (nothing else)
//
// m1 and m2 are one-way motorway edges, the location's to-next chain.

#include <gtest/gtest.h>

#include "Import/TmcFI/ExitEntranceHandlerFI.h"
#include "Import/TmcFI/RdsTmcFilter.h"
#include "TmcTestSupport.h"

namespace {

using namespace tmctest;

class ExitEntranceTest : public TmcLineTest {
protected:
    void SetUp() override
    {
        TmcLineTest::SetUp();
        const int64_t other = Line({{"+D01+00900", ""}});  // some other location
        const int64_t own = Line({{"+D01-00100", ""}});    // the location itself
        const int64_t offset = Line({{"+D01+00101", ""}}); // its positive offset location
        OpenGdf(b, {1});
        n0 = Node(0, 1000);
        n1 = Node(1000, 1000);
        n2 = Node(2000, 1000);
        RoutingEdgeSpec oneWay;
        oneWay.speedBA = 0;
        m1 = Named("m1", Edge(n0, n1, oneWay));
        m2 = Named("m2", Edge(n1, n2, oneWay));
        for (const auto& m : {m1, m2})
            Change(m, [](DbRoutingEdge& r) { r.m_motorway = true; });
        RoutingEdgeSpec ramp = oneWay;
        ramp.ramp = true;
        r0 = Named("r0", Edge(Node(-500, 500), n0, ramp));
        t = Named("t", Edge(n0, Node(0, 2000), Tmc(other)));
        s = Named("s", Edge(n1, Node(1000, 2000)));
        RoutingEdgeSpec border;
        border.layer = 7;
        Named("b7", Edge(n1, Node(1000, 0), border));
        r1 = Named("r1", Edge(n2, Node(2500, 500), ramp));
        const dbReference<DbRoutingEdge> k1 = Named("k1", Edge(n2, Node(2500, 500), ramp));
        Change(k1, [&](DbRoutingEdge& r) { r.m_cloneOf = r1; });
        RoutingEdgeSpec tmcRamp = Tmc(own);
        tmcRamp.ramp = true;
        Named("q", Edge(n2, Node(2000, 2000), tmcRamp));
        tmcRamp.lineFeature = offset;
        Named("q2", Edge(n2, Node(2100, 2000), tmcRamp));

        DbLocationId positive;
        positive.m_id = 101;
        positive.m_countryCode = 13;
        positive.m_locationTableNumber = 1;
        positiveRef = insert(positive);
        filter = std::make_unique<RdsTmcFilter>(&config, 1, 0, 0);
        exits.SetFeatureProxyFactory(&proxies);
        exits.SetRdsTmcFilter(filter.get());
    }
    RoutingEdgeSpec Tmc(int64_t lineFeature)
    {
        RoutingEdgeSpec spec;
        spec.lineFeature = lineFeature;
        return spec;
    }
    dbReference<DbRoutingEdge> Named(const std::string& name, const dbReference<DbRoutingEdge>& e)
    {
        names[e.getOid()] = name;
        if (name == "t" || name == "q" || name == "q2")
            Change(e, [](DbRoutingEdge& r) { r.m_hasTMCInfo = true; });
        return e;
    }
    // A location of code 100 with the to-next chain given (all internal unless said).
    dbReference<DbLocationId> Location(std::vector<LocationEdge> chain, bool withPositiveOffset)
    {
        DbLocationId l;
        l.m_id = 100;
        l.m_countryCode = 13;
        l.m_locationTableNumber = 1;
        l.m_edgesToNext.assign(chain.begin(), chain.end());
        l.m_nextChainCounter = int32_t(chain.size());
        if (withPositiveOffset)
            l.m_posOffLocationId = positiveRef;
        return insert(l);
    }
    std::vector<std::string> Junctions(const dbArray<DbLocationId::JunctionEdge>& list)
    {
        std::vector<std::string> out;
        for (const auto& j : list)
            out.push_back(names[j.m_routingEdgeReference.getOid()] + (j.m_directionAB ? ">" : "<") +
                          (j.m_type == 1 ? " entrance " : " exit ") + std::to_string(j.m_rampNumber) +
                          (j.m_cloneReference.isNull() ? "" : " clone " + names[j.m_cloneReference.getOid()]));
        return out;
    }

    dbReference<DbRoutingNode> n0, n1, n2;
    dbReference<DbRoutingEdge> m1, m2, r0, t, s, r1;
    dbReference<DbLocationId> positiveRef;
    std::map<oid_t, std::string> names;
    std::unique_ptr<RdsTmcFilter> filter;
    ExitEntranceHandlerFI exits;
};

TEST_F(ExitEntranceTest, JunctionsAlongTheChain)
{
    const auto plain = Location({At(m1), At(m2)}, false);
    const auto noOffset = Location({At(m1, true, true), At(m2, true, true)}, false);
    const auto withOffset = Location({At(m1, true, true), At(m2, true, true)}, true);
    const auto single = Location({At(m2, true, true)}, true);
    Asserts asserts;
    ASSERT_TRUE(exits.AddExitEntrance());
    EXPECT_EQ(asserts.Count(), 0u);

    // No internal chain edge: nothing, on either side.
    EXPECT_TRUE(Load(plain).m_posJunctionEdges.empty());
    // The ramp r0 enters at the start, the side road s leaves and joins between the motorway
    // edges (each in its own numbering), r1 leaves at the end and its clone k1 shares its number.
    // The TMC road t at the start counts only where the location has a positive offset; the
    // border edge and the ramps carrying the location's own or its offset's code never count.
    using V = std::vector<std::string>;
    // Without the offset location 101, q2's code is none of the location's: q2 leaves too.
    EXPECT_EQ(Junctions(Load(noOffset).m_posJunctionEdges),
              (V{"r0> entrance 0", "s> exit 0", "s< entrance 1", "r1> exit 1", "k1> exit 1 clone r1", "q2> exit 2",
                 "q2< entrance 2"}));
    EXPECT_EQ(Junctions(Load(withOffset).m_posJunctionEdges),
              (V{"r0> entrance 0", "t> exit 0", "t< entrance 1", "s> exit 1", "s< entrance 2", "r1> exit 2",
                 "k1> exit 2 clone r1"}));
    // One internal edge looks at both of its ends: m1 arrives at its start.
    EXPECT_EQ(Junctions(Load(single).m_posJunctionEdges),
              (V{"m1> entrance 0", "s> exit 0", "s< entrance 1", "r1> exit 1", "k1> exit 1 clone r1"}));
    for (const auto& l : {plain, noOffset, withOffset, single})
        EXPECT_TRUE(Load(l).m_negJunctionEdges.empty());
    EXPECT_EQ(exits.GetPositiveCount(), 3u);
    EXPECT_EQ(exits.GetNegativeCount(), 0u);
}

TEST_F(ExitEntranceTest, OnlyRampsBesideARoadThatIsNoMotorway)
{
    // m1 stays a motorway (t and r0 at its start count); between m1 and m2 and at the end of m2
    // only ramps do: the side road s is none.
    Change(m2, [](DbRoutingEdge& r) { r.m_motorway = false; });
    const auto l = Location({At(m1, true, true), At(m2, true, true)}, true);
    ASSERT_TRUE(exits.AddExitEntrance());
    EXPECT_EQ(Junctions(Load(l).m_posJunctionEdges),
              (std::vector<std::string>{"r0> entrance 0", "t> exit 0", "t< entrance 1", "r1> exit 1",
                                        "k1> exit 1 clone r1"}));
}

TEST_F(ExitEntranceTest, RampNumbers)
{
    using J = DbLocationId::JunctionEdge;
    auto junction = [](const dbReference<DbRoutingEdge>& e, uint8_t type, const dbReference<DbRoutingEdge>& clone) {
        J j;
        j.m_routingEdgeReference = e;
        j.m_type = type;
        j.m_rampNumber = 255;
        j.m_cloneReference = clone;
        return j;
    };
    const dbReference<DbRoutingEdge> k(99);
    // The clone comes before the edge it copies: that edge is numbered first.
    exits.m_junctions = {junction(s, 2, {}), junction(k, 2, r1), junction(r1, 2, {}), junction(r0, 1, {}),
                         junction(t, 1, r1)};
    Asserts asserts;
    SetAssertionAbort(false);
    exits.NumberRamps();
    std::vector<int> numbers;
    for (const J& j : exits.m_junctions)
        numbers.push_back(j.m_rampNumber);
    // An entrance copying r1, which is listed as an exit only: reported, left unnumbered.
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 1, 0, 255}));
    EXPECT_EQ(asserts.Count(), 1u);
}

} // namespace
