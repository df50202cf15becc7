// The GUI compiler's run configuration (its own variant of the console compiler's AppConfig):
// built-in defaults, registry groups "General" and "Export" through the platform context's
// ConfigSystem, and the printout before each run. The process-wide SendEmailOnEvent switch
// (Tailor/AssertionHandler.h) is saved with it.
#pragma once

#include "QVFCreatorApp/Configuration/ClusterDbConfig.h"
#include "QVFCreatorApp/Configuration/ExportConfig.h"
#include "VyCommon/MrString.h"

namespace gui {

class ConfigSystem;

class AppConfig {
public:
    static constexpr const char* kGroup = "General";
    enum BorderDbSupplier { kNavteq = 0, kAND = 1, kLogiball = 2, kTeleAtlas = 3, kSuppliers = 4 };

    AppConfig();
    virtual ~AppConfig();
    AppConfig(const AppConfig&) = delete;
    AppConfig& operator=(const AppConfig&) = delete;

    // The built-in defaults; the CSV file, cluster DB file and TMC server SQL file names stay.
    void SetDefaults();
    // Writes groups "General" and "Export", then the cluster DB and export parts. Without a
    // ConfigSystem the platform context's is used (none without a GDS: false).
    bool Save(ConfigSystem* cs = nullptr) const;
    // Reads "ExportQVF" (default 1) and "FilenameCsv", then the export part's files.
    bool Load(ConfigSystem* cs = nullptr);
    // Logs the configuration (message id 0x10000800).
    void Print() const;
    // Fills the configuration from an XML configuration file (AppConfigXml.cpp); the log
    // settings it derives go to the two outputs. False, and nothing of the outputs changed, when
    // the file cannot be opened or parsed.
    bool LoadFromXml(const MrString& path, bool& logInFile, MrString& logFileName);

    MrString m_csvFileName;       // UTF-16: a file name may hold any letter
    MrString m_clusterDbFileName; // UTF-16
    bool m_createClusterDB = true;
    bool m_exportQVF = true;
    bool m_createServerSQL = false;
    MrString m_tmcServerSQLFileName;
    bool m_createPhonemXML = false;
    MrString m_borderDbConfigPaths[kSuppliers];
    ClusterDbConfig m_clusterDbConfig;
    ExportConfig m_exportConfig;
};

} // namespace gui
