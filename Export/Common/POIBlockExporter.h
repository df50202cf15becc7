// The POI block writer behind the QVFBlockExporter seam. The map file writer gets it from
// CreateDefaultPOIBlockExporter; tests and benchmarks that need the writer itself (hooks,
// figures) make one directly and reach it through Exporter().
#ifndef QVF_POIBLOCKEXPORTER_H
#define QVF_POIBLOCKEXPORTER_H

#include <cstdint>
#include <vector>

#include "Export/Common/QVFBlockExporter.h"
#include "Export/ExportPOI/POIExporter.h"

class POIBlockExporter : public QVFBlockExporter {
public:
    void SetExportZones(const std::vector<uint32_t>& zones) override { m_exporter.SetExportZones(zones); }
    void SetOutputFile(File* file) override { m_exporter.SetOutputFile(file); }
    void SetSectionTable(uint8_t* table) override { m_exporter.SetSectionTable(table); }
    bool CreateIndexPass1(MercatorRectangle& covered) override { return m_exporter.CreateIndexPass1(covered); }
    bool WriteBlock(bool compress) override { return m_exporter.WriteBlock(compress); }
    bool CreateIndexPass2() override { return m_exporter.CreateIndexPass2(); }

    POIExporter& Exporter() { return m_exporter; }

private:
    POIExporter m_exporter;
};

#endif
