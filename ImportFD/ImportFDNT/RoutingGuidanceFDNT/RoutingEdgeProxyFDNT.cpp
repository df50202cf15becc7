/*
 * Fills one routing edge record from the line features of a chain. Both creating calls renew the
 * held record and then share FillEdge, which leaves the common part to StartFill of the base;
 * further lines enter through AppendLineFeature. Ferry, train, tunnel and layer are worked out in
 * FillEdge, from the line that begins the chain.
 */
#include "ImportFD/ImportFDNT/RoutingGuidanceFDNT/RoutingEdgeProxyFDNT.h"

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DbAccess/DbAccessFDNT/LineFeatureProxyFDNT.h"
#include "Tailor/AssertionHandler.h"

namespace {
const char* const kRoutingEdgeProxyFDNTSource = "RoutingEdgeProxyFDNT";
} // namespace

RoutingEdgeProxyFDNT::~RoutingEdgeProxyFDNT() = default;

uint8_t RoutingEdgeProxyFDNT::LayerOfFunctionalClass(uint8_t f, uint32_t layers)
{
    switch (layers) {
    case 3:
        if (f <= 4)
            return f == 0 ? 0 : f <= 2 ? 1 : 2;
        // A class above 4 leaves the switch for the common report at the end.
        break;
    case 4:
        if (f <= 4)
            return f <= 3 ? f : 3;
        break;
    case 5:
    case 6:
        // Class 5 is valid with 6 layers, but with 5 it is reported and cut to 4.
        if (f < layers)
            return f;
        AssertionFailed(kRoutingEdgeProxyFDNTSource, 41);
        return uint8_t(layers - 1);
    default:
        break;
    }
    AssertionFailed(kRoutingEdgeProxyFDNTSource, 47);
    return 0;
}

void RoutingEdgeProxyFDNT::AppendLineFeature(LineFeatureProxyFDNT& line, const dbReference<DbPointFeature>& point)
{
    AppendRecord(line.m_cursor.get(), line, point, kRoutingEdgeProxyFDNTSource);
}

DbRoutingEdge* RoutingEdgeProxyFDNT::CreateEdge(LineFeatureProxyFDNT& line, const dbReference<DbPointFeature>& point)
{
    HoldNewEdge();
    return FillEdge(line, point);
}

DbRoutingEdge* RoutingEdgeProxyFDNT::CreateEdgeIn(DbRoutingEdge& record, LineFeatureProxyFDNT& line,
                                                  const dbReference<DbPointFeature>& point)
{
    HoldRenewedEdge(record);
    return FillEdge(line, point);
}

DbRoutingEdge* RoutingEdgeProxyFDNT::FillEdge(LineFeatureProxyFDNT& line, const dbReference<DbPointFeature>& point)
{
    const DbLineFeature* record = StartFill(line.m_cursor.get(), line, point, kRoutingEdgeProxyFDNTSource);
    // When StartFill gives no record, the edge is returned without the settings below.
    if (record == nullptr)
        return m_edge;
    const DbGeneralAttributes& a = record->m_generalAttributes;
    // The ferry type is tested for ferry connections alone, so a road element is never reported
    // for its value.
    if (record->m_featureClassCode == kFerryConnection) {
        if (a.m_ferryType == 1)
            m_edge->m_ferry = true;
        else if (a.m_ferryType == 2)
            m_edge->m_train = true;
        else
            AssertionFailed(kRoutingEdgeProxyFDNTSource, 83);
    }
    m_edge->m_tunnel = line.MatchesRelatedClass7500Line();
    m_edge->m_layer = LayerOfFunctionalClass(a.m_functionalRoadClass, NumRoutingLayers);
    return m_edge;
}
