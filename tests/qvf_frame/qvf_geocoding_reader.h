// The geocoding part of the tests' map file reader, written from the file layout alone (it shares
// no code with the writer): the world record the header points to, each country record, the
// administrative-cluster index walked from its root, every cluster with its area records (kind,
// parent, names), its units (area position, postal code, street set) and the alternative areas'
// unit references, and each country's TMC part (qvf_tmc_reader.h). Every offset and count is
// checked against the bytes.
#ifndef QVF_TEST_QVF_GEOCODING_READER_H
#define QVF_TEST_QVF_GEOCODING_READER_H

#include <cstdint>
#include <string>
#include <vector>

#include "qvf_file_reader.h"
#include "qvf_tmc_reader.h"

namespace qvftest {

struct GeoName {
    std::string text;
    std::vector<int> languages; // multi-language form only
};

struct GeoUnit {
    uint32_t cluster = 0, index = 0;       // the unit's area
    uint32_t localIndexOffset = 0, localIndexLength = 0;
    std::string zip;
    uint32_t recordOffset = 0, streetSetOffset = 0, size = 0; // in the cluster
};

struct GeoArea {
    int kind = -1; // -1 for the alternative record
    uint32_t parentIndex = 0, parentCluster = 0;
    int32_t centerX = 0, centerY = 0;
    uint32_t indexOffset = 0, indexLength = 0;
    int32_t rect[4] = {0, 0, 0, 0}; // kinds 2 and alternative: x-min, y-max, x-max, y-min
    std::vector<uint32_t> unitEnds;  // kind 2
    std::vector<std::pair<uint32_t, uint32_t>> unitRefs; // alternative: (cluster id, position)
    std::vector<GeoName> names;
};

struct GeoCluster {
    uint32_t id = 0, offset = 0, length = 0, indexLength = 0, unitLength = 0;
    uint8_t flags = 0;
    std::vector<GeoArea> areas;
    std::vector<GeoUnit> units; // of the kind-2 areas, in area order
};

// The city-name index of a state (country record flag bit 5).
struct GeoState {
    std::string abbreviation;
    uint32_t offset = 0, length = 0;
};

struct GeoCountry {
    uint8_t rdsCode = 0, id = 0, flags = 0, language = 0;
    int32_t rect[4] = {0, 0, 0, 0};
    uint32_t height = 0, root = 0;
    uint32_t sections[3][2] = {}; // city, zip, further: offset, length
    std::vector<uint8_t> tmcTable;
    TmcCountry tmc; // the table decoded with what it points to (qvf_tmc_reader.h)
    std::vector<GeoState> states; // in the order stored
    std::vector<std::vector<std::string>> wordLists;
    std::vector<GeoCluster> clusters; // in key order of the index
};

// Reads the whole block the header's geocoding offset and length give.
bool ReadGeocoding(QVFFileReader& r, std::vector<GeoCountry>& countries, std::string& error);

} // namespace qvftest

#endif
