// Format-independent POI import step: fills the DbPOI table from the GDF POIs (flavour slot), the
// store list, the hotel property file and every POI CSV file of the command line, then clusters
// all POIs and commits the cluster database. The POIs of the CSV files, and the GDF POIs of both
// flavours unless the store or hotel list is on, wait in a staging (POIStaging) until the
// clustering, which writes each of their rows once, with its cluster; the flavours hand theirs
// over through PendingPOIs (PendingPOIs.h).
//
// Result of Run: true when every switched-on source was read and the POI clusters were built and
// committed; false when a CSV file is valid in neither format, a switched-on store-list or hotel
// file is missing or malformed, or the clustering failed. Nothing is committed by a failed step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "Configuration/POICsv/ImportFileSettings.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "VyCommon/VyContainer/VyArray.h"

class ClusterDbConfig;
class DbLineFeature;
class DbPOI;
class DbPointFeature;
class DbRoutingEdge;
class DbRoutingEdgeLineIndex;
template <class T> class dbCursor;
template <class T> class dbFieldSet;
template <class T> class dbStream;

class POIHandlerFI {
public:
    // Counters of imported POIs, printed by the flavours' GDF POI import.
    class Statistics {
    public:
        virtual ~Statistics() = default;
        void Count(const DbPOI& poi);
        void Print() const;

        uint32_t m_real = 0;
        uint32_t m_virtual = 0;
        uint32_t m_edgeReferences = 0;
        uint32_t m_officialNames = 0;
        uint32_t m_streetNames = 0;
        uint32_t m_houseNumbers = 0;
        uint32_t m_smallHouseNumbers = 0;
        uint32_t m_alphanumericHouseNumbers = 0;
        uint32_t m_telephoneNumbers = 0;
        std::map<uint32_t, uint32_t> m_realPerType; // ascending type order
        std::map<uint32_t, uint32_t> m_virtualPerType;
    };

    POIHandlerFI();
    virtual ~POIHandlerFI();
    // Imports the POIs of the GDF database into the cluster database, before the other sources;
    // the base has none. False (after an "ERROR:" line) fails the POI step.
    virtual bool ImportGdfPOIs() { return true; }

    void SetImportFiles(const VyArray<ImportFileSettings>& files);
    void SetClusterDbConfig(ClusterDbConfig* config) { m_config = config; }
    // Location of the store-list file; default: the setting "StoreListFile" of the data paths
    // ("extern\ALDI\POI_Europe\Daten-Aldi-europa.csv" under the data root).
    void SetStoreListFile(const std::string& path) { m_storeListFile = path; }
    std::string GetStoreListFile() const;

    bool Run();

    Statistics& GetStatistics() { return m_statistics; }

    // The fields of a GDF point feature the flavours' POI imports read (rectangle, id, class,
    // segmented attributes, relationships, export zone); the node, line and complex lists stay
    // unread.
    static const dbFieldSet<DbPointFeature>& GdfPointFields();

protected:
    // Page cache of the connection through which the flavours' GDF POI imports stream the point
    // features (pages of 8 KiB).
    static constexpr size_t kGdfReaderPages = 0x800;
    // For the flavours' GDF POI import: selects the point features to read on the cursor (those
    // whose rectangle overlaps the configured import rectangle when it is switched on, else all)
    // and answers how many.
    int SelectGdfPointFeatures(dbCursor<DbPointFeature>& points) const;
    // The same point features in the same order, read in one pass with the fields of the set
    // alone (the others keep their defaults).
    std::unique_ptr<dbStream<DbPointFeature>> StreamGdfPointFeatures(const dbFieldSet<DbPointFeature>& fields) const;
    // The number of countries of the cluster database's country table with the ISO alpha-3
    // code, and in id the numeric id of the first of them (0 when none). Answers are kept for
    // the handler's life: the table does not change during the POI step.
    uint32_t FindCountryByIso3(const std::string& iso3, uint8_t& id);
    // What a POI takes from the road it is tied to: the road's routing edge (null when it has
    // none), its id and ISO country code. Each road is read once per handler (neither roads nor
    // routing edges change during the POI step), the routing edges of all roads in one pass
    // when the first road is asked for (DbRoutingEdgeLineIndex: the edge FindByLineFeature
    // gives); null when the line cannot be read. Throws dbException when the edges cannot be
    // read.
    struct GdfRoad {
        dbReference<DbRoutingEdge> edge;
        int64_t lineId = 0;
        std::string iso3;
    };
    const GdfRoad* FindGdfRoad(const dbReference<DbLineFeature>& line);
    // Reads the routing edges of all roads now, as the first FindGdfRoad would, or takes what a
    // GdfRoadsAhead read. Throws dbException when they cannot be read.
    void PrepareGdfRoads();
    // While one lives, the routing edges of all roads are read on the worker pool (what
    // PrepareGdfRoads reads), so that the reading overlaps the caller's reading of the GDF
    // database: until PrepareGdfRoads (or FindGdfRoad) takes them up, the calling thread must
    // not use the cluster database. The end of the guard waits for the reading.
    class GdfRoadsAhead {
    public:
        explicit GdfRoadsAhead(POIHandlerFI& handler);
        ~GdfRoadsAhead();
        GdfRoadsAhead(const GdfRoadsAhead&) = delete;
        GdfRoadsAhead& operator=(const GdfRoadsAhead&) = delete;

    private:
        POIHandlerFI& m_handler;
    };

public:
    // What FindGdfRoad reads of a road (its id, rectangle and ISO country code), read on any
    // thread with ReadGdfLine (false when the line cannot be read; throws dbException when its
    // record does not decode) and handed to FindGdfRoad with the reference it was read under.
    struct GdfLine {
        int64_t id = 0;
        dbRectangle rect;
        std::string iso3;
    };
    static bool ReadGdfLine(const dbReference<DbLineFeature>& ref, GdfLine& out);

protected:
    const GdfRoad& FindGdfRoad(const dbReference<DbLineFeature>& ref, GdfLine&& line);
    // Ends a flavour's GDF POI import: prints the statistics and reports to the run summary the
    // real POIs made ("GDF POIs"), the virtual POIs that show them in further administrative
    // areas (kVirtualGdfPois, when there are any) and the points left out under their reason
    // (none: a flavour that makes every point it reads).
    void SummarizeGdfPOIs(const char* leftOutReason = nullptr, uint64_t leftOut = 0);

public:
    // The run summary's texts of the GDF POIs.
    static constexpr const char* kGdfPois = "GDF POIs";
    static constexpr const char* kVirtualGdfPois = "virtual GDF POIs";

protected:

    Statistics m_statistics;
    VyArray<ImportFileSettings> m_importFiles;
    ClusterDbConfig* m_config = nullptr;
    std::string m_storeListFile;

private:
    std::map<std::string, std::pair<uint32_t, uint8_t>> m_countriesByIso3;
    std::unordered_map<oid_t, GdfRoad> m_roads; // node-based: the answers of FindGdfRoad stay put
    std::unique_ptr<DbRoutingEdgeLineIndex> m_edgesByLine; // read on the first FindGdfRoad
    std::future<std::unique_ptr<DbRoutingEdgeLineIndex>> m_edgesReading; // of a GdfRoadsAhead
};
