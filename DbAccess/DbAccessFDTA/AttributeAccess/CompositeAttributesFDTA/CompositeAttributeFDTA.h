// The protocol of the TeleAtlas composite attribute readers.
//
// One logical attribute (a name with its direction, a route number with its parts, a house
// number range, ...) is stored as a run of consecutive segmented-attribute fields. Its owner (a
// proxy) offers each field in stored order to the reader that is current for it:
//
//     bool consumed = false, complete = false;
//     reader.AddAttribute(field, stack, consumed, complete);
//     if (complete) current = nullptr;      // the reader takes nothing more
//     if (consumed) return;                 // the field belonged to the reader
//     ... otherwise the field is the owner's (it may start the next reader)
//
// A field that closes a reader without being consumed belongs to whatever comes next. Each
// reader keeps a step counter: CheckOrder accepts a field whose step is not below the stored step
// and then advances the stored step by one; a field out of order closes the reader.
//
// Readers are plain values: owners keep them in arrays, copy them and embed them in other
// readers. A reader with nested readers names the current one by its number (Part), so a copy
// continues with its own nested reader.
#pragma once

#include <cstdint>

#include "DatabaseInterface/DatabaseGDF/DBHelper/GDFName.h"
#include "DatabaseInterface/DatabaseGDF/DbGDFStructures.h"
#include "DbAccess/DbAccessFDTA/AttributeAccess/AttributeResolverFDTA.h"
#include "VyCommon/VyContainer/VyArray.h"

// One plain attribute kept by its owner for later use.
class AttributeStackDataFDTA {
public:
    AttributeStackDataFDTA() = default;
    AttributeStackDataFDTA(const AttributeFDTA& attribute, const GDFName& name, int32_t value, int32_t secondValue,
                           bool flag)
        : m_attribute(attribute), m_name(name), m_value(value), m_secondValue(secondValue), m_flag(flag)
    {
    }
    AttributeStackDataFDTA(const AttributeStackDataFDTA&) = default;
    AttributeStackDataFDTA& operator=(const AttributeStackDataFDTA&) = default;
    virtual ~AttributeStackDataFDTA() = default;

    AttributeFDTA m_attribute;
    GDFName m_name;
    int32_t m_value = 0;
    int32_t m_secondValue = 0;
    bool m_flag = false;
};

typedef VyArray<AttributeStackDataFDTA> AttributeStackFDTA;

class CompositeAttributeFDTA {
public:
    CompositeAttributeFDTA() = default;
    CompositeAttributeFDTA(const CompositeAttributeFDTA&) = default;
    CompositeAttributeFDTA& operator=(const CompositeAttributeFDTA&) = default;
    virtual ~CompositeAttributeFDTA() = default;

    // Offers one field; consumed must be false on entry.
    virtual void AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA& stack, bool& consumed,
                              bool& complete) = 0;

    // The order guard: true when the stored step is at most step and allowed holds (the stored
    // step then grows by one when it is below step); otherwise complete becomes true.
    bool CheckOrder(uint32_t step, bool& complete, bool allowed = true);

    uint32_t GetStep() const { return m_step; }
    // The nested reader that receives fields first; null when none.
    CompositeAttributeFDTA* CurrentPart() { return m_currentPart < 0 ? nullptr : Part(m_currentPart); }

protected:
    // The nested reader of a number; readers with nested readers override it.
    virtual CompositeAttributeFDTA* Part(int) { return nullptr; }
    void SetCurrentPart(int part) { m_currentPart = part; }
    void ClearCurrentPart() { m_currentPart = -1; }
    // CheckOrder; a field in order is consumed. True when it was.
    bool TakeInOrder(uint32_t step, bool& consumed, bool& complete, bool allowed = true)
    {
        if (!CheckOrder(step, complete, allowed))
            return false;
        consumed = true;
        return true;
    }
    // TakeInOrder for the closing field of a reader: a field in order also closes it.
    bool TakeClosing(uint32_t step, bool& consumed, bool& complete)
    {
        if (!TakeInOrder(step, consumed, complete))
            return false;
        complete = true;
        return true;
    }
    // A field the reader does not take: it closes the reader and goes back to the owner.
    static void Refuse(bool& consumed, bool& complete)
    {
        consumed = false;
        complete = true;
    }
    // Offers the field to the current nested reader with the caller's flags; a nested reader
    // that reports complete stops being current. True when it consumed the field.
    bool OfferToCurrentPart(const DbSegAttributeField& field, AttributeStackFDTA& stack, bool& consumed, bool& complete)
    {
        CompositeAttributeFDTA* part = CurrentPart();
        if (part == nullptr)
            return false;
        part->AddAttribute(field, stack, consumed, complete);
        if (complete)
            ClearCurrentPart();
        return consumed;
    }
    // Pushes (attribute, empty name, integer of the field, 0, false).
    static void PushField(const AttributeFDTA& attribute, const DbSegAttributeField& field, AttributeStackFDTA& stack);
    // Sets a reader's name slot to the name of the field: an empty name when the field has none.
    // The slot is written in place (a returned name was one more copy and release of every text
    // for each field read).
    static void SetFieldName(const DbSegAttributeField& field, GDFName& slot);

private:
    int m_currentPart = -1;
    uint32_t m_step = 0;
};
