// RoadElemGeocodingInfoFI: the address data of one GDF road element as the geocoding import
// needs it: names, route numbers, country and the smallest-unit paths of where it lies.
//
// The geocoding driver builds one per road element of a routing edge and keeps the distinct
// ones; the routing import of both flavours asks IsSameGeocoding before it joins two road
// elements into one routing edge.
//
//     RoadElemGeocodingInfoFI info(line, false);   // line positioned on a road element
//     if (RoadElemGeocodingInfoFI::IsSameGeocoding(a, b)) ...
//
// Building an info (the constructor):
//  - official and alternate names, at most kMaxNames each (more are logged and cut);
//  - route numbers (more than kMaxNames is reported, all kept);
//  - one name per DbName reference of the record's additional information, in order;
//  - the country: the record's ISO country code as a name without language code;
//  - the smallest-unit paths and the North-American flag, unless skipPaths is set;
//  - the junction words of every official, alternate and additional-info name abbreviated;
//  - no official names at all when one of them equals an additional-info name (same language
//    code, same text).
#pragma once

#include <cstdint>

#include "DatabaseInterface/DatabaseGDF/DBHelper/GDFName.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "DbAccess/DbGeneral/FeatureProxy.h"
#include "DbAccess/DbGeneral/RouteNumber.h"
#include "Import/GeocodingFI/SmallestUnitPathFI.h"
#include "VyCommon/VyContainer/VyArray.h"

class DbLineFeature;
class GdfReadCache;
class DbSmallestUnit;
class DbStreet;

typedef FeatureProxy<DbLineFeature, LineFeatureProxy> LineProxyFI;

class RoadElemGeocodingInfoFI {
public:
    static constexpr int kMaxNames = 16;

    // All arrays empty, empty names, the flag 0.
    RoadElemGeocodingInfoFI() = default;
    // The info of the road element the proxy's cursor stands on.
    RoadElemGeocodingInfoFI(LineProxyFI& line, bool skipPaths);
    // The same into an info made empty (by the default constructor); the names the proxy refers
    // to are read through its read cache when it has one.
    void Read(LineProxyFI& line, bool skipPaths);
    RoadElemGeocodingInfoFI(const RoadElemGeocodingInfoFI&) = default;
    RoadElemGeocodingInfoFI& operator=(const RoadElemGeocodingInfoFI&) = default;
    virtual ~RoadElemGeocodingInfoFI();

    // Equal names of every kind, route numbers, country and flag, and the same number of
    // smallest-unit paths with every path of one equal to every path of the other.
    bool IsEqual(const RoadElemGeocodingInfoFI& other) const;

    // Whether two road elements carry the same address data: equal names, route numbers,
    // additional-info names and country; then, unless a has no official or alternate name, the
    // same order-8 areas (both none, or lists of one length with every area of a in b's list).
    static bool IsSameGeocoding(LineProxyFI& a, LineProxyFI& b);

    // Replaces, ignoring case (also inside longer words) and in this order, "ANSCHLUSSSTELLE"
    // by "AS", "AS." by "AS", "AUTOBAHNDREIECK" by "AD" and "AUTOBAHNKREUZ" by "AK". The name
    // becomes a text name with its language code and extra value; a name of any length.
    static void AbbreviateJunctionWords(GDFName& name);
    // The same with the texts of a name by reference read through the cache (when given).
    static void AbbreviateJunctionWords(GDFName& name, GdfReadCache* cache);

    // Name arrays: equal counts and GDFName::IsEqual at every position.
    static bool SameNames(const VyArray<GDFName>& a, const VyArray<GDFName>& b);
    // Route number arrays compared the same way on their number names.
    static bool SameRouteNumbers(const VyArray<RouteNumber>& a, const VyArray<RouteNumber>& b);

    VyArray<GDFName> m_officialNames;
    VyArray<GDFName> m_alternateNames;
    VyArray<GDFName> m_additionalInfoNames;
    GDFName m_country;
    GDFName m_exitNumber;
    VyArray<dbReference<DbStreet>> m_streets;
    VyArray<SmallestUnitPathFIPtr> m_smallestUnitPaths;
    VyArray<dbReference<DbSmallestUnit>> m_namelessSmallestUnits;
    uint32_t m_northAmerican = 0;
    VyArray<RouteNumber> m_routeNumbers;

private:
    // Every field but the paths.
    bool SameNamesAndCountry(const RoadElemGeocodingInfoFI& other) const;
};
