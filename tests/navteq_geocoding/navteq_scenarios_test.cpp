// The Navteq geocoding import end to end on builder data: routing, then geocoding, through the
// Navteq handler factory; the address dump against the tree drawn here.

#include "tests/navteq_geocoding/NavteqGeocodingTest.h"

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbCountry.h"
#include "tests/gdf_builder/NavteqTown.h"

namespace {

// The Navteq town (tests/gdf_builder/NavteqTown.h): every road in Muenchen and its postal district
// 80331, ab, bc and ce also in the built-up area Muenchen Stadt, whose centre point carries its
// name and population (the order-8 area Muenchen has no centre of its own). House numbers on ab;
// the sign on bc pointing to ce lies against bc's edge: searched backwards, the edge reaches ce
// at once from C and only round the town from B. The ferry gets no streets.
const char* const kNavteqTown =
    "worlds 1\n"
    "country [\"Deutschland\"/1/49] hierarchy 276 cluster -\n"
    "  area [\"Bayern\"/2/49] hierarchy 276;09 cluster 0\n"
    "    order8 [\"Muenchen\"/1/49] hierarchy 276;09;9162000 cluster 1000 zone 1 rect (0,1000)-(3000,2500) centre -\n"
    "      unit 80331 rect (0,1000)-(2000,2500) clusters [1/100 2/100 3/100 4/100]\n"
    "        street \"Dammweg\" edges [L3(0,1500)-(1000,2500)]\n"
    "        street \"bm\" edges [L1(1000,1500)-(1000,2000)]\n"
    "        street \"bs\" edges [L2(1000,1000)-(1000,1500)]\n"
    "        street \"cq\" edges [L2(2000,1500)-(2000,2000)]\n"
    "        street \"mn\" edges [L1(1000,2000)-(1000,2500)]\n"
    "        street \"mt\" edges [L4(1000,2000)-(1600,2000)]\n"
    "      area [\"Muenchen Stadt\"/1/49] hierarchy 276;09;9162000;9162000001 cluster 1000 centre (1500,1600) population 1200000\n"
    "        unit 80331 rect (0,1500)-(3000,1500) clusters [0/100 2/100]\n"
    "          street \"ab\" edges [(0,1500)-(1000,1500)]\n"
    "          street \"bc\" edges [(1000,1500)-(2000,1500)]\n"
    "          street \"ce\" edges [L2(2000,1500)-(3000,1500)]\n"
    "edge (0,1500)-(1000,1500) official [\"ab\"/1/49] alternate [] info [] route [] exit - streets [ab@80331] units [] houses [L1-9 R2-10]\n"
    "edge (1000,1500)-(2000,1500) official [\"bc\"/1/49] alternate [] info [] route [] exit - streets [bc@80331] units [] houses [] signs [\"Erding\"/1/49:o1]\n"
    "edge L1(1000,1500)-(1000,2000) official [\"bm\"/1/49] alternate [] info [] route [] exit - streets [bm@80331] units [] houses []\n"
    "edge L1(1000,2000)-(1000,2500) official [\"mn\"/1/49] alternate [] info [] route [] exit - streets [mn@80331] units [] houses []\n"
    "edge L2(1000,1000)-(1000,1500) official [\"bs\"/1/49] alternate [] info [] route [] exit - streets [bs@80331] units [] houses []\n"
    "edge L2(2000,1500)-(2000,2000) official [\"cq\"/1/49] alternate [] info [] route [] exit - streets [cq@80331] units [] houses []\n"
    "edge L2(2000,1500)-(3000,1500) official [\"ce\"/1/49] alternate [] info [] route [] exit - streets [ce@80331] units [] houses []\n"
    "edge L3(0,1500)-(1000,2500) official [\"Dammweg\"/1/49] alternate [] info [] route [] exit - streets [Dammweg@80331] units [] houses []\n"
    "edge L4(1000,2000)-(1600,2000) official [\"mt\"/1/49] alternate [] info [] route [] exit - streets [mt@80331] units [] houses []\n"
    "edge L4(1000,2500)-(1800,2500) official [\"nf\"/1/49] alternate [] info [] route [] exit - streets [] units [] houses []\n"
    "admincluster 0 order8 0 alternative 0 members [276;09]\n"
    "admincluster 1000 order8 1 alternative 0 members [276;09;9162000 276;09;9162000;9162000001]\n";

TEST_F(NavteqGeocodingTest, NavteqTown)
{
    NavteqTown town(b);
    AllLog log;
    Asserts asserts;
    Import();
    ASSERT_TRUE(ok);
    EXPECT_EQ(Dump(), kNavteqTown);
    EXPECT_EQ(asserts.Count(), 0u) << Asserts::Last();
    EXPECT_TRUE(log.Contains("Country created: [276] Deutschland"));
    EXPECT_TRUE(log.Contains("Administrative(3) created: [276 09 9162000 9162000001] Muenchen Stadt"));
    EXPECT_TRUE(log.Contains("PostProcessing Country:Deutschland"));
    EXPECT_TRUE(log.Contains("Geocoding Finished!"));
    // The one centre, reached through 1016; no estimate.
    const std::vector<std::string> distribution = log.StartingWith("m_cityCentreDistribution: ");
    ASSERT_EQ(distribution.size(), 1u);
    EXPECT_NE(distribution[0].find("(10169:1)"), std::string::npos) << distribution[0];
    EXPECT_NE(distribution[0].find("(101601:1)"), std::string::npos) << distribution[0];
    EXPECT_EQ(distribution[0].find("10168"), std::string::npos) << distribution[0];
    dbCursor<DbCountry> countries;
    ASSERT_EQ(countries.select(), 1);
    EXPECT_EQ(countries->m_countryCode, 49);
    EXPECT_EQ(countries->m_speedLimitUnit, 0);
    EXPECT_FALSE(countries->m_builtUpAreCities);
    EXPECT_TRUE(countries->m_streetIndexOnOrder8);
}

} // namespace
