/*
 * Drives one run from its configuration: it fills the cluster database from GDF data and POI
 * files, writes the map file from it and, if asked for, the TMC server SQL and the phonem XML
 * files. These parts share the databases behind ProDatabase::GDF() and ProDatabase::Cluster();
 * each part closes the cluster database when it is done, and the next one opens it again
 * read-only. Within the import the steps have a fixed order, since the routing step passes
 * unwritten edge clusters on to the geocoding. Failures arrive in Run as false or as exceptions,
 * and an exception there closes everything before its cause is logged.
 */
#include "Configuration/QVFCreator.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "Configuration/AppConfig.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseGDF/DbGDFConfig.h"
#include "DatabaseInterface/DatabaseShared/ExportZone/DbExportZone.h"
#include "DatabaseInterface/PermStorImpl/PSTControl.h"
#include "DatabaseInterface/ProDatabase/DbOpen.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Export/Common/ExportController.h"
#include "Global/GlobalHandler.h"
#include "Import/GeocodingFI/GeocodingHandlerFI.h"
#include "Import/HandlerFactoryFD.h"
#include "Import/MapDrawingFI/MapDrawingHandlerFI.h"
#include "Import/POIFI/POIHandlerFI.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "Import/RoutingGuidanceFI/RoutingGuidanceHandlerFI.h"
#include "Import/TmcFI/TMCHandlerFI.h"
#include "Import/TmcFI/TMCServerSQL/TMCServerSQLHandler.h"
#include "ImportFD/ImportFDNT/HandlerFactoryFDNT.h"
#include "ImportFD/ImportFDTA/HandlerFactoryFDTA.h"
#include "PhonemXMLExporter/PhonemXMLExporter.h"
#include "Platform/Platform.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/EventMail.h"
#include "VyCommon/RunSummary.h"
#include "VyCommon/XLogger.h"

namespace {

// 0x2800 is 10240 pages, 0xF000 is 61440, six times as many. The larger pool serves the creation
// of a cluster database with no_db_buffering; the other opens here use the smaller one.
constexpr size_t kPoolPages = 0x2800;
constexpr size_t kLargePoolPages = 0xF000;
// Goes into the configuration record as the supplier when the run has no GDF database.
constexpr int32_t kNoSupplier = 255;

std::string Utf8(const MrString& s)
{
    return Platform::NativePath(s.ToUtf8());
}

// Does nothing while mail on events is switched off, so callers need not ask first.
void Mail(const char* text)
{
    if (GetSendEmailOnEvent())
        SendEventMail(MrString(text));
}

// A database that did not open, and on the next line why (SQLite's message or the table), both
// on the console.
void LogOpenFailure(const std::string& path, const ProDatabase& db)
{
    XLogger* log = XLogger::Instance();
    log->Log(XLOG_DATABASE | XLOG_USER, "ERROR: Cannot open db file %s!", path.c_str());
    // Without a message from the database the second line is left out rather than printed empty.
    if (!db.LastOpenError().empty())
        log->Log(XLOG_DATABASE | XLOG_USER, "ERROR: The database reports: %s!", db.LastOpenError().c_str());
}

// The line under "Database Error": a stored value that breaks its field's rules by its place, any
// other failure by SQLite's own message and the table it concerns.
void LogDatabaseCause(const dbException& e)
{
    XLogger* log = XLogger::Instance();
    // For BadValue the message holds the place of the value, not a description, so it fits only
    // this wording.
    if (e.getErrCode() == dbException::BadValue) {
        log->Log(XLOG_ERROR | XLOG_USER, "ERROR: Bad data in %s!", e.getMsg());
        return;
    }
    // The cause can be empty; the exception's own message then takes its place.
    const std::string cause = e.getCause().empty() ? std::string(e.getMsg()) : e.getCause();
    if (e.getTable().empty())
        log->Log(XLOG_ERROR | XLOG_USER, "ERROR: The database reports: %s!", cause.c_str());
    else
        log->Log(XLOG_ERROR | XLOG_USER, "ERROR: The database reports: %s (table %s)!", cause.c_str(),
                 e.getTable().c_str());
}

} // namespace

// Binding at construction puts it ahead of every open, since the databases are opened from Run.
QVFCreator::QVFCreator()
{
    ProDatabase::GDF().BindRecordClasses();
    ProDatabase::Cluster().BindRecordClasses();
}

// Also runs after a complete run, when the databases are closed already, so the closing functions
// must bear being called again.
QVFCreator::~QVFCreator()
{
    CloseAll();
}

bool QVFCreator::Run()
{
    // The configuration must be set before Run. Without it the run ends before Start, so there is
    // no closing line, mail or End for it either.
    if (m_config == nullptr) {
        AssertionFailed(__FILE__, __LINE__);
        XLogger::Instance()->Log(XLOG_ERROR, "ERROR: The compiler has no run configuration!");
        return false;
    }
    AppConfig& config = *m_config;
    const std::string clusterPath = config.CreateClusterDB ? Utf8(config.GetClusterDBFileName()) : std::string();
    const std::string outputPath = config.ExportQVF ? Utf8(config.GetExportConfig().GetOutputFile()) : std::string();
    EventHandler::Get()->Start(clusterPath.c_str(), outputPath.c_str(), "QVFCreator");
    // Counts and missed rows gathered by an earlier run in the same process would otherwise show
    // up in this run's summary.
    RunSummary::Instance().Reset();
    ProDatabase::ForgetMissed();

    bool result = true;
    try {
        if (config.CreateClusterDB)
            result = Import();
        // Only a failed import of this same run holds the export back. With CreateClusterDB off,
        // the export works on the database that exists already.
        if (config.ExportQVF && (!config.CreateClusterDB || result))
            result = Export();
        // This part and the next are tried even after a failed import or export. They can turn the
        // result to false, but never back to true.
        if (config.CreateServerSQL && !CreateTmcServerSql())
            result = false;
        if (config.CreatePhonemXML && !CreatePhonemXml())
            result = false;
        // The store may still be closing on its own thread. An exception thrown there comes out of
        // this wait, which is why it stands inside the try block.
        WaitForStore();
    } catch (const dbException& e) {
        // Database errors have a handler of their own because they carry a code, a parameter and a
        // table. The code, message and parameter go into the progress line and the mail, the
        // readable cause to the user.
        CloseAll();
        MrString line(MrString::Narrow);
        line.Format("GigaBase error %d, msg=%s, param=%d", e.getErrCode(), e.getMsg(), e.getArg());
        XLogger::Instance()->Log(XLOG_PROGRESS, "%s", line.GetNarrow());
        XLogger::Instance()->Log(XLOG_USER, "Database Error");
        LogDatabaseCause(e);
        EventHandler::Get()->Step("Database Error");
        Mail(line.GetNarrow());
        result = false;
    } catch (const std::exception& e) {
        // Whatever else leaves a step ends the run the same way: everything closed, the
        // cause logged.
        CloseAll();
        XLogger::Instance()->Log(XLOG_ERROR, "ERROR: The compilation stopped: %s", e.what());
        result = false;
    }

    // Reached after success, a false result and a caught exception alike, so that End answers the
    // Start above in each case.
    XLogger::Instance()->Log(XLOG_PROGRESS, "QVF Creator finished");
    Mail("QVF Creator finished");
    EventHandler::Get()->End();
    return result;
}

// Releases what just the import needs. The wait comes first because the store may have been moved
// to the closing thread; a store still held here is closed, then its agents are released, then the
// object is destroyed. The cluster database stays open, and CloseAll closes it.
void QVFCreator::CloseImportResources()
{
    WaitForStore();
    if (m_pstControl) {
        m_pstControl->Close();
        m_pstControl->ReleaseAgents();
        m_pstControl.reset();
    }
    CloseQuietly(ProDatabase::GDF());
}

// Closes the store on another thread so that the export need not wait for it. The pointer moves
// into the task and m_pstControl is null afterwards, so CloseImportResources cannot close the same
// store twice. The wait at the start collects an earlier task before m_storeClosed is overwritten.
void QVFCreator::CloseStoreAside()
{
    WaitForStore();
    if (!m_pstControl)
        return;
    // Nothing after the import uses the store; closing it waits for its file to reach the disk.
    m_storeClosed = std::async(std::launch::async, [store = std::move(m_pstControl)]() mutable {
        // The lambda is mutable because reset() changes the captured pointer. The order is the one
        // CloseImportResources keeps: close, release the agents, destroy.
        store->Close();
        store->ReleaseAgents();
        store.reset();
    });
}

// get() leaves the future without a state, so a second call returns at once, as does a call when
// no store was ever put aside. It also rethrows an exception from the closing task.
void QVFCreator::WaitForStore()
{
    if (m_storeClosed.valid())
        m_storeClosed.get();
}

// The export controller goes before the cluster database it works on. The POI handler is merely
// forgotten, not deleted, because the import step owns it and gives it back to the factory.
void QVFCreator::CloseAll()
{
    m_exportController.reset();
    m_poiHandler = nullptr;
    CloseImportResources();
    CloseQuietly(ProDatabase::Cluster());
}

// Works in an order that the data dictates: the GDF database opens first because its record
// supplies the supplier and format, which then decide the configuration record, the permanent
// store and the handler factory. A failure closes what was opened so far and returns false.
bool QVFCreator::Import()
{
    AppConfig& config = *m_config;
    ClusterDbConfig& cluster = config.GetClusterDbConfig();
    ExportConfig& exportConfig = config.GetExportConfig();
    ProDatabase& gdf = ProDatabase::GDF();
    ProDatabase& clusterDb = ProDatabase::Cluster();
    XLogger* log = XLogger::Instance();

    const std::string gdfName = Utf8(cluster.GetGdfDatabaseName());
    // No name means a run of POI files alone. The GDF database then stays closed, and the isOpen()
    // tests below tell the two kinds of run apart.
    if (!gdfName.empty()) {
        log->Log(XLOG_DATABASE, "Opening GDF database: %s", gdfName.c_str());
        if (!gdf.open(DriverOpenParameters(gdfName, dbReadOnly, kPoolPages, dbOpenParameters::dbNoAttributes))) {
            LogOpenFailure(gdfName, gdf);
            return false;
        }
    }

    const std::string path = Utf8(config.GetClusterDBFileName());
    log->Log(XLOG_DATABASE, "Creating cluster database: %s", path.c_str());
    int attributes = dbOpenParameters::dbNoAttributes;
    // The overloads taking an error code do not throw on file system errors; of these calls, just
    // the rename has its error looked at.
    std::error_code ec;
    if (cluster.delete_existing_db) {
        attributes |= dbOpenParameters::dbTruncate;
        if (std::filesystem::exists(path, ec)) {
            const std::string backup = path + ".bak";
            if (std::filesystem::exists(backup, ec))
                log->Log(XLOG_PROGRESS, "Backup of cluster database (%s) already exists and will be deleted.",
                         backup.c_str());
            // The rename replaces an older backup, so one earlier state survives: map.db becomes
            // map.db.bak, and the former map.db.bak is gone.
            std::filesystem::rename(path, backup, ec);
            // The run must stop here, because opening with dbTruncate would wipe the database that
            // could not be moved away.
            if (ec) {
                log->Log(XLOG_ERROR, "Could not move existing cluster database \"%s\" to \"%s\"", path.c_str(),
                         backup.c_str());
                CloseImportResources();
                return false;
            }
            log->Log(XLOG_PROGRESS, "Moved existing cluster database %s to *.bak", path.c_str());
        }
    }
    size_t pool = kPoolPages;
    if (cluster.no_db_buffering) {
        pool = kLargePoolPages;
        attributes |= dbOpenParameters::dbNoBuffering;
    }
    // An empty path is refused before open is called. The GDF database may be open by now, so this
    // way out closes it too.
    if (path.empty() || !clusterDb.open(DriverOpenParameters(path, dbAllAccess, pool, attributes))) {
        LogOpenFailure(path, clusterDb);
        CloseImportResources();
        return false;
    }

    // The configuration record of the new cluster database.
    DbClusterConfig record;
    // In a run without GDF data both keep these values: 255 is stored as the supplier, and format
    // 0 goes with the factory chosen for such a run.
    int32_t supplier = kNoSupplier;
    int32_t format = 0;
    if (gdf.isOpen()) {
        dbCursor<DbGDFConfig> gdfConfig;
        // One record is expected and another count asserts. Whether the import can go on is
        // decided below, by the cursor yielding a record or not.
        if (gdfConfig.select() != 1)
            AssertionFailed(__FILE__, __LINE__);
        if (DbGDFConfig* g = gdfConfig.get()) {
            supplier = g->m_supplier;
            format = g->m_format;
            record.m_gdfDbFile = gdfName;
            record.m_coveredArea = g->m_coveredArea;
            // Supplier 3 gets one routing layer on top of the configured number: 4 configured
            // layers become 5 for it and stay 4 for the others.
            record.m_numRoutingLayers = cluster.m_numRoutingLayers + (supplier == 3 ? 1 : 0);
            record.m_exportZoneList = g->m_exportZoneList;
            record.m_worldRegion = g->m_worldRegion;
            record.m_longHaul = g->m_longHaul;
            record.m_majorContentVersion = g->m_majorSupplierVersion;
            record.m_minorContentVersion = g->m_minorSupplierVersion;
            record.m_containsLowerCaseLetters = supplier == 1 || supplier == 2;
        } else {
            log->Log(XLOG_ERROR, "ERROR: The GDF database %s holds no configuration record!", gdfName.c_str());
            CloseAll();
            return false;
        }
    } else {
        // Without GDF data there is no record to copy from. World region and content version come
        // from the export configuration instead, and the zone list names zones 1 to 4.
        record.m_gdfDbFile = "";
        record.m_coveredArea = dbRectangle();
        record.m_numRoutingLayers = cluster.m_numRoutingLayers;
        record.m_exportZoneList.clear();
        for (int32_t zone = 1; zone <= 4; ++zone)
            record.m_exportZoneList.push_back(DbExportZone(zone));
        record.m_worldRegion = exportConfig.m_worldRegion;
        record.m_longHaul = false;
        // The record keeps versions in 16 bits; a larger number would lose its upper part, 65537
        // becoming 1.
        record.m_majorContentVersion = static_cast<uint16_t>(exportConfig.m_majorContentVersion);
        record.m_minorContentVersion = static_cast<uint16_t>(exportConfig.m_minorContentVersion);
        record.m_containsLowerCaseLetters = false;
    }
    record.m_supplier = supplier;
    // Written just into an emptied database. Export expects exactly one configuration record, and
    // a second one beside that of a kept database would break this.
    if (cluster.delete_existing_db)
        insert(record);
    clusterDb.commit();
    // The regional settings of this import follow its supplier; a run without GDF data reads it
    // only when something asks for the settings.
    if (gdf.isOpen())
        RegionalSettingsManagerFI::ReadSupplier();
    else
        RegionalSettingsManagerFI::ForgetSupplier();

    if (gdf.isOpen()) {
        // Asked once, before any line is logged: a supplier without a store asserts, and the
        // detail line must come right after the error line it explains.
        const MrString storeConfig = config.GetBorderDbConfigPath(supplier);
        PSTInitData start;
        start.SetConfigFile(storeConfig);
        // The factory below gets the same provider, so the store and the import handlers share one
        // source of ids.
        start.m_idProvider = &m_idProvider;
        m_pstControl.reset(PSTControl::Create(start));
        if (!m_pstControl->Open()) {
            log->Log(XLOG_DATABASE, "ERROR: Cannot open permanent db! Server down?");
            if (storeConfig.IsEmpty())
                log->LogDetail(XLOG_DATABASE,
                               "Permanent-ID store configuration: none for supplier %d of the GDF database",
                               int(supplier));
            else
                log->LogDetail(XLOG_DATABASE, "Permanent-ID store configuration: %s", Utf8(storeConfig).c_str());
            AssertionFailed(__FILE__, __LINE__);
        }
    }

    // Format 0 and runs without GDF data share one factory, format 1 has its own. Any other format
    // ends the import, although the cluster database and its record are already committed.
    std::unique_ptr<HandlerFactoryFD> factory;
    if (!gdf.isOpen() || format == 0) {
        factory = std::make_unique<HandlerFactoryFDNT>();
    } else if (format == 1) {
        factory = std::make_unique<HandlerFactoryFDTA>();
    } else {
        AssertionFailed(__FILE__, __LINE__);
        log->Log(XLOG_USER, "ERROR: Unknown data format %d in the GDF database %s!", format, gdfName.c_str());
        CloseAll();
        return false;
    }
    // Null in a run without GDF data. The factory just borrows the store, the id provider and the
    // configuration; this class keeps the store.
    factory->SetPSTControl(m_pstControl.get());
    factory->SetIDProvider(&m_idProvider);
    factory->SetClusterDbConfig(&cluster);

    const bool ok = RunImportSteps(*factory);
    // The factory holds a plain pointer to the store, so it has to go before the store is closed
    // or moved to the closing thread.
    factory.reset();
    if (!ok) {
        CloseAll();
        return false;
    }
    // From here the store closes in the background while the export can start; Run waits for it at
    // its end.
    CloseStoreAside();
    CloseQuietly(gdf);
    // Closed after the import so that Export and the other writers can open it again read-only.
    clusterDb.close();
    return true;
}

// Runs the steps that the configuration switches on and stops at the first failure; closing is
// left to Import. Each handler from the factory sits in a unique_ptr whose deleter returns it to
// the factory instead of deleting it. A null handler means that this data flavour lacks the step.
bool QVFCreator::RunImportSteps(HandlerFactoryFD& factory)
{
    ClusterDbConfig& cluster = m_config->GetClusterDbConfig();
    EventHandler* events = EventHandler::Get();
    XLogger* log = XLogger::Instance();
    // Gives back false so that a step can log the line and leave in one statement.
    auto missing = [&](const char* step) {
        log->Log(XLOG_USER, "ERROR: The %s import is not available for %s data in this build!", step,
                 factory.FlavourName());
        return false;
    };
    // A step the run turned on by itself (see m_leaveOutMissingImports) and the flavour lacks.
    auto leftOut = [&](const char* step, const char* what) {
        log->Log(XLOG_USER, "%s: not available for %s data in this build; %s", step, factory.FlavourName(), what);
        return true;
    };

    // A GDF run tells on the console what each import step made; a run of POI files alone keeps
    // its lines as they are.
    const bool gdfRun = ProDatabase::GDF().isOpen();
    ProDatabase& clusterDb = ProDatabase::Cluster();
    // Each step starts with the page-cache slots that the cluster database's connection kept of
    // the step before (its summary's counts read whole tables) given back to the readers it opens.
    auto startStep = [&](const char* step) {
        clusterDb.GiveBackCachedPages();
        events->Step(step);
    };
    if (cluster.global_elements) {
        // The country table is built in; the handler needs nothing of the configuration.
        std::unique_ptr<GlobalHandler> global = std::make_unique<GlobalHandler>();
        global->Run();
        if (gdfRun)
            log->Log(XLOG_USER, "Country table: countries %zu", clusterDb.CountRecords(DbCountryCode::DbTable(), nullptr));
    }
    // The clusters of the routing edges the routing step left unwritten, by edge reference.
    std::vector<oid_t> edgeClusters;
    if (cluster.routing_guidance) {
        startStep("Creating Routing Guidance");
        // Handed back to the factory also when a database exception leaves the step.
        std::unique_ptr<RoutingGuidanceHandlerFI, std::function<void(RoutingGuidanceHandlerFI*)>> handler(
            factory.CreateRoutingGuidanceHandler(),
            [&factory](RoutingGuidanceHandlerFI* h) { factory.ReleaseRoutingGuidanceHandler(h); });
        if (!handler)
            return missing("routing and guidance");
        // The geocoding rewrites every edge row: the edges' clusters wait for that write.
        handler->DeferEdgeClusters(cluster.geocoding);
        const bool ok = handler->Run();
        // Has to happen before the reset, which gives the handler back to the factory along with
        // whatever it still holds.
        edgeClusters = handler->TakeEdgeClusters();
        handler.reset();
        if (!ok) {
            log->Log(XLOG_USER, "ERROR: The routing network could not be built!");
            return false;
        }
    }
    if (cluster.geocoding) {
        startStep("Creating GeoCoding");
        // Handed back to the factory also when a database exception leaves the step.
        std::unique_ptr<GeocodingHandlerFI, std::function<void(GeocodingHandlerFI*)>> handler(
            factory.CreateGeocodingHandler(),
            [&factory](GeocodingHandlerFI* h) { factory.ReleaseGeocodingHandler(h); });
        // A lacking geocoding ends the import unless the run may leave steps out. In that case the
        // flag in the export configuration is cleared as well, so the export that follows does not
        // count on data that was not made.
        if (!handler && cluster.m_leaveOutMissingImports) {
            m_config->GetExportConfig().geocoding = false;
            leftOut("Geocoding", "the routing edges have no road names, house numbers or streets");
        } else if (!handler) {
            return missing("geocoding");
        }
        // The handler gets the address of the local vector, not a copy. What remains in it after
        // the step is written by the block further down.
        if (handler)
            handler->SetPendingEdgeClusters(&edgeClusters);
        // A step left out counts as a success, so the import goes on with the next one.
        const bool ok = !handler || handler->Run();
        // Noted now because the reset empties the pointer before the summary line asks whether the
        // step ran.
        const bool ran = handler != nullptr;
        handler.reset();
        if (!ok) {
            log->Log(XLOG_USER, "ERROR: The address data could not be built!");
            return false;
        }
        if (ran && gdfRun)
            log->Log(XLOG_USER, "Geocoding: administrative areas %zu, smallest units %zu, streets %zu, road names %zu",
                     clusterDb.CountRecords(DbAdministrative::DbTable(), nullptr),
                     clusterDb.CountRecords(DbSmallestUnit::DbTable(), nullptr),
                     clusterDb.CountRecords(DbStreet::DbTable(), nullptr),
                     clusterDb.CountRecords(DbRoadName::DbTable(), nullptr));
    }
    // What the geocoding did not write of the edges' clusters (a run without it: all of them).
    if (!edgeClusters.empty()) {
        // Needed above all when the geocoding was switched on but left out: the routing step had
        // deferred the clusters for it, and no handler came to write them.
        DbRoutingEdge::SetClustersByReference(edgeClusters);
        edgeClusters.clear();
        clusterDb.commit();
    }
    if (cluster.map) {
        startStep("Creating Map");
        // Handed back to the factory also when a database exception leaves the step.
        std::unique_ptr<MapDrawingHandlerFI, std::function<void(MapDrawingHandlerFI*)>> handler(
            factory.CreateMapDrawingHandler(),
            [&factory](MapDrawingHandlerFI* h) { factory.ReleaseMapDrawingHandler(h); });
        // Same rule as for the geocoding: leaving the step out also takes the map drawing out of
        // the export that follows.
        if (!handler && cluster.m_leaveOutMissingImports) {
            m_config->GetExportConfig().map = false;
            leftOut("Map drawing", "the map file has no map drawing block");
        } else if (!handler) {
            return missing("map drawing");
        }
        const bool ok = !handler || handler->Run();
        handler.reset();
        if (!ok) {
            log->Log(XLOG_USER, "ERROR: The map drawing could not be built!");
            return false;
        }
    }
    if (cluster.poi) {
        startStep("Creating POIs");
        // Handed back to the factory also when a database exception leaves the step.
        std::unique_ptr<POIHandlerFI, std::function<void(POIHandlerFI*)>> handler(
            factory.CreatePOIHandler(), [&factory](POIHandlerFI* h) { factory.ReleasePOIHandler(h); });
        if (!handler)
            return missing("POI");
        // Borrowed for the length of the step and cleared after the handler has gone back. If an
        // exception cuts the step short, CloseAll in Run clears it.
        m_poiHandler = handler.get();
        handler->SetClusterDbConfig(&cluster);
        handler->SetImportFiles(cluster.GetImportFiles());
        const bool ok = handler->Run();
        handler.reset();
        m_poiHandler = nullptr;
        if (!ok)
            return false;
        if (gdfRun) {
            RunSummary& summary = RunSummary::Instance();
            const uint64_t all = clusterDb.CountRecords(DbPOI::DbTable(), nullptr);
            // The records of the GDF database: its real POIs and their virtual ones.
            const uint64_t gdfPois = summary.HoldsCount(RunSummary::kPois, POIHandlerFI::kGdfPois) +
                                     summary.HoldsCount(RunSummary::kPois, POIHandlerFI::kVirtualGdfPois);
            // The POI files' share is the remainder: 1200 records in the table and 1000 counted
            // for the GDF database leave 200. The comparison keeps the unsigned difference from
            // wrapping to a huge number should the summary count more than the table holds.
            const uint64_t filePois = all > gdfPois ? all - gdfPois : 0;
            summary.Holds(RunSummary::kPois, POIHandlerFI::kGdfPois, 0); // listed also for data without them
            summary.Holds(RunSummary::kPois, "POIs of the POI files", filePois);
            log->Log(XLOG_USER, "POIs: from the GDF database %llu, from the POI files %llu",
                     static_cast<unsigned long long>(gdfPois), static_cast<unsigned long long>(filePois));
        }
    }
    if (cluster.tmc) {
        startStep("Creating TMC");
        // Handed back to the factory also when a database exception leaves the step.
        std::unique_ptr<TMCHandlerFI, std::function<void(TMCHandlerFI*)>> handler(
            factory.CreateTMCHandler(), [&factory](TMCHandlerFI* h) { factory.ReleaseTMCHandler(h); });
        if (!handler)
            return missing("TMC");
        const bool ok = handler->Run();
        handler.reset();
        if (!ok) {
            log->Log(XLOG_USER, "ERROR: The TMC locations could not be built!");
            return false;
        }
    }
    // Also the answer when the configuration switches every step off.
    return true;
}

// Writes the map file from the cluster database alone, so it works on one made by this run or by
// an earlier one. The database must be closed on entry and is closed again on the returns that
// follow its opening; after an exception, Run closes it.
bool QVFCreator::Export()
{
    XLogger* log = XLogger::Instance();
    EventHandler::Get()->Step("Exporting QVF");
    ProDatabase& clusterDb = ProDatabase::Cluster();
    const std::string path = Utf8(m_config->GetClusterDBFileName());
    if (!OpenClusterDbReadOnly()) {
        log->Log(XLOG_USER, "Database Error, cannot open db file. Check rights!");
        log->LogDetail(XLOG_USER, "Cluster database: %s", path.c_str());
        return false;
    }

    // An import in the same run may have left its supplier behind. Dropping it makes the settings
    // follow the database opened here.
    RegionalSettingsManagerFI::ForgetSupplier();
    dbCursor<DbClusterConfig> configs;
    if (configs.select() != 1)
        AssertionFailed(__FILE__, __LINE__);
    // The record lives in the cursor, and the controller below gets a pointer to it. The cursor
    // must therefore outlast the controller, which is reset before this function ends.
    DbClusterConfig* record = configs.get();
    if (record == nullptr) {
        // The map file writer cannot work without the header values of this record.
        log->Log(XLOG_USER, "ERROR: The cluster database %s holds no configuration record!", path.c_str());
        CloseQuietly(clusterDb);
        return false;
    }

    // The map file may go into folders that do not exist yet.
    const std::filesystem::path output(Utf8(m_config->GetExportConfig().GetOutputFile()));
    // A bare file name has no parent and needs no folder, and a folder that exists already is no
    // error. A failure is just logged here; the writing of the map file then decides the result.
    if (output.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(output.parent_path(), ec);
        if (ec)
            log->Log(XLOG_ERROR, "ERROR: Cannot create folder %s!", output.parent_path().c_str());
    }

    // A GDF run without POI files whose database holds no POIs writes no POI block: its map
    // stays what it was before the GDF POIs were read.
    ExportConfig& exportConfig = m_config->GetExportConfig();
    // Remembered because the flag may be cleared for this one export. It is put back after the
    // controller has run, so the configuration leaves with the value it came with.
    const bool poiBlock = exportConfig.poi;
    if (poiBlock && m_config->GetClusterDbConfig().GetImportFiles().GetSize() == 0 &&
        !m_config->GetClusterDbConfig().GetGdfDatabaseName().IsEmpty()) {
        dbCursor<DbPOI> pois;
        exportConfig.poi = pois.select() > 0;
        if (!exportConfig.poi)
            RunSummary::Instance().NotWritten(RunSummary::kPois, "no POIs");
    }
    m_exportController = std::make_unique<ExportController>();
    // The controller needs the configuration, the record and the language source before its Run.
    m_exportController->SetAppConfig(m_config);
    m_exportController->SetClusterConfig(record);
    m_exportController->SetRoadNameLanguageSource([](uint8_t countryCode) -> uint8_t {
        const uint8_t language = RegionalSettingsManagerFI::Instance().GetSettings(countryCode).GetDefaultLanguage();
        // Language 0 means that the country has no default language. It is passed on as 0 and not
        // looked up, since the conversion is meant for real languages.
        return language == 0 ? 0 : RegionalSettingsManagerFI::GetOnBLanguageCode(language, countryCode);
    });
    const bool ok = m_exportController->Run();
    // Must be read before the reset destroys the controller; the error lines below depend on it.
    const bool createFailed = m_exportController->CreateFailed();
    m_exportController.reset();
    exportConfig.poi = poiBlock;
    // Only a file that could not be created is a matter of permissions; other failures have
    // their own error lines.
    if (!ok && createFailed) {
        log->Log(XLOG_USER, "Cannot write file to current folder, check permissions!");
        log->LogDetail(XLOG_USER, "Map file: %s", output.c_str());
    }
    clusterDb.close();
    // Runs of POI files alone get no summary. It comes after the controller is gone, when the size
    // of the finished file can be read.
    if (ok && !m_config->GetClusterDbConfig().GetGdfDatabaseName().IsEmpty())
        LogSummary(output.string());
    return ok;
}

void QVFCreator::LogSummary(const std::string& mapFile)
{
    XLogger* log = XLogger::Instance();
    std::error_code ec;
    // On an error file_size returns the largest possible number, so the line prints 0 bytes
    // instead.
    const uintmax_t size = std::filesystem::file_size(mapFile, ec);
    log->Log(XLOG_USER, "Map file %s: %llu bytes", mapFile.c_str(), ec ? 0ull : static_cast<unsigned long long>(size));
    for (const std::string& line : RunSummary::Instance().Lines())
        log->Log(XLOG_USER, "  %s", line.c_str());
    // References of the GDF database that name no row: what needed those rows is not in the map.
    const ProDatabase::MissedRows missed = ProDatabase::Missed(Utf8(m_config->GetClusterDbConfig().GetGdfDatabaseName()));
    // The count starts at the ForgetMissed call in Run, so it covers the import of this run.
    // Nothing is printed when every reference found its row.
    if (missed.count > 0)
        log->Log(XLOG_USER, "  GDF database: left out references to missing rows %llu (the first: row %u of %s)",
                 static_cast<unsigned long long>(missed.count), unsigned(missed.first), missed.table.c_str());
}

// Shared by the export, the TMC server SQL and the phonem XML. After true the caller has to close
// the database itself; after false there is nothing to close.
bool QVFCreator::OpenClusterDbReadOnly()
{
    XLogger* log = XLogger::Instance();
    ProDatabase& clusterDb = ProDatabase::Cluster();
    const std::string path = Utf8(m_config->GetClusterDBFileName());
    log->Log(XLOG_DATABASE, "Opening cluster database: %s", path.c_str());
    if (path.empty() ||
        !clusterDb.open(DriverOpenParameters(path, dbReadOnly, kPoolPages, dbOpenParameters::dbNoAttributes))) {
        LogOpenFailure(path, clusterDb);
        return false;
    }
    return true;
}

// Opens and closes the cluster database on its own, so it needs no import or export in the same
// run. The result is held until the database is closed, which happens for both outcomes.
bool QVFCreator::CreateTmcServerSql()
{
    if (!OpenClusterDbReadOnly())
        return false;
    m_tmcServerSql = std::make_unique<TMCServerSQLHandler>();
    m_tmcServerSql->SetClusterDbConfig(&m_config->GetClusterDbConfig());
    m_tmcServerSql->SetFileName(m_config->GetServerSQLFileName());
    const bool ok = m_tmcServerSql->Run();
    ProDatabase::Cluster().close();
    return ok;
}

// Like the TMC server SQL it brackets its work with its own open and close. The step is announced
// before the open, so a failure to open falls under this step's name.
bool QVFCreator::CreatePhonemXml()
{
    EventHandler::Get()->Step("Creating Phonem XML Files");
    if (!OpenClusterDbReadOnly())
        return false;
    PhonemXMLExporter exporter;
    const bool ok = exporter.Run();
    ProDatabase::Cluster().close();
    return ok;
}
