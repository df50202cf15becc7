#include "Import/MapDrawingFD/MapEdgeFactoryFD.h"

#include <algorithm>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbComplexFeature.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Import/MapDrawingFD/MapFeatureProxies.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "Tailor/AssertionHandler.h"

namespace {
const char* const kSource = "MapEdgeFactoryFD";

dbReference<DbPointFeature> OtherEnd(const DbLineFeature& line, const dbReference<DbPointFeature>& end)
{
    return end == line.m_fromPoint ? line.m_toPoint : line.m_fromPoint;
}
} // namespace

MapEdgeFactoryFD::MapEdgeFactoryFD() : m_regionalSettings(&RegionalSettingsManagerFI::Instance()) {}

MapEdgeFactoryFD::~MapEdgeFactoryFD() = default;

void MapEdgeFactoryFD::MarkUsed(oid_t line)
{
    if (m_usedLineFeatures == nullptr) {
        AssertionFailed(kSource, 40);
        return;
    }
    MapEdge** value = m_usedLineFeatures->find(line);
    if (value == nullptr) {
        AssertionFailed(kSource, 45); // not a feature of the group
        return;
    }
    *value = m_edge;
}

uint32_t MapEdgeFactoryFD::GetConnectedLineFeatures(const dbReference<DbPointFeature>& node, VyArray<oid_t>& out,
                                                    uint32_t* count)
{
    uint32_t total = 0;
    uint32_t appended = 0;
    DbPointFeature point;
    if (m_usedLineFeatures != nullptr && load(node, point)) {
        for (const dbReference<DbLineFeature>& line : point.m_usedInLineFeature) {
            MapEdge** value = m_usedLineFeatures->find(line.getOid());
            if (value == nullptr)
                continue;
            ++total;
            if (*value == nullptr) {
                out.Add(line.getOid());
                ++appended;
            }
        }
    }
    if (count != nullptr)
        *count = total;
    return appended;
}

void MapEdgeFactoryFD::AddSingle(const DbLineFeature& line, oid_t id, dbReference<DbPointFeature>& end, bool prepend)
{
    const bool fromEnd = end == line.m_fromPoint;
    const int before = m_edge->m_points.GetSize();
    if (!prepend) {
        m_edge->AppendPoints(line.m_coordList, !fromEnd);
        // The joint point once.
        if (before > 0 && m_edge->m_points.GetSize() > before && m_edge->m_points[before] == m_edge->m_points[before - 1])
            m_edge->m_points.RemoveAt(before);
    } else {
        m_edge->PrependPoints(line.m_coordList, fromEnd);
        const int added = m_edge->m_points.GetSize() - before;
        if (before > 0 && added > 0 && m_edge->m_points[added - 1] == m_edge->m_points[added])
            m_edge->m_points.RemoveAt(added);
    }
    end = OtherEnd(line, end);
    MarkUsed(id);
}

void MapEdgeFactoryFD::AddLineFeature(const dbReference<DbLineFeature>& ref)
{
    DbLineFeature line;
    if (m_edge == nullptr || !load(ref, line)) {
        AssertionFailed(kSource, 90);
        return;
    }
    m_edge->AppendPoints(line.m_coordList, false);
    MarkUsed(ref.getOid());
}

void MapEdgeFactoryFD::CreateChainedEdge(const dbReference<DbLineFeature>& start)
{
    DbLineFeature f;
    if (m_edge == nullptr || !load(start, f)) {
        AssertionFailed(kSource, 100);
        return;
    }
    const int32_t zone = f.m_exportZone;
    const size_t limit = m_usedLineFeatures != nullptr ? m_usedLineFeatures->size() + 1 : 1;
    oid_t current = start.getOid();
    dbReference<DbPointFeature> node = f.m_fromPoint;
    VyArray<oid_t> free;
    // 1. Backwards to the start of the chain.
    for (size_t steps = 0; !node.isNull() && steps < limit; ++steps) {
        free.RemoveAll();
        uint32_t total = 0;
        if (GetConnectedLineFeatures(node, free, &total) != 2 || total != 2)
            break;
        if (free[0] != current && free[1] != current) {
            AssertionFailed(kSource, 120); // a degree-2 node that does not hold the feature the walk came from
            break;
        }
        const oid_t next = free[0] == current ? free[1] : free[0];
        if (next == start.getOid())
            break; // a closed chain
        DbLineFeature g;
        if (!load(dbReference<DbLineFeature>(next), g) || g.m_exportZone != zone)
            break;
        node = OtherEnd(g, node);
        current = next;
        f = g;
    }
    // 2. Forwards from there.
    for (size_t steps = 0; steps < limit; ++steps) {
        AddSingle(f, current, node, false);
        if (node.isNull())
            break;
        free.RemoveAll();
        uint32_t total = 0;
        if (GetConnectedLineFeatures(node, free, &total) != 1 || total != 2)
            break;
        DbLineFeature g;
        if (!load(dbReference<DbLineFeature>(free[0]), g) || g.m_exportZone != zone)
            break;
        current = free[0];
        f = g;
    }
}

void MapEdgeFactoryFD::AddChainElement(const dbReference<DbLineFeature>& ref, dbReference<DbPointFeature>& end,
                                       bool prepend)
{
    DbLineFeature line;
    if (m_edge == nullptr || !load(ref, line)) {
        AssertionFailed(kSource, 160);
        return;
    }
    dbReference<DbComplexFeature> road;
    if (m_zoomLevel <= 3) {
        for (const DbComplexFeatureUse& use : line.m_usedInComplexFeature) {
            if (use.m_featureClassCode == kRoadComplexClass) {
                road = use.m_complexFeature;
                break;
            }
        }
    }
    DbComplexFeature complex;
    if (road.isNull() || !load(road, complex)) {
        AddSingle(line, ref.getOid(), end, prepend);
        return;
    }
    std::vector<oid_t> partIds;
    for (const DbFeaturePart& part : complex.m_partList) {
        if (!part.m_line.isNull())
            partIds.push_back(part.m_line.getOid());
    }
    std::sort(partIds.begin(), partIds.end());
    auto isPart = [&partIds](oid_t id) { return std::binary_search(partIds.begin(), partIds.end(), id); };

    // The parts that follow the feature away from the chain end, along free degree-2 nodes.
    std::vector<std::pair<oid_t, DbLineFeature>> run;
    run.emplace_back(ref.getOid(), line);
    dbReference<DbPointFeature> node = OtherEnd(line, end);
    VyArray<oid_t> free;
    while (!node.isNull() && run.size() <= partIds.size()) {
        DbPointFeature point;
        if (!load(node, point) || point.m_usedInLineFeature.size() > 2)
            break;
        free.RemoveAll();
        if (GetConnectedLineFeatures(node, free) != 2)
            break;
        const oid_t last = run.back().first;
        if (free[0] != last && free[1] != last) {
            AssertionFailed(kSource, 200);
            break;
        }
        const oid_t next = free[0] == last ? free[1] : free[0];
        if (!isPart(next) || std::any_of(run.begin(), run.end(), [next](const auto& r) { return r.first == next; }))
            break;
        DbLineFeature g;
        if (!load(dbReference<DbLineFeature>(next), g))
            break;
        node = OtherEnd(g, node);
        run.emplace_back(next, g);
    }
    // The parts are added from the chain end outwards, so the edge stays one line. Only they are
    // taken: a part behind the chain end or on a branch stays free and is drawn by an edge of its
    // own.
    for (const auto& [id, part] : run)
        AddSingle(part, id, end, prepend);
}

void MapEdgeFactoryFD::CreateNamedChainedEdge(const dbReference<DbLineFeature>& start)
{
    std::unique_ptr<LineFeatureProxyFD> proxy = MapFeatureProxies::CreateLineProxy(m_featureProxyFactory);
    DbLineFeature* s = proxy != nullptr ? proxy->SelectAt(start) : nullptr;
    if (m_edge == nullptr || s == nullptr) {
        AssertionFailed(kSource, 230);
        if (m_edge != nullptr && proxy == nullptr)
            AddLineFeature(start);
        return;
    }
    const dbReference<DbPointFeature> from = s->m_fromPoint;
    const int32_t zone = s->m_exportZone;
    const bool toll = s->m_generalAttributes.m_tollRoad;
    const uint32_t roadClass = proxy->GetRoadClass();
    const MrString name = m_edge->m_name;
    const uint8_t nameType = m_edge->m_nameAttribute;
    const uint32_t country = m_edge->m_nameAttributeValue;

    auto looksAlike = [&](oid_t id) {
        const DbLineFeature* g = proxy->SelectAt(dbReference<DbLineFeature>(id));
        if (g == nullptr || g->m_exportZone != zone || g->m_generalAttributes.m_tollRoad != toll ||
            proxy->GetRoadClass() != roadClass)
            return false;
        uint8_t type = 0;
        const MrString route = proxy->GetRouteNumber(type);
        return type == nameType && proxy->GetCountryId() == country && route == name;
    };
    // The one free feature at the chain end that looks alike; 0 when there is none or several.
    VyArray<oid_t> free;
    auto continuation = [&](const dbReference<DbPointFeature>& node) -> oid_t {
        if (node.isNull())
            return 0;
        free.RemoveAll();
        GetConnectedLineFeatures(node, free);
        oid_t found = 0;
        for (int i = 0; i < free.GetSize(); ++i) {
            if (!looksAlike(free[i]))
                continue;
            if (found != 0)
                return 0;
            found = free[i];
        }
        return found;
    };

    dbReference<DbPointFeature> end = from;
    AddChainElement(start, end, false);
    for (oid_t next = continuation(end); next != 0; next = continuation(end))
        AddChainElement(dbReference<DbLineFeature>(next), end, false);
    end = from;
    for (oid_t next = continuation(end); next != 0; next = continuation(end))
        AddChainElement(dbReference<DbLineFeature>(next), end, true);
}
