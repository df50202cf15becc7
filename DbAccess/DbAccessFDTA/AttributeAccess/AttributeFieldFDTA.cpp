/*
 * Reads a field's name, text or attribute entry; where a name reference and a value text compete,
 * the reference wins.
 */
#include "DbAccess/DbAccessFDTA/AttributeAccess/AttributeFieldFDTA.h"

bool NameOfFieldFDTA(const DbSegAttributeField& field, GDFName& out)
{
    if (!field.m_name.isNull()) {
        out = GDFName(field.m_name);
        return true;
    }
    if (field.m_valueString.empty())
        return false;
    out = TextOfFieldFDTA(field);
    return true;
}

GDFName TextOfFieldFDTA(const DbSegAttributeField& field)
{
    return GDFName(field.m_valueString.c_str(), "");
}

// Differs from NameOfFieldFDTA for a field with neither reference nor text: it still returns a
// name, built from the empty text, so the caller gets no sign that nothing was there.
GDFName StackNameOfFieldFDTA(const DbSegAttributeField& field)
{
    if (!field.m_name.isNull())
        return GDFName(field.m_name);
    return TextOfFieldFDTA(field);
}

AttributeFDTA ResolveFieldFDTA(const DbSegAttributeField& field)
{
    AttributeFDTA attribute;
    AttributeResolverFDTA::Instance().Resolve(field.m_type.c_str(), attribute);
    return attribute;
}

int32_t IndexOfFieldFDTA(const DbSegAttributeField& field)
{
    return AttributeResolverFDTA::Instance().IndexOf(field.m_type.c_str());
}
