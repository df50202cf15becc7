// The GUI compiler's export configuration (its own variant of the console compiler's
// ExportConfig): block and compression switches, registry group "Export".
#pragma once

#include <cstdint>

#include "DatabaseInterface/DatabaseShared/ExportZone/DbExportZone.h"
#include "VyCommon/MrString.h"
#include "VyCommon/VyContainer/VyArray.h"

namespace gui {

class ConfigSystem;

class ExportConfig {
public:
    static constexpr const char* kGroup = "Export";
    enum Action : int32_t { kAllZonesInOneFile = 0, kZonesSeparately = 1, kSelectedZonesInOneFile = 2 };

    ExportConfig();
    virtual ~ExportConfig();

    // Action 0 and the switch defaults; output file, directory and zones stay.
    void SetDefaults();
    bool Save(ConfigSystem& cs) const;
    // Reads "QVF" and "Directory" back.
    void Load(ConfigSystem& cs);
    // The export part of the printed configuration (message id 0x10000800).
    void Print() const;

    int32_t m_action = kAllZonesInOneFile;
    MrString m_outputFile;
    MrString m_directory;
    VyArrayExtL<DbExportZone> m_selectedZones;
    bool m_exportRoutingGuidance = false;
    bool m_exportRoadnames = false;
    bool m_exportGeoCoder = false;
    bool m_exportTMC = false;
    bool m_exportMAP = false;
    bool m_exportPOI = true;
    bool m_compressRouting = true;
    uint8_t m_compressRoutingStartLayer = 0;
    bool m_compressGuidance = true;
    bool m_compressRoadNames = true;
    bool m_compressMap = true;
    bool m_compressGeocoding = false;
    bool m_compressPOI = true;
    bool m_exportUK_TMC = false;
};

} // namespace gui
