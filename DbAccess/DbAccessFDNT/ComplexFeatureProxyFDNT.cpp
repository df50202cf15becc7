/*
 * Stores the "+U" text while the base decodes a record, so the getter first makes sure decoding
 * has run; ResetCache clears it, or the previous record's unit would remain.
 */
#include "DbAccess/DbAccessFDNT/ComplexFeatureProxyFDNT.h"

ComplexFeatureProxyFDNT::~ComplexFeatureProxyFDNT() = default;

void ComplexFeatureProxyFDNT::ResetCache()
{
    FeatureProxyFDNT::ResetCache();
    m_unitOfMeasurement = GDFName("", "");
}

bool ComplexFeatureProxyFDNT::GetUnitOfMeasurement(GDFName& unit)
{
    Load();
    unit = m_unitOfMeasurement;
    return m_unitOfMeasurement.Text().GetLength() > 0;
}

void ComplexFeatureProxyFDNT::HandleAttribute(const DbSegAttributeField& field)
{
    if (IsCodeFDNT(field, "+U"))
        m_unitOfMeasurement = GDFName(field.m_valueString.c_str(), "");
}
