// The TeleAtlas complex feature proxy: the administrative complex features (country 1111 and its
// subdivisions) and the complex intersections (4145).
//
// Decoded beyond the template (FeatureProxyFDTA.h): "AN" and every unlisted code (alternate
// names), "ON" (official names), "4F", "IT", and "1F" (1 "KPH", 2 "MPH"); every other field is
// dropped.
//
// BuildOfficialCodeHierarchy prepends one level per complex feature from the current one up its
// first parents to the country ("9999" Great Britain above "GBR"). The walk ends at a feature
// without parent, and at a feature it has already visited (reported).
#pragma once

#include "DatabaseInterface/DatabaseGDF/DbComplexFeature.h"
#include "DbAccess/DbAccessFDTA/AttributeAccess/CompositeAttributesFDTA/CompositeAddressAttributesFDTA.h"
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFDTA.h"
#include "DbAccess/DbGeneral/GreatBritainLevel.h"

class ComplexFeatureProxyFDTA : public FeatureProxyFDTA<DbComplexFeature, ComplexFeatureProxy> {
public:
    ComplexFeatureProxyFDTA() = default;
    ~ComplexFeatureProxyFDTA() override;

    // The speed unit; "KPH" (and a log line) when the feature has none. Always true.
    bool GetUnitOfMeasurement(GDFName& unit) override;
    void ResetCache() override;

    void BuildOfficialCodeHierarchy(OfficialCodeHierarchy& hierarchy);
    ValidInt& GetAttribute4F();
    ValidInt& GetAttributeIT();
    // One path per postal info (one without postal info when there is none), all sharing one
    // level-3 container of this complex feature.
    void AppendSmallestUnitPaths(const VyArray<CompositePostalInfoFDTA>& postalInfos,
                                 VyArray<SmallestUnitPathFIPtr>& paths);
    // The same for the complex feature of the reference (which the caller knows to exist).
    static void AppendSmallestUnitPaths(const dbReference<DbComplexFeature>& complex,
                                        const VyArray<CompositePostalInfoFDTA>& postalInfos,
                                        VyArray<SmallestUnitPathFIPtr>& paths);

protected:
    void HandleAttribute(const DbSegAttributeField& field) override;

private:
    GDFName m_unitOfMeasurement;
    ValidInt m_attribute4F;
    ValidInt m_attributeIT;
};
