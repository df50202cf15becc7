// The TeleAtlas area feature proxy: names, postal code ("PS"), postal informations ("5M" runs),
// official code and official code hierarchy of one DbAreaFeature; and the members with which the
// TeleAtlas line proxy assigns a road element to its areas.
//
// Decoded beyond the template (FeatureProxyFDTA.h): "AN" and every unlisted code (alternate
// names), "ON" (official names), "PS" (the value text), "5M" (starts a postal information);
// every other field goes on the attribute stack.
//
// GetOfficialCodeHierarchy walks from the area up to the country:
//   1119  its level, then the complex feature it is used in;
//   1120  its level, then the order-8 unit related by 9503 (area or complex feature);
//   3110  its level, then the order-8 unit related by 1007;
//   complex features: their level, then their first parent.
// The walk ends (reported) at another area class, a missing parent or related unit, and a feature
// it has visited already; the levels gathered stay. "9999" Great Britain goes above "GBR".
// Reports name the source "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA".
#pragma once

#include <cstdint>

#include "DatabaseInterface/DatabaseGDF/DbAreaFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbComplexFeature.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DbAccess/DbAccessFDTA/AttributeAccess/CompositeAttributesFDTA/CompositeAddressAttributesFDTA.h"
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFDTA.h"
#include "DbAccess/DbGeneral/AreaRelatedAreaCache.h"

class DbRelationship;

class AreaFeatureProxyFDTA : public FeatureProxyFDTA<DbAreaFeature, AreaFeatureProxy> {
public:
    // The sub-area kinds of the road-element walk: the class of the sub-area, the relationship
    // that ties it to its order-8 area, and the kind its container gets.
    enum SubAreaVariant { SubArea1120 = 1, SubArea3110 = 2, SubArea9200 = 3 };

    AreaFeatureProxyFDTA() = default;
    ~AreaFeatureProxyFDTA() override;

    void GetOfficialCodeHierarchy(OfficialCodeHierarchy& hierarchy) override;
    // The "PS" value; false (reported, line 219) when the area has none.
    bool GetPsName(GDFName& name) override;
    void ResetCache() override;
    const VyArray<CompositePostalInfoFDTA>& GetPostalInfos();

    // Appends the containers of the areas and complex features of featureClass that take part in
    // the relationships of relationshipCode among uses; first flag byte: the relationship's "8D".
    // The attributes and class codes are read through the cache when one is given.
    static void CollectRelatedContainers(const dbArray<DbRelationshipUse>& uses, uint16_t relationshipCode,
                                         int32_t featureClass, VyArray<AdministrativeContainerFIPtr>& out,
                                         GdfReadCache* cache = nullptr);
    // The same for the current record and class 1119.
    void CollectRelatedOrder8Containers(uint16_t relationshipCode, VyArray<AdministrativeContainerFIPtr>& out);

    // Sets the flag at the container's position in list (reported, line 466, when it is not there).
    static void MarkContainerUsed(const AdministrativeContainerFIPtr& container,
                                  const VyArray<AdministrativeContainerFIPtr>& list, VyArray<uint8_t>& flags);
    // For an order-8 area no finer area covered: paths with this area as level-3 unit, one per
    // postal info (one without when there is none).
    void AppendSmallestUnitPaths(const VyArray<CompositePostalInfoFDTA>& postalInfos,
                                 VyArray<SmallestUnitPathFIPtr>& out);
    // The same for the area of the reference (which the caller knows to exist).
    static void AppendSmallestUnitPaths(const dbReference<DbAreaFeature>& area,
                                        const VyArray<CompositePostalInfoFDTA>& postalInfos,
                                        VyArray<SmallestUnitPathFIPtr>& out);
    // For the sub-area under the cursor: a path per order-8 area of the road element the sub-area
    // is related to (and per postal info), the order-8 unit as level 3 and the sub-area as level 2;
    // marks those order-8 areas used.
    void AppendSubAreaPaths(SubAreaVariant variant, const VyArray<CompositePostalInfoFDTA>& postalInfos,
                            const VyArray<AdministrativeContainerFIPtr>& order8, VyArray<uint8_t>& order8Flags,
                            VyArray<SmallestUnitPathFIPtr>& out);

    // The related-container cache of a variant on the calling thread (each thread has its own);
    // its lists are kept for areas with more than 5 related order-8 units. The caches belong to
    // one import run: ClearSubAreaCaches empties those of every thread when an import starts.
    static AreaRelatedAreaCache& SubAreaCache(SubAreaVariant variant);
    static void ClearSubAreaCaches();

    // The class code of an area or complex feature alone, for lookups that need no more of it.
    static const dbFieldSet<DbAreaFeature>& ClassCodeField();
    static const dbFieldSet<DbComplexFeature>& ComplexClassCodeField();
    // What CollectRelatedContainers reads of a relationship: its parts and attributes.
    static const dbFieldSet<DbRelationship>& RelationshipFields();

protected:
    void HandleAttribute(const DbSegAttributeField& field) override;

private:
    GDFName m_postalCode;
    VyArray<CompositePostalInfoFDTA> m_postalInfos;
};
