#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseShared/DbCoord.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "VyCommon/VyContainer/VyArray.h"

class DbAdministrativeCluster;
class DbCountryCode;
class DbAlternativeAdministrative;
class DbCountry;
class DbOrder8;
class DbSmallestUnit;
class DbString;

class DbAdministrative {
    QVF_DB_RECORD(DbAdministrative)
public:
    typedef VyArrayExtL<dbReference<DbAdministrative>> AdminRefs;
    typedef VyArrayExtL<dbReference<DbSmallestUnit>> UnitRefs;

    // A country has m_country, an order-8 area m_order8, an alternative area
    // m_alternativeAdministrative; any other area is a level between them.
    bool IsCountry() const { return !m_country.isNull(); }
    bool IsOrder8() const { return !m_order8.isNull(); }
    bool IsAlternative() const { return !m_alternativeAdministrative.isNull(); }
    bool HasChild(const dbReference<DbAdministrative>& r) const;
    // Appends a child (one already there: assertion failure, appended again).
    void AddChild(const dbReference<DbAdministrative>& r);
    bool HasValidCityCenter() const { return m_cityCenterValid && m_population > 0; }

    // The code after the last ";" of m_officialCodeHierarchy (the whole text when it has none).
    int32_t GetOwnOfficialCode() const;
    // A negative own code (a named area) on an area that is no alternative area.
    bool HasNegativeOfficialCode() const;
    // Whether the parent is an order-8 area (asked by a country or order-8 area: assertion failure).
    bool HasOrder8Parent() const;
    // The country above r (r itself when it is one); null when the chain ends without one.
    static dbReference<DbAdministrative> GetCountryArea(const dbReference<DbAdministrative>& r);
    // The country-table record of a country area (not a country, or not exactly one record:
    // assertion failure; out is null without a record).
    void GetCountryCode(dbReference<DbCountryCode>& out) const;
    // Centre of m_rect, each coordinate (low + high) / 2 truncated toward zero.
    static DbCoord GetRectCenter(const dbReference<DbAdministrative>& r);
    // The id of r's administrative cluster and r's index in it (-1 when not listed).
    static void GetClusterPosition(const dbReference<DbAdministrative>& r, int32_t& clusterId, int32_t& index);

    // Descendants appended to out: order-8 areas (not descended into), alternative areas (same),
    // the levels that are neither (preorder, stopping at order-8 and alternative areas), all
    // (preorder).
    void CollectOrder8Descendants(AdminRefs& out) const;
    void CollectAlternativeDescendants(AdminRefs& out) const;
    void CollectRegularDescendants(AdminRefs& out) const;
    void CollectAllDescendants(AdminRefs& out) const;
    static void CollectOrder8Areas(const AdminRefs& list, AdminRefs& out);
    static void CollectAlternativeAreas(const AdminRefs& list, AdminRefs& out);

    // The first own unit whose m_key equals key byte for byte.
    bool FindSmallestUnit(const std::string& key, dbReference<DbSmallestUnit>& out) const;
    // The unit of the key, created (zip, key, owner self) and appended when missing; true when it
    // existed. The caller writes this record back.
    bool AddSmallestUnit(const dbReference<DbAdministrative>& self, const std::string& zip, const std::string& key,
                         dbReference<DbSmallestUnit>& out);
    bool AddSmallestUnit(const dbReference<DbAdministrative>& self, const std::string& zip,
                         dbReference<DbSmallestUnit>& out);
    // The units of this area and of every descendant whose m_administrative is owner.
    void CollectSmallestUnits(const dbReference<DbAdministrative>& owner, UnitRefs& out) const;
    // The units a municipality (self) stores: those of CollectSmallestUnits(self), and those of the
    // areas below it that are neither municipalities nor alternative areas (their own units), in
    // the same walk.
    void CollectOrder8SmallestUnits(const dbReference<DbAdministrative>& self, UnitRefs& out) const;
    // Position of u among the units (CollectOrder8SmallestUnits) of the first order-8 area at or
    // above r; -1 when absent.
    static int32_t GetSmallestUnitIndex(const dbReference<DbAdministrative>& r, const dbReference<DbSmallestUnit>& u);
    // Bytes the geocoding export reserves for the area (own part and with everything below it).
    void GetExportSize(const dbReference<DbAdministrative>& target, uint32_t& ownSize, uint32_t& totalSize,
                       bool namesOnly) const;
    // qsort comparator of two area references by m_officialCodeHierarchy, byte-wise.
    static int CompareByOfficialCodeHierarchy(const void* a, const void* b);

    dbReference<DbOrder8> m_order8;
    dbReference<DbAlternativeAdministrative> m_alternativeAdministrative;
    dbReference<DbAdministrativeCluster> m_administrativeCluster;
    dbReference<DbCountry> m_country;
    dbArray<dbReference<DbString>> m_names;
    dbReference<DbAdministrative> m_parent;
    dbArray<dbReference<DbAdministrative>> m_childs;
    dbArray<dbReference<DbSmallestUnit>> m_smallestUnits;
    dbRectangle m_rect;
    dbArray<dbReference<DbString>> m_adornment;
    int32_t m_population = 0;
    DbCoord m_cityCenter;
    bool m_cityCenterValid = false;
    bool m_isAnonymouse = false;
    bool m_isCapitalOfCountry = false;
    std::string m_officialCodeHierarchy;
};
