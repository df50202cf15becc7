// TMCHandlerFI: the TMC step of the import. It turns the RDS-TMC location references of the GDF
// line features into the traffic locations of the cluster database and completes them from the
// location-table exchange files of every table the data references.
//
// Run, in order:
//  1. the assignment (AssignRoutingEdges): every routing edge flagged m_hasTMCInfo is entered
//     into the DbLocationId of each location its line features reference (one record per
//     location code, TMC country code and table number), on the side the reference names
//     ('-' and 'N' to-next, '+' and 'P' from-previous); the tables met form m_locationTables;
//  2. per table, in the order met: its folder from the catalogue (ClusterDbConfig), then
//     ReadVersion, AddLocationOffsets, InsertLinearReferences, AddPointData and
//     SetStartTmcExportFlag (for TMC country code 15 also table 30). A table without a
//     catalogue entry or whose folder does not exist is logged and skipped; a pass that fails
//     logs and the later passes still run;
//  3. the chains of every location (RouteSorter), then its exits and entrances
//     (ExitEntranceHandlerFI);
//  4. commit.
//
// Invariants:
//  1. m_edgeLocationCodes is empty between two routing edges.
//  2. Names never pass from one table to the next: the name map is emptied after every table.
//  3. Each pass reads the GDF line features through one line-feature proxy of its own (the
//     assignment through one per part when it reads them on the workers).
//
// The handler factory sets the feature proxy factory and the configuration before Run.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Configuration/CountryCodeElement.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLocationId.h"
#include "Global/NLCountryCode.h"
#include "Import/TmcFI/DATReader/LocationTableReaders.h"
#include "Import/TmcFI/LocationCode.h"
#include "Import/TmcFI/RdsTmcElementFI.h"
#include "Import/TmcFI/RepairLocationId.h"
#include "Tailor/ReportCapture.h"
#include "VyCommon/VyContainer/VyArray.h"

class ClusterDbConfig;
class DbGuidanceEdge;
class DbReaderShelf;
class DbRoutingEdge;
class ExitEntranceHandlerFI;
class FeatureProxyFactory;
class RdsTmcFilter;
class TmcKeyIndex;
class WorkerPool;

class TMCHandlerFI {
public:
    TMCHandlerFI();
    virtual ~TMCHandlerFI();
    TMCHandlerFI(const TMCHandlerFI&) = delete;
    TMCHandlerFI& operator=(const TMCHandlerFI&) = delete;

    // Gives the factory to the handler and its exit/entrance handler.
    void SetFeatureProxyFactory(FeatureProxyFactory* factory);
    void SetClusterDbConfig(ClusterDbConfig* config) { m_clusterDbConfig = config; }
    ExitEntranceHandlerFI* GetExitEntranceHandler() const { return m_exitEntranceHandler.get(); }

    // The whole step. False when it could not be done: no feature proxy factory, no
    // configuration, or not exactly one DbGDFConfig record (each also an assertion failure).
    // Failed files and rows of a table only log.
    bool Run();

    // --- the assignment of routing edges to locations ---
    void AssignRoutingEdges();
    // Adds the code to the current edge's list: false when its country rejects it or an equal
    // code (location code and path direction) is listed already.
    bool AddLocationCode(LocationCode code, NLCountryCode country);
    // Checks the code against the edge's country; may repair its country code and table.
    bool CheckLocationCountry(LocationCode& code, NLCountryCode country);
    // Enters the edge into the location of each code of the list, then empties it. False for a
    // null edge or an empty list.
    bool AssignEdgeLocations(const dbReference<DbRoutingEdge>& edge, const dbRectangle& rect);
    // Keeps only the plain ('-', '+') references of a code the edge references both plainly and
    // internally ('N', 'P').
    void RemoveInternalDuplicates();
    // Enters the edge into the location of the code, made when the table has none. The location
    // is found by its key among those stored when the assignment began (or, called on its own,
    // when it was first called) and those the handler made since.
    bool AddEdgeToLocation(const dbReference<DbRoutingEdge>& edge, const LocationCode& code, const dbRectangle& rect);

    // --- the passes of one location table (folder ends with a separator) ---
    // A pass that looks locations or linear references up reads their keys once, when it begins
    // (TmcKeyIndex.h).
    bool ReadVersion(const std::string& folder);
    bool AddLocationOffsets(const std::string& folder);
    bool InsertLinearReferences(const std::string& folder);
    bool ReadNames(const std::string& folder);
    bool InsertLinearReferencesFromFile(const char* fileName);
    bool AddPointData(const std::string& folder);
    bool SetStartTmcExportFlag(uint8_t countryCode, uint8_t tableNumber);

    // Type codes of a linear reference (class 'L') and of a point location (class 'P').
    static uint16_t LinearReferenceType(uint8_t tcd, uint8_t stcd, bool& known);
    static int32_t PointLocationType(uint8_t tcd, uint8_t stcd, bool& known);

    // State for the passes and for tests.
    const VyArray<CountryCodeElement>& GetLocationTables() const { return m_locationTables; }
    uint32_t GetAssignedEdgeCount() const { return m_assignedEdgeCount; }
    VyArray<LocationCode>& EdgeLocationCodes() { return m_edgeLocationCodes; }
    uint32_t m_linearReferencesNotAdded = 0;
    uint32_t m_mainLocationsNotAdded = 0;
    uint32_t m_positiveLocationsNotAdded = 0;
    uint32_t m_negativeLocationsNotAdded = 0;

    static const char* const kOffsetsFile;  // "POFFSETS.DAT"
    static const char* const kNamesFile;    // "NAMES.DAT"
    static const char* const kSegmentsFile; // "SEGMENTS.DAT"
    static const char* const kRoadsFile;    // "ROADS.DAT"
    static const char* const kPointsFile;   // "POINTS.DAT"
    static const char* const kDataSetsFile; // "LOCATIONDATASETS.DAT"
    // The files of a location table's folder that the import reads, the six above.
    static const char* const kTableFiles[6];

    // The pool whose workers read the flagged edges of the assignment, in parts of partIds object
    // ids, and the references of their line features, in parts of at least partEdges flagged
    // edges (null: the shared pool; one without threads: all is read on the calling thread, as it
    // goes).
    void SetWorkerPool(WorkerPool* pool, oid_t partIds = kEdgePartIds, size_t partEdges = kFeaturePartEdges)
    {
        m_pool = pool;
        m_edgePartIds = partIds > 0 ? partIds : 1;
        m_featurePartEdges = partEdges > 0 ? partEdges : 1;
    }
    // Whether the last assignment read the line features' references on the workers.
    bool ReadOnWorkers() const { return m_readOnWorkers; }
    static constexpr oid_t kEdgePartIds = 8192;
    static constexpr size_t kFeaturePartEdges = 256;

private:
    // A routing edge flagged m_hasTMCInfo with what the assignment reads of it.
    struct FlaggedEdge {
        dbReference<DbRoutingEdge> ref;
        dbRectangle rect;
        dbArray<dbReference<DbGuidanceEdge>> guidance;
        std::string iso3;
    };
    // What one line feature of a flagged edge's guidance edges references, read on a worker
    // (TmcLineReferences::Read without the filter), with what the read reported meanwhile.
    struct FeatureReferences {
        bool fromToEqualsAB = false;
        bool found = false;
        VyArray<RdsTmcElementFI> references;
        DeferredReports reports;
    };
    // The references of the line features of every flagged edge, by edge, read in parts on the
    // workers through connections of the shelf (to the cluster database) and of their own (to the
    // GDF database); empty when a part could not be read so (the caller then reads as it goes).
    std::vector<std::vector<FeatureReferences>> ReadFeatureReferences(const std::vector<FlaggedEdge>& flagged,
                                                                      DbReaderShelf& clusterReaders, WorkerPool& pool);
    // False when the table's folder is not found (nothing of it is read).
    bool ImportTable(const CountryCodeElement& table);
    // Adds the rows the reader refused since it opened its file to the run's count.
    void NoteRefusedRows(const LocationTableReader& reader);
    uint8_t CountryOf(const std::string& iso3);
    std::string NameOf(uint32_t nameId);

    FeatureProxyFactory* m_featureProxyFactory = nullptr; // not owned
    uint32_t m_assignedEdgeCount = 0;
    VyArray<CountryCodeElement> m_locationTables;                // tables met, in order
    std::map<NLCountryCode, CountryCodeElement> m_countryTables; // country -> its TMC code and table
    OffsetLocationIdReader m_offsetReader;
    VersionReader m_versionReader;
    NameIdReader m_nameIdReader;
    LinearReferenceReader m_linearReferenceReader;
    LocationPointsReader m_pointsReader;
    VyArray<LocationCode> m_edgeLocationCodes;
    ClusterDbConfig* m_clusterDbConfig = nullptr; // not owned
    VyArray<RepairLocationId> m_repairList;
    std::unique_ptr<ExitEntranceHandlerFI> m_exitEntranceHandler;
    std::unique_ptr<RdsTmcFilter> m_rdsTmcFilter;
    uint32_t m_supplier = 255;
    uint32_t m_refusedRows = 0; // rows of the location table files refused in this run
    std::string m_firstRefused; // the first of them ("line N of FILE")
    uint16_t m_majorVersion = 0;
    uint16_t m_minorVersion = 0;
    std::map<std::string, uint8_t> m_countryOfIso3; // the edges' countries, looked up once
    // The locations by key while the edges are assigned (AddEdgeToLocation): read when the
    // assignment begins (or by a first AddEdgeToLocation of its own), completed with the
    // locations it makes.
    std::unique_ptr<TmcKeyIndex> m_locationKeys;
    WorkerPool* m_pool = nullptr;
    oid_t m_edgePartIds = kEdgePartIds;
    size_t m_featurePartEdges = kFeaturePartEdges;
    bool m_readOnWorkers = false;
};
