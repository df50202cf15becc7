/*
 * Selects the area features of a zoom level and builds the class-code query text a flavour can use
 * for that. A scan gets the ids from the flavour's query, reads the records not held yet into a
 * store shared by all levels, then asks AcceptAreaFeature about the areas and appends the accepted
 * ones in query order. With enough areas and a flavour that permits it, the answers are worked out
 * on the pool beforehand, and the scan only hands them on. The store has to be filled before the
 * workers start, because they hold pointers into it.
 */
#include "Import/MapDrawingFD/MapElementProviderFD.h"

#include <algorithm>
#include <string>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/ProDatabase/DbReaderShelf.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "Tailor/ReportCapture.h"
#include "VyCommon/DiagnosticFiles.h"
#include "VyCommon/WorkerPool.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kFunction = "MapElementProviderFD::CreateFeatureDbQuery";
// Areas a worker tests at least at a time.
constexpr size_t kMapElementProviderFDMinPart = 256;
} // namespace

// Compares explicitly because the difference of two ids need not fit an int. Pairs at the same
// point compare equal, so qsort leaves their order open.
int MapElementProviderFD::PointLinePair::Compare(const void* a, const void* b)
{
    const oid_t x = static_cast<const PointLinePair*>(a)->m_point.getOid();
    const oid_t y = static_cast<const PointLinePair*>(b)->m_point.getOid();
    return x < y ? -1 : (x > y ? 1 : 0);
}

MapElementProviderFD::MapElementProviderFD() = default;
MapElementProviderFD::~MapElementProviderFD() = default;

// Once the store is full the result is the caller's own buffer, which the next unkept area
// overwrites; such a pointer must not outlive the loop step.
DbAreaFeature* MapElementProviderFD::KeptArea(oid_t id, DbAreaFeature& read)
{
    if (const uint32_t* at = m_keptIndex.find(id))
        return &m_kept[*at];
    if (!load(dbReference<DbAreaFeature>(id), read))
        return nullptr;
    if (m_kept.size() >= kKeptAreaRecords)
        return &read;
    // The index entry takes the size before the push, which is the position the record is about to
    // get.
    m_keptIndex.emplace(id, static_cast<uint32_t>(m_kept.size()));
    m_kept.push_back(std::move(read));
    return &m_kept.back();
}

// Appends to whatever the list already holds, and the returned number counts those earlier entries
// too.
uint32_t MapElementProviderFD::GetAreaFeatures(uint32_t zoomLevel, AreaFeatureList& areas)
{
    m_areaRecords.clear();
    std::unique_ptr<AreaFeatureProxyFD> proxy = MapFeatureProxies::CreateAreaProxy(m_featureProxyFactory);
    ProDatabase* db = DbAreaFeature::GetDatabase();
    if (proxy == nullptr || db == nullptr)
        return static_cast<uint32_t>(areas.GetSize());
    const int before = areas.GetSize();
    bool allKept = true;
    dbQuery query;
    if (CreateAreaQuery(zoomLevel, query)) {
        const std::vector<oid_t> ids = db->SelectIds(DbAreaFeature::DbTable(), &query);
        // The records no level read before, read together (as far as they can be kept).
        std::vector<oid_t> unread;
        // With 199990 records kept and 15 new ids, the first 10 are read together; KeptArea reads
        // the other 5 singly during the scan.
        for (const oid_t id : ids)
            if (m_keptIndex.find(id) == nullptr && m_kept.size() + unread.size() < kKeptAreaRecords)
                unread.push_back(id);
        // keep does not look for an existing entry, so a repeated id would be stored twice. The
        // ids themselves stay in query order for the scan.
        std::sort(unread.begin(), unread.end());
        unread.erase(std::unique(unread.begin(), unread.end()), unread.end());
        const auto keep = [this](oid_t id, DbAreaFeature& record) {
            m_keptIndex.emplace(id, static_cast<uint32_t>(m_kept.size()));
            m_kept.push_back(std::move(record));
        };
        if (m_readers != nullptr)
            ReadRecordsInParts<DbAreaFeature>(unread, keep, *m_readers, WorkerPool::Shared());
        else
            ReadRecordsOf<DbAreaFeature>(unread, keep);
        // What the areas' test answered on the workers (when every record is kept), handed on
        // in the order of the areas.
        std::vector<AreaVerdict> verdicts = AcceptAtOnce(zoomLevel, ids);
        DbAreaFeature read;
        for (size_t i = 0; i < ids.size(); ++i) {
            const oid_t id = ids[i];
            DbAreaFeature* record = KeptArea(id, read);
            if (record == nullptr)
                break; // as a scan ends at a record it cannot read
            bool accept = false;
            bool go = true;
            if (i < verdicts.size() && verdicts[i].m_asked) {
                // Replayed only when the scan reaches the area, so reports of areas behind the one
                // that ends the scan are dropped.
                if (!verdicts[i].m_reports.Empty())
                    ReplayReports(verdicts[i].m_reports);
                accept = verdicts[i].m_accept;
                go = verdicts[i].m_go;
            } else {
                const MapFeatureProxies::Placed on(*proxy, id, *record);
                go = AcceptAreaFeature(zoomLevel, *proxy, accept);
            }
            // Tested before accept: the area that ends the scan is not added, even if it was
            // accepted.
            if (!go)
                break;
            if (!accept)
                continue;
            areas.Add(dbReference<DbAreaFeature>(id));
            // One record left in the reused buffer spoils the whole record list, since the list
            // must match the appended areas one to one.
            allKept = allKept && record != &read;
            if (allKept)
                m_areaRecords.push_back(record);
        }
    }
    if (!allKept || m_areaRecords.size() != static_cast<size_t>(areas.GetSize() - before))
        m_areaRecords.clear(); // the caller reads them itself
    return static_cast<uint32_t>(areas.GetSize());
}

std::vector<MapElementProviderFD::AreaVerdict> MapElementProviderFD::AcceptAtOnce(uint32_t zoomLevel,
                                                                                  const std::vector<oid_t>& ids)
{
    std::vector<AreaVerdict> verdicts;
    ProDatabase* db = DbAreaFeature::GetDatabase();
    WorkerPool& pool = WorkerPool::Shared();
    // Takes at least two threads and 512 ids; otherwise the empty result makes the scan ask every
    // area itself.
    if (m_readers == nullptr || db == nullptr || !AcceptsAreasAtOnce() || pool.Threads() < 2 ||
        ids.size() < kMapElementProviderFDMinPart * 2)
        return verdicts;
    std::vector<DbAreaFeature*> records;
    records.reserve(ids.size());
    for (const oid_t id : ids) {
        const uint32_t* at = m_keptIndex.find(id);
        if (at == nullptr)
            return verdicts; // a record read on the way: the scan is made here
        records.push_back(&m_kept[*at]);
    }
    verdicts.resize(ids.size());
    // A few parts per worker, so that the workers end together.
    const size_t parts = std::min<size_t>(4 * size_t(pool.Threads()), ids.size() / kMapElementProviderFDMinPart);
    RunOnShelfReaders(*db, *m_readers, pool, parts, [&](size_t k) {
        std::unique_ptr<AreaFeatureProxyFD> proxy = MapFeatureProxies::CreateAreaProxy(m_featureProxyFactory);
        if (proxy == nullptr)
            return false;
        ReportCapture capture;
        // Each part ends where the next begins, so no two workers write the same verdict: 1000 ids
        // in 3 parts give 0-332, 333-665 and 666-999.
        for (size_t i = ids.size() * k / parts; i < ids.size() * (k + 1) / parts; ++i) {
            AreaVerdict& v = verdicts[i];
            const DiagnosticFiles::Held held;
            try {
                const MapFeatureProxies::Placed on(*proxy, ids[i], *records[i]);
                v.m_go = AcceptAreaFeature(zoomLevel, *proxy, v.m_accept);
                v.m_asked = true;
            } catch (...) {
                // The exception stops here; the scan repeats the question on the calling thread,
                // where a second throw reaches the caller.
                v.m_asked = false;
            }
            v.m_reports = capture.Take();
            // Answer and reports are discarded together, so the repeated question does not report
            // twice.
            if (held.Wanted() || !v.m_asked) {
                v.m_asked = false; // asked again by the scan
                v.m_reports = DeferredReports();
            }
        }
        return true;
    });
    return verdicts;
}

// The query is left untouched on every false return.
bool MapElementProviderFD::CreateFeatureDbQuery(uint32_t zoomLevel, const int32_t* table, uint32_t count,
                                                int32_t separator, dbQuery& query) const
{
    XLogger* log = XLogger::Instance();
    // Checks the whole table, whatever the level: {4110, -1, 4110, -1} is refused for level 0 too,
    // with positions 0 and 2 logged.
    for (uint32_t i = 0; i < count; ++i) {
        if (table[i] == separator)
            continue;
        for (uint32_t j = i + 1; j < count; ++j) {
            if (table[j] == table[i]) {
                log->Log(XLOG_FEATURE_CONFIG,
                         "%s feature configuration contains double element %d at positions [%u] and [%u]", kFunction,
                         static_cast<int>(table[i]), i, j);
                return false;
            }
        }
    }
    std::string text = "m_featureClassCode in (";
    uint32_t levels = 0;
    uint32_t codes = 0;
    bool complete = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (table[i] == separator) {
            // The count before the increment is the level this separator closes. For level 1 of
            // {4110, -1, 4130, 7170, -1} the first gives 0 and the loop goes on, the second gives
            // 1 and ends it. A last level without its separator counts as missing.
            if (levels++ == zoomLevel) {
                complete = true;
                break;
            }
            continue;
        }
        text += (codes++ == 0 ? "" : ",") + std::to_string(table[i]);
    }
    if (!complete) {
        log->Log(XLOG_ERROR, "%s Attempt to access configuration for non-existing zoom level %d (demanded level: %u).",
                 kFunction, static_cast<int>(levels), zoomLevel);
        return false;
    }
    text += ")";
    // Measured before the rectangle clause is added, so that clause does not count. With
    // four-digit codes 35 fit (198 characters plus terminator), 36 do not.
    if (text.size() + 1 > kQueryTextLimit) {
        log->Log(XLOG_FEATURE_CONFIG,
                 "%s: expression buffer too small. Required: >= %d for string \"%s\". Adapt constant in line %d.",
                 kFunction, static_cast<int>(text.size() + 1), text.c_str(), 174);
        return false;
    }
    // Stops an empty "in ()" list; unlike the other refusals it logs nothing.
    if (codes == 0)
        return false; // the level draws no areas
    query.Reset();
    query.Add(text);
    if (m_clusterDbConfig != nullptr && m_clusterDbConfig->m_useImportRect)
        query.Add(" and m_rect overlaps").Bind(m_clusterDbConfig->m_importRect);
    return true;
}
