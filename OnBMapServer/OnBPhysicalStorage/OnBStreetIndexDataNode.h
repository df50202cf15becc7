// Data nodes of the two street-name indexes of the geocoding block: one node per street that
// carries the key's word, the nodes of one key following each other (little-endian).
//
// Area street index (the streets of all smallest units of an area):
//   first node     byte 0: bits 0-1 = 0; bit 2 further nodes follow; bit 3 unit index above 15;
//                  bit 4 (with bit 3) unit index above 2047. Unit index: bits 4-7 of byte 0
//                  (bit 3 clear), bits 5-15 of the u16 at 0 (bit 3, 11 bits), bits 5-23 of the
//                  u24 at 0 (bits 3 and 4, 19 bits); h = 1, 2 or 3 bytes
//   following node byte 0: bit 0 another node follows; bit 1 unit index above 63; bit 2 (with
//                  bit 1) above 8191. Unit index: bits 2-7 of byte 0, bits 3-15 of the u16 at 0
//                  (13 bits), bits 3-23 of the u24 at 0 (21 bits); h = 1, 2 or 3
//   both, at h     u8 street index (its position in the unit's street set); u24 at h + 1: bits
//                  0-22 major id, bit 23 a minor id follows; u16 minor id at h + 4 (bit 23)
// Local street index (the streets of one smallest unit):
//   first node     byte 0: bits 0-1 = 0; bit 2 further nodes follow; bit 3 street index 16 or
//                  more, then in byte 1, else in bits 4-7 of byte 0
//   following node byte 0: bit 0 another node follows; bit 1 street index above 3, then in
//                  byte 1, else in bits 2-7 of byte 0
//   both, at 1 + w u24 major id and minor bit, u16 minor id (w = 1 with the extra byte)
// A minor id of 0 is stored as none.
#ifndef ONB_ONBSTREETINDEXDATANODE_H
#define ONB_ONBSTREETINDEXDATANODE_H

#include <cstdint>
#include <string>
#include <vector>

struct OnBStreetIndexEntry {
    uint32_t m_unitIndex = 0; // 0 in local nodes
    uint32_t m_streetIndex = 0;
    uint32_t m_majorId = 0;
    uint32_t m_minorId = 0;
};

namespace OnBFirstStreetIndexDataNode {
// Byte size of the node with all its following nodes; 0 when it passes size.
uint32_t GetSize(const uint8_t* node, uint32_t size);
}
namespace OnBLocalStreetIndexDataNode {
uint32_t GetSize(const uint8_t* node, uint32_t size);
}

// Reads the entries of a data node (area or local form); false with the reason when the node
// passes size or its first byte has bits 0-1 set.
bool ReadStreetIndexDataNode(const uint8_t* node, uint32_t size, bool local, std::vector<OnBStreetIndexEntry>& out,
                             std::string* error = nullptr);

#endif
