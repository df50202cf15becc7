/*
 * Fills the run configuration with built-in values, picks the store configuration file for a data
 * supplier and turns the settings into text for the log. The constructor runs SetDefaults, which
 * builds the store paths from the data roots and then resets the two embedded configurations, so a
 * caller's changes must come after it and are lost if it runs again. GetBorderDbConfigPath tests
 * the disk at the moment it is called, whereas Describe only reads settings. Print sends the text
 * of Describe to the logger, so the two cannot differ.
 */
#include "Configuration/AppConfig.h"

#include <cstdio>
#include <sstream>

#include "Configuration/DataRoots.h"
#include "Platform/Platform.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {

// Permanent-ID store configuration files in member order: five on the main data server, then
// the fallback copies of the Nav2 and Navteq files.
const char* const kBorderDbFiles[AppConfig::kBorderDbConfigCount] = {
    "BorderDB_Navteq2.cfg", "BorderDB_AND.cfg",  "BorderDB_LOGIBALL.cfg", "BorderDB_TeleAtlas.cfg",
    "BorderDB_Nav2.cfg",    "BorderDB_Nav2.cfg", "BorderDB_Navteq2.cfg",
};
// Index of the first entry that belongs to the fallback folder: 0 to 4 lie in the main folder, 5
// and 6 in the fallback folder.
constexpr int kFirstFallback = 5;

// Positions in kBorderDbFiles and so in m_borderDbConfig; both must keep the same order. They are
// not the supplier numbers that GetBorderDbConfigPath takes.
enum BorderDbIndex {
    kNavteq2 = 0,
    kAND = 1,
    kLogiball = 2,
    kTeleAtlas = 3,
    kNav2 = 4,
    kNav2Fallback = 5,
    kNavteq2Fallback = 6
};

// Really opens the file instead of asking whether it exists, so missing read permission also
// counts as a no. The answer holds for this moment only; a later open can still fail.
bool CanOpenForReading(const MrString& path)
{
    // The stored path keeps its backslashes and is converted here just for the open. The string is
    // kept in a local so that the pointer given to fopen stays valid.
    const std::string native = Platform::NativePath(path.ToUtf8());
    std::FILE* f = std::fopen(native.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    std::fclose(f);
    return true;
}

const char* OnOff(bool b)
{
    return b ? "on" : "off";
}

} // namespace

AppConfig::AppConfig()
{
    SetDefaults();
}

AppConfig::~AppConfig() = default;

void AppConfig::SetDefaults()
{
    m_clusterDBFileName = MrString(MrString::Wide);
    CreateClusterDB = true;
    ExportQVF = true;
    CreateServerSQL = false;
    m_serverSQLFileName = MrString(MrString::Wide);

    const std::string mainFolder = DataRoots::Resolve(DataRoots::kBorderDbFolder);
    const std::string fallbackFolder = DataRoots::Resolve(DataRoots::kBorderDbFallbackFolder);
    for (int i = 0; i < kBorderDbConfigCount; ++i) {
        // Index 4 gives the Nav2 file in the main folder, index 5 the same file name in the
        // fallback folder.
        const std::string& folder = i < kFirstFallback ? mainFolder : fallbackFolder;
        // Folder and file name are joined without a separator, so a configured folder has to end
        // with one, as the built-in defaults do.
        m_borderDbConfig[i] = MrString(MrString::Wide, (folder + kBorderDbFiles[i]).c_str());
    }

    // This switch is not a member, so constructing an AppConfig or resetting it changes the
    // setting for the whole process.
    SetSendEmailOnEvent(false);
    CreatePhonemXML = false;
    // Both objects already set their defaults when they were constructed; the calls are needed for
    // a SetDefaults that comes later.
    m_clusterDbConfig.SetDefaults();
    m_exportConfig.SetDefaults();
}

MrString AppConfig::GetBorderDbConfigFile(int index) const
{
    // A negative index, or 7 and above, gives an empty string instead of an access outside the
    // array.
    if (index < 0 || index >= kBorderDbConfigCount) {
        return MrString(MrString::Wide);
    }
    return m_borderDbConfig[index];
}

MrString AppConfig::GetBorderDbConfigPath(int32_t supplier) const
{
    // Supplier numbers and array positions are ordered differently: supplier 1 uses position 3,
    // supplier 2 position 1 and supplier 3 position 2. Indexing the array with the supplier would
    // return the wrong file.
    switch (supplier) {
    case 0:
        // Only the main copy is tested. If neither copy can be opened, the fallback path is still
        // returned, and the caller meets the failure when it opens the file.
        return CanOpenForReading(m_borderDbConfig[kNavteq2]) ? m_borderDbConfig[kNavteq2]
                                                             : m_borderDbConfig[kNavteq2Fallback];
    case 1:
        return m_borderDbConfig[kTeleAtlas];
    case 2:
        return m_borderDbConfig[kAND];
    case 3:
        return m_borderDbConfig[kLogiball];
    case 4:
        return CanOpenForReading(m_borderDbConfig[kNav2]) ? m_borderDbConfig[kNav2] : m_borderDbConfig[kNav2Fallback];
    default:
        AssertionFailed("Configuration\\AppConfig", __LINE__);
        return MrString(MrString::Wide);
    }
}

// The settings are written out by hand, section by section, so a new member shows up in the log
// only once it is added here too.
std::string AppConfig::Describe() const
{
    const ClusterDbConfig& c = m_clusterDbConfig;
    const ExportConfig& e = m_exportConfig;
    std::ostringstream o;
    o << "AppConfig:\n"
      << "  ClusterDBFileName = " << m_clusterDBFileName.ToUtf8() << "\n"
      << "  CreateClusterDB = " << OnOff(CreateClusterDB) << "\n"
      << "  ExportQVF = " << OnOff(ExportQVF) << "\n"
      << "  CreateServerSQL = " << OnOff(CreateServerSQL) << "\n"
      << "  ServerSQLFile = " << m_serverSQLFileName.ToUtf8() << "\n"
      << "  CreatePhonemXML = " << OnOff(CreatePhonemXML) << "\n"
      << "  SendEmailOnEvent = " << OnOff(GetSendEmailOnEvent()) << "\n";
    for (int i = 0; i < kBorderDbConfigCount; ++i) {
        o << "  BorderDbConfig[" << i << "] = " << m_borderDbConfig[i].ToUtf8() << "\n";
    }
    o << "ClusterDbConfig:\n"
      << "  GdfDatabase = " << c.GetGdfDatabaseName().ToUtf8() << "\n"
      << "  routing layers = " << c.m_numRoutingLayers << "\n"
      << "  TMC location tables = " << c.GetLocationTableCount() << "\n"
      << "  routing_guidance = " << OnOff(c.routing_guidance) << "\n"
      << "  geocoding = " << OnOff(c.geocoding) << "\n"
      << "  geocoding_hierarchy = " << OnOff(c.geocoding_hierarchy) << "\n"
      << "  poi = " << OnOff(c.poi) << "\n"
      << "  map = " << OnOff(c.map) << "\n"
      << "  tmc = " << OnOff(c.tmc) << "\n"
      << "  global_elements = " << OnOff(c.global_elements) << "\n"
      << "  delete_existing_db = " << OnOff(c.delete_existing_db) << "\n"
      << "  no_db_buffering = " << OnOff(c.no_db_buffering) << "\n"
      << "  use_postal_codes_NL = " << OnOff(c.use_postal_codes_NL) << "\n"
      << "  postal code file NL = " << c.m_postalCodeFileNL.ToUtf8() << "\n"
      << "  use_postal_codes_UK = " << OnOff(c.use_postal_codes_UK) << "\n"
      << "  postal code file UK = " << c.m_postalCodeFileUK.ToUtf8() << "\n"
      << "  postal code file NI = " << c.m_postalCodeFileNI.ToUtf8() << "\n"
      << "  GDF POIs = " << OnOff(c.m_importGdfPois) << "\n"
      << "  ALDI list = " << OnOff(c.m_importAldiList) << "\n"
      << "  hotel list = " << OnOff(c.m_importHotelList) << "\n"
      << "  hotel property file = " << c.m_hotelPropertyFile.ToUtf8() << "\n"
      << "  map from GDF = " << OnOff(c.m_mapFromGdf) << "\n"
      << "  public transport = " << OnOff(c.m_publicTransport) << "\n"
      << "  public-transport file = " << c.m_publicTransportFile.ToUtf8() << "\n"
      << "  phoneme folder = " << c.GetPhonemFolder().c_str() << "\n"
      << "  phonemes = " << OnOff(c.phonemes) << "\n";
    // Fetched once before the loop, because the getter returns the list by value.
    const VyArray<ImportFileSettings> files = c.GetImportFiles();
    o << "  input files = " << files.GetSize() << "\n";
    for (int i = 0; i < files.GetSize(); ++i) {
        o << "    " << files[i].m_fileName.ToUtf8() << " type " << files[i].m_type << " country "
          << files[i].m_countryCode << "\n";
    }
    o << "ExportConfig:\n"
      << "  action = " << e.action << "\n"
      << "  output file = " << e.GetOutputFile().ToUtf8() << "\n"
      << "  output folder = " << e.GetOutputFolder().ToUtf8() << "\n"
      << "  selected_zones =";
    for (int i = 0; i < e.selected_zones.GetSize(); ++i) {
        o << " " << e.selected_zones[i].m_zone;
    }
    // The start layer is converted to unsigned so that it prints as a number even if its type is
    // character-sized.
    o << "\n"
      << "  routing_guidance = " << OnOff(e.routing_guidance) << "\n"
      << "  roadnames = " << OnOff(e.roadnames) << "\n"
      << "  geocoding = " << OnOff(e.geocoding) << "\n"
      << "  tmc = " << OnOff(e.tmc) << "\n"
      << "  map = " << OnOff(e.map) << "\n"
      << "  poi = " << OnOff(e.poi) << "\n"
      << "  compress_routing = " << OnOff(e.compress_routing) << "\n"
      << "  compress_routing_start_layer = " << unsigned(e.compress_routing_start_layer) << "\n"
      << "  compress_guidance = " << OnOff(e.compress_guidance) << "\n"
      << "  compress_roadnames = " << OnOff(e.compress_roadnames) << "\n"
      << "  compress_map = " << OnOff(e.compress_map) << "\n"
      << "  compress_geocoding = " << OnOff(e.compress_geocoding) << "\n"
      << "  compress_poi = " << OnOff(e.compress_poi) << "\n"
      << "  uk_tmc = " << OnOff(e.uk_tmc) << "\n"
      << "  world region = " << e.m_worldRegion << "\n"
      << "  major content version = " << e.m_majorContentVersion << "\n"
      << "  minor content version = " << e.m_minorContentVersion << "\n";
    // The text needs 11 characters: "0x", eight digits and the terminator. Padding keeps the width
    // fixed, so 0x1A appears as 0x0000001A.
    char master[16];
    std::snprintf(master, sizeof master, "0x%08X", e.m_masterType);
    o << "  master type = " << master << "\n"
      << "  geocoding writer switch = " << OnOff(e.m_geocodingWriterSwitch) << "\n"
      << "  extended zips of Great Britain = " << OnOff(e.m_extendedZipsOfGreatBritain) << "\n";
    return o.str();
}

void AppConfig::Print() const
{
    // Splitting at the newlines gives each setting its own log record. The newline that ends the
    // text does not produce an extra empty record.
    std::istringstream lines(Describe());
    std::string line;
    while (std::getline(lines, line)) {
        // The line is passed as an argument and not as the format, so a percent sign in a path is
        // printed as it stands.
        XLogger::Instance()->Log(XLOG_PROGRESS, "%s", line.c_str());
    }
}
