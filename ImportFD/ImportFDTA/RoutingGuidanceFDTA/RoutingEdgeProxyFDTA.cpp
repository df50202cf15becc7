/*
 * Turns TeleAtlas line features into the fields of a routing edge. Both create methods first make
 * the base hold a record, new or the caller's, and then share FillEdge, which lets StartFill do
 * the common part before it adds ferry, train, tunnel and layer. AppendLineFeature leaves those
 * four as the chain's first line set them.
 */
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/RoutingEdgeProxyFDTA.h"

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DbAccess/DbAccessFDTA/LineFeatureProxyFDTA.h"
#include "Tailor/AssertionHandler.h"

namespace {
const char* const kRoutingEdgeProxyFDTASource = "RoutingEdgeProxyFDTA";
constexpr uint8_t kLowestLayer = 4;
} // namespace

RoutingEdgeProxyFDTA::~RoutingEdgeProxyFDTA() = default;

// Class 2 gives layer 2 and class 5 gives layer 4; 255 also gives 4 but is reported.
uint8_t RoutingEdgeProxyFDTA::LayerOfNet2Class(uint8_t net2Class)
{
    if (net2Class <= 3)
        return net2Class;
    // Classes beyond 6 (255: none given) are reported and count as the lowest class.
    if (net2Class > 6)
        AssertionFailed(kRoutingEdgeProxyFDTASource, 131);
    return kLowestLayer;
}

void RoutingEdgeProxyFDTA::AppendLineFeature(LineFeatureProxyFDTA& line, const dbReference<DbPointFeature>& point)
{
    AppendRecord(line.m_cursor.get(), line, point, kRoutingEdgeProxyFDTASource);
}

DbRoutingEdge* RoutingEdgeProxyFDTA::CreateEdge(LineFeatureProxyFDTA& line, const dbReference<DbPointFeature>& point)
{
    // Must come before FillEdge, which writes through m_edge.
    HoldNewEdge();
    return FillEdge(line, point);
}

DbRoutingEdge* RoutingEdgeProxyFDTA::CreateEdgeIn(DbRoutingEdge& record, LineFeatureProxyFDTA& line,
                                                  const dbReference<DbPointFeature>& point)
{
    HoldRenewedEdge(record);
    return FillEdge(line, point);
}

DbRoutingEdge* RoutingEdgeProxyFDTA::FillEdge(LineFeatureProxyFDTA& line, const dbReference<DbPointFeature>& point)
{
    const DbLineFeature* record = StartFill(line.m_cursor.get(), line, point, kRoutingEdgeProxyFDTASource);
    // Without a line record there are no attributes to read, so the edge goes back as StartFill
    // left it.
    if (record == nullptr)
        return m_edge;
    const DbGeneralAttributes& a = record->m_generalAttributes;
    // The ferry type is only asked of ferry connections, so road elements do not reach the
    // assertion below.
    if (record->m_featureClassCode == kFerryConnection) {
        switch (a.m_ferryType) {
        case 1:
            m_edge->m_ferry = true;
            break;
        case 2:
            m_edge->m_train = true;
            break;
        case 3:
            m_edge->m_ferry = m_edge->m_train = true;
            break;
        default:
            AssertionFailed(kRoutingEdgeProxyFDTASource, 112);
            break;
        }
    }
    m_edge->m_tunnel = line.GetAuxiliaryFlag();

    // LayerOfNet2Class gives 0 to 4, which fits only while the shared layer count is 5 too.
    if (NumRoutingLayers != kRoutingLayers)
        AssertionFailed(kRoutingEdgeProxyFDTASource, 127);
    m_edge->m_layer = LayerOfNet2Class(a.m_net2Class);
    return m_edge;
}
