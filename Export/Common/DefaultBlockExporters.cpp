// The block exporters this build carries, behind the QVFBlockExporter seam.
#include "Export/Common/DefaultBlockExporters.h"

#if __has_include("Export/ExportPOI/POIExporter.h")
#include "Export/ExportPOI/POIExporter.h"
#include "VyCommon/MercatorGeometry.h"
#define QVF_HAVE_POI_EXPORTER 1
#endif

#ifdef QVF_HAVE_POI_EXPORTER
namespace {

class POIBlockExporter : public QVFBlockExporter {
public:
    void SetExportZones(const std::vector<uint32_t>& zones) override { m_exporter.SetExportZones(zones); }
    void SetOutputFile(File* file) override { m_exporter.SetOutputFile(file); }
    void SetSectionTable(uint8_t* table) override { m_exporter.SetSectionTable(table); }
    bool CreateIndexPass1(MercatorRectangle& covered) override { return m_exporter.CreateIndexPass1(covered); }
    bool WriteBlock(bool compress) override { return m_exporter.WriteBlock(compress); }
    bool CreateIndexPass2() override
    {
        m_exporter.CreateIndexPass2();
        return true;
    }

private:
    POIExporter m_exporter;
};

}  // namespace
#endif

std::unique_ptr<QVFBlockExporter> CreateDefaultPOIBlockExporter()
{
#ifdef QVF_HAVE_POI_EXPORTER
    return std::make_unique<POIBlockExporter>();
#else
    return nullptr;
#endif
}
