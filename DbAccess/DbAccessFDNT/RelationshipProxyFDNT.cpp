/*
 * Keeps two attribute values of a relationship record: the getters load before they answer, and
 * ResetCache must clear both between records, since fields only ever raise the flag.
 */
#include "DbAccess/DbAccessFDNT/RelationshipProxyFDNT.h"

RelationshipProxyFDNT::~RelationshipProxyFDNT() = default;

void RelationshipProxyFDNT::ResetCache()
{
    FeatureProxyFDNT::ResetCache();
    m_gateType.Clear();
    m_attributeV = false;
}

ValidInt RelationshipProxyFDNT::GetGateType()
{
    Load();
    return m_gateType;
}

bool RelationshipProxyFDNT::HasAttributeV()
{
    Load();
    return m_attributeV;
}

void RelationshipProxyFDNT::HandleAttribute(const DbSegAttributeField& field)
{
    if (IsCodeFDNT(field, "#3"))
        m_gateType.Set(field.m_valueInt);
    else if (IsCodeFDNT(field, "&V") && field.m_valueInt == 1)
        m_attributeV = true;
}
