// GeocodingHandlerFI: the format-independent driver of the geocoding import.
//
// It runs second in the import, after the routing import has filled the routing clusters and
// edges, and attaches to every routing edge what address search needs: its road name, its
// house-number ranges and its signposts; and it builds the address hierarchy (world, countries,
// administrative areas, order-8 areas, smallest units, streets) with the links from smallest units
// and streets back to the routing edges and clusters. The steps call sub-handlers that the data
// flavour creates (slots 2 to 6); the handler factory sets the country agent, the feature proxy
// factory and the configuration, calls Run once and releases the driver.
//
// Run:
//  1. creates the house-number, signpost and administrative handlers, the name writer and the
//     street-first handler and wires them;
//  2. with the configuration's hierarchy switch on, walks every routing cluster and its edges
//     (below), commits, and runs the administrative post-processing;
//  3. clusters the administratives, indexes the DbString texts, runs the phoneme handler when the
//     phoneme switch is on, logs the statistics and commits.
// Run answers false (after an "ERROR:" line) when the permanent store's country agent is missing
// or gives no street-name id, when an administrative cluster id would collide with the agent's,
// and when the hierarchy is to be built without feature proxies; the caller then fails the import.
//
// One routing edge: each line feature of its guidance edges is read through a line proxy (a
// line-feature id that does not select exactly one record is reported and skipped); the distinct
// road-element infos are kept, the house-number ranges collected, merged and checked; unless the
// edge is a ferry every smallest-unit path of every info gets its streets (one per official and
// alternate name) linked to the edge; the road name is written from the last distinct info and the
// signposts added; the edge is written back. An edge without road elements stays as it is.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingStructures.h"
#include "DatabaseInterface/ProDatabase/DbIdMap.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "Import/GeocodingFI/HouseNumberHandlerFI.h"
#include "Import/GeocodingFI/RoadElemGeocodingInfoFI.h"

class AdministrativeHandlerFI;
class ClusterDbConfig;
class DbRoutingCluster;
class DbGuidanceEdge;
class DbLineFeature;
class DbRoutingEdge;
class FeatureProxyFactory;
class GdfReadCache;
class LineFeatureProxy;
class NameWriterFI;
class PhonemHandlerFI;
class PSTCountryAgent;
class SignPostHandlerFI;
class StreetFirstHandlerFI;
class WorkerPool;

class GeocodingHandlerFI {
public:
    typedef VyArray<dbReference<DbSmallestUnit>> UnitList;

    GeocodingHandlerFI();
    GeocodingHandlerFI(const GeocodingHandlerFI&) = delete;
    GeocodingHandlerFI& operator=(const GeocodingHandlerFI&) = delete;
    // Deletes the sub-handlers that exist.
    virtual ~GeocodingHandlerFI();

    virtual bool Run();
    virtual HouseNumberHandlerFI* CreateHouseNumberHandler() = 0;
    virtual SignPostHandlerFI* CreateSignPostHandler() = 0;
    virtual AdministrativeHandlerFI* CreateAdministrativeHandler() = 0;
    virtual NameWriterFI* CreateNameWriter() = 0;
    virtual PhonemHandlerFI* CreatePhonemHandler() = 0;
    virtual StreetFirstHandlerFI* CreateStreetFirstHandler();
    // Called instead of the general street builder for a road element whose paths follow the
    // North-American rule; the arguments are those of the street builder. Base: nothing.
    virtual void ProcessNorthAmericanRoadElement(RoadElemGeocodingInfoFI& info, oid_t routingEdge,
                                                 const dbRectangle& edgeRect, RoadElemGeocodingInfoFI& edgeInfo,
                                                 UnitList& handledUnits);

    // The fields of a road element the flavour's line proxy and sub-handlers read during the
    // hierarchy build; the line proxy's cursor loads these alone. Base: null, every field.
    virtual const dbFieldSet<DbLineFeature>* GetRoadElementFields() const;
    // Every field of a line feature but its geometry (the edge and coordinate lists and the
    // segmented-attribute ids), for flavours whose geocoding reads no shape.
    static const dbFieldSet<DbLineFeature>& RoadElementFieldsWithoutGeometry();

    // The fields of a routing edge the driver and the flavour's signpost handler read and write
    // during the hierarchy build; the edge is loaded and written back through these alone. Base:
    // null, every field.
    virtual const dbFieldSet<DbRoutingEdge>* GetRoutingEdgeFields() const;
    // The routing-edge fields the driver itself reads and writes (the guidance edges, the ferry
    // flag, the house numbers and the road name) and those a signpost handler reads to name its
    // signs (the average speeds and the country code).
    static const dbFieldSet<DbRoutingEdge>& RoutingEdgeFieldsOfNamesAndSigns();
    // Whether the road elements of the routing edges may be read on the worker pool (each worker
    // through read-only connections of its own to the GDF file) while this thread writes: true
    // when the flavour's line proxies and CollectRanges/CollectNorthAmericanRanges read nothing
    // but the GDF database and keep nothing between road elements. Base: false, every road
    // element is read on the calling thread.
    virtual bool ReadsRoadElementsOnWorkers() const;

    // A country of the single world record carries the internal country id.
    bool HasCountry(uint8_t countryCode) const;

    void SetCountryAgent(PSTCountryAgent* agent) { m_countryAgent = agent; }
    void SetFeatureProxyFactory(FeatureProxyFactory* factory) { m_featureProxyFactory = factory; }
    void SetClusterDbConfig(ClusterDbConfig* config) { m_config = config; }
    // The workers that read road elements ahead (ReadsRoadElementsOnWorkers); null (the default)
    // takes the shared pool of the run, a pool of no threads reads on the calling thread.
    void SetWorkerPool(WorkerPool* pool) { m_pool = pool; }
    // The clusters of the routing edges, by edge reference (0: the edge keeps the stored one),
    // that the routing step left unwritten: the hierarchy build writes them with its writes of
    // the edges' road names and house numbers and empties the table. What the table still holds
    // after Run (a run that ended before the build wrote the edges) its owner writes. Null: none.
    void SetPendingEdgeClusters(std::vector<oid_t>* clusters) { m_pendingEdgeClusters = clusters; }
    PSTCountryAgent* GetCountryAgent() const { return m_countryAgent; }
    FeatureProxyFactory* GetFeatureProxyFactory() const { return m_featureProxyFactory; }
    ClusterDbConfig* GetClusterDbConfig() const { return m_config; }

    // The sub-handlers while Run has them.
    HouseNumberHandlerFI* GetHouseNumberHandler() const { return m_houseNumberHandler; }
    AdministrativeHandlerFI* GetAdministrativeHandler() const { return m_administrativeHandler; }
    NameWriterFI* GetNameWriter() const { return m_nameWriter; }

    uint32_t GetSmallestUnitPathCount() const { return m_smallestUnitPathCount; }
    uint32_t GetEdgeCount() const { return m_edgeCount; }
    uint32_t GetStreetCount() const { return m_streetCount; }
    // Routing edges of the last hierarchy build whose road elements a worker read.
    uint32_t GetEdgesReadOnWorkers() const { return m_edgesReadOnWorkers; }

protected:
    // The general street builder: the streets of the info's smallest units, linked to the edge.
    void BuildStreets(RoadElemGeocodingInfoFI& info, oid_t routingEdge, const dbRectangle& edgeRect,
                      RoadElemGeocodingInfoFI& edgeInfo, UnitList& handledUnits);
    // The streets of one smallest unit: one per official and alternate name of the info, each
    // given the edge and listed in edgeInfo (the unit itself, when edgeInfo has no street yet); the
    // unit gains the current routing cluster and the edge's rectangle. False (after the "ERROR:"
    // line) when the store gives no street-name id; the run then fails.
    bool AddUnitStreets(RoadElemGeocodingInfoFI& info, const dbReference<DbSmallestUnit>& unit, oid_t routingEdge,
                        const dbRectangle& edgeRect, RoadElemGeocodingInfoFI& edgeInfo);
    // The current routing cluster of the hierarchy build.
    oid_t GetCurrentRoutingCluster() const { return m_currentRoutingCluster; }
    // Reports a street name without permanent id; the run then fails.
    void FailStreetNameId(const std::string& name, uint8_t countryId);

private:
    // What the road elements of one routing edge give before anything is written (defined with
    // the driver).
    struct EdgeRoadElements;
    class RoadElementReading;
    bool BuildHierarchy();
    // One routing edge; its road elements as read already (null: they are read here).
    void ProcessRoutingEdge(const dbReference<DbRoutingEdge>& edge, EdgeRoadElements* read);
    // Reads the road elements of the guidance edges through the line proxy (made when missing):
    // the distinct infos, the house-number ranges, the rectangle and the exit number. Touches
    // nothing of this driver but what the hierarchy build reads.
    void ReadRoadElements(const dbArray<dbReference<DbGuidanceEdge>>& guidance, oid_t edgeId,
                          std::unique_ptr<LineFeatureProxy>& proxy, EdgeRoadElements& out) const;
    // A line proxy of the flavour for the road elements, reading through the cache given.
    LineFeatureProxy* CreateRoadElementProxy(GdfReadCache* cache) const;
    // The street of the name in the unit, created and appended to the unit when missing; true when
    // it existed.
    bool FindOrCreateStreet(const dbReference<DbSmallestUnit>& unitRef, DbSmallestUnit& unit, const std::string& name,
                            uint32_t nameId, dbReference<DbStreet>& street);
    void LogStatistics();
    // The line features by their combined id (m_lineIds), read when the hierarchy build starts:
    // on this thread in one pass over the table, or in parts (IndexLineFeaturePart) joined by
    // EndLineIndex.
    void IndexLineFeatures();
    // The (combined id, object id) of the line features with object ids first .. last, sorted.
    static void IndexLineFeaturePart(oid_t first, oid_t last, std::vector<std::pair<int64_t, oid_t>>& out);
    // m_lineIds from the sorted parts of the table.
    void EndLineIndex(std::vector<std::vector<std::pair<int64_t, oid_t>>>& parts);
    // What the hierarchy build reads before it writes: the line features (IndexLineFeatures),
    // the line-feature list of every guidance edge (by object id) and the fields of every routing
    // edge (ReadEdgeFields). When the cluster database can be shared with readers, the tables
    // are read in parts on the worker pool, each part through a connection of its own; else on
    // this thread, the line features still on a worker when the GDF file has a second connection.
    void ReadBeforeBuild(ProDatabase* gdf, WorkerPool& pool);
    // The line-feature lists of the guidance edges with object ids first .. last, into the lists
    // sized for every guidance edge.
    void IndexGuidanceEdges(oid_t first, oid_t last);
    // The guidance edges of every routing edge, and with a flavour whose routing-edge fields are
    // those of names and signs also the other fields read from them (the ferry flag, the speeds
    // and the country code), read before anything is written: StartEdgeFields sizes the lists
    // and chooses the fields; ReadEdgeFields reads the edges first .. last, their country codes
    // as indexes into codes (the codes of the part in the order met); EndEdgeFields makes them
    // indexes into m_edgeCountries, part after part.
    const dbFieldSet<DbRoutingEdge>& StartEdgeFields(oid_t lastEdge);
    struct EdgeFieldPart {
        oid_t first = 0;
        oid_t last = 0;
        std::vector<std::string> codes;
        bool tooManyCodes = false;
    };
    void ReadEdgeFields(const dbFieldSet<DbRoutingEdge>& fields, EdgeFieldPart& part);
    void EndEdgeFields(std::vector<EdgeFieldPart>& parts);
    // The guidance edges of a routing edge as ReadEdgeFields read them (none for an edge it did
    // not meet).
    const dbArray<dbReference<DbGuidanceEdge>>& GuidanceOf(oid_t edge) const;
    // The routing edge of the build under the cursor (the fields of the flavour's set): from what
    // ReadEdgeFields read when it read every field of the set the build reads, else read here.
    DbRoutingEdge* PositionEdge(const dbReference<DbRoutingEdge>& edge);
    // Writes the road names and house numbers of the edges in m_edgeWrites (with their waiting
    // clusters, if any).
    void WriteEdges();
    // Writes the waiting clusters of the edges the build did not write and empties the table.
    void WriteRestOfPendingClusters();
    // Writes the edges the streets gained during the hierarchy build into their records.
    void WriteStreetEdges();
    // Writes the smallest units kept during the hierarchy build back and forgets them.
    void WriteUnits();
    uint8_t CountryOfUnit(const dbReference<DbSmallestUnit>& ref, const DbSmallestUnit& unit);
    uint32_t StreetNameId(uint8_t countryId, const std::string& name);

    oid_t m_currentRoutingCluster = 0;
    uint32_t m_smallestUnitPathCount = 0;
    uint32_t m_edgeCount = 0;
    uint32_t m_streetCount = 0;
    uint32_t m_edgesReadOnWorkers = 0;
    HouseNumberHandlerFI* m_houseNumberHandler = nullptr;
    SignPostHandlerFI* m_signPostHandler = nullptr;
    AdministrativeHandlerFI* m_administrativeHandler = nullptr;
    NameWriterFI* m_nameWriter = nullptr;
    PSTCountryAgent* m_countryAgent = nullptr;
    FeatureProxyFactory* m_featureProxyFactory = nullptr;
    ClusterDbConfig* m_config = nullptr;
    WorkerPool* m_pool = nullptr;
    std::vector<oid_t>* m_pendingEdgeClusters = nullptr;
    StreetFirstHandlerFI* m_streetFirstHandler = nullptr;
    bool m_failed = false;
    // The streets of the smallest units met in this run: per unit (by its object id, an index
    // into m_unitStreets) the streets by name.
    IdMap<uint32_t> m_streetsByUnit;
    std::vector<std::unordered_map<std::string, oid_t>> m_unitStreets;
    // The internal country id of each smallest unit met; the permanent id of each street name
    // (the country id byte, then the name), which the store never changes.
    IdMap<uint8_t> m_unitCountries;
    std::unordered_map<std::string, uint32_t> m_streetNameIds;
    // (combined id, object id) of every line feature, sorted: the records of a combined id are
    // a run, the first of it the one with the smallest object id.
    std::vector<std::pair<int64_t, oid_t>> m_lineIds;
    // Per guidance edge object id: whether the record was read, and its line-feature list.
    std::vector<uint8_t> m_guidanceRead;
    std::vector<std::vector<DbLineFeatureRef>> m_guidanceLines;
    // What ReadEdgeFields read of each routing edge, by object id; the country codes once each.
    struct EdgeFields {
        dbArray<dbReference<DbGuidanceEdge>> guidance;
        uint16_t country = 0; // in m_edgeCountries
        uint8_t speedAtoB = 0;
        uint8_t speedBtoA = 0;
        bool ferry = false;
        bool read = false;
    };
    std::vector<EdgeFields> m_edgeFields;
    std::vector<std::string> m_edgeCountries;
    // Every field of the flavour's set that the build reads is in m_edgeFields.
    bool m_edgeFieldsComplete = false;
    dbCursor<DbRoutingEdge> m_edgeCursor{dbCursorForUpdate};
    // The road names and house numbers of edges built, written in batches (WriteEdges).
    std::vector<std::pair<oid_t, DbRoutingEdge>> m_edgeWrites;
    // Where those batches and the road names' go while the hierarchy is built on a pool with
    // threads (null: written in place).
    ProDatabase::WriteBehind* m_writeBehind = nullptr;
    // The line proxy of the hierarchy build, positioned anew (its cache reset) for every road
    // element.
    std::unique_ptr<LineFeatureProxy> m_lineProxy;
    // What the road elements read on this thread keep between road elements (with m_lineProxy).
    std::unique_ptr<GdfReadCache> m_readCache;
    // While the hierarchy is built nothing else reads the streets: the edges each street gains
    // wait here (in the order they came) and are written once per street at its end.
    bool m_collectStreetEdges = false;
    std::unordered_map<oid_t, std::vector<oid_t>> m_streetEdges;
    // The streets the build creates, with the edges they gain, under the ids m_firstNewStreet,
    // m_firstNewStreet + 1, ... (0: none yet): inserted whole when the build ends.
    oid_t m_firstNewStreet = 0;
    std::vector<DbStreet> m_newStreets;
    // The smallest units the build changed, kept (by object id, an index into m_units) until
    // WriteUnits; written back before a flavour's own step may read them.
    IdMap<uint32_t> m_unitIndex;
    std::deque<std::pair<oid_t, DbSmallestUnit>> m_units;
};
