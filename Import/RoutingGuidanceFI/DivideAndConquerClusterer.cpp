#include "Import/RoutingGuidanceFI/DivideAndConquerClusterer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/DatabaseGDF/DbGDFConfig.h"
#include "DatabaseInterface/PermStorImpl/PSTIDProvider.h"
#include "DatabaseInterface/ProDatabase/DbReaderShelf.h"
#include "DatabaseInterface/ProDatabase/dbColumnScan.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsFI.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "Import/RoutingGuidanceFI/EdgeOrder.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/HugePages.h"
#include "VyCommon/WorkerPool.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kDivideAndConquerClustererSource = "DivideAndConquerClusterer";
// Rows a part of the network's reads holds at least.
constexpr oid_t kDivideAndConquerClustererMinPart = 4096;

// What the piece counts and the edge order take from a guidance edge (and the edge facts:
// whether it is a ramp, on a roundabout).
struct ClustererGuidanceFacts {
    uint32_t points = 0;
    int8_t category = 0;
    bool exists = false;
    bool ramp = false;
    bool roundabout = false;
};

int32_t Middle(int32_t low, int32_t high)
{
    return int32_t(int64_t(low) + (int64_t(high) - int64_t(low)) / 2);
}

// Ascending by one coordinate; equal coordinates by edge reference, so that runs repeat.
bool LessX(const DivideAndConquerClusterer::EdgePosition& a, const DivideAndConquerClusterer::EdgePosition& b)
{
    return a.x != b.x ? a.x < b.x : a.edge < b.edge;
}
bool LessY(const DivideAndConquerClusterer::EdgePosition& a, const DivideAndConquerClusterer::EdgePosition& b)
{
    return a.y != b.y ? a.y < b.y : a.edge < b.edge;
}

// The same as objects of their own type, so that the algorithms inline the comparison (through
// a function pointer they call it for every comparison).
constexpr auto InlineX = [](const DivideAndConquerClusterer::EdgePosition& a,
                            const DivideAndConquerClusterer::EdgePosition& b) { return LessX(a, b); };
constexpr auto InlineY = [](const DivideAndConquerClusterer::EdgePosition& a,
                            const DivideAndConquerClusterer::EdgePosition& b) { return LessY(a, b); };

} // namespace

void DivideAndConquerClusterer::ClusterUnit::AddEdge(const DbRoutingEdge& edge, const dbReference<DbRoutingEdge>& ref)
{
    AddEdge(edge.m_rect, ref.getOid());
}

void DivideAndConquerClusterer::ClusterUnit::AddEdge(const dbRectangle& rect, oid_t edge)
{
    EdgePosition p;
    p.x = Middle(rect.lowX(), rect.highX());
    p.y = Middle(rect.lowY(), rect.highY());
    p.edge = edge;
    if (m_entries.empty())
        m_rect = rect;
    else
        m_rect = dbRectangle(std::min(m_rect.lowX(), rect.lowX()), std::min(m_rect.lowY(), rect.lowY()),
                             std::max(m_rect.highX(), rect.highX()), std::max(m_rect.highY(), rect.highY()));
    m_entries.push_back(p);
}

bool DivideAndConquerClusterer::Run()
{
    m_block = kBlock;
    if (m_block > kMaxEdges)
        AssertionFailed(kDivideAndConquerClustererSource, 101);
    if (m_idProvider == nullptr) {
        AssertionFailed(kDivideAndConquerClustererSource, 104);
        return false;
    }
    dbCursor<DbGDFConfig> gdfConfig;
    dbCursor<DbClusterConfig> clusterConfig;
    if (gdfConfig.select() != 1 || clusterConfig.select() != 1) {
        AssertionFailed(kDivideAndConquerClustererSource, 111);
        return false;
    }
    m_deferredNodeClusters.clear();
    m_deferredEdgeClusters.clear();
    const int32_t layers = clusterConfig->m_numRoutingLayers;
    const dbArray<DbExportZone> zones = gdfConfig->m_exportZoneList;
    ReadNetwork();
    XLogger* log = XLogger::Instance();
    bool ok = true;
    for (int32_t layer = 0; layer < layers; ++layer) {
        m_layer = uint8_t(layer);
        log->Log(XLOG_DETAIL, "Clustering layer %d ...", layer);
        for (const DbExportZone& zone : zones) {
            const uint32_t start = m_idProvider->GetBaseOffset(uint32_t(zone.m_zone));
            m_nextClusterNumber = start;
            log->Log(XLOG_DETAIL, "Export zone is %s, cluster number start is %u.", zone.m_name.c_str(), start);
            const uint32_t made = ClusterZone(zone.m_zone, zone.m_name.c_str());
            log->Log(XLOG_DETAIL, "%u clusters created.", made);
            const uint32_t numbers = m_idProvider->GetRangeSize(uint32_t(zone.m_zone));
            if (made > numbers) {
                AssertionFailed(kDivideAndConquerClustererSource, 142);
                // A zone owns a fixed range of cluster numbers: its network is too large for them,
                // and the user learns which zone and by how much.
                log->Log(XLOG_ERROR | XLOG_USER, // shown on the console too
                         "ERROR: Export zone %s: layer %d needs %u routing clusters, more than the %u cluster "
                         "numbers of the zone.",
                         zone.m_name.c_str(), int(layer), made, numbers);
                ok = false;
            }
        }
    }
    if (m_beforeWrites)
        m_beforeWrites();
    WriteAssignments();
    return ok;
}

void DivideAndConquerClusterer::ReadNetwork()
{
    ProDatabase* db = DbRoutingEdge::GetDatabase();
    if (db == nullptr || !db->isOpen())
        throw dbException(dbException::NotOpened, std::string("no database bound for ") + DbRoutingEdge::DbTableName());
    const oid_t lastGuidance = ColumnScan(DbGuidanceEdge::GetDatabase(), DbGuidanceEdge::DbTableName(), {}).LastId();
    const oid_t lastEdge = ColumnScan(db, DbRoutingEdge::DbTableName(), {}).LastId();
    const oid_t lastNode = ColumnScan(DbRoutingNode::GetDatabase(), DbRoutingNode::DbTableName(), {}).LastId();
    // A large network is read in parts of its ids on the worker pool, each part through a
    // read-only connection of its own, while this connection has committed and shares its file;
    // the parts are joined in id order, so that what is read is what one scan of each table reads.
    WorkerPool& pool = m_pool != nullptr ? *m_pool : WorkerPool::Shared();
    const bool oneFile = DbGuidanceEdge::GetDatabase() == db && DbRoutingNode::GetDatabase() == db;
    const bool parted = oneFile && pool.Threads() > 0 && lastEdge / kDivideAndConquerClustererMinPart >= 2;
    m_readInParts = false;
    const bool shared = parted && db->ShareFileWithReaders();
    try {
        {
            DbReaderShelf readers(shared ? db : nullptr);
            // A reader opened now tells whether the file is shared indeed.
            std::unique_ptr<ProDatabase> first = shared ? readers.Take() : std::unique_ptr<ProDatabase>();
            const bool onReaders = first != nullptr;
            readers.Give(std::move(first));
            m_readInParts = onReaders;
            ReadNetworkParts(onReaders ? &readers : nullptr, pool, lastGuidance, lastEdge, lastNode);
        }
    } catch (...) {
        if (shared)
            db->KeepFileToItself();
        throw;
    }
    // The readers are closed: this connection may hold its file again and write.
    if (shared)
        db->KeepFileToItself();
}

void DivideAndConquerClusterer::ReadNetworkParts(DbReaderShelf* readers, WorkerPool& pool, oid_t lastGuidance,
                                                 oid_t lastEdge, oid_t lastNode)
{
    // The id ranges of a table's parts (object ids begin at 1): a few per worker, so that the
    // workers end together; one range of every id without readers.
    const unsigned threads = readers != nullptr ? pool.Threads() : 0;
    const auto split = [threads](oid_t last) {
        std::vector<std::pair<oid_t, oid_t>> ranges;
        const oid_t parts = threads == 0 ? 1
                                         : std::max<oid_t>(1, std::min<oid_t>(oid_t(2 * threads),
                                                                               last / kDivideAndConquerClustererMinPart));
        for (oid_t k = 0; k < parts; ++k)
            ranges.emplace_back(oid_t(uint64_t(last) * k / parts) + 1, oid_t(uint64_t(last) * (k + 1) / parts));
        return ranges;
    };
    // read(connection, part) for every part: on the workers through the readers, or here (the
    // connection null: the table's own).
    const auto inParts = [readers, &pool](size_t parts, const auto& read) {
        if (readers == nullptr) {
            for (size_t k = 0; k < parts; ++k)
                read(nullptr, k);
            return;
        }
        std::vector<std::future<void>> tasks;
        // Every task ends before what it fills may go, also when one could not be submitted.
        const InFlightWait wait(tasks, [](std::future<void>& f) -> std::future<void>& { return f; });
        for (size_t k = 0; k < parts; ++k)
            tasks.push_back(pool.Submit([readers, k, &read] {
                std::unique_ptr<ProDatabase> own = readers->Take();
                if (!own)
                    throw dbException(dbException::NotOpened,
                                      "the cluster database cannot be read by a second connection");
                read(own.get(), k);
                readers->Give(std::move(own));
            }));
        WaitForAll(tasks);
    };

    const bool keepFacts = m_keepEdgeFacts;
    std::vector<ClustererGuidanceFacts> guidance;
    guidance.reserve(size_t(lastGuidance) + 1);
    AdviseHugePages(guidance.data(), guidance.capacity() * sizeof(ClustererGuidanceFacts));
    guidance.resize(size_t(lastGuidance) + 1);
    {
        const std::vector<std::pair<oid_t, oid_t>> ranges = split(lastGuidance);
        inParts(ranges.size(), [&](ProDatabase* on, size_t k) {
            const ProDatabase* from = on != nullptr ? on : DbGuidanceEdge::GetDatabase();
            ColumnScan records = keepFacts ? ColumnScan(from, DbGuidanceEdge::DbTableName(),
                                                        {"m_coordList", "m_drawingCategory", "m_ramp", "m_roundabout"},
                                                        ranges[k].first, ranges[k].second)
                                           : ColumnScan(from, DbGuidanceEdge::DbTableName(),
                                                        {"m_coordList", "m_drawingCategory"}, ranges[k].first,
                                                        ranges[k].second);
            while (records.Step()) {
                // The number of shape points, from the stored list's head.
                const uint32_t points = uint32_t(records.Elements(0));
                guidance[records.Id()] = {points, int8_t(uint8_t(records.Int(1))), true,
                                          keepFacts && records.Int(2) != 0, keepFacts && records.Int(3) != 0};
            }
        });
    }
    m_edges.clear();
    m_edgeSlot.clear();
    m_countryCodes.clear();
    m_countryIds.clear();
    m_factEdges.clear();
    // The edges of a part of the ids first..last go to m_edges (and m_factEdges) from first - 1
    // on, where a table without gaps has them: the lists have room for every id, their pages
    // taken at once (fresh pages are dear one by one), and the parts are moved together
    // afterwards where ids are missing. A part's country codes come in the order it met them.
    struct EdgePart {
        size_t base = 0;
        size_t count = 0;
        std::vector<std::string> codes;
        oid_t maxNode = 0;
    };
    const std::vector<std::pair<oid_t, oid_t>> edgeRanges = split(lastEdge);
    std::vector<EdgePart> edgeParts(edgeRanges.size());
    for (size_t k = 0; k < edgeParts.size(); ++k)
        edgeParts[k].base = size_t(edgeRanges[k].first) - 1;
    m_edges.reserve(std::max<size_t>(lastEdge, 1));
    AdviseHugePages(m_edges.data(), m_edges.capacity() * sizeof(EdgeFacts));
    m_edges.resize(lastEdge);
    if (keepFacts) {
        m_factEdges.reserve(std::max<size_t>(lastEdge, 1));
        AdviseHugePages(m_factEdges.data(), m_factEdges.capacity() * sizeof(RoutingEdgeFacts::Edge));
        m_factEdges.resize(lastEdge);
    }
    inParts(edgeRanges.size(), [&](ProDatabase* on, size_t k) {
        enum {
            kLowX,
            kLowY,
            kHighX,
            kHighY,
            kNodeA,
            kNodeB,
            kZone,
            kLayer,
            kCluster,
            kOutside,
            kCode,
            kGuidance,
            kOctantA,
            kOctantB,
            kForward,
            kBackward,
            kCloneOf
        };
        const oid_t first = edgeRanges[k].first, last = edgeRanges[k].second;
        const ProDatabase* from = on != nullptr ? on : DbRoutingEdge::GetDatabase();
        ColumnScan records =
            keepFacts ? ColumnScan(from, DbRoutingEdge::DbTableName(),
                                   {"m_rect.lowX", "m_rect.lowY", "m_rect.highX", "m_rect.highY", "m_nodeA", "m_nodeB",
                                    "m_exportZone", "m_layer", "m_cluster", "m_outside", "m_isoCountryCode",
                                    "m_guidanceEdges", "m_octantA", "m_octantB", "m_avgSpeedAtoB", "m_avgSpeedBtoA",
                                    "m_cloneOf"},
                                   first, last)
                      : ColumnScan(from, DbRoutingEdge::DbTableName(),
                                   {"m_rect.lowX", "m_rect.lowY", "m_rect.highX", "m_rect.highY", "m_nodeA", "m_nodeB",
                                    "m_exportZone", "m_layer", "m_cluster", "m_outside", "m_isoCountryCode",
                                    "m_guidanceEdges", "m_octantA", "m_octantB"},
                                   first, last);
        EdgePart& part = edgeParts[k];
        uint16_t lastCode = 0;
        while (records.Step()) {
            EdgeFacts f;
            f.id = records.Id();
            f.rect = dbRectangle(int32_t(records.Int(kLowX)), int32_t(records.Int(kLowY)),
                                 int32_t(records.Int(kHighX)), int32_t(records.Int(kHighY)));
            f.nodeA = oid_t(records.Int(kNodeA));
            f.nodeB = oid_t(records.Int(kNodeB));
            f.zone = int32_t(records.Int(kZone));
            f.layer = uint8_t(records.Int(kLayer));
            f.open = records.Int(kCluster) == 0 && records.Int(kOutside) == 0;
            f.octantA = uint8_t(records.Int(kOctantA));
            f.octantB = uint8_t(records.Int(kOctantB));
            part.maxNode = std::max({part.maxNode, f.nodeA, f.nodeB});
            const unsigned char* refs = records.Bytes(kGuidance);
            const size_t count = refs == nullptr ? 0 : records.Size(kGuidance) / 4;
            RoutingEdgeFacts::Edge x;
            for (size_t i = 0; i < count; ++i) {
                const oid_t g = ColumnScan::PackedRef(refs, i);
                if (g >= guidance.size() || !guidance[g].exists)
                    continue;
                f.shapePoints += guidance[g].points;
                if (i == 0)
                    f.category = guidance[g].category;
                x.ramp = x.ramp || guidance[g].ramp;
                x.roundabout = x.roundabout || guidance[g].roundabout;
            }
            if (keepFacts) {
                // The cluster an edge of this run gets is set when its cluster is made.
                x.present = true;
                x.forward = records.Int(kForward) != 0;
                x.backward = records.Int(kBackward) != 0;
                x.nodeA = f.nodeA;
                x.nodeB = f.nodeB;
                x.cluster = oid_t(records.Int(kCluster));
                x.cloneOf = oid_t(records.Int(kCloneOf));
                m_factEdges[part.base + part.count] = x;
            }
            const unsigned char* codeText = records.Bytes(kCode);
            const std::string_view code(reinterpret_cast<const char*>(codeText),
                                        codeText == nullptr ? 0 : records.Size(kCode));
            // Edges come in runs of one country: the code of the edge before is tried first.
            if (part.codes.empty() || part.codes[lastCode] != code) {
                const auto known = std::find(part.codes.begin(), part.codes.end(), code);
                lastCode = uint16_t(known - part.codes.begin());
                if (known == part.codes.end())
                    part.codes.emplace_back(code);
            }
            f.countryCode = lastCode;
            m_edges[part.base + part.count] = f;
            ++part.count;
        }
    });
    // The parts joined: the codes numbered in the order the edges meet them first.
    m_edgeSlot.assign(size_t(lastEdge) + 1, 0);
    size_t at = 0;
    oid_t maxNode = 0;
    for (const EdgePart& part : edgeParts) {
        std::vector<uint16_t> to(part.codes.size());
        for (size_t c = 0; c < part.codes.size(); ++c) {
            const auto known = std::find(m_countryCodes.begin(), m_countryCodes.end(), part.codes[c]);
            to[c] = uint16_t(known - m_countryCodes.begin());
            if (known == m_countryCodes.end()) {
                m_countryCodes.push_back(part.codes[c]);
                m_countryIds.push_back(0);
            }
        }
        for (size_t i = part.base; i < part.base + part.count; ++i, ++at) {
            EdgeFacts& f = m_edges[i];
            f.countryCode = to[f.countryCode];
            m_edgeSlot[f.id] = uint32_t(at);
            if (at == i)
                continue;
            m_edges[at] = f;
            if (keepFacts)
                m_factEdges[at] = m_factEdges[i];
        }
        maxNode = std::max(maxNode, part.maxNode);
    }
    m_edges.resize(at);
    if (keepFacts)
        m_factEdges.resize(at);

    // Whether a node belongs to a cluster already; and, for the edge order, whether two of its
    // meeting edges have equal or adjacent octants at it (a missing edge counts as octant 0).
    m_nodeState.assign(size_t(lastNode) + 1, kNoNode);
    m_closeOctantNodes.clear();
    const std::vector<std::pair<oid_t, oid_t>> nodeRanges = split(lastNode);
    std::vector<std::vector<oid_t>> closeOctants(nodeRanges.size());
    inParts(nodeRanges.size(), [&](ProDatabase* on, size_t k) {
        ColumnScan records(on != nullptr ? on : DbRoutingNode::GetDatabase(), DbRoutingNode::DbTableName(),
                           {"m_cluster", "m_meetingEdges"}, nodeRanges[k].first, nodeRanges[k].second);
        const auto endsOf = [this](oid_t edge) {
            const EdgeFacts* f = Find(edge);
            return f == nullptr ? EdgeOrder::EdgeEnds() : EdgeOrder::EdgeEnds{f->nodeA, f->octantA, f->octantB};
        };
        std::vector<int> octants;
        while (records.Step()) {
            const oid_t id = records.Id();
            m_nodeState[id] = records.Int(0) == 0 ? kFreeNode : kClusteredNode;
            const unsigned char* meeting = records.Bytes(1);
            if (EdgeOrder::CloseOctantsAt(id, meeting, meeting == nullptr ? 0 : records.Size(1) / 4, endsOf, octants))
                closeOctants[k].push_back(id);
        }
    });
    for (const std::vector<oid_t>& part : closeOctants)
        m_closeOctantNodes.insert(m_closeOctantNodes.end(), part.begin(), part.end());

    m_nodeMark.assign(std::max(m_nodeState.size(), size_t(maxNode) + 1), 0);
    m_countNumber = 0;
    m_readNetwork = true;
    m_edgeCluster.assign(m_edgeSlot.size(), 0);
    m_nodeCluster.assign(m_nodeState.size(), 0);
}

std::unique_ptr<RoutingEdgeFacts> DivideAndConquerClusterer::TakeEdgeFacts()
{
    if (!m_readNetwork || m_factEdges.size() != m_edges.size() || m_edges.empty())
        return nullptr;
    // The scan delivered the edges in rowid order: the ids ascend.
    std::vector<oid_t> ids;
    ids.reserve(m_edges.size());
    for (const EdgeFacts& e : m_edges)
        ids.push_back(e.id);
    auto facts = std::make_unique<RoutingEdgeFacts>();
    facts->Assign(std::move(ids), std::exchange(m_factEdges, {}));
    return facts;
}

uint32_t DivideAndConquerClusterer::CountryOf(const EdgeFacts& edge)
{
    // A code without a country record is asked (and reported) for every edge again.
    uint32_t& id = m_countryIds[edge.countryCode];
    if (id == 0)
        id = DbCountryCode::GetIdByISO3Code(m_countryCodes[edge.countryCode]);
    return id;
}

uint32_t DivideAndConquerClusterer::ClusterZone(int32_t zone, const char*)
{
    m_exportZone = uint32_t(zone);
    const uint32_t start = m_nextClusterNumber;
    size_t selected = 0;
    for (const EdgeFacts& e : m_edges)
        if (e.layer == m_layer && e.zone == zone && e.open)
            ++selected;
    std::vector<ClusterUnit> groups;
    for (const EdgeFacts& edge : m_edges) {
        // Border edges are placed already; outside edges belong to another run.
        if (edge.layer != m_layer || edge.zone != zone || !edge.open)
            continue;
        const uint32_t c = CountryOf(edge);
        ClusterUnit* taker = nullptr;
        for (ClusterUnit& g : groups)
            if (c == 0 || g.m_country == c || g.m_country == 0) {
                taker = &g;
                break;
            }
        if (taker == nullptr) {
            groups.emplace_back(selected);
            taker = &groups.back();
            AdviseHugePages(taker->m_entries.data(), taker->m_entries.capacity() * sizeof(EdgePosition));
            taker->m_country = c;
        } else if (taker->m_country == 0)
            taker->m_country = c;
        taker->AddEdge(edge.rect, edge.id);
    }

    XLogger* log = XLogger::Instance();
    for (ClusterUnit& g : groups) {
        if (g.m_country == 0)
            AssertionFailed(kDivideAndConquerClustererSource, 183);
        if (g.m_entries.empty()) {
            AssertionFailed(kDivideAndConquerClustererSource, 186);
            continue;
        }
        m_country = g.m_country;
        m_leftHandTraffic = RegionalSettingsManagerFI::Instance().GetSettings(m_country).m_leftHandTraffic;
        const uint32_t before = m_nextClusterNumber;
        CreateClusters(g.m_rect, g.m_entries.data(), uint32_t(g.m_entries.size()));
        std::vector<EdgePosition>().swap(g.m_entries);
        dbCursor<DbCountryCode> country;
        std::string iso3;
        if (country.select(dbQuery("m_id=", m_country)) != 1)
            AssertionFailed(kDivideAndConquerClustererSource, 198);
        if (country.get() != nullptr)
            iso3 = country->m_iso3;
        log->Log(XLOG_DETAIL, "Country code %s has %u cluster.", iso3.c_str(), m_nextClusterNumber - before);
    }
    return m_nextClusterNumber - start;
}

DivideAndConquerClusterer::PieceCounts DivideAndConquerClusterer::Count(const EdgePosition* entries, uint32_t count)
{
    // Each end node once: a node is counted when this count meets it first (m_nodeMark covers
    // every node an edge names).
    const uint32_t number = ++m_countNumber;
    PieceCounts counts;
    for (uint32_t i = 0; i < count; ++i) {
        const EdgeFacts& edge = Facts(entries[i].edge);
        for (const oid_t n : {edge.nodeA, edge.nodeB}) {
            if (n == 0 || m_nodeMark[n] == number)
                continue;
            m_nodeMark[n] = number;
            // A node missing from the table counts as new, as one that belongs to no cluster.
            ++(NodeClustered(n) ? counts.otherNodes : counts.newNodes);
        }
        counts.shapePoints += edge.shapePoints;
    }
    return counts;
}

void DivideAndConquerClusterer::MakeCluster(const EdgePosition* entries, uint32_t count)
{
    DbRoutingCluster cluster(m_layer, int32_t(m_nextClusterNumber), uint8_t(m_country), m_leftHandTraffic != 0,
                             int32_t(m_exportZone));
    ++m_nextClusterNumber;
    std::vector<oid_t> taken; // nodes that get this cluster
    for (uint32_t i = 0; i < count; ++i) {
        EdgeFacts& edge = m_edges[m_edgeSlot[entries[i].edge]];
        if (!cluster.AddEdge(edge.rect, dbReference<DbRoutingEdge>(edge.id)))
            AssertionFailed(kDivideAndConquerClustererSource, 233);
        edge.open = false;
        for (const oid_t n : {edge.nodeA, edge.nodeB}) {
            // Null, missing and already placed nodes are left alone.
            if (n == 0 || n >= m_nodeState.size() || m_nodeState[n] != kFreeNode)
                continue;
            m_nodeState[n] = kClusteredNode;
            if (!cluster.AddNode(dbReference<DbRoutingNode>(n)))
                AssertionFailed(kDivideAndConquerClustererSource, 242);
            taken.push_back(n);
        }
    }
    // The index of an edge in its cluster is its place after this sort: by the drawing category
    // of its first guidance edge (0 without one); equal categories keep the order of their
    // references.
    // Sorted as keys: the category (signed, so its sign bit flipped) above the reference.
    std::vector<uint64_t> keys;
    keys.reserve(cluster.m_routingEdges.size());
    for (const dbReference<DbRoutingEdge>& e : cluster.m_routingEdges)
        keys.push_back(uint64_t(uint8_t(Facts(e.getOid()).category) ^ 0x80u) << 32 | e.getOid());
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < keys.size(); ++i)
        cluster.m_routingEdges[i] = dbReference<DbRoutingEdge>(oid_t(keys[i] & 0xFFFFFFFFu));
    const oid_t ref = insert(cluster).getOid();
    for (uint32_t i = 0; i < count; ++i)
        m_edgeCluster[entries[i].edge] = ref;
    if (!m_factEdges.empty())
        for (uint32_t i = 0; i < count; ++i)
            m_factEdges[m_edgeSlot[entries[i].edge]].cluster = ref;
    for (const oid_t n : taken)
        m_nodeCluster[n] = ref;
}

void DivideAndConquerClusterer::WriteAssignments()
{
    // Written from the tables by reference as they are (no list of pairs made of them first).
    if (m_deferEdgeClusters)
        m_deferredEdgeClusters = std::exchange(m_edgeCluster, {});
    else
        DbRoutingEdge::SetClustersByReference(m_edgeCluster);
    if (m_deferNodeClusters)
        m_deferredNodeClusters = std::exchange(m_nodeCluster, {});
    else
        DbRoutingNode::SetClustersByReference(m_nodeCluster);
}

void DivideAndConquerClusterer::CreateClusters(dbRectangle rect, EdgePosition* entries, uint32_t count)
{
    Split(rect, entries, count, nullptr, nullptr);
}

DivideAndConquerClusterer::Cut DivideAndConquerClusterer::Halve(dbRectangle rect, EdgePosition* entries, uint32_t count,
                                                                uint32_t block)
{
    Cut cut;
    cut.h = count / 2;
    if (count > 2 * block)
        cut.h -= cut.h % block;
    const uint32_t h = cut.h;
    cut.byX = int64_t(rect.highX()) - rect.lowX() > int64_t(rect.highY()) - rect.lowY();
    // The first h entries in that order go to the first half: partitioned, not sorted (a piece is
    // sorted when it becomes a cluster). entries[h] is the first of the second half.
    if (cut.byX) {
        std::nth_element(entries, entries + h, entries + count, InlineX);
        const EdgePosition& last = *std::max_element(entries, entries + h, InlineX);
        cut.first = dbRectangle(rect.lowX(), rect.lowY(), last.x, rect.highY());
        cut.second = dbRectangle(entries[h].x, rect.lowY(), rect.highX(), rect.highY());
    } else {
        std::nth_element(entries, entries + h, entries + count, InlineY);
        const EdgePosition& last = *std::max_element(entries, entries + h, InlineY);
        cut.first = dbRectangle(rect.lowX(), rect.lowY(), rect.highX(), last.y);
        cut.second = dbRectangle(rect.lowX(), entries[h].y, rect.highX(), rect.highY());
    }
    return cut;
}

std::unique_ptr<DivideAndConquerClusterer::Cut>
DivideAndConquerClusterer::CutAll(dbRectangle rect, EdgePosition* entries, uint32_t count, uint32_t block)
{
    if (count <= kMaxEdges)
        return nullptr;
    auto cut = std::make_unique<Cut>(Halve(rect, entries, count, block));
    cut->firstCut = CutAll(cut->first, entries, cut->h, block);
    cut->secondCut = CutAll(cut->second, entries + cut->h, count - cut->h, block);
    return cut;
}

void DivideAndConquerClusterer::Split(dbRectangle rect, EdgePosition* entries, uint32_t count, Order order,
                                      const Cut* cut)
{
    if (count == 0)
        return;
    if (count <= kMaxEdges) {
        const PieceCounts counts = Count(entries, count);
        const bool fits = counts.newNodes <= kMaxNewNodes && counts.otherNodes <= kMaxOtherNodes &&
                          counts.shapePoints <= kMaxShapePoints;
        if (fits || (counts.shapePoints > kMaxShapePoints && count == 1)) {
            if (!fits)
                // One edge cannot be split further: it gets a cluster of its own.
                XLogger::Instance()->Log(XLOG_DETAIL,
                                         "Warning: Routing edge %u has %u shape points; it is a cluster of its own.",
                                         unsigned(entries[0].edge), counts.shapePoints);
            // The edges meet the cluster in the order of the split that made the piece.
            if (order == LessX)
                std::sort(entries, entries + count, InlineX);
            else if (order == LessY)
                std::sort(entries, entries + count, InlineY);
            else if (order != nullptr)
                std::sort(entries, entries + count, order);
            MakeCluster(entries, count);
            return;
        }
        if (counts.shapePoints > kMaxShapePoints)
            XLogger::Instance()->Log(XLOG_DETAIL, "Splitting cluster due to too many points (%d).",
                                     int(counts.shapePoints));
    }
    // A piece of more than kMaxEdges entries is cut by position alone, whatever the clusters
    // made before it placed: the cuts of a large second half are made on the pool while the
    // first half is clustered (the halves share no entries).
    Cut own;
    if (cut == nullptr) {
        own = Halve(rect, entries, count, m_block);
        cut = &own;
    }
    const Order less = cut->byX ? LessX : LessY;
    const uint32_t h = cut->h;
    // The cuts of the second half, made by the pool unless this thread gets to them first: a
    // busy pool never holds the clustering up, and a task this thread claimed does nothing.
    class Ahead {
    public:
        void Start(dbRectangle rect, EdgePosition* entries, uint32_t count, uint32_t block)
        {
            m_claimed = std::make_shared<std::atomic<bool>>(false);
            std::shared_ptr<std::atomic<bool>> claimed = m_claimed;
            m_cuts = WorkerPool::Shared().Submit([=]() -> std::unique_ptr<Cut> {
                return claimed->exchange(true) ? nullptr : CutAll(rect, entries, count, block);
            });
        }
        // The cuts; null when none were started or the pool had not begun them.
        std::unique_ptr<Cut> Take()
        {
            if (!m_cuts.valid())
                return nullptr;
            if (!m_claimed->exchange(true)) {
                m_cuts = {};
                return nullptr;
            }
            return m_cuts.get();
        }
        // A task that began works on the entries: it must have ended before they may go.
        ~Ahead()
        {
            if (m_cuts.valid() && m_claimed->exchange(true))
                m_cuts.wait();
        }

    private:
        std::shared_ptr<std::atomic<bool>> m_claimed;
        std::future<std::unique_ptr<Cut>> m_cuts;
    } ahead;
    if (cut->secondCut == nullptr && count - h >= kCutAheadEntries)
        ahead.Start(cut->second, entries + h, count - h, m_block);
    Split(cut->first, entries, h, less, cut->firstCut.get());
    const std::unique_ptr<Cut> made = ahead.Take();
    Split(cut->second, entries + h, count - h, less, made != nullptr ? made.get() : cut->secondCut.get());
}
