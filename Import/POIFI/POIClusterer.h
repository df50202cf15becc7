// Groups the POIs of the cluster database into POI clusters.
//
// For every export zone and, inside it, every country, the POIs are cut into clusters that the
// on-board POI cluster can hold:
//  1. at most 255 POIs;
//  2. every coordinate step (position - cluster corner) / unit, rounded, is at most 65535;
//  3. every POI record starts within the first 65535 bytes of the cluster (16-bit offsets), and
//     the whole cluster with its extensions stays within 100000 bytes.
// A run of POIs breaking a limit is split in two along the longer side and each part is clustered
// on its own. Every split makes both parts strictly smaller, so the recursion ends; a single POI
// that alone exceeds the byte limits is reported and left out of the map.
//
// Cluster ids are unique within one run (and so within one map file): one counter runs over all
// export zones and countries, starting at 0.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"

class ClusterDbConfig;
class POIStaging;
class WorkerPool;

// One POI as the splitter sees it.
struct POIClusterEntry {
    int32_t x = 0, y = 0;
    uint32_t ref = 0; // DbPOI object id
    uint16_t type = 0;
    uint32_t recordSize = 0; // upper bound of the on-board record size
    uint32_t extensionSize = 0;
    uint32_t index = 0; // position of the record in the clusterer's record list
};

// Rectangle of entries: smallest and largest x and y.
struct POIClusterBounds {
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// The splitting algorithm, independent of the database.
class POIClusterSplitter {
public:
    static constexpr uint32_t kMaxPOIs = 255;
    static constexpr uint32_t kMaxClusterBytes = 100000;
    static constexpr uint32_t kBaseUnit = 6;
    static constexpr double kEarthRadius = 6371000.0;

    virtual ~POIClusterSplitter() = default;

    // Clusters entries[0..count-1] with the given bounds.
    void CreateCluster(const POIClusterBounds& bounds, POIClusterEntry* entries, uint32_t count);

    // CreateCluster in two halves: the splitting, which touches only the entries (any thread),
    // and its effects (clusters, rejections, log lines) in the order of a walk on one thread.
    class Plan;
    std::unique_ptr<Plan> MakePlan(const POIClusterBounds& bounds, POIClusterEntry* entries, uint32_t count) const;
    void ApplyPlan(const Plan& plan);

    // Unit size of a rectangle: 6 / cos(latitude) at the edge nearest the equator, at most 255.
    static uint32_t UnitSize(const POIClusterBounds& bounds);
    // Upper bound of the bytes the cluster tables take for n POIs.
    static uint32_t TableBytes(uint32_t n);

    uint32_t GetSplitCount() const { return m_splits; }

    // Runs of at least this many POIs split their two parts on two threads of the worker pool
    // (the shared one unless another is set); the clusters, rejections and log lines still come
    // in the order of a walk on one thread.
    static constexpr uint32_t kParallelSplit = 16384;
    void SetWorkerPool(WorkerPool* pool) { m_pool = pool; }

protected:
    WorkerPool& Pool() const;
    // A run that meets every limit: make it one cluster.
    virtual void MakeCluster(const POIClusterBounds& bounds, POIClusterEntry* entries, uint32_t count,
                             uint32_t unit) = 0;
    // A POI that cannot be placed in any cluster.
    virtual void RejectPOI(const POIClusterEntry& entry, uint32_t bytes) = 0;

private:
    struct Decision;
    using Decisions = std::vector<Decision>;
    // The splitting without its effects: what it decides, in walk order, into 'out'.
    static void Split(WorkerPool& pool, const POIClusterBounds& bounds, POIClusterEntry* entries, uint32_t count,
                      Decisions& out, uint32_t& splits);

    uint32_t m_splits = 0;
    WorkerPool* m_pool = nullptr;
};

class POIClusterer : public POIClusterSplitter {
public:
    POIClusterer();
    ~POIClusterer() override;

    void SetClusterDbConfig(ClusterDbConfig* config) { m_config = config; }
    // Name the country in the per-country log line by its name instead of its alpha-3 code.
    void SetLogCountryName(bool byName) { m_logCountryName = byName; }
    // POIs still on their way to the table: clustered with the rows of DbPOI (after them, in
    // object id order, as if they were rows) and then written, each with its cluster reference.
    void SetStaging(POIStaging* staging) { m_staging = staging; }
    // Clusters every POI of the cluster database (and of the staging); false when the database
    // could not be read or written (reported in the log).
    bool Run();

    uint32_t GetClusterCount() const { return m_clusterCounter; }
    uint32_t GetRejectedCount() const { return m_rejected; }

protected:
    void MakeCluster(const POIClusterBounds& bounds, POIClusterEntry* entries, uint32_t count, uint32_t unit) override;
    void RejectPOI(const POIClusterEntry& entry, uint32_t bytes) override;

private:
    // 'lastUse': no later zone of the list is this one (the staging's entries can be handed over).
    bool ClusterZone(int32_t zone, bool lastUse);
    // Stores the cluster reference of every clustered POI of the zone.
    void WriteBackClusters();

    uint8_t m_countryCode = 0;
    uint32_t m_clusterCounter = 0;  // clusters made in this run; the next cluster's id
    uint32_t m_countryClusters = 0; // clusters made for the current country
    int32_t m_exportZone = 0;
    ClusterDbConfig* m_config = nullptr;
    uint32_t m_rejected = 0;
    bool m_logCountryName = false;
    std::vector<uint32_t> m_oids;      // object ids of the zone's POIs, ascending (scan order)
    std::vector<uint32_t> m_clusterOf; // the cluster made for each of them, 0 for none
    POIStaging* m_staging = nullptr;
    std::vector<uint32_t> m_stagedClusterOf; // the cluster of each staged POI, 0 for none
};
