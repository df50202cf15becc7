// FeatureProxyFDTA: the TeleAtlas attribute cache of every TeleAtlas feature proxy, on top of the
// cursor template FeatureProxy (DbAccess/DbGeneral/FeatureProxy.h).
//
// Decoding (once per record, on the first attribute getter): every field of the record's
// segmented attributes, in stored order, is resolved through AttributeResolverFDTA and the
// template takes these itself:
//   "BT", "PT", "PC", "PO", "8N", "WT", "9M"  the integer value (a later field overwrites);
//   "OC"  the official code, a name of the field (reported at line 397 when one is already set);
//   "IC"  the official code, the field's value text (reported at line 413 likewise);
//   "4B"  the integer value (reported at line 417 when already present);
//   "BX"  appends value - 20 to the bounding-line kinds (reported at 424 when the list is not
//         empty, at 435 when the value is outside 20..29; appended all the same).
// Every other field goes to HandleAttribute, the hook of the concrete proxy; after the last field
// OnAttributesLoaded runs once. Reports name the source "FeatureProxyFDTA".
//
// ResetCache (Reset) forgets everything decoded, the attribute stack and the current composite
// included; concrete proxies extend it. Callers that read a concrete proxy's members directly
// call Load first.
#pragma once

#include <cstdint>

#include "DbAccess/DbAccessFDTA/AttributeAccess/AttributeFieldFDTA.h"
#include "DbAccess/DbAccessFDTA/AttributeAccess/CompositeAttributesFDTA/CompositeAttributeFDTA.h"
#include "DbAccess/DbGeneral/FeatureProxyCache.h"
#include "DbAccess/DbGeneral/ValidInt.h"
#include "Tailor/AssertionHandler.h"

template <class Record, class Interface> class FeatureProxyFDTA : public FeatureProxyCache<Record, Interface> {
    typedef FeatureProxyCache<Record, Interface> Base;

public:
    FeatureProxyFDTA() = default;
    ~FeatureProxyFDTA() override = default;

    using Base::Load;

    void ResetCache() override
    {
        // The official code is written only while the attributes are decoded: one not decoded
        // since the last reset is still empty.
        const bool decoded = this->IsLoaded();
        Base::ResetCache();
        m_attributeStack.RemoveAll();
        m_currentComposite = nullptr;
        m_attributeWT.Clear();
        m_attribute9M.Clear();
        if (decoded)
            m_officialCode = GDFName("", "", 0);
        m_attributePO.Clear();
        m_attribute8N.Clear();
        m_attributePC.Clear();
        m_attributePT.Clear();
        m_attribute4B.Clear();
        m_attributeBT.Clear();
    }

    // The official code ("OC" or "IC") when there is one, else the first official name; out stays
    // as it is when there is neither. marked has no meaning in this flavour. (The area and complex
    // interfaces declare this operation; this definition is theirs.)
#if defined(__clang__)
#pragma clang diagnostic push
// It overrides in the area and complex proxies only, so it cannot say so for every base.
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
    virtual void GetOfficialCode(bool marked, GDFName& out)
    {
        (void)marked;
        if (!Load())
            return;
        if (m_officialCode.IsValid())
            out = m_officialCode;
        else if (m_officialNames.GetSize() > 0)
            out = m_officialNames[0];
    }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    virtual ValidInt& GetAttributeWT()
    {
        Load();
        return m_attributeWT;
    }
    virtual ValidInt& GetAttributePT()
    {
        Load();
        return m_attributePT;
    }
    // The "PO" value, 0 when absent.
    virtual int GetAttributePO()
    {
        Load();
        return m_attributePO.IsValid() ? m_attributePO.Value() : 0;
    }
    virtual ValidInt GetAttribute4B()
    {
        Load();
        return m_attribute4B;
    }
    virtual ValidInt& GetAttributeBT()
    {
        Load();
        return m_attributeBT;
    }
    // Values the template keeps for the concrete proxies.
    ValidInt GetAttribute9M()
    {
        Load();
        return m_attribute9M;
    }
    ValidInt GetAttribute8N()
    {
        Load();
        return m_attribute8N;
    }
    ValidInt GetAttributePC()
    {
        Load();
        return m_attributePC;
    }
    // The plain attributes the concrete proxy kept.
    AttributeStackFDTA& GetAttributeStack()
    {
        Load();
        return m_attributeStack;
    }

protected:
    // Runs after the last field of the record; empty here.
    virtual void OnAttributesLoaded() {}
    // Every field the template does not take; dropped here.
    virtual void HandleAttribute(const DbSegAttributeField& field) { (void)field; }

    void DecodeAttributes(Record& record) override
    {
        this->ForEachAttributeField(record, [this](const DbSegAttributeField& field, uint8_t) { DecodeField(field); });
        OnAttributesLoaded();
    }

    // Offers the field to the current composite: true when it consumed it. A composite that
    // reports complete stops being current.
    bool OfferToCurrentComposite(const DbSegAttributeField& field)
    {
        if (m_currentComposite == nullptr)
            return false;
        bool consumed = false, complete = false;
        m_currentComposite->AddAttribute(field, m_attributeStack, consumed, complete);
        if (complete)
            m_currentComposite = nullptr;
        return consumed;
    }
    // Makes a new composite current and offers it its start field; reports (source, line) when
    // it does not consume it.
    void StartComposite(CompositeAttributeFDTA& composite, const DbSegAttributeField& field, const char* source,
                        int line)
    {
        m_currentComposite = &composite;
        bool consumed = false, complete = false;
        composite.AddAttribute(field, m_attributeStack, consumed, complete);
        if (complete)
            m_currentComposite = nullptr;
        if (!consumed)
            AssertionFailed(source, line);
    }
    // Pushes (attribute, stack name of the field, integer, integer, low 8 bits of the integer).
    void PushOnStack(const AttributeFDTA& attribute, const DbSegAttributeField& field)
    {
        m_attributeStack.Add(AttributeStackDataFDTA(attribute, StackNameOfFieldFDTA(field), field.m_valueInt,
                                                    field.m_valueInt, (field.m_valueInt & 0xFF) != 0));
    }

    using Base::m_alternateNames;
    using Base::m_boundingLineKinds;
    using Base::m_officialNames;
    using Base::m_routeNumbers;
    AttributeStackFDTA m_attributeStack;
    // The composite being filled; not owned.
    CompositeAttributeFDTA* m_currentComposite = nullptr;
    ValidInt m_attributeWT;
    ValidInt m_attribute9M;
    GDFName m_officialCode;
    ValidInt m_attributePO;
    ValidInt m_attribute8N;
    ValidInt m_attributePC;
    ValidInt m_attributePT;
    ValidInt m_attribute4B;
    ValidInt m_attributeBT;

private:
    void DecodeField(const DbSegAttributeField& field)
    {
        static const char* const kSource = "FeatureProxyFDTA";
        switch (AttributeResolverFDTA::Instance().IndexOf(field.m_type.c_str())) {
        case AttributeIndexFDTA::BT:
            m_attributeBT.Set(field.m_valueInt);
            break;
        case AttributeIndexFDTA::PT:
            m_attributePT.Set(field.m_valueInt);
            break;
        case AttributeIndexFDTA::PC:
            m_attributePC.Set(field.m_valueInt);
            break;
        case AttributeIndexFDTA::PO:
            m_attributePO.Set(field.m_valueInt);
            break;
        case AttributeIndexFDTA::N8:
            m_attribute8N.Set(field.m_valueInt);
            break;
        case AttributeIndexFDTA::WT:
            m_attributeWT.Set(field.m_valueInt);
            break;
        case AttributeIndexFDTA::M9:
            m_attribute9M.Set(field.m_valueInt);
            break;
        case AttributeIndexFDTA::IC:
            if (m_officialCode.IsValid())
                AssertionFailed(kSource, 413);
            m_officialCode = TextOfFieldFDTA(field);
            break;
        case AttributeIndexFDTA::OC:
            if (m_officialCode.IsValid())
                AssertionFailed(kSource, 397);
            NameOfFieldFDTA(field, m_officialCode);
            break;
        case AttributeIndexFDTA::B4:
            if (m_attribute4B.IsValid())
                AssertionFailed(kSource, 417);
            m_attribute4B.Set(field.m_valueInt);
            break;
        case AttributeIndexFDTA::BX:
            if (m_boundingLineKinds.GetSize() > 0)
                AssertionFailed(kSource, 424);
            if (field.m_valueInt < 20 || field.m_valueInt > 29)
                AssertionFailed(kSource, 435);
            m_boundingLineKinds.Add(static_cast<unsigned char>((field.m_valueInt - 20) & 0xFF));
            break;
        default:
            HandleAttribute(field);
            break;
        }
    }
};
