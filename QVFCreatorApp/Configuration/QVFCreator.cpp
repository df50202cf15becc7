/*
 * Runs a whole conversion: it builds the cluster database, closes it, opens it again for reading
 * and writes the map file from it. Run chooses the database path, calls RunPhases and turns a
 * database exception into a log line and a mail. The phases report through shared members:
 * m_importIncomplete records imports that were cut short, m_exportWritten tells whether the writer
 * finished, and m_succeeded holds the final outcome. CreateClusterDb must have closed the database
 * before ExportClusterDb opens it read-only.
 */
#include "QVFCreatorApp/Configuration/QVFCreator.h"

#include <filesystem>
#include <system_error>

#include "Configuration/AppConfig.h"
#include "Configuration/ExportConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseShared/ExportZone/DbExportZone.h"
#include "DatabaseInterface/ProDatabase/DbOpen.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Export/Common/ExportController.h"
#include "Platform/TempClusterDb.h"
#include "QVFCreatorApp/Configuration/AppConfig.h"
#include "QVFCreatorApp/GeoCoding/GeocodingHandler.h"
#include "QVFCreatorApp/Global/GlobalHandler.h"
#include "QVFCreatorApp/MapDrawing/MapDrawingHandler.h"
#include "QVFCreatorApp/MapDrawing/MapProvider/MapElementProvider.h"
#include "QVFCreatorApp/POIs/POIHandler.h"
#include "QVFCreatorApp/Platform/SkinInterface.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace gui {

namespace {

constexpr uint32_t kLogRun = 0x10000001;
constexpr uint32_t kLogDatabase = 0x10000008;
constexpr size_t kPoolPages = 10240;
constexpr size_t kLargePoolPages = 61440;
constexpr uint32_t kFormatVersion = 32;

// Sends only if the process-wide switch is on and a platform context exists. Otherwise the event
// is dropped silently.
void MailEvent(const char* text)
{
    if (!GetSendEmailOnEvent())
        return;
    if (SkinInterface* skin = GetSkinInterface())
        skin->SendEventMail(MrString(text));
}

// The map file writer reads the console compiler's configuration: the values of the GUI
// configuration that it needs, copied over.
void FillWriterConfig(const AppConfig& from, ::AppConfig& to)
{
    to.SetClusterDBFileName(from.m_clusterDbFileName);
    const ExportConfig& e = from.m_exportConfig;
    ::ExportConfig& w = to.GetExportConfig();
    w.SetOutputFile(e.m_outputFile);
    w.action = e.m_action;
    // Cleared first, so the writer ends up with exactly the zones of the GUI configuration, in the
    // same order.
    w.selected_zones.RemoveAll();
    for (int i = 0; i < e.m_selectedZones.GetSize(); ++i)
        w.selected_zones.Add(e.m_selectedZones[i]);
    w.routing_guidance = e.m_exportRoutingGuidance;
    w.roadnames = e.m_exportRoadnames;
    w.geocoding = e.m_exportGeoCoder;
    w.tmc = e.m_exportTMC;
    w.map = e.m_exportMAP;
    w.poi = e.m_exportPOI;
    w.compress_routing = e.m_compressRouting;
    w.compress_routing_start_layer = e.m_compressRoutingStartLayer;
    w.compress_guidance = e.m_compressGuidance;
    w.compress_roadnames = e.m_compressRoadNames;
    w.compress_map = e.m_compressMap;
    w.compress_geocoding = e.m_compressGeocoding;
    w.compress_poi = e.m_compressPOI;
    w.uk_tmc = e.m_exportUK_TMC;
}

} // namespace

// The record classes of both databases are bound here, before Run can open either of them.
QVFCreator::QVFCreator()
{
    ProDatabase::GDF().BindRecordClasses();
    ProDatabase::Cluster().BindRecordClasses();
}

QVFCreator::~QVFCreator()
{
    CloseQuietly(ProDatabase::GDF());
    CloseQuietly(ProDatabase::Cluster());
}

// The return value is true on every path, even without a configuration or after a database error.
// Callers have to look at m_succeeded, which starts as false and changes only when RunPhases
// returns normally.
bool QVFCreator::Run()
{
    XLogger* log = XLogger::Instance();
    m_succeeded = false;
    if (m_config == nullptr) {
        AssertionFailed("QVFCreator", 280);
        log->Log(kLogRun, "QVF Creator finished");
        return true;
    }
    std::unique_ptr<TempClusterDb> temp;
    // Without a fixed folder the database goes into a temporary one, and stale folders with the
    // same prefix are cleared before the new one is made. An empty path means that the folder
    // could not be created, and then the phases are skipped.
    if (m_fixedFolder.empty()) {
        TempClusterDb::RemoveStale(kFolderPrefix);
        temp = std::make_unique<TempClusterDb>(kFolderPrefix, kDatabaseName);
        m_dbPath = temp->DatabasePath();
        if (m_dbPath.empty())
            log->Log(kLogDatabase, "ERROR: Cannot create a temporary folder in %s!",
                     TempClusterDb::BaseFolder().c_str());
    } else {
        // No separator is added, so the fixed folder must already end with one.
        m_dbPath = m_fixedFolder + kDatabaseName;
    }
    if (!m_dbPath.empty()) {
        try {
            m_succeeded = RunPhases();
        } catch (const dbException& e) {
            // The controller is a member and survives the unwinding, but the writer configuration
            // and the cursor record it was given were locals of ExportClusterDb and are gone. It
            // is therefore dropped first, then both databases are closed, whichever of them was
            // open.
            m_exportController.reset();
            CloseQuietly(ProDatabase::GDF());
            CloseQuietly(ProDatabase::Cluster());
            MrString line(MrString::Narrow);
            line.Format("GigaBase error %d, msg=%s, param=%d", e.getErrCode(), e.getMsg(), e.getArg());
            log->Log(kLogRun, "%s", line.GetNarrow());
            MailEvent(line.GetNarrow());
        }
    }
    // Released only after the phases have ended and the databases are closed, so nothing is still
    // working in the temporary folder.
    temp.reset();
    log->Log(kLogRun, "QVF Creator finished");
    MailEvent("QVF Creator finished");
    return true;
}

bool QVFCreator::RunPhases()
{
    // Reset here because CreateClusterDb may be skipped, or may run neither of the imports that
    // set the flag. A value from an earlier run would then spoil this result.
    m_importIncomplete = false;
    if (m_config->m_createClusterDB && !CreateClusterDb())
        return false;
    // A POI file that was not read to its end still goes into the map as far as it was read,
    // but the conversion failed: its other POIs are missing. So with a country table that is
    // missing or cut short: POIs of its missing countries get country 0.
    const bool imported = !m_importIncomplete;
    if (!m_config->m_exportQVF)
        return imported;
    // ExportClusterDb returns true even if no map came out, for instance when the configuration
    // record is missing. This flag carries that failure, so it has to start as false.
    m_exportWritten = false;
    return ExportClusterDb() && m_exportWritten && imported;
}

bool QVFCreator::CreateClusterDb()
{
    XLogger* log = XLogger::Instance();
    ClusterDbConfig& cluster = m_config->m_clusterDbConfig;
    ProDatabase& db = ProDatabase::Cluster();
    log->Log(kLogDatabase, "Creating cluster database: %s", m_dbPath.c_str());
    // The attributes are bit flags and are combined with |. Truncation discards the contents of an
    // existing file; without it the new data is added to what is already there.
    int attributes = dbOpenParameters::dbNoAttributes;
    if (cluster.m_deleteExistingDB)
        attributes |= dbOpenParameters::dbTruncate;
    if (cluster.m_noDbBuffering)
        attributes |= dbOpenParameters::dbNoBuffering;
    // With file buffering off, the page pool is six times as large: 61440 pages instead of 10240.
    const size_t pool = cluster.m_noDbBuffering ? kLargePoolPages : kPoolPages;
    if (!db.open(DriverOpenParameters(m_dbPath, dbAllAccess, pool, attributes))) {
        log->Log(kLogDatabase, "ERROR: Cannot open db file %s!", m_dbPath.c_str());
        return false;
    }
    {
        // The inner block destroys the handler before the configuration record is written and the
        // transaction is committed.
        GeocodingHandler geocoding;
        geocoding.Run();
    }
    // The export expects exactly one configuration record. A truncated database has none, so one
    // is inserted; a database that is kept may already hold its own, and a second would break that
    // rule.
    if (cluster.m_deleteExistingDB) {
        DbClusterConfig record;
        record.m_gdfDbFile.clear();
        record.m_coveredArea = dbRectangle();
        record.m_numRoutingLayers = 5;
        for (int32_t zone = 1; zone <= 4; ++zone)
            record.m_exportZoneList.push_back(DbExportZone(zone));
        record.m_worldRegion = 0;
        record.m_supplier = 0;
        insert(record);
    }
    db.commit();
    if (cluster.m_createGlobalElements) {
        auto global = std::make_unique<GlobalHandler>();
        global->SetClusterDbConfig(&cluster);
        // An incomplete import does not stop the creation. It is only remembered, and RunPhases
        // lets it turn the final result to false.
        m_importIncomplete = !global->Run();
    }
    if (cluster.m_createMap)
        CreateMap(cluster);
    if (cluster.m_createPOI) {
        auto poi = std::make_unique<POIHandler>();
        poi->SetClusterDbConfig(&cluster);
        poi->SetPOIFileName(m_config->m_csvFileName);
        poi->Run();
        // The old flag is part of the expression, so a successful POI import cannot hide an
        // earlier failure of the global elements.
        m_importIncomplete = !poi->Succeeded() || m_importIncomplete;
    }
    db.close();
    return true;
}

// Returns nothing: a missing or unreadable GDF database is logged, and the conversion goes on
// without a map. The cluster database stays open throughout, while the GDF database is opened
// read-only beside it.
void QVFCreator::CreateMap(const ClusterDbConfig& cluster)
{
    XLogger* log = XLogger::Instance();
    // The map is drawn from the features of a GDF database; a POI conversion names none.
    const std::string gdfName = cluster.m_gdfDatabaseName.ToUtf8();
    if (gdfName.empty()) {
        log->Log(kLogRun, "ERROR: The map drawing needs a GDF database, none is configured: no map drawn!");
        return;
    }
    ProDatabase& gdf = ProDatabase::GDF();
    log->Log(kLogDatabase, "Opening GDF database: %s", gdfName.c_str());
    if (!gdf.open(DriverOpenParameters(gdfName, dbReadOnly, kPoolPages, dbOpenParameters::dbNoAttributes))) {
        log->Log(kLogDatabase, "ERROR: Cannot open db file %s!", gdfName.c_str());
        log->Log(kLogRun, "ERROR: The map drawing needs a GDF database: no map drawn!");
        return;
    }
    {
        // The provider is declared before the handler that uses it, so it is destroyed after it.
        // The block ends both before the GDF database is closed.
        MapElementProviderImpl provider;
        provider.SetConfiguration(&cluster);
        MapDrawingHandler handler;
        handler.SetProvider(&provider);
        handler.SetConfiguration(&cluster);
        handler.Run();
    }
    gdf.close();
}

bool QVFCreator::ExportClusterDb()
{
    XLogger* log = XLogger::Instance();
    ProDatabase& db = ProDatabase::Cluster();
    log->Log(kLogDatabase, "Opening cluster database: %s", m_dbPath.c_str());
    if (!db.open(DriverOpenParameters(m_dbPath, dbReadOnly, kPoolPages, dbOpenParameters::dbNoAttributes))) {
        log->Log(kLogDatabase, "ERROR: Cannot open db file %s!", m_dbPath.c_str());
        return false;
    }
    {
        // The cursor lives in its own block so that it is gone before the database is closed. A
        // count other than one is reported, but the export still continues with the first record
        // if there is one.
        dbCursor<DbClusterConfig> configs;
        if (configs.select() != 1)
            AssertionFailed("QVFCreator", 586);
        DbClusterConfig* record = configs.get();
        if (record == nullptr) {
            // The writer needs the header values of this record.
            log->Log(kLogRun, "ERROR: The cluster database %s holds no configuration record!", m_dbPath.c_str());
        } else {
            // The console configuration clears the process-wide mail switch when it is made.
            const bool mail = GetSendEmailOnEvent();
            ::AppConfig writerConfig;
            SetSendEmailOnEvent(mail);
            FillWriterConfig(*m_config, writerConfig);
            m_exportController = std::make_unique<ExportController>();
            m_exportController->SetFormatVersion(kFormatVersion);
            m_exportController->SetAppConfig(&writerConfig);
            // The record belongs to the cursor and the configuration above is a local, so the
            // controller must not outlive this block. That is why it is reset right after the run.
            m_exportController->SetClusterConfig(record);
            m_exportWritten = m_exportController->Run();
            m_exportController.reset();
        }
    }
    db.close();
    std::error_code ec;
    // The database is removed once the export has been through, whether or not a map was written.
    // The overload with an error code does not throw on a failed removal, and the code is ignored,
    // so a leftover file does not change the result.
    std::filesystem::remove(m_dbPath, ec);
    return true;
}

} // namespace gui
