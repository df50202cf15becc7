// The Navteq relationship proxy: the template's values (FeatureProxyFDNT.h) and two attributes of
// its own, the gate type "#3" of a gate relationship (a later field wins) and the "&V" flag, set
// by a "&V" field of value 1 (another value leaves it as it is).
#pragma once

#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DbAccess/DbAccessFDNT/DbGeneralFDNT/FeatureProxyFDNT.h"

class RelationshipProxyFDNT : public FeatureProxyFDNT<DbRelationship, RelationshipProxy> {
public:
    RelationshipProxyFDNT() = default;
    ~RelationshipProxyFDNT() override;

    void ResetCache() override;
    // The "#3" value; absent when the relationship has none.
    ValidInt GetGateType();
    virtual bool HasAttributeV();

protected:
    void HandleAttribute(const DbSegAttributeField& field) override;

private:
    ValidInt m_gateType;
    bool m_attributeV = false;
};
