// AdministrativeHandlerFI: the administrative hierarchy of the geocoding import, the part that
// does not depend on the data flavour.
//
// Address search walks a hierarchy in the cluster database: one DbWorld, its countries, the
// administrative levels below each country, order-8 areas, alternative areas and the smallest
// units (a postal code within an area) that hold the streets. The flavours read the GDF areas and
// create the administratives (CreateAdministrative, GetSmallestUnit); this base keeps the
// bookkeeping they share and, after the hierarchy is built, groups the administratives into the
// administrative clusters the map file stores them in:
//  - per country the smallest units of its order-8 areas whose streets make more than 255 on-board
//    streets are split (a street that alone makes more leaves its unit with an error box);
//  - the areas above the order-8 areas, in the byte order of their official code hierarchies,
//    fill clusters of at most 8000 bytes of export size and 1023 members;
//  - each order-8 area with everything below it is one cluster, each alternative area another.
//
// Cluster ids: order-8 and alternative clusters are "permanent": with TeleAtlas data (supplier 1)
// the country's next number from 1000 on, with any other supplier the id the permanent store's
// country agent keeps for the official-code-hierarchy text. The clusters above the order-8 areas
// are numbered per country from 0; these numbers must stay below the agent's id limit, or they
// would meet the agent's: the first number that reaches it fails the clustering (HasFailed), as
// does a store that gives no id.
//
// The handler lives for one geocoding run; the driver sets the name writer, the country agent and
// the cluster-database configuration before the hierarchy build.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseGDF/DBHelper/OfficialCodeHierarchy.h"
#include "Export/Common/GenericCounterMap.h"
#include "Export/ExportGeocoding/StreetExporter.h"
#include "Import/GeocodingFI/SmallestUnitPathFI.h"
#include "Tailor/ReportCapture.h"

class AdministrativePostProcessorFI;
class ClusterDbConfig;
class DbReaderShelf;
class NameWriterFI;
class PSTCountryAgent;
class ProDatabase;
class WorkerPool;

class AdministrativeHandlerFI {
public:
    // Levels of an official code hierarchy that have a counter: 0 (the country) to 5.
    static constexpr int kLevels = 6;
    // Limits of one cluster of the areas above the order-8 areas.
    static constexpr uint32_t kMaxClusterSize = 8000;
    static constexpr uint32_t kMaxClusterMembers = 1023;
    // On-board streets a smallest unit can hold.
    static constexpr uint32_t kMaxStreetEntries = 255;
    // First permanent cluster number of a country with TeleAtlas data.
    static constexpr uint32_t kFirstTemporaryClusterId = 1000;

    AdministrativeHandlerFI();
    AdministrativeHandlerFI(const AdministrativeHandlerFI&) = delete;
    AdministrativeHandlerFI& operator=(const AdministrativeHandlerFI&) = delete;
    virtual ~AdministrativeHandlerFI();

    // The object id of the DbAdministrative of the hierarchy's lowest level, creating the levels
    // that do not exist yet (each entered under its hierarchy and counted); 0 when the hierarchy
    // yields none.
    virtual oid_t CreateAdministrative(const OfficialCodeHierarchy& hierarchy) = 0;
    // The smallest unit of the path, null when the path yields no administrative.
    virtual dbReference<DbSmallestUnit> GetSmallestUnit(const SmallestUnitPathFIPtr& path) = 0;
    // A new post-processor of the flavour; the caller deletes it.
    virtual AdministrativePostProcessorFI* CreatePostProcessor() = 0;

    void SetNameWriter(NameWriterFI* writer) { m_nameWriter = writer; }
    NameWriterFI* GetNameWriter() const { return m_nameWriter; }
    void SetCountryAgent(PSTCountryAgent* agent) { m_countryAgent = agent; }
    void SetClusterDbConfig(ClusterDbConfig* config) { m_config = config; }
    // The workers of the clustering (null: the shared pool). While they read the network and
    // analyse every street ahead of the splitting, each through a read-only connection of its
    // own, the cluster database's writer shares its committed file with them; without workers, or
    // when no second connection can read the file, the calling thread reads the network in one
    // pass and analyses each street where the splitting meets it.
    void SetWorkerPool(WorkerPool* pool) { m_pool = pool; }
    // The workers of the clustering and of the flavour's post-processing.
    WorkerPool& Workers() const;

    // The country of the world whose first name is the text, or a new one (a DbCountry and its
    // administrative appended to the world, which is written back); the world record is made
    // when there is none. True when the country existed.
    bool AddCountryToWorld(const std::string& firstName, dbReference<DbAdministrative>& country);
    std::array<uint32_t, kLevels> GetLevelCounts() const { return m_levelCounts; }
    uint32_t GetAlternativeAdministrativeCount() const { return m_alternativeAdministrativeCount; }
    uint32_t GetSplitSmallestUnitCount() const { return m_splitSmallestUnitCount; }
    // Streets removed from their smallest units because they alone make too many entries.
    uint32_t GetRemovedStreetCount() const { return m_removedStreetCount; }
    // Streets the last clustering analysed on the workers.
    uint32_t GetStreetsAnalysedAhead() const { return m_streetsAnalysedAhead; }

    // The cluster id rule above; permanent for order-8 and alternative clusters.
    uint32_t GetAdministrativeClusterId(const dbReference<DbAdministrative>& administrative,
                                        const std::string& officialCodeHierarchy, bool permanent);
    // The clustering of every country; false when a cluster id could not be given (HasFailed).
    bool CreateAdministrativeClusters();
    // Creates the post-processor, runs it and deletes it.
    void PostProcess();
    // Splits one smallest unit as the clustering does (see above), reading the network through the
    // cache given (or one of its own).
    void SplitSmallestUnit(const dbReference<DbSmallestUnit>& unit, StreetExporter::NetworkCache* network = nullptr);
    // A cluster id collided with the agent's, or the agent gave none.
    bool HasFailed() const { return m_failed; }
    // The internal country id of the country an area lies in (0 without a country-table record).
    static uint8_t CountryIdOf(const dbReference<DbAdministrative>& area);

protected:
    // The administrative entered under a hierarchy text (OfficialCodeHierarchy::ToStdString).
    bool FindAdministrative(const std::string& hierarchy, oid_t& administrative) const;
    void EnterAdministrative(const std::string& hierarchy, oid_t administrative);
    // One more administrative created on the level (a deeper level counts nowhere).
    void CountLevel(int level);
    // The administrative a path was resolved to before.
    bool FindPathAdministrative(const SmallestUnitPathFIPtr& path, oid_t& administrative) const;
    void EnterPathAdministrative(const SmallestUnitPathFIPtr& path, oid_t administrative);
    // The administrative of the path: the one it was resolved to before, else the one entered
    // under its hierarchy, else a new one (CreateAdministrative); the path is entered with it. 0,
    // and nothing entered, when the hierarchy yields none.
    oid_t ResolvePathAdministrative(const SmallestUnitPathFIPtr& path);

    PSTCountryAgent* GetCountryAgent() const { return m_countryAgent; }
    ClusterDbConfig* GetClusterDbConfig() const { return m_config; }

    uint32_t m_alternativeAdministrativeCount = 0;

private:
    typedef DbAdministrative::AdminRefs AdminRefs;

    // The on-board street counts of the streets analysed ahead, by street id (kNotAhead: not
    // analysed), and what the analyses that reported anything reported.
    static constexpr uint32_t kNotAhead = 0xFFFFFFFF;
    struct StreetsAhead {
        std::vector<uint32_t> entries;
        std::unordered_map<oid_t, DeferredReports> reports;
    };

    // The network whole, and the streets analysed ahead when there are workers (see SetWorkerPool).
    void ReadAhead(StreetExporter::NetworkCache& network);
    bool ReadNetworkOnWorkers(StreetExporter::NetworkCache& network, ProDatabase& db, DbReaderShelf& readers,
                              WorkerPool& pool);
    void AnalyseStreetsOnWorkers(StreetExporter::NetworkCache& network, ProDatabase& db, DbReaderShelf& readers,
                                 WorkerPool& pool);
    // The on-board streets of the street: the count of its analysis ahead, whose reports are made
    // now, or of an analysis here.
    uint32_t StreetEntries(const dbReference<DbStreet>& street, StreetExporter::NetworkCache* network);
    void ClusterCountry(const dbReference<DbAdministrative>& country, StreetExporter::NetworkCache& network);
    void SplitSmallestUnits(const DbAdministrative& country, StreetExporter::NetworkCache& network);
    void ClusterAboveOrder8(const dbReference<DbAdministrative>& countryRef, const DbAdministrative& country);
    void ClusterOrder8s(const DbAdministrative& country);
    void ClusterAlternatives(const DbAdministrative& country);
    // A new cluster record with its id; the members are added by the caller.
    dbReference<DbAdministrativeCluster> NewCluster(const dbReference<DbAdministrative>& first, bool order8,
                                                    bool alternative, bool permanent);
    // The running number of the country, checked against the agent's limit.
    uint32_t NextRunningNumber(int line);
    static uint32_t PathHash(const SmallestUnitPathFI& path);

    std::unordered_map<std::string, oid_t> m_administrativesByHierarchy;
    std::array<uint32_t, kLevels> m_levelCounts{};
    std::unordered_map<uint32_t, std::vector<std::pair<SmallestUnitPathFIPtr, oid_t>>> m_administrativesByPath;
    NameWriterFI* m_nameWriter = nullptr;
    uint32_t m_runningClusterNumber = 0;
    IntegerCounterMap m_minOrder8SizeDistribution;
    IntegerCounterMap m_maxOrder8SizeDistribution;
    uint32_t m_splitSmallestUnitCount = 0;
    uint32_t m_removedStreetCount = 0;
    PSTCountryAgent* m_countryAgent = nullptr;
    ClusterDbConfig* m_config = nullptr;
    std::map<uint8_t, uint32_t> m_temporaryClusterNumbers;
    bool m_failed = false;
    WorkerPool* m_pool = nullptr;
    StreetsAhead m_streetsAhead;
    uint32_t m_streetsAnalysedAhead = 0;
};

// The flavour's post-processing of one run; the shared steps are the non-virtual operations,
// which the flavours call per country from their Run.
class AdministrativePostProcessorFI {
public:
    AdministrativePostProcessorFI() = default;
    AdministrativePostProcessorFI(const AdministrativePostProcessorFI&) = delete;
    AdministrativePostProcessorFI& operator=(const AdministrativePostProcessorFI&) = delete;
    virtual ~AdministrativePostProcessorFI();

    virtual void Run(AdministrativeHandlerFI& handler) = 0;

    // Long-haul databases only: every descendant of an order-8 area with a valid city centre that
    // has none of its own gets the area's.
    static void PropagateCityCentres(const dbReference<DbAdministrative>& country);
    // Each order-8 area gets the rectangle and (in its DbOrder8) the export zone of its smallest
    // units (those of the areas below it when it has none of its own); each of its descendants the
    // rectangle of its own units.
    static void UpdateOrder8s(const dbReference<DbAdministrative>& country);
    // Each alternative area gets the rectangle and the export zone of its member units
    // (m_smallestUnits, which belong to other areas).
    static void UpdateAlternativeAdministratives(const dbReference<DbAdministrative>& country);
    // The union of the units' rectangles (an all-zero rectangle counts as empty).
    static dbRectangle BoundingRect(const DbAdministrative::UnitRefs& units);
};
