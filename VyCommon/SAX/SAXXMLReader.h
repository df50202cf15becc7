#pragma once
// The XML reading interface: a reader parses a document from an InputStream and calls a content
// handler for the document start and end, every element start (with its attributes), element
// end and piece of text, and an error handler when the document is malformed. Texts are
// zero-terminated 8-bit (Latin-1) texts owned by the reader: handlers copy what they keep;
// the attributes object is valid only during StartElement. Namespace and local name are always
// null; the element name comes as the qualified name.
//
//     SAXXMLReader* r = CreateSAXXMLReader(true);         // Expat back end
//     r->SetContentHandler(&h); r->SetErrorHandler(&h);
//     InputStreamBuffer in(&file, 102400);
//     bool failed = r->Parse(&in);
//     delete r;

#include "VyCommon/InputStream.h"

class SAXAttributesIterator {
public:
    virtual ~SAXAttributesIterator() = default;
    // First attribute name, or null when there are none; restarts the iteration.
    virtual const char* First() = 0;
    // The following name, null after the last.
    virtual const char* Next() = 0;
    // True as soon as the last name has been returned: test the returned name, not IsDone.
    virtual bool IsDone() const = 0;
};

class SAXAttributes {
public:
    virtual ~SAXAttributes() = default;
    // Value of the attribute of that name (exact match), null when absent.
    virtual const char* GetValue(const char* name) const = 0;
    // A new iterator over the names; the caller deletes it.
    virtual SAXAttributesIterator* CreateIterator() const = 0;
};

class SAXContentHandler {
public:
    virtual ~SAXContentHandler() = default;
    virtual void EndDocument() = 0;
    virtual void EndElement(const char* nameSpace, const char* localName, const char* qualifiedName) = 0;
    virtual void StartDocument() = 0;
    virtual void StartElement(const char* nameSpace, const char* localName, const char* qualifiedName,
                              const SAXAttributes& attributes) = 0;
    virtual void Characters(const char* text) = 0;
};

class SAXErrorHandler {
public:
    virtual ~SAXErrorHandler() = default;
    virtual void Error() = 0;
};

class SAXXMLReader {
public:
    virtual ~SAXXMLReader() = default;
    // Parses the whole document: false on success, true when it failed.
    virtual bool Parse(InputStream* input) = 0;

    void SetContentHandler(SAXContentHandler* handler) { m_contentHandler = handler; }
    void SetErrorHandler(SAXErrorHandler* handler) { m_errorHandler = handler; }
    SAXContentHandler* GetContentHandler() const { return m_contentHandler; }
    SAXErrorHandler* GetErrorHandler() const { return m_errorHandler; }

protected:
    SAXContentHandler* m_contentHandler = nullptr;
    SAXErrorHandler* m_errorHandler = nullptr;
};

// true: the Expat reader; false: the library's own reader (a small subset of XML). The caller
// deletes the reader.
SAXXMLReader* CreateSAXXMLReader(bool useExpat);

// Parses the document of the stream with the Expat reader and the two handlers (often one
// object): false on success, true when it failed, as SAXXMLReader::Parse. A handler's Error may
// have been called even when this answers false.
bool ParseWithExpat(InputStream* input, SAXContentHandler* content, SAXErrorHandler* errors);
