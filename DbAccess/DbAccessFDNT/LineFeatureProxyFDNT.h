// The Navteq line feature proxy: road elements (4110) and ferry connections (4130) of a Navteq GDF
// database.
//
// Decoded beyond the template (FeatureProxyFDNT.h): "@X" the extra (exit) name. After the walk
// every text of the record's RDS-TMC list becomes an element of its own (a text the element
// refuses is reported and left out).
//
// The classifications read the record only, with the functional road class (f) and the form of
// way (fow):
//   IsMotorway          fow 1.
//   GetDrawingCategory  ferry 7; road: fow 1 0, f 0 or 1 1, f 2 2, f 3 3, fow 14 5, fow 15 6,
//                       flow direction 4 6, else 4; another class is reported (line 299) and
//                       gives 4.
//   GetRoadClass        0 (motorway) .. 6 from fow, f (a signed byte), the ramp and urban flags.
//   GetAverageSpeed     km/h from the speed category (row) and f (column, plus one unless fow 1,
//                       never in the German table) through the urban, German, North-American or
//                       rest-of-world table; ferries 18; ramps outside the USA and time-restricted
//                       flows lose a fifth each; speed limits of type 1 (miles per hour in the
//                       countries that count so) cap the result. A speed category outside 1..8
//                       (the record default -1 among them) is reported and reads row 8, the
//                       slowest; a column outside its table is reported and clamped into it.
//
// The areas of a road element: order-8 areas (1001/1119), built-up areas (1011/3110), named areas
// (1019/3120) and postal districts (1019/3136); GetAdministrativeContainers relates them through
// the road-element walk of AreaFeatureProxyFDNT.h into SmallestUnitPathFDNT entries.
//
// Reports name the source "LineFeatureProxyFDNT".
#pragma once

#include <cstdint>

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DbAccess/DbAccessFDNT/DbGeneralFDNT/FeatureProxyFDNT.h"
#include "Import/TmcFI/RdsTmcElementFI.h"

class RegionalSettingsManagerFDNT;

class LineFeatureProxyFDNT : public FeatureProxyFDNT<DbLineFeature, LineFeatureProxy> {
public:
    LineFeatureProxyFDNT();
    ~LineFeatureProxyFDNT() override;

    // Forgets the current record's decoded values; then position m_cursor.
    void Reset() { ResetCache(); }
    void ResetCache() override;

    // --- Classifications of the record (no attribute is decoded) ---
    uint32_t GetAverageSpeed();
    uint32_t GetRoadClass() override;
    uint32_t GetDrawingCategory() override;
    bool IsMotorway() override;
    // This feature and other, meeting at node, may form one routing edge: the shared merge test
    // with the functional road class, then the same answer of MatchesRelatedClass7500Line.
    bool CanMergeWith(LineFeatureProxyFDNT& other, const dbReference<DbPointFeature>& node);
    // Other may continue this feature's guidance edge: the same road class, lane category,
    // plural junction, digitising, speed limits and paving, and neither in a 2110 relationship.
    bool HasSameGuidanceAttributes(LineFeatureProxyFDNT& other);
    // A relationship 2200 of this road element holds a class-7500 line with "BT" 4 whose
    // rectangle equals this record's.
    virtual bool MatchesRelatedClass7500Line();

    // --- Names, route numbers, country ---
    MrString GetPreferredRouteNumber(unsigned char& type);
    // The "@X" name; false, out untouched, when the record has none.
    bool GetExtraName(GDFName& out);
    // DbCountryCode::GetIdByISO3Code of m_isoCountryCode, computed once per record.
    int GetCountryCode();

    // --- RDS-TMC ---
    // The elements of one location table; the text is not used. The list belongs to the proxy
    // and is refilled by the next call.
    VyArray<RdsTmcElementFI>& GetRdsTmcElements(MrString text, unsigned char countryCode, unsigned char tableNumber);
    VyArray<RdsTmcElementFI>& GetAllRdsTmcElements();

    // --- Areas and smallest-unit paths ---
    void GetOrder8Areas(VyArray<AdministrativeContainerFIPtr>& out) override;
    void GetBuiltUpAreas(VyArray<AdministrativeContainerFIPtr>& out) override;
    void GetNamedAreas(VyArray<AdministrativeContainerFIPtr>& out);
    void GetPostalDistricts(VyArray<AdministrativeContainerFIPtr>& out);
    // Appends the smallest-unit paths of the road element; northAmerica is not touched.
    void GetAdministrativeContainers(VyArray<SmallestUnitPathFIPtr>& out, bool& northAmerica);
    // Appends a kind-1 container for every area of featureClass that takes part in the
    // relationships of relationshipCode among uses (any record's m_usedInRelationship). The
    // areas' classes are read through the cache when one is given.
    static void CollectRelatedAreas(const dbArray<DbRelationshipUse>& uses, uint16_t relationshipCode,
                                    int32_t featureClass, VyArray<AdministrativeContainerFIPtr>& out,
                                    GdfReadCache* cache = nullptr);

    // --- The interface's slots under their interface names ---
    uint32_t GetSpeed() override { return GetAverageSpeed(); }
    MrString GetRouteNumber(uint8_t& nameType) override { return GetPreferredRouteNumber(nameType); }
    uint8_t GetCountryId() override { return uint8_t(GetCountryCode()); }
    void GetSmallestUnitPaths(VyArray<SmallestUnitPathFIPtr>& paths, uint32_t& northAmerican) override;
    bool GetExitNumber(GDFName& exitNumber) override { return GetExtraName(exitNumber); }
    VyArray<RdsTmcElementFI>& GetTmcElements(MrString tableVersion, uint8_t countryCode, uint8_t tableNumber) override
    {
        return GetRdsTmcElements(tableVersion, countryCode, tableNumber);
    }
    VyArray<RdsTmcElementFI>& GetAllTmcElements() override { return GetAllRdsTmcElements(); }

protected:
    void HandleAttribute(const DbSegAttributeField& field) override;
    void OnAttributesLoaded() override;
    // The relationships of the administrative walk (GetAdministrativeContainers).
    void NoteReadAhead(const DbLineFeature& record, std::vector<oid_t>& related) override;
    void ReadRelatedAhead(std::vector<oid_t>& related, std::vector<oid_t>& attributes) override;

private:
    int m_countryCode = 0;
    bool m_countryCodeComputed = false;
    GDFName m_extraName;
    bool m_hasExtraName = false;
    VyArray<RdsTmcElementFI> m_rdsTmcElements;
    VyArray<RdsTmcElementFI> m_filteredRdsTmcElements;
    // Not owned.
    const RegionalSettingsManagerFDNT* m_regionalSettings = nullptr;
};
