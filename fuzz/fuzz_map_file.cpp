// Fuzz target: the readers of a whole map file. The frame reader of the map server, the tests'
// reader behind the dump tool, and the POI block reader (B-tree leaf, LZMA blocks, POI clusters).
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

    OnBQVFFrame frame;
    std::string error;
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
