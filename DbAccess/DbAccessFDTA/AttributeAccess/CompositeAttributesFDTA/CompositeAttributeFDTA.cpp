/*
 * Keeps the fields of a reader in order through its step counter and moves field contents into
 * stack entries and name slots.
 */
#include "DbAccess/DbAccessFDTA/AttributeAccess/CompositeAttributesFDTA/CompositeAttributeFDTA.h"

#include "DbAccess/DbAccessFDTA/AttributeAccess/AttributeFieldFDTA.h"

bool CompositeAttributeFDTA::CheckOrder(uint32_t step, bool& complete, bool allowed)
{
    if (m_step <= step && allowed) {
        // From stored step 0, a field of step 4 raises it to 1 only, so fields of steps 1 to 3 may
        // still follow.
        if (m_step < step)
            ++m_step;
        return true;
    }
    complete = true;
    return false;
}

void CompositeAttributeFDTA::PushField(const AttributeFDTA& attribute, const DbSegAttributeField& field,
                                       AttributeStackFDTA& stack)
{
    stack.Add(AttributeStackDataFDTA(attribute, GDFName(), field.m_valueInt, 0, false));
}

void CompositeAttributeFDTA::SetFieldName(const DbSegAttributeField& field, GDFName& slot)
{
    if (!NameOfFieldFDTA(field, slot))
        slot = GDFName();
}
