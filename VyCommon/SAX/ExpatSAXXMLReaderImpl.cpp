/*
 * Feeds an input stream piece by piece to an Expat parser and passes its events on to the content
 * handler. The static callbacks reach that handler through a context set as Expat's user data, and
 * convert names, values and text to Latin-1 before each call. A parse ends either with the
 * end-of-document event or with one call to the error handler, if these handlers are set.
 */
#include "VyCommon/SAX/ExpatSAXXMLReaderImpl.h"

#include <cstring>
#include <expat.h>
#include <vector>

#include "VyCommon/SAX/SAXElementImpl.h"
#include "VyCommon/Tracer.h"

bool ExpatSAXXMLReaderImpl::s_failCreation = false;

std::string ExpatSAXXMLReaderImpl::Utf8ToLatin1(const char* text, size_t length)
{
    std::string out;
    out.reserve(length);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++p;
            continue;
        }
        // The lead byte gives the sequence length; a stray continuation byte counts as one. The
        // clamp below keeps a sequence cut off at the end from moving p past the buffer.
        size_t len = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : (c >= 0xC0) ? 2 : 1;
        if (static_cast<size_t>(end - p) < len)
            len = static_cast<size_t>(end - p);
        // Stays above 0xFF unless a two-byte sequence is decoded, so longer or broken ones become
        // a single '?'. Bytes C3 A9 give (3 << 6) | 0x29 = 0xE9, while C4 80 gives 0x100 and so
        // '?'.
        uint32_t code = 0xFFFFFFFFu;
        if (len == 2 && (p[1] & 0xC0) == 0x80)
            code = (static_cast<uint32_t>(c & 0x1F) << 6) | (p[1] & 0x3F);
        out.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
        p += len;
    }
    return out;
}

void ExpatSAXXMLReaderImpl::Utf8ToLatin1(char* text)
{
    if (text == nullptr)
        return;
    const std::string converted = Utf8ToLatin1(text, std::strlen(text));
    // Fits in place because each sequence of one or more bytes yields exactly one; the extra byte
    // copied is the terminator.
    std::memcpy(text, converted.c_str(), converted.size() + 1);
}

namespace {
struct ExpatContext {
    SAXContentHandler* handler;
};

void OnStartElement(void* userData, const XML_Char* name, const XML_Char** attributes)
{
    SAXContentHandler* handler = static_cast<ExpatContext*>(userData)->handler;
    if (handler == nullptr)
        return;
    // The element and the converted strings live only for this callback, so a handler must copy
    // what it wants to keep.
    SAXElementImpl element;
    // Expat passes names and values alternately, ended by a null pointer.
    for (int i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2) {
        const std::string n = ExpatSAXXMLReaderImpl::Utf8ToLatin1(attributes[i], std::strlen(attributes[i]));
        const std::string v = ExpatSAXXMLReaderImpl::Utf8ToLatin1(attributes[i + 1], std::strlen(attributes[i + 1]));
        element.AddAttribute(n.c_str(), v.c_str());
    }
    const std::string n = ExpatSAXXMLReaderImpl::Utf8ToLatin1(name, std::strlen(name));
    element.SetName(n.c_str());
    handler->StartElement(nullptr, nullptr, n.c_str(), element);
}

void OnEndElement(void* userData, const XML_Char* name)
{
    SAXContentHandler* handler = static_cast<ExpatContext*>(userData)->handler;
    if (handler == nullptr)
        return;
    const std::string n = ExpatSAXXMLReaderImpl::Utf8ToLatin1(name, std::strlen(name));
    handler->EndElement(nullptr, nullptr, n.c_str());
}

// Expat's text has a length but no terminator, and one run of text may arrive in several calls; a
// handler that needs it whole must join the parts.
void OnCharacters(void* userData, const XML_Char* text, int length)
{
    SAXContentHandler* handler = static_cast<ExpatContext*>(userData)->handler;
    if (handler == nullptr || length <= 0)
        return;
    const std::string t = ExpatSAXXMLReaderImpl::Utf8ToLatin1(text, static_cast<size_t>(length));
    handler->Characters(t.c_str());
}
} // namespace

// Returns true on failure and false on success. A null input reaches the closing XML_Parse without
// any data and fails there as an empty document.
bool ExpatSAXXMLReaderImpl::Parse(InputStream* input)
{
    XML_Parser parser = s_failCreation ? nullptr : XML_ParserCreate(nullptr);
    // Cleared on every call, so a requested failure hits one creation only.
    s_failCreation = false;
    if (parser == nullptr) {
        Tracer::Trace(TRACE_MODULE_SAX, 2, "Expat XML Parser: cannot create the parser\n");
        if (m_errorHandler)
            m_errorHandler->Error();
        return true;
    }
    // The parser keeps a pointer to this local, which therefore has to outlive every XML_Parse
    // call.
    ExpatContext context{m_contentHandler};
    XML_SetUserData(parser, &context);
    XML_SetElementHandler(parser, OnStartElement, OnEndElement);
    XML_SetCharacterDataHandler(parser, OnCharacters);

    if (m_contentHandler)
        m_contentHandler->StartDocument();

    std::vector<char> piece(kPieceSize);
    bool finalPassed = false;
    bool failed = false;
    while (input != nullptr) {
        uint32_t got = 0;
        const uint32_t status = input->Read(piece.data(), static_cast<uint32_t>(piece.size()), got);
        // An empty read ends the loop whatever its status; the closing call after the loop then
        // tells Expat that the input is over.
        if (got == 0)
            break;
        // Data can arrive together with the end status. That piece is passed as final and the
        // closing call is skipped, since Expat reports an error when parsing goes on after the
        // final piece.
        const bool isFinal = (status == kStreamEndOfData);
        if (XML_Parse(parser, piece.data(), static_cast<int>(got), isFinal ? 1 : 0) == XML_STATUS_ERROR) {
            failed = true;
            break;
        }
        if (isFinal) {
            finalPassed = true;
            break;
        }
        if (status != kStreamOk)
            break;
    }
    // The end of the input is always signalled: a document that stops early is malformed.
    if (!failed && !finalPassed && XML_Parse(parser, nullptr, 0, 1) == XML_STATUS_ERROR)
        failed = true;
    if (failed) {
        // Line number and error code are held by the parser, so they are read before it is freed.
        Tracer::Trace(TRACE_MODULE_SAX, 10, "Expat XML Parser: Parse error at line %d: %s\n",
                      static_cast<int>(XML_GetCurrentLineNumber(parser)), XML_ErrorString(XML_GetErrorCode(parser)));
        if (m_errorHandler)
            m_errorHandler->Error();
        XML_ParserFree(parser);
        return true;
    }
    if (m_contentHandler)
        m_contentHandler->EndDocument();
    XML_ParserFree(parser);
    return false;
}
