// Hotel property XML and store-list sources, through the POI import step into the map file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOIExtensionHotel.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Import/POIFI/ALDIPOIHandler.h"
#include "Import/POIFI/InnviaPOIHandler.h"
#include "Import/POIFI/POIHandlerFI.h"
#include "LogCapture.h"
#include "PoiBlockFixture.h"
#include "VyCommon/MercatorGeometry.h"
#include <map>

using namespace poitest;

namespace {

// Both hotel tests share this text, so a change here moves their expected values. The first
// property mixes a bare line feed with a CR LF pair, spells its language codes in both cases and
// names two kinds of pool; the second lies at 0/0 with rating 0, values that could be mistaken for
// absent ones.
const char* kTwoHotels = R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<Properties>
 <Property>
  <PropertyName>Hotel Am Markt</PropertyName><PropertyNumber>H1</PropertyNumber>
  <Address><Street>Marktplatz 1</Street><PostalCode>04109</PostalCode><City>Leipzig</City>
   <Country_Code>DEU</Country_Code><Latitude>51.3397</Latitude><Longitude>12.3731</Longitude></Address>
  <ContactPhoneNumbers>
   <PhoneNumber type="InnviaFreecallLocal">0800 123</PhoneNumber>
   <PhoneNumber type="InnviaFallbackInternational">+49 341 1</PhoneNumber>
  </ContactPhoneNumbers>
  <InnviaRating>3.5</InnviaRating>
  <HotelDescription><Language>de</Language><Text>Zentral&#10;ruhig&#13;&#10;gut</Text></HotelDescription>
  <HotelDescription><Language>EN</Language><Text>Central</Text></HotelDescription>
  <Amenity><Value>Wlan</Value><Value>InsidePool</Value><Value>OutsidePool</Value><Value>FitnessRoom</Value><Value>Sauna</Value></Amenity>
 </Property>
 <Property>
  <PropertyName>Equator Lodge</PropertyName><PropertyNumber>H2</PropertyNumber>
  <Address><Street>Linha</Street><PostalCode>1</PostalCode><City>Quito</City>
   <Country_Code>ROM</Country_Code><Latitude>0</Latitude><Longitude>0</Longitude></Address>
  <ContactPhoneNumbers><PhoneNumber type="InnviaFallbackInternational">+40 1</PhoneNumber></ContactPhoneNumbers>
  <InnviaRating>0</InnviaRating>
 </Property>
</Properties>
)";

void WriteFile(const std::string& path, const std::string& text)
{
    // Binary mode keeps the CR LF pairs and the single bytes above 127 as the tests wrote them.
    // The stream closes when the function returns, so the text is complete on disk before a
    // handler opens the file.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

} // namespace

TEST(POISources, RatingAndLineEnds)
{
    // A usable rating is stored as twice its value plus one: 3.5 gives 2 x 3.5 + 1 = 8, and "0"
    // gives 1. That leaves 0 for a text without a usable rating, here huge, infinite or not a
    // number.
    struct {
        const char* text;
        uint8_t rating;
    } ratings[] = {{"3", 7}, {"3.5", 8}, {"0", 1}, {"1e300", 0}, {"-1e300", 0}, {"inf", 0}, {"nan", 0}};
    for (auto& r : ratings)
        EXPECT_EQ(InnviaPOIHandler::RatingOf(r.text), r.rating) << r.text;
    // Only the bare line feed gains a carriage return; the pair that is already complete must not
    // become CR CR LF.
    EXPECT_EQ(InnviaPOIHandler::WithCarriageReturns("a\nb\r\nc"), "a\r\nb\r\nc");
}

// A property whose coordinates are no position on the earth is dropped with the error naming it,
// not put at (0, 0) or on the equator.
TEST(POISources, HotelCoordinatesOffTheEarthDropTheProperty)
{
    // Blanks around a number and the limit -180 are accepted. Latitude -90 is refused although it
    // exists on the globe, since the Mercator y has no finite value at a pole. A decimal comma is
    // refused here, unlike in the store list, and 1e999 exceeds the range of a double.
    struct Case {
        const char* latitude;
        const char* longitude;
        bool kept;
    } cases[] = {{"51.3397", "12.3731", true}, {" 0 ", "-180", true},   {"95", "12.3731", false},
                 {"-90", "12.3731", false},    {"51.3397", "500", false}, {"north", "12.3731", false},
                 {"51,3397", "12.3731", false}, {"nan", "12.3731", false}, {"51.3397", "1e999", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.latitude) + " " + c.longitude);
        // Each case gets a database of its own, so the row count below is that of this one
        // property.
        ClusterDb db(MakeTempDir());
        const std::string xml = db.Dir() + "/hotel.xml";
        WriteFile(xml, std::string("<Properties><Property><PropertyName>Inn</PropertyName><PropertyNumber>H9"
                                   "</PropertyNumber><Address><Country_Code>ROM</Country_Code><Latitude>") +
                           c.latitude + "</Latitude><Longitude>" + c.longitude +
                           "</Longitude></Address></Property></Properties>");
        LogCapture log;
        InnviaPOIHandler handler;
        // Run succeeds for the refused coordinates too: a bad property costs only itself and its
        // error line, not the whole file.
        EXPECT_TRUE(handler.Run(xml));
        EXPECT_EQ(handler.GetCreatedCount(), c.kept ? 1u : 0u);
        EXPECT_EQ(log.Contains("Error: Inn (H9) has invalid coordinates!"), !c.kept);
        dbCursor<DbPOI> pois;
        ASSERT_EQ(pois.select(), c.kept ? 1 : 0);
        if (c.kept) {
            MercatorPosition at;
            // The expected position comes from the same projection class, so both coordinates can
            // be compared exactly. std::stod skips the leading blank of " 0 " and stops at the
            // trailing one, giving 0.
            at.SetFromDegrees(std::stod(c.latitude), std::stod(c.longitude));
            EXPECT_EQ(pois->m_position.m_x, at.m_x);
            EXPECT_EQ(pois->m_position.m_y, at.m_y);
        }
    }
}

// Takes the two properties from XML through the import step into the database, from there into a
// map file, and checks what is decoded from that file rather than the stored rows.
TEST(POISources, HotelFileRoundTripsThroughTheMapFile)
{
    ClusterDb db(MakeTempDir());
    const std::string xml = db.Dir() + "/hotels-2-one-on-equator.xml";
    WriteFile(xml, kTwoHotels);
    ClusterDbConfig config;
    config.m_importHotelList = true;
    config.m_hotelPropertyFile = MrString(xml.c_str());
    LogCapture log;
    POIHandlerFI handler;
    handler.SetClusterDbConfig(&config);
    ASSERT_TRUE(handler.Run());
    EXPECT_TRUE(log.Contains("2 Innvia POIs created."));
    const std::string target = db.Dir() + "/hotels.qvf";
    ASSERT_TRUE(ExportPoiMap(target, true));
    PoiBlock block;
    std::string error;
    ASSERT_TRUE(ReadPoiBlock(target, block, error)) << error;
    // The hotels are looked up by name, so the test does not depend on their cluster or order. The
    // pointers lead into 'block', which must stay unchanged while they are in use. The country is
    // a value of the cluster image, hence the second map.
    std::map<std::string, const onbpoi::OnBPOIImage*> byName;
    std::map<std::string, uint8_t> country;
    for (const FileCluster& c : block.clusters)
        for (const auto& p : c.image.pois) {
            byName[p.name] = &p;
            country[p.name] = c.image.countryCode;
        }
    // Checked first because at() throws when a name is missing.
    ASSERT_EQ(byName.size(), 2u);
    const onbpoi::OnBPOIImage& h = *byName.at("Hotel Am Markt");
    EXPECT_EQ(h.type, 55);
    // The local freecall number becomes the main telephone; the international one goes to the
    // hotel extension as the alternative.
    EXPECT_EQ(h.telephone, "0800 123");
    EXPECT_EQ(h.streetName, "Marktplatz 1");
    EXPECT_EQ(h.cityName, "Leipzig");
    ASSERT_EQ(h.extensionType, onbpoi::kExtHotel);
    EXPECT_EQ(h.hotel.rating, 8);
    EXPECT_EQ(h.hotel.altTelephone, "+49 341 1");
    // Inside and outside pool share one bit, the fitness room sets the gym bit, and the sauna adds
    // none. The comparison is exact, so an extra bit fails too.
    EXPECT_EQ(h.hotel.amenities, onbpoi::kAmenityWlan | onbpoi::kAmenityPool | onbpoi::kAmenityGym);
    ASSERT_EQ(h.hotel.descriptions.size(), 2u);
    // Language "de" is stored as 3 and "EN" as 1, in the order of the file. The text has a CR LF
    // at both breaks, although the source had a bare line feed at the first.
    EXPECT_EQ(h.hotel.descriptions[0], std::make_pair(uint8_t(3), std::string("Zentral\r\nruhig\r\ngut")));
    EXPECT_EQ(h.hotel.descriptions[1].first, 1);
    EXPECT_EQ(country.at("Hotel Am Markt"), 49);
    // The equator and the prime meridian are valid positions.
    const onbpoi::OnBPOIImage& e = *byName.at("Equator Lodge");
    EXPECT_EQ(country.at("Equator Lodge"), 40);
    // The decoded position may differ from 0 by less than 6 units in either direction; an exact
    // match is not asked for.
    EXPECT_LT(std::llabs(e.x), 6);
    EXPECT_LT(std::llabs(e.y), 6);
    EXPECT_EQ(e.hotel.rating, 1);
}

TEST(POISources, MissingOrMalformedSourcesFailThePOIStep)
{
    ClusterDb db(MakeTempDir());
    const std::string broken = db.Dir() + "/hotels-broken.xml";
    // The cut at 700 bytes falls inside the first property, so its elements stay open and the
    // appended end tag matches none of them.
    WriteFile(broken, std::string(kTwoHotels).substr(0, 700) + "</Nope>");
    struct Case {
        bool hotel, stores;
        std::string path;
        const char* message;
    } cases[] = {
        {true, false, db.Dir() + "/missing.xml", "ERROR: Hotel property file"},
        {true, false, broken, "is not well-formed XML"},
        {false, true, db.Dir() + "/missing.csv", "ERROR: Store list file"},
    };
    // Both sources receive the same path and the two flags select the one to import, so the
    // expected message also shows which source was tried.
    for (const Case& c : cases) {
        ClusterDbConfig config;
        config.m_importHotelList = c.hotel;
        config.m_importAldiList = c.stores;
        config.m_hotelPropertyFile = MrString(c.path.c_str());
        LogCapture log;
        POIHandlerFI handler;
        handler.SetClusterDbConfig(&config);
        handler.SetStoreListFile(c.path);
        EXPECT_FALSE(handler.Run()) << c.path;
        EXPECT_TRUE(log.Contains(c.message)) << c.path;
        EXPECT_TRUE(log.Contains(c.path)) << "the error names the file";
    }
}

TEST(POISources, StoreListRows)
{
    ClusterDb db(MakeTempDir());
    const std::string csv = db.Dir() + "/stores-5-three-chains.csv";
    // Row 1 has blanks to trim, lower case and decimal commas. The literal is split after \xDC
    // because the following D is a hex digit and would be read as part of the escape. Row 5 breaks
    // apart at its semicolons, leaving a lone quote as the country, and row 6 has too few fields.
    WriteFile(csv, "Id;Chain;X;Country;Zip;City;Street;Lon;Lat\r\n"
                   "1;ALDI NORD;x;D; 10115 ; berlin ; hauptstr. 1 ;13,4;52,5\r\n"
                   "2;ALDI S\xDC"
                   "D;x;A;1010;Wien;Ring 2;16.37;48.2\r\n"
                   "3;HOFER;x;A;1020;Wien;Gasse 3;16.4;48.21\r\n"
                   "4; ALDI NORD;x;F;75001;Paris;Rue 4;2.35;48.85\r\n"
                   "5;Hofer;x;'; DROP TABLE DbPOI; --;1;X;Y;1;1\r\n"
                   "6;too;few;fields\r\n");
    LogCapture log;
    ALDIPOIHandler aldi;
    ASSERT_TRUE(aldi.Parse(csv, 1));
    // Rows 1 to 4 give the four POIs. The heading and the short row create none either, and Parse
    // still returns true.
    EXPECT_EQ(aldi.GetCreatedCount(), 4u); // the row with an unknown licence plate is left out
    dbCursor<DbPOI> pois;
    ASSERT_EQ(pois.select(), 4);
    std::vector<std::tuple<uint16_t, std::string, std::string, uint8_t>> got;
    // select() already stands on the first row, so the loop reads before it moves on. The checks
    // below index 'got' in the order of the rows in the file.
    do
        got.emplace_back(pois->m_type, pois->m_officialName, pois->m_cityName, pois->m_countryCode);
    while (pois.next());
    EXPECT_EQ(std::get<0>(got[0]), 1800);
    EXPECT_EQ(std::get<1>(got[0]), "ALDI NORD");
    EXPECT_EQ(std::get<2>(got[0]), "BERLIN");
    EXPECT_EQ(std::get<3>(got[0]), 49);
    // 1801 differs from the fallback 1800, so this also shows that the chain name with the byte
    // 0xDC was recognised.
    EXPECT_EQ(std::get<0>(got[1]), 1801);
    EXPECT_EQ(std::get<0>(got[2]), 1802);
    EXPECT_EQ(std::get<3>(got[2]), 43);
    EXPECT_EQ(std::get<0>(got[3]), 1800); // leading blank: the fallback type
    EXPECT_EQ(std::get<1>(got[3]), "ALDI NORD");
    // The loop left the cursor at the end; the fields not copied into 'got' are read from the
    // first row again.
    pois.first();
    EXPECT_EQ(pois->m_postalCode, "10115");
    EXPECT_EQ(pois->m_streetName, "HAUPTSTR. 1");
    // A decimal comma reads like a decimal point.
    // round(13.4 * 111194.92664492001), round(6371000 * ln(tan(52.5 / 2 + 45 degrees))).
    EXPECT_EQ(pois->m_position.m_x, 1490012);
    EXPECT_EQ(pois->m_position.m_y, 6883331);
}

TEST(POISources, StatisticsCounters)
{
    // Small numbers end at 254: 255 counts as a house number but in neither subgroup. "007" counts
    // as alphanumeric despite being all digits, and an empty text is not counted at all.
    struct Case {
        const char* houseNumber;
        uint32_t small, alphanumeric;
    } cases[] = {{"12", 1, 0}, {"254", 1, 0}, {"255", 0, 0}, {"12a", 0, 1}, {"007", 0, 1}, {"", 0, 0}};
    for (const Case& c : cases) {
        POIHandlerFI::Statistics s;
        DbPOI p;
        p.m_houseNumber = c.houseNumber;
        s.Count(p);
        EXPECT_EQ(s.m_houseNumbers, c.houseNumber[0] ? 1u : 0u) << c.houseNumber;
        EXPECT_EQ(s.m_smallHouseNumbers, c.small) << c.houseNumber;
        EXPECT_EQ(s.m_alphanumericHouseNumbers, c.alphanumeric) << c.houseNumber;
    }
    POIHandlerFI::Statistics s;
    DbPOI withEdge;
    withEdge.m_type = 7;
    withEdge.m_edge = dbReference<DbRoutingEdge>(5);
    withEdge.m_streetName = "MAIN ST";
    DbPOI virt;
    virt.m_type = 7;
    virt.m_virtual = true;
    virt.m_streetName = "SIDE ST";
    s.Count(withEdge);
    s.Count(virt);
    EXPECT_EQ(s.m_edgeReferences, 1u);
    EXPECT_EQ(s.m_streetNames, 1u); // only the POI without an edge
    EXPECT_EQ(s.m_real, 1u);
    EXPECT_EQ(s.m_virtual, 1u);
    EXPECT_EQ(s.m_realPerType.at(7), 1u);
    EXPECT_EQ(s.m_virtualPerType.at(7), 1u);
    LogCapture log;
    s.Print();
    EXPECT_TRUE(log.Contains("1 real POIs and 1 virtual POIs"));
    // Print pads the type to two places and the count to five, so the blanks in this text matter.
    EXPECT_TRUE(log.Contains("Real POI: type =  7 has count =     1"));
}

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrativeCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "Import/POIFI/POIClusterer.h"

TEST(POISources, EdgeAdministrativeAndVirtualReferencesAreResolved)
{
    ClusterDb db(MakeTempDir());
    DbRoutingCluster rc;
    rc.m_layer = 2;
    rc.m_clusterNumber = 77;
    // Cluster and edges refer to each other, so the cluster is inserted first to obtain its
    // reference and updated once the edges exist. The administratives below are built the same
    // way.
    dbReference<DbRoutingCluster> rcRef = insert(rc);
    DbRoutingEdge edge;
    edge.m_cluster = rcRef;
    dbReference<DbRoutingEdge> e0 = insert(edge), e1 = insert(edge);
    rc.m_routingEdges = {e0, e1};
    update(rcRef, rc);
    DbAdministrativeCluster ac;
    ac.m_clusterId = 300;
    dbReference<DbAdministrativeCluster> acRef = insert(ac);
    DbAdministrative admin;
    admin.m_administrativeCluster = acRef;
    dbReference<DbAdministrative> a0 = insert(admin), a1 = insert(admin);
    ac.m_administratives = {a0, a1};
    update(acRef, ac);

    DbPOI target;
    target.m_type = 9;
    target.m_exportZone = 1;
    target.m_countryCode = 49;
    target.m_officialName = "TARGET";
    // The second edge and the second administrative are used on purpose: their index 1 cannot be
    // confused with a value left at 0.
    target.m_edge = e1;
    target.m_administrative = a1;
    target.m_position.m_x = 1000;
    target.m_position.m_y = 5000000;
    dbReference<DbPOI> targetRef = insert(target);
    DbPOI virt = DbPOI();
    virt.m_type = 9;
    virt.m_exportZone = 1;
    virt.m_countryCode = 49;
    virt.m_virtual = true;
    virt.m_targetPOI = targetRef;
    virt.m_administrative = a1;
    virt.m_nationalImportance = true;
    virt.m_position = target.m_position;
    insert(virt);

    LogCapture log;
    POIClusterer clusterer;
    // The clusters must be formed before the export, and after both POIs have been inserted.
    ASSERT_TRUE(clusterer.Run());
    const std::string target_ = db.Dir() + "/refs.qvf";
    ASSERT_TRUE(ExportPoiMap(target_, false));
    PoiBlock block;
    std::string error;
    ASSERT_TRUE(ReadPoiBlock(target_, block, error)) << error;
    ASSERT_EQ(block.clusters.size(), 1u);
    const FileCluster& c = block.clusters[0];
    ASSERT_EQ(c.image.pois.size(), 2u);
    // The order of the two POIs in the cluster is left open: t is the index of the real one, and 1
    // - t that of the virtual one.
    size_t t = c.image.pois[0].isVirtual ? 1 : 0;
    const onbpoi::OnBPOIImage& real = c.image.pois[t];
    const onbpoi::OnBPOIImage& v = c.image.pois[1 - t];
    EXPECT_TRUE(real.hasEdge);
    // Layer from bit 29, cluster number from bit 8, index in the cluster's edge list in the low 8
    // bits: 1073741824 + 19712 + 1 = 1073761537.
    EXPECT_EQ(real.edgeId, (2u << 29) | (77u << 8) | 1u);
    EXPECT_TRUE(real.hasAdmin);
    EXPECT_EQ(real.adminClusterId, 300);
    EXPECT_EQ(real.adminPosition, 1);
    EXPECT_TRUE(v.isVirtual);
    EXPECT_TRUE(v.nationalImportance);
    EXPECT_EQ(v.targetId, c.id * 256u + uint32_t(t)); // cluster id times 256 plus the index
    EXPECT_EQ(v.adminClusterId, 300);
    // One entry for the one routing cluster referred to. It equals the edge id without its low 8
    // bits: 1073761537 >> 8 = 4194381, which is (2 << 21) + 77.
    EXPECT_EQ(c.image.routingTable, (std::vector<uint32_t>{(2u << 21) | 77u}));
}
