// The TMC part of the tests' map file reader, written from the file layout alone (it shares no
// code with the writer or the project's readers): a country record's TMC table, and per entry
// the location B-tree walked from its root, the location block array and every unit it lists
// with its cluster array, element headers, value and reference elements and linear references.
// Every offset, count and delta is checked against the bytes; a unit or element a B-tree entry
// names must exist and be a value element.
#ifndef QVF_TEST_QVF_TMC_READER_H
#define QVF_TEST_QVF_TMC_READER_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qvftest {

// A routing edge as a unit references it: the routing cluster key (layer << 21 | number) taken
// from the unit's cluster array, and the edge's index in that cluster.
struct TmcEdgeRef {
    uint32_t clusterKey = 0;
    uint32_t index = 0;
    bool directionAB = false;
    bool internal = false; // routing references
    bool exit = false;     // junction references: type 2 (exit), else type 1 (entrance)
    uint32_t ramp = 0;     // junction references
};

struct TmcElement {
    uint32_t kind = 0, offset = 0; // offset from the unit's first byte
    int32_t next = 0, previous = 0;
    bool value = false;
    uint32_t reference = 0; // reference elements: the location code
    // Value elements.
    uint32_t flags = 0, previousCounter = 0, nextCounter = 0;
    std::vector<TmcEdgeRef> fromPrevious, toNext, posJunctions, negJunctions;
    bool hasCode = false;
    uint32_t code = 0; // stored only with flag bit 0
    bool hasName = false;
    std::string name;
    bool hasLinear = false;
    std::string linearFirst, linearSecond;
};

struct TmcUnit {
    uint32_t offset = 0, size = 0; // in the file
    std::vector<uint32_t> clusters;
    std::vector<TmcElement> elements;
};

struct TmcTreeNode {
    uint32_t offset = 0, level = 0; // level 1: a leaf
    uint32_t count = 0;             // leaf entries, or inner keys
};

struct TmcTable {
    uint32_t number = 0, caType = 0, levels = 0, root = 0, arrayOffset = 0, arraySize = 0;
    std::vector<TmcTreeNode> nodes;                               // depth first from the root
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> locations; // code -> (unit, element)
    std::vector<TmcUnit> units;
};

struct TmcCountry {
    uint32_t rdsCode = 0;
    std::vector<TmcTable> tables;
};

// Decodes a country TMC table (the bytes at byte 68 of its country record) and what its entries
// point to in the file.
bool ReadTmcTables(const std::vector<uint8_t>& file, const std::vector<uint8_t>& table, TmcCountry& out,
                   std::string& error);

// The unit and element of a code, found by descending the table's B-tree from its root as a
// device does; false when the code is not in it.
bool FindTmcLocation(const std::vector<uint8_t>& file, const TmcTable& table, uint32_t code, uint32_t& unit,
                     uint32_t& element);

} // namespace qvftest

#endif
