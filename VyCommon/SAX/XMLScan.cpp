/*
 * Cuts the byte stream into tokens for the grammar. NextToken works according to m_contentMode and
 * hands whatever follows a "<" to ScanAfterLess, which passes comments and "<?" items on. A ">"
 * switches to content mode, and the start of a start or end tag switches back. Reading goes
 * through Get, which serves put-back characters before new input, so a scan function can look
 * ahead and undo it. Inside the helpers kXmlEnd means "skipped, go on"; only NextToken returns it
 * for the real end of input.
 */
#include "VyCommon/SAX/XMLScan.h"

#include <cstdio>
#include <cstring>

// Must run before each parse: the previous document may have left m_ended set, characters put back
// or the wrong mode.
void XMLScan::ResetScanner()
{
    m_contentMode = false;
    m_ended = false;
    m_pushback.clear();
}

int XMLScan::Get()
{
    if (!m_pushback.empty()) {
        const int c = m_pushback.front();
        m_pushback.pop_front();
        return c;
    }
    // Tested after the put-back characters, which stay readable once the input has ended. After
    // its first -1 the source is not asked again.
    if (m_ended)
        return -1;
    const int c = ReadInputByte();
    if (c < 0)
        m_ended = true;
    return c;
}

int XMLScan::Peek()
{
    const int c = Get();
    if (c >= 0)
        m_pushback.push_front(c);
    return c;
}

// Works as a stack, so several characters must go back last read first. The end mark is ignored
// because m_ended already remembers it.
void XMLScan::Unget(int c)
{
    if (c >= 0)
        m_pushback.push_front(c);
}

void XMLScan::SkipOneLineBreak()
{
    const int c = Get();
    if (c == '\n')
        return;
    // A CR alone does not count as a line break: the character after it goes back first, then the
    // CR itself.
    if (c == '\r') {
        const int d = Get();
        if (d == '\n')
            return;
        Unget(d);
    }
    Unget(c);
}

bool XMLScan::Expect(const char* literal)
{
    std::string got;
    for (const char* p = literal; *p; ++p) {
        const int c = Get();
        if (c < 0)
            break;
        got.push_back(static_cast<char>(c));
        if (static_cast<unsigned char>(*p) != static_cast<unsigned char>(c))
            break;
    }
    if (got == literal)
        return true;
    // With "--" expected and "-x" found, x goes back first and then the hyphen, so both are read
    // again in their order.
    for (auto it = got.rbegin(); it != got.rend(); ++it)
        Unget(static_cast<unsigned char>(*it));
    return false;
}

// The end mark -1 matches none of these ranges, so loops over a name also stop at the end of the
// input.
bool XMLScan::IsNameStart(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool XMLScan::IsNameChar(int c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

XMLToken XMLScan::Fatal(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    return kXmlError;
}

// After '&': a numeric character reference, appended as written.
bool XMLScan::ScanReference(std::string& out)
{
    // Collected apart from out, which stays untouched when the reference is malformed. "&#x41;" is
    // appended as these six characters, while "&amp;" fails because no "#" follows.
    std::string ref = "&";
    if (Get() != '#')
        return false;
    ref.push_back('#');
    int c = Get();
    bool hex = false;
    if (c == 'x') {
        hex = true;
        ref.push_back('x');
        c = Get();
    }
    int digits = 0;
    while (c >= 0 && ((c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))))) {
        ref.push_back(static_cast<char>(c));
        ++digits;
        c = Get();
    }
    if (digits == 0 || c != ';')
        return false;
    ref.push_back(';');
    out += ref;
    return true;
}

XMLToken XMLScan::ScanComment()
{
    // "<!--" has been read.
    size_t length = 0;
    for (;;) {
        const int c = Get();
        if (c < 0)
            return kXmlError;
        // The comment is not stored, but its length is limited like that of a token.
        if (++length > kBufferSize)
            return Fatal("fatal error - scanner input buffer overflow");
        if (c != '-')
            continue;
        // Peek leaves the next character in place, so a single hyphen, as in "a-b", is ordinary
        // comment text.
        if (Peek() != '-')
            continue;
        Get();
        if (Get() != '>')
            return kXmlError; // "--" only as the closing hyphens
        SkipOneLineBreak();
        return kXmlEnd; // means: skipped
    }
}

XMLToken XMLScan::ScanQuestion(std::string& /*text*/)
{
    // "<?" has been read.
    if (Expect("xml-att") || Expect("XML-ATT"))
        return kXmlAttDecl;
    // The items below are accepted in tag mode only, for example before the root element.
    if (m_contentMode)
        return kXmlError;
    if (Expect("xml version=\"1.0\"?>") || Expect("XML-VERSION 1.0?>")) {
        SkipOneLineBreak();
        return kXmlEnd;
    }
    if (Expect("xml:stylesheet") || Expect("XML:STYLESHEET")) {
        std::string line;
        for (;;) {
            const int c = Get();
            if (c < 0 || c == '\n' || c == '\r') {
                Unget(c);
                break;
            }
            line.push_back(static_cast<char>(c));
            if (line.size() > kBufferSize)
                return Fatal("fatal error - scanner input buffer overflow");
        }
        // The line was read whole to find its last ">". Whatever follows that is put back from its
        // end and scanned as ordinary input.
        const size_t last = line.rfind('>');
        if (last == std::string::npos)
            return kXmlError;
        for (size_t i = line.size(); i > last + 1; --i)
            Unget(static_cast<unsigned char>(line[i - 1]));
        SkipOneLineBreak();
        return kXmlEnd;
    }
    return kXmlError;
}

XMLToken XMLScan::ScanAfterLess(std::string& text)
{
    int c = Get();
    if (c == '!') {
        if (Expect("--"))
            return ScanComment();
        return kXmlError; // DOCTYPE, CDATA and other declarations
    }
    if (c == '?')
        return ScanQuestion(text);
    while (IsBlank(c))
        c = Get();
    if (c == '/') {
        // The name and ">" of the end tag are tokens of tag mode.
        m_contentMode = false;
        return kXmlEndTagOpen;
    }
    if (!IsNameStart(c))
        return kXmlError;
    text.clear();
    while (IsNameChar(c)) {
        text.push_back(static_cast<char>(c));
        if (text.size() > kBufferSize)
            return Fatal("fatal error - scanner input buffer overflow");
        c = Get();
    }
    // The character that ended the name, such as ">" in "<a>", belongs to the next token.
    Unget(c);
    m_contentMode = false;
    return kXmlStartTag;
}

XMLToken XMLScan::ScanValue(int quote, std::string& text)
{
    text.clear();
    for (;;) {
        const int c = Get();
        if (c < 0)
            return kXmlError;
        // Only the opening kind of quote ends the value, so "it's" is fine in double quotes.
        if (c == quote)
            return kXmlValue;
        if (c == '&') {
            if (!ScanReference(text))
                return kXmlError;
        } else {
            text.push_back(static_cast<char>(c));
        }
        if (text.size() > kBufferSize)
            return Fatal("fatal error - scanner input buffer overflow");
    }
}

XMLToken XMLScan::ScanText(std::string& text)
{
    text.clear();
    for (;;) {
        const int c = Get();
        if (c < 0 || c == '<') {
            Unget(c);
            break;
        }
        if (c == '&') {
            if (!ScanReference(text))
                return kXmlError;
        } else {
            text.push_back(static_cast<char>(c));
        }
        if (text.size() > kBufferSize)
            return Fatal("fatal error - scanner input buffer overflow");
    }
    return kXmlText;
}

XMLToken XMLScan::NextToken(std::string& text)
{
    for (;;) {
        text.clear();
        if (!m_contentMode) {
            int c = Get();
            while (IsBlank(c))
                c = Get();
            if (c < 0)
                return kXmlEnd;
            if (c == '<') {
                const XMLToken t = ScanAfterLess(text);
                if (t == kXmlEnd)
                    continue; // a skipped comment or declaration
                return t;
            }
            if (IsNameStart(c)) {
                while (IsNameChar(c)) {
                    text.push_back(static_cast<char>(c));
                    if (text.size() > kBufferSize)
                        return Fatal("fatal error - scanner input buffer overflow");
                    c = Get();
                }
                Unget(c);
                return kXmlName;
            }
            if (c == '=')
                return kXmlEquals;
            if (c == '/')
                return kXmlSlash;
            if (c == '>') {
                SkipOneLineBreak();
                m_contentMode = true;
                return kXmlClose;
            }
            if (c == '"' || c == '\'')
                return ScanValue(c, text);
            return kXmlError;
        }

        // Content mode.
        const int c = Get();
        if (c < 0)
            return kXmlEnd;
        if (c == '<') {
            const XMLToken t = ScanAfterLess(text);
            // The mode is still content, and a skipped comment splits the text: "ab<!--x-->cd"
            // gives two texts, "ab" and "cd".
            if (t == kXmlEnd)
                continue;
            return t;
        }
        // Put back so that ScanText sees the run from its first character, which may be "&".
        Unget(c);
        const XMLToken t = ScanText(text);
        if (t != kXmlText)
            return t;
        const int after = Peek();
        // The ">" before has already taken one line break, so an empty line between two tags ends
        // up here and gives no text.
        if ((text == "\n" || text == "\r\n") && (after == '<' || after < 0))
            continue; // a lone line break between tags
        // For "abc", LF, "</a>" the text is "abc". At the end of the input the LF is kept.
        if (after == '<' && !text.empty() && text.back() == '\n')
            text.pop_back();
        if (text.empty())
            continue;
        return kXmlText;
    }
}
