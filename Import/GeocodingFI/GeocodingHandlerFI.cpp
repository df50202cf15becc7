/*
 * Builds the geocoding data of the routing edges: house numbers, road name, streets and smallest
 * units, drawn from the line features that each edge's guidance edges list. Run sets up the
 * handlers and calls BuildHierarchy, after which administrative clusters, string indexes and
 * phonemes follow. ReadBeforeBuild must fill the line index, the guidance lists and the edge
 * fields before the edge loop starts, since the reading on the workers and the writing thread both
 * look things up there. Road elements may be read on several workers, but one thread processes the
 * edges, in order. Changed edges, units and streets wait in members and are flushed after the
 * loop, while m_failed ends the loop early.
 */
#include "Import/GeocodingFI/GeocodingHandlerFI.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbCountry.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbWorld.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/PermStorImpl/CountryImpl/PSTCountryAgent.h"
#include "DatabaseInterface/ProDatabase/DbReaderShelf.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "DbAccess/DbGeneral/FeatureProxyInterfaces.h"
#include "DbAccess/DbGeneral/GdfReadCache.h"
#include "Import/GeocodingFI/AdministrativeHandlerFI.h"
#include "Import/GeocodingFI/NameWriterFI.h"
#include "Import/GeocodingFI/PhonemHandlerFI.h"
#include "Import/GeocodingFI/SignPostHandlerFI.h"
#include "Import/GeocodingFI/StreetFirstHandlerFI.h"
#include "Tailor/AssertionHandler.h"
#include "Tailor/ReportCapture.h"
#include "VyCommon/RunSummary.h"
#include "VyCommon/SortedRuns.h"
#include "VyCommon/WorkerPool.h"
#include "VyCommon/XLogger.h"

namespace {

// What the run's summary calls the road elements the street build leaves out.
constexpr const char* kSkippedRoadElements = "road elements (no single line feature)";
const char* const kGeocodingHandlerFISource = "GeocodingHandlerFI";
// Fewest object ids of a part of a table read on the worker pool before the build.
constexpr oid_t kGeocodingHandlerFIMinPart = 64;

// Orders the (combined id, object id) pairs of the line index by combined id alone.
struct ByCombinedId {
    // std::equal_range compares element with key and key with element, so both overloads are
    // needed. The index is sorted by the whole pair, which also orders it by combined id.
    bool operator()(const std::pair<int64_t, oid_t>& a, int64_t b) const { return a.first < b; }
    bool operator()(int64_t a, const std::pair<int64_t, oid_t>& b) const { return a < b.first; }
};
// Routing edges written back at a time.
constexpr size_t kEdgeWriteBatch = 4096;
constexpr uint32_t kDataWarning = 0x10000080;

XLogger& GeocodingLog()
{
    return *XLogger::Instance();
}

// Picks the house number collector that ReadRoadElements calls. Any other code, an empty one
// included, goes to CollectRanges.
bool IsNorthAmericanCountry(const std::string& iso3)
{
    return iso3 == "USA" || iso3 == "PRI" || iso3 == "VIR";
}

// Grows r by add; an all-zero r takes add over.
void Widen(dbRectangle& r, const dbRectangle& add)
{
    // Without this case the default corners would count as a real extent: adding (10,10)-(20,20)
    // to an unset rectangle would give (0,0)-(20,20).
    if (r == dbRectangle()) {
        r = add;
        return;
    }
    r = dbRectangle(std::min(r.lowX(), add.lowX()), std::min(r.lowY(), add.lowY()), std::max(r.highX(), add.highX()),
                    std::max(r.highY(), add.highY()));
}

// Every street name of a road element: the official names, then the alternate names.
template <class F> void ForEachStreetName(RoadElemGeocodingInfoFI& info, F&& f)
{
    // The callback cannot end the loops. A caller that wants to stop has to ignore the remaining
    // names itself, as AddUnitStreets does with its failed flag.
    for (GDFName& name : info.m_officialNames)
        f(name);
    for (GDFName& name : info.m_alternateNames)
        f(name);
}
} // namespace

// What ReadRoadElements gathers for one routing edge and ProcessRoutingEdge uses up. It is filled
// by one thread and then handed over whole, so it carries no lock.
struct GeocodingHandlerFI::EdgeRoadElements {
    HouseNumberRanges ranges;
    // The distinct infos in guidance order; the last one is the edge's own (its road name and
    // streets).
    VyArray<RoadElemGeocodingInfoFI> infos;
    // Union of the rectangles of the road elements read, later used to widen the bounding
    // rectangle of every unit the edge touches.
    dbRectangle rect;
    GDFName exitNumber;
    // Set by the first road element that yields an exit number; the later ones are then not asked.
    bool haveExit = false;
    // Read on a worker: what the reading logged and asserted, and the failure it stopped at.
    DeferredReports reports;
    std::exception_ptr error;
};

// The road elements of the hierarchy build read on the worker pool ahead of the thread that
// writes: the edges in build order, in chunks, each chunk read by one worker through a GDF
// connection of its own with a line proxy of its own; the writing thread takes the edges one by
// one, in order, waiting for a chunk only when it is not read yet. Nothing read depends on what
// the writing thread writes (the GDF database is read-only, the guidance lists are read first).
class GeocodingHandlerFI::RoadElementReading {
public:
    // Edges per worker task. A list of 1200 edges is cut into chunks of 512, 512 and 176.
    static constexpr size_t kChunk = 512;

    // Starts no read: the first call of At fills the window. With 4 pool threads the window is 12
    // chunks, so at most 12 * 512 = 6144 edges are held at once.
    RoadElementReading(const GeocodingHandlerFI& driver, const ProDatabase& gdf, WorkerPool& pool,
                       std::vector<dbReference<DbRoutingEdge>> edges)
        : m_driver(driver), m_gdf(gdf), m_pool(pool), m_shelf(&gdf), m_edges(std::move(edges)),
          m_window(3 * size_t(std::max(1u, pool.Threads())))
    {
    }
    ~RoadElementReading()
    {
        // The tasks use pointers to this object and to their chunks, so each submitted read has to
        // end before either goes away. The code calls wait and not get, because get would throw a
        // stored failure out of the destructor.
        for (Chunk& c : m_chunks)
            if (c.done.valid())
                c.done.wait();
        // What is left of the reads (the last window of chunks, most of a small build) is
        // dropped on the workers as well, a chunk a task, without waiting for it.
        for (Chunk& c : m_chunks) {
            m_spent.push_back(std::move(c.read));
            for (std::vector<EdgeRoadElements>& s : c.spent)
                m_spent.push_back(std::move(s));
        }
        m_chunks.clear();
        // Each task owns the values it frees and refers to nothing of this object, so it may run
        // after the destructor has returned.
        for (std::vector<EdgeRoadElements>& read : m_spent)
            if (!read.empty())
                m_pool.Submit([dropped = std::move(read)]() mutable { std::vector<EdgeRoadElements>().swap(dropped); });
    }
    RoadElementReading(const RoadElementReading&) = delete;
    RoadElementReading& operator=(const RoadElementReading&) = delete;

    // Whether the workers can read the GDF file through connections of their own.
    static bool Usable(const ProDatabase* gdf, const WorkerPool& pool)
    {
        // A trial reader has to open before the workers are relied on. When this is false,
        // BuildHierarchy makes no RoadElementReading and the writing thread reads the road
        // elements itself.
        return gdf != nullptr && pool.Threads() > 0 && gdf->OpenReader(1) != nullptr;
    }

    // The road elements of edge i of the list; i ascends from call to call.
    EdgeRoadElements& At(size_t i)
    {
        // The chunk of edges 0 to 511 leaves when i reaches 512. The caller must visit the edges
        // without leaving out a whole chunk: a chunk's task is waited for when one of its edges is
        // asked for, and dropping it unasked could pull it from under its worker. A reference
        // returned earlier is good only until the next call.
        while (!m_chunks.empty() && m_chunks.front().first + m_chunks.front().count <= i) {
            m_spent.push_back(std::move(m_chunks.front().read));
            m_chunks.pop_front();
        }
        // Refilling after the removal keeps the memory of the read-ahead bounded by the window,
        // and on the first call it provides the chunk that front() needs.
        while (m_submitted < m_edges.size() && m_chunks.size() < m_window)
            SubmitNext();
        Chunk& c = m_chunks.front();
        // get waits for the worker and rethrows what escaped Read. It also leaves the future
        // invalid, so the other edges of the chunk go straight to their values.
        if (c.done.valid())
            c.done.get();
        // The index counts from the start of the chunk: edge 600 in the chunk that starts at 512
        // is entry 88.
        return c.read[i - c.first];
    }

private:
    // Belongs to one thread at a time: the writing thread prepares it, the worker has it until
    // done is ready, and then the writing thread uses what was read.
    struct Chunk {
        size_t first = 0;
        size_t count = 0;                   // edges of the chunk
        std::vector<EdgeRoadElements> read; // sized by the worker
        // What the writing thread is done with, dropped by the worker before it reads (the
        // values read need as many frees as they took allocations).
        std::vector<std::vector<EdgeRoadElements>> spent;
        std::unique_ptr<LineFeatureProxy> proxy; // made here, used and dropped by the worker
        std::future<void> done;
    };

    void SubmitNext()
    {
        Chunk c;
        c.first = m_submitted;
        c.count = std::min(kChunk, m_edges.size() - m_submitted);
        // No cache is given yet, because the worker picks one up in Read and sets it on the proxy
        // there.
        c.proxy.reset(m_driver.CreateRoadElementProxy(nullptr));
        // Leaves m_spent empty for the next finished chunks, since the new chunk's list has
        // nothing in it.
        c.spent.swap(m_spent);
        m_submitted += c.count;
        // The chunk goes into the deque before its task starts, as the task keeps its address.
        // Adding at the back and removing at the front of a deque do not move the other elements.
        m_chunks.push_back(std::move(c));
        Chunk* mine = &m_chunks.back();
        // The worker never touches done, so the future can be assigned while Read is already
        // running on the other members.
        mine->done = m_pool.Submit([this, mine] { Read(*mine); });
    }

    // Runs on a worker. The failures it expects are stored with an edge instead of thrown, so that
    // the writing thread meets them only after the edges before it have been processed.
    void Read(Chunk& c)
    {
        c.spent.clear();
        c.read.resize(c.count);
        std::unique_ptr<ProDatabase> own = m_shelf.Take();
        if (!own) {
            // Entry 0 exists: SubmitNext is called only while edges are left, so a chunk has at
            // least one.
            c.read[0].error = std::make_exception_ptr(
                dbException(dbException::NotOpened, "the GDF database cannot be read by a second connection"));
            c.proxy.reset();
            return;
        }
        std::unique_ptr<GdfReadCache> cache = TakeCache();
        auto* line = dynamic_cast<LineProxyFI*>(c.proxy.get());
        if (line != nullptr)
            line->SetReadCache(cache.get());
        {
            const ProDatabase::ThreadReader through(m_gdf, *own);
            if (line != nullptr)
                ReadAhead(c, *line);
            // Collects what this thread logs and asserts, taken edge by edge, so that
            // ProcessRoutingEdge can replay it in edge order however the workers interleave.
            ReportCapture capture;
            for (size_t k = 0; k < c.read.size(); ++k) {
                const oid_t id = m_edges[c.first + k].getOid();
                EdgeRoadElements& e = c.read[k];
                try {
                    m_driver.ReadRoadElements(m_driver.GuidanceOf(id), id, c.proxy, e);
                } catch (...) {
                    // Nothing after the failure is read: the writing thread stops there.
                    e.error = std::current_exception();
                    e.reports = capture.Take();
                    break;
                }
                e.reports = capture.Take();
            }
            // The proxy was given a pointer to the cache and worked on this connection, so it is
            // dropped before both are passed on to another chunk.
            c.proxy.reset();
        }
        GiveCache(std::move(cache));
        m_shelf.Give(std::move(own));
    }

    // The road elements of the chunk read ahead through the worker's connection, in id order, with
    // what the proxy reads for them of other tables: the loads of the reading are then answered
    // from memory, as they would be read. Each road element the reading selects
    // by its one object id is listed (once for each time it is met). A read ahead that fails
    // leaves the reads to the loads, which meet what is wrong in their places.
    void ReadAhead(const Chunk& c, LineProxyFI& line) const
    {
        // Chooses records by the same tests as ReadRoadElements: guidance edges without a row are
        // left out, and a combined id counts only if the index has exactly one record for it. Keep
        // the two in step, or records are read ahead that no load asks for.
        std::vector<oid_t> ids;
        for (size_t k = 0; k < c.count; ++k)
            for (const dbReference<DbGuidanceEdge>& g : m_driver.GuidanceOf(m_edges[c.first + k].getOid())) {
                const oid_t guidanceId = g.getOid();
                if (guidanceId >= m_driver.m_guidanceRead.size() || m_driver.m_guidanceRead[guidanceId] == 0)
                    continue;
                for (const DbLineFeatureRef& lf : m_driver.m_guidanceLines[guidanceId]) {
                    const auto match = std::equal_range(m_driver.m_lineIds.begin(), m_driver.m_lineIds.end(),
                                                        lf.m_combinedID, ByCombinedId{});
                    if (match.second - match.first == 1)
                        ids.push_back(match.first->second);
                }
            }
        try {
            line.ReadAhead(ids);
        } catch (const std::exception&) {
            // Nothing is lost: each load reads its record itself and meets the failure there.
        }
    }

    // The read caches of the chunks, each used by one worker at a time and kept for the next.
    std::unique_ptr<GdfReadCache> TakeCache()
    {
        // The lock guards the list, not the caches. A cache taken out belongs to one worker until
        // GiveCache, and a new one is made only when none is free, so there are no more caches
        // than reads running at once.
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        if (m_caches.empty())
            return std::make_unique<GdfReadCache>();
        std::unique_ptr<GdfReadCache> cache = std::move(m_caches.back());
        m_caches.pop_back();
        return cache;
    }
    void GiveCache(std::unique_ptr<GdfReadCache> cache)
    {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        m_caches.push_back(std::move(cache));
    }

    const GeocodingHandlerFI& m_driver;
    const ProDatabase& m_gdf;
    WorkerPool& m_pool;
    DbReaderShelf m_shelf;
    const std::vector<dbReference<DbRoutingEdge>> m_edges;
    // Limit on the chunks in m_chunks, whether read, being read or still waiting: three for each
    // pool thread, and at least three.
    const size_t m_window;
    // Index of the first edge that is not yet in a chunk, which is also where the next chunk
    // starts.
    size_t m_submitted = 0;
    // Adjoining ranges of edges in ascending order; the front one holds the edge being processed.
    std::deque<Chunk> m_chunks;
    std::vector<std::vector<EdgeRoadElements>> m_spent; // for the next chunk's worker
    std::mutex m_cacheMutex;
    std::vector<std::unique_ptr<GdfReadCache>> m_caches;
};

GeocodingHandlerFI::GeocodingHandlerFI() = default;

GeocodingHandlerFI::~GeocodingHandlerFI()
{
    // Run stores the results of its Create methods as plain pointers, and this object owns them.
    delete m_houseNumberHandler;
    delete m_signPostHandler;
    delete m_administrativeHandler;
    delete m_nameWriter;
    delete m_streetFirstHandler;
}

// The caller owns the result. A null here does not stop Run, unlike a null from the Create methods
// of the other four handlers.
StreetFirstHandlerFI* GeocodingHandlerFI::CreateStreetFirstHandler()
{
    return new StreetFirstHandlerFI();
}

// ProcessRoutingEdge calls this in place of BuildStreets for road elements marked as North
// American. With this empty body they add no streets and no units.
void GeocodingHandlerFI::ProcessNorthAmericanRoadElement(RoadElemGeocodingInfoFI&, oid_t, const dbRectangle&,
                                                         RoadElemGeocodingInfoFI&, UnitList&)
{
}

// Null means no restriction: CreateRoadElementProxy then leaves the field set of the proxy's
// cursor alone.
const dbFieldSet<DbLineFeature>* GeocodingHandlerFI::GetRoadElementFields() const
{
    return nullptr;
}

// A set that GetRoadElementFields can return. ReadRoadElements itself uses m_rect and
// m_isoCountryCode of the record, so these two have to stay in it.
const dbFieldSet<DbLineFeature>& GeocodingHandlerFI::RoadElementFieldsWithoutGeometry()
{
    static const dbFieldSet<DbLineFeature> fields{"m_rect",
                                                  "m_combinedLineFeatureId",
                                                  "m_featureClassCode",
                                                  "m_splitIndicator",
                                                  "m_fromPointIdPresent",
                                                  "m_fromPointId",
                                                  "m_toPointIdPresent",
                                                  "m_toPointId",
                                                  "m_segAttributeList",
                                                  "m_fromPoint",
                                                  "m_toPoint",
                                                  "m_usedInComplexFeature",
                                                  "m_usedInRelationship",
                                                  "m_generalAttributes",
                                                  "m_isoCountryCode",
                                                  "m_exportZone",
                                                  "m_mergeCount",
                                                  "m_localityReferences"};
    return fields;
}

// With false the writing thread reads all road elements. Returning true requires that
// ReadRoadElements, and the collectors of the one shared house number handler it calls, can run on
// several threads at once.
bool GeocodingHandlerFI::ReadsRoadElementsOnWorkers() const
{
    return false;
}

// Null makes StartEdgeFields clear the cursor's field set, and each edge is then read and updated
// singly through the cursor.
const dbFieldSet<DbRoutingEdge>* GeocodingHandlerFI::GetRoutingEdgeFields() const
{
    return nullptr;
}

// StartEdgeFields compares the address of this set and not its contents. To have the edges held in
// memory, GetRoutingEdgeFields must return this very object; an equal copy would not do.
const dbFieldSet<DbRoutingEdge>& GeocodingHandlerFI::RoutingEdgeFieldsOfNamesAndSigns()
{
    static const dbFieldSet<DbRoutingEdge> fields{"m_roadName", "m_guidanceEdges",  "m_avgSpeedAtoB", "m_avgSpeedBtoA",
                                                  "m_ferry",    "m_isoCountryCode", "m_houseNumbers"};
    return fields;
}

// Goes from the world record through its administratives to their countries. An administrative
// that cannot be loaded is passed over silently, one without a loadable country is asserted, and
// several worlds are asserted but the first is still searched.
bool GeocodingHandlerFI::HasCountry(uint8_t countryCode) const
{
    dbCursor<DbWorld> worlds;
    const int n = worlds.select();
    if (n != 1)
        AssertionFailed(kGeocodingHandlerFISource, 142);
    if (n == 0 || worlds.get() == nullptr)
        return false;
    const DbWorld world = *worlds.get();
    for (const dbReference<DbAdministrative>& r : world.m_countries) {
        DbAdministrative a;
        DbCountry country;
        if (!load(r, a))
            continue;
        if (!load(a.m_country, country)) {
            AssertionFailed(kGeocodingHandlerFISource, 150);
            continue;
        }
        if (country.m_countryCode == countryCode)
            return true;
    }
    return false;
}

// Returns false at once when a handler, the permanent store or the proxy factory is missing, or
// when the hierarchy fails. A failure in a later step only sets m_failed, so the remaining steps
// and the commit still run before false is returned.
bool GeocodingHandlerFI::Run()
{
    GeocodingLog().Log(XLOG_PROGRESS, "Start Geocoding...");
    m_houseNumberHandler = CreateHouseNumberHandler();
    m_signPostHandler = CreateSignPostHandler();
    m_administrativeHandler = CreateAdministrativeHandler();
    m_nameWriter = CreateNameWriter();
    m_streetFirstHandler = CreateStreetFirstHandler();
    if (m_houseNumberHandler == nullptr || m_signPostHandler == nullptr || m_administrativeHandler == nullptr ||
        m_nameWriter == nullptr) {
        GeocodingLog().Log(kDataWarning, "ERROR: The geocoding import of this data flavour is incomplete!");
        return false;
    }
    if (m_countryAgent == nullptr) {
        // Street names and administrative clusters need the ids of the permanent store.
        GeocodingLog().Log(kDataWarning, "ERROR: Geocoding needs the permanent store, which is not available!");
        return false;
    }
    // The new street-name and administrative-cluster ids of the step are stored together at its end.
    PSTCountryBatch ids(m_countryAgent);
    // The links between the handlers are set before BuildHierarchy, which already asks the
    // administrative handler for smallest units and has the name writer write road names.
    m_administrativeHandler->SetCountryAgent(m_countryAgent);
    m_administrativeHandler->SetClusterDbConfig(m_config);
    m_administrativeHandler->SetWorkerPool(m_pool);
    m_administrativeHandler->SetNameWriter(m_nameWriter);
    m_signPostHandler->SetNameWriter(m_nameWriter);
    m_failed = false;

    // Without a configuration the hierarchy is built, whereas phonemes are made only if a
    // configuration asks for them.
    const bool hierarchy = m_config == nullptr || m_config->geocoding_hierarchy;
    if (hierarchy && m_featureProxyFactory == nullptr) {
        GeocodingLog().Log(kDataWarning, "ERROR: Geocoding needs the feature proxies of the data flavour!");
        return false;
    }
    if (hierarchy && !BuildHierarchy())
        return false;
    if (!m_administrativeHandler->CreateAdministrativeClusters())
        m_failed = true;
    if (!DbString::CreateIndexes())
        AssertionFailed(kGeocodingHandlerFISource, 102);
    if (m_config != nullptr && m_config->phonemes) {
        std::unique_ptr<PhonemHandlerFI> phonemes(CreatePhonemHandler());
        if (phonemes != nullptr) {
            phonemes->SetClusterDbConfig(m_config);
            phonemes->Run();
            if (phonemes->Failed())
                m_failed = true;
        }
    }
    if (!ids.End())
        m_failed = true;
    LogStatistics();
    if (ProDatabase* db = DbString::GetDatabase())
        db->commit();
    GeocodingLog().Log(XLOG_PROGRESS, "FI Geocoding finished");
    return !m_failed;
}

void GeocodingHandlerFI::LogStatistics()
{
    std::string text;
    HouseNumberHandlerFI& h = *m_houseNumberHandler;
    GeocodingLog().Log(XLOG_PROGRESS, "m_firstHouseNumberDistribution: %s.",
                       h.m_firstHouseNumberDistribution.GetDistribution(text, 3).c_str());
    GeocodingLog().Log(XLOG_PROGRESS, "m_lastHouseNumberDistribution: %s.",
                       h.m_lastHouseNumberDistribution.GetDistribution(text, 3).c_str());
    GeocodingLog().Log(XLOG_PROGRESS, "m_houseNumberDifferenceDistribution: %s.",
                       h.m_houseNumberDifferenceDistribution.GetDistribution(text, 1).c_str());
    GeocodingLog().Log(XLOG_PROGRESS, "m_rangesPerEdgeDistribution: %s.",
                       h.m_rangesPerEdgeDistribution.GetDistribution(text, 1).c_str());
    // No part of this build stores compressed strings.
    GeocodingLog().Log(XLOG_PROGRESS, "Number of DbCompressedStrings: %i", 0);
    GeocodingLog().Log(XLOG_PROGRESS, "Number of Strings: %i", int(m_nameWriter->GetNameCount()));
    GeocodingLog().Log(XLOG_PROGRESS, "Number of Alternative Admins: %i",
                       int(m_administrativeHandler->GetAlternativeAdministrativeCount()));
}

// Works in three stages: tables are read into memory, the edges are processed cluster by cluster
// on this thread, and what was kept is written. The last stage also runs when m_failed ended the
// loop; only the commit and the post-processing are then left out.
bool GeocodingHandlerFI::BuildHierarchy()
{
    GeocodingLog().Log(XLOG_PROGRESS, "Create Geocoding hierarchy...");
    std::vector<dbReference<DbRoutingCluster>> clusters;
    {
        dbCursor<DbRoutingCluster> c;
        if (c.select() > 0)
            do
                clusters.push_back(c.currentRef());
            while (c.next());
    }
    const uint32_t n = uint32_t(clusters.size());
    GeocodingLog().Log(XLOG_PROGRESS, "# of RoutingClusters: %i", int(n));

    ProDatabase* gdf = DbLineFeature::GetDatabase();
    WorkerPool& pool = m_pool != nullptr ? *m_pool : WorkerPool::Shared();
    ReadBeforeBuild(gdf, pool);
    // From here until WriteStreetEdges, units, new streets and the edges of streets are kept in
    // memory instead of being written one by one.
    m_collectStreetEdges = true;
    m_nameWriter->KeepRoadNames();
    // Listed in the run's summary also when none is left out (each skip adds one).
    RunSummary::Instance().LeftOut(RunSummary::kGeocoding, kSkippedRoadElements, 0);
    // The edges of every cluster first (the build changes no cluster), so that their road
    // elements can be read ahead on the workers.
    std::vector<char> clusterRead(n, 0);
    // Running totals: the edges of cluster k are entries firstEdge[k] up to, but not including,
    // firstEdge[k + 1]. Clusters with 3 edges, a failed load and 2 edges give 0, 3, 3, 5, so the
    // failed one has an empty range.
    std::vector<size_t> firstEdge(size_t(n) + 1, 0);
    std::vector<dbReference<DbRoutingEdge>> edges;
    for (uint32_t k = 0; k < n; ++k) {
        DbRoutingCluster cluster;
        if (load(clusters[k], cluster)) {
            clusterRead[k] = 1;
            edges.insert(edges.end(), cluster.m_routingEdges.begin(), cluster.m_routingEdges.end());
        }
        firstEdge[k + 1] = edges.size();
    }
    std::unique_ptr<RoadElementReading> reading;
    m_edgesReadOnWorkers = 0;
    if (ReadsRoadElementsOnWorkers() && !edges.empty() && RoadElementReading::Usable(gdf, pool))
        reading = std::make_unique<RoadElementReading>(*this, *gdf, pool, edges);
    // The edges' rows and the road names are written on a thread of their own meanwhile.
    std::optional<ProDatabase::WriteBehind> behind;
    ProDatabase* clusterDb = DbRoutingEdge::GetDatabase();
    // Depends on the m_edgeFieldsComplete that ReadBeforeBuild has settled. If it is false,
    // ProcessRoutingEdge updates each edge through the cursor and collects no edge rows to hand
    // over.
    if (clusterDb != nullptr && m_edgeFieldsComplete && pool.Threads() > 0)
        behind.emplace(*clusterDb);
    // Declared after behind and so destroyed before it: on each way out, exceptions included, the
    // pointers to the local write-behind are cleared while it still exists.
    struct Unhand {
        GeocodingHandlerFI& self;
        ~Unhand()
        {
            self.m_writeBehind = nullptr;
            self.m_nameWriter->SetWriteBehind(nullptr);
        }
    } unhand{*this};
    // The pointer is handed out only if Behind() agrees. Otherwise WriteEdges and WriteStreetEdges
    // find it null and write to the database directly.
    if (behind && behind->Behind()) {
        m_writeBehind = &*behind;
        m_nameWriter->SetWriteBehind(m_writeBehind);
    }
    // Progress comes in steps of 5 percent, scaled by 100 to stay in whole numbers. For 200
    // clusters step is 1000, so the first message appears at k = 11 and the next at k = 21.
    const uint64_t step = 5 * uint64_t(n);
    uint64_t threshold = step;
    int percentage = 0;
    for (uint32_t k = 0; k < n && !m_failed; ++k) {
        if (clusterRead[k] != 0) {
            // AddUnitStreets enters this cluster in each unit it handles, so it must be set before
            // the cluster's edges are processed.
            m_currentRoutingCluster = clusters[k].getOid();
            for (size_t i = firstEdge[k]; i < firstEdge[k + 1]; ++i) {
                ProcessRoutingEdge(edges[i], reading ? &reading->At(i) : nullptr);
                m_edgesReadOnWorkers += reading ? 1 : 0;
                if (m_failed)
                    break;
            }
        }
        if (k > threshold / 100) {
            threshold += step;
            percentage += 5;
            GeocodingLog().Log(XLOG_DETAIL, "%d%% done (%u Routing Cluster)", percentage, unsigned(k));
        }
    }
    // Waits for the tasks still running, which read the line index, the guidance lists and the
    // edge fields that are cleared further down.
    reading.reset();
    // Writes the last batch, which is seldom full. This and the street rows may pass through the
    // write-behind, so they have to be handed over before Finish.
    WriteEdges();
    m_nameWriter->WriteKeptRoadNames();
    WriteStreetEdges();
    WriteUnits();
    if (behind) {
        behind->Finish();
        // Nearly every edge's row changed: the table is written again whole, in parts on the pool.
        clusterDb->ApplyHeldUpdates(&pool);
    }
    // Edges that never reached m_edgeWrites, such as those without a usable road element, still
    // have their cluster waiting here.
    WriteRestOfPendingClusters();
    m_lineIds = {};
    m_guidanceRead.clear();
    m_guidanceLines.clear();
    m_edgeFields = std::vector<EdgeFields>();
    m_edgeCountries.clear();
    m_edgeFieldsComplete = false;
    // The proxy was given a pointer to the cache, so it goes first.
    m_lineProxy.reset();
    m_readCache.reset();
    if (m_failed)
        return false;
    GeocodingLog().Log(XLOG_DETAIL, "100%% done.Committing DB.");
    if (ProDatabase* db = DbRoutingEdge::GetDatabase())
        db->commit();
    m_administrativeHandler->PostProcess();

    GeocodingLog().Log(XLOG_PROGRESS, "# of SmallestUnitPaths: %i", int(m_smallestUnitPathCount));
    GeocodingLog().Log(XLOG_PROGRESS, "# of streets (~): %i", int(m_streetCount));
    GeocodingLog().Log(XLOG_PROGRESS, "# of edges: %i", int(m_edgeCount));
    const auto levels = m_administrativeHandler->GetLevelCounts();
    for (size_t i = 0; i < levels.size(); ++i)
        GeocodingLog().Log(XLOG_PROGRESS, "# of Administratives(%i): %i", int(i), int(levels[i]));
    return true;
}

// The caller owns the proxy. One that is not a LineProxyFI is returned as it is, without fields or
// cache, and ReadRoadElements asserts and skips its road elements.
LineFeatureProxy* GeocodingHandlerFI::CreateRoadElementProxy(GdfReadCache* cache) const
{
    LineFeatureProxy* proxy = m_featureProxyFactory->CreateLineFeatureProxy();
    auto* created = dynamic_cast<LineProxyFI*>(proxy);
    if (const dbFieldSet<DbLineFeature>* fields = GetRoadElementFields(); fields != nullptr && created)
        created->m_cursor.setFields(*fields);
    if (created != nullptr)
        created->SetReadCache(cache);
    return proxy;
}

// Reads the road elements of one edge into out, using the tables of ReadBeforeBuild. It changes no
// member of the driver, because several workers can be in it at the same time, each with its own
// proxy and out.
void GeocodingHandlerFI::ReadRoadElements(const dbArray<dbReference<DbGuidanceEdge>>& guidance, oid_t edgeId,
                                          std::unique_ptr<LineFeatureProxy>& proxy, EdgeRoadElements& out) const
{
    for (const dbReference<DbGuidanceEdge>& g : guidance) {
        const oid_t guidanceId = g.getOid();
        // An id beyond the table and an id for which no row was read are both passed over without
        // a message.
        if (guidanceId >= m_guidanceRead.size() || m_guidanceRead[guidanceId] == 0)
            continue;
        for (const DbLineFeatureRef& lf : m_guidanceLines[guidanceId]) {
            if (proxy == nullptr)
                proxy.reset(CreateRoadElementProxy(nullptr));
            auto* line = dynamic_cast<LineProxyFI*>(proxy.get());
            if (line == nullptr) {
                AssertionFailed(kGeocodingHandlerFISource, 268);
                continue;
            }
            // SelectAt and Select forget the previous record's values first.
            const auto match = std::equal_range(m_lineIds.begin(), m_lineIds.end(), lf.m_combinedID, ByCombinedId{});
            // One match is fetched directly by its object id. With none or several the query runs
            // instead, but the road element is skipped with a warning all the same.
            const int selected = int(match.second - match.first);
            if (selected == 1)
                line->SelectAt(dbReference<DbLineFeature>(match.first->second));
            else
                line->Select(dbQuery("m_combinedLineFeatureId=", lf.m_combinedID));
            if (selected != 1 || line->m_cursor.get() == nullptr) {
                AssertionFailed(kGeocodingHandlerFISource, 274);
                GeocodingLog().Log(
                    kDataWarning,
                    "Warning: Line feature %lld of routing edge %u selects %d records; the road element is "
                    "skipped.",
                    static_cast<long long>(lf.m_combinedID), unsigned(edgeId), selected);
                RunSummary::Instance().LeftOut(RunSummary::kGeocoding, kSkippedRoadElements, 1);
                continue;
            }
            // Once an exit number is known the left operand is false and GetExitNumber is not
            // called again, so the first one in guidance order wins.
            if (!out.haveExit && line->GetExitNumber(out.exitNumber))
                out.haveExit = true;
            const DbLineFeature* record = line->m_cursor.get();
            Widen(out.rect, record->m_rect);
            const std::string iso3 = record->m_isoCountryCode;

            // The info is read in its place at the end of the list and dropped again when it
            // equals the one before.
            const int n = out.infos.GetSize();
            // The reference to the new entry is taken after the list has grown, as growing may
            // move the entries.
            out.infos.SetSize(n + 1);
            RoadElemGeocodingInfoFI& info = out.infos[n];
            info.Read(*line, false);
            const bool reversed = !lf.m_fromToEqualsAB;
            // North American ranges are gathered in a list of their own and added only if the
            // collector returns true. The other collector adds to the edge's ranges directly.
            if (IsNorthAmericanCountry(iso3)) {
                HouseNumberRanges found;
                if (m_houseNumberHandler->CollectNorthAmericanRanges(*line, reversed, found))
                    for (const DbHouseNumberRange& r : found)
                        out.ranges.Add(r);
            } else {
                m_houseNumberHandler->CollectRanges(*line, reversed, out.ranges);
            }
            // Only neighbours are compared: A, A, B, A becomes A, B, A. The ranges, rectangle and
            // exit number of the dropped entry have been taken over above and stay.
            if (n > 0 && info.IsEqual(out.infos[n - 1]))
                out.infos.SetSize(n);
        }
    }
}

// Sizes the edge table for ids up to lastEdge, sets the cursor's fields and returns the fields to
// be read ahead. The guidance lists are among them in both cases, since the reading on the workers
// needs them.
const dbFieldSet<DbRoutingEdge>& GeocodingHandlerFI::StartEdgeFields(oid_t lastEdge)
{
    m_edgeFields.assign(size_t(lastEdge) + 1, EdgeFields());
    m_edgeCountries.clear();
    // The driver writes the road name and the house numbers and reads the rest of the set.
    const dbFieldSet<DbRoutingEdge>* fields = GetRoutingEdgeFields();
    if (fields != nullptr)
        m_edgeCursor.setFields(*fields);
    else
        m_edgeCursor.clearFields();
    // Not final yet: EndEdgeFields takes it back if there are more country codes than 16-bit
    // numbers.
    m_edgeFieldsComplete = fields == &RoutingEdgeFieldsOfNamesAndSigns();
    static const dbFieldSet<DbRoutingEdge> kGuidance{"m_guidanceEdges"};
    static const dbFieldSet<DbRoutingEdge> kRead{"m_guidanceEdges", "m_avgSpeedAtoB", "m_avgSpeedBtoA", "m_ferry",
                                                 "m_isoCountryCode"};
    return m_edgeFieldsComplete ? kRead : kGuidance;
}

// Fills the rows of one range of ids. The parts run at the same time without a lock, which works
// because their ranges do not overlap. Country codes get numbers local to the part, which
// EndEdgeFields turns into common ones.
void GeocodingHandlerFI::ReadEdgeFields(const dbFieldSet<DbRoutingEdge>& fields, EdgeFieldPart& part)
{
    std::unordered_map<std::string, uint16_t> countries;
    dbStream<DbRoutingEdge> stream(nullptr, fields, part.first, part.last);
    while (DbRoutingEdge* e = stream.next()) {
        const oid_t id = stream.currentId();
        if (id >= m_edgeFields.size())
            continue; // not in the table when it was sized
        EdgeFields& f = m_edgeFields[id];
        f.guidance.swap(e->m_guidanceEdges);
        f.read = true;
        // The guidance list has been taken by now. It is needed even when the other fields are
        // going to be read through the cursor, hence the test comes after it.
        if (!m_edgeFieldsComplete || part.tooManyCodes)
            continue;
        f.speedAtoB = e->m_avgSpeedAtoB;
        f.speedBtoA = e->m_avgSpeedBtoA;
        f.ferry = e->m_ferry;
        auto known = countries.find(e->m_isoCountryCode);
        if (known == countries.end()) {
            // Numbers run from 0 to 65535. When 65536 codes are known the next one would need
            // 65536, which does not fit into uint16_t.
            if (part.codes.size() > 0xFFFF) {
                // More country codes than the table holds: the edges are read one by one.
                part.tooManyCodes = true;
                continue;
            }
            known = countries.emplace(e->m_isoCountryCode, uint16_t(part.codes.size())).first;
            part.codes.push_back(e->m_isoCountryCode);
        }
        f.country = known->second;
    }
}

// Runs on one thread after the parts are read and gives the country codes common numbers. If one
// part found FIN, SWE and the next SWE, NOR, m_edgeCountries becomes FIN, SWE, NOR and the second
// part's numbers 0, 1 turn into 1, 2.
void GeocodingHandlerFI::EndEdgeFields(std::vector<EdgeFieldPart>& parts)
{
    if (!m_edgeFieldsComplete)
        return;
    std::unordered_map<std::string, uint16_t> countries;
    for (EdgeFieldPart& part : parts) {
        if (part.tooManyCodes) {
            // One part over the limit switches the whole table back to reading through the cursor;
            // the guidance lists stay in use.
            m_edgeFieldsComplete = false;
            return;
        }
        std::vector<uint16_t> to(part.codes.size());
        for (size_t k = 0; k < part.codes.size(); ++k) {
            auto known = countries.find(part.codes[k]);
            if (known == countries.end()) {
                if (m_edgeCountries.size() > 0xFFFF) {
                    m_edgeFieldsComplete = false;
                    return;
                }
                known = countries.emplace(part.codes[k], uint16_t(m_edgeCountries.size())).first;
                m_edgeCountries.push_back(part.codes[k]);
            }
            to[k] = known->second;
        }
        const oid_t end = std::min<oid_t>(part.last, oid_t(m_edgeFields.size() - 1));
        // The test against 0 ends the loop if end is the largest id and the increment wraps
        // around. Rows that were not read are left alone, as their number 0 need not exist in the
        // part's list.
        for (oid_t id = part.first; id <= end && id != 0; ++id)
            if (m_edgeFields[id].read)
                m_edgeFields[id].country = to[m_edgeFields[id].country];
    }
}

// Fills the line index, the guidance lists and the edge fields, in parts on the pool where second
// connections can be opened and otherwise on this thread with the same part functions. The result
// is meant to be the same either way.
void GeocodingHandlerFI::ReadBeforeBuild(ProDatabase* gdf, WorkerPool& pool)
{
    ProDatabase* cluster = DbRoutingEdge::GetDatabase();
    m_guidanceRead.clear();
    m_guidanceLines.clear();
    if (cluster == nullptr) {
        IndexLineFeatures();
        return;
    }
    const oid_t lastGuidance = cluster->LargestId(DbGuidanceEdge::DbTable());
    const oid_t lastEdge = cluster->LargestId(DbRoutingEdge::DbTable());
    // The part readers write to single entries by id, so both tables get their full size first and
    // must not grow while tasks run.
    m_guidanceRead.assign(size_t(lastGuidance) + 1, 0);
    m_guidanceLines.assign(size_t(lastGuidance) + 1, std::vector<DbLineFeatureRef>());
    const dbFieldSet<DbRoutingEdge>& edgeFields = StartEdgeFields(lastEdge);

    // The id ranges of the parts: a few per worker, so that the workers end together.
    const unsigned threads = pool.Threads();
    auto split = [threads](oid_t last) { return IdRangeParts(last, threads, kGeocodingHandlerFIMinPart); };
    // The list is completed before a task receives the address of one of its parts.
    std::vector<EdgeFieldPart> edgeParts;
    for (const std::pair<oid_t, oid_t>& range : split(lastEdge)) {
        edgeParts.emplace_back();
        edgeParts.back().first = range.first;
        edgeParts.back().last = range.second;
    }
    const std::vector<std::pair<oid_t, oid_t>> guidanceParts = split(lastGuidance);
    const std::vector<std::pair<oid_t, oid_t>> lineRanges =
        gdf != nullptr ? split(gdf->LargestId(DbLineFeature::DbTable())) : std::vector<std::pair<oid_t, oid_t>>();
    std::vector<std::vector<std::pair<int64_t, oid_t>>> lineParts(lineRanges.size());

    // Sharing is undone by KeepFileToItself, both after success and in the catch below.
    const bool shared = threads > 0 && cluster->ShareFileWithReaders();
    std::vector<std::future<void>> tasks;
    bool linesOnWorkers = false;
    {
        // The shelves are declared outside the try block because tasks refer to them and may still
        // be running when the catch is entered.
        DbReaderShelf lineReaders(gdf != nullptr && threads > 0 ? gdf : nullptr);
        DbReaderShelf readers(shared ? cluster : nullptr);
        // Every task waited for before what it fills goes out of scope, also when one failed.
        auto waitAll = [&tasks]() {
            // Taking the futures over leaves tasks empty, so the catch below waits only for those
            // that were never handed to WaitForAll.
            std::vector<std::future<void>> running;
            running.swap(tasks);
            WaitForAll(running);
        };
        bool onWorkers = false;
        try {
            // The line features in parts, each through a GDF connection of its own.
            std::unique_ptr<ProDatabase> firstLineReader = lineReaders.Take();
            // A trial reader decides for the whole table: either each part goes to a worker, or
            // IndexLineFeatures reads everything here. It is then put back for the first task to
            // use.
            linesOnWorkers = firstLineReader != nullptr;
            lineReaders.Give(std::move(firstLineReader));
            if (linesOnWorkers)
                for (size_t k = 0; k < lineRanges.size(); ++k) {
                    const oid_t first = lineRanges[k].first, last = lineRanges[k].second;
                    std::vector<std::pair<int64_t, oid_t>>* out = &lineParts[k];
                    tasks.push_back(pool.Submit([gdf, first, last, out, &lineReaders] {
                        std::unique_ptr<ProDatabase> own = lineReaders.Take();
                        if (!own)
                            throw dbException(dbException::NotOpened,
                                              "the GDF database cannot be read by a second connection");
                        const ProDatabase::ThreadReader through(*gdf, *own);
                        IndexLineFeaturePart(first, last, *out);
                        lineReaders.Give(std::move(own));
                    }));
                }
            else
                IndexLineFeatures();
            // A reader opened now tells whether the file is shared indeed.
            std::unique_ptr<ProDatabase> first = shared ? readers.Take() : std::unique_ptr<ProDatabase>();
            // Decided apart from the line features, so one database can be read on the workers
            // while the other is read on this thread.
            onWorkers = first != nullptr;
            readers.Give(std::move(first));
            // Copied into each task, because a task can outlive this block when an exception
            // leaves it. What it holds, the database pointer and the reference to the shelf, lasts
            // until the tasks have been waited for.
            auto onReader = [cluster, &readers](auto&& read) {
                std::unique_ptr<ProDatabase> own = readers.Take();
                if (!own)
                    throw dbException(dbException::NotOpened,
                                      "the cluster database cannot be read by a second connection");
                const ProDatabase::ThreadReader through(*cluster, *own);
                read();
                readers.Give(std::move(own));
            };
            for (const std::pair<oid_t, oid_t>& range : guidanceParts) {
                const oid_t first = range.first, last = range.second;
                if (onWorkers)
                    tasks.push_back(pool.Submit(
                        [this, first, last, onReader] { onReader([&] { IndexGuidanceEdges(first, last); }); }));
                else
                    IndexGuidanceEdges(first, last);
            }
            for (EdgeFieldPart& part : edgeParts) {
                EdgeFieldPart* mine = &part;
                if (onWorkers)
                    tasks.push_back(pool.Submit([this, mine, &edgeFields, onReader] {
                        onReader([&] { ReadEdgeFields(edgeFields, *mine); });
                    }));
                else
                    ReadEdgeFields(edgeFields, part);
            }
            waitAll();
        } catch (...) {
            // The running tasks still write into members and locals of this method, so they have
            // to end before the exception goes on. wait leaves their own failures aside and the
            // first one is passed on.
            for (std::future<void>& t : tasks)
                if (t.valid())
                    t.wait();
            tasks.clear();
            if (shared)
                cluster->KeepFileToItself();
            throw;
        }
    }
    // The readers are closed: this connection may hold its file again and write.
    if (shared)
        cluster->KeepFileToItself();
    // Both closing steps need every part filled, which holds because the tasks were waited for.
    // Without workers IndexLineFeatures has already left a finished index.
    if (linesOnWorkers)
        EndLineIndex(lineParts);
    EndEdgeFields(edgeParts);
}
// An id beyond the table, like a row that was not read, gives an empty list, so callers need no
// check of their own. The reference holds as long as m_edgeFields is not resized.
const dbArray<dbReference<DbGuidanceEdge>>& GeocodingHandlerFI::GuidanceOf(oid_t edge) const
{
    static const dbArray<dbReference<DbGuidanceEdge>> kNone;
    return edge < m_edgeFields.size() ? m_edgeFields[edge].guidance : kNone;
}

// Puts the cursor on the edge and returns its record, or null if the edge was not read. With the
// fields in memory the record is put together from them and adopted by the cursor, so that the
// code that follows works alike in both cases. Road name and house numbers start out empty, as the
// build sets them.
DbRoutingEdge* GeocodingHandlerFI::PositionEdge(const dbReference<DbRoutingEdge>& edgeRef)
{
    const oid_t id = edgeRef.getOid();
    if (!m_edgeFieldsComplete)
        return m_edgeCursor.at(edgeRef);
    if (id >= m_edgeFields.size() || !m_edgeFields[id].read)
        return nullptr;
    const EdgeFields& f = m_edgeFields[id];
    DbRoutingEdge record;
    // Copied and not moved out, since workers read these lists through GuidanceOf while the loop
    // runs.
    record.m_guidanceEdges = f.guidance;
    record.m_avgSpeedAtoB = f.speedAtoB;
    record.m_avgSpeedBtoA = f.speedBtoA;
    record.m_ferry = f.ferry;
    record.m_isoCountryCode = m_edgeCountries[f.country];
    return m_edgeCursor.adopt(id, record);
}

// Takes one edge from its road elements to its finished row: house numbers, streets and units,
// road name, sign posts, then the write. A null read means that the road elements are read here
// and now.
void GeocodingHandlerFI::ProcessRoutingEdge(const dbReference<DbRoutingEdge>& edgeRef, EdgeRoadElements* read)
{
    dbCursor<DbRoutingEdge>& edgeCursor = m_edgeCursor;
    DbRoutingEdge* edge = PositionEdge(edgeRef);
    if (read != nullptr) {
        // Read on a worker: what the reading logged and asserted comes here, in its place.
        ReplayReports(read->reports);
        // The failure follows the replayed reports, so the log shows what led up to it first.
        if (read->error)
            std::rethrow_exception(read->error);
    }
    if (edge == nullptr)
        return;

    EdgeRoadElements own;
    if (read == nullptr) {
        // Made on first use and kept for the later edges, so that records already in the cache can
        // serve them too.
        if (m_lineProxy == nullptr) {
            if (m_readCache == nullptr)
                m_readCache = std::make_unique<GdfReadCache>();
            m_lineProxy.reset(CreateRoadElementProxy(m_readCache.get()));
        }
        ReadRoadElements(edge->m_guidanceEdges, edgeRef.getOid(), m_lineProxy, own);
    }
    EdgeRoadElements& elements = read != nullptr ? *read : own;
    HouseNumberRanges& ranges = elements.ranges;
    VyArray<RoadElemGeocodingInfoFI>& infos = elements.infos;
    const dbRectangle& rect = elements.rect;
    // Without a usable road element the edge's row is not written at all, and a waiting cluster is
    // left to WriteRestOfPendingClusters.
    if (infos.IsEmpty())
        return;
    // The streets of all the road elements are collected in this last one. When the loop below
    // reaches it, info and edgeInfo are the same object; that is harmless because the names are
    // walked while only the street and unit lists grow.
    RoadElemGeocodingInfoFI& edgeInfo = infos[infos.GetUpperBound()];

    m_houseNumberHandler->MergeRanges(ranges);
    if (!m_houseNumberHandler->CheckRanges(ranges)) {
        GeocodingLog().Log(kDataWarning, "Strange house numbers in routing edge: id(%i)", int(edgeRef.getOid()));
        m_houseNumberHandler->CheckRanges(ranges);
    }
    edge = edgeCursor.get();
    edge->m_houseNumbers.assign(ranges.GetData(), ranges.GetData() + ranges.GetSize());
    // The number may come from a different road element than the last, so it is copied over before
    // the name writer gets edgeInfo.
    if (elements.haveExit)
        edgeInfo.m_exitNumber = elements.exitNumber;

    // A ferry gets no streets and no units, but its house numbers and road name are still written.
    if (!edge->m_ferry) {
        // Shared by all road elements of the edge, so BuildStreets handles a unit for the first
        // one that leads to it and passes over it afterwards.
        UnitList handled;
        for (RoadElemGeocodingInfoFI& info : infos) {
            m_smallestUnitPathCount += uint32_t(info.m_smallestUnitPaths.GetSize());
            if (info.m_northAmerican != 0) {
                // The flavour's step reads and writes smallest units of its own.
                WriteUnits();
                ProcessNorthAmericanRoadElement(info, edgeRef.getOid(), rect, edgeInfo, handled);
            } else
                BuildStreets(info, edgeRef.getOid(), rect, edgeInfo, handled);
            if (m_failed)
                return;
        }
    }
    edge = edgeCursor.get();
    // Has to follow the loop above, which puts the streets and the nameless units into edgeInfo.
    edge->m_roadName = m_nameWriter->WriteRoadName(edgeInfo);
    m_signPostHandler->ProcessRoutingEdge(edgeCursor);
    if (!m_edgeFieldsComplete) {
        edgeCursor.update();
        return;
    }
    // The two fields the build gives an edge (the rest of the record is as it was read), written
    // with those of many edges.
    m_edgeWrites.emplace_back();
    m_edgeWrites.back().first = edgeRef.getOid();
    DbRoutingEdge& written = m_edgeWrites.back().second;
    written.m_roadName = edge->m_roadName;
    // The numbers can be taken out of the cursor's record, as nothing below reads them there.
    written.m_houseNumbers.swap(edge->m_houseNumbers);
    // Indexed by edge id: the id of the cluster still to be entered in the edge, or 0 for none.
    std::vector<oid_t>* pending = m_pendingEdgeClusters;
    if (pending != nullptr && edgeRef.getOid() < pending->size()) {
        // Written with the edge, and so no longer waiting.
        written.m_cluster = dbReference<DbRoutingCluster>((*pending)[edgeRef.getOid()]);
        (*pending)[edgeRef.getOid()] = 0;
    }
    if (m_edgeWrites.size() >= kEdgeWriteBatch)
        WriteEdges();
}

// Empties m_edgeWrites on each call. Without a database the rows are dropped.
void GeocodingHandlerFI::WriteEdges()
{
    static const dbFieldSet<DbRoutingEdge> kWritten{"m_roadName", "m_houseNumbers"};
    static const dbFieldSet<DbRoutingEdge> kWrittenWithCluster{"m_roadName", "m_houseNumbers", "m_cluster"};
    ProDatabase* db = DbRoutingEdge::GetDatabase();
    if (db == nullptr || m_edgeWrites.empty()) {
        m_edgeWrites.clear();
        return;
    }
    // The edges whose cluster waited get it in the same write of their rows.
    std::vector<std::pair<oid_t, DbRoutingEdge>> withCluster, without;
    // One call writes the same fields for all its rows. Keeping rows without a waiting cluster
    // apart prevents a null reference from overwriting the m_cluster they already have.
    for (auto& row : m_edgeWrites)
        (row.second.m_cluster.isNull() ? without : withCluster).push_back(std::move(row));
    m_edgeWrites.clear();
    for (auto [fields, rows] : {std::pair{&kWrittenWithCluster, &withCluster}, std::pair{&kWritten, &without}}) {
        if (m_writeBehind != nullptr)
            m_writeBehind->HoldUpdates(*fields, std::move(*rows));
        else if (!rows->empty())
            db->UpdateFieldsOfRows(*fields, *rows, 0, rows->size());
    }
}

void GeocodingHandlerFI::WriteRestOfPendingClusters()
{
    if (m_pendingEdgeClusters == nullptr)
        return;
    // Takes the list over and leaves an empty one behind, so no cluster is written twice. Entries
    // set to 0 by ProcessRoutingEdge were written with their edges.
    std::vector<oid_t> rest = std::exchange(*m_pendingEdgeClusters, {});
    if (std::any_of(rest.begin(), rest.end(), [](oid_t c) { return c != 0; }))
        DbRoutingEdge::SetClustersByReference(rest);
}

// Reads the whole table as a single part, which comes out sorted and needs no EndLineIndex.
void GeocodingHandlerFI::IndexLineFeatures()
{
    m_lineIds.clear();
    IndexLineFeaturePart(1, std::numeric_limits<oid_t>::max(), m_lineIds);
}

// Appends a (combined id, object id) pair for each record and sorts by both. Records that share a
// combined id end up side by side, which lets ReadRoadElements count them with std::equal_range.
void GeocodingHandlerFI::IndexLineFeaturePart(oid_t first, oid_t last, std::vector<std::pair<int64_t, oid_t>>& out)
{
    static const dbFieldSet<DbLineFeature> kId{"m_combinedLineFeatureId"};
    dbStream<DbLineFeature> lines(nullptr, kId, first, last);
    while (const DbLineFeature* line = lines.next())
        out.emplace_back(line->m_combinedLineFeatureId, lines.currentId());
    std::sort(out.begin(), out.end());
}

// Joins the sorted parts into one sorted index. Each part is released as soon as it is copied, so
// the index is not held twice in full.
void GeocodingHandlerFI::EndLineIndex(std::vector<std::vector<std::pair<int64_t, oid_t>>>& parts)
{
    m_lineIds.clear();
    size_t total = 0;
    for (const auto& part : parts)
        total += part.size();
    m_lineIds.reserve(total);
    // Where each sorted run starts, followed by the end of the last: parts of 4, 0 and 3 entries
    // give 0, 4, 4, 7.
    std::vector<size_t> bounds{0};
    for (auto& part : parts) {
        m_lineIds.insert(m_lineIds.end(), part.begin(), part.end());
        part = {};
        bounds.push_back(m_lineIds.size());
    }
    MergeSortedRuns(m_lineIds, std::move(bounds), std::less<>());
}

// Safe to run for several ranges at once as long as they do not overlap, because each call writes
// only the entries of its own ids.
void GeocodingHandlerFI::IndexGuidanceEdges(oid_t first, oid_t last)
{
    static const dbFieldSet<DbGuidanceEdge> kLines{"m_lineFeatureList"};
    dbStream<DbGuidanceEdge> guidance(nullptr, kLines, first, last);
    while (const DbGuidanceEdge* g = guidance.next()) {
        const oid_t id = guidance.currentId();
        if (id >= m_guidanceRead.size())
            continue; // not in the table when it was sized
        m_guidanceRead[id] = 1;
        m_guidanceLines[id].assign(g->m_lineFeatureList.begin(), g->m_lineFeatureList.end());
    }
}

// Ends the keeping of streets. Streets that were in the database before get their collected edges
// added to their rows; the new ones already carry theirs and are inserted whole.
void GeocodingHandlerFI::WriteStreetEdges()
{
    m_collectStreetEdges = false;
    std::vector<oid_t> ids;
    ids.reserve(m_streetEdges.size());
    for (const auto& [id, edges] : m_streetEdges)
        ids.push_back(id);
    // Sorting makes the updates run through the table in id order, whatever order the map gives.
    std::sort(ids.begin(), ids.end());
    for (const oid_t id : ids) {
        const dbReference<DbStreet> ref(id);
        DbStreet street;
        if (!load(ref, street))
            continue;
        for (const oid_t edge : m_streetEdges[id])
            street.AddEdge(dbReference<DbRoutingEdge>(edge));
        update(ref, street);
    }
    m_streetEdges.clear();
    // The new streets must go in under exactly the ids counted from m_firstNewStreet, since units
    // and edges already refer to them.
    if (!m_newStreets.empty()) {
        if (m_writeBehind != nullptr)
            m_writeBehind->Insert(std::exchange(m_newStreets, {}), m_firstNewStreet);
        else if (ProDatabase* db = DbStreet::GetDatabase())
            db->InsertRecordsUnder(m_newStreets, m_firstNewStreet, 0, m_newStreets.size());
        m_newStreets = std::vector<DbStreet>();
    }
    m_firstNewStreet = 0;
}

void GeocodingHandlerFI::WriteUnits()
{
    // The sort breaks the positions kept in m_unitIndex, so the list and the index have to be
    // emptied together below. A unit needed again is loaded afresh.
    std::sort(m_units.begin(), m_units.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [id, unit] : m_units)
        update(dbReference<DbSmallestUnit>(id), unit);
    m_units.clear();
    m_unitIndex.clear();
}

// Works out the country once per unit and remembers it by the unit's id, as many edges lead to the
// same unit.
uint8_t GeocodingHandlerFI::CountryOfUnit(const dbReference<DbSmallestUnit>& ref, const DbSmallestUnit& unit)
{
    if (const uint8_t* known = m_unitCountries.find(ref.getOid()))
        return *known;
    const uint8_t id = AdministrativeHandlerFI::CountryIdOf(unit.m_administrative);
    m_unitCountries.emplace(ref.getOid(), id);
    return id;
}

uint32_t GeocodingHandlerFI::StreetNameId(uint8_t countryId, const std::string& name)
{
    if (m_countryAgent == nullptr)
        return PSTCountryAgent::kNoId;
    // The first byte is the country and the rest the name, so equal names in two countries get
    // separate ids. Country 5 with "Main" makes a key of five bytes.
    std::string key(1, char(countryId));
    key += name;
    auto it = m_streetNameIds.find(key);
    if (it != m_streetNameIds.end())
        return it->second;
    const uint32_t id = m_countryAgent->GetStreetNameId(countryId, name.c_str());
    // A refusal is not remembered, so the store is asked again if the name comes up once more.
    if (id != PSTCountryAgent::kNoId)
        m_streetNameIds.emplace(std::move(key), id);
    return id;
}

// Only the first failure is logged. m_failed then makes the loops over units, road elements, edges
// and clusters stop.
void GeocodingHandlerFI::FailStreetNameId(const std::string& name, uint8_t countryId)
{
    if (!m_failed)
        GeocodingLog().Log(kDataWarning,
                           "ERROR: The permanent store gives no id for the street name \"%s\" (country %u)!",
                           name.c_str(), unsigned(countryId));
    m_failed = true;
}

// Looks for the name among the streets of this unit only, so the same name in two units means two
// streets. Returns true if the street was there and false if it was made; street is set in both
// cases. A new street is also added to the unit, which the caller must then write.
bool GeocodingHandlerFI::FindOrCreateStreet(const dbReference<DbSmallestUnit>& unitRef, DbSmallestUnit& unit,
                                            const std::string& name, uint32_t nameId, dbReference<DbStreet>& street)
{
    uint32_t index = 0;
    // A unit keeps its place in m_unitStreets even if it has no streets, so its streets are loaded
    // from the database only once.
    if (const uint32_t* known = m_streetsByUnit.find(unitRef.getOid())) {
        index = *known;
    } else {
        // A unit met for the first time: its streets as the database holds them.
        index = uint32_t(m_unitStreets.size());
        m_streetsByUnit.emplace(unitRef.getOid(), index);
        m_unitStreets.emplace_back();
        for (const dbReference<DbStreet>& s : unit.m_streets) {
            DbStreet existing;
            if (load(s, existing))
                m_unitStreets[index].emplace(existing.m_name, s.getOid());
        }
    }
    // Taken after the emplace_back above, which may move the maps.
    std::unordered_map<std::string, oid_t>& byName = m_unitStreets[index];
    auto it = byName.find(name);
    if (it != byName.end()) {
        street = dbReference<DbStreet>(it->second);
        return true;
    }
    DbStreet s;
    s.m_name = name;
    s.m_smallestUnit = unitRef;
    s.m_major_id = int32_t(nameId);
    ProDatabase* db = DbStreet::GetDatabase();
    if (m_collectStreetEdges && db != nullptr && !db->isReadOnly()) {
        // Nothing reads the streets while the hierarchy is built: the new ones wait in memory
        // under the ids the database would give them.
        if (m_newStreets.empty())
            m_firstNewStreet = db->LargestId(DbStreet::DbTable()) + 1;
        // With 500 as the largest id in the table and three streets waiting, the new one gets 501
        // + 3 = 504. This holds only as long as nothing else inserts streets meanwhile.
        street = dbReference<DbStreet>(m_firstNewStreet + oid_t(m_newStreets.size()));
        m_newStreets.push_back(std::move(s));
    } else
        street = insert(s);
    unit.m_streets.push_back(street);
    byName.emplace(name, street.getOid());
    return false;
}

void GeocodingHandlerFI::BuildStreets(RoadElemGeocodingInfoFI& info, oid_t routingEdge, const dbRectangle& edgeRect,
                                      RoadElemGeocodingInfoFI& edgeInfo, UnitList& handledUnits)
{
    for (const SmallestUnitPathFIPtr& path : info.m_smallestUnitPaths) {
        const dbReference<DbSmallestUnit> unitRef = m_administrativeHandler->GetSmallestUnit(path);
        // Several paths can lead to the same unit, and linking it again would repeat its work for
        // this edge.
        if (handledUnits.Find(unitRef, 0) >= 0)
            continue;
        handledUnits.Add(unitRef);
        if (unitRef.isNull())
            continue;
        // False comes only after FailStreetNameId has set m_failed, so the remaining paths are
        // given up.
        if (!AddUnitStreets(info, unitRef, routingEdge, edgeRect, edgeInfo))
            return;
    }
}

// Gives the unit a street for each name of the road element and links the edge to it. During the
// hierarchy build the unit stays in m_units until WriteUnits; otherwise it is loaded and updated
// here. A unit that cannot be loaded is passed over and still returns true.
bool GeocodingHandlerFI::AddUnitStreets(RoadElemGeocodingInfoFI& info, const dbReference<DbSmallestUnit>& unitRef,
                                        oid_t routingEdge, const dbRectangle& edgeRect,
                                        RoadElemGeocodingInfoFI& edgeInfo)
{
    const dbReference<DbRoutingEdge> edgeRef(routingEdge);
    DbSmallestUnit loaded;
    DbSmallestUnit* kept = nullptr;
    if (!m_collectStreetEdges) {
        if (!load(unitRef, loaded))
            return true;
    } else if (const uint32_t* at = m_unitIndex.find(unitRef.getOid())) {
        // The pointer is good only while m_units does not grow, and nothing below adds to it.
        kept = &m_units[*at].second;
    } else {
        if (!load(unitRef, loaded))
            return true;
        // The size before the insertion is the position the unit gets on the next line.
        m_unitIndex.emplace(unitRef.getOid(), uint32_t(m_units.size()));
        m_units.emplace_back(unitRef.getOid(), std::move(loaded));
        kept = &m_units.back().second;
    }
    DbSmallestUnit& unit = kept != nullptr ? *kept : loaded;
    const uint8_t countryId = CountryOfUnit(unitRef, unit);
    if (m_countryAgent == nullptr)
        AssertionFailed(kGeocodingHandlerFISource, 439);
    bool failed = false;
    ForEachStreetName(info, [&](GDFName& name) {
        if (failed)
            return;
        const std::string text = name.GetText();
        const uint32_t nameId = StreetNameId(countryId, text);
        if (nameId == PSTCountryAgent::kNoId) {
            FailStreetNameId(text, countryId);
            failed = true;
            return;
        }
        dbReference<DbStreet> streetRef;
        if (!FindOrCreateStreet(unitRef, unit, text, nameId, streetRef))
            ++m_streetCount;
        if (m_collectStreetEdges) {
            const oid_t id = streetRef.getOid();
            // A street that still waits in memory takes the edge at once; an older one has its
            // edges collected for WriteStreetEdges. With a first id of 501 and four waiting, ids
            // 501 to 504 are in memory. The lower bound is tested first so that the subtraction
            // cannot wrap.
            if (!m_newStreets.empty() && id >= m_firstNewStreet && id - m_firstNewStreet < m_newStreets.size())
                m_newStreets[id - m_firstNewStreet].AddEdge(edgeRef);
            else
                m_streetEdges[id].push_back(routingEdge);
        } else {
            DbStreet street;
            if (load(streetRef, street)) {
                street.AddEdge(edgeRef);
                update(streetRef, street);
            }
        }
        edgeInfo.m_streets.Add(streetRef);
        ++m_edgeCount;
    });
    if (failed)
        return false;
    // The list covers the whole edge, so a unit counts as nameless only as long as neither it nor
    // a unit handled before it has given the edge a street.
    if (edgeInfo.m_streets.IsEmpty())
        edgeInfo.m_namelessSmallestUnits.Add(unitRef);
    unit.AddReferencedCluster(dbReference<DbRoutingCluster>(m_currentRoutingCluster));
    Widen(unit.m_boundingRect, edgeRect);
    // A kept unit has been changed in its place in m_units and is written later by WriteUnits.
    if (kept == nullptr)
        update(unitRef, unit);
    return true;
}
