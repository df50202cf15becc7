// POI cluster format: write with the converter, read back with the decoder, compare values.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Export/ExportPOI/OnBPOIFormat.h"
#include "Export/ExportPOI/POIClusterConverter.h"
#include "LogCapture.h"
#include "VyCommon/XLogger.h"

using namespace onbpoi;

namespace {

// Sets just type, position and name. Optional parts such as the telephone, edge or extension stay
// at their defaults until a test fills them in. The name must not be null, because it is assigned
// to a string.
POISource MakePOI(uint16_t type, int32_t x, int32_t y, const char* name)
{
    POISource p;
    p.type = type;
    p.x = x;
    p.y = y;
    p.officialName = name;
    return p;
}

// Wraps the POIs in a cluster whose bounds are their exact bounding box, so a single POI sits at
// zero offset. An empty list gives bounds of 0.
POIClusterSource MakeCluster(std::vector<POISource> pois, uint32_t unit = 6)
{
    POIClusterSource c;
    c.unitSize = unit;
    c.countryCode = 49;
    c.clusterId = 7;
    c.pois = std::move(pois);
    // Bounds start from the first POI, not from 0, which would otherwise pull the point (0, 0)
    // into every box. The parameter has been moved from by now, so the reads go through c.pois.
    c.minX = c.maxX = c.pois.empty() ? 0 : c.pois[0].x;
    c.minY = c.maxY = c.pois.empty() ? 0 : c.pois[0].y;
    for (const POISource& p : c.pois) {
        c.minX = std::min(c.minX, p.x);
        c.maxX = std::max(c.maxX, p.x);
        c.minY = std::min(c.minY, p.y);
        c.maxY = std::max(c.maxY, p.y);
    }
    return c;
}

struct Written {
    std::vector<uint8_t> bytes;
    OnBPOIClusterImage image;
};

// Round trip used by most tests here: write, decode into the image, then let the converter verify
// its own output. The checks are EXPECT, since the fatal ASSERT macros cannot be used in a
// function that returns a value. After a failure the caller still gets a result, possibly an empty
// one.
Written WriteAndDecode(const POIClusterSource& c)
{
    Written w;
    std::vector<uint8_t> buf(300000, 0);
    POIClusterConverter conv;
    uint32_t size = conv.WriteCluster(c, buf.data(), buf.size());
    EXPECT_GT(size, 0u);
    w.bytes.assign(buf.begin(), buf.begin() + size);
    std::string error;
    EXPECT_TRUE(DecodePOICluster(w.bytes.data(), w.bytes.size(), w.image, error)) << error;
    // Bytes behind the cluster change from 0 to 0xFF before Verify runs, so a check that read
    // beyond the given size would no longer find the zeros it was written among.
    std::fill(buf.begin() + size, buf.end(), 0xFF);
    EXPECT_TRUE(conv.Verify(c, buf.data(), size));
    return w;
}

} // namespace

TEST(POIFormat, SinglePOIWithoutTablesStartsAtByte19)
{
    POISource p = MakePOI(3, 1000, 2000, "CAFE");
    // The city name is stored in the record because this POI has no administrative; with one, the
    // decoder returns an empty city name.
    p.cityName = "BERLIN";
    p.streetName = "HAUPTSTR.";
    p.postalCode = "10115";
    Written w = WriteAndDecode(MakeCluster({p}));
    ASSERT_EQ(w.bytes.size() >= 19, true);
    EXPECT_EQ(w.bytes[kAdminCountOffset], 0);
    EXPECT_EQ(w.bytes[kRoutingCountOffset], 0);
    EXPECT_EQ(w.bytes[kTypeCountOffset], 1);
    EXPECT_EQ(w.bytes[kPOICountOffset], 1);
    // The record's start is stored low byte first: 19 is 0x13 in byte 14 and 0x00 in byte 15.
    EXPECT_EQ(w.bytes[14] | (w.bytes[15] << 8), 19);
    EXPECT_EQ(w.bytes[19 + kRecordAdminOffset], kNoAdministrative);
    ASSERT_EQ(w.image.pois.size(), 1u);
    const OnBPOIImage& d = w.image.pois[0];
    EXPECT_EQ(d.name, "CAFE");
    EXPECT_EQ(d.cityName, "BERLIN");
    EXPECT_EQ(d.streetName, "HAUPTSTR.");
    EXPECT_EQ(d.postalCode, "10115");
    EXPECT_EQ(d.x, 1000);
    EXPECT_EQ(d.y, 2000);
    // Without extensions the single record is the last thing in the cluster, so 19 plus its size
    // is the whole length.
    EXPECT_EQ(w.bytes.size(), 19u + d.recordSize);
}

// A number is stored in binary only if its text can be restored exactly. Up to 255 takes one byte
// and up to 65535 two, low byte first: 300 is 0x012C, stored as 2C 01. "007" would lose its zeros
// and 70000 does not fit 16 bits, so both stay text with a closing 0. Empty text stores nothing.
TEST(POIFormat, HouseNumberKinds)
{
    struct Case {
        const char* text;
        uint8_t kind;
        std::vector<uint8_t> stored;
    } cases[] = {
        {"12", kHouseByte, {12}},
        {"0", kHouseByte, {0}},
        {"255", kHouseByte, {255}},
        {"300", kHouseWord, {0x2C, 0x01}},
        {"65535", kHouseWord, {0xFF, 0xFF}},
        {"12a", kHouseText, {'1', '2', 'a', 0}},
        {"007", kHouseText, {'0', '0', '7', 0}},
        {"70000", kHouseText, {'7', '0', '0', '0', '0', 0}},
        {"", kHouseNone, {}},
    };
    for (const Case& c : cases) {
        POISource p = MakePOI(1, 0, 0, "N");
        p.houseNumber = c.text;
        Written w = WriteAndDecode(MakeCluster({p}));
        const OnBPOIImage& d = w.image.pois.at(0);
        EXPECT_EQ(d.houseNumberKind, c.kind) << c.text;
        EXPECT_EQ(d.houseNumber, c.text);
        // Record: flags, admin, x, y (6 bytes), name "N\0", then the house number.
        std::vector<uint8_t> stored(w.bytes.begin() + d.offset + 8, w.bytes.begin() + d.offset + 8 + c.stored.size());
        EXPECT_EQ(stored, c.stored) << c.text;
    }
}

// Two characters share a byte, the first in the low half. "07" gives 0x70, "11" gives 0x11, "-1"
// gives 0x1D with D for the dash, and the last "2" gives 0xF2, where F fills the half left over
// after the number.
TEST(POIFormat, TelephonePackingMatchesCodecTable)
{
    POISource p = MakePOI(1, 0, 0, "");
    p.telephone = "0711-12";
    Written w = WriteAndDecode(MakeCluster({p}));
    const OnBPOIImage& d = w.image.pois.at(0);
    EXPECT_TRUE(d.flags & kFlagTelephone);
    // flags, admin, x, y, name "\0" -> telephone at byte 7.
    std::vector<uint8_t> packed(w.bytes.begin() + d.offset + 7, w.bytes.begin() + d.offset + 11);
    EXPECT_EQ(packed, (std::vector<uint8_t>{0x70, 0x11, 0x1D, 0xF2}));
    EXPECT_EQ(d.telephone, "0711-12");
}

// A telephone that cannot be packed costs only the telephone: the POI is still written, the loss
// is counted, and Verify accepts the gap although the source still holds the number. A tab and a
// slash have no code. 200 characters are one too many.
TEST(POIFormat, UnpackableTelephoneIsLeftOutAndVerified)
{
    const std::string tooLong(200, '1');
    for (const std::string& phone : {std::string("030\t123"), tooLong, std::string("0301234/5")}) {
        POISource p = MakePOI(1, 0, 0, "X");
        p.telephone = phone;
        // A new converter for each number, so the count of dropped telephones is expected to be 1
        // each time.
        POIClusterConverter conv;
        std::vector<uint8_t> buf(1000, 0);
        uint32_t size = conv.WriteCluster(MakeCluster({p}), buf.data(), buf.size());
        ASSERT_GT(size, 0u);
        EXPECT_EQ(conv.GetDroppedTelephones(), 1u);
        OnBPOIClusterImage image;
        std::string error;
        ASSERT_TRUE(DecodePOICluster(buf.data(), size, image, error)) << error;
        EXPECT_FALSE(image.pois[0].hasTelephone);
        EXPECT_TRUE(conv.Verify(MakeCluster({p}), buf.data(), size));
    }
    // 199 characters still fit 100 bytes.
    POISource p = MakePOI(1, 0, 0, "X");
    // 199 characters and one closing half byte make 200 halves, exactly 100 bytes.
    p.telephone = std::string(199, '5');
    Written w = WriteAndDecode(MakeCluster({p}));
    EXPECT_EQ(w.image.pois[0].telephone, p.telephone);
}

// Records carry no type of their own; a POI's type follows from its position in the runs. Only
// neighbours of equal type share a run, and the POI order is kept, so 5, 7, 5 needs three runs
// although it has two types.
TEST(POIFormat, TypeRuns)
{
    struct Case {
        std::vector<uint16_t> types;
        std::vector<std::pair<uint16_t, uint8_t>> runs;
    } cases[] = {
        {{5, 5, 7}, {{5, 2}, {7, 1}}},
        {{5, 7, 5}, {{5, 1}, {7, 1}, {5, 1}}},
        {{9}, {{9, 1}}},
    };
    for (const Case& c : cases) {
        std::vector<POISource> pois;
        for (uint16_t t : c.types)
            pois.push_back(MakePOI(t, 10, 10, "P"));
        Written w = WriteAndDecode(MakeCluster(pois));
        EXPECT_EQ(w.image.typeRuns, c.runs);
        for (size_t i = 0; i < c.types.size(); ++i)
            EXPECT_EQ(w.image.pois[i].type, c.types[i]);
    }
}

// A virtual POI keeps its importance, administrative and target, while name, telephone and house
// number are dropped. All of them are set here to show that they add no bytes to the record.
TEST(POIFormat, VirtualRecordIsSixBytes)
{
    POISource target = MakePOI(2, 0, 0, "TARGET");
    target.hasAdministrative = true;
    target.administrativeKey = 11;
    target.adminClusterId = 300;
    target.adminPosition = 4;
    POISource v = MakePOI(2, 0, 0, "IGNORED NAME");
    v.isVirtual = true;
    v.telephone = "123";
    v.houseNumber = "12a";
    v.nationalImportance = true;
    v.hasAdministrative = true;
    v.administrativeKey = 11;
    v.adminClusterId = 300;
    v.adminPosition = 4;
    v.targetId = MakePOIID(2, 3);
    Written w = WriteAndDecode(MakeCluster({target, v}));
    const OnBPOIImage& d = w.image.pois.at(1);
    EXPECT_TRUE(d.isVirtual);
    EXPECT_TRUE(d.nationalImportance);
    EXPECT_EQ(d.recordSize, kVirtualRecordSize);
    // MakePOIID(2, 3) puts the first value above the low eight bits: 2 * 256 + 3 = 515.
    EXPECT_EQ(d.targetId, 515u);
    EXPECT_EQ(d.adminClusterId, 300);
    EXPECT_EQ(d.adminPosition, 4);
    // The virtual record comes last and there are no extensions, so the cluster ends six bytes
    // after its start.
    EXPECT_EQ(w.bytes.size(), size_t(d.offset) + 6);
    // Both POIs use administrative key 11, so they share one table entry.
    EXPECT_EQ(w.image.adminTable.size(), 1u);
}

// Four POIs alternate between two routing clusters and two administratives, so each table must
// hold two entries, not four. The last POI has no administrative, but key 51 is still used by the
// second, so that entry remains.
TEST(POIFormat, RoutingEdgeAndAdministrativeTables)
{
    std::vector<POISource> pois;
    for (int i = 0; i < 4; ++i) {
        POISource p = MakePOI(1, i * 100, i * 50, "E");
        p.hasEdge = true;
        p.routingClusterKey = 1000 + i % 2;
        p.routingLayer = uint32_t(i % 2 + 1);
        p.routingClusterNumber = 4711 + uint32_t(i % 2);
        p.edgePosition = 10 + i;
        p.hasAdministrative = (i != 3);
        p.administrativeKey = 50 + i % 2;
        p.adminClusterId = 20 + uint32_t(i % 2);
        p.adminPosition = i % 2;
        p.cityName = "TOWN";
        pois.push_back(p);
    }
    Written w = WriteAndDecode(MakeCluster(pois));
    EXPECT_EQ(w.image.routingTable, (std::vector<uint32_t>{(1u << 21) | 4711u, (2u << 21) | 4712u}));
    EXPECT_EQ(w.image.adminTable.size(), 2u);
    for (int i = 0; i < 4; ++i) {
        const OnBPOIImage& d = w.image.pois[i];
        EXPECT_TRUE(d.hasEdge);
        // The edge id is the routing table entry shifted up by 8 bits with the edge position below
        // it. For i = 1 that is layer 2, number 4712, position 11: (2 << 29) | (4712 << 8) | 11 =
        // 1074948107.
        uint32_t expected = (uint32_t(i % 2 + 1) << 29) | ((4711u + i % 2) << 8) | uint32_t(10 + i);
        EXPECT_EQ(d.edgeId, expected);
        EXPECT_EQ(d.hasAdmin, i != 3);
        EXPECT_EQ(d.cityName, i == 3 ? "TOWN" : "");
    }
}

// All extensions lie behind the last record. Each generic one has 3 bytes in front of its data, so
// 10 and 20 bytes become 13 and 23, 36 together.
TEST(POIFormat, ExtensionsFollowRecordsHotelFirst)
{
    POISource g1 = MakePOI(1, 0, 0, "G1");
    g1.generic = std::vector<uint8_t>(10, 0xAB);
    POISource g2 = MakePOI(1, 6, 6, "G2");
    g2.generic = std::vector<uint8_t>(20, 0x00);
    Written w = WriteAndDecode(MakeCluster({g1, g2}));
    const auto& a = w.image.pois[0];
    const auto& b = w.image.pois[1];
    EXPECT_EQ(a.extensionOffset, w.image.recordsEnd);
    EXPECT_EQ(a.extensionSize, 13u);
    EXPECT_EQ(b.extensionOffset, w.image.recordsEnd + 13);
    EXPECT_EQ(b.extensionSize, 23u);
    EXPECT_EQ(w.bytes.size(), w.image.recordsEnd + 36u);
    EXPECT_EQ(a.genericData, *g1.generic);

    // The hotel is the second POI, yet its extension must come first. Extension order therefore
    // differs from POI order, and a POI's extension has to be found through its own offset.
    POISource h = MakePOI(55, 12, 12, "HOTEL");
    OnBHotelValues hv;
    hv.rating = 7;
    hv.priceCategory = 2;
    hv.amenities = kAmenityWlan | kAmenityPool | kAmenityGym;
    hv.altTelephone = "+49 30 1";
    hv.descriptions = {{3, "Nice"}, {5, "Schoen\r\nruhig"}};
    h.hotel = hv;
    Written w2 = WriteAndDecode(MakeCluster({g1, h}));
    const auto& hd = w2.image.pois[1];
    EXPECT_EQ(hd.extensionOffset, w2.image.recordsEnd); // hotel before generic
    EXPECT_EQ(w2.bytes[hd.extensionOffset], kExtHotel);
    EXPECT_EQ(hd.hotel.rating, 7);
    EXPECT_EQ(hd.hotel.amenities, hv.amenities);
    EXPECT_EQ(hd.hotel.descriptions, hv.descriptions);
    EXPECT_EQ(w2.image.pois[0].extensionOffset, w2.image.recordsEnd + hd.extensionSize);
}

// A POI has room for one extension, so with both set the generic one is dropped, counted and
// logged. Verify must accept this result against a source that still holds both.
TEST(POIFormat, HotelAndGenericOnOnePOIKeepsTheHotel)
{
    LogCapture log;
    POISource p = MakePOI(55, 0, 0, "BOTH");
    OnBHotelValues hv;
    hv.rating = 3;
    p.hotel = hv;
    p.generic = std::vector<uint8_t>{1, 2, 3};
    POIClusterConverter conv;
    std::vector<uint8_t> buf(1000, 0);
    uint32_t size = conv.WriteCluster(MakeCluster({p}), buf.data(), buf.size());
    ASSERT_GT(size, 0u);
    EXPECT_EQ(conv.GetDroppedExtensions(), 1u);
    EXPECT_TRUE(log.Contains("the generic extension is left out"));
    OnBPOIClusterImage image;
    std::string error;
    ASSERT_TRUE(DecodePOICluster(buf.data(), size, image, error)) << error;
    EXPECT_EQ(image.pois[0].extensionType, kExtHotel);
    EXPECT_EQ(size, image.recordsEnd + image.pois[0].extensionSize); // no unreachable generic record
    EXPECT_TRUE(conv.Verify(MakeCluster({p}), buf.data(), size));
}

// Positions are stored as whole steps of the unit from the cluster's corner, rounded to the
// nearest. At unit 13 the second POI is 37 to the right: 37 / 13 rounds to 3 steps, which reads
// back as 39, off by 2. The spacings 37 and 41 share no factor with the units, so all remainders
// occur. The negative start covers offsets from a corner below 0.
TEST(POIFormat, PositionsWithinHalfAUnit)
{
    std::vector<POISource> pois;
    for (int i = 0; i < 50; ++i)
        pois.push_back(MakePOI(1, -5000 + i * 37, 100 + i * 41, "P"));
    for (uint32_t unit : {6u, 8u, 13u}) {
        Written w = WriteAndDecode(MakeCluster(pois, unit));
        for (size_t i = 0; i < pois.size(); ++i) {
            EXPECT_LE(std::llabs(w.image.pois[i].x - pois[i].x), int64_t(unit) / 2);
            EXPECT_LE(std::llabs(w.image.pois[i].y - pois[i].y), int64_t(unit) / 2);
        }
    }
}

// Each case changes one stored value and leaves the cluster decodable, so Verify has to find the
// difference by comparing values and log the matching label. The offsets hold for this POI only:
// flags, admin, x and y take 6 bytes, "MUSEUM" and its 0 take 7, so the house number is at 13. A
// longer name would move it.
TEST(POIFormat, VerificationNamesTheCorruptedField)
{
    POISource p = MakePOI(4, 0, 0, "MUSEUM");
    p.sourceIdPresent = true;
    p.sourceId = 77;
    p.houseNumber = "12";
    POIClusterSource c = MakeCluster({p});
    struct Case {
        const char* label;
        std::function<void(std::vector<uint8_t>&, const OnBPOIImage&)> corrupt;
    } cases[] = {
        {"Official name", [](std::vector<uint8_t>& b, const OnBPOIImage& d) { b[d.offset + 6] = 'X'; }},
        {"Country code", [](std::vector<uint8_t>& b, const OnBPOIImage&) { b[kCountryOffset] ^= 1; }},
        {"Type", [](std::vector<uint8_t>& b, const OnBPOIImage&) { b[kHeaderSize + 2] ^= 1; }},
        {"Importance", [](std::vector<uint8_t>& b, const OnBPOIImage& d) { b[d.offset] ^= kFlagImportance; }},
        {"House Number", [](std::vector<uint8_t>& b, const OnBPOIImage& d) { b[d.offset + 13] = 13; }},
    };
    for (const Case& k : cases) {
        // The cluster is written anew for each case, so an earlier corruption cannot be the one
        // reported.
        POIClusterConverter conv;
        std::vector<uint8_t> buf(1000, 0);
        uint32_t size = conv.WriteCluster(c, buf.data(), buf.size());
        OnBPOIClusterImage image;
        std::string error;
        ASSERT_TRUE(DecodePOICluster(buf.data(), size, image, error));
        k.corrupt(buf, image.pois[0]);
        // Capturing starts after the write and decode, so the expected line has to come from
        // Verify.
        LogCapture log;
        EXPECT_FALSE(conv.Verify(c, buf.data(), size)) << k.label;
        EXPECT_TRUE(log.Contains(std::string("ERROR: QVF POI Cluster verification failed at ") + k.label + "!"))
            << k.label;
    }
}

TEST(POIFormat, DecoderRejectsDamagedClusters)
{
    POISource p = MakePOI(4, 0, 0, "NAME");
    p.cityName = "CITY";
    // The generic extension gives the cluster a part behind the records, so the cuts below also
    // fall inside an extension.
    p.generic = std::vector<uint8_t>{1, 2};
    POIClusterConverter conv;
    std::vector<uint8_t> buf(1000, 0);
    uint32_t size = conv.WriteCluster(MakeCluster({p}), buf.data(), buf.size());
    ASSERT_GT(size, 0u);
    OnBPOIClusterImage image;
    std::string error;
    // Every truncation is reported, none reads past the end.
    for (uint32_t n = 0; n < size; ++n) {
        // The copy holds exactly n bytes, so a read past the cut would leave the vector instead of
        // finding the rest of the cluster in buf.
        std::vector<uint8_t> cut(buf.begin(), buf.begin() + n);
        EXPECT_FALSE(DecodePOICluster(cut.data(), cut.size(), image, error)) << n;
        EXPECT_FALSE(error.empty());
    }
    std::vector<uint8_t> bad(buf.begin(), buf.begin() + size);
    // The single type run still covers one POI, so the count of 2 contradicts it. The error text
    // is checked too, to make sure the cluster is refused for this reason and not for a later one.
    bad[kPOICountOffset + 0] = 2; // a second POI without a type run
    EXPECT_FALSE(DecodePOICluster(bad.data(), bad.size(), image, error));
    EXPECT_NE(error.find("type table"), std::string::npos);
}
