/*
 * Groups a country's administrative areas into clusters and completes area data after the import.
 * CreateAdministrativeClusters may first analyse streets on worker threads; then, country by
 * country, it splits smallest units with too many streets and clusters the regular areas by size,
 * each order-8 area with its descendants, and each alternative area alone. Cluster ids come from a
 * running number, a counter per country or the permanent store; trouble with them sets m_failed,
 * which decides the result. Separate lookup maps let an area be found again by hierarchy or path,
 * and post-processing steps derive rectangles, zones and city centres.
 */
#include "Import/GeocodingFI/AdministrativeHandlerFI.h"

#include <algorithm>
#include <exception>
#include <future>
#include <memory>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrativeCluster.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAlternativeAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbStreet.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbWorld.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/PermStorImpl/CountryImpl/PSTCountryAgent.h"
#include "DatabaseInterface/ProDatabase/DbReaderShelf.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/RunSummary.h"
#include "VyCommon/WorkerPool.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kAdministrativeHandlerFISource = "AdministrativeHandlerFI";
const char* const kPostSource = "AdministrativePostProcessorFI";
constexpr uint32_t kNote = 0x10000004;
constexpr uint32_t kSupplierTeleAtlas = 1;

XLogger& Log()
{
    return *XLogger::Instance();
}

} // namespace

// Goes from the area to its country area, then through the country's code reference to the number
// in DbCountryCode. If either record cannot be loaded the result is 0, the value for no country.
uint8_t AdministrativeHandlerFI::CountryIdOf(const dbReference<DbAdministrative>& area)
{
    const dbReference<DbAdministrative> countryRef = DbAdministrative::GetCountryArea(area);
    DbAdministrative country;
    if (!load(countryRef, country))
        return 0;
    dbReference<DbCountryCode> codeRef;
    country.GetCountryCode(codeRef);
    DbCountryCode code;
    return load(codeRef, code) ? code.m_id : 0;
}

namespace {
// f(reference, record) for each order-8 (or alternative) area of the country, read afresh.
template <class F> void ForEachArea(const dbReference<DbAdministrative>& countryRef, bool order8, F f)
{
    DbAdministrative country;
    if (!load(countryRef, country))
        return;
    // The references are gathered before f runs, so f may update areas without disturbing the
    // walk. Each area is loaded just before its own call and thus shows what earlier calls have
    // written.
    DbAdministrative::AdminRefs areas;
    if (order8)
        country.CollectOrder8Descendants(areas);
    else
        country.CollectAlternativeDescendants(areas);
    for (const dbReference<DbAdministrative>& ref : areas) {
        DbAdministrative area;
        if (load(ref, area))
            f(ref, area);
    }
}

// Expects exactly one configuration record and asserts otherwise. With several it still takes the
// cursor's current one; with none it returns false and leaves config untouched, so a caller that
// ignores the result works on with a default-constructed record.
bool ReadClusterConfig(DbClusterConfig& config, const char* source, int line)
{
    dbCursor<DbClusterConfig> c;
    const int n = c.select();
    if (n != 1)
        AssertionFailed(source, line);
    if (n == 0 || c.get() == nullptr)
        return false;
    config = *c.get();
    return true;
}

// An area without names, or whose first name cannot be read, gives an empty text.
std::string FirstNameText(const DbAdministrative& a)
{
    DbString s;
    if (!a.m_names.empty() && load(a.m_names[0], s))
        return s.m_text;
    return std::string();
}

// Uses the same three fields that the container's operator== compares, so equal containers hash
// alike. For kind 1, area oid 2 and complex oid 0 the value is 31 + 262 + 0 = 293. Different
// containers may collide, so a match must be confirmed by comparison.
uint32_t ContainerHash(const AdministrativeContainerFIPtr& c)
{
    if (c.IsNull())
        return 0x9E37;
    return uint32_t(c->m_kind) * 31 + uint32_t(c->m_areaFeature.getOid()) * 131 +
           uint32_t(c->m_complexFeature.getOid()) * 7;
}

// The country and the world record it lies in: the single DbWorld (asserted).
bool LoadWorld(DbWorld& world, dbReference<DbWorld>& ref, int line)
{
    dbCursor<DbWorld> c;
    const int n = c.select();
    if (n != 1)
        AssertionFailed(kAdministrativeHandlerFISource, line);
    if (n == 0 || c.get() == nullptr)
        return false;
    world = *c.get();
    ref = c.currentRef();
    return true;
}
} // namespace

AdministrativeHandlerFI::AdministrativeHandlerFI() = default;
AdministrativeHandlerFI::~AdministrativeHandlerFI() = default;
AdministrativePostProcessorFI::~AdministrativePostProcessorFI() = default;

// ---- bookkeeping of the flavours --------------------------------------------------------------

bool AdministrativeHandlerFI::FindAdministrative(const std::string& hierarchy, oid_t& administrative) const
{
    auto it = m_administrativesByHierarchy.find(hierarchy);
    if (it == m_administrativesByHierarchy.end())
        return false;
    administrative = it->second;
    return true;
}

// A second call with the same hierarchy replaces the earlier area, whereas the path index below
// appends.
void AdministrativeHandlerFI::EnterAdministrative(const std::string& hierarchy, oid_t administrative)
{
    m_administrativesByHierarchy[hierarchy] = administrative;
}

// A level outside 0 to kLevels - 1 is ignored, which keeps the index inside the array.
void AdministrativeHandlerFI::CountLevel(int level)
{
    if (level >= 0 && level < kLevels)
        ++m_levelCounts[size_t(level)];
}

// The factors 1, 3, 5 and 17 tie each container to its level. Under a plain XOR, swapped levels
// would give the same value and two equal levels, such as two missing ones, would cancel out.
uint32_t AdministrativeHandlerFI::PathHash(const SmallestUnitPathFI& path)
{
    // Equal paths denote the same four units, so they have equal containers.
    return ContainerHash(path.GetTopContainer()) ^ (ContainerHash(path.GetLevel1Container()) * 3) ^
           (ContainerHash(path.GetLevel2Container()) * 5) ^ (ContainerHash(path.GetLevel3Container()) * 17);
}

bool AdministrativeHandlerFI::FindPathAdministrative(const SmallestUnitPathFIPtr& path, oid_t& administrative) const
{
    if (path.IsNull())
        return false;
    auto it = m_administrativesByPath.find(PathHash(*path));
    if (it == m_administrativesByPath.end())
        return false;
    // The hash just selects the bucket; this comparison settles the match, with the cheap test for
    // the same object first.
    for (const auto& [known, oid] : it->second)
        if (known.Get() == path.Get() || *known == *path) {
            administrative = oid;
            return true;
        }
    return false;
}

// Appends without looking for the path. ResolvePathAdministrative calls it after a failed lookup,
// which keeps duplicates out of the bucket.
void AdministrativeHandlerFI::EnterPathAdministrative(const SmallestUnitPathFIPtr& path, oid_t administrative)
{
    if (!path.IsNull())
        m_administrativesByPath[PathHash(*path)].emplace_back(path, administrative);
}

// Tries the path index, then the hierarchy index, then creates the area. An area found by
// hierarchy is entered under the path as well, so the next call with that path ends at the first
// step. 0 stands for a null path or a failed creation; it is not remembered, so a later call tries
// again.
oid_t AdministrativeHandlerFI::ResolvePathAdministrative(const SmallestUnitPathFIPtr& path)
{
    oid_t administrative = 0;
    if (path.IsNull() || FindPathAdministrative(path, administrative))
        return administrative;
    OfficialCodeHierarchy hierarchy;
    path->GetOfficialCodeHierarchy(hierarchy);
    if (!FindAdministrative(hierarchy.ToStdString(), administrative))
        administrative = CreateAdministrative(hierarchy);
    if (administrative != 0)
        EnterPathAdministrative(path, administrative);
    return administrative;
}

bool AdministrativeHandlerFI::AddCountryToWorld(const std::string& firstName, dbReference<DbAdministrative>& country)
{
    dbCursor<DbWorld> worlds(dbCursorForUpdate);
    // Makes sure that a world record exists, then selects again so that the cursor stands on a
    // stored record it can update.
    if (worlds.select() == 0)
        insert(DbWorld());
    const int n = worlds.select();
    if (n != 1)
        AssertionFailed(kAdministrativeHandlerFISource, 152);
    DbWorld* world = worlds.get();
    if (world == nullptr)
        return false;
    // AddCountry tells whether the country was already there; the world record is written back
    // just when it was new.
    const bool existed = world->AddCountry(firstName, country);
    if (!existed)
        worlds.update();
    return existed;
}

// ---- cluster ids ------------------------------------------------------------------------------

uint32_t AdministrativeHandlerFI::NextRunningNumber(int line)
{
    // Takes the number and advances the counter, which starts at 0 for each country. The limit
    // itself already counts as a collision: with a limit of 1000, 999 passes and 1000 fails. A
    // colliding number is still returned, and m_failed makes the whole run report failure while
    // keeping the error line from repeating.
    const uint32_t id = m_runningClusterNumber++;
    const uint32_t limit = m_countryAgent != nullptr ? m_countryAgent->GetIdLimit() : kFirstTemporaryClusterId;
    if (id >= limit) {
        AssertionFailed(kAdministrativeHandlerFISource, line);
        if (!m_failed)
            Log().Log(0x10000080,
                      "ERROR: Administrative cluster number %u reaches the first permanent id %u; the ids would "
                      "collide!",
                      id, limit);
        m_failed = true;
    }
    return id;
}

// Ids that need not be permanent come from the running number for every supplier. For permanent
// ones TeleAtlas data uses a counter per country, and other data asks the permanent store, with
// the country number and the official code hierarchy as the key.
uint32_t AdministrativeHandlerFI::GetAdministrativeClusterId(const dbReference<DbAdministrative>& administrative,
                                                             const std::string& officialCodeHierarchy, bool permanent)
{
    if (m_countryAgent == nullptr)
        AssertionFailed(kAdministrativeHandlerFISource, 513);
    const uint8_t countryId = CountryIdOf(administrative);
    DbClusterConfig config;
    ReadClusterConfig(config, kAdministrativeHandlerFISource, 521);

    if (uint32_t(config.m_supplier) == kSupplierTeleAtlas) {
        if (!permanent)
            return NextRunningNumber(536);
        // The first request for a country enters the start value and returns it; later ones
        // increment before returning, so the ids run start, start + 1, start + 2.
        auto it = m_temporaryClusterNumbers.find(countryId);
        if (it == m_temporaryClusterNumbers.end())
            it = m_temporaryClusterNumbers.emplace(countryId, kFirstTemporaryClusterId).first;
        else
            ++it->second;
        return it->second;
    }
    if (!permanent)
        return NextRunningNumber(550);
    // Without an agent the id becomes kNoId, so a missing store takes the same error path as a
    // store that has no id to give.
    const uint32_t id = m_countryAgent != nullptr
                            ? m_countryAgent->GetAdministrativeClusterId(countryId, officialCodeHierarchy.c_str())
                            : PSTCountryAgent::kNoId;
    if (id == PSTCountryAgent::kNoId) {
        if (!m_failed)
            Log().Log(0x10000080, "ERROR: The permanent store gives no id for the administrative cluster %s!",
                      officialCodeHierarchy.c_str());
        m_failed = true;
    }
    return id;
}

// ---- clustering -------------------------------------------------------------------------------

bool AdministrativeHandlerFI::CreateAdministrativeClusters()
{
    Log().Log(XLOG_PROGRESS, "Clusters administratives...");
    DbWorld world;
    dbReference<DbWorld> worldRef;
    const bool haveWorld = LoadWorld(world, worldRef, 87);

    // A missing configuration counts as hierarchy switched on. When it is switched off, the
    // clusters already stored are deleted, and the second select checks that none is left before
    // new ones are made.
    const bool buildHierarchy = m_config == nullptr || m_config->geocoding_hierarchy;
    if (!buildHierarchy) {
        dbCursor<DbAdministrativeCluster> clusters(dbCursorForUpdate);
        clusters.select();
        clusters.removeAllSelected();
        if (clusters.select() != 0)
            AssertionFailed(kAdministrativeHandlerFISource, 100);
    }
    // The road network does not change while clustering: it is read once, whole.
    StreetExporter::NetworkCache network;
    m_streetsAnalysedAhead = 0;
    {
        // What was analysed ahead serves this clustering alone, also when it fails.
        struct Forget {
            StreetsAhead& ahead;
            ~Forget() { ahead = StreetsAhead(); }
        } forget{m_streetsAhead};
        if (haveWorld && !world.m_countries.empty())
            ReadAhead(network);
        if (haveWorld)
            for (const dbReference<DbAdministrative>& country : world.m_countries) {
                // Running numbers restart here, so they are distinct within one country but repeat
                // from country to country.
                m_runningClusterNumber = 0;
                ClusterCountry(country, network);
            }
    }
    Log().Log(XLOG_PROGRESS, "splitted smallest units: %i", int(m_splitSmallestUnitCount));
    if (m_removedStreetCount != 0)
        Log().Log(XLOG_PROGRESS, "streets removed from their smallest units: %i", int(m_removedStreetCount));
    RunSummary::Instance().LeftOut(RunSummary::kGeocoding, "streets (more than 255 in a smallest unit)",
                                   uint64_t(m_removedStreetCount));
    Log().Log(XLOG_PROGRESS, "...administratives clustering done");
    return !m_failed;
}

namespace {
// Streets a part of the analysis ahead holds at least (unless there are fewer).
constexpr oid_t kAdministrativeHandlerFIMinStreetPart = 64;

} // namespace

WorkerPool& AdministrativeHandlerFI::Workers() const
{
    return m_pool != nullptr ? *m_pool : WorkerPool::Shared();
}

// Fills the network cache and, where it can, the table of streets analysed ahead. The parallel way
// needs worker threads and one file that holds all the tables and can be opened by further
// readers. Otherwise this thread reads the network alone, and StreetEntries analyses the streets
// one at a time when the splitting asks for them.
void AdministrativeHandlerFI::ReadAhead(StreetExporter::NetworkCache& network)
{
    m_streetsAhead = StreetsAhead();
    WorkerPool& pool = Workers();
    ProDatabase* db = DbRoutingEdge::GetDatabase();
    // Every table read ahead lies in the one file the readers open.
    const bool oneFile = db != nullptr && DbRoutingNode::GetDatabase() == db &&
                         DbRoutingCluster::GetDatabase() == db && DbString::GetDatabase() == db &&
                         DbRoadName::GetDatabase() == db && DbStreet::GetDatabase() == db;
    if (pool.Threads() == 0 || !oneFile) {
        network.ReadAll();
        return;
    }
    // A writer commits and shares its file while the workers read; a read-only connection holds
    // nothing.
    const bool shared = !db->isReadOnly() && db->ShareFileWithReaders();
    // Stays false when sharing is refused, no reader opens or a part of the network is not read;
    // each case ends in the single pass at the bottom.
    bool whole = false;
    if (shared || db->isReadOnly()) {
        try {
            // The shelf is declared inside the try block so that it is destroyed, on success and
            // on an exception alike, before KeepFileToItself is called. Moving it outward would
            // take the file back while readers are still open.
            DbReaderShelf readers(db);
            // A reader opened now tells whether the file can be read so indeed.
            std::unique_ptr<ProDatabase> first = readers.Take();
            if (first) {
                readers.Give(std::move(first));
                whole = ReadNetworkOnWorkers(network, *db, readers, pool);
                if (whole)
                    AnalyseStreetsOnWorkers(network, *db, readers, pool);
            }
        } catch (...) {
            // Half-finished results are dropped and the sharing is ended before the exception
            // travels on, as the code after the try block is then skipped.
            m_streetsAhead = StreetsAhead();
            if (shared)
                db->KeepFileToItself();
            throw;
        }
    }
    // The readers are closed: the file is this connection's again.
    if (shared)
        db->KeepFileToItself();
    if (!whole) {
        m_streetsAhead = StreetsAhead();
        network.ReadAll();
    }
}

// Reads the network in parts over separate readers. If one part's flag is 0 it returns before
// FinishParts, so the cache is not completed from partial data and ReadAhead reads the network
// itself.
bool AdministrativeHandlerFI::ReadNetworkOnWorkers(StreetExporter::NetworkCache& network, ProDatabase& db,
                                                   DbReaderShelf& readers, WorkerPool& pool)
{
    network.PrepareParts(pool.Threads());
    const std::vector<char> read = RunOnShelfReaders(db, readers, pool, network.PartCount(),
                                                           [&network](size_t k) { return network.ReadPart(uint32_t(k)); });
    // A part not read leaves the whole network to one pass of this thread.
    if (std::find(read.begin(), read.end(), 0) != read.end())
        return false;
    network.FinishParts(&pool);
    return true;
}

// Cuts the street ids into ranges and lets the workers count the on-board streets of each street.
// Each call puts its results into its own Part; m_streetsAhead is filled afterwards on the calling
// thread, so the workers need no lock for it. The network cache must be complete before this
// starts, because the analysers use it.
void AdministrativeHandlerFI::AnalyseStreetsOnWorkers(StreetExporter::NetworkCache& network, ProDatabase& db,
                                                      DbReaderShelf& readers, WorkerPool& pool)
{
    const oid_t last = db.LargestId(DbStreet::DbTable());
    if (last == 0)
        return;
    // A few parts per worker, so that the workers end together.
    const oid_t parts = std::max<oid_t>(
        1, std::min<oid_t>(oid_t(4 * pool.Threads()), last / kAdministrativeHandlerFIMinStreetPart));
    struct Part {
        oid_t first = 0, last = 0;
        std::vector<std::pair<oid_t, uint32_t>> entries;
        std::vector<std::pair<oid_t, DeferredReports>> reports;
    };
    std::vector<Part> all(parts);
    for (oid_t k = 0; k < parts; ++k) {
        // The ranges meet without gap or overlap: for a largest id of 1000 and 15 parts, part 0
        // covers 0 to 66, part 1 covers 67 to 133 and part 14 ends at 1000. The product is formed
        // in 64 bits before the division.
        all[k].first = k == 0 ? 0 : oid_t(uint64_t(last) * k / parts + 1);
        all[k].last = oid_t(uint64_t(last) * (k + 1) / parts);
    }
    const std::vector<char> analysed = RunOnShelfReaders(db, readers, pool, all.size(), [&all, &network](size_t k) {
        Part& part = all[k];
        // The stream has to confirm that it is limited to this id range; if it does not, the part
        // counts as not analysed.
        dbStream<DbStreet> streets(nullptr, part.first, part.last);
        if (!streets.Parted())
            return false;
        // What an analysis reports is made where the splitting meets the street; a street whose
        // analysis fails is left to the splitting, which meets the failure there.
        ReportCapture capture;
        try {
            while (const DbStreet* street = streets.next()) {
                const dbReference<DbStreet> ref = streets.currentRef();
                try {
                    StreetExporter::StreetAnalyser analyser(*street, ref, &network);
                    analyser.Run();
                    part.entries.emplace_back(ref.getOid(), uint32_t(analyser.GetResult().GetSize()));
                } catch (...) {
                    // Discards what the failed street reported, so that it is not filed under the
                    // next street.
                    capture.Take();
                    continue;
                }
                // Taken after each street, because the reports are stored under the id of the
                // street that caused them.
                DeferredReports reports = capture.Take();
                if (!reports.Empty())
                    part.reports.emplace_back(ref.getOid(), std::move(reports));
            }
        } catch (...) {
            // A record that cannot be read: the part's streets are left to the splitting.
            capture.Take();
            part.entries.clear();
            part.reports.clear();
            return false;
        }
        return true;
    });
    // Indexed directly by street id, hence one slot more than the largest id. kNotAhead stays
    // where an id has no street or no result.
    m_streetsAhead.entries.assign(size_t(last) + 1, kNotAhead);
    for (size_t k = 0; k < all.size(); ++k) {
        // Streets of a failed part keep kNotAhead and are analysed on demand.
        if (analysed[k] == 0)
            continue;
        for (const auto& [id, entries] : all[k].entries)
            m_streetsAhead.entries[id] = entries;
        for (auto& [id, reports] : all[k].reports)
            m_streetsAhead.reports.emplace(id, std::move(reports));
        m_streetsAnalysedAhead += uint32_t(all[k].entries.size());
    }
}

// Returns the number of on-board streets for one street, from the table filled ahead or by an
// analysis made now.
uint32_t AdministrativeHandlerFI::StreetEntries(const dbReference<DbStreet>& ref, StreetExporter::NetworkCache* network)
{
    const oid_t id = ref.getOid();
    if (id < m_streetsAhead.entries.size() && m_streetsAhead.entries[id] != kNotAhead) {
        // Reports captured on a worker are replayed here, at the point where an analysis made now
        // would have issued them.
        const auto reported = m_streetsAhead.reports.find(id);
        if (reported != m_streetsAhead.reports.end())
            ReplayReports(reported->second);
        return m_streetsAhead.entries[id];
    }
    DbStreet street;
    load(ref, street);
    StreetExporter::StreetAnalyser analyser(street, ref, network);
    analyser.Run();
    return uint32_t(analyser.GetResult().GetSize());
}

void AdministrativeHandlerFI::ClusterCountry(const dbReference<DbAdministrative>& countryRef,
                                             StreetExporter::NetworkCache& network)
{
    DbAdministrative country;
    if (!load(countryRef, country))
        return;
    // Splitting comes first because it adds smallest units to the stored areas. The steps after it
    // load those areas again, so they measure and update the changed records.
    SplitSmallestUnits(country, network);
    ClusterAboveOrder8(countryRef, country);
    ClusterOrder8s(country);
    ClusterAlternatives(country);
}

// Stores a cluster without members and returns its reference; the caller adds the members and
// updates the record. It is inserted this early because the areas need the reference for their
// link back. The first member supplies the country and the hierarchy text for the id.
dbReference<DbAdministrativeCluster> AdministrativeHandlerFI::NewCluster(const dbReference<DbAdministrative>& first,
                                                                         bool order8, bool alternative, bool permanent)
{
    DbAdministrative a;
    load(first, a);
    DbAdministrativeCluster cluster;
    cluster.m_containsOrder8 = order8;
    cluster.m_containsAlternativeAdministrative = alternative;
    cluster.m_clusterId = int32_t(GetAdministrativeClusterId(first, a.m_officialCodeHierarchy, permanent));
    return insert(cluster);
}

// Fills clusters one after the other with the regular areas, sorted by official code hierarchy so
// that areas with similar codes come to lie together. Each area is written at once with its link
// to the cluster, while the cluster itself is written when it is closed.
void AdministrativeHandlerFI::ClusterAboveOrder8(const dbReference<DbAdministrative>&, const DbAdministrative& country)
{
    Log().Log(XLOG_PROGRESS, "Clusters above order8s...");
    AdminRefs regular;
    country.CollectRegularDescendants(regular);
    std::vector<std::pair<std::string, dbReference<DbAdministrative>>> sorted;
    for (const dbReference<DbAdministrative>& r : regular) {
        DbAdministrative a;
        load(r, a);
        sorted.emplace_back(a.m_officialCodeHierarchy, r);
    }
    // The stable sort keeps areas with equal hierarchy text in the order in which they were
    // collected.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) { return x.first < y.first; });

    dbReference<DbAdministrativeCluster> current;
    DbAdministrativeCluster cluster;
    uint32_t size = 0, members = 0;
    // Writes the open cluster back and does nothing when there is none. It must also run after the
    // loop, or the members of the last cluster would not be stored.
    auto flush = [&]() {
        if (!current.isNull())
            update(current, cluster);
    };
    for (const auto& [text, ref] : sorted) {
        DbAdministrative a;
        load(ref, a);
        uint32_t own = 0, total = 0;
        a.GetExportSize(ref, own, total, false);
        // Just the own size is added to the cluster, so this checks that the total holds nothing
        // beyond it.
        if (own != total)
            AssertionFailed(kAdministrativeHandlerFISource, 283);
        // With a size limit of 100 and areas of 60, 30 and 20, the first two share a cluster and
        // the third opens the next. The test is not repeated for the new cluster, so an area above
        // the limit still gets a cluster of its own.
        if (!current.isNull() && members > 0 && (size + own > kMaxClusterSize || members >= kMaxClusterMembers)) {
            flush();
            current = dbReference<DbAdministrativeCluster>();
        }
        if (current.isNull()) {
            current = NewCluster(ref, false, false, false);
            // Reading the new record back brings its id into cluster and replaces the member list
            // of the closed one. As flush writes the whole record, both would otherwise be wrong.
            load(current, cluster);
            size = 0;
            members = 0;
        }
        cluster.m_administratives.push_back(ref);
        a.m_administrativeCluster = current;
        update(ref, a);
        size += own;
        ++members;
    }
    flush();
    Log().Log(XLOG_PROGRESS, "...above order8 clustering done");
}

// Makes one cluster for each order-8 area, with the area as first member and its descendants after
// it, whatever their size. The cluster and its members point to each other, so both sides are
// written.
void AdministrativeHandlerFI::ClusterOrder8s(const DbAdministrative& country)
{
    Log().Log(XLOG_PROGRESS, "Clusters order8s...");
    AdminRefs order8s;
    country.CollectOrder8Descendants(order8s);
    for (const dbReference<DbAdministrative>& ref : order8s) {
        DbAdministrative area;
        load(ref, area);
        uint32_t own = 0, total = 0;
        area.GetExportSize(ref, own, total, false);
        // Rounds down to whole hundreds so that similar sizes are counted together: 1234 counts as
        // 1200.
        m_minOrder8SizeDistribution.Add(int32_t(own / 100 * 100));
        m_maxOrder8SizeDistribution.Add(int32_t(total / 100 * 100));

        const dbReference<DbAdministrativeCluster> clusterRef = NewCluster(ref, true, false, true);
        DbAdministrativeCluster cluster;
        load(clusterRef, cluster);
        AdminRefs below;
        area.CollectAllDescendants(below);
        cluster.m_administratives.push_back(ref);
        for (const dbReference<DbAdministrative>& d : below)
            cluster.m_administratives.push_back(d);
        update(clusterRef, cluster);

        if (!area.m_cityCenterValid)
            Log().Log(XLOG_PROGRESS, "Order 8 (oid=%u, %s) has no city centre!", unsigned(ref.getOid()),
                      FirstNameText(area).c_str());
        // A large cluster is merely logged here; it stays in one piece.
        if (below.GetSize() > 254)
            Log().Log(XLOG_PROGRESS, "Order8 with more than 254 childs => split?: %i.", below.GetSize());

        area.m_administrativeCluster = clusterRef;
        update(ref, area);
        for (const dbReference<DbAdministrative>& d : below) {
            DbAdministrative child;
            if (load(d, child)) {
                child.m_administrativeCluster = clusterRef;
                update(d, child);
            }
        }
    }
    std::string text;
    Log().Log(XLOG_PROGRESS, "Order8 cluster sizes (min): %s.",
              m_minOrder8SizeDistribution.GetDistribution(text, 1).c_str());
    Log().Log(XLOG_PROGRESS, "Order8 cluster sizes (max): %s.",
              m_maxOrder8SizeDistribution.GetDistribution(text, 1).c_str());
    Log().Log(XLOG_PROGRESS, "...order8 clustering done");
}

// Gives each alternative area a cluster with that area as its sole member and a permanent id, then
// writes the link back into the area.
void AdministrativeHandlerFI::ClusterAlternatives(const DbAdministrative& country)
{
    Log().Log(XLOG_PROGRESS, "Clusters alternative Admins...");
    AdminRefs alternatives;
    country.CollectAlternativeDescendants(alternatives);
    for (const dbReference<DbAdministrative>& ref : alternatives) {
        const dbReference<DbAdministrativeCluster> clusterRef = NewCluster(ref, false, true, true);
        DbAdministrativeCluster cluster;
        load(clusterRef, cluster);
        cluster.m_administratives.push_back(ref);
        update(clusterRef, cluster);
        DbAdministrative area;
        load(ref, area);
        area.m_administrativeCluster = clusterRef;
        update(ref, area);
    }
    Log().Log(XLOG_PROGRESS, "...alternative Admins clustering done");
}

// ---- splitting smallest units -----------------------------------------------------------------

void AdministrativeHandlerFI::SplitSmallestUnits(const DbAdministrative& country, StreetExporter::NetworkCache& network)
{
    AdminRefs order8s;
    country.CollectOrder8Descendants(order8s);
    for (const dbReference<DbAdministrative>& ref : order8s) {
        DbAdministrative area;
        load(ref, area);
        DbAdministrative::UnitRefs units;
        // The list of units is complete before the splitting appends new ones to their owner. The
        // new parts need no visit, since they are made to fit the limit.
        area.CollectSmallestUnits(ref, units);
        for (const dbReference<DbSmallestUnit>& unit : units)
            SplitSmallestUnit(unit, &network);
    }
}

// Brings a unit down to at most kMaxStreetEntries on-board streets. Streets that exceed the limit
// alone are taken out first; then streets are cut from the end of the list into new units until
// the rest fits.
void AdministrativeHandlerFI::SplitSmallestUnit(const dbReference<DbSmallestUnit>& unitRef,
                                                StreetExporter::NetworkCache* network)
{
    DbSmallestUnit unit;
    if (!load(unitRef, unit))
        return;
    // The on-board streets of each street; a street that alone makes too many leaves the unit.
    std::vector<uint32_t> entries;
    // The index advances just when a street stays, because an erase moves the next street to the
    // same index. entries thus keeps the same indexes as m_streets, which the split loop relies
    // on.
    for (size_t i = 0; i < unit.m_streets.size();) {
        const uint32_t n = StreetEntries(unit.m_streets[i], network);
        if (n > kMaxStreetEntries) {
            unit.m_streets.erase(unit.m_streets.begin() + std::ptrdiff_t(i));
            ++m_removedStreetCount;
            Log().Log(XLOG_PROGRESS, "********************************************");
            Log().Log(XLOG_PROGRESS, "* Error:                                   *");
            Log().Log(XLOG_PROGRESS, "* Removing smallest unit becuse it has     *");
            Log().Log(XLOG_PROGRESS, "* too many streets                         *");
            Log().Log(XLOG_PROGRESS, "********************************************");
            continue;
        }
        entries.push_back(n);
        ++i;
    }
    // Stores the removals now, since the unit is written again later just when a split happens.
    update(unitRef, unit);

    bool split = false;
    uint32_t sum = 0;
    // Adds up from the last street to the first. With a limit of 255 and four streets of 100 each,
    // streets 3 and 2 make 200 and street 1 would make 300, so 2 and 3 move to a new unit. The sum
    // then restarts with street 1, and streets 0 and 1 stay.
    for (size_t i = unit.m_streets.size(); i-- > 0;) {
        if (sum + entries[i] > kMaxStreetEntries) {
            DbSmallestUnit part;
            part.m_zip = unit.m_zip;
            part.m_key = unit.m_key;
            part.m_administrative = unit.m_administrative;
            part.m_boundingRect = unit.m_boundingRect;
            part.m_referencedClusters = unit.m_referencedClusters;
            part.m_altAdmins = unit.m_altAdmins;
            // Inserted without streets first, because each moved street has to store the new
            // unit's reference; the update below adds the street list.
            const dbReference<DbSmallestUnit> partRef = insert(part);
            part.m_streets.assign(unit.m_streets.begin() + std::ptrdiff_t(i + 1), unit.m_streets.end());
            for (const dbReference<DbStreet>& s : part.m_streets) {
                DbStreet street;
                if (load(s, street)) {
                    street.m_smallestUnit = partRef;
                    update(s, street);
                }
            }
            update(partRef, part);
            DbAdministrative owner;
            // The owner is loaded again for each part, so that units appended for earlier parts
            // are kept.
            if (load(unit.m_administrative, owner)) {
                owner.m_smallestUnits.push_back(partRef);
                update(unit.m_administrative, owner);
            }
            // Cuts off the moved streets. Street i stays and is the first to count towards the new
            // sum.
            unit.m_streets.resize(i + 1);
            sum = 0;
            split = true;
        }
        sum += entries[i];
    }
    if (split) {
        update(unitRef, unit);
        Log().Log(kNote, "Splitted smallest unit: id(%llu)", static_cast<unsigned long long>(unitRef.getOid()));
        ++m_splitSmallestUnitCount;
    }
}

void AdministrativeHandlerFI::PostProcess()
{
    // The unique_ptr takes ownership, so CreatePostProcessor has to return a new object, or null
    // when there is nothing to run.
    std::unique_ptr<AdministrativePostProcessorFI> post(CreatePostProcessor());
    if (post != nullptr)
        post->Run(*this);
}

// ---- post-processing steps --------------------------------------------------------------------

dbRectangle AdministrativePostProcessorFI::BoundingRect(const DbAdministrative::UnitRefs& units)
{
    dbRectangle r;
    // Tells that no rectangle has been taken yet. Starting the minimum and maximum from a default
    // rectangle would draw its coordinates into the result.
    bool empty = true;
    for (const dbReference<DbSmallestUnit>& ref : units) {
        DbSmallestUnit u;
        if (!load(ref, u))
            continue;
        const dbRectangle& b = u.m_boundingRect;
        // A default rectangle counts as not set and is left out. If no unit has a usable one, the
        // result is a default rectangle too.
        if (b == dbRectangle())
            continue;
        if (empty) {
            r = b;
            empty = false;
            continue;
        }
        // Rectangles from (10, 10) to (20, 20) and from (15, 5) to (30, 18) give one from (10, 5)
        // to (30, 20).
        r = dbRectangle(std::min(r.lowX(), b.lowX()), std::min(r.lowY(), b.lowY()), std::max(r.highX(), b.highX()),
                        std::max(r.highY(), b.highY()));
    }
    return r;
}

// For a long-haul configuration, hands the city centre of an order-8 area down to its descendants;
// otherwise it changes nothing.
void AdministrativePostProcessorFI::PropagateCityCentres(const dbReference<DbAdministrative>& countryRef)
{
    DbClusterConfig config;
    ReadClusterConfig(config, kPostSource, 130);
    if (!config.m_longHaul)
        return;
    ForEachArea(countryRef, true, [](const dbReference<DbAdministrative>&, DbAdministrative& area) {
        if (!area.m_cityCenterValid)
            return;
        DbAdministrative::AdminRefs below;
        area.CollectAllDescendants(below);
        for (const dbReference<DbAdministrative>& d : below) {
            DbAdministrative child;
            // A descendant with a valid centre of its own keeps it.
            if (load(d, child) && !child.m_cityCenterValid) {
                child.m_cityCenter = area.m_cityCenter;
                child.m_cityCenterValid = true;
                update(d, child);
            }
        }
    });
}

namespace {
// The area's rectangle from the units given, and the zone record (DbOrder8 or
// DbAlternativeAdministrative) the zone most of them lie in; both written.
template <class Zone>
void UpdateFromUnits(const dbReference<DbAdministrative>& ref, DbAdministrative& area, const dbReference<Zone>& zoneRef,
                     const DbAdministrative::UnitRefs& units)
{
    area.m_rect = AdministrativePostProcessorFI::BoundingRect(units);
    Zone zone;
    if (load(zoneRef, zone)) {
        zone.SetExportZoneFromUnits(units);
        update(zoneRef, zone);
    }
    update(ref, area);
}

DbAdministrative::UnitRefs OwnUnits(const dbReference<DbAdministrative>& ref, const DbAdministrative& area)
{
    DbAdministrative::UnitRefs units;
    area.CollectSmallestUnits(ref, units);
    return units;
}
} // namespace

void AdministrativePostProcessorFI::UpdateOrder8s(const dbReference<DbAdministrative>& countryRef)
{
    ForEachArea(countryRef, true, [](const dbReference<DbAdministrative>& ref, DbAdministrative& area) {
        DbAdministrative::AdminRefs below;
        area.CollectAllDescendants(below);
        // An order-8 area whose units all belong to the areas below it (the places of North
        // American data, a county of built-up areas only) takes its rectangle and zone from theirs.
        DbAdministrative::UnitRefs units = OwnUnits(ref, area);
        // Decided before the loop because units grows inside it: a test made there would turn
        // false after the first descendant that contributes a unit, and the units of the others
        // would be missed.
        const bool fromBelow = units.IsEmpty();
        for (const dbReference<DbAdministrative>& d : below) {
            DbAdministrative child;
            if (!load(d, child))
                continue;
            const DbAdministrative::UnitRefs own = OwnUnits(d, child);
            if (fromBelow)
                for (const dbReference<DbSmallestUnit>& u : own)
                    units.Add(u);
            // The null reference names no zone record, so this call serves the descendant's
            // rectangle.
            UpdateFromUnits(d, child, dbReference<DbOrder8>(), own);
        }
        // Comes last, since units is complete after the walk over the descendants.
        UpdateFromUnits(ref, area, area.m_order8, units);
    });
}

// Passing false makes ForEachArea visit the alternative areas. Each gets its rectangle and zone in
// the same way as an order-8 area, but without a walk over descendants.
void AdministrativePostProcessorFI::UpdateAlternativeAdministratives(const dbReference<DbAdministrative>& countryRef)
{
    ForEachArea(countryRef, false, [](const dbReference<DbAdministrative>& ref, DbAdministrative& area) {
        // The member units: an alternative area lists units that belong to other areas.
        DbAdministrative::UnitRefs units;
        for (const dbReference<DbSmallestUnit>& u : area.m_smallestUnits)
            units.Add(u);
        UpdateFromUnits(ref, area, area.m_alternativeAdministrative, units);
    });
}
