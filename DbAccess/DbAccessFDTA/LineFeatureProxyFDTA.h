// The TeleAtlas line feature proxy: road elements (4110) and ferry connections (4130).
//
// Decoded beyond the template (FeatureProxyFDTA.h), through the composite readers: "ON" official
// names, "AN" and every unlisted code alternate names, "RN" route numbers, "RD" RDS-TMC
// references, "HS" the house-number range, "4O" street codes, "7I" street identifiers, "5M"/"5S"
// postal informations. Every other field goes on the attribute stack. Each composite start gets
// a new reader of its own; once the walk has ended the readers become names, route numbers (with
// the route level of the country's regional settings; none without ISO country code) and RDS-TMC
// elements (a reference the element does not accept is reported and left out).
//
// The classifications (speed, road class, drawing category, motorway, routability, merging)
// read the record only: RoadClassificationFDTA.h with the proxy's world region and the speed
// unit of the feature's country. So do the country code and the related-area getters.
//
// The administrative walks (GetAdministrativeContainers) give the smallest-unit paths of a road
// element: in the USA and Canada from its locality references, elsewhere from the order-8 areas
// and the finer areas (order 9, built-up, class 9200) it is related to.
//
// Reports name the source "LineFeatureProxyFDTA".
//
//     LineFeatureProxyFDTA line;
//     line.Reset();
//     if (line.m_cursor.at(ref) != nullptr && line.IsRoutable()) ...
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DbAccess/DbAccessFDTA/AdministrativeContainerFDTA.h"
#include "DbAccess/DbAccessFDTA/AttributeAccess/CompositeAttributesFDTA/CompositeAddressAttributesFDTA.h"
#include "DbAccess/DbAccessFDTA/AttributeAccess/CompositeAttributesFDTA/CompositeNameAttributesFDTA.h"
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFDTA.h"
#include "Import/TmcFI/RdsTmcElementFI.h"

class RegionalSettingsManagerFDTA;

class LineFeatureProxyFDTA : public FeatureProxyFDTA<DbLineFeature, LineFeatureProxy> {
public:
    // The world region is read from the open GDF database.
    LineFeatureProxyFDTA();
    // The world region as given (for callers that keep many proxies over one database).
    explicit LineFeatureProxyFDTA(int32_t worldRegion);
    ~LineFeatureProxyFDTA() override;

    // Forgets the current record's decoded values (the names, route numbers, composites, house
    // number range and RDS-TMC elements, and the country code); then position m_cursor.
    void Reset() { ResetCache(); }
    void ResetCache() override;

    // --- Classifications of the record (no attribute is decoded) ---
    // km/h (converted from mph where the country counts in miles).
    uint32_t GetAverageSpeed();
    uint32_t GetRoadClass() override;
    uint32_t GetDrawingCategory() override;
    bool IsMotorway() override;
    // A road element or ferry connection that is not a back road.
    bool IsRoutable();
    // This feature and other, meeting at node, may form one routing edge. Both proxies must be
    // on their records.
    bool CanMergeWith(LineFeatureProxyFDTA& other, const dbReference<DbPointFeature>& node);
    // Whether other may continue this feature's guidance edge: never for TeleAtlas data, every
    // line feature gets a guidance edge of its own.
    bool HasSameGuidanceAttributes(LineFeatureProxyFDTA& other);
    // Always false in this flavour (no tunnel / auxiliary marking).
    virtual bool GetAuxiliaryFlag();

    // --- Names and route numbers ---
    // The route number the country's name-type priorities rank first (road elements only),
    // normalised by the country's regional settings; its type in type. Empty and 0 when none.
    MrString GetPreferredRouteNumber(unsigned char& type);
    // Always false; out untouched.
    bool GetExtraName(GDFName& out);

    // --- Country ---
    // DbCountryCode::GetIdByISO3Code of m_isoCountryCode, computed once per record.
    int GetCountryCode();
    // Who answers GetCountryCode instead of DbCountryCode::GetIdByISO3Code (for a proxy used on
    // a thread that must not reach the cluster database itself); unset: the lookup itself.
    void SetCountryCodeLookup(std::function<int(const std::string&)> lookup) { m_countryLookup = std::move(lookup); }

    // --- RDS-TMC ---
    // The elements of one location table (country code and table number); an element that
    // carries a table version is taken only when it equals text ignoring case. The list belongs to
    // the proxy and is refilled by the next call.
    VyArray<RdsTmcElementFI>& GetRdsTmcElements(MrString text, unsigned char countryCode, unsigned char tableNumber);
    VyArray<RdsTmcElementFI>& GetAllRdsTmcElements();

    // --- Areas and smallest-unit paths (the record only, except the walks) ---
    // Appends the containers of the areas related by 1001 (class 1119), 1011 (3110), 1003 (9200)
    // and 9501 (1120).
    void GetOrder8Areas(VyArray<AdministrativeContainerFIPtr>& out) override;
    void GetBuiltUpAreas(VyArray<AdministrativeContainerFIPtr>& out) override;
    virtual void GetClass9200Areas(VyArray<AdministrativeContainerFIPtr>& out);
    void GetOrder9Areas(VyArray<AdministrativeContainerFIPtr>& out);
    // Appends the smallest-unit paths (SmallestUnitPathFDTA) of the road element; northAmerica
    // becomes true for a road element of the USA or Canada and is left as it is otherwise.
    void GetAdministrativeContainers(VyArray<SmallestUnitPathFIPtr>& out, bool& northAmerica);
    // Appends the postal informations of the record that fit the container (its first flag byte).
    void CollectPostalInfos(VyArray<CompositePostalInfoFDTA>& out, AdministrativeContainerFDTA& container);

    // The house-number range of the record (decodes the attributes).
    const CompositeHNRangeFDTA& GetHouseNumberRange();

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
    void OnAttributesLoaded() override;
    void HandleAttribute(const DbSegAttributeField& field) override;
    // The relationships the European walk reads (GetOrder8Areas and the finer areas).
    void NoteReadAhead(const DbLineFeature& record, std::vector<oid_t>& related) override;
    void ReadRelatedAhead(std::vector<oid_t>& related, std::vector<oid_t>& attributes) override;

private:
    // The speed unit of the record's country.
    bool CountsInMiles();
    template <class Result, class Classify> Result ClassifyRecord(int line, Result fallback, Classify&& classify);
    void BuildRouteNumbers();
    void BuildRdsTmcElements();
    void EuropeanWalk(VyArray<SmallestUnitPathFIPtr>& out);
    void NorthAmericanWalk(VyArray<SmallestUnitPathFIPtr>& out);
    void CollectRelated(uint16_t relationshipCode, int32_t featureClass, VyArray<AdministrativeContainerFIPtr>& out);

    int m_countryCode = 0;
    bool m_countryCodeComputed = false;
    VyArrayExtL<CompositeOfficialNameFDTA> m_officialNameComposites;
    VyArrayExtL<CompositeAlternateNameFDTA> m_alternateNameComposites;
    VyArrayExtL<CompositeRouteNumberInfoFDTA> m_routeNumberComposites;
    VyArrayExtL<CompositeStreetIdFDTA> m_streetIdComposites;
    VyArrayExtL<CompositeStreetCodeFDTA> m_streetCodeComposites;
    VyArrayExtL<CompositePostalInfoFDTA> m_postalInfoComposites;
    VyArrayExtL<CompositeRdsTmcFDTA> m_rdsTmcComposites;
    VyArray<RdsTmcElementFI> m_rdsTmcElements;
    VyArray<RdsTmcElementFI> m_filteredRdsTmcElements;
    CompositeHNRangeFDTA m_houseNumberRange;
    // Not owned.
    const RegionalSettingsManagerFDTA* m_regionalSettings = nullptr;
    int32_t m_worldRegion = 0;
    std::function<int(const std::string&)> m_countryLookup;
};
