/*
 * Joins GDF line features into the point list of one map edge, m_edge. Callers add a single
 * feature, chain features through nodes of degree two, or chain those that share name, class,
 * zone, toll flag and country. All three ways end in MarkUsed, which enters the edge in the
 * used-feature map; the chain walks take only features whose entry is still null, so no feature is
 * chained twice. The edge and the map must be set before anything is added. Features and node
 * lists are read once and cached until SetUsedLineFeatures is called again.
 */
#include "Import/MapDrawingFD/MapEdgeFactoryFD.h"

#include <algorithm>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbComplexFeature.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Import/MapDrawingFD/MapFeatureProxies.h"
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "Tailor/AssertionHandler.h"

namespace {
const char* const kMapEdgeFactoryFDSource = "MapEdgeFactoryFD";
} // namespace

MapEdgeFactoryFD::MapEdgeFactoryFD() : m_regionalSettings(&RegionalSettingsManagerFI::Instance()) {}

MapEdgeFactoryFD::~MapEdgeFactoryFD() = default;

void MapEdgeFactoryFD::SetUsedLineFeatures(UsedLineFeatureMap* used)
{
    m_usedLineFeatures = used;
    // The index maps hold positions in the two lists, so each index must be emptied together with
    // its list.
    m_featureIndex.clear();
    m_features.clear();
    m_nodeIndex.clear();
    m_nodeLines.clear();
}

LineFeatureProxyFD* MapEdgeFactoryFD::LineProxy()
{
    // Made at first need and then kept. Without a proxy factory it stays null: ReadFeature then
    // loads the record directly, but the named data cannot be had.
    if (m_lineProxy == nullptr && m_featureProxyFactory != nullptr)
        m_lineProxy = MapFeatureProxies::CreateLineProxy(m_featureProxyFactory);
    return m_lineProxy.get();
}

bool MapEdgeFactoryFD::ReadFeature(oid_t id, ChainFeature& f)
{
    LineFeatureProxyFD* proxy = LineProxy();
    const DbLineFeature* line = nullptr;
    if (proxy != nullptr) {
        // A cursor that already stands on the feature is used as it is, which saves a selection.
        line = proxy->m_cursor.currentId() == id ? proxy->m_cursor.get() : nullptr;
        if (line == nullptr)
            line = proxy->SelectAt(dbReference<DbLineFeature>(id));
        if (line == nullptr)
            return false;
    }
    DbLineFeature record;
    if (line == nullptr) {
        if (!load(dbReference<DbLineFeature>(id), record))
            return false;
        line = &record;
    }
    f.m_from = line->m_fromPoint;
    f.m_to = line->m_toPoint;
    f.m_exportZone = line->m_exportZone;
    f.m_toll = line->m_generalAttributes.m_tollRoad;
    f.m_points = line->m_coordList;
    // Only the first use in a road complex is kept; AddChainElement later loads that complex to
    // find the parts.
    for (const DbComplexFeatureUse& use : line->m_usedInComplexFeature) {
        if (use.m_featureClassCode == kRoadComplexClass) {
            f.m_roadComplex = use.m_complexFeature;
            break;
        }
    }
    return true;
}

const MapEdgeFactoryFD::ChainFeature* MapEdgeFactoryFD::FeatureOf(oid_t id, bool named)
{
    ChainFeature* f = nullptr;
    if (const uint32_t* at = m_featureIndex.find(id)) {
        f = &m_features[*at];
    } else {
        // A feature that cannot be read is not entered in the index, so a later call tries again.
        ChainFeature read;
        if (!ReadFeature(id, read))
            return nullptr;
        // The position is taken before push_back, when the size is the index of the new element.
        // Callers keep the returned pointers while further features are added (the run in
        // AddChainElement), so m_features must not move its elements when it grows.
        m_featureIndex.emplace(id, static_cast<uint32_t>(m_features.size()));
        m_features.push_back(std::move(read));
        f = &m_features.back();
    }
    // Name, class and country cost extra proxy calls and are added only when first asked for, also
    // to a feature cached earlier without them.
    if (named && !f->m_named) {
        LineFeatureProxyFD* proxy = LineProxy();
        const DbLineFeature* line = nullptr;
        if (proxy != nullptr)
            line = proxy->m_cursor.currentId() == id && proxy->m_cursor.get() != nullptr
                       ? proxy->m_cursor.get()
                       : proxy->SelectAt(dbReference<DbLineFeature>(id));
        if (line == nullptr)
            return nullptr;
        f->m_roadClass = proxy->GetRoadClass();
        f->m_name = proxy->GetRouteNumber(f->m_nameType);
        // The country id is that of the ISO code; asked of the proxy once per code.
        auto known = std::find_if(m_countries.begin(), m_countries.end(),
                                  [line](const auto& c) { return c.first == line->m_isoCountryCode; });
        if (known == m_countries.end()) {
            m_countries.emplace_back(line->m_isoCountryCode, proxy->GetCountryId());
            known = m_countries.end() - 1;
        }
        f->m_country = known->second;
        f->m_named = true;
    }
    return f;
}

const std::vector<oid_t>& MapEdgeFactoryFD::LinesAt(const dbReference<DbPointFeature>& node)
{
    if (const uint32_t* at = m_nodeIndex.find(node.getOid()))
        return m_nodeLines[*at];
    std::vector<oid_t> lines;
    DbPointFeature point;
    // A node that cannot be loaded is remembered with an empty list and so ends any chain that
    // reaches it.
    if (load(node, point)) {
        for (const dbReference<DbLineFeature>& line : point.m_usedInLineFeature)
            lines.push_back(line.getOid());
    }
    m_nodeIndex.emplace(node.getOid(), static_cast<uint32_t>(m_nodeLines.size()));
    m_nodeLines.push_back(std::move(lines));
    return m_nodeLines.back();
}

void MapEdgeFactoryFD::MarkUsed(oid_t line)
{
    if (m_usedLineFeatures == nullptr) {
        AssertionFailed(kMapEdgeFactoryFDSource, 40);
        return;
    }
    // The map's keys are the features of the group. A null value means free, any other value is
    // the edge that has taken the feature; no keys are added here.
    MapEdge** value = m_usedLineFeatures->find(line);
    if (value == nullptr) {
        AssertionFailed(kMapEdgeFactoryFDSource, 45); // not a feature of the group
        return;
    }
    *value = m_edge;
}

uint32_t MapEdgeFactoryFD::GetConnectedLineFeatures(const dbReference<DbPointFeature>& node, VyArray<oid_t>& out,
                                                    uint32_t* count)
{
    // The total counts the group's features at the node, used or free, while the return value
    // counts the free ones appended. The list is not emptied first, so callers that reuse one do
    // that themselves.
    uint32_t total = 0;
    uint32_t appended = 0;
    if (m_usedLineFeatures != nullptr && !node.isNull()) {
        for (oid_t line : LinesAt(node)) {
            MapEdge** value = m_usedLineFeatures->find(line);
            if (value == nullptr)
                continue;
            ++total;
            if (*value == nullptr) {
                out.Add(line);
                ++appended;
            }
        }
    }
    if (count != nullptr)
        *count = total;
    return appended;
}

void MapEdgeFactoryFD::AddSingle(const ChainFeature& line, oid_t id, dbReference<DbPointFeature>& end, bool prepend)
{
    // Tells which end of the feature touches the chain. Appending turns the points round when it
    // is the to end, prepending when it is the from end, so the touching point always lies at the
    // joint.
    const bool fromEnd = end == line.m_from;
    const int before = m_edge->m_points.GetSize();
    if (!prepend) {
        m_edge->AppendPoints(line.m_points, !fromEnd);
        // The joint point once.
        if (before > 0 && m_edge->m_points.GetSize() > before &&
            m_edge->m_points[before] == m_edge->m_points[before - 1])
            m_edge->m_points.RemoveAt(before);
    } else {
        m_edge->PrependPoints(line.m_points, fromEnd);
        const int added = m_edge->m_points.GetSize() - before;
        // With 3 points before and 2 prepended, the old start is at index 2 and its neighbour at
        // index 1; if they are equal, index 2 is removed.
        if (before > 0 && added > 0 && m_edge->m_points[added - 1] == m_edge->m_points[added])
            m_edge->m_points.RemoveAt(added);
    }
    // The chain end moves to the far node of the feature, where the caller looks for the next one.
    end = fromEnd ? line.m_to : line.m_from;
    MarkUsed(id);
}

void MapEdgeFactoryFD::AddLineFeature(const dbReference<DbLineFeature>& ref)
{
    const ChainFeature* line = m_edge != nullptr ? FeatureOf(ref.getOid()) : nullptr;
    if (line == nullptr) {
        AssertionFailed(kMapEdgeFactoryFDSource, 90);
        return;
    }
    // The points go in their stored direction and no joint point is removed, unlike in AddSingle.
    m_edge->AppendPoints(line->m_points, false);
    MarkUsed(ref.getOid());
}

void MapEdgeFactoryFD::CreateChainedEdge(const dbReference<DbLineFeature>& start)
{
    const ChainFeature* f = m_edge != nullptr ? FeatureOf(start.getOid()) : nullptr;
    if (f == nullptr) {
        AssertionFailed(kMapEdgeFactoryFDSource, 100);
        return;
    }
    const int32_t zone = f->m_exportZone;
    // Bounds both walks by the size of the group, so that inconsistent node data cannot keep them
    // going for ever.
    const size_t limit = m_usedLineFeatures != nullptr ? m_usedLineFeatures->size() + 1 : 1;
    oid_t current = start.getOid();
    dbReference<DbPointFeature> node = f->m_from;
    VyArray<oid_t> free;
    // 1. Backwards to the start of the chain.
    for (size_t steps = 0; !node.isNull() && steps < limit; ++steps) {
        free.RemoveAll();
        uint32_t total = 0;
        // While walking back nothing has been added yet, so the feature the walk came from still
        // counts as free: exactly two free ones out of two are needed.
        if (GetConnectedLineFeatures(node, free, &total) != 2 || total != 2)
            break;
        if (free[0] != current && free[1] != current) {
            AssertionFailed(kMapEdgeFactoryFDSource,
                            120); // a degree-2 node that does not hold the feature the walk came from
            break;
        }
        const oid_t next = free[0] == current ? free[1] : free[0];
        // In a ring A, B, C the walk from A passes C and B and stops here before A. The forward
        // walk then starts with B and adds B, C and A.
        if (next == start.getOid())
            break; // a closed chain
        const ChainFeature* g = FeatureOf(next);
        if (g == nullptr || g->m_exportZone != zone)
            break;
        // Crosses the feature to its other end. When the walk stops, node is therefore the outer
        // end of f, which is where the forward walk has to begin.
        node = node == g->m_from ? g->m_to : g->m_from;
        current = next;
        f = g;
    }
    // 2. Forwards from there.
    for (size_t steps = 0; steps < limit; ++steps) {
        AddSingle(*f, current, node, false);
        if (node.isNull())
            break;
        free.RemoveAll();
        uint32_t total = 0;
        // AddSingle has just marked the feature the walk comes from, so here one free feature out
        // of two is the condition.
        if (GetConnectedLineFeatures(node, free, &total) != 1 || total != 2)
            break;
        const ChainFeature* g = FeatureOf(free[0]);
        if (g == nullptr || g->m_exportZone != zone)
            break;
        current = free[0];
        f = g;
    }
}

void MapEdgeFactoryFD::AddChainElement(const dbReference<DbLineFeature>& ref, dbReference<DbPointFeature>& end,
                                       bool prepend)
{
    const ChainFeature* line = m_edge != nullptr ? FeatureOf(ref.getOid()) : nullptr;
    if (line == nullptr) {
        AssertionFailed(kMapEdgeFactoryFDSource, 160);
        return;
    }
    DbComplexFeature complex;
    // Above zoom level 3, outside a road complex or when the complex cannot be loaded, the feature
    // is added alone.
    if (m_zoomLevel > 3 || line->m_roadComplex.isNull() || !load(line->m_roadComplex, complex)) {
        AddSingle(*line, ref.getOid(), end, prepend);
        return;
    }
    std::vector<oid_t> partIds;
    for (const DbFeaturePart& part : complex.m_partList) {
        if (!part.m_line.isNull())
            partIds.push_back(part.m_line.getOid());
    }
    // Sorted because isPart uses a binary search.
    std::sort(partIds.begin(), partIds.end());
    auto isPart = [&partIds](oid_t id) { return std::binary_search(partIds.begin(), partIds.end(), id); };

    // The parts that follow the feature away from the chain end, along free degree-2 nodes.
    std::vector<std::pair<oid_t, const ChainFeature*>> run;
    run.emplace_back(ref.getOid(), line);
    dbReference<DbPointFeature> node = end == line->m_from ? line->m_to : line->m_from;
    VyArray<oid_t> free;
    while (!node.isNull() && run.size() <= partIds.size()) {
        // LinesAt also counts lines outside the group, so the run ends at a junction even when
        // only two of its lines belong to the group.
        if (LinesAt(node).size() > 2)
            break;
        free.RemoveAll();
        // The run is marked only after it is complete, so its last feature is still among the free
        // ones and two are expected.
        if (GetConnectedLineFeatures(node, free) != 2)
            break;
        const oid_t last = run.back().first;
        if (free[0] != last && free[1] != last) {
            AssertionFailed(kMapEdgeFactoryFDSource, 200);
            break;
        }
        const oid_t next = free[0] == last ? free[1] : free[0];
        // The second test stops a ring of parts from entering the run twice, since its members all
        // still look free.
        if (!isPart(next) || std::any_of(run.begin(), run.end(), [next](const auto& r) { return r.first == next; }))
            break;
        const ChainFeature* g = FeatureOf(next);
        if (g == nullptr)
            break;
        node = node == g->m_from ? g->m_to : g->m_from;
        run.emplace_back(next, g);
    }
    // The parts are added from the chain end outwards, so the edge stays one line. Only they are
    // taken: a part behind the chain end or on a branch stays free and is drawn by an edge of its
    // own.
    for (const auto& [id, part] : run)
        AddSingle(*part, id, end, prepend);
}

void MapEdgeFactoryFD::CreateNamedChainedEdge(const dbReference<DbLineFeature>& start)
{
    const ChainFeature* s = m_edge != nullptr ? FeatureOf(start.getOid(), true) : nullptr;
    if (s == nullptr) {
        AssertionFailed(kMapEdgeFactoryFDSource, 230);
        return;
    }
    // The chain goes on with features like the start and named like the edge.
    const uint32_t roadClass = s->m_roadClass;
    const int32_t zone = s->m_exportZone;
    const bool toll = s->m_toll;
    const dbReference<DbPointFeature> from = s->m_from;
    // The name, its type and the country are compared with the edge and not with the start, so the
    // caller has to fill these edge fields beforehand; otherwise the chain ends after its first
    // element.
    auto looksAlike = [&](oid_t id) {
        const ChainFeature* g = FeatureOf(id, true);
        return g != nullptr && g->m_exportZone == zone && g->m_toll == toll && g->m_roadClass == roadClass &&
               g->m_nameType == m_edge->m_nameAttribute && g->m_country == m_edge->m_nameAttributeValue &&
               g->m_name == m_edge->m_name;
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
            // At a fork with two matching features neither is taken and the edge ends there, so
            // the result does not depend on the order of the node's list.
            if (found != 0)
                return 0;
            found = free[i];
        }
        return found;
    };

    dbReference<DbPointFeature> end = from;
    AddChainElement(start, end, false);
    // Ends because each step marks at least the feature it was given, which continuation then no
    // longer finds.
    for (oid_t next = continuation(end); next != 0; next = continuation(end))
        AddChainElement(dbReference<DbLineFeature>(next), end, false);
    // Second pass from the start's from node, now growing the edge at its front. If the first pass
    // already closed a ring, no free feature is left here.
    end = from;
    for (oid_t next = continuation(end); next != 0; next = continuation(end))
        AddChainElement(dbReference<DbLineFeature>(next), end, true);
}
