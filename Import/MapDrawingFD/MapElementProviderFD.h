// The base of the objects that select, per zoom level, the GDF features the map drawing shows:
// line features in groups (each group chained on its own), area features and point features. The
// flavours decide which feature classes and attributes belong on which level; the base scans the
// area features and builds the query over feature class codes from a per-level table.
//
// Feature class table: signed codes in which a separator value ends each zoom level, level 0
// first; a level selects its own classes and those of all coarser levels:
//     const int32_t table[] = {4110, -1, 4130, 7170, -1};
//     CreateFeatureDbQuery(1, table, 5, -1, q);  // m_featureClassCode in (4110,4130,7170)
// With the run's area limit (ClusterDbConfig::m_useImportRect) the query also asks for features
// whose rectangle overlaps ClusterDbConfig::m_importRect.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbAreaFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/ProDatabase/DbIdMap.h"
#include "DatabaseInterface/ProDatabase/dbQuery.h"
#include "Import/MapDrawingFD/MapFeatureProxies.h"
#include "Tailor/ReportCapture.h"
#include "VyCommon/VyContainer/VyArray.h"

class ClusterDbConfig;
class DbReaderShelf;

typedef VyArray<dbReference<DbLineFeature>> LineFeatureGroup;
typedef VyArray<LineFeatureGroup> LineFeatureGroupList;
typedef VyArray<dbReference<DbAreaFeature>> AreaFeatureList;
typedef VyArray<dbReference<DbPointFeature>> PointFeatureList;

class MapElementProviderFD {
public:
    // A point feature and a line feature meeting there (the flavours sort arrays of them by the
    // point reference to find the lines of a node).
    struct PointLinePair {
        virtual ~PointLinePair() = default;
        dbReference<DbPointFeature> m_point;
        dbReference<DbLineFeature> m_line;
        // By the point reference, unsigned ascending; -1, 0 or 1 (for qsort).
        static int Compare(const void* a, const void* b);
    };

    static constexpr size_t kQueryTextLimit = 200;     // characters of a query text, terminator included
    static constexpr size_t kKeptAreaRecords = 200000; // at most this many area records are kept

    MapElementProviderFD();
    virtual ~MapElementProviderFD();

    virtual void GetLineFeatureGroups(uint32_t zoomLevel, LineFeatureGroupList& groups) = 0;
    // The accepted area features of the level's query, in the query's order; returns their
    // number. The records read on the way are kept for the whole run (up to kKeptAreaRecords),
    // so that each area is read once however many levels select it; GetAreaRecords gives them
    // to the caller.
    virtual uint32_t GetAreaFeatures(uint32_t zoomLevel, AreaFeatureList& areas);
    // The records of the areas the last GetAreaFeatures appended, in their order (empty when a
    // flavour's own GetAreaFeatures keeps none, or when not all of them are kept). They belong to
    // the provider; a caller may place a proxy's cursor on one (dbCursor::adopt) when it gives
    // the record back the same way before the next GetAreaFeatures.
    std::vector<DbAreaFeature*>& GetAreaRecords() { return m_areaRecords; }
    // Connections to the GDF database for the reads of the area records on the worker pool
    // (kept by the caller until it sets null); without them they are read on the calling thread.
    void SetReaders(DbReaderShelf* readers) { m_readers = readers; }
    virtual void GetPointFeatures(uint32_t zoomLevel, PointFeatureList& points) = 0;
    // The area-feature query of the level; false when there is none.
    virtual bool CreateAreaQuery(uint32_t zoomLevel, dbQuery& query) = 0;
    // Called for every selected feature with the proxy on it: accept tells whether it is taken;
    // false ends the scan.
    virtual bool AcceptAreaFeature(uint32_t zoomLevel, AreaFeatureProxyFD& proxy, bool& accept) = 0;
    // Whether AcceptAreaFeature may be asked of different areas at once on several threads (it
    // reads the proxy and the provider's settings alone); with the readers set, GetAreaFeatures
    // then asks it of the kept records on the worker pool and hands on what it logged and
    // asserted in the order of the areas, up to the area that ends the scan.
    virtual bool AcceptsAreasAtOnce() const { return false; }

    // The query "m_featureClassCode in (...)" of the level from the feature class table (see
    // above). False, after its log line, for a code listed twice, a level the table does not
    // have, or a text of 200 characters or more.
    bool CreateFeatureDbQuery(uint32_t zoomLevel, const int32_t* table, uint32_t count, int32_t separator,
                              dbQuery& query) const;

    void SetClusterDbConfig(const ClusterDbConfig* config) { m_clusterDbConfig = config; }
    void SetFeatureProxyFactory(FeatureProxyFactory* factory) { m_featureProxyFactory = factory; }
    const ClusterDbConfig* GetClusterDbConfig() const { return m_clusterDbConfig; }
    FeatureProxyFactory* GetFeatureProxyFactory() const { return m_featureProxyFactory; }

protected:
    const ClusterDbConfig* m_clusterDbConfig = nullptr;
    FeatureProxyFactory* m_featureProxyFactory = nullptr;
    std::vector<DbAreaFeature*> m_areaRecords;
    DbReaderShelf* m_readers = nullptr;

private:
    // What AcceptAreaFeature answered of one area on a worker and what it reported there (not
    // asked: the scan asks it).
    struct AreaVerdict {
        bool m_asked = false;
        bool m_accept = false;
        bool m_go = true;
        DeferredReports m_reports;
    };
    // The answers for the areas of the ids, asked on the worker pool through the readers when
    // the flavour allows it and every record is kept; else none.
    std::vector<AreaVerdict> AcceptAtOnce(uint32_t zoomLevel, const std::vector<oid_t>& ids);

    // The kept record of an area, read now when it is not kept yet; null when it cannot be read
    // (or cannot be kept: then read is the record).
    DbAreaFeature* KeptArea(oid_t id, DbAreaFeature& read);

    IdMap<uint32_t> m_keptIndex;       // area object id -> m_kept
    std::deque<DbAreaFeature> m_kept; // stable addresses
};
