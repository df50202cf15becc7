// Writes the road-name block of a QVF map file: one road-name cluster per routing cluster, keyed
// by the routing cluster's OnBClusterID, and hands back the section of each.
//
// The cluster and record layout is in OnBMapServer/OnBPhysicalStorage/OnBStorageRoadName.h, the
// house-number part in HouseNumberExporter.h, the rules of building one cluster in
// RoadNameClusterBuilder.h.
//
// Invariants:
//  1. Every selected routing cluster gets a section, so the routing index finds one for each.
//  2. A cluster that cannot be stored whole (a value beyond its bits, a position past 65,535, a
//     smallest unit missing from its order-8 area, an edge that cannot be read) is not written:
//     Run logs an "ERROR:" line naming the routing cluster, the edge and the field and returns
//     false (no map file).
//  3. Every cluster is read back and checked before it is written; a cluster that does not read
//     back, or fails its compression, fails the run.
//  4. With the cluster database open read-only on a file, the clusters are built, checked and
//     compressed on the worker pool, each worker reading through a connection of its own; only
//     the calling thread writes, in database order. The bytes do not depend on the workers. The
//     edges' road names and house numbers and the road-name records are then read first, by
//     scans of both tables on the workers (RoadNameRowScan.h), unless they hold too many rows.
//  5. Prepared (Prepare, before the routing block), a cluster whose edges carry neither road
//     names nor house numbers is built, checked and compressed by the routing block's worker that
//     converted it, from that worker's edge check; so is a cluster with named edges when the
//     routing block offers the edges it read and Prepare could scan the road names, streets and
//     texts (the database read-only on a file, workers there). Run writes them as it would have
//     built them (same bytes, same log lines) and builds the others itself, reading their edges.
#ifndef QVF_ROADNAMESEXPORTER_H
#define QVF_ROADNAMESEXPORTER_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Export/Common/GenericCounterMap.h"
#include "Export/Common/QVFBlockExporter.h"
#include "Export/Common/QVFSection.h"
#include "Export/ExportRoadNames/RoadNameClusterBuilder.h"

class DbRoutingCluster;
class File;
class WorkerPool;

class RoadNamesExporter {
public:
    static constexpr uint8_t kHouseNumberEnd = 0xF0;
    static constexpr uint32_t kHeadSize = 7;
    static constexpr uint32_t kEmptyRecordSize = 3;

    // On-board language code of a country's default language (by country code).
    using LanguageSource = std::function<uint8_t(uint8_t countryCode)>;

    RoadNamesExporter();
    virtual ~RoadNamesExporter();

    void SetOutputFile(File* file) { m_file = file; }
    void SetExportZones(const std::vector<uint32_t>& zones) { m_zones = zones; }
    void SetLanguageSource(LanguageSource source) { m_language = std::move(source); }
    // The workers of Run; null: the shared pool of the run.
    void SetWorkerPool(WorkerPool* pool) { m_pool = pool; }
    // Whether the last Run built the clusters on the workers.
    bool WorkersRead() const { return m_workersRead; }
    // What the routing block found of the clusters' edges; a cluster with a check is built
    // without reading its edges. Null: every cluster's edges are read.
    void SetEdgeChecks(const RoadNameEdgeChecks* checks) { m_checks = checks; }

    // Before the routing block: reads the selected clusters and their countries' languages on
    // this thread and answers the work for the routing block's workers (QVFBlockExporter::
    // SetConvertedClusterHook): this block's cluster built beside the routing one, kept for the
    // next Run with the same compression switch. The hook is valid until that Run returns; an
    // empty one when the clusters cannot be read (Run then reads and reports as it does).
    ConvertedClusterHook Prepare(bool compress);
    // Writes the block at the current file position and fills sections (one per cluster).
    bool Run(std::map<uint32_t, QVFSection>& sections, bool compress);

    // The cluster bytes of one routing cluster; false with a reason when it cannot be written.
    bool BuildCluster(const DbRoutingCluster& cluster, std::vector<uint8_t>& out, std::string& reason);
    // The same bytes for a given language code, without counting them: safe on any thread. With
    // a check the edges are not read.
    // The bytes are read back against the database before the call returns; counts receives what
    // the writing thread counts of them.
    // records and lookups: see RoadNameClusterBuilder.
    static bool BuildBytes(const DbRoutingCluster& cluster, uint8_t language, std::vector<uint8_t>& out,
                           std::string& reason, const RoadNameEdgeCheck* check = nullptr,
                           RoadNameClusterBuilder::Counts* counts = nullptr, const RoadNameRecords* records = nullptr,
                           RoadNameClusterBuilder::Lookups* lookups = nullptr);
    // Whether a cluster of this check has edges to read (none given, or one with a road name or
    // house numbers); a check of a missing edge fails the cluster without reading.
    static bool NeedsReading(const RoadNameEdgeCheck* check);
    // Reads built bytes back against the routing cluster; false with a reason on a difference.
    static bool VerifyCluster(const DbRoutingCluster& cluster, const std::vector<uint8_t>& bytes, std::string& reason);

private:
    struct Prepared;
    // Counts a cluster whose bytes were built.
    void CountCluster(const RoadNameClusterBuilder::Counts& counts);
    // The clusters of the selected zones in database order, with their database references.
    void Select(std::vector<DbRoutingCluster>& selected, std::vector<uint32_t>& refs) const;

    IntegerCounterMap m_clusterSizes;
    uint32_t m_totalSize = 0;
    IntegerCounterMap m_streetsPerCluster;
    IntegerCounterMap m_roadNameSizes;
    uint32_t m_monoLanguage = 0;
    uint64_t m_records = 0, m_ranges = 0; // road-name records and house-number ranges written
    uint32_t m_multiLanguage = 0;
    File* m_file = nullptr;
    std::vector<uint32_t> m_zones;
    LanguageSource m_language;
    WorkerPool* m_pool = nullptr;
    bool m_workersRead = false;
    const RoadNameEdgeChecks* m_checks = nullptr;
    std::unique_ptr<Prepared> m_prepared; // from Prepare until Run
};

// Process-wide counters of the house-number parts, printed by the road-name export.
IntegerCounterMap& HouseNumberDistribution();
IntegerCounterMap& HouseNumberClusterSizeDistribution();

#endif
