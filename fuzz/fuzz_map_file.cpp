// Fuzz target: the readers of a whole map file. The frame reader of the map server, the tests'
// readers behind the dump tool with every block it shows (POI clusters through their B-tree,
// routing and guidance records, road names), and the POI block reader.
// Whatever the bytes, each answers without reading outside them or taking unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OnBMapServer/OnBPhysicalStorage/OnBQVFFrameReader.h"
#include "tests/qvf_frame/qvf_dump.h"
#include "tests/qvf_frame/qvf_map_pois.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text;
    qvftest::DumpQVFBytes(std::vector<uint8_t>(data, data + size), "input", text);
    if (text.empty())
        __builtin_trap();
    std::vector<const qvftest::DumpBlock*> blocks;
    for (const qvftest::DumpBlock& b : qvftest::DumpBlocks())
        blocks.push_back(&b);
    std::string error;
    if (qvftest::DumpMapBytes(std::vector<uint8_t>(data, data + size), "input", blocks, text, error) !=
            qvftest::kDumpOk &&
        error.empty())
        __builtin_trap();

    OnBQVFFrame frame;
    error.clear();
    if (!ReadQVFFrame(data, size, frame, &error)) {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    if (uint64_t(frame.m_sectionTableOffset) + 236 > size)
        __builtin_trap();
    const std::vector<uint8_t> bytes(data, data + size);
    std::vector<qvftest::MapPoi> pois;
    if (!qvftest::ReadMapPois(bytes, frame, pois, error) && error.empty())
        __builtin_trap();
    return 0;
}
