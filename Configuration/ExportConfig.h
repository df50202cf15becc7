#ifndef CONFIGURATION_EXPORTCONFIG_H
#define CONFIGURATION_EXPORTCONFIG_H

// What the QVF map file gets: output path, blocks, compression and header values.
// Part of AppConfig; the map file writer and its block writers read the values, the console
// front end sets a few of them from the command line. Nothing changes them during a run.

#include <cstdint>

#include "DatabaseInterface/DatabaseShared/ExportZone/DbExportZone.h"
#include "VyCommon/MrString.h"
#include "VyCommon/VyContainer/VyArray.h"

class ExportConfig {
public:
    ExportConfig();
    ExportConfig(const ExportConfig&) = delete;
    ExportConfig& operator=(const ExportConfig&) = delete;
    virtual ~ExportConfig();

    // Restores the built-in defaults (every block and its compression on, geocoding compression,
    // uk_tmc, the geocoding writer switch and the extended zips of Great Britain off, action 0,
    // empty paths and zones, header values 0).
    void SetDefaults();

    MrString GetOutputFile() const { return m_outputFile; }
    void SetOutputFile(const MrString& file) { m_outputFile = file; }
    MrString GetOutputFolder() const { return m_outputFolder; }
    void SetOutputFolder(const MrString& folder) { m_outputFolder = folder; }

    // Export mode of the map file writer: 0 one map file at the output path, 2 the same after
    // taking over selected_zones. 1 is not offered.
    int32_t action;
    VyArray<DbExportZone> selected_zones;

    // Blocks to write.
    bool routing_guidance;
    bool roadnames;
    bool geocoding;
    bool tmc; // TMC part of the geocoding block
    bool map;
    bool poi;

    // Compression switches, handed to the block writers; map, poi and geocoding are also bits
    // 0, 1 and 2 of the file header's flag word.
    bool compress_routing;
    uint8_t compress_routing_start_layer;
    bool compress_guidance;
    bool compress_roadnames;
    bool compress_map;
    bool compress_geocoding;
    bool compress_poi;
    // Pay-TMC option: the TMC tables of Great Britain (country 44) are exported only with it.
    bool uk_tmc;

    // Header values of a run without a GDF database (-w, -ma, -mi, -mt).
    int32_t m_worldRegion;
    int32_t m_majorContentVersion;
    int32_t m_minorContentVersion;
    uint32_t m_masterType; // (value << 16) | 0xFFFF when -mt is given, else 0

    // Second switch of the geocoding writer, handed over together with uk_tmc; off. It is the
    // French CA_Lite alias option of the TMC part: the French table of conditional access type 1
    // gets an entry sharing the blocks of location table 32.
    bool m_geocodingWriterSwitch;

    // The two TMC options under the names the TMC export reads them by (both off by default;
    // no command-line switch sets them).
    bool GetPayTmc() const { return uk_tmc; }
    bool GetFrenchCALiteAlias() const { return m_geocodingWriterSwitch; }

    // The extended-zip switch of Great Britain, read by the geocoding writer: with it the
    // extended postal codes of country 44 go into its zip index (those of the Netherlands always
    // do). Off by default.
    bool m_extendedZipsOfGreatBritain;
    bool GetExtendedZipsOfGreatBritain() const { return m_extendedZipsOfGreatBritain; }

private:
    MrString m_outputFile;
    MrString m_outputFolder;
};

#endif
