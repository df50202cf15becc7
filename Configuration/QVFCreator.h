// The compiler driver: one call of Run performs a whole compilation as the run configuration
// prescribes: the import into a fresh cluster database, the export into one QVF map file and,
// when switched on, the TMC server SQL script and the phoneme XML files.
//
// Invariants:
//  1. Every step opens the database it needs and closes it before it returns, on every path,
//     also when a database exception leaves the step: after Run no database and no
//     permanent-ID store is open. After a completed import the store is closed (its file made
//     durable) on a thread of its own while the export runs; Run waits for it before it returns.
//  2. A failed import skips the export; any failure of an enabled step makes Run false.
//  3. A step whose handler this build does not have ends the import with an "ERROR:" line, and so
//     does a step whose handler fails (the routing, map drawing and POI steps).
#pragma once

#include <future>
#include <memory>
#include <string>

#include "Configuration/IDProvider.h"
#include "Configuration/QVFCreatorEventHandler.h"

class AppConfig;
class ExportController;
class HandlerFactoryFD;
class POIHandlerFI;
class PSTControl;
class TMCServerSQLHandler;

class QVFCreator {
public:
    QVFCreator();
    QVFCreator(const QVFCreator&) = delete;
    QVFCreator& operator=(const QVFCreator&) = delete;
    virtual ~QVFCreator();

    void SetConfig(AppConfig* config) { m_config = config; }
    AppConfig* GetConfig() const { return m_config; }

    // The whole compilation; true when every enabled step succeeded.
    bool Run();

    IDProvider& GetIDProvider() { return m_idProvider; }

    // The enabled import steps on the open databases, each handler made by the factory; false
    // when a step failed. Import calls it with the factory of the data flavour (tests with one of
    // their own).
    bool RunImportSteps(HandlerFactoryFD& factory);

private:
    bool Import();
    bool Export();
    bool CreateTmcServerSql();
    bool CreatePhonemXml();
    // Opens the cluster database read-only for a side output (logged); false when it cannot.
    bool OpenClusterDbReadOnly();
    // The last lines of a GDF run: the map file's size and, block by block, what it holds and what
    // the run left out, with counts.
    void LogSummary(const std::string& mapFile);

    // Closes whatever the import left open (store, GDF and cluster database).
    void CloseImportResources();
    // Hands the store to a thread of its own that closes it; WaitForStore waits until it is.
    void CloseStoreAside();
    void WaitForStore();
    void CloseAll();

    AppConfig* m_config = nullptr;
    std::unique_ptr<ExportController> m_exportController; // lives for the export step only
    POIHandlerFI* m_poiHandler = nullptr;                 // valid during the POI step only
    IDProvider m_idProvider;
    std::unique_ptr<PSTControl> m_pstControl;            // during an import that reads a GDF database
    std::future<void> m_storeClosed;                     // the store closing beside the export
    std::unique_ptr<TMCServerSQLHandler> m_tmcServerSql; // made by the TMC SQL step
};
