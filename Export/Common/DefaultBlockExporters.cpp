// The block exporters this build carries, behind the QVFBlockExporter seam.
#include "Export/Common/DefaultBlockExporters.h"

#if __has_include("Export/ExportPOI/POIExporter.h")
#include "Export/Common/POIBlockExporter.h"
// Set by whether the header is found at compile time, so no build option is needed. Without it the
// POI factory still links but returns null, which CreateQVF treats as a block that is not
// available.
#define QVF_HAVE_POI_EXPORTER 1
#endif
#include "Export/ExportMapDrawing/MapDrawingExporter.h"
#include "Export/ExportRoutingGuidance/RoutingGuidanceExporter.h"

std::unique_ptr<QVFBlockExporter> CreateDefaultPOIBlockExporter()
{
#ifdef QVF_HAVE_POI_EXPORTER
    return std::make_unique<POIBlockExporter>();
#else
    return nullptr;
#endif
}

std::unique_ptr<QVFBlockExporter> CreateDefaultRoutingBlockExporter()
{
    return std::make_unique<RoutingBlockExporter>();
}

std::unique_ptr<QVFBlockExporter> CreateDefaultMapBlockExporter()
{
    return std::make_unique<MapBlockExporter>();
}
