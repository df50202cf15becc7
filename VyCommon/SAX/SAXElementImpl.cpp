/*
 * Holds one element's name and attributes as its own copies, with a map from attribute name to a
 * heap-allocated pair. Each map key points into the pair it leads to, so entry and pair have to be
 * removed together. The iterator walks the element's map directly and copies nothing.
 */
#include "VyCommon/SAX/SAXElementImpl.h"

#include <cstring>

namespace {
char* Duplicate(const char* text)
{
    // Null becomes an empty string, so the result can always be read and freed with delete[].
    const size_t n = text ? std::strlen(text) : 0;
    char* copy = new char[n + 1];
    if (n)
        std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}
} // namespace

TagValuePair::TagValuePair(const char* name, const char* value) : m_name(Duplicate(name)), m_value(Duplicate(value)) {}

TagValuePair::~TagValuePair()
{
    delete[] m_name;
    delete[] m_value;
}

SAXElementImpl::SAXElementImpl() : m_attributes(10) {}

SAXElementImpl::~SAXElementImpl()
{
    ClearAttributes();
    delete[] m_name;
}

void SAXElementImpl::SetName(const char* name)
{
    delete[] m_name;
    m_name = Duplicate(name);
}

void SAXElementImpl::ClearAttributes()
{
    VyPosition pos = m_attributes.GetStartPosition();
    while (pos) {
        const char* key = nullptr;
        TagValuePair* pair = nullptr;
        m_attributes.GetNextAssoc(pos, key, pair);
        delete pair;
    }
    m_attributes.RemoveAll();
}

void SAXElementImpl::AddAttribute(const char* name, const char* value)
{
    TagValuePair* old = nullptr;
    if (m_attributes.Lookup(name, old)) {
        // The entry goes first because its key is text owned by the old pair.
        m_attributes.RemoveKey(name);
        delete old;
    }
    TagValuePair* pair = new TagValuePair(name, value);
    // Keyed by the pair's own copy, since the caller's name may not outlive this call.
    m_attributes.SetAt(pair->GetName(), pair);
}

const char* SAXElementImpl::GetValue(const char* name) const
{
    TagValuePair* pair = nullptr;
    if (name && m_attributes.Lookup(name, pair))
        return pair->GetValue();
    return nullptr;
}

SAXAttributesIterator* SAXElementImpl::CreateIterator() const
{
    // The caller owns the iterator, which must not be used after this element is gone.
    return new SAXAttributesIteratorImpl(this);
}

const char* SAXAttributesIteratorImpl::First()
{
    m_position = m_element->GetMap().GetStartPosition();
    m_done = true;
    m_current = nullptr;
    return Next();
}

const char* SAXAttributesIteratorImpl::Next()
{
    if (!m_position) {
        m_done = true;
        m_current = nullptr;
        return nullptr;
    }
    const char* key = nullptr;
    TagValuePair* pair = nullptr;
    m_element->GetMap().GetNextAssoc(m_position, key, pair);
    m_current = key;
    // Turns true together with the last attribute, not after it: with two attributes, First leaves
    // it false and the following Next sets it while still returning a name.
    m_done = (m_position == nullptr);
    return m_current;
}
