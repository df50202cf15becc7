/*
 * Gives the export options their built-in values, on construction and again whenever SetDefaults
 * is called.
 */
#include "Configuration/ExportConfig.h"

ExportConfig::ExportConfig()
{
    SetDefaults();
}

ExportConfig::~ExportConfig() = default;

void ExportConfig::SetDefaults()
{
    action = 0;
    m_outputFile = MrString(MrString::Wide);
    m_outputFolder = MrString(MrString::Wide);
    // Needed when a used configuration is reset, as the earlier zone selection would otherwise
    // remain.
    selected_zones.RemoveAll();

    routing_guidance = true;
    roadnames = true;
    geocoding = true;
    tmc = true;
    map = true;
    poi = true;

    compress_routing = true;
    compress_routing_start_layer = 0;
    compress_guidance = true;
    compress_roadnames = true;
    compress_map = true;
    // Geocoding is the one compress switch set to off here.
    compress_geocoding = false;
    compress_poi = true;
    uk_tmc = false;

    m_worldRegion = 0;
    m_majorContentVersion = 0;
    m_minorContentVersion = 0;
    m_masterType = 0;
    m_geocodingWriterSwitch = false;
    m_extendedZipsOfGreatBritain = false;
}
