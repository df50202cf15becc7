// The Navteq complex feature proxy: the administrative complex features (country 1111 and its
// subdivisions) of a Navteq GDF database, with the template's names, route numbers, official
// code, "WT" and "BT" (FeatureProxyFDNT.h) and the unit of measurement "+U" (the field's value
// text; a later "+U" replaces an earlier one).
#pragma once

#include "DatabaseInterface/DatabaseGDF/DbComplexFeature.h"
#include "DbAccess/DbAccessFDNT/DbGeneralFDNT/FeatureProxyFDNT.h"

class ComplexFeatureProxyFDNT : public FeatureProxyFDNT<DbComplexFeature, ComplexFeatureProxy> {
public:
    ComplexFeatureProxyFDNT() = default;
    ~ComplexFeatureProxyFDNT() override;

    // The unit (empty without "+U"); true when it is not empty. Nothing is logged.
    bool GetUnitOfMeasurement(GDFName& unit) override;
    void ResetCache() override;

protected:
    void HandleAttribute(const DbSegAttributeField& field) override;

private:
    GDFName m_unitOfMeasurement;
};
