/*
 * These tests feed XML text to two SAX readers, chosen by the bool given to CreateSAXXMLReader,
 * and compare what they report as lists of short strings. ParseDoc joins a memory source, a small
 * stream buffer, a reader and a Recorder, and hands back the value of Parse, where true means
 * failure, with the recorded events. Handlers are set before Parse. The first tests run both
 * readers over the same documents; the later ones fix what is special to one of them, such as the
 * Latin-1 conversion, the accepted XML subset and the size limits. The last test uses the
 * attribute container without a reader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "VyCommon/File.h"
#include "VyCommon/InputStreamBuffer.h"
#include "VyCommon/InputStreamMemory.h"
#include "VyCommon/SAX/ExpatSAXXMLReaderImpl.h"
#include "VyCommon/SAX/SAXElementImpl.h"
#include "VyCommon/SAX/SAXXMLReader.h"
#include "VyCommon/SAX/XMLScan.h"
#include "io_test_util.h"

namespace {
// Records every event as a short text: SD, ED, S:name{a=1,b=2} (attributes sorted), C:text, E:name, ERR.
class Recorder : public SAXContentHandler, public SAXErrorHandler {
public:
    void StartDocument() override { events.push_back("SD"); }
    void EndDocument() override { events.push_back("ED"); }
    // Both readers must pass null for the namespace and local name, so only the third argument
    // identifies the element. Sorting the pairs makes the result independent of iteration order:
    // y=two before x=1 still gives S:a{x=1,y=two}.
    void StartElement(const char* ns, const char* local, const char* name, const SAXAttributes& attrs) override
    {
        EXPECT_EQ(ns, nullptr);
        EXPECT_EQ(local, nullptr);
        std::vector<std::string> pairs;
        std::unique_ptr<SAXAttributesIterator> it(attrs.CreateIterator());
        // The loop ends on a null name, which First also returns for an element without
        // attributes, so the braces are then left out.
        for (const char* a = it->First(); a; a = it->Next()) {
            const char* v = attrs.GetValue(a);
            EXPECT_NE(v, nullptr);
            // EXPECT_NE does not leave the function, so the "?" keeps a null value from reaching
            // the string concatenation.
            pairs.push_back(std::string(a) + "=" + (v ? v : "?"));
        }
        std::sort(pairs.begin(), pairs.end());
        std::string e = std::string("S:") + name;
        if (!pairs.empty()) {
            e += "{";
            for (size_t i = 0; i < pairs.size(); ++i)
                e += (i ? "," : "") + pairs[i];
            e += "}";
        }
        events.push_back(e);
    }
    void EndElement(const char*, const char*, const char* name) override { events.push_back(std::string("E:") + name); }
    void Characters(const char* text) override
    {
        // Expat may split one text; join adjacent pieces so both readers compare.
        if (!events.empty() && events.back().rfind("C:", 0) == 0)
            events.back() += text;
        else
            events.push_back(std::string("C:") + text);
    }
    // The failure goes into the list as well as the counter, so tests can check where it falls
    // among the other events.
    void Error() override
    {
        events.push_back("ERR");
        ++errors;
    }

    std::vector<std::string> events;
    int errors = 0;
};

// failed is the raw result of Parse. events holds whatever was reported before the parse ended, so
// it is usually not empty after a failure.
struct Result {
    bool failed;
    std::vector<std::string> events;
};

// Runs one document through a fresh reader. With withHandlers false nothing is recorded, events
// stays empty and only failed tells how the parse went.
Result ParseDoc(bool expat, const std::string& doc, bool withHandlers = true)
{
    std::unique_ptr<SAXXMLReader> reader(CreateSAXXMLReader(expat));
    Recorder rec;
    if (withHandlers) {
        reader->SetContentHandler(&rec);
        reader->SetErrorHandler(&rec);
    }
    InputStreamMemory source(doc);
    InputStreamBuffer in(&source, 64); // small ring: documents arrive in several pieces
    const bool failed = reader->Parse(&in);
    return {failed, rec.events};
}

using Events = std::vector<std::string>;
} // namespace

TEST(SAXReaders, BothBackEndsGiveTheSameEvents)
{
    // No case has a line break between tags inside the root, because the readers differ there.
    // Breaks after the declaration or after the root give no event. An empty element written as
    // <i/> and one written as <r></r> both give a start and an end event.
    struct Case {
        std::string doc;
        Events events;
    } cases[] = {
        {"<a><b>t</b></a>", {"SD", "S:a", "S:b", "C:t", "E:b", "E:a", "ED"}},
        {"<a x=\"1\" y='two'/>", {"SD", "S:a{x=1,y=two}", "E:a", "ED"}},
        {"<?xml version=\"1.0\"?>\n<r><i n=\"1\"/><i n=\"2\">v</i></r>\n",
         {"SD", "S:r", "S:i{n=1}", "E:i", "S:i{n=2}", "C:v", "E:i", "E:r", "ED"}},
        {"<r><!-- note --><i/></r>", {"SD", "S:r", "S:i", "E:i", "E:r", "ED"}},
        {"<r>a b c</r>", {"SD", "S:r", "C:a b c", "E:r", "ED"}},
        {"<r k=\"v w\"></r>", {"SD", "S:r{k=v w}", "E:r", "ED"}},
    };
    for (const Case& c : cases) {
        for (bool expat : {true, false}) {
            const Result r = ParseDoc(expat, c.doc);
            EXPECT_FALSE(r.failed) << (expat ? "expat: " : "own: ") << c.doc;
            EXPECT_EQ(r.events, c.events) << (expat ? "expat: " : "own: ") << c.doc;
        }
    }
}

TEST(SAXReaders, LineBreaksBetweenTagsDiffer)
{
    // Expat reports every line break as text; the own reader skips a lone one between tags.
    const std::string doc = "<r>\n<i/>\n</r>";
    // The two line breaks stay separate entries because S:i and E:i lie between them; Recorder
    // joins only adjacent text.
    EXPECT_EQ(ParseDoc(true, doc).events, (Events{"SD", "S:r", "C:\n", "S:i", "E:i", "C:\n", "E:r", "ED"}));
    EXPECT_EQ(ParseDoc(false, doc).events, (Events{"SD", "S:r", "S:i", "E:i", "E:r", "ED"}));
}

TEST(SAXReaders, BothRejectTruncatedAndMalformedDocuments)
{
    // In order: two documents whose root is never closed, a tag cut off inside its name, an
    // attribute value without its closing quote, and a second root element.
    const char* docs[] = {
        "<hotels><hotel name=\"A\">",
        "<a><b></b>",
        "<a",
        "<a x=\"1></a>",
        "<a></a><b></b>",
        "<a>&amp;</a>" /* own reader: entities are not supported; Expat: fine, see below */,
    };
    for (const char* doc : docs) {
        const std::string d(doc);
        for (bool expat : {true, false}) {
            // &amp; is predefined in XML, so Expat resolves it and the document is valid for that
            // reader.
            if (expat && d == "<a>&amp;</a>")
                continue;
            const Result r = ParseDoc(expat, d);
            EXPECT_TRUE(r.failed) << (expat ? "expat: " : "own: ") << d;
            // Calling front() on an empty vector is undefined, so the test has to stop here if
            // nothing was recorded.
            ASSERT_FALSE(r.events.empty());
            EXPECT_EQ(r.events.front(), "SD");
            // A failed parse reports its error once and never reports the end of the document. A
            // handler can therefore take EndDocument as the sign of success.
            EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "ERR"), 1) << d;
            EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "ED"), 0) << d;
        }
    }
}

TEST(SAXReaders, TruncatedFixtureFileIsAnErrorForBoth)
{
    for (bool expat : {true, false}) {
        // The file is opened anew for each reader, since the first parse has already consumed the
        // stream.
        File f(MrString(DataFile("hotels-truncated-before-root-end.xml").c_str()), File::kGenericRead, File::kShareRead,
               File::kOpenExisting, File::kAttributeNormal);
        ASSERT_EQ(f.Open(), kStreamOk);
        InputStreamBuffer in(&f, 102400);
        std::unique_ptr<SAXXMLReader> reader(CreateSAXXMLReader(expat));
        Recorder rec;
        reader->SetContentHandler(&rec);
        reader->SetErrorHandler(&rec);
        EXPECT_TRUE(reader->Parse(&in)) << expat;
        EXPECT_EQ(rec.errors, 1);
        // Elements before the break are still delivered, so a handler must be ready to discard a
        // partly built result.
        EXPECT_NE(std::find(rec.events.begin(), rec.events.end(), "S:room{n=1}"), rec.events.end());
    }
}

TEST(ExpatReader, ConvertsUtf8ToLatin1)
{
    File f(MrString(DataFile("hotel-1-umlauts-utf8.xml").c_str()), File::kGenericRead, File::kShareRead,
           File::kOpenExisting, File::kAttributeNormal);
    ASSERT_EQ(f.Open(), kStreamOk);
    InputStreamBuffer in(&f, 102400);
    std::unique_ptr<SAXXMLReader> reader(CreateSAXXMLReader(true));
    Recorder rec;
    reader->SetContentHandler(&rec);
    reader->SetErrorHandler(&rec);
    EXPECT_FALSE(reader->Parse(&in));
    // The umlauts arrive as single Latin-1 bytes in attribute values and in text alike, and the
    // character that Latin-1 lacks becomes one question mark. The line breaks show up as text
    // because this is the Expat reader.
    const Events expected = {
        "SD",   "S:hotels", "C:\n", "S:hotel{city=K\xF6ln,name=Z\xFCrich}", "C:Caf\xE9 ?5", "E:hotel",
        "C:\n", "E:hotels", "ED"};
    EXPECT_EQ(rec.events, expected);
}

TEST(ExpatReader, Utf8Conversion)
{
    // For C3 BC the low bits combine to (3 << 6) | 0x3C = 0xFC. C3 BF gives 0xFF, the highest
    // value that fits; C4 80 gives 0x100, whose low byte would be zero and would cut the string
    // short. In new cases, a hex escape swallows any hex digits that follow it.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"abc", "abc"},
        {"Z\xC3\xBCrich", "Z\xFCrich"},
        {"\xC2\x80\xC3\xBF", "\x80\xFF"},
        {"\xC4\x80x", "?x"},         // U+0100: beyond Latin-1, not a NUL
        {"\xE2\x82\xAC", "?"},       // euro sign
        {"\xF0\x9F\x98\x80!", "?!"}, // four bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExpatSAXXMLReaderImpl::Utf8ToLatin1(c.in.data(), c.in.size()), c.out) << c.in;
        // The second overload converts inside the given buffer, which works because a sequence of
        // several bytes shrinks to one. The std::string keeps its old size, so the comparison goes
        // by the terminator.
        std::string inPlace = c.in;
        ExpatSAXXMLReaderImpl::Utf8ToLatin1(inPlace.data());
        EXPECT_STREQ(inPlace.c_str(), c.out.c_str());
    }
}

TEST(ExpatReader, EmptyStreamAndParserCreationFailureAreFailures)
{
    Result r = ParseDoc(true, "");
    EXPECT_TRUE(r.failed);
    // StartDocument is reported even though the stream holds no byte at all.
    EXPECT_EQ(r.events, (Events{"SD", "ERR"}));

    // The forced failure applies to one creation only. It strikes before StartDocument, so the
    // error is the sole event.
    ExpatSAXXMLReaderImpl::FailNextParserCreation();
    r = ParseDoc(true, "<a/>");
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.events, (Events{"ERR"}));
    // The next parse works again: one reader parses several documents.
    std::unique_ptr<SAXXMLReader> reader(CreateSAXXMLReader(true));
    Recorder rec;
    // No error handler is set here; the reader has to work with only one of the two.
    reader->SetContentHandler(&rec);
    for (int i = 0; i < 2; ++i) {
        InputStreamMemory in("<a/>");
        EXPECT_FALSE(reader->Parse(&in));
    }
    EXPECT_EQ(rec.events, (Events{"SD", "S:a", "E:a", "ED", "SD", "S:a", "E:a", "ED"}));
}

TEST(SAXReaders, NoHandlersNeverFail)
{
    EXPECT_FALSE(ParseDoc(true, "<a><b/></a>", false).failed);
    EXPECT_FALSE(ParseDoc(false, "<a><b/></a>", false).failed);
    // Without an error handler the return value is the only sign of failure, so it must not depend
    // on one being set.
    EXPECT_TRUE(ParseDoc(false, "<a>", false).failed);
}

TEST(OwnReader, SubsetCases)
{
    // The own reader is lenient in places. An end tag is not matched against the open element, so
    // </b> after <a> gives E:b, while </> takes the open element's name. An attribute without a
    // value is empty, and the last of two equal names wins. Numeric character references pass
    // through undecoded, and bytes above 0x7F are left as they are.
    struct Case {
        std::string doc;
        bool failed;
        // After the root, up to two line breaks are accepted, while a third one, spaces or another
        // element fail. Such errors come after E:a, so the whole root has been reported by then.
        Events events;
    } cases[] = {
        {"<a x=\"1\" y/>", false, {"SD", "S:a{x=1,y=}", "E:a", "ED"}},
        {"<a></b>", false, {"SD", "S:a", "E:b", "ED"}},
        {"<a><b></></a>", false, {"SD", "S:a", "S:b", "E:b", "E:a", "ED"}},
        {"<a x=\"1\" x=\"2\"/>", false, {"SD", "S:a{x=2}", "E:a", "ED"}},
        {"< a >t</ a >", false, {"SD", "S:a", "C:t", "E:a", "ED"}},
        {"<a>v&#65;&#x42;</a>", false, {"SD", "S:a", "C:v&#65;&#x42;", "E:a", "ED"}},
        {"<a k=\"&#38;\"/>", false, {"SD", "S:a{k=&#38;}", "E:a", "ED"}},
        {"<a>line\n</a>", false, {"SD", "S:a", "C:line", "E:a", "ED"}},
        {"<a>\r\n<b/>\r\n</a>", false, {"SD", "S:a", "S:b", "E:b", "E:a", "ED"}},
        {"<XML-VERSION 1.0?>", true, {"SD", "ERR"}},
        {"<?XML-VERSION 1.0?>\n<a/>", false, {"SD", "S:a", "E:a", "ED"}},
        {"<?xml:stylesheet type=\"text/xsl\" href=\"s.xsl\"?>\n<a/>", false, {"SD", "S:a", "E:a", "ED"}},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", true, {"SD", "ERR"}},
        {"<?xml-att x?><a/>", true, {"SD", "ERR"}},
        {"<a></a>\n", false, {"SD", "S:a", "E:a", "ED"}},
        {"<a></a>\n\n", false, {"SD", "S:a", "E:a", "ED"}},
        {"<a></a>\n\n\n", true, {"SD", "S:a", "E:a", "ERR"}},
        {"<a></a>  ", true, {"SD", "S:a", "E:a", "ERR"}},
        {"<a/><b/>", true, {"SD", "S:a", "E:a", "ERR"}},
        {"<!DOCTYPE a><a/>", true, {"SD", "ERR"}},
        {"<a><![CDATA[x]]></a>", true, {"SD", "S:a", "ERR"}},
        {"<a>&amp;</a>", true, {"SD", "S:a", "ERR"}},
        {"<a><!-- a -- b --></a>", true, {"SD", "S:a", "ERR"}},
        {"<a:b/>", true, {"SD", "ERR"}},
        {"", true, {"SD", "ERR"}},
        {"<a>\xE4\xF6</a>", false, {"SD", "S:a", "C:\xE4\xF6", "E:a", "ED"}},
    };
    for (const Case& c : cases) {
        const Result r = ParseDoc(false, c.doc);
        EXPECT_EQ(r.failed, c.failed) << c.doc;
        EXPECT_EQ(r.events, c.events) << c.doc;
    }
}

TEST(OwnReader, ScannerAndStackLimits)
{
    // A text longer than the scanner buffer.
    Result r = ParseDoc(false, "<a>" + std::string(XMLScan::kBufferSize + 10, 'x') + "</a>");
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.events.back(), "ERR");
    // Deep nesting: fine within the stack, an error beyond it.
    std::string ok, deep;
    // 1000 open elements must fit and 3000 must not, so the limit may lie anywhere between.
    for (int i = 0; i < 1000; ++i)
        ok += "<e>";
    for (int i = 0; i < 1000; ++i)
        ok += "</e>";
    EXPECT_FALSE(ParseDoc(false, ok).failed);
    for (int i = 0; i < 3000; ++i)
        deep += "<e>";
    for (int i = 0; i < 3000; ++i)
        deep += "</e>";
    r = ParseDoc(false, deep);
    EXPECT_TRUE(r.failed);
    // The error ends the parse at once; the remaining tags do not add further errors.
    EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "ERR"), 1);
}

TEST(SAXAttributes, IteratorIsDoneAfterTheLastName)
{
    SAXElementImpl element;
    std::unique_ptr<SAXAttributesIterator> empty(element.CreateIterator());
    EXPECT_EQ(empty->First(), nullptr);
    // IsDone means that no name follows the current one. It is already true once First has
    // returned the only name, so a loop that tests it before using the name would miss the last
    // attribute. Loop on the returned pointer instead, as Recorder does.
    EXPECT_TRUE(empty->IsDone());
    element.AddAttribute("only", "1");
    std::unique_ptr<SAXAttributesIterator> it(element.CreateIterator());
    EXPECT_STREQ(it->First(), "only");
    EXPECT_TRUE(it->IsDone());
    EXPECT_EQ(it->Next(), nullptr);
    element.AddAttribute("second", "2");
    EXPECT_STREQ(element.GetValue("second"), "2");
    EXPECT_EQ(element.GetValue("Second"), nullptr); // case-sensitive
    EXPECT_EQ(element.GetAttributeCount(), 2);
    element.ClearAttributes();
    EXPECT_EQ(element.GetValue("only"), nullptr);
}
