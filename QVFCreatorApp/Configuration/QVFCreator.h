// The GUI compiler's conversion driver: one run builds a temporary cluster database from the POI
// file of the run configuration, exports it into the QVF map file (format version 32, through
// the map file writer of the console compiler) and removes the database.
//
// Invariants:
//  1. The database "PoiCluster.dbs" lives in a private temporary folder of the run
//     ("QVFCreatorApp-<pid>-XXXXXX" under TEMP or /tmp), removed with everything in it when the
//     run ends, whatever happened (SetDatabaseFolder names a kept folder instead).
//  2. No database (cluster or GDF) is open after Run, also when a database exception ended a
//     phase.
//  3. The export runs only when the create phase (if switched on) opened its database.
//  4. Run answers true as the original driver did; Succeeded says whether the conversion
//     worked: every phase switched on ran, the POI import read its whole file and stored its
//     POIs, and the map file is in place.
#pragma once

#include <memory>
#include <string>

#include "Configuration/IDProvider.h"

class ExportController;
class TempClusterDb;

namespace gui {

class AppConfig;
class ClusterDbConfig;

class QVFCreator {
public:
    static constexpr const char* kDatabaseName = "PoiCluster.dbs";
    static constexpr const char* kFolderPrefix = "QVFCreatorApp-";

    // Binds the record classes to the process-wide cluster database.
    QVFCreator();
    virtual ~QVFCreator();
    QVFCreator(const QVFCreator&) = delete;
    QVFCreator& operator=(const QVFCreator&) = delete;

    void SetAppConfig(AppConfig* config) { m_config = config; }
    // Keeps the database in this folder (ending with a separator) and leaves the folder after
    // the run; the database file itself is removed by a completed export as usual.
    void SetDatabaseFolder(const std::string& folder) { m_fixedFolder = folder; }

    // Create and export phase as switched on; always true.
    bool Run();
    bool Succeeded() const { return m_succeeded; }

    // The phases; each true when its database could be opened.
    bool CreateClusterDb();
    bool ExportClusterDb();

    // The database file of the current (or last) run.
    const std::string& GetDatabasePath() const { return m_dbPath; }

private:
    bool RunPhases();
    // The map drawing of the create phase, from the GDF database the configuration names
    // (opened read-only for it and closed again); without one it reports and draws nothing.
    void CreateMap(const ClusterDbConfig& cluster);

    AppConfig* m_config = nullptr;
    std::unique_ptr<ExportController> m_exportController; // during the export phase only
    IDProvider m_idProvider;
    std::string m_fixedFolder;
    std::string m_dbPath;
    bool m_exportWritten = false;
    // The country table or the POI file was not read to its end: the conversion failed.
    bool m_importIncomplete = false;
    bool m_succeeded = false;
};

} // namespace gui
