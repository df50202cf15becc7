// A reader of QVF map files for the tests, written from the file layout alone: it shares no
// code with the writer. Every offset and count read is checked against the file size; a bad
// one is reported as an error naming the field.
#ifndef QVF_TEST_QVF_FILE_READER_H
#define QVF_TEST_QVF_FILE_READER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qvftest {

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct Header {
    uint16_t word0 = 0, word2 = 0;
    uint32_t formatVersion = 0, headerSize = 0, sectionTableOffset = 0;
    uint32_t geocodingOffset = 0, geocodingLength = 0, zoomTableOffset = 0, zoomTableLength = 0;
    uint32_t maxRoutingCluster = 0, routingLayers = 0, layer0Clusters = 0;
    std::string clusterDbName, fileName;
    Rect bounds;
    uint32_t flags = 0;
    uint8_t worldRegion = 0, supplier = 0, contentKind = 0, byte143 = 0;
    uint32_t sectionTableSize = 0, reserved148 = 0, reserved14C = 0, layer7Clusters = 0;
    uint16_t constant154 = 0, word156 = 0;
    uint32_t exportZone = 0;
    uint16_t majorVersion = 0, minorVersion = 0;
    uint32_t reserved160 = 0, creationTime = 0, word168 = 0;
    uint16_t word16C = 0, word16E = 0;
    uint32_t masterType = 0;
    bool tailZero = false;        // 0x174..0x1EB all zero
    bool namePaddingZero = false; // bytes behind both names zero
};

struct TreeEntry {
    uint32_t height = 0, rootOffset = 0, third = 0;
    // No tree: all zero, or the height 1 without a root that a tree built of no entries keeps (a
    // GDF run whose data gave no routing cluster or no POI, say).
    bool Absent() const { return rootOffset == 0 && third == 0 && height <= 1; }
};

struct SectionTable {
    uint32_t words[59] = {};
    TreeEntry routingBTree; // height, root (third unused)
    TreeEntry routingRTree[8];
    TreeEntry mapRTree[8];
    uint32_t wordC8 = 0;
    TreeEntry poiRTree;
    uint32_t routingKeyMin = 0, routingKeyMax = 0;
    TreeEntry poiBTree;
};

class QVFFileReader {
public:
    bool Load(const std::string& path);
    void SetBytes(std::vector<uint8_t> bytes) { m_bytes = std::move(bytes); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    const std::string& Error() const { return m_error; }

    bool ReadHeader(Header& h);
    bool ReadSectionTable(SectionTable& t);

    // R-tree inner node at offset: children (rectangle as stored, child offset).
    struct RChild {
        Rect rect;
        uint32_t offset;
    };
    bool ReadRTreeInner(uint32_t offset, std::vector<RChild>& children);
    // B-tree inner node: child 0 offset, then (key, offset) pairs.
    bool ReadBTreeInner(uint32_t offset, uint32_t& child0, std::vector<std::pair<uint32_t, uint32_t>>& keyed);

    bool U8(uint64_t pos, uint8_t& v, const char* field);
    bool U16(uint64_t pos, uint16_t& v, const char* field);
    bool U32(uint64_t pos, uint32_t& v, const char* field);
    bool I32(uint64_t pos, int32_t& v, const char* field);

private:
    bool Need(uint64_t pos, uint64_t count, const char* field);
    std::vector<uint8_t> m_bytes;
    std::string m_error;
};

} // namespace qvftest

#endif
