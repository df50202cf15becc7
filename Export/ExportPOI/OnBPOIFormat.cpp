/*
 * Encodes POI records and their extensions into a cluster buffer and decodes a whole cluster back
 * into an image, checking bounds in both directions. RecordSize and HotelExtensionSize predict
 * exactly what WritePOIRecord and WriteHotelExtension put down, because both sides take their
 * layout choices from ClassifyHouseNumber, CanPackTelephone and the same value flags. The writers
 * go through OnBByteWriter, which refuses values too wide for their field and marks a fault. In
 * the other direction DecodePOICluster validates the header and tables first, then parses each
 * record with OnBPOIReader and follows its extension offset through DecodeExtension. The first
 * error ends decoding with a message naming the field and its offset.
 */
#include "Export/ExportPOI/OnBPOIFormat.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Export/ExportPOI/POIAssert.h"
#include "VyCommon/TelephoneCodec.h"

namespace onbpoi {

namespace {

// Measures what PutText writes, so both must cut the text at its first zero byte: "Bar" gives 4,
// and an empty string still costs 1 for its terminator.
uint32_t TextSize(const std::string& text)
{
    // Stored up to the first zero byte, plus the terminator.
    size_t n = std::strlen(text.c_str());
    return uint32_t(n + 1);
}

uint32_t ReadU16(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}
uint32_t ReadU24(const uint8_t* p)
{
    return ReadU16(p) | (uint32_t(p[2]) << 16);
}
// Multi-byte fields are little endian, lowest byte first: the bytes 34 12 00 00 read as 0x1234.
// The callers check the bounds beforehand.
uint32_t ReadU32(const uint8_t* p)
{
    return ReadU24(p) | (uint32_t(p[3]) << 24);
}

std::string Describe(const char* what, size_t offset)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s at offset %zu", what, offset);
    return buf;
}

} // namespace

// Picks the shortest form from which the reader can rebuild the same string. "0" and "255" fit a
// byte, "256" and "65535" a word, while "65536", "12a" and "007" stay text. The out value is 0
// unless the result is kHouseByte or kHouseWord.
HouseNumberKind ClassifyHouseNumber(const std::string& text, uint32_t& value)
{
    value = 0;
    if (text.empty())
        return kHouseNone;
    // 65535 has five digits, so longer text cannot be a word; the cap also keeps v at 99999 or
    // less, far from overflowing.
    if (text.size() > 5)
        return kHouseText;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return kHouseText;
        v = v * 10 + uint32_t(c - '0');
    }
    if (text.size() > 1 && text[0] == '0')
        return kHouseText; // "007" does not read back unchanged
    if (v <= 0xFF) {
        value = v;
        return kHouseByte;
    }
    if (v <= 0xFFFF) {
        value = v;
        return kHouseWord;
    }
    return kHouseText;
}

// Decides whether the number is stored at all: RecordSize and WritePOIRecord both leave out a
// number that fails here, and the flag stays clear. An empty string passes, so those callers test
// for it separately.
bool CanPackTelephone(const std::string& text)
{
    if (text.size() > kMaxTelephoneChars)
        return false;
    // An embedded zero is refused because Pack receives only a C string, whereas
    // PackedTelephoneSize counts every character of the text.
    for (char c : text)
        if (PhoneNumberCodec::CodeOf(c) < 0 || c == '\0')
            return false;
    return true;
}

// Each character takes one nibble and the end code one more, rounded up to whole bytes: 5
// characters need 6 nibbles, (5 + 2) / 2 = 3 bytes, and 6 characters need 7 nibbles, which gives 4
// bytes.
uint32_t PackedTelephoneSize(const std::string& text)
{
    return uint32_t((text.size() + 2) / 2);
}

// Converts a coordinate to a count of units from the origin, rounded to the nearest step with
// halves away from zero: value 107, origin 100, unit 2 gives 3.5 and so 4, and value 93 gives -4.
// The result may be negative or exceed 16 bits, so the range has to be checked before it becomes a
// stored step.
int64_t ComputeStep(int32_t value, int32_t origin, uint32_t unit)
{
    if (unit == 0)
        return -1;
    // Subtracting as double keeps the difference exact even where the two 32-bit integers would
    // overflow.
    double q = (double(value) - double(origin)) / double(unit);
    double r = q < 0 ? -std::floor(-q + 0.5) : std::floor(q + 0.5);
    return int64_t(r);
}

// Must follow WritePOIRecord branch by branch, since a field added to one and not the other makes
// the predicted and written sizes differ. With an edge, name "Bar", house number "12", a
// 5-character telephone and a valid administrative index, the sum is kRecordEdgeOffset + 2 + 4 + 1
// + 3.
uint32_t RecordSize(const OnBPOIRecordValues& v)
{
    if (v.isVirtual)
        return kVirtualRecordSize;
    uint32_t size = kRecordEdgeOffset + (v.hasEdge ? 2u : 0u);
    size += TextSize(v.name);
    uint32_t value = 0;
    switch (ClassifyHouseNumber(v.houseNumber, value)) {
    case kHouseNone:
        break;
    case kHouseByte:
        size += 1;
        break;
    case kHouseWord:
        size += 2;
        break;
    case kHouseText:
        size += TextSize(v.houseNumber);
        break;
    }
    if (!v.telephone.empty() && CanPackTelephone(v.telephone))
        size += PackedTelephoneSize(v.telephone);
    // Street name and postal code are stored only for a POI without a routing edge, and the city
    // name only without an administrative entry. Empty texts still take their terminator there,
    // because the reader expects the field.
    if (!v.hasEdge)
        size += TextSize(v.streetName) + TextSize(v.postalCode);
    if (v.adminIndex == kNoAdministrative)
        size += TextSize(v.cityName);
    if (v.sourceIdPresent)
        size += 4;
    if (v.hasExtension)
        size += 3;
    return size;
}

uint32_t HotelExtensionSize(const OnBHotelValues& hotel)
{
    uint32_t size = kHotelFixedSize + TextSize(hotel.altTelephone);
    // Descriptions beyond the maximum are not counted, matching the clamp in WriteHotelExtension.
    // Each counted one takes a language byte plus its text, so "Hi" adds 1 + 3 bytes.
    size_t count =
        hotel.descriptions.size() < kMaxHotelDescriptions ? hotel.descriptions.size() : kMaxHotelDescriptions;
    for (size_t i = 0; i < count; ++i)
        size += 1 + TextSize(hotel.descriptions[i].second);
    return size;
}

// ---------------------------------------------------------------------------------------------

bool OnBByteWriter::Fits(size_t pos, size_t count)
{
    // The test is split in two so that pos + count is not formed, as that sum could wrap around
    // for huge values and pass.
    if (pos > m_capacity || count > m_capacity - pos) {
        POI_ASSERT(false);
        m_fault = true;
        return false;
    }
    return true;
}

// The Put functions take 64-bit values so that an oversized argument reaches the range check
// instead of being cut to the field's width at the call. On a refusal the buffer is left
// untouched, m_fault is set and false comes back.
bool OnBByteWriter::PutU8(size_t pos, uint64_t value)
{
    if (value > 0xFF) {
        POI_ASSERT(false);
        m_fault = true;
        return false;
    }
    if (!Fits(pos, 1))
        return false;
    m_buffer[pos] = uint8_t(value);
    if (m_buffer[pos] != value) {
        POI_ASSERT(false);
        m_fault = true;
        return false;
    }
    return true;
}

bool OnBByteWriter::PutU16(size_t pos, uint64_t value)
{
    if (value > 0xFFFF) {
        POI_ASSERT(false);
        m_fault = true;
        return false;
    }
    if (!Fits(pos, 2))
        return false;
    m_buffer[pos] = uint8_t(value);
    m_buffer[pos + 1] = uint8_t(value >> 8);
    // Reads the stored bytes back through the decoding helper, which ties the writer's byte order
    // to the reader's.
    if (ReadU16(m_buffer + pos) != value) {
        POI_ASSERT(false);
        m_fault = true;
        return false;
    }
    return true;
}

bool OnBByteWriter::PutU24(size_t pos, uint64_t value)
{
    if (value > 0xFFFFFF) {
        POI_ASSERT(false);
        m_fault = true;
        return false;
    }
    if (!Fits(pos, 3))
        return false;
    m_buffer[pos] = uint8_t(value);
    m_buffer[pos + 1] = uint8_t(value >> 8);
    m_buffer[pos + 2] = uint8_t(value >> 16);
    if (ReadU24(m_buffer + pos) != value) {
        POI_ASSERT(false);
        m_fault = true;
        return false;
    }
    return true;
}

bool OnBByteWriter::PutU32(size_t pos, uint64_t value)
{
    if (value > 0xFFFFFFFFull) {
        POI_ASSERT(false);
        m_fault = true;
        return false;
    }
    if (!Fits(pos, 4))
        return false;
    for (int i = 0; i < 4; ++i)
        m_buffer[pos + i] = uint8_t(value >> (8 * i));
    if (ReadU32(m_buffer + pos) != value) {
        POI_ASSERT(false);
        m_fault = true;
        return false;
    }
    return true;
}

// Returns the bytes written including the terminator, so success is at least 1 and 0 can only mean
// that the text did not fit. Text after an embedded zero is dropped, as the reader would stop
// there anyway.
size_t OnBByteWriter::PutText(size_t pos, const std::string& text)
{
    size_t n = std::strlen(text.c_str());
    if (!Fits(pos, n + 1))
        return 0;
    std::memcpy(m_buffer + pos, text.data(), n);
    m_buffer[pos + n] = 0;
    return n + 1;
}

bool OnBByteWriter::PutBytes(size_t pos, const uint8_t* data, size_t count)
{
    if (!Fits(pos, count))
        return false;
    // An empty vector may hand over a null pointer, which memcpy must not receive even for a count
    // of zero.
    if (count)
        std::memcpy(m_buffer + pos, data, count);
    return true;
}

// Returns the record's size, or 0 if a field failed. Failures are collected in ok without
// stopping, so later fields may still be written, possibly at shifted positions; after a 0 the
// bytes at pos must not be used as a record.
uint32_t WritePOIRecord(OnBByteWriter& w, size_t pos, const OnBPOIRecordValues& v)
{
    bool ok = true;
    if (v.isVirtual) {
        // A virtual record carries just these two flags, an administrative index and a target id.
        // OnBPOIReader rejects any other flag bit on it.
        uint8_t flags = kFlagVirtual | (v.nationalImportance ? kFlagImportance : 0);
        ok &= w.PutU8(pos, flags);
        ok &= w.PutU8(pos + kRecordAdminOffset, v.adminIndex);
        ok &= w.PutU32(pos + kVirtualTargetOffset, v.targetId);
        return ok ? kVirtualRecordSize : 0;
    }
    uint32_t hnValue = 0;
    HouseNumberKind kind = ClassifyHouseNumber(v.houseNumber, hnValue);
    bool telephone = !v.telephone.empty() && CanPackTelephone(v.telephone);
    uint8_t flags = 0;
    if (telephone)
        flags |= kFlagTelephone;
    // The house number kind goes into the flags as a small number, not as single bits, and tells
    // the reader which form follows the name.
    flags |= uint8_t(kind << kHouseNumberShift);
    if (v.nationalImportance)
        flags |= kFlagImportance;
    if (!v.hasEdge)
        flags |= kFlagNoEdge;
    if (v.sourceIdPresent)
        flags |= kFlagSourceId;
    if (v.hasExtension)
        flags |= kFlagExtension;
    ok &= w.PutU8(pos, flags);
    ok &= w.PutU8(pos + kRecordAdminOffset, v.adminIndex);
    ok &= w.PutU16(pos + kRecordXOffset, v.xStep);
    ok &= w.PutU16(pos + kRecordYOffset, v.yStep);
    // From here the layout is variable and the fields carry no tags, so their order is part of the
    // format: edge, name, house number, telephone, street and postal code, city, source id,
    // extension offset. The OnBPOIReader constructor walks the same sequence.
    size_t p = pos + kRecordEdgeOffset;
    if (v.hasEdge) {
        ok &= w.PutU8(p, v.routingIndex);
        ok &= w.PutU8(p + 1, v.edgePosition);
        p += 2;
    }
    size_t n = w.PutText(p, v.name);
    ok &= n != 0;
    p += n;
    switch (kind) {
    case kHouseNone:
        break;
    case kHouseByte:
        ok &= w.PutU8(p, hnValue);
        p += 1;
        break;
    case kHouseWord:
        ok &= w.PutU16(p, hnValue);
        p += 2;
        break;
    case kHouseText:
        n = w.PutText(p, v.houseNumber);
        ok &= n != 0;
        p += n;
        break;
    }
    if (telephone) {
        uint32_t bytes = PackedTelephoneSize(v.telephone);
        // Pack writes through the raw buffer pointer and so bypasses Fits, which is why the room
        // is checked here first.
        if (p + bytes <= w.Capacity()) {
            int32_t count = 0;
            bool packed = PhoneNumberCodec::Pack(v.telephone.c_str(), w.Data() + p, int32_t(kMaxTelephoneBytes), count);
            POI_ASSERT(packed && uint32_t(count) == bytes);
            ok &= packed;
        } else {
            POI_ASSERT(false);
            ok = false;
        }
        p += bytes;
    }
    if (!v.hasEdge) {
        n = w.PutText(p, v.streetName);
        ok &= n != 0;
        p += n;
        n = w.PutText(p, v.postalCode);
        ok &= n != 0;
        p += n;
    }
    if (v.adminIndex == kNoAdministrative) {
        n = w.PutText(p, v.cityName);
        ok &= n != 0;
        p += n;
    }
    if (v.sourceIdPresent) {
        ok &= w.PutU32(p, v.sourceId);
        p += 4;
    }
    if (v.hasExtension) {
        // Only 24 bits are available, so an offset above 0xFFFFFF makes the whole record fail. The
        // reader adds its extensionBase to the stored value.
        ok &= w.PutU24(p, v.extensionOffset);
        p += 3;
    }
    return ok ? uint32_t(p - pos) : 0;
}

// Writes a fixed part of type, rating, price category, amenities and description count, then the
// alternative telephone, then pairs of language byte and text. The count byte holds the clamped
// number, so it agrees with the descriptions that follow.
uint32_t WriteHotelExtension(OnBByteWriter& w, size_t pos, const OnBHotelValues& h)
{
    bool ok = true;
    size_t count = h.descriptions.size();
    POI_ASSERT(count <= kMaxHotelDescriptions);
    if (count > kMaxHotelDescriptions)
        count = kMaxHotelDescriptions;
    ok &= w.PutU8(pos, kExtHotel);
    ok &= w.PutU8(pos + 1, h.rating);
    ok &= w.PutU8(pos + 2, h.priceCategory);
    // Keeps the low nine bits and drops the rest without an error: 0x0E01 is stored as 0x0001.
    ok &= w.PutU16(pos + 3, h.amenities & 0x1FF);
    ok &= w.PutU8(pos + 5, count);
    size_t p = pos + kHotelFixedSize;
    size_t n = w.PutText(p, h.altTelephone);
    ok &= n != 0;
    p += n;
    for (size_t i = 0; i < count; ++i) {
        ok &= w.PutU8(p, h.descriptions[i].first);
        p += 1;
        n = w.PutText(p, h.descriptions[i].second);
        ok &= n != 0;
        p += n;
    }
    return ok ? uint32_t(p - pos) : 0;
}

uint32_t WriteGenericExtension(OnBByteWriter& w, size_t pos, const std::vector<uint8_t>& data)
{
    bool ok = w.PutU8(pos, kExtGeneric);
    // The length field is 16 bits wide, so data of more than 65535 bytes is refused and the
    // function returns 0.
    ok &= w.PutU16(pos + 1, data.size());
    ok &= w.PutBytes(pos + kGenericHeaderSize, data.data(), data.size());
    return ok ? GenericExtensionSize(data.size()) : 0;
}

// ---------------------------------------------------------------------------------------------

bool OnBPOIReader::Need(size_t pos, size_t count, const char* field)
{
    if (!m_error.empty())
        return false;
    if (pos > m_available || count > m_available - pos) {
        m_error = Describe(field, pos) + ": record runs past the end of the cluster";
        return false;
    }
    return true;
}

// Moves pos past the terminator only on success. The search is limited to the available bytes, so
// a missing terminator ends in an error rather than a read beyond the cluster. A lone zero byte is
// a valid empty text.
bool OnBPOIReader::ReadText(size_t& pos, std::string& out, const char* field)
{
    if (!m_error.empty())
        return false;
    if (pos >= m_available) {
        m_error = Describe(field, pos) + ": text starts past the end of the cluster";
        return false;
    }
    const void* end = std::memchr(m_record + pos, 0, m_available - pos);
    if (!end) {
        m_error = Describe(field, pos) + ": text without terminator";
        return false;
    }
    size_t n = size_t(static_cast<const uint8_t*>(end) - (m_record + pos));
    out.assign(reinterpret_cast<const char*>(m_record + pos), n);
    pos += n + 1;
    return true;
}

// Parses one record in the order WritePOIRecord wrote it, stopping at the first failure. The size
// is set only once the last field has been read, as the record itself stores no length.
OnBPOIReader::OnBPOIReader(const uint8_t* record, size_t available, uint32_t extensionBase)
    : m_record(record), m_available(available)
{
    if (!Need(0, 2, "flags"))
        return;
    flags = record[0];
    adminIndex = record[kRecordAdminOffset];
    isVirtual = (flags & kFlagVirtual) != 0;
    nationalImportance = (flags & kFlagImportance) != 0;
    if (isVirtual) {
        if (flags & ~(kFlagVirtual | kFlagImportance)) {
            m_error = Describe("virtual POI flags", 0) + ": bits other than 0 and 4 set";
            return;
        }
        if (!Need(kVirtualTargetOffset, 4, "virtual target"))
            return;
        targetId = ReadU32(record + kVirtualTargetOffset);
        size = kVirtualRecordSize;
        return;
    }
    if (!Need(kRecordXOffset, 4, "position"))
        return;
    xStep = uint16_t(ReadU16(record + kRecordXOffset));
    yStep = uint16_t(ReadU16(record + kRecordYOffset));
    size_t p = kRecordEdgeOffset;
    hasEdge = (flags & kFlagNoEdge) == 0;
    if (hasEdge) {
        if (!Need(p, 2, "routing edge"))
            return;
        routingIndex = record[p];
        edgePosition = record[p + 1];
        p += 2;
    }
    if (!ReadText(p, name, "official name"))
        return;
    houseNumberKind = uint8_t((flags & kHouseNumberMask) >> kHouseNumberShift);
    switch (houseNumberKind) {
    case kHouseNone:
        break;
    case kHouseByte:
        if (!Need(p, 1, "house number"))
            return;
        // Gives back the original string because ClassifyHouseNumber lets only numbers without
        // leading zeros become a byte or a word.
        houseNumber = std::to_string(record[p]);
        p += 1;
        break;
    case kHouseWord:
        if (!Need(p, 2, "house number"))
            return;
        houseNumber = std::to_string(ReadU16(record + p));
        p += 2;
        break;
    default:
        if (!ReadText(p, houseNumber, "house number"))
            return;
        break;
    }
    hasTelephone = (flags & kFlagTelephone) != 0;
    // Unpack is given no input length, so the end code is located first to prove that it lies
    // within the available bytes. The earlier checks keep p at or below m_available, so the
    // subtraction for the limit cannot wrap.
    if (hasTelephone) {
        // Find the end code inside the record and the 100-byte limit before unpacking.
        size_t limit = m_available - p < kMaxTelephoneBytes ? m_available - p : kMaxTelephoneBytes;
        size_t bytes = 0;
        bool found = false;
        // Walks nibbles, the low half of each byte before the high half. For a 5-character number
        // the end code is nibble 5, the high half of byte 2, so bytes becomes 3, as
        // PackedTelephoneSize predicts.
        for (size_t i = 0; i < 2 * limit && !found; ++i) {
            uint8_t b = record[p + i / 2];
            uint8_t code = (i & 1) ? uint8_t(b >> 4) : uint8_t(b & 0x0F);
            if (code == PhoneNumberCodec::kEndCode) {
                found = true;
                bytes = i / 2 + 1;
            }
        }
        if (!found) {
            m_error = Describe("telephone number", p) + ": no end code within the record";
            return;
        }
        // One character for every nibble within the limit, plus the terminating zero.
        char text[2 * kMaxTelephoneBytes + 1];
        int32_t count = 0;
        if (!PhoneNumberCodec::Unpack(record + p, text, sizeof text, count)) {
            m_error = Describe("telephone number", p) + ": cannot be unpacked";
            return;
        }
        telephone = text;
        p += bytes;
    }
    if (!hasEdge) {
        if (!ReadText(p, streetName, "street name"))
            return;
        if (!ReadText(p, postalCode, "postal code"))
            return;
    }
    if (adminIndex == kNoAdministrative) {
        if (!ReadText(p, cityName, "city name"))
            return;
    }
    sourceIdPresent = (flags & kFlagSourceId) != 0;
    if (sourceIdPresent) {
        if (!Need(p, 4, "source id"))
            return;
        sourceId = ReadU32(record + p);
        p += 4;
    }
    hasExtension = (flags & kFlagExtension) != 0;
    if (hasExtension) {
        if (!Need(p, 3, "extension offset"))
            return;
        extensionPosition = ReadU24(record + p) + extensionBase;
        p += 3;
    }
    size = uint32_t(p);
}

// Decodes the extension at pos, an offset from the start of the cluster, into poi and sets
// extensionSize to the bytes it occupies. On failure error is filled and poi may be partly
// changed.
bool DecodeExtension(const uint8_t* data, size_t length, uint32_t pos, OnBPOIImage& poi, std::string& error)
{
    if (pos >= length) {
        error = Describe("extension", pos) + ": past the end of the cluster";
        return false;
    }
    poi.extensionType = data[pos];
    if (poi.extensionType == kExtGeneric) {
        if (length - pos < kGenericHeaderSize) {
            error = Describe("generic extension", pos) + ": header runs past the end";
            return false;
        }
        uint32_t n = ReadU16(data + pos + 1);
        // The header check above makes this subtraction non-negative. Comparing the remaining
        // bytes with n avoids a sum that could wrap.
        if (length - pos - kGenericHeaderSize < n) {
            error = Describe("generic extension", pos) + ": data runs past the end";
            return false;
        }
        poi.genericData.assign(data + pos + kGenericHeaderSize, data + pos + kGenericHeaderSize + n);
        poi.extensionSize = kGenericHeaderSize + n;
        return true;
    }
    if (poi.extensionType != kExtHotel) {
        error = Describe("extension", pos) + ": unknown extension type";
        return false;
    }
    // The extra byte is the terminator of the alternative telephone, which is present even when
    // that text is empty.
    if (length - pos < kHotelFixedSize + 1) {
        error = Describe("hotel extension", pos) + ": runs past the end";
        return false;
    }
    OnBHotelValues& h = poi.hotel;
    h.rating = data[pos + 1];
    h.priceCategory = data[pos + 2];
    h.amenities = uint16_t(ReadU16(data + pos + 3));
    uint32_t count = data[pos + 5];
    size_t p = pos + kHotelFixedSize;
    // Reads one text at p and advances p past its terminator, with the same rules as ReadText but
    // with offsets counted from the start of the cluster.
    auto text = [&](std::string& out, const char* what) {
        if (p >= length) {
            error = Describe(what, p) + ": past the end of the cluster";
            return false;
        }
        const void* end = std::memchr(data + p, 0, length - p);
        if (!end) {
            error = Describe(what, p) + ": text without terminator";
            return false;
        }
        size_t n = size_t(static_cast<const uint8_t*>(end) - (data + p));
        out.assign(reinterpret_cast<const char*>(data + p), n);
        p += n + 1;
        return true;
    };
    if (!text(h.altTelephone, "hotel alternative telephone"))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (p >= length) {
            error = Describe("hotel description", p) + ": past the end of the cluster";
            return false;
        }
        uint8_t language = data[p++];
        std::string t;
        if (!text(t, "hotel description"))
            return false;
        h.descriptions.emplace_back(language, std::move(t));
    }
    poi.extensionSize = uint32_t(p - pos);
    return true;
}

// Fills out in stages: header, tables, then records. It is cleared first, and after a failure it
// holds whatever was decoded up to that point, so it is complete only when true is returned.
bool DecodePOICluster(const uint8_t* data, size_t length, OnBPOIClusterImage& out, std::string& error)
{
    out = OnBPOIClusterImage();
    if (length < kHeaderSize) {
        error = Describe("cluster header", 0) + ": cluster shorter than its header";
        return false;
    }
    out.originX = int32_t(ReadU32(data + kOriginXOffset));
    out.originY = int32_t(ReadU32(data + kOriginYOffset));
    out.unit = data[kUnitOffset];
    out.countryCode = data[kCountryOffset];
    uint32_t A = data[kAdminCountOffset], R = data[kRoutingCountOffset];
    uint32_t T = data[kTypeCountOffset], N = data[kPOICountOffset];
    if (A > kMaxAdministratives) {
        error = Describe("administrative count", kAdminCountOffset) + ": more than 254 entries";
        return false;
    }
    // The tables follow the header without gaps: record offsets, types, routing clusters,
    // administratives. Their counts are single bytes, so these sums stay small, and the one
    // comparison of tablesEnd with length covers the reads in all four.
    uint32_t typePos = kHeaderSize + kRecordOffsetSize * N;
    uint32_t routingPos = typePos + kTypeEntrySize * T;
    uint32_t adminPos = routingPos + kRoutingEntrySize * R;
    uint32_t tablesEnd = adminPos + kAdminEntrySize * A;
    if (tablesEnd > length) {
        error = Describe("cluster tables", kHeaderSize) + ": tables run past the end of the cluster";
        return false;
    }
    // With unit 0 every step would collapse onto the origin. A cluster without POIs has no steps,
    // so it may carry unit 0.
    if (N > 0 && out.unit == 0) {
        error = Describe("unit", kUnitOffset) + ": unit 0";
        return false;
    }
    uint32_t covered = 0;
    for (uint32_t t = 0; t < T; ++t) {
        const uint8_t* e = data + typePos + kTypeEntrySize * t;
        out.typeRuns.emplace_back(uint16_t(ReadU16(e)), e[2]);
        if (e[2] == 0) {
            error = Describe("type table entry", typePos + kTypeEntrySize * t) + ": empty run";
            return false;
        }
        // Types are stored as runs over consecutive POIs: (7, 2) and (9, 1) give POIs 0 and 1 type
        // 7 and POI 2 type 9. Requiring the total to equal N keeps the run index in the record
        // loop below T.
        covered += e[2];
    }
    if (covered != N) {
        error = Describe("type table", typePos) + ": runs do not cover the POIs";
        return false;
    }
    for (uint32_t r = 0; r < R; ++r)
        out.routingTable.push_back(ReadU24(data + routingPos + kRoutingEntrySize * r));
    for (uint32_t a = 0; a < A; ++a) {
        const uint8_t* e = data + adminPos + kAdminEntrySize * a;
        out.adminTable.emplace_back(uint16_t(ReadU16(e)), uint16_t(ReadU16(e + 2)));
    }
    out.recordsEnd = tablesEnd;
    uint32_t run = 0, inRun = 0;
    for (uint32_t i = 0; i < N; ++i) {
        while (run < T && inRun >= out.typeRuns[run].second) {
            ++run;
            inRun = 0;
        }
        OnBPOIImage poi;
        poi.type = out.typeRuns[run].first;
        ++inRun;
        poi.offset = ReadU16(data + kHeaderSize + kRecordOffsetSize * i);
        // A record may start only behind the tables and inside the cluster, which also keeps
        // length - poi.offset above zero for the reader.
        if (poi.offset < tablesEnd || poi.offset >= length) {
            error = Describe("POI record offset", kHeaderSize + kRecordOffsetSize * i) + ": outside the record area";
            return false;
        }
        OnBPOIReader r(data + poi.offset, length - poi.offset);
        if (!r.IsValid()) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "POI %u: ", i);
            error = buf + r.GetError() + " (record at " + std::to_string(poi.offset) + ")";
            return false;
        }
        poi.flags = r.flags;
        poi.isVirtual = r.isVirtual;
        poi.nationalImportance = r.nationalImportance;
        poi.adminIndex = r.adminIndex;
        poi.recordSize = r.size;
        // A virtual POI must refer to an existing table entry. Other POIs may carry
        // kNoAdministrative instead and bring their city name along in the record.
        if (r.adminIndex != kNoAdministrative || r.isVirtual) {
            if (r.adminIndex >= A) {
                error = Describe("administrative index", poi.offset + kRecordAdminOffset) + ": beyond the table";
                return false;
            }
            poi.hasAdmin = true;
            poi.adminClusterId = out.adminTable[r.adminIndex].first;
            poi.adminPosition = out.adminTable[r.adminIndex].second;
        }
        if (r.isVirtual) {
            poi.targetId = r.targetId;
        } else {
            poi.xStep = r.xStep;
            poi.yStep = r.yStep;
            // Reverses ComputeStep: origin 1000, unit 4 and step 25 give 1100. The 64-bit
            // arithmetic prevents overflow when the origin lies near the end of the 32-bit range.
            poi.x = int64_t(out.originX) + int64_t(out.unit) * r.xStep;
            poi.y = int64_t(out.originY) + int64_t(out.unit) * r.yStep;
            poi.hasEdge = r.hasEdge;
            if (r.hasEdge) {
                if (r.routingIndex >= R) {
                    error = Describe("routing cluster index", poi.offset + kRecordEdgeOffset) + ": beyond the table";
                    return false;
                }
                poi.routingIndex = r.routingIndex;
                poi.edgePosition = r.edgePosition;
                // Joins the 24-bit routing table entry with the 8-bit position: entry 0x000123 and
                // position 0x45 become 0x00012345.
                poi.edgeId = (out.routingTable[r.routingIndex] << 8) | r.edgePosition;
            }
            poi.name = r.name;
            poi.houseNumberKind = r.houseNumberKind;
            poi.houseNumber = r.houseNumber;
            poi.hasTelephone = r.hasTelephone;
            poi.telephone = r.telephone;
            poi.streetName = r.streetName;
            poi.postalCode = r.postalCode;
            poi.cityName = r.cityName;
            poi.sourceIdPresent = r.sourceIdPresent;
            poi.sourceId = r.sourceId;
            poi.hasExtension = r.hasExtension;
            poi.extensionOffset = r.extensionPosition;
            if (r.hasExtension && !DecodeExtension(data, length, r.extensionPosition, poi, error)) {
                error = "POI " + std::to_string(i) + ": " + error;
                return false;
            }
        }
        // Records may lie in any order, so the furthest end is kept. Extension bytes are not
        // counted, and without POIs recordsEnd stays at the end of the tables.
        uint32_t end = poi.offset + poi.recordSize;
        if (end > out.recordsEnd)
            out.recordsEnd = end;
        out.pois.push_back(std::move(poi));
    }
    return true;
}

} // namespace onbpoi
