// On-board POI cluster and POI record: layout, writer and complete reader.
//
// All numbers little-endian, 24-bit values three bytes least significant first, texts 8-bit and
// zero-terminated, offsets counted from the first byte of the cluster.
//
// POI cluster (OnBPOICluster)
//   byte            width      content
//   0               u32        origin x: smallest x of the cluster rectangle (signed mercator)
//   4               u32        origin y: smallest y of the cluster rectangle
//   8               u8         unit: mercator units per coordinate step
//   9               u8         A: entries of the administrative table (<= 254)
//   10              u8         R: entries of the routing cluster table (<= 255)
//   11              u8         country code
//   12              u8         T: entries of the type table
//   13              u8         N: number of POIs (<= 255)
//   14              N x u16    offset of POI record i
//   14+2N           T x 3      type table: u16 POI type, u8 length of the run of that type
//   14+2N+3T        R x u24    routing cluster table: (layer << 21) | cluster number
//   14+2N+3T+3R     A x 4      administrative table: u16 cluster id, u16 position in the cluster
//   then            records    POI records 0..N-1, each directly after the previous one
//   then            records    hotel extensions (POI order), then generic extensions (POI order)
//
// POI record flags (byte 0)
//   bit 0 virtual | bit 1 telephone follows | bits 2-3 house-number kind (0 none, 1 u8, 2 u16,
//   3 text) | bit 4 national importance | bit 5 no routing edge (street and postal code follow)
//   | bit 6 source id follows | bit 7 extension offset (u24) follows
//
// Virtual record (6 bytes): flags, u8 administrative index, u32 OnBPOIID of the target.
// Ordinary record: flags, u8 administrative index (0xFF: none, the city name follows),
//   u16 x step, u16 y step, [u8 routing table index, u8 edge position] (bit 5 clear),
//   name, house number (kind), packed telephone (bit 1, <= 100 bytes), [street, postal code]
//   (bit 5), [city] (index 0xFF), [u32 source id] (bit 6), [u24 extension offset] (bit 7).
//
// Hotel extension (OnBPOIExtHotel): u8 1, u8 rating, u8 price category, u16 amenities
//   (bit 0 internet, 1 WLAN, 2 TV, 3 pay TV, 4 parking, 5 non-smoking, 6 mini bar, 7 pool,
//   8 gym), u8 D, alternative telephone text, D x (u8 language, text).
// Generic extension (OnBPOIExtGeneric): u8 2, u16 L, L data bytes.
//
// OnBPOIID (u32): bits 8-31 POI cluster id, bits 0-7 position of the POI in its cluster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace onbpoi {

// Cluster header.
constexpr uint32_t kOriginXOffset = 0;
constexpr uint32_t kOriginYOffset = 4;
constexpr uint32_t kUnitOffset = 8;
constexpr uint32_t kAdminCountOffset = 9;
constexpr uint32_t kRoutingCountOffset = 10;
constexpr uint32_t kCountryOffset = 11;
constexpr uint32_t kTypeCountOffset = 12;
constexpr uint32_t kPOICountOffset = 13;
constexpr uint32_t kHeaderSize = 14;
constexpr uint32_t kRecordOffsetSize = 2;
constexpr uint32_t kTypeEntrySize = 3;
constexpr uint32_t kRoutingEntrySize = 3;
constexpr uint32_t kAdminEntrySize = 4;

// Limits.
constexpr uint32_t kMaxPOIs = 255;
constexpr uint32_t kMaxAdministratives = 254;
constexpr uint32_t kMaxRoutingClusters = 255;
constexpr uint32_t kMaxRecordOffset = 0xFFFF;
constexpr uint32_t kMaxStep = 0xFFFF;
constexpr uint32_t kMaxExtensionOffset = 0xFFFFFF;
constexpr uint32_t kMaxTelephoneBytes = 100;
constexpr uint32_t kMaxTelephoneChars = 2 * kMaxTelephoneBytes - 1;
constexpr uint32_t kMaxClusterId = 0xFFFFFF;
constexpr uint8_t kNoAdministrative = 0xFF;

// Record flags.
constexpr uint8_t kFlagVirtual = 0x01;
constexpr uint8_t kFlagTelephone = 0x02;
constexpr uint8_t kHouseNumberShift = 2;
constexpr uint8_t kHouseNumberMask = 0x0C;
constexpr uint8_t kFlagImportance = 0x10;
constexpr uint8_t kFlagNoEdge = 0x20;
constexpr uint8_t kFlagSourceId = 0x40;
constexpr uint8_t kFlagExtension = 0x80;

// Record positions.
constexpr uint32_t kRecordAdminOffset = 1;
constexpr uint32_t kRecordXOffset = 2;
constexpr uint32_t kRecordYOffset = 4;
constexpr uint32_t kRecordEdgeOffset = 6;
constexpr uint32_t kVirtualTargetOffset = 2;
constexpr uint32_t kVirtualRecordSize = 6;

// House-number kinds.
enum HouseNumberKind : uint8_t { kHouseNone = 0, kHouseByte = 1, kHouseWord = 2, kHouseText = 3 };

// Extensions.
constexpr uint8_t kExtHotel = 1;
constexpr uint8_t kExtGeneric = 2;
constexpr uint32_t kHotelFixedSize = 6;    // type, rating, price, amenities, count
constexpr uint32_t kGenericHeaderSize = 3; // type, length
constexpr uint32_t kMaxHotelDescriptions = 255;
constexpr uint32_t kMaxGenericData = 0xFFFF;
enum HotelAmenity : uint16_t {
    kAmenityInternet = 1u << 0,
    kAmenityWlan = 1u << 1,
    kAmenityTV = 1u << 2,
    kAmenityPayTV = 1u << 3,
    kAmenityParking = 1u << 4,
    kAmenityNonSmoking = 1u << 5,
    kAmenityMiniBar = 1u << 6,
    kAmenityPool = 1u << 7,
    kAmenityGym = 1u << 8,
};

// House number kind of a text, with the value for kinds 1 and 2: a text that reads back unchanged
// through decimal conversion (no sign, no leading zero) up to 255 is kind 1, up to 65535 kind 2;
// every other non-empty text kind 3.
HouseNumberKind ClassifyHouseNumber(const std::string& text, uint32_t& value);

// True when the telephone text can be packed into at most 100 bytes.
bool CanPackTelephone(const std::string& text);
// Bytes a packable telephone text takes.
uint32_t PackedTelephoneSize(const std::string& text);

// Step of a coordinate: (value - origin) / unit rounded half away from zero.
int64_t ComputeStep(int32_t value, int32_t origin, uint32_t unit);

// OnBPOIID of a POI.
inline uint32_t MakePOIID(uint32_t clusterId, uint32_t position)
{
    return (clusterId << 8) | (position & 0xFF);
}

// ---------------------------------------------------------------------------------------------
// Values of one POI record as the writer stores them.
struct OnBPOIRecordValues {
    bool isVirtual = false;
    bool nationalImportance = false;
    uint8_t adminIndex = kNoAdministrative;
    uint32_t targetId = 0;         // virtual only
    uint32_t xStep = 0, yStep = 0; // ordinary only
    bool hasEdge = false;
    uint8_t routingIndex = 0, edgePosition = 0;
    std::string name, houseNumber, telephone, streetName, postalCode, cityName;
    bool sourceIdPresent = false;
    uint32_t sourceId = 0;
    bool hasExtension = false;
    uint32_t extensionOffset = 0;
};

// Exact byte size of the record the writer makes of these values (telephone counted only when it
// can be packed).
uint32_t RecordSize(const OnBPOIRecordValues& values);

struct OnBHotelValues {
    uint8_t rating = 0, priceCategory = 0;
    uint16_t amenities = 0;
    std::string altTelephone;
    std::vector<std::pair<uint8_t, std::string>> descriptions;
};
uint32_t HotelExtensionSize(const OnBHotelValues& hotel);
inline uint32_t GenericExtensionSize(size_t dataLength)
{
    return kGenericHeaderSize + uint32_t(dataLength);
}

// Range-checked little-endian byte writer over a caller's buffer. Every store checks the range and
// the buffer end and reads the value back; a failed store is an assertion and sets the fault flag.
class OnBByteWriter {
public:
    OnBByteWriter(uint8_t* buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) {}
    bool PutU8(size_t pos, uint64_t value);
    bool PutU16(size_t pos, uint64_t value);
    bool PutU24(size_t pos, uint64_t value);
    bool PutU32(size_t pos, uint64_t value);
    // Stores text and terminator; returns the bytes written (0 on failure).
    size_t PutText(size_t pos, const std::string& text);
    bool PutBytes(size_t pos, const uint8_t* data, size_t count);
    bool Faulted() const { return m_fault; }
    size_t Capacity() const { return m_capacity; }
    uint8_t* Data() { return m_buffer; }

private:
    bool Fits(size_t pos, size_t count);
    uint8_t* m_buffer;
    size_t m_capacity;
    bool m_fault = false;
};

// Writes one POI record at pos; returns its size (0 when a store failed).
uint32_t WritePOIRecord(OnBByteWriter& writer, size_t pos, const OnBPOIRecordValues& values);
uint32_t WriteHotelExtension(OnBByteWriter& writer, size_t pos, const OnBHotelValues& hotel);
uint32_t WriteGenericExtension(OnBByteWriter& writer, size_t pos, const std::vector<uint8_t>& data);

// ---------------------------------------------------------------------------------------------
// Reader of one POI record. Every field is decoded; every read is checked against the end of the
// buffer, and a record that runs past it (or holds an impossible value) fails with a message
// naming the field and its offset.
class OnBPOIReader {
public:
    // record: first byte of the record; available: bytes from there to the end of the cluster;
    // extensionBase: value added to the stored extension offset (0 for cluster-relative).
    OnBPOIReader(const uint8_t* record, size_t available, uint32_t extensionBase = 0);
    bool IsValid() const { return m_error.empty(); }
    const std::string& GetError() const { return m_error; }

    uint8_t flags = 0;
    bool isVirtual = false;
    bool nationalImportance = false;
    uint8_t adminIndex = 0;
    uint32_t targetId = 0;
    uint16_t xStep = 0, yStep = 0;
    bool hasEdge = false;
    uint8_t routingIndex = 0, edgePosition = 0;
    std::string name;
    uint8_t houseNumberKind = 0;
    std::string houseNumber; // digits for kinds 1 and 2
    bool hasTelephone = false;
    std::string telephone;
    std::string streetName, postalCode, cityName;
    bool sourceIdPresent = false;
    uint32_t sourceId = 0;
    bool hasExtension = false;
    uint32_t extensionPosition = 0; // stored offset + extension base
    uint32_t size = 0;              // bytes the record takes

private:
    bool ReadText(size_t& pos, std::string& out, const char* field);
    bool Need(size_t pos, size_t count, const char* field);
    const uint8_t* m_record;
    size_t m_available;
    std::string m_error;
};

// One fully decoded POI of a cluster.
struct OnBPOIImage {
    uint32_t offset = 0;
    uint16_t type = 0;
    uint8_t flags = 0;
    bool isVirtual = false, nationalImportance = false;
    uint8_t adminIndex = 0;
    bool hasAdmin = false;
    uint16_t adminClusterId = 0, adminPosition = 0;
    uint32_t targetId = 0;
    int64_t x = 0, y = 0; // origin + unit * step
    uint16_t xStep = 0, yStep = 0;
    bool hasEdge = false;
    uint8_t routingIndex = 0, edgePosition = 0;
    uint32_t edgeId = 0; // (routing table entry << 8) | edge position
    std::string name, houseNumber, telephone, streetName, postalCode, cityName;
    uint8_t houseNumberKind = 0;
    bool hasTelephone = false;
    bool sourceIdPresent = false;
    uint32_t sourceId = 0;
    bool hasExtension = false;
    uint32_t extensionOffset = 0;
    uint8_t extensionType = 0; // 0 none, 1 hotel, 2 generic
    OnBHotelValues hotel;
    std::vector<uint8_t> genericData;
    uint32_t recordSize = 0;
    uint32_t extensionSize = 0;
};

struct OnBPOIClusterImage {
    int32_t originX = 0, originY = 0;
    uint8_t unit = 0, countryCode = 0;
    std::vector<std::pair<uint16_t, uint8_t>> typeRuns;
    std::vector<uint32_t> routingTable;
    std::vector<std::pair<uint16_t, uint16_t>> adminTable;
    std::vector<OnBPOIImage> pois;
    uint32_t recordsEnd = 0; // first byte after the last POI record
};

// Decodes a whole cluster of `length` bytes. False with a message naming the part and offset when
// the bytes are not a well-formed cluster.
bool DecodePOICluster(const uint8_t* data, size_t length, OnBPOIClusterImage& out, std::string& error);

// Decodes a hotel or generic extension at pos.
bool DecodeExtension(const uint8_t* data, size_t length, uint32_t pos, OnBPOIImage& poi, std::string& error);

} // namespace onbpoi
