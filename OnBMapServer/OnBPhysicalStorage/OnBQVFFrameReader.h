// Reads the frame of a written QVF map file: the header fields and the section table
// (layout in Export/Common/QVFFileLayout.h). Every field read is checked against the size of
// the bytes; a damaged frame gives false and an error naming the field.
#ifndef ONB_ONBQVFFRAMEREADER_H
#define ONB_ONBQVFFRAMEREADER_H

#include <cstdint>
#include <string>
#include <vector>

struct OnBQVFTreeEntry {
    uint32_t m_height = 0;
    uint32_t m_rootOffset = 0;
    uint32_t m_third = 0; // root size (map, POI) or last leaf offset (routing layers)
};

struct OnBQVFFrame {
    uint32_t m_formatVersion = 0;
    uint32_t m_sectionTableOffset = 0;
    uint32_t m_geocodingOffset = 0, m_geocodingLength = 0;
    uint32_t m_zoomTableOffset = 0, m_zoomTableLength = 0;
    uint32_t m_maxRoutingClusterSize = 0, m_routingLayers = 0, m_layer0Clusters = 0, m_layer7Clusters = 0;
    std::string m_clusterDbName, m_fileName;
    int32_t m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    uint32_t m_flags = 0;
    uint8_t m_worldRegion = 0, m_supplier = 0, m_contentKind = 0;
    uint32_t m_exportZone = 0;
    uint16_t m_majorContentVersion = 0, m_minorContentVersion = 0;
    uint32_t m_creationTime = 0, m_masterType = 0;

    OnBQVFTreeEntry m_routingBTree;
    OnBQVFTreeEntry m_routingRTree[8];
    OnBQVFTreeEntry m_mapRTree[8];
    OnBQVFTreeEntry m_poiRTree;
    OnBQVFTreeEntry m_poiBTree;
    uint32_t m_routingKeyMin = 0, m_routingKeyMax = 0;
};

// Parses the frame from the file's bytes (at least the first 728).
bool ReadQVFFrame(const uint8_t* bytes, uint64_t size, OnBQVFFrame& frame, std::string* error = nullptr);
// Reads the whole file at path (native path) into bytes and parses its frame.
bool ReadQVFFile(const std::string& path, std::vector<uint8_t>& bytes, OnBQVFFrame& frame,
                 std::string* error = nullptr);

#endif
