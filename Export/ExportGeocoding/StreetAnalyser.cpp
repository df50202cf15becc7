// The street analysis of the street export (see StreetExporter.h).
#include <algorithm>
#include <unordered_set>

#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/DatabaseCluster/RoadNames/DbRoadName.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "Export/ExportGeocoding/StreetExporter.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kStreetAnalyserSource = "StreetExporter";
constexpr uint8_t kBorderLayer = 7;

// The first association of a map in its iteration order.
uint32_t FirstKey(const VyMap<uint32_t, uint32_t, char, char>& map, char* value = nullptr)
{
    VyPosition pos = map.GetStartPosition();
    uint32_t key = 0;
    char v = 0;
    if (pos != nullptr)
        map.GetNextAssoc(pos, key, v);
    if (value != nullptr)
        *value = v;
    return key;
}

} // namespace

// ---- NetworkCache ----------------------------------------------------------------------------
// The cache reads the few fields the analysis uses, not the whole records.

namespace {
const dbFieldSet<DbRoutingEdge>& EdgeFields()
{
    static const dbFieldSet<DbRoutingEdge> fields{"m_nodeA", "m_nodeB", "m_roadName", "m_layer"};
    return fields;
}
const dbFieldSet<DbRoutingNode>& NodeFields()
{
    static const dbFieldSet<DbRoutingNode> fields{"m_meetingEdges"};
    return fields;
}
const dbFieldSet<DbRoadName>& NameFields()
{
    static const dbFieldSet<DbRoadName> fields{"m_officialNames", "m_alternateNames"};
    return fields;
}
} // namespace

StreetExporter::NetworkCache::Edge StreetExporter::NetworkCache::GetEdge(uint32_t edge)
{
    if (const Edge* known = m_edges.find(edge))
        return *known;
    Edge facts;
    DbRoutingEdge e;
    if (load(dbReference<DbRoutingEdge>(edge), e, EdgeFields())) {
        facts.nodeA = uint32_t(e.m_nodeA.getOid());
        facts.nodeB = uint32_t(e.m_nodeB.getOid());
        facts.roadName = uint32_t(e.m_roadName.getOid());
        facts.layer = e.m_layer;
    }
    m_edges.emplace(edge, facts);
    return facts;
}

void StreetExporter::NetworkCache::AppendMeetingEdges(uint32_t node, uint32_t leaveOut, std::vector<uint32_t>& out)
{
    Span span;
    if (const Span* known = m_nodes.find(node)) {
        span = *known;
    } else {
        span.first = uint32_t(m_meeting.size());
        DbRoutingNode n;
        if (load(dbReference<DbRoutingNode>(node), n, NodeFields()))
            for (const dbReference<DbRoutingEdge>& m : n.m_meetingEdges)
                m_meeting.push_back(uint32_t(m.getOid()));
        span.count = uint32_t(m_meeting.size()) - span.first;
        m_nodes.emplace(node, span);
    }
    for (uint32_t i = span.count; i-- > 0;)
        if (m_meeting[span.first + i] != leaveOut)
            out.push_back(m_meeting[span.first + i]);
}

bool StreetExporter::NetworkCache::ListsName(uint32_t roadName, const std::string& text)
{
    Span span;
    if (const Span* known = m_roadNames.find(roadName)) {
        span = *known;
    } else {
        span.first = uint32_t(m_texts.size());
        DbRoadName name;
        if (load(dbReference<DbRoadName>(roadName), name, NameFields()))
            for (const auto* list : {&name.m_officialNames, &name.m_alternateNames})
                for (const dbReference<DbString>& r : *list) {
                    DbString s;
                    if (load(r, s))
                        m_texts.push_back(s.m_text);
                }
        span.count = uint32_t(m_texts.size()) - span.first;
        m_roadNames.emplace(roadName, span);
    }
    for (uint32_t i = 0; i < span.count; ++i)
        if (m_texts[span.first + i] == text)
            return true;
    return false;
}

StreetExporter::StreetData::~StreetData() = default;
StreetExporter::StreetAnalyser::DirectedEdge::~DirectedEdge() = default;

StreetExporter::StreetAnalyser::StreetAnalyser(const DbStreet& street, const dbReference<DbStreet>& ref,
                                               NetworkCache* cache)
    : m_street(street), m_ref(ref), m_ownCache(cache == nullptr ? new NetworkCache : nullptr),
      m_cache(cache == nullptr ? m_ownCache.get() : cache)
{
}

StreetExporter::StreetAnalyser::~StreetAnalyser() = default;

void StreetExporter::StreetAnalyser::Init()
{
    m_endFlags.RemoveAll();
    m_unvisited.RemoveAll();
    for (const dbReference<DbRoutingEdge>& e : m_street.m_edges) {
        m_endFlags[uint32_t(e.getOid())] = 0;
        m_unvisited[uint32_t(e.getOid())] = 0;
    }
}

StreetExporter::StreetAnalyser::EdgeFacts StreetExporter::StreetAnalyser::Facts(uint32_t edge)
{
    const NetworkCache::Edge e = m_cache->GetEdge(edge);
    EdgeFacts facts;
    facts.nodeA = e.nodeA;
    facts.nodeB = e.nodeB;
    facts.layer = e.layer;
    facts.hasRoadName = e.roadName != 0;
    facts.sameName = facts.hasRoadName && m_cache->ListsName(e.roadName, m_street.m_name);
    return facts;
}

uint32_t StreetExporter::StreetAnalyser::GetNeighbours(uint32_t e, char d, std::vector<uint32_t>& out)
{
    out.clear();
    const EdgeFacts facts = Facts(e);
    const uint32_t node = d == 'A' ? facts.nodeA : facts.nodeB;
    m_cache->AppendMeetingEdges(node, e, out);
    return node;
}

void StreetExporter::StreetAnalyser::FilterSameName(std::vector<uint32_t>& edges)
{
    std::vector<bool> keep(edges.size(), false);
    for (size_t i = edges.size(); i-- > 0;) {
        const EdgeFacts facts = Facts(edges[i]);
        if (!facts.hasRoadName && facts.layer != kBorderLayer)
            XLogger::Instance()->Log(XLOG_PROGRESS, "Edge without roadname. oid(%i)", int(edges[i]));
        keep[i] = facts.hasRoadName && facts.sameName;
    }
    size_t n = 0;
    for (size_t i = 0; i < edges.size(); ++i)
        if (keep[i])
            edges[n++] = edges[i];
    edges.resize(n);
}

char StreetExporter::StreetAnalyser::DirectionAtNode(uint32_t n, uint32_t k)
{
    const EdgeFacts facts = Facts(n);
    if (facts.nodeA == k)
        return 'B';
    if (facts.nodeB == k)
        return 'A';
    AssertionFailed(kStreetAnalyserSource, 412);
    return 'A';
}

void StreetExporter::StreetAnalyser::Run()
{
    Init();
    while (!m_unvisited.IsEmpty())
        ProcessComponent(FirstKey(m_unvisited));
}

void StreetExporter::StreetAnalyser::ProcessComponent(uint32_t start)
{
    std::vector<DirectedEdge> stack;
    stack.emplace_back(start, 'A');
    stack.emplace_back(start, 'B');
    EdgeMap deadEnds(10), borders(10);
    std::vector<uint32_t> neighbours;
    while (!stack.empty()) {
        const DirectedEdge current = stack.back();
        stack.pop_back();
        const uint32_t e = current.m_edge;
        if (!m_unvisited.RemoveKey(e) && e != start)
            continue;
        const uint32_t node = GetNeighbours(e, current.m_direction, neighbours);
        FilterSameName(neighbours);
        char flags = 0;
        bool foreign = false;
        for (uint32_t n : neighbours)
            foreign = foreign || !m_endFlags.Lookup(n, flags);
        if (foreign) {
            char& own = m_endFlags[e];
            own = char(own | (current.m_direction == 'A' ? 1 : 2));
            if (own < 0 || own > 3)
                AssertionFailed(kStreetAnalyserSource, 345);
            borders[e] = 1;
        } else if (neighbours.empty()) {
            deadEnds[e] = current.m_direction;
        } else {
            char unused = 0;
            for (uint32_t n : neighbours)
                if (m_unvisited.Lookup(n, unused))
                    stack.emplace_back(n, DirectionAtNode(n, node));
        }
    }
    if (deadEnds.IsEmpty() && borders.IsEmpty())
        deadEnds[start] = 'A'; // a closed ring
    BuildStreetData(deadEnds, borders);
}

void StreetExporter::StreetAnalyser::BuildStreetData(EdgeMap& deadEnds, EdgeMap& borders)
{
    StreetData street;
    if (borders.IsEmpty()) {
        if (deadEnds.IsEmpty())
            AssertionFailed(kStreetAnalyserSource, 226);
        char direction = 'A';
        const uint32_t edge = FirstKey(deadEnds, &direction);
        AddEdge(street, edge, direction == 'A' ? 1 : 0);
    } else {
        VyPosition pos = borders.GetStartPosition();
        while (pos != nullptr) {
            uint32_t edge = 0;
            char unused = 0;
            borders.GetNextAssoc(pos, edge, unused);
            char flags = 0;
            m_endFlags.Lookup(edge, flags);
            AddEdge(street, edge, uint8_t(flags & 1));
            if (flags == 3) {
                if (borders.GetCount() != 1)
                    AssertionFailed(kStreetAnalyserSource, 252);
                AddEdge(street, edge, 0);
            }
        }
    }
    m_result.Add(street);
}

void StreetExporter::StreetAnalyser::AddEdge(StreetData& street, uint32_t edge, uint8_t directionFlag)
{
    uint8_t layer = 0;
    uint32_t clusterNumber = 0, index = 0;
    const dbReference<DbRoutingEdge> ref(edge);
    DbRoutingEdge::GetClusterPosition(ref, layer, clusterNumber, index);
    street.m_entryEdges.Add((((uint32_t(layer) & 0xFF) << 21 | clusterNumber) << 8) | (index & 0xFF));
    street.m_entryEdgeRefs.Add(edge);
    if (street.m_entryEdges.GetSize() != 1)
        return;
    DbRoutingEdge e;
    load(ref, e);
    uint32_t kind = 0;
    DbRoadName::FindNameIndex(m_street.m_name, e.m_roadName, kind, street.m_nameIndex);
    street.m_nameKind = uint8_t(kind);
    street.m_name = m_street.m_name;
    street.m_directionFlag = directionFlag;
    street.m_major_id = m_street.m_major_id;
    street.m_minor_id = std::max<int32_t>(m_street.m_minor_id, 0);
}

// ---- StreetChecker ---------------------------------------------------------------------------

StreetExporter::StreetChecker::StreetChecker(const DbStreet& street, const dbReference<DbStreet>& ref,
                                             const VyArray<StreetData>& result, NetworkCache* cache)
    : StreetAnalyser(street, ref, cache), m_toCheck(result)
{
}

bool StreetExporter::StreetChecker::Check()
{
    Init();
    bool sound = true;
    std::vector<uint32_t> neighbours;
    for (const StreetData& street : m_toCheck) {
        std::unordered_set<uint32_t> reached;
        const VyArray<uint32_t>& entries = street.m_entryEdgeRefs;
        if (entries.IsEmpty())
            continue;
        if (entries.GetSize() == 2 && entries[0] == entries[1]) {
            reached.insert(entries[0]);
        } else {
            const std::unordered_set<uint32_t> stop(entries.GetData(), entries.GetData() + entries.GetSize());
            std::vector<DirectedEdge> stack;
            stack.emplace_back(entries[0], street.m_directionFlag == 1 ? 'B' : 'A');
            while (!stack.empty()) {
                const DirectedEdge current = stack.back();
                stack.pop_back();
                if (!reached.insert(current.m_edge).second)
                    continue;
                const uint32_t node = GetNeighbours(current.m_edge, current.m_direction, neighbours);
                FilterSameName(neighbours);
                for (uint32_t n : neighbours) {
                    if (stop.count(n) != 0)
                        reached.insert(n);
                    else
                        stack.emplace_back(n, DirectionAtNode(n, node));
                }
            }
        }
        for (uint32_t e : reached)
            if (!m_unvisited.RemoveKey(e)) {
                AssertionFailed(kStreetAnalyserSource, 602);
                sound = false;
            }
    }
    if (!m_unvisited.IsEmpty()) {
        XLogger::Instance()->Log(XLOG_PROGRESS, "StreetChecker: Not all edges reached: DBStreet(%i).",
                                 int(m_ref.getOid()));
        sound = false;
    }
    return sound;
}

void StreetExporter::AnalyseStreets(const VyArray<dbReference<DbStreet>>& streets, VyArray<StreetData>& result,
                                    NetworkCache* shared)
{
    NetworkCache own;
    NetworkCache& cache = shared != nullptr ? *shared : own;
    for (int i = streets.GetSize() - 1; i >= 0; --i) {
        DbStreet street;
        load(streets[i], street);
        StreetAnalyser analyser(street, streets[i], &cache);
        analyser.Run();
        for (const StreetData& s : analyser.GetResult())
            result.Add(s);
        if (analyser.GetResult().IsEmpty())
            AssertionFailed(kStreetAnalyserSource, 520);
        StreetChecker checker(street, streets[i], analyser.GetResult(), &cache);
        checker.Check();
    }
}
