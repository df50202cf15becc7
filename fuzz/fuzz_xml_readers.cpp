// Fuzz target: both SAX readers (Expat and the own scanner) on the same bytes. Events must be
// balanced: every EndElement follows a StartElement, EndDocument only on success.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "VyCommon/InputStreamBuffer.h"
#include "VyCommon/InputStreamMemory.h"
#include "VyCommon/SAX/SAXXMLReader.h"

namespace {
// Runs the input through each of the two readers in turn and holds the events against the result
// of the parse. The handler traps at once on a null name, value or text and on an end with no
// element open. Document and error events are only counted, to be judged once the parse has
// returned.
class Checker : public SAXContentHandler, public SAXErrorHandler {
public:
    void StartDocument() override { ++starts; }
    void EndDocument() override { ++ends; }
    void StartElement(const char*, const char*, const char* name, const SAXAttributes& attrs) override
    {
        if (name == nullptr)
            __builtin_trap();
        // The iterator is the caller's to delete. A null name ends the walk, and every name it
        // lists must have a value.
        std::unique_ptr<SAXAttributesIterator> it(attrs.CreateIterator());
        for (const char* a = it->First(); a; a = it->Next())
            if (attrs.GetValue(a) == nullptr)
                __builtin_trap();
        ++depth;
    }
    void EndElement(const char*, const char*, const char* name) override
    {
        if (name == nullptr || depth <= 0)
            __builtin_trap();
        --depth;
    }
    void Characters(const char* text) override
    {
        if (text == nullptr)
            __builtin_trap();
    }
    void Error() override { ++errors; }
    int starts = 0, ends = 0, depth = 0, errors = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (bool expat : {true, false}) {
        std::unique_ptr<SAXXMLReader> reader(CreateSAXXMLReader(expat));
        // Fresh counters for each reader: carried over, the second pass would end with starts at 2
        // and trap.
        Checker c;
        reader->SetContentHandler(&c);
        reader->SetErrorHandler(&c);
        InputStreamMemory source(text);
        InputStreamBuffer in(&source, 512);
        const bool failed = reader->Parse(&in);
        // Parse returns true on failure. Starts, ends and errors must then be 1, 0, 1, and 1, 1, 0
        // on success, so even a rejected input needs its StartDocument.
        if (c.starts != 1 || c.ends != (failed ? 0 : 1) || (failed && c.errors != 1) || (!failed && c.errors != 0))
            __builtin_trap();
    }
    return 0;
}
