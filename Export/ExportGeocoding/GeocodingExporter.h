// Writes the geocoding block of a QVF map file: per country (in the order of the first
// municipality of each country in the selected list) its administrative clusters, its
// alternative clusters, the B-tree from administrative cluster id to cluster place (nodes of
// 4000 bytes, root last), and after the last country the world record with every country record.
// Layouts: OnBMapServer/OnBPhysicalStorage/OnBGeocodingRecords.h. Run answers the world record's
// section, which the file header points to.
//
// Steps of a country, where the name-index step plugs in marked "name indexes":
//   1. its municipalities of the selected list, its regional settings and language flag
//   2. the TMC part (Export/ExportTMC/TMCExporter.h): with the TMC part on, the location units,
//      location B-tree and block array of each exported location table; the country's TMC table
//      ({0, 0} without an exported table) goes into its record
//   3. the clusters of the municipalities and of their parents; each built in memory, read back
//      and written in one write; then the alternative clusters of the country
//   4. the cluster index, read back node by node from the file
//   5. name indexes (city names, postal codes, states): sections zero until built
//   6. the country record
//
// Invariants:
//  1. Nothing is stored cut or unchecked: a value beyond its field, a missing record or a
//     read-back difference fails Run with an "ERROR:" line naming the country, the cluster, the
//     record and the field; the caller then writes no map file.
//  2. A cluster database that breaks the block's assumptions (more than one world record, an
//     alternative cluster not of exactly one alternative area, a regular cluster holding one, a
//     parent walk that comes back to an area, a municipality without its order-8 record) fails
//     the same way; nothing loops or reads a record that is not there. A database without world
//     record (no address data) gives the empty world 01 00 00.
//  3. The bytes depend on the database alone: with the cluster database open read-only on a file,
//     the regular and the alternative clusters are built and checked on the worker pool, each
//     worker reading through a connection of its own; only the calling thread writes, counts and
//     logs, in cluster order.
#ifndef QVF_GEOCODINGEXPORTER_H
#define QVF_GEOCODINGEXPORTER_H

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrativeCluster.h"
#include "Export/Common/ClusterReaders.h"
#include "Export/Common/QVFSection.h"
#include "Export/ExportGeocoding/AdministrativeExporter.h"
#include "Export/ExportGeocoding/CityIndexItem.h"
#include "Export/ExportGeocoding/GeocodingNameIndexWriter.h"

class ExportConfig;
class File;
class WorkerPool;

class GeocodingExporter {
public:
    static constexpr uint32_t kIndexNodeSize = 4000;
    static constexpr uint32_t kIndexRequestId = 123456789;

    class ClusterInfo {
    public:
        virtual ~ClusterInfo() = default;
        uint32_t m_clusterId = 0;
        uint32_t m_clusterLength = 0;
        uint32_t m_clusterOffset = 0;
        uint32_t m_unitLength = 0;
        uint32_t m_indexLength = 0;
    };
    using ClusterRef = dbReference<DbAdministrativeCluster>;

    explicit GeocodingExporter(ExportConfig* config = nullptr);
    virtual ~GeocodingExporter();

    void SetOutputFile(File* file) { m_file = file; }
    void SetExportZones(const std::vector<uint32_t>* zones) { m_zones = zones; }
    // The workers of Run; null: the shared pool of the run.
    void SetWorkerPool(WorkerPool* pool) { m_pool = pool; }

    // Writes the block at the current file position; false after its "ERROR:" line.
    bool Run(bool tmcPart, bool payTmc, bool caLiteAlias, QVFSection& world);

    // The clusters of a country's municipalities in writing order: each municipality's own, then
    // those of its parents not listed yet.
    static bool CollectAdministrativeClusters(const DbAdministrative::AdminRefs& order8s, std::vector<ClusterRef>& out,
                                              std::string& reason);
    // A name of an administrative of the cluster has a language other than the given one.
    bool HasNamesInOtherLanguage(const ClusterRef& cluster, uint8_t language);
    // The same without the cache (safe on any thread).
    static bool NamesInOtherLanguage(const ClusterRef& cluster, uint8_t language);
    // Writes the cluster index at the current file position and reads every entry back.
    bool BuildAdministrativeClusterIndex(std::vector<ClusterInfo> infos, uint32_t& height, uint32_t& root,
                                         std::string& reason);
    // The world record of the country records; false when an offset passes 65,535.
    static bool AssembleWorld(const std::vector<std::vector<uint8_t>>& countries, std::vector<uint8_t>& out,
                              std::string& reason);

    const GeocodingStatistics& Statistics() const { return m_statistics; }

private:
    struct Country;
    bool ExportClusters(QVFSection& world);
    bool ExportCountry(const dbReference<DbAdministrative>& countryRef, const DbAdministrative::AdminRefs& order8s,
                       const DbAdministrative::AdminRefs& alternatives, std::vector<uint8_t>& record);
    // A regular cluster: its bytes built and checked in memory, counted in statistics. Safe on
    // any thread (multiLanguage: the cluster's language flag, asked before).
    static bool BuildAdministrativeCluster(const ClusterRef& ref, const Country& country, bool multiLanguage,
                                           GeocodingStatistics& statistics, CityIndexItemCollector& cities,
                                           CityIndexItemCollector& zips, std::vector<uint8_t>& bytes,
                                           ClusterInfo& info, int32_t rect[4], std::string& reason);
    // The regular clusters of a country (or, with the positions of its alternative areas in the
    // list of all, its alternative clusters), built and checked on the workers, written in order
    // by this thread.
    bool ExportAdministrativeClusters(const std::vector<ClusterRef>& clusters, Country& country,
                                      CityIndexItemCollector& cities, CityIndexItemCollector& zips,
                                      std::vector<ClusterInfo>& infos, int32_t rect[4], std::string& reason,
                                      const std::vector<int>* alternatives = nullptr);
    // An alternative cluster, as BuildAdministrativeCluster (safe on any thread).
    static bool BuildAlternativeCluster(const ClusterRef& ref, const Country& country, bool multiLanguage,
                                        GeocodingStatistics& statistics, CityIndexItemCollector& cities,
                                        std::vector<uint8_t>& bytes, ClusterInfo& info, std::string& reason);
    // The city-name items of an area (CollectCityIndexItems); a key too long for a name index is
    // left out, reported naming where and counted in statistics.
    static bool CollectCityItems(CityIndexItemCollector& cities, const dbReference<DbAdministrative>& area,
                                 const Country& country, const std::string& where, GeocodingStatistics& statistics,
                                 std::string& reason);
    static bool CheckOrder8Cluster(const DbAdministrativeCluster& cluster, const std::vector<uint8_t>& bytes,
                                   const ClusterInfo& info, const DbAdministrative::UnitRefs& units,
                                   const std::vector<NameIndexItems<LocalStreetIndexItem>>& unitItems,
                                   std::string& reason);
    bool WriteBytes(const std::vector<uint8_t>& bytes, uint32_t& offset);
    void LogStatistics();
    // The console line of the block and its counts for the run's summary.
    void LogBlockLine(uint64_t bytes);

    [[maybe_unused]] ExportConfig* m_config;
    File* m_file = nullptr;
    const std::vector<uint32_t>* m_zones = nullptr;
    WorkerPool* m_pool = nullptr;
    bool m_tmcPart = false, m_payTmc = false, m_caLiteAlias = false;
    std::map<uint32_t, std::map<uint8_t, bool>> m_languageCache;
    // The routing network of the street writers, read on the workers while the TMC part is
    // written (see StartNetworkRead); null: each unit reads its records itself.
    void StartNetworkRead();
    StreetExporter::NetworkCache* Network();
    void WaitForNetworkRead();
    std::unique_ptr<ClusterReaders> m_networkReaders;
    std::unique_ptr<StreetExporter::NetworkCache> m_network;
    std::vector<std::future<bool>> m_networkParts;
    GeocodingStatistics m_statistics;
    GeocodingNameIndexStatistics m_nameIndexStatistics;
    uint32_t m_countries = 0;                   // country records written
    uint64_t m_tmcBytes = 0;                    // of the TMC parts of all countries
    bool m_longHaul = false;                    // of the cluster database
    bool m_extendedZipsOfGreatBritain = false;  // the configuration's switch; off: Great Britain writes none
};

#endif
