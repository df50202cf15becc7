// The interfaces through which the import drivers read GDF features.
//
// A proxy sits on one record of its feature table at a time and answers questions about it,
// decoding the record's segmented attributes once and caching the answers until the next
// ResetCache. The data flavours implement the interfaces on FeatureProxy (FeatureProxy.h); the
// flavour's FeatureProxyFactory creates them and the caller owns and deletes what it gets.
//
// Slot names. The flavour code names several slots otherwise; the pairs, this name first:
//   LineFeatureProxy  1 GetSpeed = GetAverageSpeed, 4 GetRouteNumber = GetPreferredRouteNumber,
//                     5 GetCountryId = GetCountryCode,
//                     6 GetSmallestUnitPaths = GetAdministrativeContainers,
//                     9 GetExitNumber = GetExtraName, 11 GetTmcElements = GetRdsTmcElements,
//                     12 GetAllTmcElements = GetAllRdsTmcElements;
//   AreaFeatureProxy  1 GetOfficialCodeHierarchy = BuildOfficialCodeHierarchy,
//                     2 GetPsName = GetPostalCode;
//   FeatureProxy      GetAllNames = CollectNameTexts, GetBoundingLineKinds = GetBoundingLineTypes,
//                     ResetCache = Reset.
#pragma once

#include <cstdint>

#include "Import/GeocodingFI/AdministrativeContainerFI.h"
#include "Import/GeocodingFI/SmallestUnitPathFI.h"
#include "Import/TmcFI/RdsTmcElementFI.h"
#include "VyCommon/MrString.h"
#include "VyCommon/VyContainer/VyArray.h"

class GDFName;
class OfficialCodeHierarchy;

class LineFeatureProxy {
public:
    virtual ~LineFeatureProxy() = default;

    // 1: travel speed of the road element in km/h (converted where the country counts in mph).
    virtual uint32_t GetSpeed() = 0;
    // 2: road class 0 (motorway) to 6, as the guidance edge stores it.
    virtual uint32_t GetRoadClass() = 0;
    // 3: drawing category 0 to 7 (7 ferry) of feature classes 4110 and 4130; others are reported.
    virtual uint32_t GetDrawingCategory() = 0;
    // 4: the route number the country's name-type priority ranks first, normalised by the
    // country's regional settings; its type in nameType. Empty and 0 when there is none.
    virtual MrString GetRouteNumber(uint8_t& nameType) = 0;
    // 5: internal country id of the feature's ISO country code.
    virtual uint8_t GetCountryId() = 0;
    // 6: the smallest-unit paths of the areas the road element lies in; northAmerican is set
    // when the paths follow the North-American rule and left untouched otherwise.
    virtual void GetSmallestUnitPaths(VyArray<SmallestUnitPathFIPtr>& paths, uint32_t& northAmerican) = 0;
    // 7, 8: the order-8 and the built-up areas the feature belongs to.
    virtual void GetOrder8Areas(VyArray<AdministrativeContainerFIPtr>& areas) = 0;
    virtual void GetBuiltUpAreas(VyArray<AdministrativeContainerFIPtr>& areas) = 0;
    // 9: true when the road element carries an exit number, written into exitNumber.
    virtual bool GetExitNumber(GDFName& exitNumber) = 0;
    // 10: the road element is part of a motorway.
    virtual bool IsMotorway() = 0;
    // 11: the references of one location table; the array belongs to the proxy and is refilled
    // by the next call.
    virtual VyArray<RdsTmcElementFI>& GetTmcElements(MrString tableVersion, uint8_t countryCode,
                                                     uint8_t tableNumber) = 0;
    // 12: every reference of the feature; belongs to the proxy.
    virtual VyArray<RdsTmcElementFI>& GetAllTmcElements() = 0;
};

class AreaFeatureProxy {
public:
    virtual ~AreaFeatureProxy() = default;

    // 1: the official codes from the country down to this area, the highest first.
    virtual void GetOfficialCodeHierarchy(OfficialCodeHierarchy& hierarchy) = 0;
    // 2: the area's "PS" attribute; false when it has none.
    virtual bool GetPsName(GDFName& name) = 0;
    // 3: the area's official code ("OC"); marked asks for the flavour's marked form.
    virtual void GetOfficialCode(bool marked, GDFName& code) = 0;
};

class ComplexFeatureProxy {
public:
    virtual ~ComplexFeatureProxy() = default;

    // 1: the unit of the feature's speed values.
    virtual bool GetUnitOfMeasurement(GDFName& unit) = 0;
    // 2: as AreaFeatureProxy::GetOfficialCode.
    virtual void GetOfficialCode(bool marked, GDFName& code) = 0;
};

class PointFeatureProxy {
public:
    virtual ~PointFeatureProxy() = default;
};

class RelationshipProxy {
public:
    virtual ~RelationshipProxy() = default;
};

// Creates the proxies of one data flavour; each call returns a new proxy, not yet on a record.
class FeatureProxyFactory {
public:
    virtual ~FeatureProxyFactory() = default;

    virtual LineFeatureProxy* CreateLineFeatureProxy() = 0;
    virtual AreaFeatureProxy* CreateAreaFeatureProxy() = 0;
    virtual ComplexFeatureProxy* CreateComplexFeatureProxy() = 0;
    virtual PointFeatureProxy* CreatePointFeatureProxy() = 0;
    virtual RelationshipProxy* CreateRelationshipProxy() = 0;
};
