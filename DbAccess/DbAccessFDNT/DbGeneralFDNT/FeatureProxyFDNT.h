// FeatureProxyFDNT: the Navteq attribute cache of every Navteq feature proxy, on top of the cursor
// template FeatureProxy (DbAccess/DbGeneral/FeatureProxy.h).
//
// Navteq codes are two-character texts compared as they stand (a field's whole code must equal
// the code; "ONX" is not "ON"). Decoding runs once per record, on the first attribute getter,
// over the record's segmented attributes in stored order; the template takes these itself:
//   "12"  appends the low byte of the integer value to the bounding-line kinds;
//   "ON"  appends the field's name to the official names; "AN" to the alternate names;
//   "OC"  the official code, the field's value text;
//   "WT", "BT"  the integer value (a later field overwrites);
// and, per segmented attribute, one route number when the attribute carries "&R":
//   "&R"  the number (the field's name), "@7" the route-number type, "#R" the flag (reported,
//         line 308, when its value is not 1), "@F" the direction: the fourth character, with the
//         first three as language code (reported, line 314, when the text is not 4 characters
//         long; a shorter text gives no direction). A number without "@7" is reported (line 347)
//         and kept with type 0.
// After these tests every field goes to HandleAttribute, the hook of the concrete proxy; after
// the last attribute OnAttributesLoaded runs once. Reports name the source "FeatureProxyFDNT".
//
// A name field gives a name referring to its DbName record; a field without one gives its value
// text (empty language code), so a name is never read through a missing record.
#pragma once

#include <cstdint>
#include <string>

#include "DbAccess/DbGeneral/FeatureProxyCache.h"
#include "DbAccess/DbGeneral/ValidInt.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

// The name of a name field: its DbName record, else its value text.
inline GDFName NameOfFieldFDNT(const DbSegAttributeField& field)
{
    if (!field.m_name.isNull())
        return GDFName(field.m_name);
    return GDFName(field.m_valueString.c_str(), "");
}

// The field's code is exactly code.
inline bool IsCodeFDNT(const DbSegAttributeField& field, const char* code)
{
    return field.m_type == code;
}

// The official code number of a Navteq code text: its leading decimal digits (after an optional
// sign), 0 without digits, taken modulo 2^32.
int32_t OfficialCodeNumberFDNT(const std::string& text);
// The decimal text of value with bit 31 set (marked) or cleared, read as a signed 32-bit number.
GDFName MarkedCodeFDNT(uint32_t value, bool marked);

template <class Record, class Interface> class FeatureProxyFDNT : public FeatureProxyCache<Record, Interface> {
    typedef FeatureProxyCache<Record, Interface> Base;

public:
    FeatureProxyFDNT() = default;
    ~FeatureProxyFDNT() override = default;

    using Base::Load;

    void ResetCache() override
    {
        Base::ResetCache();
        m_attributeWT.Clear();
        m_attributeBT.Clear();
        m_officialCode = GDFName("", "", 0);
    }

    // The official code ("OC"): as read, or with marked its number with bit 31 set as signed
    // decimal text. Without one (logged) the record's object id stands in, with bit 31 set when
    // marked and cleared otherwise. Never empty while the cursor is on a record. (The area and
    // complex interfaces declare this operation; this definition is theirs.)
#if defined(__clang__)
#pragma clang diagnostic push
// It overrides in the area and complex proxies only, so it cannot say so for every base.
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
    virtual void GetOfficialCode(bool marked, GDFName& out)
    {
        if (!Load())
            return;
        if (m_officialCode.Text().GetLength() > 0) {
            out = marked ? MarkedCodeFDNT(uint32_t(OfficialCodeNumberFDNT(m_officialCode.Text().ToLatin1())), true)
                         : m_officialCode;
            return;
        }
        const uint32_t oid = uint32_t(this->m_cursor.currentId());
        XLogger::Instance()->Log(0x10000001, "Area- or ComplexFeature without OfficialCode:UID=%d.", int(oid));
        out = MarkedCodeFDNT(oid, marked);
    }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    virtual ValidInt& GetAttributeWT()
    {
        Load();
        return m_attributeWT;
    }
    virtual ValidInt& GetAttributeBT()
    {
        Load();
        return m_attributeBT;
    }

protected:
    // Every field of the record, after the template's own tests; dropped here.
    virtual void HandleAttribute(const DbSegAttributeField& field) { (void)field; }
    // Runs once after the last attribute; empty here.
    virtual void OnAttributesLoaded() {}

    void DecodeAttributes(Record& record) override
    {
        this->ForEachSegmentedAttribute(record, [this](const DbSegmentedAttribute& attribute) {
            RouteNumber route;
            bool numberSeen = false, typeSeen = false;
            for (const DbSegAttributeField& field : attribute.m_fieldList) {
                DecodeField(field, route, numberSeen, typeSeen);
                HandleAttribute(field);
            }
            if (numberSeen) {
                if (!typeSeen)
                    AssertionFailed(kLoaderSource, 347);
                m_routeNumbers.Add(route);
            }
        });
        OnAttributesLoaded();
    }

    using Base::m_alternateNames;
    using Base::m_boundingLineKinds;
    using Base::m_officialNames;
    using Base::m_routeNumbers;
    GDFName m_officialCode;
    ValidInt m_attributeWT;
    ValidInt m_attributeBT;

private:
    static constexpr const char* kLoaderSource = "FeatureProxyFDNT";

    void DecodeField(const DbSegAttributeField& field, RouteNumber& route, bool& numberSeen, bool& typeSeen)
    {
        const std::string& code = field.m_type;
        if (code.size() != 2)
            return;
        if (code == "12") {
            m_boundingLineKinds.Add(static_cast<unsigned char>(field.m_valueInt & 0xFF));
        } else if (code == "ON") {
            m_officialNames.Add(NameOfFieldFDNT(field));
        } else if (code == "AN") {
            m_alternateNames.Add(NameOfFieldFDNT(field));
        } else if (code == "&R") {
            route.m_number = NameOfFieldFDNT(field);
            numberSeen = true;
        } else if (code == "@7") {
            route.m_type = field.m_valueInt;
            typeSeen = true;
        } else if (code == "#R") {
            if (field.m_valueInt != 1)
                AssertionFailed(kLoaderSource, 308);
            route.m_flag = true;
        } else if (code == "@F") {
            const std::string& text = field.m_valueString;
            if (text.size() != 4)
                AssertionFailed(kLoaderSource, 314);
            if (text.size() >= 4)
                route.m_direction = GDFName(text.substr(3, 1).c_str(), text.substr(0, 3).c_str(), 0);
        } else if (code == "OC") {
            m_officialCode = GDFName(field.m_valueString.c_str(), "", 0);
        } else if (code == "WT") {
            m_attributeWT.Set(field.m_valueInt);
        } else if (code == "BT") {
            m_attributeBT.Set(field.m_valueInt);
        }
    }
};
