#include "Export/ExportRoadNames/RoadNamesExporter.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "Export/Common/ClusterReaders.h"
#include "Export/Common/CompressionSupport.h"
#include "Export/Common/OrderedWork.h"
#include "Export/Common/ScannedTable.h"
#include "Export/Common/TestDamage.h"
#include "Export/ExportRoadNames/RoadNameClusterBuilder.h"
#include "Export/ExportRoadNames/RoadNameRowScan.h"
#include "Export/ExportRoutingGuidance/RoutingClusterConverter.h"
#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "VyCommon/File.h"
#include "VyCommon/WorkerPool.h"
#include "VyCommon/RunSummary.h"
#include "VyCommon/XLogger.h"

using BM = BitMaskAccessor;

namespace {
constexpr uint32_t kLogTiming = 0x10000004u;
} // namespace

IntegerCounterMap& HouseNumberDistribution()
{
    static IntegerCounterMap counter;
    return counter;
}

IntegerCounterMap& HouseNumberClusterSizeDistribution()
{
    static IntegerCounterMap counter;
    return counter;
}

bool RoadNamesExporter::BuildCluster(const DbRoutingCluster& c, std::vector<uint8_t>& out, std::string& reason)
{
    RoadNameClusterBuilder::Counts counts;
    if (!BuildBytes(c, m_language ? m_language(c.m_countryCode) : 0, out, reason, nullptr, &counts))
        return false;
    CountCluster(counts);
    return true;
}

void RoadNamesExporter::CountCluster(const RoadNameClusterBuilder::Counts& counts)
{
    for (uint32_t size : counts.recordSizes)
        m_roadNameSizes.Add(int32_t(size));
    m_streetsPerCluster.Add(int32_t(counts.recordSizes.size()));
    for (uint32_t kind = 0; kind < counts.houseNumbers.kinds.size(); ++kind)
        for (uint32_t i = 0; i < counts.houseNumbers.kinds[kind]; ++i)
            HouseNumberDistribution().Add(int32_t(kind));
    HouseNumberClusterSizeDistribution().Add(int32_t(counts.houseNumbers.partSize));
    ++(counts.multiLanguage ? m_multiLanguage : m_monoLanguage);
    m_records += counts.recordSizes.size();
    for (uint32_t n : counts.houseNumbers.kinds)
        m_ranges += n;
}

bool RoadNamesExporter::NeedsReading(const RoadNameEdgeCheck* check)
{
    return check == nullptr || (check->edge >= 0 && !check->missing);
}

bool RoadNamesExporter::BuildBytes(const DbRoutingCluster& c, uint8_t language, std::vector<uint8_t>& out,
                                   std::string& reason, const RoadNameEdgeCheck* check,
                                   RoadNameClusterBuilder::Counts* counts, const RoadNameRecords* records,
                                   RoadNameClusterBuilder::Lookups* lookups)
{
    out.clear();
    if (c.m_routingEdges.size() > onbrouting::kMaxElements) {
        reason = "more than 255 routing edges";
        return false;
    }
    RoadNameClusterBuilder builder(c, language, records, lookups);
    if (!builder.Load(NeedsReading(check) ? nullptr : check, reason) || !builder.Encode(out, reason))
        return false;
    const DamageHook damage("road-names");
    damage(out.data(), uint32_t(out.size()));
    if (!builder.Verify(out, reason))
        return false;
    if (counts != nullptr)
        *counts = builder.GetCounts();
    return true;
}

bool RoadNamesExporter::VerifyCluster(const DbRoutingCluster& c, const std::vector<uint8_t>& b, std::string& reason)
{
    if (b.size() < kHeadSize) {
        reason = "cluster shorter than its head";
        return false;
    }
    RoadNameClusterBuilder builder(c, b[4]);
    std::vector<uint8_t> expected;
    // The bytes are compared field by field with the database through the readers.
    if (!builder.Load(nullptr, reason) || !builder.Encode(expected, reason))
        return false;
    return builder.Verify(b, reason);
}

namespace {

// One road-name cluster as a worker left it.
struct BuiltCluster {
    bool built = false;    // the bytes could be made (reason says why not)
    bool verified = false; // and read back as the routing cluster
    std::string reason;
    std::vector<uint8_t> bytes; // what goes into the file
    uint32_t storedCount = 0;   // bytes stored; 0 when the compressor or its check failed
    RoadNameClusterBuilder::Counts counts;
    XLogCapture::Lines log;
    bool readFailed = false; // the edges could not be read (readError says why)
    std::string readError;
};

// Clusters of one run whose bytes are the same (edges without names, the same count, country
// and language) compress to the same stored bytes: each such cluster is compressed and checked
// once. Shared by the threads of the run.
class StoredClusters {
public:
    // The stored form of bytes compressed before; false when there is none yet.
    bool Find(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& stored, uint32_t& storedCount) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_stored.find(Key(bytes));
        if (it == m_stored.end())
            return false;
        stored = it->second.first;
        storedCount = it->second.second;
        return true;
    }
    void Keep(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& stored, uint32_t storedCount)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Clusters with names hardly ever repeat: what is kept stays bounded on a large country.
        if (m_keptBytes + bytes.size() + stored.size() > kMostKeptBytes)
            return;
        if (m_stored.emplace(Key(bytes), std::make_pair(stored, storedCount)).second)
            m_keptBytes += bytes.size() + stored.size();
    }

private:
    static constexpr size_t kMostKeptBytes = size_t(8) << 20;

    static std::string Key(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

    mutable std::mutex m_mutex;
    std::unordered_map<std::string, std::pair<std::vector<uint8_t>, uint32_t>> m_stored;
    size_t m_keptBytes = 0;
};

void BuildOnThisThread(const DbRoutingCluster& c, uint8_t language, bool compress, const RoadNameEdgeCheck* check,
                       BuiltCluster& out, StoredClusters& stored, const RoadNameRecords* records = nullptr,
                       RoadNameClusterBuilder::Lookups* lookups = nullptr)
{
    XLogCapture capture;
    std::vector<uint8_t> bytes;
    // The bytes are read back against the database before they are kept.
    out.built = RoadNamesExporter::BuildBytes(c, language, bytes, out.reason, check, &out.counts, records, lookups);
    out.verified = out.built;
    if (out.verified) {
        if (compress) {
            if (!stored.Find(bytes, out.bytes, out.storedCount)) {
                XLogCapture compressing;
                CompressionSupport::VectorSink sink(out.bytes);
                out.storedCount = CompressionSupport::LZMACompression::Instance().CompressOnThisThread(
                    bytes.data(), uint32_t(bytes.size()), sink);
                const XLogCapture::Lines said = compressing.TakeLines();
                // Only a block that was stored and passed its check, silently, stands for others.
                if (out.storedCount != 0 && said.empty())
                    stored.Keep(bytes, out.bytes, out.storedCount);
                for (const auto& [id, text] : said)
                    capture.Add(id, text.c_str());
            }
        } else {
            out.bytes = std::move(bytes);
            out.storedCount = uint32_t(out.bytes.size());
        }
    }
    out.log = capture.TakeLines();
}

// What the builders of one run read once of the names, smallest units and streets: one set per
// thread at a time, taken by a cluster and kept for the next.
class LookupShelf {
public:
    class Lease {
    public:
        explicit Lease(LookupShelf& shelf) : m_shelf(shelf), m_lookups(shelf.Take()) {}
        ~Lease() { m_shelf.Give(std::move(m_lookups)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        RoadNameClusterBuilder::Lookups* operator->() const { return m_lookups.get(); }
        RoadNameClusterBuilder::Lookups* get() const { return m_lookups.get(); }

    private:
        LookupShelf& m_shelf;
        std::unique_ptr<RoadNameClusterBuilder::Lookups> m_lookups;
    };

private:
    std::unique_ptr<RoadNameClusterBuilder::Lookups> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_free.empty())
            return std::make_unique<RoadNameClusterBuilder::Lookups>();
        std::unique_ptr<RoadNameClusterBuilder::Lookups> l = std::move(m_free.back());
        m_free.pop_back();
        return l;
    }
    void Give(std::unique_ptr<RoadNameClusterBuilder::Lookups> l)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(std::move(l));
    }
    std::mutex m_mutex;
    std::vector<std::unique_ptr<RoadNameClusterBuilder::Lookups>> m_free;
};

// The edges' road names and the road names by one scan of each table on the workers (each part
// through a connection of the readers); null when there are too many rows to keep or a part
// cannot be scanned (the builders then load each record, and report what fails in its place).
std::unique_ptr<RoadNameRowScan> ScanRoadNames(WorkerPool& pool, ClusterReaders& readers, ProDatabase& db,
                                               bool edges)
{
    auto rows = std::make_unique<RoadNameRowScan>();
    std::string error;
    try {
        if (!rows->Prepare(db.Handle(), edges))
            return nullptr;
    } catch (const dbException&) {
        return nullptr;
    }
    if (!rowscan::ScanParts(
            pool, readers, rows->PartCount(),
            [&rows](sqlite3* handle) { return std::make_unique<RoadNameRowScan::Scanner>(*rows, handle); },
            [](RoadNameRowScan::Scanner& scanner, size_t k) { scanner.Scan(k); }, error))
        return nullptr;
    rows->Complete();
    return rows;
}

// Page cache of each read connection of the scans: they read every page once, in order.
constexpr size_t kRoadNameScanPoolPages = 32;

// What a cluster's builder reads on the routing block's worker: the edges as the routing block
// read them, the rest from the scans.
class ConvertedRecords final : public RoadNameRecords {
public:
    ConvertedRecords(ConvertedEdges& edges, const RoadNameRowScan& rows) : m_edges(edges), m_rows(rows) {}
    bool Edge(const dbReference<DbRoutingEdge>& ref, DbRoutingEdge& edge) const override
    {
        const DbRoutingEdge* e = m_edges.Edge(ref);
        if (e == nullptr)
            return false;
        edge.m_roadName = e->m_roadName;
        edge.m_houseNumbers = e->m_houseNumbers;
        return true;
    }
    bool RoadName(const dbReference<DbRoadName>& ref, DbRoadName& record) const override
    {
        return m_rows.RoadName(ref, record);
    }
    bool Street(const dbReference<DbStreet>& ref, DbStreet& street) const override
    {
        return m_rows.Street(ref, street);
    }
    bool String(const dbReference<DbString>& ref, DbString& text) const override { return m_rows.String(ref, text); }

private:
    ConvertedEdges& m_edges;
    const RoadNameRowScan& m_rows;
};

} // namespace

// The clusters Prepare read and what the routing block's workers built of them.
struct RoadNamesExporter::Prepared {
    bool compress = false;
    std::vector<DbRoutingCluster> selected;
    std::vector<uint32_t> refs;
    std::unordered_map<uint32_t, size_t> slotOf; // position in selected by database reference
    std::vector<uint8_t> languages;              // per selected cluster
    XLogCapture::Lines languageLog;              // what the language source logged
    std::vector<BuiltCluster> built;
    // Per selected cluster, whether a worker built it: each set by one worker, read after the
    // routing block took its workers' tasks back.
    std::vector<uint8_t> ready;
    std::thread::id owner;
    std::atomic<bool> offThread{false};
    StoredClusters stored;
    // The road names, streets and texts scanned for the routing block's workers (null: none).
    std::unique_ptr<RoadNameRowScan> rows;
    LookupShelf lookups;
};

RoadNamesExporter::RoadNamesExporter() = default;
RoadNamesExporter::~RoadNamesExporter() = default;

void RoadNamesExporter::Select(std::vector<DbRoutingCluster>& selected, std::vector<uint32_t>& refs) const
{
    dbStream<DbRoutingCluster> clusters;
    while (const DbRoutingCluster* c = clusters.next()) {
        if (!m_zones.empty() && std::find(m_zones.begin(), m_zones.end(), uint32_t(c->m_exportZone)) == m_zones.end())
            continue;
        selected.push_back(*c);
        refs.push_back(uint32_t(clusters.currentId()));
    }
}

ConvertedClusterHook RoadNamesExporter::Prepare(bool compress)
{
    m_prepared.reset();
    auto p = std::make_unique<Prepared>();
    try {
        Select(p->selected, p->refs);
    } catch (const dbException&) {
        return {};
    }
    p->compress = compress;
    p->owner = std::this_thread::get_id();
    {
        // Asked here, in the order Run asks: the source need not serve other threads.
        XLogCapture capture;
        std::map<uint8_t, uint8_t> byCountry;
        for (const DbRoutingCluster& c : p->selected) {
            auto it = byCountry.find(c.m_countryCode);
            if (it == byCountry.end())
                it = byCountry.emplace(c.m_countryCode, m_language ? m_language(c.m_countryCode) : 0).first;
            p->languages.push_back(it->second);
        }
        p->languageLog = capture.TakeLines();
    }
    for (size_t i = 0; i < p->refs.size(); ++i)
        p->slotOf.emplace(p->refs[i], i);
    p->built.resize(p->selected.size());
    p->ready.assign(p->selected.size(), 0);
    // With the database open read-only on a file, the road names, streets and texts are read
    // here by scans on the workers, for the routing block's workers to build the clusters whose
    // edges carry names or house numbers.
    WorkerPool& pool = m_pool != nullptr ? *m_pool : WorkerPool::Shared();
    ProDatabase* db = DbRoutingCluster::GetDatabase();
    if (pool.Threads() > 0 && db != nullptr && db->isReadOnly() && !p->selected.empty()) {
        ClusterReaders readers(*db, 1, kRoadNameScanPoolPages);
        if (readers.Usable())
            p->rows = ScanRoadNames(pool, readers, *db, false);
    }
    Prepared* prepared = p.get();
    m_prepared = std::move(p);
    return [prepared](uint32_t cluster, const DbRoutingCluster&, const RoadNameEdgeCheck& check,
                      ConvertedEdges* edges) {
        const auto slot = prepared->slotOf.find(cluster);
        if (slot == prepared->slotOf.end())
            return;
        // Edges with road names or house numbers are built from the edges the routing block read
        // and the scanned road names; without both, Run reads them through a connection of its own.
        const bool reads = RoadNamesExporter::NeedsReading(&check);
        if (reads && (edges == nullptr || !prepared->rows))
            return;
        const size_t i = slot->second;
        BuiltCluster& out = prepared->built[i];
        if (!reads) {
            BuildOnThisThread(prepared->selected[i], prepared->languages[i], prepared->compress, &check, out,
                              prepared->stored);
        } else {
            LookupShelf::Lease kept(prepared->lookups);
            const ConvertedRecords records(*edges, *prepared->rows);
            try {
                BuildOnThisThread(prepared->selected[i], prepared->languages[i], prepared->compress, nullptr, out,
                                  prepared->stored, &records, kept.get());
            } catch (const dbException& ex) {
                // Reported by Run in the cluster's place, as its own reads would be.
                out.readFailed = true;
                out.readError = ex.what();
            }
        }
        prepared->ready[i] = 1;
        if (std::this_thread::get_id() != prepared->owner)
            prepared->offThread = true;
    };
}

bool RoadNamesExporter::Run(std::map<uint32_t, QVFSection>& sections, bool compress)
{
    XLogger* log = XLogger::Instance();
    log->Log(XLOG_PROGRESS, "Start RoadNames export...");
    ONB_ASSERT(m_file != nullptr);
    if (m_file == nullptr)
        return false;
    // What the routing block built for this run; the hook it was handed stays valid.
    std::unique_ptr<Prepared> kept = std::move(m_prepared);
    Prepared* prepared = kept && kept->compress == compress ? kept.get() : nullptr;
    bool ok = true;
    int exported = 0; // clusters written
    try {
        std::vector<DbRoutingCluster> own;
        std::vector<uint32_t> ownRefs;
        if (prepared == nullptr)
            Select(own, ownRefs);
        const std::vector<DbRoutingCluster>& selected = prepared ? prepared->selected : own;
        const std::vector<uint32_t>& refs = prepared ? prepared->refs : ownRefs;
        auto isReady = [&](size_t i) { return prepared != nullptr && prepared->ready[i] != 0; };
        std::vector<const RoadNameEdgeCheck*> checks; // per selected cluster; null: read its edges
        bool readEdges = false;
        for (size_t i = 0; i < selected.size(); ++i) {
            const auto check = m_checks ? m_checks->find(refs[i]) : RoadNameEdgeChecks::const_iterator();
            checks.push_back(m_checks && check != m_checks->end() ? &check->second : nullptr);
            if (NeedsReading(checks.back()))
                checks.back() = nullptr;
            readEdges = readEdges || (checks.back() == nullptr && !isReady(i));
        }
        log->Log(XLOG_PROGRESS, "# of routing clusters %i.", int(selected.size()));
        if (prepared != nullptr)
            log->Replay(prepared->languageLog);

        WorkerPool& pool = m_pool != nullptr ? *m_pool : WorkerPool::Shared();
        // With the database open read-only on a file, the workers read the edges themselves,
        // each through a connection of its own; otherwise this thread does all the work.
        std::unique_ptr<ClusterReaders> readers;
        ProDatabase* db = DbRoutingCluster::GetDatabase();
        if (readEdges && pool.Threads() > 0 && db != nullptr && db->isReadOnly()) {
            readers = std::make_unique<ClusterReaders>(*db, pool.Threads());
            if (!readers->Usable())
                readers.reset();
        }
        m_workersRead = readers != nullptr || (!readEdges && pool.Threads() > 0 && !selected.empty()) ||
                        (prepared != nullptr && prepared->offThread);
        // The edges and road names the workers read (the road names as scanned for the routing
        // block when they were), and what they keep of the rest.
        std::unique_ptr<RoadNameRowScan> ownRows;
        if (readers && (prepared == nullptr || !prepared->rows))
            ownRows = ScanRoadNames(pool, *readers, *db, true);
        const RoadNameRowScan* scanned = ownRows ? ownRows.get() : prepared != nullptr ? prepared->rows.get() : nullptr;
        LookupShelf ownLookups;
        LookupShelf& lookups = prepared != nullptr ? prepared->lookups : ownLookups;
        std::map<uint8_t, uint8_t> languages; // by country code, asked on this thread
        auto languageOf = [&](size_t i) {
            if (prepared != nullptr)
                return prepared->languages[i];
            const uint8_t country = selected[i].m_countryCode;
            auto it = languages.find(country);
            if (it == languages.end())
                it = languages.emplace(country, m_language ? m_language(country) : 0).first;
            return it->second;
        };

        std::vector<BuiltCluster> results(selected.size());
        StoredClusters ownStored;
        StoredClusters& stored = prepared != nullptr ? prepared->stored : ownStored;
        bool readFailed = false;
        // Writes a cluster once its worker is done; only this thread writes, in order.
        auto write = [&](size_t i) {
            BuiltCluster& b = results[i];
            const DbRoutingCluster& c = selected[i];
            if (b.readFailed) {
                if (!readFailed)
                    log->Log(XLOG_ERROR, "ERROR: Road names cannot be read: %s", b.readError.c_str());
                readFailed = true;
                return;
            }
            log->Replay(b.log);
            if (b.built)
                CountCluster(b.counts);
            const uint32_t key = (uint32_t(c.m_layer) << 21) | uint32_t(c.m_clusterNumber);
            if (!b.verified) {
                log->Log(XLOG_ERROR, "ERROR: Road names of routing cluster %s cannot be written: %s!",
                         RoutingClusterConverter::Describe(c).c_str(), b.reason.c_str());
                ok = false;
                return;
            }
            uint64_t pos = 0;
            m_file->GetPosition(pos);
            uint32_t written = 0;
            if (!b.bytes.empty() && (m_file->Write(b.bytes.data(), uint32_t(b.bytes.size()), written) != kStreamOk ||
                                     written != b.bytes.size()))
                written = 0;
            // A compressed cluster that fails its check stays in the file but counts as not stored.
            const uint32_t stored = written == b.bytes.size() ? b.storedCount : 0;
            ONB_ASSERT(stored != 0);
            if (stored == 0 || stored > QVFSection::kMaxLength) {
                log->Log(XLOG_ERROR, "ERROR: Road names of routing cluster %s could not be stored!",
                         RoutingClusterConverter::Describe(c).c_str());
                ok = false;
            }
            sections[key] = QVFSection(uint32_t(pos), stored, compress);
            m_totalSize += stored;
            m_clusterSizes.Add(int32_t(stored));
            if (++exported % 10 == 0)
                log->Log(kLogTiming, "%i clusters exported.", exported);
            b = BuiltCluster();
        };
        OrderedWork pipeline(pool);
        for (size_t i = 0; i < selected.size() && !readFailed; ++i) {
            if (isReady(i)) {
                // Built by the routing block's worker: only its writing is left.
                results[i] = std::move(prepared->built[i]);
                pipeline.Add([] {}, [&write, i] { write(i); }, true);
                continue;
            }
            const uint8_t language = languageOf(i);
            const RoadNameEdgeCheck* check = checks[i];
            // A cluster with its check reads nothing: any worker builds it; one without is read
            // through a worker's own connection, or here when there are none.
            auto build = [&readers, &stored, &scanned, &lookups, &c = selected[i], language, compress, check,
                          &out = results[i]]() {
                if (check != nullptr || !readers) {
                    BuildOnThisThread(c, language, compress, check, out, stored);
                    return;
                }
                LookupShelf::Lease kept(lookups);
                out.readFailed = !readers->Read(
                    [&] { BuildOnThisThread(c, language, compress, nullptr, out, stored, scanned, kept.get()); },
                    out.readError);
            };
            pipeline.Add(
                build, [&write, i] { write(i); }, check == nullptr && !readers);
        }
        pipeline.Finish();
        if (readFailed)
            return false;
    } catch (const dbException& ex) {
        log->Log(XLOG_ERROR, "ERROR: Road names cannot be read: %s", ex.what());
        return false;
    }
    std::string text;
    log->Log(XLOG_PROGRESS, "roadNameSizeDistribution: %s.", m_roadNameSizes.GetDistribution(text, 5).c_str());
    log->Log(XLOG_PROGRESS, "Streets per Clusters distribution: %s.",
             m_streetsPerCluster.GetDistribution(text, 1).c_str());
    log->Log(XLOG_PROGRESS, "Clusters sizes distribution: %s.", m_clusterSizes.GetDistribution(text, 100).c_str());
    log->Log(XLOG_PROGRESS, "Multi Language Clusters : %d.", int(m_multiLanguage));
    log->Log(XLOG_PROGRESS, "Mono Language Clusters : %d.", int(m_monoLanguage));
    log->Log(XLOG_PROGRESS, "Total Clusters size: %i.", int(m_totalSize));
    log->Log(XLOG_PROGRESS, "houseNumberDistribution: %s.", HouseNumberDistribution().GetDistribution(text, 1).c_str());
    log->Log(XLOG_PROGRESS, "houseNumberClusterSizeDistribution: %s.",
             HouseNumberClusterSizeDistribution().GetDistribution(text, 10).c_str());
    log->Log(XLOG_PROGRESS, "RoadNames export finished.");
    log->Log(XLOG_USER, "Road-name block: clusters %d, %llu bytes", int(exported),
             static_cast<unsigned long long>(m_totalSize));
    RunSummary& summary = RunSummary::Instance();
    summary.Holds(RunSummary::kRoadNames, "clusters", uint64_t(exported));
    summary.Holds(RunSummary::kRoadNames, "road-name records", m_records);
    summary.Holds(RunSummary::kRoadNames, "house-number ranges", m_ranges);
    return ok;
}
