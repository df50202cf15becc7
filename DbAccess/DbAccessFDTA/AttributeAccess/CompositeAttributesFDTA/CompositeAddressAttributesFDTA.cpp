/*
 * Sorts a run of address and code fields into readers that each hold one logical attribute. An
 * AddAttribute looks up the index of the field, lets the inherited step check decide whether it
 * still fits, and stores the value only when it does. The house number range nests: an open end
 * reader sees each field first, and the range then tries what that reader turned down. Nothing
 * here sets a stored step back, so a new run needs a fresh reader.
 */
#include "DbAccess/DbAccessFDTA/AttributeAccess/CompositeAttributesFDTA/CompositeAddressAttributesFDTA.h"

#include "DbAccess/DbAccessFDTA/AttributeAccess/AttributeFieldFDTA.h"
#include "Tailor/AssertionHandler.h"

using namespace AttributeIndexFDTA;

// The start code moves the stored step from 0 to 1 and "6I" from 1 to 2, after which another start
// code (step 1) is refused. A start code repeated before "6I" still passes and replaces the house
// number.
void CompositeEndHouseNumberFDTA::AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA&, bool& consumed,
                                               bool& complete)
{
    complete = false;
    const int32_t index = IndexOfFieldFDTA(field);
    if (index == m_startIndex) {
        if (TakeInOrder(1, consumed, complete))
            SetFieldName(field, m_houseNumber);
    } else if (index == I6) {
        if (TakeClosing(2, consumed, complete))
            m_value6I.Set(field.m_valueInt);
    } else {
        consumed = false;
        complete = true;
    }
}

CompositeAttributeFDTA* CompositeHNRangeFDTA::Part(int part)
{
    switch (part) {
    case 0:
        return &m_firstRight;
    case 1:
        return &m_firstLeft;
    case 2:
        return &m_lastRight;
    default:
        return &m_lastLeft;
    }
}

void CompositeHNRangeFDTA::AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA& stack, bool& consumed,
                                        bool& complete)
{
    consumed = false;
    complete = false;
    if (CompositeAttributeFDTA* part = CurrentPart()) {
        // The nested reader gets a completion flag of its own, so an end house number that closes
        // on "6I" does not close the whole range.
        bool partComplete = false;
        part->AddAttribute(field, stack, consumed, partComplete);
        if (partComplete)
            ClearCurrentPart();
        if (consumed)
            return;
    }
    // A field the nested reader refused arrives here: an "LS" right after "RS" closes the right
    // end and then opens the left one.
    const int32_t index = IndexOfFieldFDTA(field);
    auto startEnd = [&](uint32_t step, int part) {
        if (!CheckOrder(step, complete))
            return;
        SetCurrentPart(part);
        Part(part)->AddAttribute(field, stack, consumed, complete);
        if (!consumed || complete)
            AssertionFailed("CompositeHNRangeFDTA", 97);
    };
    // The stored step grows by at most one per accepted field: "RS" on a fresh range gives 1, so
    // "HS" would still pass. Once "LI" has raised it to 9, an "RI" (step 8) closes the range.
    switch (index) {
    case HS:
        if (TakeInOrder(1, consumed, complete))
            m_valueHS.Set(field.m_valueInt);
        break;
    case L4:
        if (TakeInOrder(2, consumed, complete))
            m_valueLeft.Set(field.m_valueInt);
        break;
    case R4:
        if (TakeInOrder(3, consumed, complete))
            m_valueRight.Set(field.m_valueInt);
        break;
    case RS:
        startEnd(4, 0);
        break;
    case LS:
        startEnd(5, 1);
        break;
    case RE:
        startEnd(6, 2);
        break;
    case LE:
        startEnd(7, 3);
        break;
    case RI:
        if (TakeInOrder(8, consumed, complete))
            AppendNameOfFieldFDTA(field, m_intermediateRight);
        break;
    case LI:
        if (TakeInOrder(9, consumed, complete))
            AppendNameOfFieldFDTA(field, m_intermediateLeft);
        break;
    default:
        Refuse(consumed, complete);
        break;
    }
}

void CompositePostalInfoFDTA::AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA&, bool& consumed,
                                           bool& complete)
{
    complete = false;
    switch (IndexOfFieldFDTA(field)) {
    case M5:
        if (TakeInOrder(2, consumed, complete))
            SetFieldName(field, m_postalCode);
        break;
    case S5:
        // "5S" closes at once, so an owner that drops closed readers gets at most one sub code in
        // each.
        if (TakeClosing(3, consumed, complete)) {
            AppendNameOfFieldFDTA(field, m_subCodes);
        }
        break;
    default:
        Refuse(consumed, complete);
        break;
    }
}

void CompositeSingleCodeFDTA::AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA&, bool& consumed,
                                           bool& complete)
{
    complete = false;
    if (IndexOfFieldFDTA(field) != m_index) {
        // Only its start field is ever offered to this reader.
        AssertionFailed(m_source, 41);
        consumed = false;
        return;
    }
    if (TakeClosing(2, consumed, complete))
        SetFieldName(field, m_code);
}

void CompositeRdsTmcFDTA::AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA&, bool& consumed,
                                       bool& complete)
{
    complete = false;
    switch (IndexOfFieldFDTA(field)) {
    case RD:
        if (TakeInOrder(1, consumed, complete))
            SetFieldName(field, m_reference);
        break;
    case G6:
        if (TakeInOrder(2, consumed, complete)) {
            // The flag is kept beside the text so that a field with an empty text still counts as
            // seen.
            m_secondText = TextOfFieldFDTA(field);
            m_hasSecondText = true;
        }
        break;
    case L1:
        if (TakeInOrder(3, consumed, complete))
            m_value1L.Set(field.m_valueInt);
        break;
    default:
        Refuse(consumed, complete);
        break;
    }
}
