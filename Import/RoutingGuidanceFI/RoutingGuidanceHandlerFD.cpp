/*
 * Runs the shared part of a flavour's routing import: it passes calls on to the connection matrix
 * builder, thins guidance edge shapes and collects the data of border nodes. Step 1 must come
 * before step 2, because step 2 deletes the builder; edge facts, node clusters and an early GDF
 * read have to be handed over before that. What step 2 read stays in the handler until it is
 * taken.
 */
#include "Import/RoutingGuidanceFI/RoutingGuidanceHandlerFD.h"

#include <cstring>
#include <memory>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DbAccess/DbGeneral/FeatureProxy.h"
#include "Import/RoutingGuidanceFI/BorderNodeInfo.h"
#include "Import/RoutingGuidanceFI/ConnectionMatrixBuilderFD.h"
#include "Import/RoutingGuidanceFI/RoutingEdgeFacts.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/QVFHelper/DouglasPeuckerPolyLineSimplification.h"

RoutingGuidanceHandlerFD::~RoutingGuidanceHandlerFD()
{
    delete m_matrixBuilder;
    // The border connector takes each border node it joins; a run that fails before it leaves them here.
    for (int i = 0; i < m_borderNodes.GetSize(); ++i)
        delete m_borderNodes[i];
}

void RoutingGuidanceHandlerFD::CreateConnectionMatricesStep1()
{
    if (m_matrixBuilder == nullptr) {
        AssertionFailed("RoutingGuidanceHandlerFD", 41);
        return;
    }
    m_matrixBuilder->CreateComplexProhibitedManoeuvres();
}

void RoutingGuidanceHandlerFD::CreateConnectionMatricesStep2()
{
    // A second call also ends here, since the first one clears the pointer.
    if (m_matrixBuilder == nullptr) {
        AssertionFailed("RoutingGuidanceHandlerFD", 50);
        return;
    }
    m_matrixBuilder->CreateConnectionMatrices();
    // The facts must be taken while the builder still exists.
    m_stepFacts = m_matrixBuilder->TakeStepFacts();
    delete m_matrixBuilder;
    // Cleared so that the later hand-over and wait calls do nothing and the destructor does not
    // delete the builder again.
    m_matrixBuilder = nullptr;
}

bool RoutingGuidanceHandlerFD::Step2UsesEdgeFacts() const
{
    // False once step 2 has run, as the builder is gone by then.
    return m_matrixBuilder != nullptr && !m_matrixBuilder->AdjustsNodeMatrix();
}

void RoutingGuidanceHandlerFD::UseEdgeFacts(std::unique_ptr<RoutingEdgeFacts> facts)
{
    if (m_matrixBuilder != nullptr)
        m_matrixBuilder->UseEdgeFacts(std::move(facts));
}

void RoutingGuidanceHandlerFD::UseNodeClusters(const std::vector<oid_t>* clusters)
{
    if (m_matrixBuilder != nullptr)
        m_matrixBuilder->UseNodeClusters(clusters);
}

void RoutingGuidanceHandlerFD::StartStep2GdfRead()
{
    if (m_matrixBuilder != nullptr)
        m_matrixBuilder->StartGdfRead();
}

void RoutingGuidanceHandlerFD::WaitForStep2GdfRead()
{
    if (m_matrixBuilder != nullptr)
        m_matrixBuilder->WaitForGdfRead();
}

uint32_t RoutingGuidanceHandlerFD::ShapeTolerance(const DbRoutingEdge& edge)
{
    // The middle is the low edge plus half the height, in 64 bits because the height of a
    // rectangle reaching from -2000000000 to 2000000000 does not fit in 32. For 1000 and 2001 it
    // gives 1000 + 1001 / 2 = 1500.
    const int32_t y = int32_t(int64_t(edge.m_rect.lowY()) + (int64_t(edge.m_rect.highY()) - edge.m_rect.lowY()) / 2);
    const int32_t tolerance = MercatorPosition::MetresToMercator(double(y), 3);
    // A negative value would turn into a huge unsigned tolerance.
    return uint32_t(tolerance < 0 ? 0 : tolerance);
}

void RoutingGuidanceHandlerFD::SimplifyShape(DbGuidanceEdge& g, uint32_t tolerance)
{
    DouglasPeuckerPolyLineSimplification dp;
    MapMercatorPolyLine line, kept;
    for (const DbCoord& c : g.m_coordList)
        line.Add(MapMercatorPoint(c.m_x, c.m_y));
    dp.Simplify(line, kept, tolerance, true);
    // Every remaining slot is overwritten below: if 4 of 10 points are kept, the list shrinks to 4
    // and takes those 4 in order.
    g.m_coordList.resize(size_t(kept.GetSize()));
    for (int i = 0; i < kept.GetSize(); ++i)
        g.m_coordList[size_t(i)] = DbCoord(kept[i].GetX(), kept[i].GetY());
}

void RoutingGuidanceHandlerFD::SimplifyEdgeShapes(const DbRoutingEdge& edge)
{
    // One tolerance serves all guidance edges of the routing edge, so its rectangle must be set
    // before this call.
    const uint32_t tolerance = ShapeTolerance(edge);
    for (const dbReference<DbGuidanceEdge>& ref : edge.m_guidanceEdges) {
        DbGuidanceEdge g;
        // A guidance edge that cannot be loaded is skipped, and the others are still thinned.
        if (!load(ref, g))
            continue;
        SimplifyShape(g, tolerance);
        update(ref, g);
    }
}

BorderNodeInfo::BorderNodeInfo(const dbReference<DbRoutingNode>& node, dbCursor<DbPointFeature>& pointFeature,
                               FeatureProxyFactory* factory)
    : m_node(node)
{
    // Without a current point feature the object holds the node but gets no position or names from
    // here.
    const DbPointFeature* p = pointFeature.get();
    if (p == nullptr) {
        AssertionFailed("BorderNodeInfo", 81);
        return;
    }
    m_x = p->m_rect.lowX();
    m_y = p->m_rect.lowY();
    m_zLevel = int8_t(p->m_zLevel);
    m_exportZone = p->m_exportZone;
    if (factory == nullptr || p->m_usedInLineFeature.empty())
        return;
    const dbArray<dbReference<DbLineFeature>> lines = p->m_usedInLineFeature;
    std::unique_ptr<LineFeatureProxy> proxy(factory->CreateLineFeatureProxy());
    auto* line = dynamic_cast<FeatureProxy<DbLineFeature, LineFeatureProxy>*>(proxy.get());
    if (line == nullptr) {
        AssertionFailed("BorderNodeInfo", 95);
        return;
    }
    for (const dbReference<DbLineFeature>& ref : lines) {
        // One proxy serves all the lines, so what it cached for the previous line is dropped
        // before the cursor moves on.
        line->ResetCache();
        if (line->m_cursor.at(ref) == nullptr)
            continue;
        VyArray<VyString> texts;
        line->GetAllNames(texts);
        for (int i = 0; i < texts.GetSize(); ++i) {
            // Only 8-bit texts are kept.
            if (texts[i].GetBuffer() == nullptr || texts[i].CharSize() != 1)
                continue;
            const char* t = texts[i].c_str();
            const size_t n = std::strlen(t);
            // The texts array ends with this pass, so the list gets its own copy, terminator
            // included; the destructor frees it with delete[].
            char* copy = new char[n + 1];
            std::memcpy(copy, t, n + 1);
            m_names.Add(copy);
        }
    }
}

BorderNodeInfo::~BorderNodeInfo()
{
    for (int i = 0; i < m_names.GetSize(); ++i)
        delete[] m_names[i];
    m_names.RemoveAll();
}
