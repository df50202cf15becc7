/*
 * Gathers the name and attributes of one element and presents them through the SAXAttributes
 * interface. The attributes sit in a map of TagValuePair pointers, and an iterator works on the
 * element it was created for. The same element can be refilled for the next tag with
 * ClearAttributes and SetName, so nothing obtained from it should be kept beyond that.
 */
#pragma once
// Element name and attributes of one element, as handed to StartElement.

#include "VyCommon/SAX/SAXXMLReader.h"
#include "VyCommon/VyContainer/VyMap.h"

class TagValuePair {
public:
    TagValuePair(const char* name, const char* value);
    virtual ~TagValuePair();
    TagValuePair(const TagValuePair&) = delete;
    TagValuePair& operator=(const TagValuePair&) = delete;
    const char* GetName() const { return m_name; }
    const char* GetValue() const { return m_value; }

private:
    char* m_name;
    char* m_value;
};

typedef VyMap<const char*, const char*, TagValuePair*, TagValuePair*> SAXAttributeMap;

class SAXElementImpl : public SAXAttributes {
public:
    SAXElementImpl();
    ~SAXElementImpl() override;
    SAXElementImpl(const SAXElementImpl&) = delete;
    SAXElementImpl& operator=(const SAXElementImpl&) = delete;

    const char* GetValue(const char* name) const override;
    SAXAttributesIterator* CreateIterator() const override;

    // Adds an attribute; a second one of the same name replaces the first.
    void AddAttribute(const char* name, const char* value);
    void ClearAttributes();
    int GetAttributeCount() const { return m_attributes.GetCount(); }
    void SetName(const char* name);
    // Before a name is set this is the empty text, not null.
    const char* GetName() const { return m_name ? m_name : ""; }
    const SAXAttributeMap& GetMap() const { return m_attributes; }

private:
    char* m_name = nullptr;
    SAXAttributeMap m_attributes;
};

class SAXAttributesIteratorImpl : public SAXAttributesIterator {
public:
    // Keeps a plain pointer and does not own the element, which must outlive the iterator.
    explicit SAXAttributesIteratorImpl(const SAXElementImpl* element) : m_element(element) {}
    const char* First() override;
    const char* Next() override;
    bool IsDone() const override { return m_done; }

private:
    VyPosition m_position = nullptr;
    // Until First is called, an iterator reports that it is done and has no current name.
    bool m_done = true;
    const char* m_current = nullptr;
    const SAXElementImpl* m_element;
};
