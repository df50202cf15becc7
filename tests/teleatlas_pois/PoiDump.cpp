/*
 * Walks the POI records with a cursor and writes each as one line of labelled fields. Small
 * helpers turn references and texts into printable form, and an administrative is also loaded to
 * show its hierarchy.
 */
#include "tests/teleatlas_pois/PoiDump.h"

#include <string>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"

namespace {
template <class T> std::string PoiRef(const dbReference<T>& r)
{
    return r.isNull() ? "-" : "#" + std::to_string(r.getOid());
}
// Quoted, with '"' and '\' escaped and bytes below 32 or above 126 as \xNN.
std::string Quoted(const std::string& text)
{
    std::string s = "\"";
    // The bytes are taken as unsigned: as negative values, those above 127 would pass for control
    // characters and give a negative index into the hex digits.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += char(c);
        } else if (c < 32 || c > 126) {
            static const char* const kHex = "0123456789ABCDEF";
            s += "\\x";
            // High digit first, always two digits: byte 252 gives 15 and 12, hence \xFC.
            s += kHex[c >> 4];
            s += kHex[c & 15];
        } else {
            s += char(c);
        }
    }
    return s + "\"";
}
// An administrative by record number and, when it can be read, its hierarchy text.
std::string Administrative(const dbReference<DbAdministrative>& r)
{
    DbAdministrative a;
    // Null is tested before loading. A reference whose record cannot be loaded still prints its
    // number, while a null one prints "-".
    if (r.isNull() || !load(r, a))
        return PoiRef(r);
    return PoiRef(r) + " (" + a.m_officialCodeHierarchy + ")";
}
} // namespace

void DumpPoiTable(std::ostream& out)
{
    dbCursor<DbPOI> pois;
    // The loop below reads a record before it tests for more, so an empty table has to leave here.
    if (pois.select() == 0)
        return;
    do {
        const DbPOI& p = *pois.get();
        // The int() casts make small fields print as numbers, not characters. The source number
        // depends on its presence flag, so a stored 0 stays distinct from none.
        out << "poi " << PoiRef(pois.currentRef()) << " type " << p.m_type << " (" << p.m_position.m_x << ","
            << p.m_position.m_y << ") zone " << p.m_exportZone << " country " << int(p.m_countryCode) << " name "
            << Quoted(p.m_officialName) << " edge " << PoiRef(p.m_edge) << " street " << Quoted(p.m_streetName)
            << " house " << Quoted(p.m_houseNumber) << " phone " << Quoted(p.m_telephone) << " city "
            << Quoted(p.m_cityName) << " postal " << Quoted(p.m_postalCode) << " important "
            << int(p.m_nationalImportance) << " admin " << Administrative(p.m_administrative) << " cluster "
            << PoiRef(p.m_cluster) << " virtual " << int(p.m_virtual) << " target " << PoiRef(p.m_targetPOI)
            << " source " << (p.m_sourceIDPresent ? std::to_string(p.m_sourceID) : std::string("-")) << " hotel "
            << PoiRef(p.m_hotelExtension) << " generic " << PoiRef(p.m_genericExtension) << "\n";
    } while (pois.next());
}
