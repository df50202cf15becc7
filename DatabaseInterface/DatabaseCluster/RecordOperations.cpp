// Operations of the global, POI, routing and map record classes of the cluster database.

#include <cstring>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOICluster.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOIExtensionGeneric.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOIExtensionHotel.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
// Creates every index of the list (all are attempted); true when all were created.
template <class T> bool CreateIndexSet(std::initializer_list<const char*> fields)
{
    // The database handle is looked up once for the whole list; when it is null nothing is
    // attempted and the result is false.
    ProDatabase* db = T::GetDatabase();
    bool ok = true;
    // The CreateIndex call stands left of "&& ok" on purpose: the other way round, the first
    // failure would short-circuit the remaining calls and leave their indexes unmade.
    for (const char* f : fields)
        ok = (db != nullptr && db->CreateIndex(T::DbTableName(), f)) && ok;
    return ok;
}

// Counts up to the first zero byte, so it can be smaller than size() when a text has a zero
// inside.
uint32_t Len(const std::string& s)
{
    // Byte length of the zero-terminated text.
    return uint32_t(std::strlen(s.c_str()));
}
} // namespace

// ---- DbString ------------------------------------------------------------------------------

void DbString::Set(const std::string& text, uint8_t languageCode, uint8_t countryCode)
{
    m_text = text;
    m_languageCode = languageCode;
    m_countryCode = countryCode;
    // A phonem reference set for the previous text is dropped, so a caller that wants one must
    // assign it after Set.
    m_phonem.setNull();
}

uint32_t DbString::GetExportSize() const
{
    // The text's bytes plus a fixed 3: "Main" gives 7, an empty text 3.
    return Len(m_text) + 3;
}

// A reference that cannot be loaded counts like an empty text, 3 bytes, so a sum over names never
// fails.
uint32_t DbString::GetExportSize(const dbReference<DbString>& ref)
{
    DbString s;
    if (!load(ref, s))
        return 3;
    return s.GetExportSize();
}

// Loads one DbString per entry; a reference listed twice is counted twice, and an empty list gives
// 0.
uint32_t DbString::GetExportSize(const dbArray<dbReference<DbString>>& names)
{
    uint32_t sum = 0;
    for (const auto& r : names)
        sum += GetExportSize(r);
    return sum;
}

bool DbString::CreateIndexes()
{
    return CreateIndexSet<DbString>({"m_text"});
}

// ---- DbCountryCode -------------------------------------------------------------------------

uint8_t DbCountryCode::GetIdByISO3Code(const std::string& code)
{
    if (code.empty())
        return 0;
    dbQuery q;
    // A leading '$' marks a two-letter code: "$DE" is looked up as "DE" in m_iso2, while "DEU"
    // goes to m_iso3 unchanged.
    if (code[0] == '$') {
        if (code.size() == 1)
            AssertionFailed("DbCountryCode", 60);
        q.Add("m_iso2=").Bind(code.substr(1));
    } else
        q.Add("m_iso3=").Bind(code);
    dbCursor<DbCountryCode> c;
    int n = c.select(q);
    // Exactly one match is expected. None and several are both logged and asserted; if execution
    // goes on, none gives 0 and several give the id of the row the cursor stands on.
    if (n != 1) {
        XLogger::Instance()->Log(0x20000008, "DbCountryCode::GetIdByISO3Code: Invalid country code: %s.", code.c_str());
        AssertionFailed("DbCountryCode", 70);
    }
    if (n == 0)
        return 0;
    return c.get() ? c->m_id : 0;
}

// The quiet counterpart of GetIdByISO3Code: it neither logs nor asserts, does not know the '$'
// form, and returns the number of matches so that the caller can judge a missing or ambiguous
// code. The id stays 0 when nothing matches.
uint32_t DbCountryCode::FindByISO3Code(const std::string& code, uint8_t& id)
{
    id = 0;
    if (code.empty())
        return 0;
    dbCursor<DbCountryCode> c;
    const int n = c.select(dbQuery("m_iso3=", code));
    if (n > 0 && c.get())
        id = c->m_id;
    return n > 0 ? uint32_t(n) : 0;
}

// ---- POI records ---------------------------------------------------------------------------

uint32_t DbPOIExtensionHotel::GetSize() const
{
    // With a 5-byte number and descriptions of 10 and 20 bytes the size is 7 + 5 + 12 + 22 = 46.
    uint32_t size = 7 + Len(m_altTelephoneNumber);
    for (const DbHotelInfoText& d : m_descriptions)
        size += Len(d.m_text) + 2;
    return size;
}

uint32_t DbPOIExtensionGeneric::GetSize() const
{
    // Uses size() and not Len, so a zero inside the data does not cut the count short.
    return uint32_t(m_data.size()) + 3;
}

uint32_t DbPOI::GetRecordSize() const
{
    // A virtual POI has this fixed size whatever its other fields hold, so neither texts nor
    // extensions are looked at.
    if (m_virtual)
        return 6;
    // Street name and postal code count only when the POI has no edge: with 7 and 5 bytes of them
    // the base is 20, with an edge it is 8.
    uint32_t base = !m_edge.isNull() ? 8 : Len(m_streetName) + Len(m_postalCode) + 8;
    // Only the telephone length is halved, rounding down: 11 characters add 5 bytes.
    uint32_t size = base + 3 + Len(m_officialName) + Len(m_houseNumber) + Len(m_telephone) / 2 + Len(m_cityName);
    if (m_sourceIDPresent)
        size += 4;
    // A POI may have a hotel or a generic extension, not both; each branch asserts this. The
    // extension is loaded from the database to get its size, so the call is not free.
    if (!m_hotelExtension.isNull()) {
        if (!m_genericExtension.isNull())
            AssertionFailed("DbPOI", 185);
        DbPOIExtensionHotel hotel;
        load(m_hotelExtension, hotel);
        size += 3 + hotel.GetSize();
    }
    if (!m_genericExtension.isNull()) {
        if (!m_hotelExtension.isNull())
            AssertionFailed("DbPOI", 193);
        DbPOIExtensionGeneric generic;
        load(m_genericExtension, generic);
        size += 3 + generic.GetSize();
    }
    return size;
}

// Builds the id from the target's cluster number (upper 24 bits) and its position in that
// cluster's POI list (lower 8 bits). The id is 0 when the target is null, cannot be loaded or is
// not in the list.
void DbPOI::GetTargetOnBPOIId(uint32_t& id) const
{
    id = 0;
    if (m_targetPOI.isNull()) {
        AssertionFailed("DbPOI", 128);
        return;
    }
    DbPOI target;
    DbPOICluster cluster;
    if (!load(m_targetPOI, target) || !load(target.m_cluster, cluster)) {
        AssertionFailed("DbPOI", 147);
        return;
    }
    // The position is searched for in m_poiList, so reordering that list changes the ids of its
    // POIs.
    long index = -1;
    for (size_t i = 0; i < cluster.m_poiList.size(); ++i)
        if (cluster.m_poiList[i] == m_targetPOI) {
            index = long(i);
            break;
        }
    if (index < 0) {
        AssertionFailed("DbPOI", 147);
        return;
    }
    if (cluster.m_clusterID > 0xFFFFFF)
        AssertionFailed("OnBPOIID", 90);
    if (index >= 256) {
        AssertionFailed("SecureCast", 82);
        AssertionFailed("OnBPOIID", 108);
    }
    // Cluster 5 and position 3 give 0x503. The masks keep an oversized position from spilling into
    // the cluster bits.
    id = ((cluster.m_clusterID & 0xFFFFFF) << 8) | (uint32_t(index) & 0xFF);
}

// Has the signature qsort expects; the elements must be dbReference<DbPOI>. Every comparison loads
// two POIs, and equal types compare as 0, so their relative order is left to the sort.
int DbPOI::CompareByType(const void* a, const void* b)
{
    DbPOI pa, pb;
    load(*static_cast<const dbReference<DbPOI>*>(a), pa);
    load(*static_cast<const dbReference<DbPOI>*>(b), pb);
    uint16_t ta = pa.m_type, tb = pb.m_type;
    return ta < tb ? -1 : ta > tb ? 1 : 0;
}

bool DbPOI::CreateIndexes()
{
    return CreateIndexSet<DbPOI>({"m_exportZone"});
}

bool DbPOICluster::CreateIndexes()
{
    return CreateIndexSet<DbPOICluster>({"m_rect", "m_exportZone"});
}

// ---- routing and map -----------------------------------------------------------------------

bool DbRoutingEdge::CreateIndexes()
{
    return CreateIndexSet<DbRoutingEdge>({"m_layer", "m_exportZone", "m_rect", "m_hasTMCInfo"});
}

bool DbRoutingCluster::CreateIndexes()
{
    // m_rect is the column FindExportZoneAt selects on.
    return CreateIndexSet<DbRoutingCluster>({"m_layer", "m_rect", "m_clusterNumber", "m_exportZone"});
}

bool DbGuidanceEdge::CreateIndexes()
{
    return CreateIndexSet<DbGuidanceEdge>({"m_roadClass", "m_drawingCategory"});
}

bool DbMapCluster::CreateIndexes()
{
    return CreateIndexSet<DbMapCluster>({"m_rect", "m_exportZone"});
}

bool DbRoutingCluster::FindExportZoneAt(int32_t x, int32_t y, uint8_t countryCode, int32_t& zone)
{
    zone = 0;
    dbQuery q;
    // The point is passed as a rectangle without extent, so the overlap query finds the clusters
    // whose rectangle covers it.
    q.Add("m_rect overlaps").Bind(dbRectangle(x, y, x, y));
    dbCursor<DbRoutingCluster> c;
    if (c.select(q) == 0)
        return false;
    // Starts below layer 0, so that a cluster on layer 0 can win too.
    int bestLayer = -1;
    do {
        const DbRoutingCluster* rc = c.get();
        if (!rc)
            break;
        // Country code 0 accepts any cluster. In a do-while, continue still evaluates c.next(), so
        // the cursor moves on.
        if (countryCode != 0 && rc->m_countryCode != countryCode)
            continue;
        // The highest layer wins and the first one found keeps a tie: layers 0, 2, 2 with zones
        // 10, 20, 30 give zone 20.
        if (int(rc->m_layer) > bestLayer) {
            bestLayer = rc->m_layer;
            zone = rc->m_exportZone;
        }
    } while (c.next());
    // False when the country filter rejected every cluster; zone is then still 0.
    return bestLayer >= 0;
}
