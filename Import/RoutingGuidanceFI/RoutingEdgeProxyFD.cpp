/*
 * Fills one routing edge from a chain of road element or ferry line features. One of the Hold
 * methods provides the record, StartFill takes the first line feature, and AppendRecord adds a
 * line feature's speeds and length to the running totals. The held edge is the state they share,
 * so it must be set before StartFill, and its length so far serves as the weight for the next
 * mean.
 */
#include "Import/RoutingGuidanceFI/RoutingEdgeProxyFD.h"

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DbAccess/DbGeneral/FeatureProxyInterfaces.h"
#include "Tailor/AssertionHandler.h"

uint32_t NumRoutingLayers = 0;

namespace {
// Speeds along (A to B) and against (B to A) the edge of a line feature with speed s.
void FlowSpeeds(const DbLineFeature& line, bool forward, uint32_t s, uint32_t& atoB, uint32_t& btoA,
                const char* source)
{
    // Zeroed first, so an unknown feature class, flow 4 and an unknown flow value leave both
    // directions at speed 0.
    atoB = btoA = 0;
    if (line.m_featureClassCode != RoutingEdgeProxyFD::kRoadElement &&
        line.m_featureClassCode != RoutingEdgeProxyFD::kFerryConnection) {
        AssertionFailed(source, 45);
        return;
    }
    // The flow is relative to the line's own direction, the result to the edge's. With flow 2 and
    // speed 80, a line entered at its to-point gives atoB 0 and btoA 80.
    switch (line.m_generalAttributes.m_passengerCarFlow.m_directionOfTrafficFlow) {
    case 1:
        atoB = btoA = s;
        break;
    case 2:
        (forward ? atoB : btoA) = s;
        break;
    case 3:
        (forward ? btoA : atoB) = s;
        break;
    case 4:
        break;
    default:
        AssertionFailed(source, 62);
        break;
    }
}

// The length-weighted mean of the edge's speed so far and the new line feature's speed.
uint8_t WeightedSpeed(uint8_t old, double oldLength, uint32_t speed, double length)
{
    // Speed 50 over length 100 joined by speed 100 over length 300 gives 12.5 + 75 = 87.5, stored
    // as 87 because the cast drops the fraction.
    const double total = oldLength + length;
    // Without this case two zero lengths would divide by zero.
    if (total == 0)
        return uint8_t(speed);
    return uint8_t(double(old) * oldLength / total + double(speed) * length / total);
}
} // namespace

bool RoutingEdgeProxyFD::EntersForward(const DbLineFeature& line, const dbReference<DbPointFeature>& point,
                                       const char* source, int sourceLine)
{
    // The from-point is tested first, so a line whose two ends are the same point counts as
    // forward.
    if (point == line.m_fromPoint)
        return true;
    if (point == line.m_toPoint)
        return false;
    AssertionFailed(source, sourceLine);
    return true;
}

void RoutingEdgeProxyFD::AppendRecord(const DbLineFeature* record, LineFeatureProxy& line,
                                      const dbReference<DbPointFeature>& point, const char* source)
{
    if (m_edge == nullptr || record == nullptr) {
        AssertionFailed(source, 85);
        return;
    }
    const bool forward = EntersForward(*record, point, source, 89);
    uint32_t atoB = 0, btoA = 0;
    FlowSpeeds(*record, forward, line.GetSpeed(), atoB, btoA, source);
    const uint32_t length = record->GetLength();
    // Both means need the length before this record; adding the new length first would count it
    // twice. A closed direction enters its mean as speed 0 with full weight.
    const double oldLength = double(m_edge->m_length);
    m_edge->m_avgSpeedAtoB = WeightedSpeed(m_edge->m_avgSpeedAtoB, oldLength, atoB, double(length));
    m_edge->m_avgSpeedBtoA = WeightedSpeed(m_edge->m_avgSpeedBtoA, oldLength, btoA, double(length));
    m_edge->m_length += int32_t(length);
    if (!record->m_generalAttributes.m_rdsTmc.empty())
        m_edge->m_hasTMCInfo = true;
}

void RoutingEdgeProxyFD::FillCommon(const DbLineFeature& record, LineFeatureProxy& line, const char* source)
{
    // An unexpected class is reported and leaves the U-turn flag as it was, while the other fields
    // are still copied.
    const DbGeneralAttributes& a = record.m_generalAttributes;
    if (record.m_featureClassCode == kRoadElement)
        m_edge->m_uTurnPossible = a.m_passengerCarFlow.m_directionOfTrafficFlow == 1 && !a.m_divided && !a.m_ramp;
    else if (record.m_featureClassCode == kFerryConnection)
        m_edge->m_uTurnPossible = false;
    else
        AssertionFailed(source, 117);
    m_edge->m_tollRoad = a.m_tollRoad;
    m_edge->m_throughTraffic = a.m_passengerCarFlow.m_throughTraffic;
    m_edge->m_seasonRestricted = a.m_passengerCarFlow.m_seasonRestricted;
    m_edge->m_timeRestricted = a.m_passengerCarFlow.m_timeRestricted;
    m_edge->m_pedestrians = a.m_pedestrians;
    m_edge->m_motorway = line.IsMotorway();
    m_edge->m_isoCountryCode = record.m_isoCountryCode;
    m_edge->m_exportZone = record.m_exportZone;
}

void RoutingEdgeProxyFD::HoldNewEdge()
{
    SetEdge(new DbRoutingEdge);
    SetOwner(true);
}

void RoutingEdgeProxyFD::HoldRenewedEdge(DbRoutingEdge& record)
{
    RenewKeepingRoom(record, &DbRoutingEdge::m_guidanceEdges, &DbRoutingEdge::m_houseNumbers,
                     &DbRoutingEdge::m_isoCountryCode);
    SetEdge(&record);
}

const DbLineFeature* RoutingEdgeProxyFD::StartFill(const DbLineFeature* record, LineFeatureProxy& line,
                                                   const dbReference<DbPointFeature>& point, const char* source)
{
    // The length is not reset here: a length left in the record would weigh into the first mean,
    // hence the fresh record from the Hold methods.
    m_edge->m_rect = dbRectangle();
    AppendRecord(record, line, point, source);
    if (record != nullptr)
        FillCommon(*record, line, source);
    return record;
}
