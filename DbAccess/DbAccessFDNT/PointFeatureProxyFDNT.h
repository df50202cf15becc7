// The Navteq point feature proxy: points of interest and city centres of a Navteq GDF database.
//
// Decoded beyond the template (FeatureProxyFDNT.h), codes compared as whole texts; a name text is
// the text of the field's DbName record, or its value text when it has no reference, or empty
// when it has neither; a later field of a code overwrites the earlier value:
//   "$P" population; "$T" capital (value not 0); "ON" the official name text (of the last "ON");
//   "11" street name; "10" house number (the field's own value text); "IM" national importance
//   (1 yes, 2 no, any other value reported at line 115 and the flag kept); "TL" the telephone,
//   digits and "+" only; "BN" brand; "%C" chain id; "$O" the resolver code of the POI type.
// GetPopulation and IsCapital read what a loading getter decoded and do not load themselves.
#pragma once

#include <QString>

#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DbAccess/DbAccessFDNT/DbGeneralFDNT/FeatureProxyFDNT.h"

class PointFeatureProxyFDNT : public FeatureProxyFDNT<DbPointFeature, PointFeatureProxy> {
public:
    PointFeatureProxyFDNT() = default;
    ~PointFeatureProxyFDNT() override;

    void ResetCache() override;

    // Without loading: 0 and false on a record no getter has loaded.
    virtual int GetPopulation();
    virtual bool IsCapital();

    virtual QString GetOfficialNameText();
    virtual QString GetStreetName();
    virtual QString GetHouseNumber();
    virtual bool HasNationalImportance();
    virtual QString GetTelephone();
    virtual QString GetBrandName();
    virtual int GetChainId();
    // -1 without "$O".
    virtual int GetResolverCode();

protected:
    void HandleAttribute(const DbSegAttributeField& field) override;

private:
    int32_t m_population = 0;
    bool m_capital = false;
    QString m_officialNameText;
    QString m_streetName;
    QString m_houseNumber;
    bool m_nationalImportance = false;
    QString m_telephone;
    QString m_brandName;
    int32_t m_chainId = 0;
    int32_t m_resolverCode = -1;
};
