#include "Import/POIFI/POIClusterer.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <future>
#include <memory>
#include <string>

#include "Configuration/ClusterDbConfig.h"
#include "Configuration/POICsv/PoiCsvImport.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOICluster.h"
#include "DatabaseInterface/DatabaseGDF/DbGDFConfig.h"
#include "DatabaseInterface/DatabaseShared/ExportZone/DbExportZone.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "Export/ExportPOI/OnBPOIFormat.h"
#include "Export/ExportPOI/POIAssert.h"
#include "Export/ExportPOI/POIClusterLoader.h"
#include "Import/POIFI/POIStaging.h"
#include "VyCommon/WorkerPool.h"
#include "VyCommon/XLogger.h"

// ---------------------------------------------------------------------------------------------
// Splitter

uint32_t POIClusterSplitter::UnitSize(const POIClusterBounds& b)
{
    // The edge nearest the equator has the smallest unit; the top edge when both are as near.
    int32_t y0 = std::llabs(int64_t(b.maxY)) <= std::llabs(int64_t(b.minY)) ? b.maxY : b.minY;
    double latitude = 2.0 * std::atan(std::exp(double(y0) / kEarthRadius)) - M_PI / 2.0;
    double unit = std::floor(double(kBaseUnit) / std::cos(latitude));
    if (!(unit >= kBaseUnit))
        unit = kBaseUnit;
    if (unit > 255)
        unit = 255; // the unit is stored in one byte
    return uint32_t(unit);
}

uint32_t POIClusterSplitter::TableBytes(uint32_t n)
{
    using namespace onbpoi;
    // Offsets, and at worst one type run, routing and administrative entry per POI.
    return kHeaderSize + n * (kRecordOffsetSize + kTypeEntrySize + kRoutingEntrySize + kAdminEntrySize);
}

// One thing the splitting decided: a cluster of a run of entries, a POI left out, or a log line.
struct POIClusterSplitter::Decision {
    enum Kind : uint8_t { kCluster, kReject, kLog } kind;
    POIClusterBounds bounds;
    POIClusterEntry* entries;
    uint32_t count;
    uint32_t value; // the unit of a cluster, the bytes of a rejected POI
    std::string text;
};

class POIClusterSplitter::Plan {
public:
    Decisions decisions;
    uint32_t splits = 0;
};

WorkerPool& POIClusterSplitter::Pool() const
{
    return m_pool ? *m_pool : WorkerPool::Shared();
}

std::unique_ptr<POIClusterSplitter::Plan> POIClusterSplitter::MakePlan(const POIClusterBounds& b, POIClusterEntry* e,
                                                                       uint32_t n) const
{
    auto plan = std::make_unique<Plan>();
    Split(Pool(), b, e, n, plan->decisions, plan->splits);
    return plan;
}

void POIClusterSplitter::ApplyPlan(const Plan& plan)
{
    m_splits += plan.splits;
    XLogger* log = XLogger::Instance();
    for (const Decision& d : plan.decisions) {
        switch (d.kind) {
        case Decision::kCluster:
            MakeCluster(d.bounds, d.entries, d.count, d.value);
            break;
        case Decision::kReject:
            RejectPOI(*d.entries, d.value);
            break;
        case Decision::kLog:
            log->Log(poilog::kFiles, "%s", d.text.c_str());
            break;
        }
    }
}

void POIClusterSplitter::CreateCluster(const POIClusterBounds& b, POIClusterEntry* e, uint32_t n)
{
    ApplyPlan(*MakePlan(b, e, n));
}

void POIClusterSplitter::Split(WorkerPool& pool, const POIClusterBounds& b, POIClusterEntry* e, uint32_t n,
                               Decisions& out, uint32_t& splits)
{
    POI_ASSERT(n >= 1);
    if (n == 0)
        return;
    const uint64_t width = uint64_t(int64_t(b.maxX) - int64_t(b.minX)) + 1;
    const uint64_t height = uint64_t(int64_t(b.maxY) - int64_t(b.minY)) + 1;
    if (n <= kMaxPOIs) {
        uint32_t unit = UnitSize(b);
        int64_t xSteps = onbpoi::ComputeStep(b.maxX, b.minX, unit);
        int64_t ySteps = onbpoi::ComputeStep(b.maxY, b.minY, unit);
        uint64_t records = 0, total = 0;
        for (uint32_t i = 0; i < n; ++i) {
            records += e[i].recordSize;
            total += e[i].recordSize + e[i].extensionSize;
        }
        const uint64_t tables = TableBytes(n);
        bool offsetsFit = xSteps <= int64_t(onbpoi::kMaxStep) && ySteps <= int64_t(onbpoi::kMaxStep);
        bool bytesFit = tables + total <= kMaxClusterBytes && tables + records <= onbpoi::kMaxRecordOffset;
        if (offsetsFit && bytesFit) {
            out.push_back(Decision{Decision::kCluster, b, e, n, unit, {}});
            return;
        }
        char line[160];
        if (!offsetsFit) {
            std::snprintf(line, sizeof line,
                          "Splitting POI cluster because of exceeding offset position (width=%u, height=%u).",
                          uint32_t(width), uint32_t(height));
        } else {
            std::snprintf(line, sizeof line, "Splitting POI cluster because size (%u bytes) exceeds limit of %u bytes.",
                          uint32_t(tables + total), kMaxClusterBytes);
        }
        out.push_back(Decision{Decision::kLog, b, e, n, 0, line});
        if (n == 1) {
            // One POI alone breaks the byte limits: it cannot be stored in any cluster.
            out.push_back(Decision{Decision::kReject, b, e, 1, uint32_t(tables + total), {}});
            return;
        }
    }
    ++splits;
    uint32_t k = n / 2;
    if (n > 2 * kMaxPOIs)
        k -= k % kMaxPOIs;
    POIClusterBounds lower, upper;
    if (width > height) {
        std::sort(e, e + n, [](const POIClusterEntry& a, const POIClusterEntry& c) { return a.x < c.x; });
        if (n <= kMaxPOIs) {
            int64_t middle = int64_t(b.minX) + int64_t(width / 2);
            k = uint32_t(
                std::lower_bound(e, e + n, middle, [](const POIClusterEntry& a, int64_t v) { return a.x < v; }) - e);
        }
    } else {
        std::sort(e, e + n, [](const POIClusterEntry& a, const POIClusterEntry& c) { return a.y < c.y; });
        if (n <= kMaxPOIs && (height > 1 || width > 1)) {
            int64_t middle = int64_t(b.minY) + int64_t(height / 2);
            k = uint32_t(
                std::lower_bound(e, e + n, middle, [](const POIClusterEntry& a, int64_t v) { return a.y < v; }) - e);
        }
    }
    // Both parts must hold at least one POI, or the split would repeat itself without end.
    if (k == 0 || k >= n)
        k = n / 2;
    auto boundsOf = [](const POIClusterEntry* p, uint32_t count) {
        POIClusterBounds r;
        r.minX = r.maxX = p[0].x;
        r.minY = r.maxY = p[0].y;
        for (uint32_t i = 1; i < count; ++i) {
            r.minX = std::min(r.minX, p[i].x);
            r.maxX = std::max(r.maxX, p[i].x);
            r.minY = std::min(r.minY, p[i].y);
            r.maxY = std::max(r.maxY, p[i].y);
        }
        return r;
    };
    lower = boundsOf(e, k);
    upper = boundsOf(e + k, n - k);
    if (n < kParallelSplit || pool.Threads() == 0) {
        Split(pool, lower, e, k, out, splits);
        Split(pool, upper, e + k, n - k, out, splits);
        return;
    }
    // The two parts hold disjoint entries: the lower one is offered to the pool, the upper one
    // split here. Whoever comes first to the lower part does it, so a thread never waits for a
    // task that no thread has started.
    Decisions lowerOut;
    uint32_t lowerSplits = 0;
    auto claimed = std::make_shared<std::atomic<bool>>(false);
    auto lowerPart = [&] { Split(pool, lower, e, k, lowerOut, lowerSplits); };
    std::future<void> offered = pool.Submit([claimed, lowerPart] {
        if (!claimed->exchange(true))
            lowerPart();
    });
    Decisions upperOut;
    uint32_t upperSplits = 0;
    try {
        Split(pool, upper, e + k, n - k, upperOut, upperSplits);
    } catch (...) {
        if (claimed->exchange(true))
            offered.wait(); // a worker has the lower part: it works on this frame
        throw;
    }
    if (!claimed->exchange(true))
        lowerPart();
    else
        offered.get();
    splits += lowerSplits + upperSplits;
    out.insert(out.end(), std::make_move_iterator(lowerOut.begin()), std::make_move_iterator(lowerOut.end()));
    out.insert(out.end(), std::make_move_iterator(upperOut.begin()), std::make_move_iterator(upperOut.end()));
}

// ---------------------------------------------------------------------------------------------
// Database side

POIClusterer::POIClusterer() = default;
POIClusterer::~POIClusterer() = default;

bool POIClusterer::Run()
{
    try {
        std::vector<int32_t> zones;
        bool fromGdf =
            m_config != nullptr && !m_config->GetGdfDatabaseName().IsEmpty() && DbGDFConfig::GetDatabase() != nullptr;
        if (fromGdf) {
            dbCursor<DbGDFConfig> gdf;
            int n = gdf.select();
            POI_ASSERT(n == 1);
            if (n > 0)
                for (const DbExportZone& z : gdf->m_exportZoneList)
                    zones.push_back(z.m_zone);
        } else {
            dbCursor<DbClusterConfig> cfg;
            if (cfg.select() > 0)
                for (const DbExportZone& z : cfg->m_exportZoneList)
                    zones.push_back(z.m_zone);
        }
        if (zones.empty()) {
            // A POI-only run without a zone list: every POI file row lands in zone 1.
            zones.push_back(PoiCsvImport::kExportZone);
        }
        // The POIs of the POI files beside a GDF database whose zones do not include theirs.
        if (fromGdf && m_config->GetImportFiles().GetSize() > 0 &&
            std::find(zones.begin(), zones.end(), PoiCsvImport::kExportZone) == zones.end())
            zones.push_back(PoiCsvImport::kExportZone);
        if (m_staging && m_staging->Written())
            m_staging = nullptr; // its POIs are rows now
        if (m_staging)
            m_stagedClusterOf.assign(m_staging->Count(), 0);
        for (size_t i = 0; i < zones.size(); ++i)
            if (!ClusterZone(zones[i],
                             std::find(zones.begin() + ptrdiff_t(i) + 1, zones.end(), zones[i]) == zones.end()))
                return false;
        if (m_staging) {
            m_staging->WriteRows(m_stagedClusterOf);
            std::vector<uint32_t>().swap(m_stagedClusterOf);
        }
        return true;
    } catch (const dbException& ex) {
        XLogger::Instance()->Log(poilog::kError, "ERROR: POI clustering failed: %s", ex.what());
        return false;
    }
}

bool POIClusterer::ClusterZone(int32_t zone, bool lastUse)
{
    m_exportZone = zone;
    const char* name = DbExportZone::GetBuiltInName(zone);
    XLogger::Instance()->Log(poilog::kDetail, "Export zone is %s.", name ? name : "");

    struct Unit {
        uint32_t country;
        std::vector<POIClusterEntry> entries;
        POIClusterBounds bounds;
    };
    std::vector<Unit> units;
    m_oids.clear();
    m_clusterOf.clear();
    {
        // One scan of the table in object id order (nearly every POI is in the zone: reading the
        // table straight is cheaper than following the zone index row by row); each POI of the
        // zone becomes a compact entry.
        dbStream<DbPOI> pois;
        while (const DbPOI* p = pois.next()) {
            if (p->m_exportZone != zone || (m_staging && pois.currentId() >= m_staging->FirstId()))
                continue;
            // country 0: a POI whose country code was unknown
            Unit* unit = nullptr;
            for (Unit& u : units)
                if (u.country == p->m_countryCode) {
                    unit = &u;
                    break;
                }
            if (!unit) {
                units.push_back(Unit{p->m_countryCode, {}, {}});
                unit = &units.back();
            }
            POIClusterEntry entry;
            entry.x = p->m_position.m_x;
            entry.y = p->m_position.m_y;
            entry.ref = pois.currentId();
            entry.type = p->m_type;
            entry.recordSize = POIRecordSizeBound(*p, entry.extensionSize);
            entry.index = uint32_t(m_oids.size());
            m_oids.push_back(pois.currentId());
            if (unit->entries.empty()) {
                unit->bounds = POIClusterBounds{entry.x, entry.y, entry.x, entry.y};
            } else {
                unit->bounds.minX = std::min(unit->bounds.minX, entry.x);
                unit->bounds.maxX = std::max(unit->bounds.maxX, entry.x);
                unit->bounds.minY = std::min(unit->bounds.minY, entry.y);
                unit->bounds.maxY = std::max(unit->bounds.maxY, entry.y);
            }
            unit->entries.push_back(entry);
        }
    }
    if (m_staging) {
        // The staged POIs come after every row (their ids are larger), so they join the units
        // as the scan would have added them.
        for (POIStaging::Group& g : m_staging->Groups()) {
            if (g.zone != zone || g.entries.empty())
                continue;
            auto unit = std::find_if(units.begin(), units.end(), [&](const Unit& u) { return u.country == g.country; });
            if (unit == units.end()) {
                if (lastUse)
                    units.push_back(Unit{g.country, std::move(g.entries), g.bounds});
                else
                    units.push_back(Unit{g.country, g.entries, g.bounds});
                continue;
            }
            unit->bounds.minX = std::min(unit->bounds.minX, g.bounds.minX);
            unit->bounds.maxX = std::max(unit->bounds.maxX, g.bounds.maxX);
            unit->bounds.minY = std::min(unit->bounds.minY, g.bounds.minY);
            unit->bounds.maxY = std::max(unit->bounds.maxY, g.bounds.maxY);
            unit->entries.insert(unit->entries.end(), g.entries.begin(), g.entries.end());
            if (lastUse)
                std::vector<POIClusterEntry>().swap(g.entries);
        }
    }
    m_clusterOf.assign(m_oids.size(), 0);
    // The countries are split side by side on the pool (each touches only its own entries);
    // their clusters are made in unit order here. A unit that no worker has started yet is split
    // on this thread, so it never waits for a task that no thread has begun.
    struct Planned {
        std::atomic<bool> claimed{false};
        std::unique_ptr<Plan> plan;
        std::future<void> done;
    };
    std::vector<Planned> planned(units.size());
    auto plan = [&](size_t i) {
        planned[i].plan = MakePlan(units[i].bounds, units[i].entries.data(), uint32_t(units[i].entries.size()));
    };
    WorkerPool& pool = Pool();
    // Every task handed out is waited for on every way out: the units and plans belong to this
    // frame.
    struct WaitAll {
        std::vector<Planned>& planned;
        ~WaitAll()
        {
            for (Planned& p : planned)
                if (p.done.valid())
                    p.done.wait();
        }
    } waitAll{planned};
    if (units.size() > 1 && pool.Threads() > 0)
        for (size_t i = 1; i < units.size(); ++i)
            planned[i].done = pool.Submit([&planned, &plan, i] {
                if (!planned[i].claimed.exchange(true))
                    plan(i);
            });
    for (size_t i = 0; i < units.size(); ++i) {
        Unit& u = units[i];
        if (!planned[i].claimed.exchange(true))
            plan(i);
        else if (planned[i].done.valid())
            planned[i].done.get();
        m_countryCode = uint8_t(u.country);
        m_countryClusters = 0;
        ApplyPlan(*planned[i].plan);
        planned[i].plan.reset();
        std::vector<POIClusterEntry>().swap(u.entries);
        dbCursor<DbCountryCode> cc;
        int found = m_countryCode == 0 ? 0 : cc.select(dbQuery("m_id=", int32_t(m_countryCode)));
        POI_ASSERT(m_countryCode == 0 || found == 1);
        XLogger::Instance()->Log(poilog::kFiles, "%d POI clusters created in country %s.", int(m_countryClusters),
                                 found > 0 ? (m_logCountryName ? cc->m_name : cc->m_iso3).c_str() : "");
    }
    WriteBackClusters();
    std::vector<uint32_t>().swap(m_oids);
    std::vector<uint32_t>().swap(m_clusterOf);
    return true;
}

// Only the cluster reference of a POI changes: one prepared single-column update per POI in
// object id order, which leaves the other columns and their indexes alone.
void POIClusterer::WriteBackClusters()
{
    if (std::find_if(m_clusterOf.begin(), m_clusterOf.end(), [](uint32_t c) { return c != 0; }) == m_clusterOf.end())
        return;
    ProDatabase* db = DbPOI::GetDatabase();
    if (db == nullptr)
        throw dbException(dbException::NotOpened, std::string("no database bound for ") + DbPOI::DbTableName());
    sqlite3* handle = db->Handle();
    if (handle == nullptr)
        throw dbException(dbException::NotOpened, "database is not open");
    if (db->isReadOnly() || sqlite3_db_readonly(handle, "main") != 0)
        throw dbException(dbException::ReadOnly, "database " + db->fileName() + " is opened read-only");
    const std::string sql =
        std::string("UPDATE \"") + DbPOI::DbTableName() + "\" SET \"m_cluster\" = ? WHERE rowid = ?";
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw dbException(dbException::SqlError, std::string("update of DbPOI: ") + sqlite3_errmsg(handle), rc);
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
    for (size_t i = 0; i < m_clusterOf.size(); ++i) {
        if (m_clusterOf[i] == 0)
            continue;
        sqlite3_bind_int64(stmt, 1, sqlite3_int64(m_clusterOf[i]));
        sqlite3_bind_int64(stmt, 2, sqlite3_int64(m_oids[i]));
        rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE)
            throw dbException(dbException::SqlError, std::string("update of DbPOI: ") + sqlite3_errmsg(handle), rc);
    }
}

void POIClusterer::MakeCluster(const POIClusterBounds& b, POIClusterEntry* e, uint32_t n, uint32_t unit)
{
    POI_ASSERT(m_clusterCounter <= onbpoi::kMaxClusterId);
    DbPOICluster cluster;
    cluster.m_countryCode = m_countryCode;
    cluster.m_clusterID = m_clusterCounter++;
    cluster.m_exportZone = m_exportZone;
    cluster.m_unitSize = uint8_t(unit);
    cluster.m_rect = dbRectangle(b.minX, b.minY, b.maxX, b.maxY);
    // POI list sorted by type; equal types keep their order.
    std::stable_sort(e, e + n, [](const POIClusterEntry& a, const POIClusterEntry& c) { return a.type < c.type; });
    for (uint32_t i = 0; i < n; ++i)
        cluster.m_poiList.push_back(dbReference<DbPOI>(e[i].ref));
    dbReference<DbPOICluster> ref = insert(cluster);
    ++m_countryClusters;
    // The POI records are written back once per export zone, in object id order; staged POIs
    // are written with their cluster after the last zone.
    for (uint32_t i = 0; i < n; ++i) {
        if (m_staging && m_staging->Holds(e[i].ref))
            m_stagedClusterOf[e[i].index] = ref.getOid();
        else
            m_clusterOf[e[i].index] = ref.getOid();
    }
}

void POIClusterer::RejectPOI(const POIClusterEntry& entry, uint32_t bytes)
{
    ++m_rejected;
    DbPOI poi;
    const bool found = m_staging && m_staging->Holds(entry.ref) ? m_staging->Load(entry.ref, poi)
                                                                : load(dbReference<DbPOI>(entry.ref), poi);
    std::string name = found ? poi.m_officialName : std::string();
    XLogger::Instance()->Log(
        poilog::kError, "ERROR: POI %s (type %u) needs %u bytes, more than a POI cluster can hold; it is left out.",
        name.c_str(), unsigned(entry.type), bytes);
}
