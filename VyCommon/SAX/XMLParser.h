#pragma once
// The library's own XML reader, part 1: the grammar over the scanner's tokens.
//
//   document  = element                      (only skipped items before or after it)
//   element   = START_TAG attribute* ( SLASH CLOSE | CLOSE content END_TAG_OPEN [NAME] CLOSE )
//   attribute = NAME [ EQUALS VALUE ]        (no value: the empty text)
//   content   = ( TEXT | element )*
// The name of an end tag is not compared with the start tag's; an end tag without a name ends
// the most recently opened element. The parser stack holds at most 10000 entries, four per
// open element; deeper nesting ends the parse with "parser stack overflow".

#include <cstdint>
#include <string>
#include <vector>

enum XMLToken {
    kXmlEnd = 0,
    kXmlStartTag,   // text: the element name
    kXmlEndTagOpen, // "</"
    kXmlName,
    kXmlEquals,
    kXmlSlash,
    kXmlClose, // ">"
    kXmlValue, // text: the value without its quotes
    kXmlText,
    kXmlAttDecl, // "<?xml-att": never accepted
    kXmlError,   // the scanner met a character it cannot take
};

class XMLParser {
public:
    static constexpr size_t kMaxStack = 10000;
    static constexpr size_t kStackPerElement = 4;

    virtual ~XMLParser() = default;

protected:
    // Runs the grammar; true when the document was accepted.
    bool RunGrammar();

    // The next token; its text in 'text'.
    virtual XMLToken NextToken(std::string& text) = 0;
    // Grammar actions.
    virtual void OnStartTag(const std::string& name) = 0;
    virtual void OnAttribute(const std::string& name, const std::string& value) = 0;
    virtual void OnEndStartTag(bool empty) = 0;
    virtual void OnText(const std::string& text) = 0;
    virtual void OnEndTag(const std::string& name) = 0;
    // A syntax error (message for the trace).
    virtual void OnSyntaxError(const char* message) = 0;
};
