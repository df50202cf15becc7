#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/RoutingEdgeProxyFDTA.h"

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DbAccess/DbAccessFDTA/LineFeatureProxyFDTA.h"
#include "Tailor/AssertionHandler.h"

uint32_t NumRoutingLayers = 0;

namespace {
const char* const kSource = "RoutingEdgeProxyFDTA";
constexpr int32_t kRoadElement = 4110;
constexpr int32_t kFerryConnection = 4130;
constexpr uint8_t kLowestLayer = 4;

// Speeds along (A to B) and against (B to A) the edge of a line feature with speed s.
void FlowSpeeds(const DbLineFeature& line, bool forward, uint32_t s, uint32_t& atoB, uint32_t& btoA)
{
    atoB = btoA = 0;
    if (line.m_featureClassCode != kRoadElement && line.m_featureClassCode != kFerryConnection) {
        AssertionFailed(kSource, 45);
        return;
    }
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
        AssertionFailed(kSource, 62);
        break;
    }
}

// The length-weighted mean of the edge's speed so far and the new line feature's speed.
uint8_t WeightedSpeed(uint8_t old, double oldLength, uint32_t speed, double length)
{
    const double total = oldLength + length;
    if (total == 0)
        return uint8_t(speed);
    return uint8_t(double(old) * oldLength / total + double(speed) * length / total);
}
} // namespace

RoutingEdgeProxyFDTA::~RoutingEdgeProxyFDTA() = default;

bool RoutingEdgeProxyFDTA::EntersForward(const DbLineFeature& line, const dbReference<DbPointFeature>& point,
                                         const char* source, int sourceLine)
{
    if (point == line.m_fromPoint)
        return true;
    if (point == line.m_toPoint)
        return false;
    AssertionFailed(source, sourceLine);
    return true;
}

uint8_t RoutingEdgeProxyFDTA::LayerOfNet2Class(uint8_t net2Class)
{
    if (net2Class <= 3)
        return net2Class;
    // Classes beyond 6 (255: none given) are reported and count as the lowest class.
    if (net2Class > 6)
        AssertionFailed(kSource, 131);
    return kLowestLayer;
}

void RoutingEdgeProxyFDTA::AppendLineFeature(LineFeatureProxyFDTA& line, const dbReference<DbPointFeature>& point)
{
    const DbLineFeature* record = line.m_cursor.get();
    if (m_edge == nullptr || record == nullptr) {
        AssertionFailed(kSource, 85);
        return;
    }
    const bool forward = EntersForward(*record, point, kSource, 89);
    uint32_t atoB = 0, btoA = 0;
    FlowSpeeds(*record, forward, line.GetSpeed(), atoB, btoA);
    const uint32_t length = record->GetLength();
    const double oldLength = double(m_edge->m_length);
    m_edge->m_avgSpeedAtoB = WeightedSpeed(m_edge->m_avgSpeedAtoB, oldLength, atoB, double(length));
    m_edge->m_avgSpeedBtoA = WeightedSpeed(m_edge->m_avgSpeedBtoA, oldLength, btoA, double(length));
    m_edge->m_length += int32_t(length);
    if (!record->m_generalAttributes.m_rdsTmc.empty())
        m_edge->m_hasTMCInfo = true;
}

DbRoutingEdge* RoutingEdgeProxyFDTA::CreateEdge(LineFeatureProxyFDTA& line, const dbReference<DbPointFeature>& point)
{
    SetEdge(new DbRoutingEdge);
    SetOwner(true);
    return FillEdge(line, point);
}

DbRoutingEdge* RoutingEdgeProxyFDTA::CreateEdgeIn(DbRoutingEdge& record, LineFeatureProxyFDTA& line,
                                                  const dbReference<DbPointFeature>& point)
{
    RenewKeepingRoom(record, &DbRoutingEdge::m_guidanceEdges, &DbRoutingEdge::m_houseNumbers,
                     &DbRoutingEdge::m_isoCountryCode);
    SetEdge(&record);
    return FillEdge(line, point);
}

DbRoutingEdge* RoutingEdgeProxyFDTA::FillEdge(LineFeatureProxyFDTA& line, const dbReference<DbPointFeature>& point)
{
    m_edge->m_rect = dbRectangle();
    AppendLineFeature(line, point);
    const DbLineFeature* record = line.m_cursor.get();
    if (record == nullptr)
        return m_edge;
    const DbGeneralAttributes& a = record->m_generalAttributes;
    if (record->m_featureClassCode == kRoadElement) {
        m_edge->m_uTurnPossible = a.m_passengerCarFlow.m_directionOfTrafficFlow == 1 && !a.m_divided && !a.m_ramp;
    } else if (record->m_featureClassCode == kFerryConnection) {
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
            AssertionFailed(kSource, 112);
            break;
        }
        m_edge->m_uTurnPossible = false;
    } else
        AssertionFailed(kSource, 117);

    m_edge->m_tollRoad = a.m_tollRoad;
    m_edge->m_throughTraffic = a.m_passengerCarFlow.m_throughTraffic;
    m_edge->m_seasonRestricted = a.m_passengerCarFlow.m_seasonRestricted;
    m_edge->m_timeRestricted = a.m_passengerCarFlow.m_timeRestricted;
    m_edge->m_pedestrians = a.m_pedestrians;
    m_edge->m_tunnel = line.GetAuxiliaryFlag();
    m_edge->m_motorway = line.IsMotorway();

    if (NumRoutingLayers != kRoutingLayers)
        AssertionFailed(kSource, 127);
    m_edge->m_layer = LayerOfNet2Class(a.m_net2Class);

    m_edge->m_isoCountryCode = record->m_isoCountryCode;
    m_edge->m_exportZone = record->m_exportZone;
    return m_edge;
}
