// The TeleAtlas point feature proxy: junctions, city centres and points of interest.
//
// Decoded beyond the template (FeatureProxyFDTA.h), texts from the field's DbName record (or its
// value text when it has no reference):
//   "AN" and every unlisted code: alternate names; "ON": official names, and the official name
//   text (of the last "ON"); "BN" brand; "9H" house number; "9D" city; "6T" street; "TL" the
//   telephone, digits and "+" only; "9E" capital of the country when 0; "IM" national
//   importance (1 yes, 2 no, others reported at line 130); "6B" population class; "9F" the
//   resolver code of the POI type (-1 without).
// Every other field goes on the attribute stack.
#pragma once

#include <QString>

#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DbAccess/DbAccessFDTA/AdministrativeContainerFDTA.h"
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFDTA.h"

class PointFeatureProxyFDTA : public FeatureProxyFDTA<DbPointFeature, PointFeatureProxy> {
public:
    PointFeatureProxyFDTA() = default;
    ~PointFeatureProxyFDTA() override;

    void ResetCache() override;

    virtual QString GetOfficialNameText();
    virtual QString GetStreetName();
    virtual QString GetHouseNumber();
    virtual bool HasNationalImportance();
    virtual QString GetTelephone();
    virtual QString GetBrandName();
    virtual int GetResolverCode();
    virtual QString GetCityName();
    ValidInt GetPopulationClass();
    bool IsCountryCapital();

    // The area or complex feature of the first 1006 relationship of the current record (its first
    // part), as a new container the caller owns; null when there is none. Reads the record only.
    AdministrativeContainerFDTA* GetAdministrativeContainer();

protected:
    void HandleAttribute(const DbSegAttributeField& field) override;

private:
    bool m_countryCapital = false;
    ValidInt m_populationClass;
    QString m_officialNameText;
    QString m_streetName;
    QString m_houseNumber;
    bool m_nationalImportance = false;
    QString m_telephone;
    QString m_brandName;
    QString m_cityName;
    int32_t m_resolverCode = -1;
};
