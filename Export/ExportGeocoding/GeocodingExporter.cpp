/*
 * Writes the geocoding block to the output file and hands back the section of its world record.
 * The municipalities (order-8 areas) are grouped by country; a country's TMC data, administrative
 * clusters, cluster index and name indexes go to the file in that order, while its country record
 * is kept in memory for the world record written last. Clusters are built by workers into private
 * buffers and taken over in list order, since file offsets, statistics and name collectors are
 * shared by the whole run. Output file and export-zone list must be set before Run. Finished
 * clusters and the cluster index are read back and compared before the export goes on.
 */
#include "Export/ExportGeocoding/GeocodingExporter.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>

#include "Configuration/ExportConfig.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbOrder8.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbWorld.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbException.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Export/Common/ClusterReaders.h"
#include "Export/Common/OrderedWork.h"
#include "Export/Common/QVFOffsetArrayExporter.h"
#include "Export/Common/SimplifiedBTreeBuilder.h"
#include "Export/Common/TestDamage.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "Export/ExportGeocoding/AdminClusterExporter.h"
#include "Export/ExportGeocoding/CityIndexItemSources.h"
#include "Export/ExportGeocoding/CountryNameIndexes.h"
#include "Export/ExportGeocoding/StreetExporter.h"
#include "Export/ExportGeocoding/SyncQVFCache.h"
#include "Export/ExportGeocoding/WorldCountryExporter.h"
#include "Export/ExportTMC/TMCExporter.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBBTree.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBGeocodingRecords.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexResolver.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBStreetIndexDataNode.h"
#include "VyCommon/File.h"
#include "VyCommon/RunSummary.h"
#include "VyCommon/WorkerPool.h"
#include "VyCommon/XLogger.h"

namespace {

constexpr uint32_t kLogCount = 0x10000004;
// Bytes of one leaf item: four words of 4 bytes. The same constant sizes the tree that reads the
// index back in BuildAdministrativeClusterIndex, so writer and reader have to change together.
constexpr uint32_t kItemSize = 16;

// Returns false in all cases, so a failing method can set its reason and leave in one statement.
// Callers may build the text from the old reason: the new string is complete before the assignment
// replaces it.
bool FailGeocoding(std::string& reason, const std::string& text)
{
    reason = text;
    return false;
}

// Names an area in messages by its first name; an area without names, or whose first string does
// not load, still gets a printable text, so error paths need no test of their own.
std::string FirstNameOf(const DbAdministrative& a)
{
    DbString s;
    if (!a.m_names.empty() && load(a.m_names[0], s))
        return s.m_text;
    return "(no name)";
}

// What the cluster index stores under a cluster id. BuildAdministrativeClusterIndex fills the
// words in this order and compares them word by word after reading the index back.
struct IndexItem {
    uint32_t m_words[4] = {0, 0, 0, 0}; // offset, length, index length, unit length
};

// B-tree with the cluster id as key and an IndexItem as leaf value. The base class builds the
// nodes; this class supplies the leaf layout and its size.
class AdministrativeIdIndexBuilder : public SimplifiedBTreeBuilder<int32_t, IndexItem> {
public:
    using SimplifiedBTreeBuilder::SimplifiedBTreeBuilder;
    // Word i goes to byte 4 * i, so the index length (word 2) starts at byte 8. The returned size
    // must agree with GetLeafItemSize.
    uint32_t WriteLeafItem(const IndexItem& item, uint8_t* dest) override
    {
        for (int i = 0; i < 4; ++i)
            BitMaskAccessor::SetU32(dest + 4 * i, item.m_words[i]);
        return kItemSize;
    }
    uint32_t GetLeafItemSize() const override { return kItemSize; }
};

} // namespace

// The data a country's cluster builders have in common. They receive it as const and work on a
// copy, whose context then points to the builder's own statistics; the network pointer in the
// context is copied as it is, so the cache must outlive the builders.
struct GeocodingExporter::Country {
    std::string m_name;
    dbReference<DbAdministrative> m_ref;
    DbAdministrative m_area;
    DbCountryCode m_code;
    GeoCountryContext m_context;
    uint8_t m_defaultLanguage = 0;
    bool m_longHaul = false; // of the cluster database: areas without city centre name nothing
};

// A null config is accepted and leaves the extended postal codes of Great Britain off.
GeocodingExporter::GeocodingExporter(ExportConfig* config)
    : m_config(config), m_extendedZipsOfGreatBritain(config != nullptr && config->GetExtendedZipsOfGreatBritain())
{
}
GeocodingExporter::~GeocodingExporter()
{
    // Running parts use this object's network cache and readers, so the members may not be
    // destroyed before the last part has ended.
    WaitForNetworkRead();
}

// Starts reading the street network into memory on the workers and returns without waiting.
// Network() collects the result later. When the cache cannot be used, m_network stays null and the
// street writers read their records themselves.
void GeocodingExporter::StartNetworkRead()
{
    // Parts of an earlier start may still be using the cache and the readers that the next two
    // lines destroy.
    WaitForNetworkRead();
    m_network.reset();
    m_networkReaders.reset();
    WorkerPool& pool = m_pool != nullptr ? *m_pool : WorkerPool::Shared();
    ProDatabase* db = DbAdministrativeCluster::GetDatabase();
    // Reading ahead needs worker threads and a database opened read-only; without them there is
    // nothing to wait for and no cache.
    if (pool.Threads() == 0 || db == nullptr || !db->isReadOnly())
        return;
    // With 8 workers a large table is cut into 4 ranges; with 1 worker the division gives 0 and
    // the maximum raises it to 1.
    m_network = std::make_unique<StreetExporter::NetworkCache>();
    // The large tables in as many ranges as half the workers, the parts of all tables at once.
    m_network->PrepareParts(std::max(1u, pool.Threads() / 2));
    m_networkReaders = std::make_unique<ClusterReaders>(*db, m_network->PartCount());
    if (!m_networkReaders->Usable()) {
        m_networkReaders.reset();
        m_network.reset();
        return;
    }
    for (uint32_t part = 0; part < m_network->PartCount(); ++part) {
        // A part counts as read when the reader reported no failure and ReadPart itself returned
        // true. The error text is dropped here, because a failed part merely leads Network() to
        // give up the cache.
        m_networkParts.push_back(pool.Submit([this, part] {
            std::string error;
            bool read = false;
            return m_networkReaders->Read([this, part, &read] { read = m_network->ReadPart(part); }, error) && read;
        }));
    }
}

// Waits without fetching the results, so the futures stay valid and Network() can still ask them
// whether their part succeeded.
void GeocodingExporter::WaitForNetworkRead()
{
    for (std::future<bool>& part : m_networkParts)
        if (part.valid())
            part.wait();
}

// Ends the reading ahead: waits for the parts, releases the readers and returns the finished
// cache, or null when a part failed. Futures give their result once, hence the list is cleared
// afterwards.
StreetExporter::NetworkCache* GeocodingExporter::Network()
{
    // With no part pending this starts as false and the cache is dropped. A second call would
    // therefore throw away a finished cache, which is why ExportCountry calls this method only
    // while parts are pending.
    bool whole = !m_networkParts.empty();
    for (std::future<bool>& part : m_networkParts)
        whole = part.valid() && part.get() && whole;
    m_networkParts.clear();
    m_networkReaders.reset();
    // A part that could not be read leaves the units to read their records themselves (and to
    // meet the failure there).
    if (!whole)
        m_network.reset();
    else
        m_network->FinishParts();
    return m_network.get();
}

// Runs the whole export. It returns false after logging the cause; world is set at the very end of
// ExportClusters, so after a failure it still has the caller's value, although the file may
// already hold part of the block.
bool GeocodingExporter::Run(bool tmcPart, bool payTmc, bool caLiteAlias, QVFSection& world)
{
    XLogger* log = XLogger::Instance();
    log->Log(XLOG_PROGRESS, "Start Geocoding export...");
    m_tmcPart = tmcPart;
    m_payTmc = payTmc;
    m_caLiteAlias = caLiteAlias;
    // The methods below use both pointers without testing them again. An empty zone list is valid
    // and means all countries the world record lists; a null list is an error.
    if (m_zones == nullptr || m_file == nullptr) {
        log->Log(XLOG_ERROR, "ERROR: Geocoding block cannot be written: no output file or no export-zone list!");
        return false;
    }
    bool ok = false;
    uint64_t start = 0;
    m_file->GetPosition(start);
    m_countries = 0;
    m_tmcBytes = 0;
    // Database errors thrown while this code reads records end here as a logged failure. Cluster
    // builders that read through ClusterReaders report theirs as a flag and a text instead, see
    // ExportAdministrativeClusters.
    try {
        ok = ExportClusters(world);
    } catch (const dbException& ex) {
        log->Log(XLOG_ERROR, "ERROR: Geocoding block cannot be written: the cluster database cannot be read: %s",
                 ex.what());
        return false;
    }
    if (!ok)
        return false;
    LogStatistics();
    log->Log(XLOG_PROGRESS, "Geocoding export finished.");
    uint64_t end = 0;
    m_file->GetPosition(end);
    // The block's size is the distance the file position moved since the start, so it includes the
    // TMC bytes that the log line also gives separately.
    LogBlockLine(end - start);
    return true;
}

// Collects the municipalities and alternative areas to export, exports country after country and
// writes the world record. The country records must be complete first, because the world record
// contains them together with a table of their offsets.
bool GeocodingExporter::ExportClusters(QVFSection& worldSection)
{
    XLogger* log = XLogger::Instance();
    log->Log(XLOG_PROGRESS, "Export clusters...");
    dbCursor<DbWorld> worlds;
    const int worldCount = worlds.select();
    // More than one world record is an error, but none is allowed: the area lists then stay empty,
    // no country is exported and a world record without countries is written.
    if (worldCount > 1) {
        log->Log(XLOG_ERROR,
                 "ERROR: Geocoding block cannot be written: the cluster database holds %d world records "
                 "instead of one!",
                 worldCount);
        return false;
    }
    // A long-haul build names only areas with a valid city centre in the name indexes.
    dbCursor<DbClusterConfig> configs;
    // Without a configuration record the build counts as not long-haul.
    m_longHaul = configs.select() >= 1 && configs.get() != nullptr && configs.get()->m_longHaul;
    DbAdministrative::AdminRefs order8s, alternatives;
    if (worldCount == 0) {
        log->Log(XLOG_PROGRESS, "Warning: The cluster database holds no world record (no address data); the geocoding "
                                "block lists no country.");
    } else {
        const DbWorld world = *worlds.get();
        // With export zones the areas come from the zones; without them the countries of the world
        // record are walked one by one, and there a country that does not load stops the export.
        if (!m_zones->empty()) {
            std::vector<DbExportZone> zones;
            for (uint32_t z : *m_zones)
                zones.emplace_back(int32_t(z));
            world.CollectCountryAreas(zones, order8s, true);
            world.CollectCountryAreas(zones, alternatives, false);
        } else {
            for (const auto& countryRef : world.m_countries) {
                DbAdministrative country;
                if (!load(countryRef, country)) {
                    log->Log(XLOG_ERROR,
                             "ERROR: Geocoding block cannot be written: the world lists the missing "
                             "country record %u!",
                             countryRef.getOid());
                    return false;
                }
                country.CollectOrder8Descendants(order8s);
                country.CollectAlternativeDescendants(alternatives);
            }
        }
    }

    std::vector<std::vector<uint8_t>> records;
    // Countries already exported, by object id.
    std::set<oid_t> done;
    // The street writers of every country read the network from one copy in memory.
    if (order8s.GetSize() > 0)
        StartNetworkRead();
    // One pass exports one country. With municipalities of the countries A, B, A, C the first pass
    // takes both of A and leaves B, C; the next takes B, the last C. Country records thus follow
    // the first appearance in the list. A country with alternative areas but no municipality here
    // gets no record.
    while (order8s.GetSize() > 0) {
        // The country of the first municipality; its municipalities in their order.
        const dbReference<DbAdministrative> country = DbAdministrative::GetCountryArea(order8s.GetAt(0));
        // The pass takes out all municipalities of its country, so a country that turns up again
        // means the grouping failed; stopping here also keeps the loop from running on without
        // progress.
        if (country.isNull() || !done.insert(country.getOid()).second) {
            log->Log(XLOG_ERROR,
                     "ERROR: Geocoding block cannot be written: the municipality %u has no country above it!",
                     order8s.GetAt(0).getOid());
            return false;
        }
        DbAdministrative::AdminRefs mine, rest;
        for (int i = 0; i < order8s.GetSize(); ++i) {
            // Add keeps the list order in both halves, and the cluster order in the file follows
            // from it.
            const auto& r = order8s.GetAt(i);
            (DbAdministrative::GetCountryArea(r) == country ? mine : rest).Add(r);
        }
        std::vector<uint8_t> record;
        if (!ExportCountry(country, mine, alternatives, record))
            return false;
        records.push_back(std::move(record));
        order8s.RemoveAll();
        for (int i = 0; i < rest.GetSize(); ++i)
            order8s.Add(rest.GetAt(i));
    }
    std::vector<uint8_t> world;
    std::string reason;
    if (!AssembleWorld(records, world, reason)) {
        log->Log(XLOG_ERROR, "ERROR: Geocoding block cannot be written: world record: %s!", reason.c_str());
        return false;
    }
    uint32_t offset = 0;
    if (!WriteBytes(world, offset)) {
        log->Log(XLOG_ERROR, "ERROR: Geocoding block cannot be written: the world record cannot be written!");
        return false;
    }
    // Set last, once the record is in the file: this section is how the caller finds the block.
    worldSection = QVFSection(offset, uint32_t(world.size()));
    return true;
}

// Appends bytes at the current file position and returns that position as offset. Offsets are
// stored in 32 bits, so a start beyond 4 GiB is refused. Empty input succeeds and still yields the
// position; a write that stores fewer bytes than asked counts as failed.
bool GeocodingExporter::WriteBytes(const std::vector<uint8_t>& bytes, uint32_t& offset)
{
    uint64_t pos = 0;
    uint32_t written = 0;
    if (m_file->GetPosition(pos) != kStreamOk || pos > 0xFFFFFFFFull)
        return false;
    offset = uint32_t(pos);
    if (bytes.empty())
        return true;
    return m_file->Write(bytes.data(), uint32_t(bytes.size()), written) == kStreamOk && written == bytes.size();
}

// Exports one country. Its record holds the results of the earlier steps (TMC table, rectangle,
// index root, name-index sections), so it is built last and returned instead of written; the
// caller places it in the world record.
bool GeocodingExporter::ExportCountry(const dbReference<DbAdministrative>& countryRef,
                                      const DbAdministrative::AdminRefs& order8s,
                                      const DbAdministrative::AdminRefs& alternatives, std::vector<uint8_t>& record)
{
    XLogger* log = XLogger::Instance();
    Country c;
    c.m_ref = countryRef;
    std::string reason;
    // Captures c by reference, so a message shows the country's name as known at the time of the
    // failure.
    auto fail = [&](const std::string& where) {
        log->Log(XLOG_ERROR, "ERROR: Geocoding block cannot be written: country %s, %s!", c.m_name.c_str(),
                 where.c_str());
        return false;
    };
    // Until the area record is loaded, messages identify the country by its object id.
    c.m_name = std::to_string(countryRef.getOid());
    if (!load(countryRef, c.m_area) || !c.m_area.IsCountry())
        return fail("the country record is missing");
    c.m_name = FirstNameOf(c.m_area);
    dbReference<DbCountryCode> codeRef;
    c.m_area.GetCountryCode(codeRef);
    if (!load(c.m_area.m_country, c.m_context.m_country) || codeRef.isNull() || !load(codeRef, c.m_code))
        return fail("its country or country-table record is missing");
    // The id from the country table, not the object id, is what the regional settings, the
    // city-name items and the name indexes work with.
    c.m_context.m_countryId = c.m_code.m_id;
    c.m_context.m_statistics = &m_statistics;
    const RegionalSettingsFI& settings = RegionalSettingsManagerFI::Instance().GetSettings(c.m_code.m_id);
    c.m_defaultLanguage = settings.GetDefaultLanguage();
    // Set when a name differs in language from the country's default; it goes into the flags of
    // the country record.
    bool languageFlag = false;
    if (!c.m_area.m_administrativeCluster.isNull()) {
        languageFlag = HasNamesInOtherLanguage(c.m_area.m_administrativeCluster, c.m_defaultLanguage);
    } else {
        // A country outside the clusters: its own names decide.
        for (const auto& n : c.m_area.m_names) {
            DbString s;
            if (load(n, s) && s.m_languageCode != c.m_defaultLanguage)
                languageFlag = true;
        }
    }

    // The TMC part: the location data of the country's exported location tables go to the file
    // before its clusters; the table pointing to them goes into the country record ({0, 0} with
    // the TMC part off or without an exported table).
    std::vector<uint8_t> tmcTable;
    TMCExporter tmc;
    tmc.SetOutputFile(m_file);
    tmc.SetExportZones(*m_zones);
    // The TMC size is taken from the file position before and after the export. The table returned
    // in tmcTable is not part of it, as it goes into the country record.
    uint64_t tmcStart = 0, tmcEnd = 0;
    m_file->GetPosition(tmcStart);
    tmc.Export(tmcTable, codeRef, m_tmcPart, m_payTmc, m_caLiteAlias);
    if (!tmc.Ok())
        return fail("TMC part: " + tmc.Error());
    m_file->GetPosition(tmcEnd);
    m_tmcBytes += tmcEnd - tmcStart;

    std::vector<ClusterRef> clusters;
    if (!CollectAdministrativeClusters(order8s, clusters, reason))
        return fail(reason);
    // The parts are pending for the first country only. Later countries find the list empty and go
    // on using the cache finished then, or null if a part failed.
    if (!m_networkParts.empty())
        Network();
    c.m_context.m_network = m_network.get();
    log->Log(XLOG_PROGRESS, "Exporting next Country:");
    log->Log(XLOG_PROGRESS, "# of referenced order8s %i.", order8s.GetSize());
    log->Log(XLOG_PROGRESS, "# of referenced administrative clusters %i.", int(clusters.size()));
    // The city-name and postal-code collectors of the country, filled by the cluster writers.
    c.m_longHaul = m_longHaul;
    CityIndexItemCollector cities, zips;

    std::vector<ClusterInfo> infos;
    // Low x, low y, high x, high y. All four zero means that no rectangle has been found yet.
    int32_t countryRect[4] = {0, 0, 0, 0};
    // The country rectangle: the union of the clusters' rectangles that are not all zero.
    if (!ExportAdministrativeClusters(clusters, c, cities, zips, infos, countryRect, reason))
        return fail(reason);
    // The country's alternative clusters, in the order of the list of all alternative areas (their
    // positions in it numbered in the progress lines), built and checked like the others.
    std::vector<ClusterRef> alternativeClusters;
    std::vector<int> alternativePositions;
    for (int i = 0; i < alternatives.GetSize(); ++i) {
        const dbReference<DbAdministrative> countryOf = DbAdministrative::GetCountryArea(alternatives.GetAt(i));
        if (countryOf.isNull())
            return fail("the alternative area " + std::to_string(alternatives.GetAt(i).getOid()) +
                        " has no country above it");
        if (countryOf != countryRef)
            continue;
        DbAdministrative area;
        if (!load(alternatives.GetAt(i), area))
            return fail("the alternative area " + std::to_string(alternatives.GetAt(i).getOid()) + " is missing");
        // A null cluster reference is passed on as it is; BuildAlternativeCluster refuses it with
        // a message.
        alternativeClusters.push_back(area.m_administrativeCluster);
        alternativePositions.push_back(i);
    }
    // Uses the same infos as the first call, so both kinds of clusters share one index and their
    // ids must differ. Alternative clusters deliver neither a rectangle nor postal codes:
    // countryRect and zips stay as the regular clusters left them.
    if (!ExportAdministrativeClusters(alternativeClusters, c, cities, zips, infos, countryRect, reason,
                                      &alternativePositions))
        return fail(reason);

    GeoExportFlags flags{uint8_t(languageFlag ? 1 : 0), 0};
    WorldCountryExporter country(countryRef, flags, c.m_context, c.m_code);
    uint32_t height = 0, root = 0;
    // Has to follow both cluster exports, because the index entries need the file offsets that are
    // assigned when the clusters are written.
    if (!BuildAdministrativeClusterIndex(infos, height, root, reason))
        return fail("administrative-cluster index: " + reason);
    country.SetIndex(height, root);
    // The city-name index, the zip index with the extended postal codes and, in countries with
    // states, one city-name index per state.
    CountryNameIndexInput input;
    input.m_countryArea = countryRef;
    input.m_countryId = c.m_code.m_id;
    input.m_iso3 = c.m_name;
    input.m_extendedZipsOfGreatBritain = m_extendedZipsOfGreatBritain;
    if (m_zones != nullptr)
        input.m_exportZones = *m_zones;
    GeocodingNameIndexWriter writer(m_nameIndexStatistics);
    CountryNameIndexSections sections;
    if (!WriteCountryNameIndexes(writer, cities, zips, input, m_file, sections, reason))
        return fail(reason);
    // Codes too long for the index join the left-out street and city names in one count, which
    // LogBlockLine passes to the run summary.
    m_statistics.m_leftOutNameKeys += sections.m_extendedZips.m_tooLong;
    country.SetCityIndex(sections.m_city);
    country.SetZipIndex(sections.m_zip);
    for (const StateIndexSection& state : sections.m_states)
        country.AddStateIndex(state.m_abbreviation, state.m_section);
    if (!country.Export(tmcTable, countryRect, record, reason))
        return fail("country record: " + reason);
    ++m_countries;
    return true;
}

// Lists the clusters to write: for each municipality its own, then those of its parents upward. If
// M1 (cluster 10) lies in a district (20) of a state (30), the list gets 10, 20, 30; M2 (cluster
// 11) of the same district adds just 11, because the walk meets 20 and stops.
bool GeocodingExporter::CollectAdministrativeClusters(const DbAdministrative::AdminRefs& order8s,
                                                      std::vector<ClusterRef>& out, std::string& reason)
{
    out.clear();
    for (int i = 0; i < order8s.GetSize(); ++i) {
        DbAdministrative area;
        if (!load(order8s.GetAt(i), area))
            return FailGeocoding(reason,
                                 "the municipality " + std::to_string(order8s.GetAt(i).getOid()) + " is missing");
        DbOrder8 order8;
        if (!area.IsOrder8() || !load(area.m_order8, order8))
            return FailGeocoding(reason, "the municipality " + std::to_string(order8s.GetAt(i).getOid()) + " (" +
                                             FirstNameOf(area) + ") has no order-8 record");
        ClusterRef own = area.m_administrativeCluster;
        // BuildAdministrativeCluster refuses a cluster holding an alternative area, so an
        // alternative area with children is represented by the cluster of its first child. The
        // walk upward still starts at the area's own parent.
        if (area.IsAlternative() && !area.m_childs.empty()) {
            DbAdministrative child;
            if (!load(area.m_childs[0], child))
                return FailGeocoding(reason, "the first child of " + FirstNameOf(area) + " is missing");
            own = child.m_administrativeCluster;
        }
        if (own.isNull())
            return FailGeocoding(reason, "the municipality " + FirstNameOf(area) + " has no administrative cluster");
        // Added without looking for a duplicate: municipalities are expected to have different
        // clusters. The same cluster listed twice would later be refused by the cluster index,
        // which accepts an id once.
        out.push_back(own);
        // Up the parents: a cluster met again ends the walk unless it is the child's own.
        ClusterRef childCluster = own;
        // Starts with the municipality itself, so a parent chain that closes into a ring is
        // reported instead of being followed forever.
        std::set<oid_t> seen{order8s.GetAt(i).getOid()};
        dbReference<DbAdministrative> parentRef = area.m_parent;
        while (!parentRef.isNull()) {
            if (!seen.insert(parentRef.getOid()).second)
                return FailGeocoding(reason, "the parents of " + FirstNameOf(area) + " come back to the area " +
                                                 std::to_string(parentRef.getOid()));
            DbAdministrative parent;
            if (!load(parentRef, parent))
                return FailGeocoding(reason, "the parent " + std::to_string(parentRef.getOid()) + " of " +
                                                 FirstNameOf(area) + " is missing");
            const ClusterRef pc = parent.m_administrativeCluster;
            // The import clusters the areas below a country, not the country itself.
            if (pc.isNull() && parent.IsCountry() && parent.m_parent.isNull())
                break;
            if (pc.isNull())
                return FailGeocoding(reason, "the area " + FirstNameOf(parent) + " has no administrative cluster");
            // Parents may share a cluster with their child: then it is found once, equals
            // childCluster, and the walk goes on without adding it. Found once but different from
            // childCluster, it was added by an earlier walk that also went on to the areas above
            // it, so this one can stop.
            const size_t found = size_t(std::count(out.begin(), out.end(), pc));
            if (found > 1)
                return FailGeocoding(reason, "the cluster of " + FirstNameOf(parent) + " is listed twice");
            if (found == 0) {
                out.push_back(pc);
            } else if (pc != childCluster) {
                break;
            }
            childCluster = pc;
            parentRef = parent.m_parent;
        }
    }
    return true;
}

// Keeps the answer per cluster and language. The cache has no lock, so it is used while a country
// is being prepared; the cluster builders on the workers call NamesInOtherLanguage directly.
bool GeocodingExporter::HasNamesInOtherLanguage(const ClusterRef& ref, uint8_t language)
{
    auto& byLanguage = m_languageCache[ref.getOid()];
    const auto it = byLanguage.find(language);
    if (it != byLanguage.end())
        return it->second;
    const bool other = NamesInOtherLanguage(ref, language);
    byLanguage[language] = other;
    return other;
}

// Looks through the names of the cluster's areas until one has another language. Areas and strings
// that do not load are passed over, and a cluster that does not load gives false; reporting the
// missing record is left to the cluster builders.
bool GeocodingExporter::NamesInOtherLanguage(const ClusterRef& ref, uint8_t language)
{
    bool other = false;
    DbAdministrativeCluster cluster;
    if (load(ref, cluster)) {
        // The break below leaves just the loop over one area's names; the test of other ends the
        // loop over the areas.
        for (size_t i = 0; i < cluster.m_administratives.size() && !other; ++i) {
            DbAdministrative a;
            if (!load(cluster.m_administratives[i], a))
                continue;
            for (const auto& n : a.m_names) {
                DbString s;
                if (load(n, s) && s.m_languageCode != language) {
                    other = true;
                    break;
                }
            }
        }
    }
    return other;
}

// Builds the clusters, on workers where possible, and takes the results over in list order, adding
// to infos, the collectors and countryRect. alternatives is null for regular clusters; otherwise
// it selects the alternative builder and must hold one position per cluster, as it is indexed in
// step with the list.
bool GeocodingExporter::ExportAdministrativeClusters(const std::vector<ClusterRef>& clusters, Country& country,
                                                     CityIndexItemCollector& cities, CityIndexItemCollector& zips,
                                                     std::vector<ClusterInfo>& infos, int32_t countryRect[4],
                                                     std::string& reason, const std::vector<int>* alternatives)
{
    XLogger* log = XLogger::Instance();
    // All that a builder produces for one cluster, kept until its turn to be written. Builders
    // touch nothing else that can change, so they need no locks among themselves.
    struct Built {
        bool ok = false;
        std::string reason;
        bool readFailed = false;
        std::string readError;
        std::vector<uint8_t> bytes;
        ClusterInfo info;
        int32_t rect[4] = {0, 0, 0, 0};
        GeocodingStatistics statistics;
        // Messages logged during the build are held back and replayed at the cluster's turn, so
        // the log reads the same whatever order the workers finish in.
        XLogCapture::Lines log;
        // The cluster's items, handed to the country's collectors in cluster order.
        std::unique_ptr<CityIndexItemCollector> cities = std::make_unique<CityIndexItemCollector>();
        std::unique_ptr<CityIndexItemCollector> zips = std::make_unique<CityIndexItemCollector>();
    };
    // Each cluster's language flag is found by its builder (the list names every cluster once).
    const uint8_t language = country.m_defaultLanguage;
    WorkerPool& pool = m_pool != nullptr ? *m_pool : WorkerPool::Shared();
    std::unique_ptr<ClusterReaders> readers;
    ProDatabase* db = DbAdministrativeCluster::GetDatabase();
    // Separate readers are set up when there are workers, more than one cluster and a read-only
    // database. Without usable readers the builders read directly.
    if (pool.Threads() > 0 && clusters.size() > 1 && db != nullptr && db->isReadOnly()) {
        readers = std::make_unique<ClusterReaders>(*db, pool.Threads());
        if (!readers->Usable())
            readers.reset();
    }
    // Sized once, before work is queued: the builders hold references to their elements, which a
    // later reallocation would invalidate.
    std::vector<Built> results(clusters.size());
    bool ok = true;
    // The call for alternative clusters starts from the rectangle the regular clusters left, and
    // must not mistake it for an empty one.
    bool haveRect = countryRect[0] != 0 || countryRect[1] != 0 || countryRect[2] != 0 || countryRect[3] != 0;
    // Takes over one finished cluster. It changes the file, the statistics and the country's
    // collectors without a lock, so it has to run for one cluster at a time and in list order.
    auto write = [&](size_t i) {
        Built& b = results[i];
        // After the first failure the remaining results are dropped: nothing more is written, and
        // reason keeps the first error.
        if (!ok)
            return;
        // Replayed before the outcome is tested, so the messages of a failed cluster are not lost.
        log->Replay(b.log);
        // Tested before ok: when reading broke off, the builder may not have come to its end, and
        // the reader's error text is the one that explains the failure.
        if (b.readFailed) {
            reason = "administrative cluster " + std::to_string(clusters[i].getOid()) +
                     ": the cluster database cannot be read: " + b.readError;
            ok = false;
            return;
        }
        if (!b.ok) {
            reason = b.reason;
            ok = false;
            return;
        }
        m_statistics.AddAll(b.statistics);
        for (const CityIndexItem* item : b.cities->GetItems())
            cities.Add(*item);
        for (const CityIndexItem* item : b.zips->GetItems())
            zips.Add(*item);
        // Also fills in the cluster's file offset, which the builder could not know. The info must
        // therefore be added to infos after this call.
        if (!WriteBytes(b.bytes, b.info.m_clusterOffset)) {
            reason = std::string(alternatives != nullptr ? "alternative" : "administrative") + " cluster " +
                     std::to_string(b.info.m_clusterId) + ": cannot be written";
            ok = false;
            return;
        }
        if (alternatives != nullptr) {
            if ((*alternatives)[i] % 100 == 0)
                log->Log(kLogCount, "%i alternative clusters exported.", (*alternatives)[i]);
        } else if (i % 100 == 0) {
            log->Log(kLogCount, "%i clusters exported.", int(i));
        }
        const int32_t* r = b.rect;
        if (r[0] != 0 || r[1] != 0 || r[2] != 0 || r[3] != 0) {
            // The first rectangle is copied rather than merged: joined with the zeros, {10, 20,
            // 30, 40} would become {0, 0, 30, 40}.
            if (!haveRect) {
                std::copy(r, r + 4, countryRect);
                haveRect = true;
            } else {
                countryRect[0] = std::min(countryRect[0], r[0]);
                countryRect[1] = std::min(countryRect[1], r[1]);
                countryRect[2] = std::max(countryRect[2], r[2]);
                countryRect[3] = std::max(countryRect[3], r[3]);
            }
        }
        infos.push_back(b.info);
        // Releases the cluster's bytes and items at once, so memory holds results still waiting
        // for their turn and not the whole country.
        b = Built();
    };
    const Country& shared = country;
    OrderedWork pipeline(pool);
    // A failure seen here stops the queueing; clusters already queued are ignored by write.
    for (size_t i = 0; i < clusters.size() && ok; ++i) {
        const bool alternative = alternatives != nullptr;
        auto build = [&readers, &shared, &ref = clusters[i], language, alternative, &out = results[i]]() {
            XLogCapture capture;
            auto run = [&] {
                const bool flag = NamesInOtherLanguage(ref, language);
                out.ok = alternative ? BuildAlternativeCluster(ref, shared, flag, out.statistics, *out.cities,
                                                               out.bytes, out.info, out.reason)
                                     : BuildAdministrativeCluster(ref, shared, flag, out.statistics, *out.cities,
                                                                  *out.zips, out.bytes, out.info, out.rect, out.reason);
            };
            if (readers)
                out.readFailed = !readers->Read(run, out.readError);
            else
                run();
            out.log = capture.TakeLines();
        };
        pipeline.Add(build, [&write, i] { write(i); }, !readers);
    }
    // Waits for the queued work. The tasks refer to local variables of this method, so it may not
    // return earlier.
    pipeline.Finish();
    return ok;
}

// The city-name items of an area; its keys too long for the index are reported as left out.
bool GeocodingExporter::CollectCityItems(CityIndexItemCollector& cities, const dbReference<DbAdministrative>& area,
                                         const Country& country, const std::string& where,
                                         GeocodingStatistics& statistics, std::string& reason)
{
    std::vector<LeftOutCityKey> leftOut;
    if (!CollectCityIndexItems(cities, area, country.m_context.m_countryId, country.m_longHaul, reason, &leftOut))
        return false;
    // A key that is too long does not fail the export; it is reported and counted in the builder's
    // own statistics, and the area's other names stay in the index.
    for (const LeftOutCityKey& k : leftOut)
        ReportLeftOutNameKey(&statistics, where + ", area", k.name, k.bytes, "city-name indexes");
    return true;
}

// Builds a regular cluster in memory: one record per area, in the order of m_administratives, then
// street indexes and units. It runs on workers, so its results go to the parameters and it leaves
// the shared country alone. rect stays all zero for a cluster without a municipality.
bool GeocodingExporter::BuildAdministrativeCluster(const ClusterRef& ref, const Country& sharedCountry,
                                                   bool multiLanguage, GeocodingStatistics& statistics,
                                                   CityIndexItemCollector& cities, CityIndexItemCollector& zips,
                                                   std::vector<uint8_t>& bytes, ClusterInfo& info, int32_t rect[4],
                                                   std::string& reason)
{
    // A copy, because other builders read the original at the same time; the next line directs the
    // counting to this cluster's statistics.
    Country country = sharedCountry;
    country.m_context.m_statistics = &statistics;
    DbAdministrativeCluster cluster;
    if (ref.isNull() || !load(ref, cluster))
        return FailGeocoding(reason, "the administrative cluster " + std::to_string(ref.getOid()) + " is missing");
    const std::string where = "administrative cluster " + std::to_string(cluster.m_clusterId);
    // Unit records store the cluster id in two bytes, as CheckOrder8Cluster reads it back, so a
    // larger id would be cut off.
    if (cluster.m_clusterId < 0 || cluster.m_clusterId > 0xFFFF)
        return FailGeocoding(reason, where + ": the id is above 65,535");
    if (cluster.m_containsAlternativeAdministrative)
        return FailGeocoding(reason, where + ": a cluster of municipalities marked as holding an alternative area");
    AdminClusterExporter writer;
    writer.Init(cluster, multiLanguage);
    NameIndexItems<StreetIndexItem> items; // the streets of the cluster's units
    DbAdministrative::UnitRefs checkedUnits;
    std::vector<NameIndexItems<LocalStreetIndexItem>> checkedItems; // of each of checkedUnits
    const DbCountry& dbCountry = country.m_context.m_country;
    for (size_t i = 0; i < cluster.m_administratives.size(); ++i) {
        const dbReference<DbAdministrative> areaRef = cluster.m_administratives[i];
        DbAdministrative area;
        const std::string record = where + ", record " + std::to_string(i);
        if (!load(areaRef, area))
            return FailGeocoding(reason, record + ": the area " + std::to_string(areaRef.getOid()) + " is missing");
        const std::string named = record + " (" + FirstNameOf(area) + ")";
        std::vector<uint8_t> bytesOf, head, data;
        std::string why;
        bool ok = true;
        if (area.IsAlternative()) {
            return FailGeocoding(reason, named + ": an alternative area in a regular cluster");
        } else if (area.IsOrder8()) {
            DbAdministrative::UnitRefs units;
            area.CollectOrder8SmallestUnits(areaRef, units);
            // A street index over the whole municipality is built if the country asks for it, the
            // area is not anonymous, and it has more than kStreetIndexUnits units; exactly that
            // number is not enough.
            const bool index = !area.m_isAnonymouse && dbCountry.m_streetIndexOnOrder8 &&
                               uint32_t(units.GetSize()) > AdministrativeExporter::kStreetIndexUnits;
            // The flag applies to the whole cluster: once an area sets it, it stays set for the
            // areas that follow. It has to be set before the exporter receives the flags.
            if (index)
                writer.Flags().m_streetIndex = 1;
            rect[0] = area.m_rect.lowX();
            rect[1] = area.m_rect.lowY();
            rect[2] = area.m_rect.highX();
            rect[3] = area.m_rect.highY();
            Order8Exporter order8(areaRef, writer.Flags(), country.m_context);
            // Order8Exporter appends to the units already in the writer, so this marks where the
            // area's own units begin.
            const size_t firstUnit = writer.Units().size();
            ok = order8.Export(bytesOf, head, data, writer.Units(), items, index, why);
            // CheckOrder8Cluster looks at record 0, so just the first area's units and their local
            // streets are kept. The street items are moved out, which leaves m_local empty in the
            // writer and saves a copy.
            if (ok && i == 0) {
                checkedUnits = order8.Units();
                for (size_t k = firstUnit; k < writer.Units().size(); ++k)
                    checkedItems.push_back(std::exchange(writer.Units()[k].m_local, {}));
            }
            // Its names (unless the country's built-up areas are its cities) and its postal codes.
            if (ok && !dbCountry.m_builtUpAreCities)
                ok = CollectCityItems(cities, areaRef, country, record, statistics, why);
            if (ok)
                ok = CollectZipIndexItems(zips, areaRef, country.m_longHaul, why);
        } else if (area.IsCountry()) {
            CountryExporter own(areaRef, writer.Flags(), country.m_context);
            ok = own.Export(bytesOf, why);
        } else {
            // The record kind depends on the cluster, not on the area: a general area in a cluster
            // with a municipality is written with its units, any other without them.
            const uint8_t kind = cluster.m_containsOrder8 ? OnBAdministrative::kKindGeneralWithUnits
                                                          : OnBAdministrative::kKindGeneral;
            bool index = false;
            if (kind == OnBAdministrative::kKindGeneralWithUnits) {
                DbAdministrative::UnitRefs units;
                area.CollectSmallestUnits(areaRef, units);
                index = !area.m_isAnonymouse && dbCountry.m_streetIndexOnBuiltUp &&
                        uint32_t(units.GetSize()) > AdministrativeExporter::kStreetIndexUnits;
                if (index)
                    writer.Flags().m_streetIndex = 1;
            }
            GeneralAdministrativeExporter general(areaRef, writer.Flags(), country.m_context);
            ok = general.Export(kind, bytesOf, head, data, items, index, why);
            if (ok && kind == OnBAdministrative::kKindGeneralWithUnits &&
                CollectsBuiltUpAreaNames(area, country.m_context.m_countryId))
                ok = CollectCityItems(cities, areaRef, country, record, statistics, why);
        }
        if (!ok)
            return FailGeocoding(reason, named + ": " + why);
        // Added once per area, with head and data possibly empty. A record's position in the
        // writer must equal the area's position in the cluster, because unit records refer to
        // their area by that index.
        writer.AddAdministrativeRecord(std::move(bytesOf));
        writer.AddIndexData(std::move(data));
        writer.AddIndexHead(std::move(head));
    }
    if (!writer.Export(reason))
        return FailGeocoding(reason, where + ": " + reason);
    statistics.m_clusterBytes += writer.GetRecordsEnd();
    statistics.m_clusterSizes.Add(int32_t(writer.GetTotalSize()));
    statistics.m_adminsPerCluster.Add(int32_t(writer.GetRecordCount()));
    // The offset is still missing from info here; write sets it when the cluster goes to the file.
    bytes = writer.Bytes();
    info.m_clusterId = uint32_t(cluster.m_clusterId);
    info.m_clusterLength = writer.GetTotalSize();
    info.m_unitLength = writer.GetUnitSize();
    info.m_indexLength = writer.GetIndexSize();
    // Applied to the finished bytes before the check, so that a test can change them and see
    // whether the check notices.
    const DamageHook damage("geocoding");
    damage(bytes.data(), uint32_t(bytes.size()));
    if (cluster.m_containsOrder8 && !CheckOrder8Cluster(cluster, bytes, info, checkedUnits, checkedItems, reason))
        return FailGeocoding(reason, where + ": " + reason);
    return true;
}

// Reads a finished cluster back and compares its first record, that record's units and their local
// street indexes with the database and the items the writer collected. Lengths are tested before
// the bytes behind them are read, so a wrong offset ends in a message and not in a read past the
// buffer.
bool GeocodingExporter::CheckOrder8Cluster(const DbAdministrativeCluster& cluster, const std::vector<uint8_t>& bytes,
                                           const ClusterInfo& info, const DbAdministrative::UnitRefs& units,
                                           const std::vector<NameIndexItems<LocalStreetIndexItem>>& unitItems,
                                           std::string& reason)
{
    if (bytes.empty() || (bytes[0] & OnBAdminCluster::kAlternative) != 0)
        return FailGeocoding(reason, "check: the cluster is marked alternative");
    DbAdministrative first;
    if (cluster.m_administratives.empty() || !load(cluster.m_administratives[0], first) || !first.IsOrder8())
        return FailGeocoding(reason, "check: the first area of a cluster with a municipality is no municipality");
    std::vector<uint32_t> offsets;
    const uint32_t size = uint32_t(bytes.size());
    if (!OnBAdminCluster::GetRecordOffsets(bytes.data(), size, offsets) || offsets.empty())
        return FailGeocoding(reason, "check: the offset table does not read back");
    const uint8_t* record = bytes.data() + offsets[0];
    // The bytes from the start of record 0 to the end of the cluster; the next test makes sure
    // that the two-byte unit count lies within them.
    const uint32_t available = size - offsets[0];
    if (available < OnBAdministrative::kUnitTablePos + 2 || OnBAdministrative::GetKind(record) != OnBAdministrative::kKindOrder8)
        return FailGeocoding(reason, "check: record 0 is not of kind 2");
    const uint32_t n = BitMaskAccessor::GetU16(record + OnBAdministrative::kUnitTablePos);
    if (n != uint32_t(units.GetSize()) || unitItems.size() != size_t(units.GetSize()))
        return FailGeocoding(reason, "check: record 0 counts " + std::to_string(n) + " units instead of " +
                                         std::to_string(units.GetSize()));
    if (info.m_clusterId != uint32_t(cluster.m_clusterId) || info.m_unitLength > size)
        return FailGeocoding(reason, "check: the cluster's id or unit length is wrong");
    const uint8_t* table = record + OnBAdministrative::kUnitTablePos;
    // The units are the last part of the cluster: with a length of 5000 and 1200 bytes of units
    // they start at 3800. The test of m_unitLength above keeps the difference from going below
    // zero.
    const uint32_t unitsAt = info.m_clusterLength - info.m_unitLength;
    if (n > 0 && available < OnBAdministrative::kUnitTablePos + QVFOffsetArrayExporter::StoredSize(n, false))
        return FailGeocoding(reason, "check: the unit table passes the cluster");
    for (uint32_t k = 0; k < n; ++k) {
        const std::string unit = "check: unit " + std::to_string(k);
        // Table entries are relative to the start of the units part: with that part at 3800, an
        // entry of 150 gives a record at byte 3950.
        const uint32_t at = unitsAt + QVFOffsetArrayExporter::GetOffset24(table, k);
        if (at + OnBSmallestUnit::kZipPos + 1 > size)
            return FailGeocoding(reason, unit + ": its record passes the cluster");
        const uint8_t* u = bytes.data() + at;
        // Its area: the municipality or an area below it, in this cluster.
        DbSmallestUnit dbUnit;
        if (!load(units.GetAt(int(k)), dbUnit))
            return FailGeocoding(reason, unit + ": the record is missing");
        const auto own = std::find(cluster.m_administratives.begin(), cluster.m_administratives.end(),
                                   dbUnit.m_administrative);
        // A unit record begins with its cluster id (bytes 0 and 1) and its area's index in the
        // cluster (bytes 2 and 3). The test for end() comes before the index is computed from the
        // iterator.
        if (BitMaskAccessor::GetU16(u) != info.m_clusterId || own == cluster.m_administratives.end() ||
            BitMaskAccessor::GetU16(u + 2) != uint32_t(own - cluster.m_administratives.begin()))
            return FailGeocoding(reason, unit + ": its area's cluster id or index reads back wrong");
        // Its local street index finds every street of the unit once (the items the unit's
        // writer collected from its street analysis).
        const NameIndexItems<LocalStreetIndexItem>& local = unitItems[k];
        std::string why;
        const uint32_t headAt = BitMaskAccessor::GetU32(u + 4);
        const uint32_t headLength = BitMaskAccessor::GetU16(u + 8);
        // A unit without streets must have a zero section; a leftover offset or length would send
        // a reader to bytes that are no index.
        if (local.Size() == 0) {
            if (headAt != 0 || headLength != 0)
                return FailGeocoding(reason, unit + ": a local street index without streets");
            continue;
        }
        // The head has to end before the units begin. The sum is made in 64 bits, as a bad offset
        // near the 32-bit limit could otherwise wrap round and pass.
        if (headLength == 0 || uint64_t(headAt) + headLength > unitsAt)
            return FailGeocoding(reason, unit + ": the local street index section is wrong");
        // The block has two pieces: the head and everything from its end to the units. With a head
        // of 300 bytes at 2000 and units at 3800, the second piece is the 1500 bytes from 2300 on.
        const OnBNameIndexBlock block{bytes.data() + headAt, headLength, bytes.data() + headAt + headLength,
                                      unitsAt - headAt - headLength};
        OnBNameIndexResolver resolver(&OnBLocalStreetIndexDataNode::GetSize);
        OnBNameIndexResolver::ExternalNodesProviderMemory provider(block);
        for (const LocalStreetIndexItem& item : local.Items()) {
            OnBTreeSearchState state;
            // Exactly one hit is required, so both a street that is missing and one that is stored
            // twice are caught.
            if (resolver.StartSearch(item.GetName(), block, provider, state) != 1)
                return FailGeocoding(reason,
                                     unit + ": the street \"" + std::string(item.GetName()) + "\" is not found once");
            const std::vector<uint8_t> node(state.GetHit(0), state.GetHit(0) + state.GetHitSize(0));
            if (!item.VerifyDataNode(node, &why))
                return FailGeocoding(reason, unit + ": the street \"" + std::string(item.GetName()) + "\": " + why);
        }
    }
    return true;
}

// Builds the cluster of a single alternative area. Its bytes are put together here without
// AdminClusterExporter: a flag byte, the area's record, then head and data of its street index. It
// has no units part, hence the unit length 0.
bool GeocodingExporter::BuildAlternativeCluster(const ClusterRef& ref, const Country& sharedCountry, bool multi,
                                                GeocodingStatistics& statistics, CityIndexItemCollector& cities,
                                                std::vector<uint8_t>& bytes, ClusterInfo& info, std::string& reason)
{
    Country country = sharedCountry;
    country.m_context.m_statistics = &statistics;
    DbAdministrativeCluster cluster;
    if (ref.isNull() || !load(ref, cluster))
        return FailGeocoding(reason, "the alternative cluster " + std::to_string(ref.getOid()) + " is missing");
    const std::string where = "alternative cluster " + std::to_string(cluster.m_clusterId);
    if (cluster.m_clusterId < 0 || cluster.m_clusterId > 0xFFFF)
        return FailGeocoding(reason, where + ": the id is above 65,535");
    if (cluster.m_containsOrder8 || !cluster.m_containsAlternativeAdministrative ||
        cluster.m_administratives.size() != 1)
        return FailGeocoding(reason, where + ": not a cluster of exactly one alternative area");
    DbAdministrative area;
    if (!load(cluster.m_administratives[0], area) || !area.IsAlternative())
        return FailGeocoding(reason, where + ", record 0: not an alternative area");
    const std::string named = where + ", record 0 (" + FirstNameOf(area) + ")";
    GeoExportFlags flags{uint8_t(multi ? 1 : 0), 0};
    const bool index = area.m_smallestUnits.size() > AlternativeAdminExporter::kStreetIndexUnits;
    AlternativeAdminExporter writer(cluster.m_administratives[0], flags, country.m_context);
    std::vector<uint8_t> record, head, data;
    NameIndexItems<StreetIndexItem> items;
    std::string why;
    if (!writer.Export(record, head, data, items, index, why))
        return FailGeocoding(reason, named + ": " + why);
    // An alternative area's names always go to the city-name index.
    if (!CollectCityItems(cities, cluster.m_administratives[0], country, where + ", record 0", statistics, why))
        return FailGeocoding(reason, named + ": " + why);
    // The flag byte comes first, so everything in the record moves up by one; the fixed positions
    // used below include this byte.
    bytes.assign(1, uint8_t((multi ? OnBAdminCluster::kMultiLanguage : 0) | (index ? OnBAdminCluster::kStreetIndexes : 0) |
                            OnBAdminCluster::kAlternative));
    bytes.insert(bytes.end(), record.begin(), record.end());
    // Counted before the street index is appended, as m_clusterBytes covers the bytes up to the
    // end of the records; m_clusterSizes below takes the full size.
    statistics.m_clusterBytes += bytes.size();
    if (head.empty() && !data.empty())
        return FailGeocoding(reason, named + ": street-index data without a head");
    if (head.size() > QVFSection::kMaxLength)
        return FailGeocoding(reason, named + ": the street-index head is longer than 65,535 bytes");
    // Fills in the head's section at byte 12 of the record, 13 with the flag byte. This must
    // happen before the head is appended, because the current size is the head's offset: after a
    // record of 200 bytes that is 201. Without a head the section stays as the record's writer
    // left it.
    if (!head.empty() && !QVFSection(uint32_t(bytes.size()), uint32_t(head.size())).Write(bytes.data() + 1 + 12))
        return FailGeocoding(reason, named + ": the street-index section does not read back");
    bytes.insert(bytes.end(), head.begin(), head.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    statistics.m_clusterSizes.Add(int32_t(bytes.size()));
    statistics.m_adminsPerCluster.Add(1);
    info.m_clusterId = uint32_t(cluster.m_clusterId);
    info.m_clusterLength = uint32_t(bytes.size());
    info.m_unitLength = 0;
    info.m_indexLength = uint32_t(head.size() + data.size());
    // Check.
    if ((bytes[0] & OnBAdminCluster::kAlternative) == 0 || bytes.size() < 37 ||
        BitMaskAccessor::GetU16(bytes.data() + 35) != area.m_smallestUnits.size())
        return FailGeocoding(reason, named + ": check: the flag or the unit count reads back wrong");
    return true;
}

// Writes the B-tree that leads from a cluster id to the cluster's place in the file, and returns
// its height and root position for the country record. An id used twice is refused, since a search
// could reach just one of the two clusters.
bool GeocodingExporter::BuildAdministrativeClusterIndex(std::vector<ClusterInfo> infos, uint32_t& height,
                                                        uint32_t& root, std::string& reason)
{
    std::vector<KeyValuePair<int32_t, IndexItem>> pairs;
    std::set<uint32_t> ids;
    for (const ClusterInfo& c : infos) {
        if (!ids.insert(c.m_clusterId).second)
            return FailGeocoding(reason, "the cluster id " + std::to_string(c.m_clusterId) + " is written twice");
        IndexItem item;
        item.m_words[0] = c.m_clusterOffset;
        item.m_words[1] = c.m_clusterLength;
        item.m_words[2] = c.m_indexLength;
        item.m_words[3] = c.m_unitLength;
        pairs.emplace_back(int32_t(c.m_clusterId), item);
    }
    // A copy for the check below: Build receives a changeable pointer to the pairs, so their order
    // and content are not relied on afterwards.
    const std::vector<KeyValuePair<int32_t, IndexItem>> written = pairs;
    AdministrativeIdIndexBuilder builder(m_file, kIndexNodeSize, kIndexNodeSize);
    height = builder.Build(pairs.data(), uint32_t(pairs.size()));
    root = builder.GetRootPosition();
    if (!builder.Ok())
        return FailGeocoding(reason, "its nodes cannot be written");
    // Every entry is found again from the root, the nodes read from the file. The cache keeps
    // what it read: a fresh one for every few hundred searches.
    std::unique_ptr<SyncQVFCache> cache;
    for (size_t i = 0; i < written.size(); ++i) {
        // Renewed at entries 0, 256, 512 and so on, which bounds the memory the nodes take.
        if (i % 256 == 0)
            cache = std::make_unique<SyncQVFCache>(m_file);
        OnBBTree<int32_t, kItemSize> tree(*cache);
        tree.Start(OnBCacheRequest(root, kIndexRequestId, kIndexNodeSize), height);
        uint8_t item[kItemSize] = {};
        bool found = false;
        const int32_t key = written[i].m_key;
        // An error from the search and a key that is not there are treated alike: in both cases
        // the entry could not be reached from the root.
        if (tree.Find(key, item, found) != 0 || !found)
            return FailGeocoding(reason, "the cluster id " + std::to_string(key) + " is not found again");
        for (int w = 0; w < 4; ++w)
            if (BitMaskAccessor::GetU32(item + 4 * w) != written[i].m_value.m_words[w])
                return FailGeocoding(reason,
                                     "the entry of the cluster id " + std::to_string(key) + " reads back wrong");
    }
    return true;
}

// Joins the country records into the world record: a leading byte, the table of their offsets,
// then the records in the order of the list.
bool GeocodingExporter::AssembleWorld(const std::vector<std::vector<uint8_t>>& countries, std::vector<uint8_t>& out,
                                      std::string& reason)
{
    // Two bytes plus two per country: 6 for two countries. With records of 300 and 200 bytes the
    // offsets are 0 and 300, counted from the first record.
    const uint64_t tableSize = 2 + 2 * uint64_t(countries.size());
    std::vector<uint32_t> offsets;
    uint64_t sum = 0;
    for (size_t i = 0; i < countries.size(); ++i) {
        // Tests where a record starts, with the table included, against the 16-bit limit. The last
        // record may therefore reach beyond 65,535 as long as its start does not.
        if (sum + tableSize > 0xFFFF)
            return FailGeocoding(reason, "the offset of country record " + std::to_string(i) + " passes 65,535");
        offsets.push_back(uint32_t(sum));
        sum += countries[i].size();
    }
    std::vector<uint8_t> table;
    if (!CondensedOffsetArrayExporter::Export(offsets, 0, true, table))
        return FailGeocoding(reason, "the offset table does not read back");
    out.assign(1, 1);
    out.insert(out.end(), table.begin(), table.end());
    for (const auto& c : countries)
        out.insert(out.end(), c.begin(), c.end());
    return true;
}

void GeocodingExporter::LogBlockLine(uint64_t bytes)
{
    // What the block holds, summed from the distributions the writers counted.
    const uint64_t clusters = m_statistics.m_clusterSizes.TotalCount();
    const uint64_t areas = m_statistics.m_adminsPerCluster.TotalWeight();
    const uint64_t units = m_statistics.m_unitSizes.TotalCount();
    const uint64_t streets = m_statistics.m_streetsPerUnit.TotalWeight();
    XLogger::Instance()->Log(XLOG_USER,
                             "Geocoding block: countries %u, administrative clusters %llu, areas %llu, smallest units "
                             "%llu, streets %llu, %llu bytes (TMC part %llu)",
                             m_countries, static_cast<unsigned long long>(clusters),
                             static_cast<unsigned long long>(areas), static_cast<unsigned long long>(units),
                             static_cast<unsigned long long>(streets), static_cast<unsigned long long>(bytes),
                             static_cast<unsigned long long>(m_tmcBytes));
    RunSummary& summary = RunSummary::Instance();
    summary.Holds(RunSummary::kGeocoding, "countries", m_countries);
    summary.Holds(RunSummary::kGeocoding, "administrative clusters", clusters);
    summary.Holds(RunSummary::kGeocoding, "areas", areas);
    summary.Holds(RunSummary::kGeocoding, "smallest units", units);
    summary.Holds(RunSummary::kGeocoding, "streets", streets);
    // Listed only when a key was left out: the summaries of other runs stay as they were.
    static_assert(VariableKeyLengthTree::kMaxNameLength == 1024, "the summary names the length");
    if (m_statistics.m_leftOutNameKeys != 0)
        summary.LeftOut(RunSummary::kGeocoding, "name-index keys (longer than 1024 bytes)",
                        m_statistics.m_leftOutNameKeys);
}

// Logs the distributions and totals of the run from two sources: m_statistics, merged from the
// cluster builders, has the units, areas and street indexes; m_nameIndexStatistics, filled by the
// country's name-index writer, has the city-name and postal-code trees.
void GeocodingExporter::LogStatistics()
{
    XLogger* log = XLogger::Instance();
    const GeocodingStatistics& s = m_statistics;
    std::string t;
    log->Log(XLOG_PROGRESS, "Smallest geo unit:");
    log->Log(XLOG_PROGRESS, "Smallestunit Cluster sizes distribution: %s.",
             s.m_unitSizes.GetDistribution(t, 10).c_str());
    log->Log(XLOG_PROGRESS, "GuidanceClusterReferences in Smallestunits: %s.",
             s.m_unitClusterRefs.GetDistribution(t, 1).c_str());
    log->Log(XLOG_PROGRESS, "Streets in Smallestunits: %s.", s.m_streetsPerUnit.GetDistribution(t, 1).c_str());
    log->Log(XLOG_PROGRESS, "Total Smallest Unit Clusters size: %i.", int(s.m_totalUnitSize));
    log->Log(XLOG_PROGRESS, "smallestUnitStreetTypeCounter distribution: %s.",
             s.m_unitStreetTypes.GetDistribution(t, 1).c_str());
    // The lookup below works on a copy, so whatever it does to its map, the statistics stay as
    // they were counted.
    IntegerCounterMap streets = s.m_streetsPerUnit;
    log->Log(XLOG_PROGRESS, "Smallestunits without streets: %d", int(streets[0]));
    log->Log(XLOG_PROGRESS, "Order8:");
    log->Log(XLOG_PROGRESS, "Order8 Cluster sizes distribution: %s.", s.m_order8Sizes.GetDistribution(t, 1).c_str());
    log->Log(XLOG_PROGRESS, "Order8 m_smallestUnitCountDistribution: %s.",
             s.m_unitsPerOrder8.GetDistribution(t, 1).c_str());
    log->Log(XLOG_PROGRESS, "Order8 m_totalSmallestUnitSizeDistribution: %s.",
             s.m_order8UnitTotals.GetDistribution(t, 20).c_str());
    log->Log(XLOG_PROGRESS, "Order8 m_totalStreetBlockSizeDistribution: %s.",
             s.m_order8StreetBlocks.GetDistribution(t, 20).c_str());
    log->Log(XLOG_PROGRESS, "StreetExporter m_streetIndexDataNodeDistribution: %s.",
             s.m_streetIndexDataSize.GetDistribution(t, 1).c_str());
    LogNameIndexDistributions(m_nameIndexStatistics);
    log->Log(XLOG_PROGRESS, "Name index m_externalBlocksDistribution of streetname tree: %s.",
             s.m_streetNodeSizes.GetDistribution(t, 50).c_str());
    log->Log(XLOG_PROGRESS, "Global:");
    log->Log(XLOG_PROGRESS, "Administrative m_clusterSizeDistribution: %s.",
             s.m_clusterSizes.GetDistribution(t, 100).c_str());
    log->Log(XLOG_PROGRESS, "Administrative m_administrativePerClusterCountDistribution: %s.",
             s.m_adminsPerCluster.GetDistribution(t, 1).c_str());
    log->Log(XLOG_PROGRESS, "Administrative Clusters size: %i.", int(s.m_clusterBytes));
    // The name indexes: city names and postal codes are built as complete trees, street names
    // as incomplete ones.
    const GeocodingNameIndexStatistics& n = m_nameIndexStatistics;
    log->Log(XLOG_PROGRESS, "Name Index: Number of Nodes.");
    log->Log(XLOG_PROGRESS, "Number of Nodes in incomplete Trees: %d.", int(s.m_streetIncompleteTreeNodes));
    log->Log(XLOG_PROGRESS, "Number of Nodes in complete Trees: %d.", int(n.m_completeTreeNodes));
    LogNameIndexSizes(n);
    log->Log(XLOG_PROGRESS, "Complete size of StreetNameIndex: %d", int(s.m_streetIndexBytes));
    LogNameIndexNodeCounts(n);
    log->Log(XLOG_PROGRESS, "# of InternalNodes in StreetNameIndex: %d", int(s.m_streetInternalNodes));
    log->Log(XLOG_PROGRESS, "# of ExternalNodes in StreetNameIndex: %d", int(s.m_streetExternalNodes));
    log->Log(XLOG_PROGRESS, "# of DataNodes in StreetNameIndex: %d", int(s.m_streetDataNodes));
}
