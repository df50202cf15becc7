// Shared pieces of the POI block tests: a fresh cluster database with a small country table, a
// POI CSV writer fed from a table of rows, the export, and a reader of the POI block of a written
// map file (header, section table, R-tree and B-tree leaves, LZMA clusters, cluster decoder).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Export/ExportPOI/OnBPOIFormat.h"

class ProDatabase;

namespace poitest {

struct CsvRow {
    std::string country; // ISO-3
    uint16_t type = 0;
    std::string name, postalCode, city, street, houseNumber;
    double longitude = 0, latitude = 0;
    std::string telephone;
    int importance = 0;
    std::string sourceId;
    std::string extType, extContent;
};

// Writes a standard 14-column POI file (header row first).
void WriteCsv(const std::string& path, const std::vector<CsvRow>& rows);

struct Country {
    uint8_t id;
    const char* iso3;
    const char* plate;
};

class ClusterDb {
public:
    explicit ClusterDb(const std::string& dir);
    ~ClusterDb();
    ProDatabase& Db();
    const std::string& Dir() const { return m_dir; }

private:
    std::string m_dir;
};

// One cluster as found in the file.
struct FileCluster {
    uint32_t id = 0;
    uint32_t offset = 0, size = 0;
    int32_t rect[4] = {0, 0, 0, 0}; // left, top, right, bottom
    onbpoi::OnBPOIClusterImage image;
};

struct PoiBlock {
    bool compressed = false;
    uint32_t rtreeHeight = 0, btreeHeight = 0;
    std::vector<FileCluster> clusters;                                     // R-tree leaf order
    std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> btree; // id -> (offset, size)
};

// Reads the POI block of a map file; false with a message on any inconsistency.
bool ReadPoiBlock(const std::string& path, PoiBlock& out, std::string& error);

// Exports the cluster database into a POI-only map file; true when the file is in place.
bool ExportPoiMap(const std::string& target, bool compress);

std::string MakeTempDir();

} // namespace poitest
