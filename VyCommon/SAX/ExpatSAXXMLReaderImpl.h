#pragma once
// The XML reader over Expat. Every Parse creates a new Expat parser, so one reader can parse
// several documents one after the other. Input is handed to Expat 20000 bytes at a time; the
// end of the input is always signalled, so a document that stops early is an error. Texts are
// converted from UTF-8 to Latin-1; characters beyond Latin-1 become '?'.

#include <cstddef>
#include <string>

#include "VyCommon/SAX/SAXXMLReader.h"

class ExpatSAXXMLReaderImpl : public SAXXMLReader {
public:
    static constexpr size_t kPieceSize = 20000;

    ExpatSAXXMLReaderImpl() = default;
    ~ExpatSAXXMLReaderImpl() override = default;
    bool Parse(InputStream* input) override;

    // UTF-8 to Latin-1 in place (the result is never longer). The text stays zero-terminated.
    static void Utf8ToLatin1(char* text);
    static std::string Utf8ToLatin1(const char* text, size_t length);

    // For tests: makes the next parser creation fail.
    static void FailNextParserCreation() { s_failCreation = true; }

private:
    static bool s_failCreation;
};
