// The Navteq area feature proxy: names, postal code ("PS", a name) and official code (with the
// marked form and the object-id fallback of FeatureProxyFDNT.h) of one DbAreaFeature; its
// official code hierarchy; and the members with which the Navteq line proxy assigns a road
// element to its areas.
//
// GetOfficialCodeHierarchy walks from the area up to the country, prepending one level per
// feature:
//   1119 order-8 area   its code, then the one complex feature it is used in;
//   3110 built-up area  its code, then the one order-8 area related by 1007;
//   3120 named area     its marked code, then the parent FindNamedAreaParent finds: a complex
//                       feature (the walk goes on there) or the "Great Britain" level (prepended
//                       as "9999"; the walk ends);
//   complex features    their code, then the one complex feature they are used in.
// The last complex feature is the country (1111); "9999" Great Britain goes above "GBR". A
// count other than one is reported and the walk goes on with the first; another area class,
// nothing to go on with, a parent not found and a feature visited already (a cycle) are
// reported and end the walk with the levels gathered so far.
//
// FindNamedAreaParent compares the hierarchies of the order-8 areas around a named area (those of
// its built-up areas, 1018 then 1007, and its own, 1009; equal hierarchies once) and takes the
// lowest level above the area levels that all of them share. Complex results are kept in a cache
// of the run; virtual results are worked out again each time.
//
// The road-element walk (AppendNamedAreaPaths, AppendBuiltUpPaths, AppendOrder8Paths) relates
// the areas of a road element (postal districts 3136, named areas 3120, built-up areas 3110,
// order-8 areas 1119) to each other through the relationships 1018 (named area or postal district
// to built-up area, built-up area to postal district), 1009 (named area or postal district to
// order-8 area, order-8 area to postal district) and 1007 (built-up area to order-8 area), and
// appends SmallestUnitPathFDNT entries (postal district, order-8, built-up, named area). Its
// relationship searches go through eight caches of the run, each with its own threshold.
//
// The nine caches belong to one import run: ClearRunCaches empties them when an import starts.
// Reports name the source "DbAccess/DbAccessFDNT/AreaFeatureProxyFDNT".
#pragma once

#include <cstdint>

#include "DatabaseInterface/DatabaseGDF/DBHelper/OfficialCodeHierarchy.h"
#include "DatabaseInterface/DatabaseGDF/DbAreaFeature.h"
#include "DbAccess/DbAccessFDNT/DbGeneralFDNT/FeatureProxyFDNT.h"
#include "DbAccess/DbGeneral/AreaRelatedAreaCache.h"

class AreaFeatureProxyFDNT : public FeatureProxyFDNT<DbAreaFeature, AreaFeatureProxy> {
public:
    // The caches of the run, by use site.
    enum RunCache {
        NamedAreaParents,          // FindNamedAreaParent: the complex parent of a named area
        NamedAreaBuiltUps,         // AppendNamedAreaPaths: 1018 built-up areas of the named area (threshold 10)
        NamedAreaOrder8s,          //   1009 order-8 areas of the named area (10)
        NamedAreaBuiltUpOrder8s,   //   1007 order-8 areas of its built-up area (none)
        NamedAreaBuiltUpDistricts, //   1018 postal districts of its built-up area (none)
        NamedAreaOrder8Districts,  //   1009 postal districts of its order-8 area (none)
        BuiltUpOrder8s,            // AppendBuiltUpPaths: 1007 order-8 areas (5)
        BuiltUpDistricts,          //   1018 postal districts (2)
        Order8Districts,           // AppendOrder8Paths: 1009 postal districts (5)
        kRunCacheCount
    };

    // What FindNamedAreaParent found.
    struct NamedAreaParent {
        bool found = false;
        bool isVirtual = false;
        dbReference<DbComplexFeature> complex;
        VirtualAdministrative administrative;
    };

    AreaFeatureProxyFDNT() = default;
    ~AreaFeatureProxyFDNT() override;

    void GetOfficialCodeHierarchy(OfficialCodeHierarchy& hierarchy) override;
    // The "PS" name; false, without a report, when the area has none.
    bool GetPsName(GDFName& name) override;
    void ResetCache() override;

    // Append kind-1 containers of the areas of class 1119, 3110 and 3136 that take part in the
    // current record's relationships of relationshipCode (through the read cache, when the proxy
    // has one: then the cursor needs no more than the class code of its record).
    void CollectRelatedOrder8Areas(uint16_t relationshipCode, VyArray<AdministrativeContainerFIPtr>& out);
    void CollectRelatedBuiltUpAreas(uint16_t relationshipCode, VyArray<AdministrativeContainerFIPtr>& out);
    void CollectRelatedPostalDistricts(uint16_t relationshipCode, VyArray<AdministrativeContainerFIPtr>& out);
    // Makes a proxy of the road-element walk read through the cache (none: null); with one, its
    // cursor reads the class code alone (the walk reads the related areas through the cache).
    static void PrepareForWalk(AreaFeatureProxyFDNT& area, GdfReadCache* cache);
    // Positions a proxy of the walk on an area (after ResetCache): with the cache the record of
    // the class code alone is made from the class the cache keeps, as the cursor would read it;
    // false when the area cannot be read.
    static bool GoToForWalk(AreaFeatureProxyFDNT& area, const dbReference<DbAreaFeature>& ref);

    // The parent of the named area under the cursor; found is false when the order-8 areas
    // around it share no level (nothing is cached then).
    NamedAreaParent FindNamedAreaParent();

    // The road-element walk, on the proxy positioned on one of the road element's areas. The
    // lists are the road element's; the flags are parallel to its built-up and order-8 lists.
    // roadToPoint names the road element in log lines.
    void AppendNamedAreaPaths(const dbReference<DbPointFeature>& roadToPoint,
                              const VyArray<AdministrativeContainerFIPtr>& postalDistricts,
                              const VyArray<AdministrativeContainerFIPtr>& builtUps,
                              const VyArray<AdministrativeContainerFIPtr>& order8s, VyArray<uint8_t>& order8Flags,
                              VyArray<uint8_t>& builtUpFlags, VyArray<SmallestUnitPathFIPtr>& out);
    void AppendBuiltUpPaths(const dbReference<DbPointFeature>& roadToPoint,
                            const VyArray<AdministrativeContainerFIPtr>& postalDistricts,
                            const VyArray<AdministrativeContainerFIPtr>& order8s, VyArray<uint8_t>& order8Flags,
                            VyArray<SmallestUnitPathFIPtr>& out);
    void AppendOrder8Paths(const dbReference<DbPointFeature>& roadToPoint,
                           const VyArray<AdministrativeContainerFIPtr>& postalDistricts,
                           VyArray<SmallestUnitPathFIPtr>& out);
    // Sets the flag at the container's position in list (reported, line 650, when it is not there).
    static void MarkContainerUsed(const AdministrativeContainerFIPtr& container,
                                  const VyArray<AdministrativeContainerFIPtr>& list, VyArray<uint8_t>& flags);

    static AreaRelatedAreaCache& GetRunCache(RunCache which);
    static void ClearRunCaches();

protected:
    void HandleAttribute(const DbSegAttributeField& field) override;

private:
    void CollectRelated(uint16_t relationshipCode, int32_t featureClass, VyArray<AdministrativeContainerFIPtr>& out);
    // A kind-1 container of the current record.
    AdministrativeContainerFIPtr OwnContainer();
    uint32_t CurrentAreaId() { return uint32_t(m_cursor.currentId()); }

    GDFName m_postalCode;
    bool m_hasPostalCode = false;
};
