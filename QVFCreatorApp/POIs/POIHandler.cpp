/*
 * Runs the POI import as one sequence on the cluster database: read the file, create missing
 * indexes, cluster, commit. A failed read does not stop the later steps, so what was read is still
 * clustered and committed.
 */
#include "QVFCreatorApp/POIs/POIHandler.h"

#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOICluster.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Import/POIFI/POIClusterer.h"
#include "QVFCreatorApp/POIs/VestrelPOIHandler.h"
#include "VyCommon/XLogger.h"

namespace gui {

void POIHandler::Run()
{
    XLogger* log = XLogger::Instance();
    log->Log(XLOG_INPUT_FILES, "Start creating POIs ...");
    // Cleared first, so an early return or a database exception cannot leave the success of a
    // previous run.
    m_succeeded = false;
    bool read = false;
    {
        VestrelPOIHandler reader;
        read = reader.Read(m_poiFileName);
    }
    ProDatabase* db = DbPOI::GetDatabase();
    if (db == nullptr) {
        log->Log(XLOG_ERROR, "ERROR: POI import without an open cluster database!");
        return;
    }
    try {
        // A fresh database has none of these indexes; a second run on the same one keeps them.
        if (!db->HasIndex(DbPOI::DbTableName(), "m_exportZone"))
            DbPOI::CreateIndexes();
        log->Log(XLOG_INPUT_FILES, "Creating POI Cluster ...");
        {
            POIClusterer clusterer;
            clusterer.SetLogCountryName(true);
            clusterer.Run();
        }
        if (!db->HasIndex(DbPOICluster::DbTableName(), "m_rect"))
            DbPOICluster::CreateIndexes();
        db->commit();
        // Set only after the commit, and only to the result of the read: an incomplete file is
        // committed yet reported as not succeeded.
        m_succeeded = read;
    } catch (const dbException& ex) {
        log->Log(XLOG_ERROR, "ERROR: POI clustering failed: %s", ex.what());
    }
}

} // namespace gui
