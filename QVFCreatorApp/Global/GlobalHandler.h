// The GUI compiler's global step: the country table of the cluster database from the file
// CountryCode.csv beside the program (the console compiler's GlobalHandler uses its built-in
// table instead).
#pragma once

#include "VyCommon/MrString.h"

namespace gui {

class ClusterDbConfig;

class GlobalHandler {
public:
    static constexpr const char* kFileName = "CountryCode.csv";

    // The file path is the module directory followed by "CountryCode.csv".
    GlobalHandler();
    virtual ~GlobalHandler();

    void SetClusterDbConfig(ClusterDbConfig* config) { m_config = config; }
    void SetFilePath(const MrString& path) { m_filePath = path; }
    const MrString& GetFilePath() const { return m_filePath; }

    // Reads the file (the configuration's country-code folder in front of the path) and
    // inserts one DbCountryCode per row. Failures are log lines (and assertion reports); true
    // when the whole file was read and every country inserted. Without the table every POI
    // would get country 0, so a false fails the conversion.
    bool Run();
    // Number of countries inserted by the last run.
    int GetInsertedCount() const { return m_inserted; }

private:
    MrString m_filePath;
    ClusterDbConfig* m_config = nullptr;
    int m_inserted = 0;
};

} // namespace gui
