/*
 * Keeps the settings for writing the map file: what is exported, which blocks are compressed and
 * where the output goes. SetDefaults resets the action and the switches but leaves the paths and
 * the zone selection alone. Save stores the action, the paths and the export switches, whereas
 * Load restores just the two paths, so a round trip through the registry does not bring the
 * switches back. Print logs the target that fits the action, followed by the export switches.
 */
#include "QVFCreatorApp/Configuration/ExportConfig.h"

#include <string>

#include "QVFCreatorApp/Platform/ConfigSystem.h"
#include "VyCommon/XLogger.h"

namespace gui {

namespace {
const char* YesNoText(bool on)
{
    return on ? "yes" : "no";
}
} // namespace

ExportConfig::ExportConfig() : m_outputFile(MrString::Wide), m_directory(MrString::Wide) {}

ExportConfig::~ExportConfig() = default;

// The values match the member initializers in the header and must be kept in step with them.
void ExportConfig::SetDefaults()
{
    m_action = kAllZonesInOneFile;
    m_exportRoutingGuidance = false;
    m_exportRoadnames = false;
    m_exportGeoCoder = false;
    m_exportTMC = false;
    m_exportMAP = false;
    m_exportPOI = true;
    m_compressRouting = true;
    m_compressRoutingStartLayer = 0;
    m_compressGuidance = true;
    m_compressRoadNames = true;
    m_compressMap = true;
    m_compressGeocoding = false;
    m_compressPOI = true;
    m_exportUK_TMC = false;
}

bool ExportConfig::Save(ConfigSystem& cs) const
{
    const MrString g(kGroup);
    bool ok = cs.SetRegistryInt(g, MrString("Action"), m_action);
    // Evaluated before "&& ok", here and in the loop below, so all values are attempted even if
    // one fails.
    ok = cs.SetRegistryString(g, MrString("QVF"), m_outputFile) && ok;
    ok = cs.SetRegistryString(g, MrString("Directory"), m_directory) && ok;
    const struct {
        const char* name;
        bool value;
    } values[] = {{"ExportRoutingGuidance", m_exportRoutingGuidance},
                  {"ExportRoadnames", m_exportRoadnames},
                  {"ExportGeoCoder", m_exportGeoCoder},
                  {"ExportTMC", m_exportTMC},
                  {"ExportMAP", m_exportMAP},
                  {"ExportPOI", m_exportPOI},
                  {"ExportUK_TMC", m_exportUK_TMC}};
    for (const auto& v : values)
        ok = cs.SetRegistryInt(g, MrString(v.name), v.value ? 1 : 0) && ok;
    return ok;
}

// The present paths go into the calls as their last argument, and the results are rebuilt as wide
// strings because both members are kept in UTF-16.
void ExportConfig::Load(ConfigSystem& cs)
{
    const MrString g(kGroup);
    MrString text;
    cs.GetRegistryString(g, MrString("QVF"), text, m_outputFile);
    m_outputFile = MrString(MrString::Wide, text);
    cs.GetRegistryString(g, MrString("Directory"), text, m_directory);
    m_directory = MrString(MrString::Wide, text);
}

void ExportConfig::Print() const
{
    XLogger* log = XLogger::Instance();
    const uint32_t id = XLOG_FEATURE_CONFIG;
    log->Log(id, "%s", "");
    log->Log(id, "Export Configuration");
    log->Log(id, "--------------------");
    // Each action names the one target it uses: the file for actions 0 and 2, the directory for
    // action 1.
    switch (m_action) {
    case kAllZonesInOneFile:
        log->Log(id, "Exporting all zones in one file: %s", m_outputFile.ToUtf8().c_str());
        break;
    case kZonesSeparately:
        log->Log(id, "Exporting all zones separately in dir: %s", m_directory.ToUtf8().c_str());
        break;
    case kSelectedZonesInOneFile: {
        log->Log(id, "Exporting selected zones in one file: %s", m_outputFile.ToUtf8().c_str());
        std::string zones;
        char buf[16];
        for (int i = 0; i < m_selectedZones.GetSize(); ++i) {
            // Joins the zone numbers with semicolons, the form the selected_zones attribute uses:
            // zones 1 and 3 give "1;3". The longest piece is a semicolon, ten digits and the
            // terminator, 12 bytes, so the buffer of 16 is enough. An empty selection prints
            // nothing after the colon.
            snprintf(buf, sizeof buf, i == 0 ? "%u" : ";%u", static_cast<unsigned>(m_selectedZones[i].m_zone));
            zones += buf;
        }
        log->Log(id, "Selected export zones: %s", zones.c_str());
        break;
    }
    // The action can be any number taken from the XML file, and an unknown one simply logs no
    // target line.
    default:
        break;
    }
    log->Log(id, "Exporting routing/guidance: %s", YesNoText(m_exportRoutingGuidance));
    log->Log(id, "Exporting road names: %s", YesNoText(m_exportRoadnames));
    log->Log(id, "Exporting GeoCoder: %s", YesNoText(m_exportGeoCoder));
    log->Log(id, "Exporting TMC: %s", YesNoText(m_exportTMC));
    log->Log(id, "Exporting TMC for UK: %s", YesNoText(m_exportUK_TMC));
    log->Log(id, "Exporting map: %s", YesNoText(m_exportMAP));
    log->Log(id, "Exporting POIs: %s", YesNoText(m_exportPOI));
    log->Log(id, "%s", "");
}

} // namespace gui
