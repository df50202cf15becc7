#pragma once
// The official code hierarchy of an administrative area: the chain of official codes from the
// top of the administrative tree down to the area, one level per entry, the top level first.
//
// Each level has a code (a GDFName whose text is the code) and is one of
//  - an area level: a DbAreaFeature of the GDF database (GetRefA),
//  - a complex-feature level: a DbComplexFeature (GetRefB),
//  - a virtual level: no feature, a VirtualAdministrative instead (order and name), or a level
//    made from a DbLocality (AppendLocalityLevel; it counts as virtual).
// The text form (ToString) joins the codes with ";": "276;09;9162000".

#include <cstdint>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DBHelper/GDFName.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbAreaFeature;
class DbComplexFeature;
class DbLocality;

// A hierarchy level without a database record.
class VirtualAdministrative {
public:
    VirtualAdministrative() : m_order(0) {}
    VirtualAdministrative(uint8_t order, const GDFName& name) : m_order(order), m_name(name) {}
    virtual ~VirtualAdministrative() = default;
    VirtualAdministrative(const VirtualAdministrative&) = default;
    VirtualAdministrative& operator=(const VirtualAdministrative&) = default;

    uint8_t m_order;
    GDFName m_name;
};

class OfficialCodeHierarchy {
public:
    OfficialCodeHierarchy() = default;
    virtual ~OfficialCodeHierarchy() = default;
    OfficialCodeHierarchy(const OfficialCodeHierarchy&) = default;
    OfficialCodeHierarchy& operator=(const OfficialCodeHierarchy&) = default;

    // New top level. A null reference is an assertion failure (the level is added all the same).
    void PrependLevelA(const dbReference<DbAreaFeature>& area, const GDFName& code);
    void PrependLevelB(const dbReference<DbComplexFeature>& complex, const GDFName& code);
    void PrependVirtualLevel(const VirtualAdministrative& admin, const GDFName& code);
    // New bottom level.
    void AppendLevelA(const dbReference<DbAreaFeature>& area, const GDFName& code);
    void AppendLevelB(const dbReference<DbComplexFeature>& complex, const GDFName& code);
    void AppendVirtualLevel(const VirtualAdministrative& admin, const GDFName& code);
    void AppendLocalityLevel(const dbReference<DbLocality>& locality, const GDFName& code);

    int GetLevelCount() const { return int(m_codes.size()); }
    bool IsEmpty() const { return m_codes.empty(); }
    void Clear();

    bool HasRefA(int level) const;
    bool HasRefB(int level) const;
    bool IsVirtualLevel(int level) const;
    bool HasLocality(int level) const;
    // Asking a level without that reference is an assertion failure; the result is then null.
    dbReference<DbAreaFeature> GetRefA(int level) const;
    dbReference<DbComplexFeature> GetRefB(int level) const;
    // Order and name of a virtual level; a level that is not virtual is an assertion failure
    // (order and name are then left as they are).
    void GetVirtualAdministrative(int level, uint8_t& order, GDFName& name) const;
    dbReference<DbLocality> GetLocalityRef(int level) const;
    // The code of a level (an empty name for a level out of range).
    const GDFName& GetCode(int level) const;

    // "c0;c1;...;cn".
    void ToString(MrString& out) const;
    // The same without the last level; with fewer than two levels an assertion failure, and
    // one level gives the empty text.
    void ParentToString(MrString& out) const;
    std::string ToStdString() const;

    // Same number of levels and byte-equal code texts level by level (references not compared).
    bool operator==(const OfficialCodeHierarchy& other) const;
    bool operator!=(const OfficialCodeHierarchy& other) const { return !(*this == other); }

private:
    void Insert(size_t at, const GDFName& code, const dbReference<DbAreaFeature>& area,
                const dbReference<DbComplexFeature>& complex, const VirtualAdministrative& admin,
                const dbReference<DbLocality>& locality);
    bool InRange(int level) const { return level >= 0 && size_t(level) < m_codes.size(); }

    std::vector<GDFName> m_codes;
    std::vector<dbReference<DbAreaFeature>> m_areas;
    std::vector<dbReference<DbComplexFeature>> m_complexFeatures;
    std::vector<VirtualAdministrative> m_virtualAdmins;
    std::vector<dbReference<DbLocality>> m_localities;
};
