/*
 * Checks the token sequence against the grammar and turns it into calls of the On... actions.
 * RunGrammar is a state machine that pulls tokens from NextToken and keeps the open elements on a
 * stack of its own instead of recursing. Each failure is reported through OnSyntaxError before
 * false is returned. Actions already called are not undone, so a handler may have seen the
 * beginning of a document that is then refused.
 */
#include "VyCommon/SAX/XMLParser.h"

bool XMLParser::RunGrammar()
{
    enum State { kExpectRoot, kInTag, kInContent, kInEndTag, kAfterRoot };
    // A name is pushed when its start tag closes with ">", so an empty element such as <a/> never
    // enters the stack.
    std::vector<std::string> open; // names of the open elements
    State state = kExpectRoot;
    std::string text;
    std::string pendingName;
    bool havePending = false; // a token read ahead while looking for "=" after a name
    XMLToken ahead = kXmlEnd;
    std::string aheadText;

    const auto next = [&](std::string& t) -> XMLToken {
        if (havePending) {
            havePending = false;
            t = aheadText;
            return ahead;
        }
        return NextToken(t);
    };

    for (;;) {
        const XMLToken tok = next(text);
        if (tok == kXmlError) {
            OnSyntaxError("scanner error");
            return false;
        }
        switch (state) {
        case kExpectRoot:
        case kInContent:
            if (tok == kXmlStartTag) {
                // The 2500th nested element still fits (2500 * 4 = 10000); the 2501st is refused
                // before its action runs.
                if ((open.size() + 1) * kStackPerElement > kMaxStack) {
                    OnSyntaxError("parser stack overflow");
                    return false;
                }
                pendingName = text;
                OnStartTag(text);
                state = kInTag;
            } else if (state == kInContent && tok == kXmlText)
                OnText(text);
            else if (state == kInContent && tok == kXmlEndTagOpen)
                state = kInEndTag;
            else {
                OnSyntaxError(tok == kXmlEnd ? "premature end of input" : "syntax error");
                return false;
            }
            break;
        case kInTag:
            if (tok == kXmlName) {
                const std::string name = text;
                std::string t2;
                // Reads from the scanner directly: the look-ahead is empty here, since next has
                // just handed it out if there was one.
                const XMLToken tok2 = NextToken(t2);
                if (tok2 == kXmlEquals) {
                    std::string value;
                    const XMLToken tok3 = NextToken(value);
                    if (tok3 != kXmlValue) {
                        OnSyntaxError(tok3 == kXmlEnd ? "premature end of input" : "syntax error");
                        return false;
                    }
                    OnAttribute(name, value);
                } else {
                    // In <a b c="1"> the name c is read while looking for the "=" of b. So b gets
                    // the empty value and c waits for the next round. A scanner error waits in the
                    // same way and is reported then.
                    OnAttribute(name, std::string());
                    havePending = true;
                    ahead = tok2;
                    aheadText = t2;
                }
            } else if (tok == kXmlSlash) {
                std::string t2;
                if (next(t2) != kXmlClose) {
                    OnSyntaxError("syntax error");
                    return false;
                }
                OnEndStartTag(true);
                state = open.empty() ? kAfterRoot : kInContent;
            } else if (tok == kXmlClose) {
                OnEndStartTag(false);
                open.push_back(pendingName);
                state = kInContent;
            } else {
                OnSyntaxError(tok == kXmlEnd ? "premature end of input" : "syntax error");
                return false;
            }
            break;
        case kInEndTag: {
            std::string name;
            XMLToken t = tok;
            if (t == kXmlName) {
                name = text;
                t = next(text);
            } else {
                // The stack cannot be empty: this state is entered only from kInContent, which is
                // left as soon as the last element closes.
                name = open.back();
            }
            if (t != kXmlClose) {
                OnSyntaxError(t == kXmlEnd ? "premature end of input" : "syntax error");
                return false;
            }
            OnEndTag(name);
            open.pop_back();
            state = open.empty() ? kAfterRoot : kInContent;
            break;
        }
        case kAfterRoot:
            // The only place where a document is accepted, so input without a root element fails.
            if (tok == kXmlEnd)
                return true;
            OnSyntaxError("syntax error");
            return false;
        }
    }
}
