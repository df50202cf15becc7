/*
 * Sorts name, route number and destination fields into readers. The code of a field picks the
 * case, its step decides whether it still fits, and the value then lands in a member, in a nested
 * reader or on the stack handed in by the owner. A "7G" goes to a route directional that closes on
 * any field, so its completion is kept from the outer reader. A connecting info passes "6W", and a
 * destination info "RN", to a route number info; only the latter keeps it current for the fields
 * that follow.
 */
#include "DbAccess/DbAccessFDTA/AttributeAccess/CompositeAttributesFDTA/CompositeNameAttributesFDTA.h"

#include "DbAccess/DbAccessFDTA/AttributeAccess/AttributeFieldFDTA.h"
#include "Tailor/AssertionHandler.h"

using namespace AttributeIndexFDTA;

namespace {

// Hands a "7G" field to a route directional that must close on it.
void OfferDirection(CompositeRouteDirectionalFDTA& directional, const DbSegAttributeField& field,
                    AttributeStackFDTA& stack, bool& consumed, bool& complete, const char* source, int line)
{
    directional.AddAttribute(field, stack, consumed, complete);
    if (!complete)
        AssertionFailed(source, line);
    // The closing concerns the directional alone, so the outer reader stays open, and the field
    // counts as taken even if it was refused. On a second "7G" the first direction therefore stays
    // and the new value is dropped.
    consumed = true;
    complete = false;
}

} // namespace

void CompositeRouteDirectionalFDTA::AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA&, bool& consumed,
                                                 bool& complete)
{
    complete = false;
    if (IndexOfFieldFDTA(field) == G7) {
        // The first valid direction wins: a further "7G" fails the check and leaves consumed as
        // the caller passed it.
        if (CheckOrder(2, complete, !m_direction.IsValid())) {
            m_direction.Set(field.m_valueInt);
            consumed = true;
        }
    } else {
        consumed = false;
    }
    complete = true;
}

void CompositeOfficialNameFDTA::AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA& stack,
                                             bool& consumed, bool& complete)
{
    const AttributeFDTA attribute = ResolveFieldFDTA(field);
    complete = false;
    switch (attribute.m_index) {
    case ON:
        // A second official name starts a composite of its own: it never overwrites the first.
        if (GetStep() > 0)
            Refuse(consumed, complete);
        else if (TakeInOrder(2, consumed, complete))
            SetFieldName(field, m_name);
        break;
    // "7G" and "7V" share step 3 and may come in either order: "ON" gives 1, "7V" 2, "7G" 3,
    // another "7V" stays at 3, and "7A" (step 4) closes.
    case G7:
        if (CheckOrder(3, complete))
            OfferDirection(m_routeDirectional, field, stack, consumed, complete, "CompositeOfficialNameFDTA", 61);
        break;
    case A7:
        if (TakeClosing(4, consumed, complete))
            m_value7A.Set(field.m_valueInt);
        break;
    case V7:
        if (TakeInOrder(3, consumed, complete))
            PushField(attribute, field, stack);
        break;
    default:
        Refuse(consumed, complete);
        break;
    }
}

void CompositeAlternateNameFDTA::AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA&, bool& consumed,
                                              bool& complete)
{
    complete = false;
    switch (IndexOfFieldFDTA(field)) {
    case AN:
        if (TakeInOrder(2, consumed, complete))
            SetFieldName(field, m_name);
        break;
    // "7B" finishes the name even when no "AN" came before it, since stored step 0 is not above 3.
    case B7:
        if (TakeClosing(3, consumed, complete))
            m_value7B.Set(field.m_valueInt);
        break;
    default:
        Refuse(consumed, complete);
        break;
    }
}

void CompositeRouteNumberInfoFDTA::AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA& stack,
                                                bool& consumed, bool& complete)
{
    const AttributeFDTA attribute = ResolveFieldFDTA(field);
    complete = false;
    switch (attribute.m_index) {
    // After "RN" (1) and "6W" (2) another "RN" is out of order: it closes this info unconsumed,
    // and the owner can start the next route number with it.
    case RN:
        if (TakeInOrder(1, consumed, complete))
            SetFieldName(field, m_routeNumber);
        break;
    case W6:
        if (TakeInOrder(2, consumed, complete))
            m_routeNumberType.Set(field.m_valueInt);
        break;
    case G7:
        if (CheckOrder(3, complete))
            OfferDirection(m_routeDirectional, field, stack, consumed, complete, "CompositeRouteNumberInfoFDTA", 123);
        break;
    case V7:
        if (TakeInOrder(3, consumed, complete))
            PushField(attribute, field, stack);
        break;
    case K1:
        if (TakeClosing(4, consumed, complete))
            m_value1K.Set(field.m_valueInt);
        break;
    default:
        Refuse(consumed, complete);
        break;
    }
}

void CompositeRouteNumberConnectingInfoFDTA::AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA& stack,
                                                          bool& consumed, bool& complete)
{
    const AttributeFDTA attribute = ResolveFieldFDTA(field);
    complete = false;
    if (OfferToCurrentPart(field, stack, consumed, complete))
        return;
    switch (attribute.m_index) {
    // The number goes to the owner's stack as an integer; m_routeNumberInfo gets only the "6W"
    // type.
    case RN:
        if (TakeInOrder(1, consumed, complete))
            PushField(attribute, field, stack);
        break;
    case W6:
        if (CheckOrder(1, complete)) {
            // The route number info keeps the value as its type; this reader stays open.
            SetCurrentPart(0);
            m_routeNumberInfo.AddAttribute(field, stack, consumed, complete);
            ClearCurrentPart();
            consumed = true;
            complete = false;
        }
        break;
    // Repeated "6K" fields add up: after "RN" (1) the first gives 2 and later ones stay at 2. From
    // then on "RN" or "6W" closes the reader.
    case K6:
        if (TakeInOrder(2, consumed, complete))
            m_values.Add(ValidInt(field.m_valueInt, true));
        break;
    default:
        Refuse(consumed, complete);
        break;
    }
}

void CompositeDestinationInfoFDTA::AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA& stack,
                                                bool& consumed, bool& complete)
{
    const AttributeFDTA attribute = ResolveFieldFDTA(field);
    complete = false;
    if (OfferToCurrentPart(field, stack, consumed, complete))
        return;
    // store runs only for a field in order, so a refused field leaves the kept values as they
    // were.
    auto take = [&](uint32_t step, auto&& store) {
        if (TakeInOrder(step, consumed, complete))
            store();
    };
    switch (attribute.m_index) {
    case J4:
        take(1, [&] { m_value4J.Set(field.m_valueInt); });
        break;
    case K4:
        take(2, [&] { m_value4K.Set(field.m_valueInt); });
        break;
    case M4:
        take(3, [&] { m_value4M.Set(field.m_valueInt); });
        break;
    case RN:
        // A valid route number blocks a second one: an "RN" that gets this far then closes the
        // reader, even if step 4 would fit.
        if (CheckOrder(4, complete, !m_routeNumberInfo.m_routeNumber.IsValid())) {
            SetCurrentPart(0);
            m_routeNumberInfo.AddAttribute(field, stack, consumed, complete);
            if (complete)
                ClearCurrentPart();
            if (!consumed)
                AssertionFailed("CompositeDestinationInfoFDTA", 187);
        }
        break;
    // The codes from here to "6T" share step 4, so they may come in any order, and a repeat
    // replaces the earlier value. After "4J", "4K", "4M" and "4G" the stored step is 4, and a new
    // "4J" closes the reader.
    case G4:
        take(4, [&] { SetFieldName(field, m_name4G); });
        break;
    case E4:
        take(4, [&] { SetFieldName(field, m_name4E); });
        break;
    case I4:
        take(4, [&] { SetFieldName(field, m_name4I); });
        break;
    case H4:
        take(4, [&] { m_value4H.Set(field.m_valueInt); });
        break;
    case D9:
        take(4, [&] { SetFieldName(field, m_name9D); });
        break;
    case T6:
        take(4, [&] { SetFieldName(field, m_name6T); });
        break;
    case K6:
        if (TakeClosing(5, consumed, complete))
            m_value6K.Set(field.m_valueInt);
        break;
    default:
        Refuse(consumed, complete);
        break;
    }
}
