// Assembles one regular administrative cluster of the geocoding block (layout in
// OnBMapServer/OnBPhysicalStorage/OnBGeocodingRecords.h), in this order: the flag byte, the offset
// table of the area records, the area records, the street indexes of the areas (head, then data,
// in area order), the local street indexes of the units (in unit order), the unit records. The
// sections of the area records (bytes 12-17) and of the unit records (bytes 4-9) are filled here.
//
//     AdminClusterExporter cluster;
//     cluster.Init(record, multiLanguage);
//     ... per area: AddAdministrativeRecord, AddIndexData, AddIndexHead (also empty ones);
//         units go to Units()
//     if (!cluster.Export(reason)) ...      // a section or offset beyond its field
#ifndef QVF_ADMINCLUSTEREXPORTER_H
#define QVF_ADMINCLUSTEREXPORTER_H

#include <cstdint>
#include <string>
#include <vector>

#include "Export/ExportGeocoding/AdministrativeExporter.h"

class DbAdministrativeCluster;

class AdminClusterExporter {
public:
    AdminClusterExporter() = default;
    virtual ~AdminClusterExporter() = default;

    void Init(const DbAdministrativeCluster& cluster, bool multiLanguage);
    GeoExportFlags& Flags() { return m_flags; }
    std::vector<SmallestUnitExporter::SmallestUnitResultData>& Units() { return m_units; }

    void AddAdministrativeRecord(std::vector<uint8_t> record) { m_records.push_back(std::move(record)); }
    void AddIndexData(std::vector<uint8_t> data) { m_data.push_back(std::move(data)); }
    void AddIndexHead(std::vector<uint8_t> head) { m_heads.push_back(std::move(head)); }

    bool Export(std::string& reason);

    const std::vector<uint8_t>& Bytes() const { return m_out; }
    uint32_t GetRecordsEnd() const { return m_recordsEnd; }
    uint32_t GetTotalSize() const { return m_totalSize; }
    uint32_t GetUnitSize() const { return m_unitSize; }
    uint32_t GetIndexSize() const { return m_indexSize; }
    size_t GetRecordCount() const { return m_records.size(); }

private:
    std::vector<std::vector<uint8_t>> m_records, m_data, m_heads;
    GeoExportFlags m_flags;
    bool m_alternative = false;
    uint32_t m_expectedRecords = 0;
    std::vector<uint8_t> m_out;
    std::vector<SmallestUnitExporter::SmallestUnitResultData> m_units;
    uint32_t m_recordsEnd = 0, m_totalSize = 0, m_unitSize = 0, m_indexSize = 0;
};

#endif
