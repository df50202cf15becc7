#include "DbAccess/DbAccessFDTA/AttributeAccess/CompositeAttributesFDTA/CompositeAddressAttributesFDTA.h"

#include "DbAccess/DbAccessFDTA/AttributeAccess/AttributeFieldFDTA.h"
#include "Tailor/AssertionHandler.h"

using namespace AttributeIndexFDTA;

void CompositeEndHouseNumberFDTA::AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA&, bool& consumed,
                                               bool& complete)
{
    complete = false;
    const int32_t index = ResolveFieldFDTA(field).m_index;
    if (index == m_startIndex) {
        if (CheckOrder(1, complete)) {
            m_houseNumber = FieldName(field);
            consumed = true;
        }
    } else if (index == I6) {
        if (CheckOrder(2, complete)) {
            m_value6I.Set(field.m_valueInt);
            consumed = true;
            complete = true;
        }
    } else {
        consumed = false;
        complete = true;
    }
}

CompositeAttributeFDTA* CompositeHNRangeFDTA::Part(int part)
{
    switch (part) {
    case 0: return &m_firstRight;
    case 1: return &m_firstLeft;
    case 2: return &m_lastRight;
    default: return &m_lastLeft;
    }
}

void CompositeHNRangeFDTA::AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA& stack, bool& consumed,
                                        bool& complete)
{
    consumed = false;
    complete = false;
    if (CompositeAttributeFDTA* part = CurrentPart()) {
        bool partComplete = false;
        part->AddAttribute(field, stack, consumed, partComplete);
        if (partComplete)
            ClearCurrentPart();
        if (consumed)
            return;
    }
    const int32_t index = ResolveFieldFDTA(field).m_index;
    auto startEnd = [&](uint32_t step, int part) {
        if (!CheckOrder(step, complete))
            return;
        SetCurrentPart(part);
        Part(part)->AddAttribute(field, stack, consumed, complete);
        if (!consumed || complete)
            AssertionFailed("CompositeHNRangeFDTA", 97);
    };
    switch (index) {
    case HS:
        if (CheckOrder(1, complete)) {
            m_valueHS.Set(field.m_valueInt);
            consumed = true;
        }
        break;
    case L4:
        if (CheckOrder(2, complete)) {
            m_valueLeft.Set(field.m_valueInt);
            consumed = true;
        }
        break;
    case R4:
        if (CheckOrder(3, complete)) {
            m_valueRight.Set(field.m_valueInt);
            consumed = true;
        }
        break;
    case RS: startEnd(4, 0); break;
    case LS: startEnd(5, 1); break;
    case RE: startEnd(6, 2); break;
    case LE: startEnd(7, 3); break;
    case RI:
        if (CheckOrder(8, complete)) {
            GDFName name;
            if (NameOfFieldFDTA(field, name))
                m_intermediateRight.Add(name);
            consumed = true;
        }
        break;
    case LI:
        if (CheckOrder(9, complete)) {
            GDFName name;
            if (NameOfFieldFDTA(field, name))
                m_intermediateLeft.Add(name);
            consumed = true;
        }
        break;
    default:
        consumed = false;
        complete = true;
        break;
    }
}

void CompositePostalInfoFDTA::AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA&, bool& consumed,
                                           bool& complete)
{
    complete = false;
    switch (ResolveFieldFDTA(field).m_index) {
    case M5:
        if (CheckOrder(2, complete)) {
            m_postalCode = FieldName(field);
            consumed = true;
        }
        break;
    case S5:
        if (CheckOrder(3, complete)) {
            GDFName name;
            if (NameOfFieldFDTA(field, name))
                m_subCodes.Add(name);
            consumed = true;
            complete = true;
        }
        break;
    default:
        consumed = false;
        complete = true;
        break;
    }
}

void CompositeSingleCodeFDTA::AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA&, bool& consumed,
                                           bool& complete)
{
    complete = false;
    if (ResolveFieldFDTA(field).m_index != m_index) {
        // Only its start field is ever offered to this reader.
        AssertionFailed(m_source, 41);
        consumed = false;
        return;
    }
    if (CheckOrder(2, complete)) {
        m_code = FieldName(field);
        consumed = true;
        complete = true;
    }
}

void CompositeRdsTmcFDTA::AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA&, bool& consumed,
                                       bool& complete)
{
    complete = false;
    switch (ResolveFieldFDTA(field).m_index) {
    case RD:
        if (CheckOrder(1, complete)) {
            m_reference = FieldName(field);
            consumed = true;
        }
        break;
    case G6:
        if (CheckOrder(2, complete)) {
            m_secondText = TextOfFieldFDTA(field);
            m_hasSecondText = true;
            consumed = true;
        }
        break;
    case L1:
        if (CheckOrder(3, complete)) {
            m_value1L.Set(field.m_valueInt);
            consumed = true;
        }
        break;
    default:
        consumed = false;
        complete = true;
        break;
    }
}
