#ifndef CONFIGURATION_APPCONFIG_H
#define CONFIGURATION_APPCONFIG_H

// The run configuration of the compiler: which phases run, where the cluster database lives,
// which permanent-ID store configuration file belongs to which data supplier, and the embedded
// ClusterDbConfig and ExportConfig. The console compiler has no configuration file: the
// constructor applies the built-in defaults and the command line changes a few of them.
// Nothing changes the configuration during a run.

#include <cstdint>
#include <string>

#include "Configuration/ClusterDbConfig.h"
#include "Configuration/ExportConfig.h"
#include "VyCommon/MrString.h"

class AppConfig {
public:
    // Number of permanent-ID store configuration files (main server and fallback copies).
    static constexpr int kBorderDbConfigCount = 7;

    AppConfig();
    AppConfig(const AppConfig&) = delete;
    AppConfig& operator=(const AppConfig&) = delete;
    virtual ~AppConfig();

    // The built-in defaults, then those of ClusterDbConfig and ExportConfig; clears the
    // process-wide SendEmailOnEvent switch (Tailor/AssertionHandler.h).
    void SetDefaults();

    // Configuration file of the permanent-ID store for a data supplier (DbGDFConfig m_supplier):
    // 0 Navteq, 1 TeleAtlas, 2 AND, 3 LOGIBALL, 4 Nav2. For 0 and 4 the fallback copy is chosen
    // when the file on the main server cannot be opened for reading. Another number is an
    // assertion failure and gives an empty path.
    MrString GetBorderDbConfigPath(int32_t supplier) const;
    // The configured file paths in member order (index 0..6), for tests and the printout.
    MrString GetBorderDbConfigFile(int index) const;

    MrString GetClusterDBFileName() const { return m_clusterDBFileName; }
    void SetClusterDBFileName(const MrString& name) { m_clusterDBFileName = name; }
    MrString GetServerSQLFileName() const { return m_serverSQLFileName; }
    void SetServerSQLFileName(const MrString& name) { m_serverSQLFileName = name; }

    ClusterDbConfig& GetClusterDbConfig() { return m_clusterDbConfig; }
    const ClusterDbConfig& GetClusterDbConfig() const { return m_clusterDbConfig; }
    ExportConfig& GetExportConfig() { return m_exportConfig; }
    const ExportConfig& GetExportConfig() const { return m_exportConfig; }

    // A readable dump of the whole configuration, one "name = value" line per setting.
    std::string Describe() const;
    // Logs Describe() line by line (message id 0x10000001).
    void Print() const;

    bool CreateClusterDB;
    bool ExportQVF;
    bool CreateServerSQL;
    bool CreatePhonemXML;

private:
    MrString m_clusterDBFileName;
    MrString m_serverSQLFileName;
    MrString m_borderDbConfig[kBorderDbConfigCount];
    ClusterDbConfig m_clusterDbConfig;
    ExportConfig m_exportConfig;
};

#endif
