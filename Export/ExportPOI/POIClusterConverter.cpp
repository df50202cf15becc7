/*
 * Turns a list of source POIs into the byte image of one POI cluster and checks such an image
 * against its source. WriteCluster first collects the type runs and the routing and administrative
 * tables, which fix where the records begin. It then lays out the records by computed size, writes
 * the extensions behind them and stores the records last, once the extension offsets are known.
 * Verify decodes a finished image and compares it field by field with the same source; each
 * difference passes through Mismatch, which logs it and clears the shared result flag.
 */
#include "Export/ExportPOI/POIClusterConverter.h"

#include <cmath>
#include <cstring>

#include "Export/ExportPOI/POIAssert.h"
#include "VyCommon/XLogger.h"

using namespace onbpoi;

POIClusterConverter::POIClusterConverter() = default;
POIClusterConverter::~POIClusterConverter() = default;

namespace {

// Only ever clears ok, so a failure noted by an earlier store survives later stores that succeed.
void PutHeaderByte(OnBByteWriter& w, uint32_t pos, uint64_t value, bool& ok)
{
    if (!w.PutU8(pos, value))
        ok = false;
}

} // namespace

// Returns the size of the cluster in bytes, or 0 on failure. Failures are gathered in ok and
// tested at a few points rather than after each store, so after a 0 the buffer may already hold
// part of a cluster and its content must not be used. A source without POIs gives a bare header of
// 14 bytes.
uint32_t POIClusterConverter::WriteCluster(const POIClusterSource& c, uint8_t* dest, size_t capacity)
{
    // The index maps and counters are members and outlive the call. Entries left from a previous
    // cluster would make the first pass skip keys that the new tables still need.
    m_routingIndex.clear();
    m_adminIndex.clear();
    m_droppedTelephones = 0;
    m_droppedExtensions = 0;
    OnBByteWriter w(dest, capacity);
    bool ok = true;

    const uint32_t N = uint32_t(c.pois.size());
    // The POI count and the unit are each stored in one byte, and the unit is also the divisor in
    // ComputeStep, so 0 must be turned away before the steps are computed.
    if (N > kMaxPOIs || c.unitSize == 0 || c.unitSize > 0xFF) {
        POI_ASSERT(false);
        XLogger::Instance()->Log(poilog::kError, "ERROR: POI cluster %u cannot be stored (%u POIs, unit %u)!",
                                 c.clusterId, N, c.unitSize);
        return 0;
    }
    // Origin: left and bottom of the rectangle.
    int32_t originX = c.minX < c.maxX ? c.minX : c.maxX;
    int32_t originY = c.minY < c.maxY ? c.minY : c.maxY;
    // The conversion to unsigned keeps the bit pattern of a negative coordinate: -1 is stored as
    // FF FF FF FF and still passes as a 32-bit value.
    ok &= w.PutU32(kOriginXOffset, uint32_t(originX));
    ok &= w.PutU32(kOriginYOffset, uint32_t(originY));
    PutHeaderByte(w, kUnitOffset, c.unitSize, ok);

    // First pass: type runs and the two tables.
    std::vector<std::pair<uint16_t, uint32_t>> runs;
    std::vector<const POISource*> routingOrder;
    std::vector<const POISource*> adminOrder;
    for (const POISource& p : c.pois) {
        // Only neighbours of equal type share a run, so the order of the POIs decides the number
        // of runs. Types 5, 5, 7, 5 give (5,2), (7,1), (5,1). There can be no more runs than POIs,
        // so T also fits its byte.
        if (runs.empty() || runs.back().first != p.type)
            runs.emplace_back(p.type, 0);
        ++runs.back().second;
        if (!p.isVirtual && p.hasEdge && !m_routingIndex.count(p.routingClusterKey)) {
            if (m_routingIndex.size() >= kMaxRoutingClusters) {
                POI_ASSERT(false);
                ok = false;
            } else {
                // The size is taken before the insertion, so the first key gets index 0 and each
                // index equals the position of its POI in routingOrder. The table is later written
                // in that order, so map and vector must grow together.
                m_routingIndex.emplace(p.routingClusterKey, uint8_t(m_routingIndex.size()));
                routingOrder.push_back(&p);
            }
        }
        if (p.hasAdministrative && !m_adminIndex.count(p.administrativeKey)) {
            // Indexes run from 0 to 253, which keeps 0xFF free as the mark for no administrative
            // entry. An ordinary POI beyond the limit can fall back on its city name, but a
            // virtual record has no room for one, so there the whole cluster fails.
            if (m_adminIndex.size() >= kMaxAdministratives) {
                // Further areas are stored as city names.
                if (p.isVirtual) {
                    POI_ASSERT(false);
                    ok = false;
                }
            } else {
                m_adminIndex.emplace(p.administrativeKey, uint8_t(m_adminIndex.size()));
                adminOrder.push_back(&p);
            }
        }
    }
    const uint32_t T = uint32_t(runs.size());
    const uint32_t R = uint32_t(routingOrder.size());
    const uint32_t A = uint32_t(adminOrder.size());
    PutHeaderByte(w, kPOICountOffset, N, ok);
    PutHeaderByte(w, kTypeCountOffset, T, ok);
    PutHeaderByte(w, kRoutingCountOffset, R, ok);
    PutHeaderByte(w, kAdminCountOffset, A, ok);
    PutHeaderByte(w, kCountryOffset, c.countryCode, ok);

    // Each table starts where the one before it ends. With N=2, T=1, R=1 and A=1 the type table is
    // at 18, the routing table at 21, the administrative table at 24 and the first record at 28.
    const uint32_t typePos = kHeaderSize + kRecordOffsetSize * N;
    const uint32_t routingPos = typePos + kTypeEntrySize * T;
    const uint32_t adminPos = routingPos + kRoutingEntrySize * R;
    const uint32_t recordsPos = adminPos + kAdminEntrySize * A;
    for (uint32_t t = 0; t < T; ++t) {
        ok &= w.PutU16(typePos + kTypeEntrySize * t, runs[t].first);
        ok &= w.PutU8(typePos + kTypeEntrySize * t + 2, runs[t].second);
    }
    for (uint32_t r = 0; r < R; ++r) {
        const POISource& p = *routingOrder[r];
        // The cluster number must stay below 2^21 to keep clear of the layer bits. Layer 1 with
        // cluster 5 gives 0x200005. The 64-bit arithmetic lets PutU24 see, and refuse, an entry
        // wider than 24 bits.
        uint64_t entry = (uint64_t(p.routingLayer) << 21) | p.routingClusterNumber;
        ok &= w.PutU24(routingPos + kRoutingEntrySize * r, entry);
    }
    for (uint32_t a = 0; a < A; ++a) {
        const POISource& p = *adminOrder[a];
        POI_ASSERT(p.adminPosition >= 0);
        ok &= w.PutU16(adminPos + kAdminEntrySize * a, p.adminClusterId);
        // A negative position is stored as 0 after the assertion and does not fail the write;
        // Verify compares with the negative source value and reports it.
        ok &= w.PutU16(adminPos + kAdminEntrySize * a + 2, uint64_t(p.adminPosition < 0 ? 0 : p.adminPosition));
    }

    // Second pass: the records.
    std::vector<OnBPOIRecordValues> values(N);
    std::vector<uint32_t> offsets(N);
    uint32_t pos = recordsPos;
    for (uint32_t i = 0; i < N; ++i) {
        const POISource& p = c.pois[i];
        OnBPOIRecordValues& v = values[i];
        v.isVirtual = p.isVirtual;
        v.nationalImportance = p.nationalImportance;
        if (p.hasAdministrative) {
            auto it = m_adminIndex.find(p.administrativeKey);
            // An area that found no place in the full table leaves the index at kNoAdministrative,
            // which makes the record carry the city name.
            if (it != m_adminIndex.end())
                v.adminIndex = it->second;
        }
        if (p.isVirtual) {
            POI_ASSERT(p.hasAdministrative);
            v.targetId = p.targetId;
        } else {
            // With unit 4 and origin 100, x = 110 gives 10 / 4 = 2.5, rounded to step 3.
            int64_t xs = ComputeStep(p.x, originX, c.unitSize);
            int64_t ys = ComputeStep(p.y, originY, c.unitSize);
            if (xs < 0 || ys < 0 || xs > kMaxStep || ys > kMaxStep) {
                POI_ASSERT(false);
                ok = false;
            }
            // Clamping only keeps the conversion defined for a negative step; ok is already false
            // then, and the cluster is given up after the loop.
            v.xStep = uint32_t(xs < 0 ? 0 : xs);
            v.yStep = uint32_t(ys < 0 ? 0 : ys);
            v.hasEdge = p.hasEdge;
            if (p.hasEdge) {
                // The first pass has entered each key that fitted. A key refused there would be
                // inserted here with index 0, but ok is false in that case and no cluster results.
                v.routingIndex = m_routingIndex[p.routingClusterKey];
                POI_ASSERT(p.edgePosition >= 0 && p.edgePosition <= 0xFF);
                v.edgePosition = uint8_t(p.edgePosition < 0 ? 0 : p.edgePosition);
            }
            v.name = p.officialName;
            v.houseNumber = p.houseNumber;
            if (LeavesOutTelephone(p)) {
                ++m_droppedTelephones;
                XLogger::Instance()->Log(poilog::kError,
                                         "Warning: telephone number '%s' of POI %s cannot be packed and is left out.",
                                         p.telephone.c_str(), p.officialName.c_str());
            } else {
                v.telephone = p.telephone;
            }
            v.streetName = p.streetName;
            v.postalCode = p.postalCode;
            v.cityName = p.cityName;
            v.sourceIdPresent = p.sourceIdPresent;
            v.sourceId = p.sourceId;
            // Must be set before RecordSize is called, because the flag adds the three offset
            // bytes to the record. The offset itself is still unknown, but its value does not
            // change the size.
            v.hasExtension = p.hotel.has_value() || p.generic.has_value();
            if (LeavesOutGenericExtension(p)) {
                ++m_droppedExtensions;
                XLogger::Instance()->Log(
                    poilog::kError,
                    "Warning: POI %s has a hotel and a generic extension; the generic extension is left out.",
                    p.officialName.c_str());
            }
        }
        offsets[i] = pos;
        // Only the start of a record has to fit the 16-bit offset table; the last record may run
        // past 65535.
        if (pos > kMaxRecordOffset) {
            POI_ASSERT(false);
            ok = false;
            break;
        }
        ok &= w.PutU16(kHeaderSize + kRecordOffsetSize * i, pos);
        pos += RecordSize(v);
    }
    // Leaves before the extensions are placed, since after a break the offsets of the remaining
    // POIs were never set.
    if (!ok) {
        XLogger::Instance()->Log(poilog::kError, "ERROR: POI cluster %u exceeds the limits of the cluster format!",
                                 c.clusterId);
        return 0;
    }

    // Extensions after the last record: hotels first, then generic ones.
    uint32_t p = pos;
    for (uint32_t i = 0; i < N; ++i)
        if (!c.pois[i].isVirtual && c.pois[i].hotel) {
            values[i].extensionOffset = p;
            uint32_t n = WriteHotelExtension(w, p, *c.pois[i].hotel);
            ok &= n != 0;
            p += n;
        }
    // A POI with both kinds was given its hotel extension above. Writing the generic one too would
    // overwrite the single extension offset its record can hold.
    for (uint32_t i = 0; i < N; ++i)
        if (!c.pois[i].isVirtual && c.pois[i].generic && !c.pois[i].hotel) {
            values[i].extensionOffset = p;
            POI_ASSERT(c.pois[i].generic->size() <= kMaxGenericData);
            uint32_t n = WriteGenericExtension(w, p, *c.pois[i].generic);
            ok &= n != 0;
            p += n;
        }
    // The end of the cluster is tested, so every extension start below it fits the 24-bit offset
    // as well.
    if (p > kMaxExtensionOffset)
        ok = false;
    // The records go into the gap left between the tables and the extensions, now that each
    // extension offset is final.
    for (uint32_t i = 0; i < N && ok; ++i) {
        uint32_t n = WritePOIRecord(w, offsets[i], values[i]);
        // The offsets were laid out from RecordSize, so a record of another length would leave a
        // gap or run into its neighbour.
        POI_ASSERT(n == RecordSize(values[i]));
        ok &= n != 0;
    }
    if (!ok || w.Faulted()) {
        XLogger::Instance()->Log(poilog::kError, "ERROR: POI cluster %u could not be written!", c.clusterId);
        return 0;
    }
    return p;
}

// Reports and returns, so one run of Verify can list several differing fields. A negative
// m_verifyPoi means that the difference concerns the cluster as a whole. The line is passed in so
// that the assertion points at the failed check and not at this method.
void POIClusterConverter::Mismatch(const char* label, int line)
{
    // The first line names the cluster, the POI and the field, so that the cause of a failed
    // export can be found in the input.
    if (m_verifyPoi >= 0)
        XLogger::Instance()->Log(poilog::kError, "ERROR: POI cluster %u, POI %d (%s): field '%s' does not match!",
                                 m_verifyCluster, m_verifyPoi, m_verifyName.c_str(), label);
    else
        XLogger::Instance()->Log(poilog::kError, "ERROR: POI cluster %u: field '%s' does not match!", m_verifyCluster,
                                 label);
    XLogger::Instance()->Log(poilog::kError, "ERROR: QVF POI Cluster verification failed at %s!", label);
    AssertionFailed(__FILE__, line);
    m_verifyOk = false;
}

// __LINE__ expands where the macro is used, and the do-while makes it a single statement that can
// stand as the body of an if or for without braces.
#define POI_VERIFY(cond, label)                                                                                        \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            Mismatch(label, __LINE__);                                                                                 \
    } while (0)

// Expects the same source that WriteCluster was given, in the same order, because POIs are matched
// by position. Returns true only if no check failed.
bool POIClusterConverter::Verify(const POIClusterSource& c, const uint8_t* data, size_t length)
{
    m_verifyOk = true;
    m_verifyCluster = c.clusterId;
    m_verifyPoi = -1;
    m_verifyName.clear();
    OnBPOIClusterImage image;
    std::string error;
    if (!DecodePOICluster(data, length, image, error)) {
        XLogger::Instance()->Log(poilog::kError, "ERROR: POI cluster %u cannot be read back: %s", c.clusterId,
                                 error.c_str());
        // Compare what the header still tells.
        if (length >= kHeaderSize) {
            POI_VERIFY(data[kCountryOffset] == (c.countryCode & 0xFF), "Country code");
            POI_VERIFY(data[kPOICountOffset] == c.pois.size(), "Num of POIs");
        }
        Mismatch("cluster structure", __LINE__);
        return false;
    }
    POI_VERIFY(image.countryCode == (c.countryCode & 0xFF), "Country code");
    POI_VERIFY(image.pois.size() == c.pois.size(), "Num of POIs");
    size_t walked = 0;
    // The smaller count keeps both index accesses in range when the numbers differ.
    size_t count = image.pois.size() < c.pois.size() ? image.pois.size() : c.pois.size();
    // Counting in the loop header includes virtual POIs, which leave the body early through
    // continue.
    for (size_t i = 0; i < count; ++i, ++walked) {
        const OnBPOIImage& d = image.pois[i];
        const POISource& s = c.pois[i];
        m_verifyPoi = static_cast<int>(i);
        m_verifyName = s.officialName;
        POI_VERIFY(d.type == s.type, "Type");
        POI_VERIFY(d.isVirtual == s.isVirtual, "Virtual");
        // A virtual record holds no name, position or extension, so the checks below do not apply
        // to it.
        if (d.isVirtual) {
            POI_VERIFY(d.hasAdmin && d.adminClusterId == (s.adminClusterId & 0xFFFF), "Administrative cluster ID");
            POI_VERIFY(d.hasAdmin && int64_t(d.adminPosition) == s.adminPosition, "Administrative number");
            continue;
        }
        POI_VERIFY(d.name == s.officialName, "Official name");
        // WriteCluster leaves out a number that cannot be packed, so an empty text is the correct
        // result for it.
        std::string expectedPhone = CanPackTelephone(s.telephone) ? s.telephone : std::string();
        POI_VERIFY(d.telephone == expectedPhone, "Telephone number");
        POI_VERIFY(d.nationalImportance == s.nationalImportance, "Importance");
        // This also covers POIs whose area did not fit the table, so the source may well have an
        // administrative area here.
        if (!d.hasAdmin) {
            POI_VERIFY(d.cityName == s.cityName, "City name");
        } else {
            POI_VERIFY(s.hasAdministrative && d.adminClusterId == (s.adminClusterId & 0xFFFF),
                       "Administrative cluster ID");
            POI_VERIFY(s.hasAdministrative && int64_t(d.adminPosition) == s.adminPosition, "Administrative number");
        }
        // Rounding to a step moves a coordinate by at most half a unit, so a whole unit is already
        // an error. In the example with unit 4, 110 reads back as 100 + 3 * 4 = 112, which is off
        // by 2.
        POI_VERIFY(std::llabs(d.x - int64_t(s.x)) < int64_t(image.unit), "Position x");
        POI_VERIFY(std::llabs(d.y - int64_t(s.y)) < int64_t(image.unit), "Position y");
        if (d.hasEdge) {
            // The routing table entry shifted up by 8 bits puts the layer at bit 29. Layer 1,
            // cluster 5 and edge 3 give 0x20000503.
            uint32_t expected =
                (s.routingLayer << 29) | (s.routingClusterNumber << 8) | uint32_t(s.edgePosition & 0xFF);
            POI_VERIFY(s.hasEdge && d.edgeId == expected, "Edge ID");
        } else {
            POI_VERIFY(!s.hasEdge, "Edge ID");
            // Street and postal code are in the record only when it has no edge, so they can be
            // compared only here.
            POI_VERIFY(d.streetName == s.streetName, "Street name");
            POI_VERIFY(d.postalCode == s.postalCode, "Postal code");
        }
        POI_VERIFY(d.houseNumber == s.houseNumber, "House Number");
        POI_VERIFY(d.sourceIdPresent == s.sourceIdPresent, "source ID present");
        if (d.sourceIdPresent)
            POI_VERIFY(d.sourceId == s.sourceId, "Source ID");
        // The hotel is tested first, as in WriteCluster, so a generic extension beside it is not
        // expected in the image.
        if (s.hotel) {
            POI_VERIFY(d.hasExtension && d.extensionType == kExtHotel, "extension block");
            if (d.extensionType == kExtHotel) {
                const OnBHotelValues& h = *s.hotel;
                POI_VERIFY(d.hotel.rating == h.rating, "hotel rating");
                POI_VERIFY(d.hotel.priceCategory == h.priceCategory, "hotel price cat");
                static const char* const kAmenityLabels[9] = {"hotel internet", "hotel WLAN",    "hotel TV",
                                                              "hotel Pay TV",   "hotel parking", "hotel non smoking",
                                                              "hotel mini bar", "hotel pool",    "hotel gym"};
                // The labels stand in the order of the HotelAmenity bits, so bit b belongs to
                // label b; a new amenity needs both the label and the loop limit extended.
                for (int b = 0; b < 9; ++b)
                    POI_VERIFY(((d.hotel.amenities >> b) & 1) == ((h.amenities >> b) & 1), kAmenityLabels[b]);
                POI_VERIFY(d.hotel.altTelephone == h.altTelephone, "hotel alt tel");
                // The number of descriptions is stored in one byte. Of 300 source descriptions,
                // the first 255 are expected.
                size_t expectedCount =
                    h.descriptions.size() < kMaxHotelDescriptions ? h.descriptions.size() : kMaxHotelDescriptions;
                POI_VERIFY(d.hotel.descriptions.size() == expectedCount, "hotel num desc");
                for (size_t k = 0; k < d.hotel.descriptions.size() && k < expectedCount; ++k) {
                    POI_VERIFY(d.hotel.descriptions[k].first == h.descriptions[k].first, "hotel language");
                    POI_VERIFY(d.hotel.descriptions[k].second == h.descriptions[k].second, "hotel description");
                }
            }
        } else if (s.generic) {
            POI_VERIFY(d.hasExtension && d.extensionType == kExtGeneric, "extension block");
            if (d.extensionType == kExtGeneric)
                POI_VERIFY(d.genericData == *s.generic, "data block");
        } else {
            POI_VERIFY(!d.hasExtension, "extension block");
        }
    }
    // Fails when the image held fewer POIs than the source, so that some were never compared.
    POI_VERIFY(walked == c.pois.size(), "Number POIs");
    return m_verifyOk;
}
