#pragma once
// The library's own XML reader, part 2: the scanner.
//
// Two modes: tag mode (at the start of the document and inside tags) and content mode (after a
// tag's closing ">").
// Both modes: "<" [blanks] name -> START_TAG (tag mode); "<" [blanks] "/" -> END_TAG_OPEN (tag
// mode); comments "<!--...-->" (no "--" inside) plus one line break are skipped; "<?xml-att"
// (or "<?XML-ATT") gives a token the grammar never accepts.
// Tag mode: blanks, tabs, CR and LF are skipped; name -> NAME; "=", "/"; ">" plus one line break
// -> CLOSE (content mode); a value in double or single quotes -> VALUE without the quotes (it
// may span lines; no own quote; "&" only in numeric character references, kept as written);
// the declaration <?xml version="1.0"?> (exactly so, or <?XML-VERSION 1.0?>) and a processing
// instruction <?xml:stylesheet ... up to the last ">" of its line, each plus one line break, are
// skipped.
// Content mode: a run of characters other than "<" and "&" (numeric references allowed) ->
// TEXT. A LF or CR LF standing alone between two tags is skipped; a single LF that ends a text
// directly before a tag is not part of the text.
// Names: a letter, "_" or a byte >= 0x80, then letters, digits, "_", "-", ".", bytes >= 0x80.
// Anything else is a scanner error. A token longer than the 16384-byte buffer is a fatal
// scanner error ("fatal error - scanner input buffer overflow" on standard error).

#include <deque>
#include <string>

#include "VyCommon/SAX/XMLParser.h"

class XMLScan : public XMLParser {
public:
    static constexpr size_t kBufferSize = 16384;

protected:
    // One byte of input, or -1 at the end of the input.
    virtual int ReadInputByte() = 0;
    XMLToken NextToken(std::string& text) override;
    void ResetScanner();

private:
    int Get();
    int Peek();
    void Unget(int c);
    void SkipOneLineBreak();
    bool Expect(const char* literal); // consumes literal when it follows; else leaves the input
    XMLToken ScanAfterLess(std::string& text);
    XMLToken ScanQuestion(std::string& text);
    XMLToken ScanComment();
    bool ScanReference(std::string& out); // after '&'
    XMLToken ScanValue(int quote, std::string& text);
    XMLToken ScanText(std::string& text);
    XMLToken Fatal(const char* message);
    static bool IsNameStart(int c);
    static bool IsNameChar(int c);
    static bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    bool m_contentMode = false;
    bool m_ended = false;
    std::deque<int> m_pushback;
};
