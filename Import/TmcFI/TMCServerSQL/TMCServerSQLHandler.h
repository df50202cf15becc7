#pragma once
// The TMC server SQL writer: a script of INSERT statements for the database of a TMC server,
// from the country table and the TMC locations of a finished cluster database.
//
//     TMCServerSQLHandler h;          // the cluster database is open and bound
//     h.SetClusterDbConfig(&config);
//     h.SetFileName(path);            // a relative path lies in the setting "TmcServerSqlFolder"
//     bool ok = h.Run();              // false: no configuration, or the file cannot be written
//
// Sections, in this order: CountryTable (one row per country), TMCLocationTable (one row per
// country), then a Rectangle and a TMCLocation row per location whose country and table number
// are known. The script is written beside its place and renamed into it once complete: a run
// that cannot write it whole leaves the script of an earlier run as it was.

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/LocalFiles.h"
#include "VyCommon/MrString.h"
#include "VyCommon/VyContainer/VyMap.h"

class ClusterDbConfig;

class TMCServerSQLHandler {
public:
    TMCServerSQLHandler();
    virtual ~TMCServerSQLHandler();
    TMCServerSQLHandler(const TMCServerSQLHandler&) = delete;
    TMCServerSQLHandler& operator=(const TMCServerSQLHandler&) = delete;

    void SetClusterDbConfig(ClusterDbConfig* config) { m_config = config; }
    void SetFileName(const MrString& path) { m_fileName = MrString(MrString::Wide, path); }
    // The script path: the file name, inside the folder setting when it is relative.
    std::string ScriptPath() const;

    bool Run();
    bool OpenFile();
    bool WriteCountryTable();
    bool WriteLocationTableTable();
    bool WriteLocations();
    // Writes the heading, then every record of T through writeRow(record, row); a row number is used
    // up only when writeRow answers true. Without records: the warning, and false.
    template <class T, class WriteRow> bool WriteRows(const char* heading, const char* emptyWarning, WriteRow writeRow);
    // Closes the file; false when something could not be written.
    bool CloseFile();

private:
    void WriteLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

    MrString m_fileName;
    VyMapExtL<uint32_t, uint32_t, uint32_t, uint32_t> m_countryTableIds;
    VyMapExtL<uint32_t, uint32_t, uint32_t, uint32_t> m_locationTableIds;
    // Hands the collected text to the file.
    void FlushText();

    ClusterDbConfig* m_config = nullptr;
    std::unique_ptr<LocalFiles::AtomicFile> m_file;
    std::string m_text; // written, not yet handed to the file
    bool m_writeFailed = false;
};
