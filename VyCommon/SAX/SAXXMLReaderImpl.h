#pragma once
// The XML reader over the library's own scanner and grammar (a small subset of XML; see
// XMLScan.h and XMLParser.h). Texts are passed in the document's own 8-bit form; character
// references are kept as written. The scanner reads one byte per request from the stream, so
// callers put an InputStreamBuffer in front of a file. Any non-zero read status ends the input.

#include "VyCommon/SAX/SAXElementImpl.h"
#include "VyCommon/SAX/SAXXMLReader.h"
#include "VyCommon/SAX/XMLScan.h"

class SAXXMLReaderImpl : public SAXXMLReader, public XMLScan {
public:
    SAXXMLReaderImpl() = default;
    ~SAXXMLReaderImpl() override = default;
    bool Parse(InputStream* input) override;

protected:
    int ReadInputByte() override;
    void OnStartTag(const std::string& name) override;
    void OnAttribute(const std::string& name, const std::string& value) override;
    void OnEndStartTag(bool empty) override;
    void OnText(const std::string& text) override;
    void OnEndTag(const std::string& name) override;
    void OnSyntaxError(const char* message) override;

private:
    InputStream* m_input = nullptr;
    bool m_error = false;
    SAXElementImpl m_element;
};
